#pragma once

// The MS-EMF record kinds, declared once: the X-list gives the enumeration and the names the
// trace and the tests print. Layout constants of the records we write and read follow below;
// offsets count from the start of the record (type and size are its first 8 bytes).

#include "QvClasses/DrawingSurfaceTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dav::gdi {

#define DAV_EMF_RECORDS(X)                                                                         \
    X(HEADER, 1)                                                                                   \
    X(POLYBEZIER, 2)                                                                               \
    X(POLYGON, 3)                                                                                  \
    X(POLYLINE, 4)                                                                                 \
    X(POLYBEZIERTO, 5)                                                                             \
    X(POLYLINETO, 6)                                                                               \
    X(POLYPOLYLINE, 7)                                                                             \
    X(POLYPOLYGON, 8)                                                                              \
    X(SETWINDOWEXTEX, 9)                                                                           \
    X(SETWINDOWORGEX, 10)                                                                          \
    X(SETVIEWPORTEXTEX, 11)                                                                        \
    X(SETVIEWPORTORGEX, 12)                                                                        \
    X(SETBRUSHORGEX, 13)                                                                           \
    X(EOF, 14)                                                                                     \
    X(SETPIXELV, 15)                                                                               \
    X(SETMAPPERFLAGS, 16)                                                                          \
    X(SETMAPMODE, 17)                                                                              \
    X(SETBKMODE, 18)                                                                               \
    X(SETPOLYFILLMODE, 19)                                                                         \
    X(SETROP2, 20)                                                                                 \
    X(SETSTRETCHBLTMODE, 21)                                                                       \
    X(SETTEXTALIGN, 22)                                                                            \
    X(SETCOLORADJUSTMENT, 23)                                                                      \
    X(SETTEXTCOLOR, 24)                                                                            \
    X(SETBKCOLOR, 25)                                                                              \
    X(OFFSETCLIPRGN, 26)                                                                           \
    X(MOVETOEX, 27)                                                                                \
    X(SETMETARGN, 28)                                                                              \
    X(EXCLUDECLIPRECT, 29)                                                                         \
    X(INTERSECTCLIPRECT, 30)                                                                       \
    X(SCALEVIEWPORTEXTEX, 31)                                                                      \
    X(SCALEWINDOWEXTEX, 32)                                                                        \
    X(SAVEDC, 33)                                                                                  \
    X(RESTOREDC, 34)                                                                               \
    X(SETWORLDTRANSFORM, 35)                                                                       \
    X(MODIFYWORLDTRANSFORM, 36)                                                                    \
    X(SELECTOBJECT, 37)                                                                            \
    X(CREATEPEN, 38)                                                                               \
    X(CREATEBRUSHINDIRECT, 39)                                                                     \
    X(DELETEOBJECT, 40)                                                                            \
    X(ANGLEARC, 41)                                                                                \
    X(ELLIPSE, 42)                                                                                 \
    X(RECTANGLE, 43)                                                                               \
    X(ROUNDRECT, 44)                                                                               \
    X(ARC, 45)                                                                                     \
    X(CHORD, 46)                                                                                   \
    X(PIE, 47)                                                                                     \
    X(SELECTPALETTE, 48)                                                                           \
    X(CREATEPALETTE, 49)                                                                           \
    X(SETPALETTEENTRIES, 50)                                                                       \
    X(RESIZEPALETTE, 51)                                                                           \
    X(REALIZEPALETTE, 52)                                                                          \
    X(EXTFLOODFILL, 53)                                                                            \
    X(LINETO, 54)                                                                                  \
    X(ARCTO, 55)                                                                                   \
    X(POLYDRAW, 56)                                                                                \
    X(SETARCDIRECTION, 57)                                                                         \
    X(SETMITERLIMIT, 58)                                                                           \
    X(BEGINPATH, 59)                                                                               \
    X(ENDPATH, 60)                                                                                 \
    X(CLOSEFIGURE, 61)                                                                             \
    X(FILLPATH, 62)                                                                                \
    X(STROKEANDFILLPATH, 63)                                                                       \
    X(STROKEPATH, 64)                                                                              \
    X(FLATTENPATH, 65)                                                                             \
    X(WIDENPATH, 66)                                                                               \
    X(SELECTCLIPPATH, 67)                                                                          \
    X(ABORTPATH, 68)                                                                               \
    X(GDICOMMENT, 70)                                                                              \
    X(FILLRGN, 71)                                                                                 \
    X(FRAMERGN, 72)                                                                                \
    X(INVERTRGN, 73)                                                                               \
    X(PAINTRGN, 74)                                                                                \
    X(EXTSELECTCLIPRGN, 75)                                                                        \
    X(BITBLT, 76)                                                                                  \
    X(STRETCHBLT, 77)                                                                              \
    X(MASKBLT, 78)                                                                                 \
    X(PLGBLT, 79)                                                                                  \
    X(SETDIBITSTODEVICE, 80)                                                                       \
    X(STRETCHDIBITS, 81)                                                                           \
    X(EXTCREATEFONTINDIRECTW, 82)                                                                  \
    X(EXTTEXTOUTA, 83)                                                                             \
    X(EXTTEXTOUTW, 84)                                                                             \
    X(POLYBEZIER16, 85)                                                                            \
    X(POLYGON16, 86)                                                                               \
    X(POLYLINE16, 87)                                                                              \
    X(POLYBEZIERTO16, 88)                                                                          \
    X(POLYLINETO16, 89)                                                                            \
    X(POLYPOLYLINE16, 90)                                                                          \
    X(POLYPOLYGON16, 91)                                                                           \
    X(POLYDRAW16, 92)                                                                              \
    X(CREATEMONOBRUSH, 93)                                                                         \
    X(CREATEDIBPATTERNBRUSHPT, 94)                                                                 \
    X(EXTCREATEPEN, 95)                                                                            \
    X(POLYTEXTOUTA, 96)                                                                            \
    X(POLYTEXTOUTW, 97)                                                                            \
    X(SETICMMODE, 98)                                                                              \
    X(CREATECOLORSPACE, 99)                                                                        \
    X(SETCOLORSPACE, 100)                                                                          \
    X(DELETECOLORSPACE, 101)                                                                       \
    X(SMALLTEXTOUT, 108)                                                                           \
    X(ALPHABLEND, 114)                                                                             \
    X(SETLAYOUT, 115)                                                                              \
    X(TRANSPARENTBLT, 116)                                                                         \
    X(GRADIENTFILL, 118)                                                                           \
    X(SETTEXTJUSTIFICATION, 120)

enum class TEmr : uint32_t
{
#define DAV_EMF_ENUM(name, code) EMR_##name = code,
    DAV_EMF_RECORDS(DAV_EMF_ENUM)
#undef DAV_EMF_ENUM
};

// "EMR_..." for a known record type, empty for another.
std::string_view EmfRecordName(uint32_t type);

// Header fields (MS-EMF 2.2.9).
inline constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
inline constexpr uint32_t kEmfVersion = 0x00010000;
inline constexpr uint32_t kEmfHeaderSize = 108;

// Raster operations (MS-WMF 2.1.1.31).
inline constexpr uint32_t kRopSrcCopy = 0x00CC0020;
inline constexpr uint32_t kRopSrcAnd = 0x008800C6;
inline constexpr uint32_t kRopSrcPaint = 0x00EE0086;
inline constexpr uint32_t kRopSrcInvert = 0x00660046;
inline constexpr uint32_t kRopDstInvert = 0x00550009;
inline constexpr uint32_t kRopBlackness = 0x00000042;
inline constexpr uint32_t kRopWhiteness = 0x00FF0062;
inline constexpr uint32_t kRopPatCopy = 0x00F00021;
inline constexpr uint32_t kRopPatAnd = 0x00A000C9;   // DPa
inline constexpr uint32_t kRopPatPaint = 0x00FA0089; // DPo
inline constexpr uint32_t kRopPatInvert = 0x005A0049;
inline constexpr uint32_t kRopMergeCopy = 0x00C000CA; // PSa
inline constexpr uint32_t kRopNotSrcCopy = 0x00330008;
inline constexpr uint32_t kRopSrcErase = 0x00440328;
inline constexpr uint32_t kRopNotSrcErase = 0x001100A6;
inline constexpr uint32_t kRopMergePaint = 0x00BB0226;
inline constexpr uint32_t kRopDstCopy = 0x00AA0029;

// Mapping modes (MS-EMF 2.1.21).
inline constexpr uint32_t kMmText = 1;
inline constexpr uint32_t kMmLoMetric = 2;
inline constexpr uint32_t kMmHiMetric = 3;
inline constexpr uint32_t kMmLoEnglish = 4;
inline constexpr uint32_t kMmHiEnglish = 5;
inline constexpr uint32_t kMmTwips = 6;
inline constexpr uint32_t kMmIsotropic = 7;
inline constexpr uint32_t kMmAnisotropic = 8;

// World transform combinations of MODIFYWORLDTRANSFORM (MS-EMF 2.1.24).
inline constexpr uint32_t kMwtIdentity = 1;
inline constexpr uint32_t kMwtLeftMultiply = 2;
inline constexpr uint32_t kMwtRightMultiply = 3;
inline constexpr uint32_t kMwtSet = 4;

// Background mode, polygon fill mode, arc direction (MS-EMF 2.1.4, 2.1.27, 2.1.2).
inline constexpr uint32_t kBkTransparent = 1;
inline constexpr uint32_t kBkOpaque = 2;
inline constexpr uint32_t kPolyFillAlternate = 1;
inline constexpr uint32_t kPolyFillWinding = 2;
inline constexpr uint32_t kArcCounterClockwise = 1;
inline constexpr uint32_t kArcClockwise = 2;

// Region combination modes (MS-EMF 2.1.29).
inline constexpr uint32_t kRgnAnd = 1;
inline constexpr uint32_t kRgnOr = 2;
inline constexpr uint32_t kRgnXor = 3;
inline constexpr uint32_t kRgnDiff = 4;
inline constexpr uint32_t kRgnCopy = 5;

// Pen styles (MS-WMF 2.1.1.23, MS-EMF 2.1.25): the style is the low four bits.
inline constexpr uint32_t kPsSolid = 0;
inline constexpr uint32_t kPsDash = 1;
inline constexpr uint32_t kPsDot = 2;
inline constexpr uint32_t kPsDashDot = 3;
inline constexpr uint32_t kPsDashDotDot = 4;
inline constexpr uint32_t kPsNull = 5;
inline constexpr uint32_t kPsInsideFrame = 6;
inline constexpr uint32_t kPsStyleMask = 0x0000000F;
inline constexpr uint32_t kPsGeometric = 0x00010000;

// Brush styles (MS-WMF 2.1.1.4).
inline constexpr uint32_t kBsSolid = 0;
inline constexpr uint32_t kBsNull = 1;
inline constexpr uint32_t kBsHatched = 2;

// Stock objects (MS-EMF 2.1.31): the high bit of a handle marks one.
inline constexpr uint32_t kStockObject = 0x80000000;
inline constexpr uint32_t kWhiteBrush = 0;
inline constexpr uint32_t kLtGrayBrush = 1;
inline constexpr uint32_t kGrayBrush = 2;
inline constexpr uint32_t kDkGrayBrush = 3;
inline constexpr uint32_t kBlackBrush = 4;
inline constexpr uint32_t kNullBrush = 5;
inline constexpr uint32_t kWhitePen = 6;
inline constexpr uint32_t kBlackPen = 7;
inline constexpr uint32_t kNullPen = 8;
inline constexpr uint32_t kOemFixedFont = 10;
inline constexpr uint32_t kAnsiFixedFont = 11;
inline constexpr uint32_t kAnsiVarFont = 12;
inline constexpr uint32_t kSystemFont = 13;

// The symbol character set of a logical font.
inline constexpr uint8_t kSymbolCharset = 2;

// Text output options (MS-EMF 2.1.11).
inline constexpr uint32_t kEtoOpaque = 0x0002;
inline constexpr uint32_t kEtoClipped = 0x0004;
inline constexpr uint32_t kEtoNoRect = 0x0100;
inline constexpr uint32_t kEtoSmallChars = 0x0200;
inline constexpr uint32_t kEtoPdy = 0x2000;

// Text alignment parts of SETTEXTALIGN (see TextAlignCode below).
inline constexpr uint32_t kTaUpdateCP = 1;
inline constexpr uint32_t kTaRight = 2;
inline constexpr uint32_t kTaCenter = 6;
inline constexpr uint32_t kTaHorizontalMask = 6;
inline constexpr uint32_t kTaBottom = 8;
inline constexpr uint32_t kTaBaseline = 24;
inline constexpr uint32_t kTaVerticalMask = 24;

// Identifies our comment record carrying a bitmap with alpha (see TEmfRecorder).
inline constexpr char kEmfAlphaCommentTag[4] = {'D', 'A', 'V', 'A'};

// A growing little-endian byte buffer for writing records.
class TEmfWriter
{
public:
    std::vector<uint8_t>& Bytes() { return m_bytes; }

    size_t Size() const { return m_bytes.size(); }

    void U8(uint8_t v) { m_bytes.push_back(v); }

    void U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }

    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }

    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

    void F32(float v)
    {
        uint32_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }

    void Pad4()
    {
        while (m_bytes.size() % 4 != 0) {
            m_bytes.push_back(0);
        }
    }

    void PutU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

    // Starts a record; answers its offset for End().
    size_t Begin(TEmr type)
    {
        const size_t at = m_bytes.size();
        U32(static_cast<uint32_t>(type));
        U32(0);
        return at;
    }

    void End(size_t at)
    {
        Pad4();
        PutU32(at + 4, static_cast<uint32_t>(m_bytes.size() - at));
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Text alignment flags as SETTEXTALIGN (EMF and WMF alike) carries them: 1 update the current
// position, 2 right, 6 centre, 8 bottom, 24 baseline.
inline uint32_t TextAlignCode(TTextAlign a)
{
    uint32_t v = a.UpdateCP ? 1 : 0;
    v |= a.Horz == THorzAlign::haRight ? 2 : a.Horz == THorzAlign::haCenter ? 6 : 0;
    v |= a.Vert == TVertAlign::vaBottom ? 8 : a.Vert == TVertAlign::vaBaseline ? 24 : 0;
    return v;
}

inline TTextAlign TextAlignOfCode(uint32_t v)
{
    TTextAlign a;
    a.UpdateCP = (v & 1) != 0;
    a.Horz = (v & 6) == 6   ? THorzAlign::haCenter
             : (v & 6) == 2 ? THorzAlign::haRight
                            : THorzAlign::haLeft;
    a.Vert = (v & 24) == 24  ? TVertAlign::vaBaseline
             : (v & 24) == 8 ? TVertAlign::vaBottom
                             : TVertAlign::vaTop;
    return a;
}

} // namespace dav::gdi
