#pragma once

// The font engine: face matching through fontconfig (with our own alias file, so that layout
// never depends on what else is installed), metrics and advances from FreeType, kerning from
// the font's 'kern' table, and what the PDF writer needs of a font file (its bytes and outline
// metrics). Advances are computed from unhinted design units, so they are the same on every
// backend and every machine for a given pixel size.
//
// Thread safety: every function may be called from any thread; the engine serialises access to
// FreeType and fontconfig internally.

#include "QvClasses/DrawingSurfaceTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dav::gdi {

// One font file face, shared by every size of it.
class TFontFace;
using TFontFacePtr = std::shared_ptr<TFontFace>;

// What the PDF writer needs to describe and embed a font.
struct TFontOutlineMetrics
{
    int32_t UnitsPerEm = 1000;
    // In design units; Descent is negative below the baseline.
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t CapHeight = 0;
    int32_t XHeight = 0;
    int32_t BBoxLeft = 0, BBoxBottom = 0, BBoxRight = 0, BBoxTop = 0;
    double ItalicAngle = 0; // degrees, negative for a right lean
    int32_t StemV = 80;
    bool FixedPitch = false;
    bool Serif = false;
    bool Symbolic = false; // a symbol font (its cmap is the Microsoft symbol one)
    bool Bold = false;
    bool Italic = false;
    std::string PostScriptName;
    std::string FamilyName;
};

class TFontFace
{
public:
    virtual ~TFontFace() = default;

    // The file the face comes from and its index in it.
    virtual const std::string& FilePath() const = 0;
    virtual int32_t FaceIndex() const = 0;
    // The whole font file.
    virtual const std::vector<uint8_t>& FileBytes() const = 0;
    virtual bool IsTrueType() const = 0;
    virtual const TFontOutlineMetrics& OutlineMetrics() const = 0;
    // Glyph of a Unicode character (symbol fonts also answer for U+F0xx of a byte); 0 if none.
    virtual uint32_t GlyphIndex(char32_t ch) const = 0;
    // Advance of a glyph in design units.
    virtual int32_t GlyphAdvance(uint32_t glyph) const = 0;
    // Kerning between two glyphs in design units, from the 'kern' table (0 when none).
    virtual int32_t Kerning(uint32_t left, uint32_t right) const = 0;
    // The synthetic styles to apply when the file lacks the asked weight or slant.
    virtual bool SyntheticBold() const = 0;
    virtual bool SyntheticItalic() const = 0;
    // Opaque native handle (an FT_Face) for the raster backend; owned by the face.
    virtual void* NativeHandle() const = 0;
};

// A face at a size, as selected into a surface: all values in logical units (pixels).
class TFontInstance
{
public:
    virtual ~TFontInstance() = default;

    virtual const TFontFacePtr& Face() const = 0;
    virtual const TFontSpec& Spec() const = 0;
    // The em size in pixels and the horizontal stretch from TFontSpec::Width.
    virtual double PixelSize() const = 0;
    virtual double HorizontalScale() const = 0;
    virtual const TTextMetrics& Metrics() const = 0;
    // Glyph of a character in the face, cached.
    virtual uint32_t Glyph(char16_t ch) const = 0;
    // Advance of a character, whole pixels, cached.
    virtual int32_t Advance(char16_t ch) const = 0;
    // Kerning adjustment between two characters, whole pixels.
    virtual int32_t KerningPair(char16_t left, char16_t right) const = 0;
    // Advances with kerning, the fit count within maxExtent (negative: no limit), width and the
    // cell height.
    virtual TTextMeasure Measure(std::u16string_view text, int32_t maxExtent) const = 0;
    // Underline and strike-out positions below/above the baseline and their thickness.
    virtual int32_t UnderlinePosition() const = 0;
    virtual int32_t StrikeOutPosition() const = 0;
    virtual int32_t LineThickness() const = 0;
};

using TFontInstancePtr = std::shared_ptr<const TFontInstance>;

// The logical font of a report font: face, height in device units (negative: character
// height), weight 700 for bold else 400, italic, underline, strike-out, character set and pitch
// (escapement 0). This is what a report font's handle is made of.
inline TFontSpec MakeFontSpec(
        std::string face,
        int32_t height,
        bool bold,
        bool italic,
        bool underline,
        bool strikeOut,
        uint8_t charset,
        TFontPitchRequest pitch)
{
    TFontSpec f;
    f.Face = std::move(face);
    f.Height = height;
    f.Weight = bold ? 700 : 400;
    f.Italic = italic;
    f.Underline = underline;
    f.StrikeOut = strikeOut;
    f.Charset = charset;
    f.Pitch = pitch;
    return f;
}

// The device height of a size in points at 96 units per inch: -(points x 96 / 72), with halves
// rounded away from zero.
inline int32_t FontHeightForPoints(int32_t points)
{
    const int64_t twice = int64_t{points} * 96 * 2 / 72; // exact halves show as odd numbers
    const int64_t sign = points < 0 ? -1 : 1;
    const int64_t magnitude = (twice * sign + 1) / 2;
    return static_cast<int32_t>(-sign * magnitude);
}

class TFontEngine
{
public:
    // The process-wide engine.
    static TFontEngine& Instance();

    virtual ~TFontEngine() = default;

    // The face for a face name (ANSI or UTF-8), weight (700 and above is bold), italic and
    // character set; unknown faces resolve to the default sans-serif face. Never fails while any
    // font is installed; raises EOSError when none is.
    virtual TFontFacePtr MatchFace(
            std::string_view face, int32_t weight, bool italic, uint8_t charset = 1) = 0;

    // The installed TrueType face of exactly this family (after our aliases), or none.
    virtual std::optional<TFontFacePtr> FindTrueType(
            std::string_view face, bool bold, bool italic) = 0;

    // A logical font at its size; cached, so equal specs share one instance.
    virtual TFontInstancePtr Select(const TFontSpec& fontSpec) = 0;
};

} // namespace dav::gdi
