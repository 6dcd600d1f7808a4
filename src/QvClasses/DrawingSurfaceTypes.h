#pragma once

// Value types of the drawing surface: pens, brushes, font descriptions, text alignment, world
// transforms, bitmaps, recorded metafiles and pictures. Plain data, no drawing library types.

#include "QvClasses/Types.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace dav {

// Resolves system colours (0xFF0000nn) to the fixed RGB values of a light desktop scheme, and
// keeps every other colour's low 24 bits. clNone and clDefault stay as they are.
inline TColor ColorToRGB(TColor color)
{
    if (color == clNone || color == clDefault) {
        return color;
    }
    if ((static_cast<uint32_t>(color) & 0xFF000000u) == 0xFF000000u) {
        // System colours of the standard light scheme, by index.
        static constexpr TColor kSystem[] = {
                0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
                0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
                0x808080, 0x808080, 0x000000, 0x000000, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
                0xE1FFFF, 0x000000, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0};
        const uint32_t index = static_cast<uint32_t>(color) & 0xFFu;
        return index < std::size(kSystem) ? kSystem[index] : clBlack;
    }
    return color & 0xFFFFFF;
}

enum class TPenStyle : uint8_t
{
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};

// How the pen (and the outline and interior of shapes) combines with the pixels already there.
enum class TPenMode : uint8_t
{
    pmCopy,  // pen colour
    pmMask,  // destination AND pen colour
    pmBlack, // always black
    pmWhite, // always white
    pmNot,   // inverted destination
    pmXor,   // destination XOR pen colour
    pmMerge  // destination OR pen colour
};

struct TSurfacePen
{
    TColor Color = clBlack;
    // In logical units; 0 draws one device pixel wide whatever the transform.
    int32_t Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
    friend bool operator==(const TSurfacePen&, const TSurfacePen&) = default;
};

enum class TBrushStyle : uint8_t
{
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal, // 45-degree lines falling left to right
    bsBDiagonal, // 45-degree lines rising left to right
    bsCross,
    bsDiagCross,
    bsPattern,    // 8 x 8 monochrome pattern in TSurfaceBrush::Pattern
    bsMonoPattern // the same in two colours taken when drawing: see TSurfaceBrush
};

// Hatch and pattern brushes draw their set bits in Color; the other bits are left alone with a
// transparent background mode and painted with the background colour in opaque mode.
struct TSurfaceBrush
{
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    // Row y, bit (7 - x) set: the pixel is painted in Color. Used by bsPattern and bsMonoPattern;
    // the pattern is aligned to the device origin. A bsMonoPattern brush (a brush made from a
    // one-bit bitmap) paints its set bits in the text colour and the others in the background
    // colour, both as they are when it draws and whatever the background mode; Color is unused.
    std::array<uint8_t, 8> Pattern{};
    friend bool operator==(const TSurfaceBrush&, const TSurfaceBrush&) = default;
};

enum class TFontPitchRequest : uint8_t
{
    fprDefault = 0,
    fprFixed = 1,
    fprVariable = 2
};

// A logical font as selected into a surface. Height is in logical units: negative means the
// character (em) height, positive the cell height (ascent + descent), 0 a default size.
struct TFontSpec
{
    std::string Face = "MS Sans Serif"; // ASCII or UTF-8
    int32_t Height = -11;
    int32_t Width = 0; // average character width; 0 keeps the face's proportions
    int32_t Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint8_t Charset = 1; // DEFAULT_CHARSET
    TFontPitchRequest Pitch = TFontPitchRequest::fprDefault;
    int32_t Escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t Orientation = 0; // kept and recorded; characters follow Escapement
    friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};

// Metrics of the selected font in logical units.
struct TTextMetrics
{
    int32_t Height = 0; // Ascent + Descent: the cell height
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t InternalLeading = 0; // Height minus the em size
    int32_t ExternalLeading = 0;
    int32_t AveCharWidth = 0;
    int32_t MaxCharWidth = 0;
    int32_t Weight = 400;
    bool Italic = false;
    uint8_t Charset = 1;
    bool FixedPitch = false;
};

// Result of measuring a text with the selected font.
struct TTextMeasure
{
    // Advance of each UTF-16 unit, kerning with the next character applied; they add up to Width.
    std::vector<int32_t> Advances;
    // Number of leading characters whose advances add up to at most the width limit.
    int32_t Fit = 0;
    int32_t Width = 0;
    int32_t Height = 0; // the cell height
};

enum class THorzAlign : uint8_t
{
    haLeft,
    haCenter,
    haRight
};

enum class TVertAlign : uint8_t
{
    vaTop,
    vaBaseline,
    vaBottom
};

struct TTextAlign
{
    THorzAlign Horz = THorzAlign::haLeft;
    TVertAlign Vert = TVertAlign::vaTop;
    // Draw at the current position and move it past the text.
    bool UpdateCP = false;
    friend bool operator==(const TTextAlign&, const TTextAlign&) = default;
};

// Options of one text output.
enum class TTextOutOption : uint8_t
{
    tooNone = 0,
    tooClipped = 1, // clip the characters to the given rectangle
    tooOpaque = 2   // fill the given rectangle with the background colour first
};

inline constexpr TTextOutOption operator|(TTextOutOption a, TTextOutOption b)
{
    return static_cast<TTextOutOption>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

inline constexpr bool HasOption(TTextOutOption set, TTextOutOption o)
{
    return (static_cast<uint8_t>(set) & static_cast<uint8_t>(o)) != 0;
}

enum class TBkMode : uint8_t
{
    bkTransparent,
    bkOpaque
};

enum class TPolyFillMode : uint8_t
{
    pfAlternate, // even-odd
    pfWinding
};

enum class TArcDirection : uint8_t
{
    adCounterClockwise,
    adClockwise
};

// Raster operations of rectangle fills and bitmap transfers (source or brush S, destination D).
enum class TRasterOp : uint8_t
{
    ropCopy,      // S
    ropAnd,       // S AND D (mask)
    ropPaint,     // S OR D
    ropInvert,    // S XOR D
    ropDstInvert, // NOT D
    ropBlackness, // 0
    ropWhiteness  // 1
};

// How a new clip region combines with the current one.
enum class TRegionMode : uint8_t
{
    rmAnd,
    rmOr,
    rmXor,
    rmDiff,
    rmCopy
};

// How a given world transform combines with the current one.
enum class TXFormCombine : uint8_t
{
    xcIdentity,      // reset to the identity
    xcLeftMultiply,  // the given transform applies first
    xcRightMultiply, // the given transform applies last
    xcSet
};

// 2 x 3 affine matrix, points transform as x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct TXForm
{
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    bool IsIdentity() const
    {
        return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0;
    }

    // The transform that applies a, then b.
    static TXForm Compose(const TXForm& a, const TXForm& b)
    {
        return {a.m11 * b.m11 + a.m12 * b.m21,
                a.m11 * b.m12 + a.m12 * b.m22,
                a.m21 * b.m11 + a.m22 * b.m21,
                a.m21 * b.m12 + a.m22 * b.m22,
                a.dx * b.m11 + a.dy * b.m21 + b.dx,
                a.dx * b.m12 + a.dy * b.m22 + b.dy};
    }

    // The current transform modified by a given one.
    static TXForm Combine(const TXForm& current, const TXForm& given, TXFormCombine how)
    {
        switch (how) {
        case TXFormCombine::xcIdentity:
            return {};
        case TXFormCombine::xcLeftMultiply:
            return Compose(given, current);
        case TXFormCombine::xcRightMultiply:
            return Compose(current, given);
        case TXFormCombine::xcSet:
            return given;
        }
        return current;
    }

    static TXForm Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    static TXForm Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    double MapX(double x, double y) const { return x * m11 + y * m21 + dx; }

    double MapY(double x, double y) const { return x * m12 + y * m22 + dy; }

    friend bool operator==(const TXForm&, const TXForm&) = default;
};

// A colour bitmap: premultiplied 0xAARRGGBB pixels in native byte order, rows top-down with no
// padding. Immutable once shared with a surface.
struct TSurfaceBitmap
{
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    // Some pixel is not fully opaque.
    bool HasAlpha = false;

    uint32_t Pixel(int32_t x, int32_t y) const
    {
        return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    }
};

// A one-bit bitmap as Windows keeps it: rows top-down, most significant bit first, RowBytes per
// row; bit value b paints Colors[b].
struct TMonoBitmap
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t RowBytes = 0;
    std::vector<uint8_t> Bits;
    std::array<TColor, 2> Colors{clBlack, clWhite};

    bool Bit(int32_t x, int32_t y) const
    {
        return ((Bits[static_cast<size_t>(y) * static_cast<size_t>(RowBytes)
                      + static_cast<size_t>(x >> 3)]
                 >> (7 - (x & 7)))
                & 1)
               != 0;
    }
};

// A recorded drawing: MS-EMF records. Width and Height give its size in its own logical units
// (pixels at PixelsPerInch); they start as the recorded frame and may be set afterwards, as a
// picture's size is. Playing maps its logical point (0, 0) to the target position.
struct TMetafile
{
    std::vector<uint8_t> Bytes;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PixelsPerInch = 96;
    // Bounds of what was drawn, inclusive, in logical units (the header's rclBounds).
    TRect Bounds;
};

using TMetafilePtr = std::shared_ptr<const TMetafile>;
using TSurfaceBitmapPtr = std::shared_ptr<const TSurfaceBitmap>;

enum class TPictureKind : uint8_t
{
    pkEmpty,
    pkBitmap,
    pkIcon,
    pkMetafile,
    pkJPEG,
    pkPNG
};

// A decoded picture: a colour bitmap (bitmaps, icons, JPEG, PNG) or a metafile.
struct TSurfacePicture
{
    TPictureKind Kind = TPictureKind::pkEmpty;
    TSurfaceBitmapPtr Bitmap;
    TMetafilePtr Metafile;
    // Drawn with transparency: for a bitmap the colour TransparentColor (clDefault: the colour of
    // the bottom-left pixel) is left out; alpha channels always apply.
    bool Transparent = false;
    TColor TransparentColor = clDefault;

    bool Empty() const { return !Bitmap && !Metafile; }

    int32_t Width() const { return Bitmap ? Bitmap->Width : Metafile ? Metafile->Width : 0; }

    int32_t Height() const { return Bitmap ? Bitmap->Height : Metafile ? Metafile->Height : 0; }
};

enum class TDeviceTechnology : uint8_t
{
    dtRasterDisplay,
    dtRasterPrinter,
    dtMetafile,
    dtNone
};

struct TDeviceInfo
{
    TDeviceTechnology Technology = TDeviceTechnology::dtRasterDisplay;
    int32_t PixelsPerInchX = 96;
    int32_t PixelsPerInchY = 96;
    // Drawable size in device pixels.
    int32_t Width = 0;
    int32_t Height = 0;
    // A printer's whole sheet and the offset of the drawable area on it, in device pixels.
    int32_t PhysicalWidth = 0;
    int32_t PhysicalHeight = 0;
    int32_t PhysicalOffsetX = 0;
    int32_t PhysicalOffsetY = 0;
};

} // namespace dav
