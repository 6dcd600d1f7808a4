/*
 * Gives the recorder, the players and the PDF translator one set of record codes and one way to
 * write them. Writing goes through TEmfWriter: Begin writes a record's type and a zero size, the
 * caller appends the fields, and End pads the record to 4 bytes and patches the size in. Reading
 * goes through the "OfCode" functions, which turn any value a file may hold into a surface type.
 * Each has a fallback for codes outside its table, so a foreign or damaged metafile still plays.
 * The "Code" functions go the other way, and each ends with a return after its switch for enum
 * values outside the listed enumerators.
 */
#pragma once

// The metafile vocabulary, declared once for the recorder, both players and the PDF translator:
// the MS-EMF record kinds (an X-list gives the enumeration and the names the trace and the tests
// print), the header constants, a writer for records, and the mode and operation codes the
// records carry with their translations to and from the drawing surface's own types. Offsets
// count from the start of a record (type and size are its first 8 bytes).

#include "QvClasses/DrawingSurfaceTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dav::gdi {

// Each entry hands a record name and its numeric type code to the macro X, so expanding the list
// with a different X turns the same table into other definitions, such as the enumeration below.
// Codes 69, 107 and 117 have no entry, so no enumerator carries those values. A new entry needs a
// name not already used, because the name is pasted into an enumerator.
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
    X(GLSRECORD, 102)                                                                              \
    X(GLSBOUNDEDRECORD, 103)                                                                       \
    X(PIXELFORMAT, 104)                                                                            \
    X(DRAWESCAPE, 105)                                                                             \
    X(EXTESCAPE, 106)                                                                              \
    X(SMALLTEXTOUT, 108)                                                                           \
    X(FORCEUFIMAPPING, 109)                                                                        \
    X(NAMEDESCAPE, 110)                                                                            \
    X(COLORCORRECTPALETTE, 111)                                                                    \
    X(SETICMPROFILEA, 112)                                                                         \
    X(SETICMPROFILEW, 113)                                                                         \
    X(ALPHABLEND, 114)                                                                             \
    X(SETLAYOUT, 115)                                                                              \
    X(TRANSPARENTBLT, 116)                                                                         \
    X(GRADIENTFILL, 118)                                                                           \
    X(SETLINKEDUFIS, 119)                                                                          \
    X(SETTEXTJUSTIFICATION, 120)                                                                   \
    X(COLORMATCHTOTARGETW, 121)                                                                    \
    X(CREATECOLORSPACEW, 122)

// The underlying type is uint32_t, so a value casts straight into the 32-bit type field that
// TEmfWriter::Begin writes.
enum class TEmr : uint32_t
{
// Because name is an operand of ##, it is pasted without macro expansion, so X(EOF, 14) still
// becomes EMR_EOF = 14 even where the standard EOF macro is defined. Each expansion ends in a
// comma, which is allowed after the last enumerator.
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

// Identifies our comment record carrying a bitmap with alpha (see TEmfRecorder).
inline constexpr char kEmfAlphaCommentTag[4] = {'D', 'A', 'V', 'A'};

// A growing little-endian byte buffer for writing records.
class TEmfWriter
{
public:
    // Gives mutable access for writing and patching the buffer directly. Bytes added this way
    // bypass Begin and End, so the caller must keep every record's size field and 4-byte alignment
    // correct. Pointers into the vector become invalid after later writes that grow it.
    std::vector<uint8_t>& Bytes() { return m_bytes; }

    // The current size is also the offset where the next byte will land, the same value Begin
    // answers for a new record.
    size_t Size() const { return m_bytes.size(); }

    // A single byte leaves the buffer unaligned until Pad4 or End pads it.
    void U8(uint8_t v) { m_bytes.push_back(v); }

    // Writes the low byte first: 0x1234 is stored as 34 12.
    void U16(uint16_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }

    // The shifts by 0, 8, 16 and 24 bits produce little-endian order on any host: 0x00000102 is
    // stored as 02 01 00 00.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }

    // Conversion to unsigned is modular, so the two's-complement bit pattern is kept: -1 becomes
    // FF FF FF FF and -2 becomes FE FF FF FF.
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

    // Stores the float's bit pattern as a little-endian 32-bit value, so 1.0f (bits 0x3F800000) is
    // written as 00 00 80 3F.
    void F32(float v)
    {
        uint32_t bits = 0;
        // Fails the build on a platform where float is not four bytes, since the copy below would
        // then read the wrong number of bytes.
        static_assert(sizeof bits == sizeof v);
        // Copying the bytes, rather than casting a pointer, reinterprets the float without
        // breaking the aliasing rules. This is a GCC/Clang builtin with memcpy's behaviour.
        __builtin_memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }

    // Pads the whole buffer, not a single record, up to a multiple of four. A size of 10 gets two
    // zero bytes and becomes 12, and a size already at 12 gets none. Records stay aligned only
    // because every record starts at an aligned offset, which End keeps true.
    void Pad4()
    {
        while (m_bytes.size() % 4 != 0) {
            m_bytes.push_back(0);
        }
    }

    // Overwrites four bytes in place, low byte first, without growing the buffer. The offset at +
    // 3 must already lie inside the buffer, because operator[] does no bounds check.
    void PutU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        }
    }

    // Starts a record; answers its offset for End().
    size_t Begin(TEmr type)
    {
        // The offset is taken before the type is written, so it marks the first byte of the
        // record, which is where End measures from.
        const size_t at = m_bytes.size();
        U32(static_cast<uint32_t>(type));
        // A zero placeholder for the size field, which End overwrites once the record's length is
        // known.
        U32(0);
        return at;
    }

    // The size is counted from the record's start to the padded end of the buffer. A record begun
    // at offset 100 with 13 bytes of fields after its 8-byte head reaches 121, is padded to 124,
    // and gets size 24. Call End exactly once for each Begin, after all of that record's fields
    // are written.
    void End(size_t at)
    {
        // Padding comes before the size is taken, so the stored size includes the padding and the
        // next record starts 4-aligned.
        Pad4();
        PutU32(at + 4, static_cast<uint32_t>(m_bytes.size() - at));
    }

private:
    // Holds every record written so far, back to back, in the order they were written.
    std::vector<uint8_t> m_bytes;
};

// Text alignment flags of SETTEXTALIGN (MS-WMF 2.1.2.3), EMF and WMF alike.
enum class TTextAlignFlag : uint32_t
{
    // The horizontal and vertical fields are multi-bit values, not independent flags. Because
    // TA_CENTER contains TA_RIGHT's bit, a flag test such as (v & TA_RIGHT) is also true for
    // centred text, so compare against the masks below instead.
    TA_UPDATECP = 0x0001,
    TA_RIGHT = 0x0002,
    TA_CENTER = 0x0006, // covers TA_RIGHT
    TA_BOTTOM = 0x0008,
    TA_BASELINE = 0x0018 // covers TA_BOTTOM
};

// Masking with the horizontal bits gives 0 for left, 0x2 for right and 0x6 for centre.
inline constexpr uint32_t kTextAlignHorzMask = 0x0006;
// Masking with the vertical bits gives 0 for top, 0x8 for bottom and 0x18 for baseline.
inline constexpr uint32_t kTextAlignVertMask = 0x0018;

// ORs together the flag and the two alignment fields, with left and top adding nothing. UpdateCP
// with centre and baseline gives 0x1 | 0x6 | 0x18 = 0x1F, and a default left/top alignment without
// UpdateCP gives 0.
inline uint32_t TextAlignCode(TTextAlign a)
{
    uint32_t v = a.UpdateCP ? static_cast<uint32_t>(TTextAlignFlag::TA_UPDATECP) : 0;
    v |= a.Horz == THorzAlign::haRight    ? static_cast<uint32_t>(TTextAlignFlag::TA_RIGHT)
         : a.Horz == THorzAlign::haCenter ? static_cast<uint32_t>(TTextAlignFlag::TA_CENTER)
                                          : 0;
    v |= a.Vert == TVertAlign::vaBottom     ? static_cast<uint32_t>(TTextAlignFlag::TA_BOTTOM)
         : a.Vert == TVertAlign::vaBaseline ? static_cast<uint32_t>(TTextAlignFlag::TA_BASELINE)
                                            : 0;
    return v;
}

// Masks each field before comparing, so bits outside the three fields are ignored. A horizontal
// value of 0x4 matches neither centre nor right and reads as left, and a vertical value of 0x10
// reads as top. 0x1F reads back as UpdateCP, centre and baseline, the inverse of TextAlignCode.
inline TTextAlign TextAlignOfCode(uint32_t v)
{
    const uint32_t horz = v & kTextAlignHorzMask;
    const uint32_t vert = v & kTextAlignVertMask;
    // Default-constructed; the next three lines set all three fields.
    TTextAlign a;
    a.UpdateCP = (v & static_cast<uint32_t>(TTextAlignFlag::TA_UPDATECP)) != 0;
    a.Horz = horz == static_cast<uint32_t>(TTextAlignFlag::TA_CENTER)  ? THorzAlign::haCenter
             : horz == static_cast<uint32_t>(TTextAlignFlag::TA_RIGHT) ? THorzAlign::haRight
                                                                       : THorzAlign::haLeft;
    a.Vert = vert == static_cast<uint32_t>(TTextAlignFlag::TA_BASELINE) ? TVertAlign::vaBaseline
             : vert == static_cast<uint32_t>(TTextAlignFlag::TA_BOTTOM) ? TVertAlign::vaBottom
                                                                        : TVertAlign::vaTop;
    return a;
}

// --- Modes and codes the records carry (MS-EMF 2.1, MS-WMF 2.1), each with its translation to
// and from the drawing surface's own types. Codes outside a table read as the mode the platform
// falls back to, named at each function.

// Binary raster operations of SETROP2 (MS-WMF 2.1.1.4): how the pen combines with the pixels.
enum class TRop2 : uint32_t
{
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};

// A one-to-one choice for each pen mode listed. The switch has no default, so a compiler can warn
// about a TPenMode enumerator that is added without a case here.
inline uint32_t Rop2Code(TPenMode mode)
{
    switch (mode) {
    case TPenMode::pmCopy:
        return static_cast<uint32_t>(TRop2::R2_COPYPEN);
    case TPenMode::pmMask:
        return static_cast<uint32_t>(TRop2::R2_MASKPEN);
    case TPenMode::pmBlack:
        return static_cast<uint32_t>(TRop2::R2_BLACK);
    case TPenMode::pmWhite:
        return static_cast<uint32_t>(TRop2::R2_WHITE);
    case TPenMode::pmNot:
        return static_cast<uint32_t>(TRop2::R2_NOT);
    case TPenMode::pmXor:
        return static_cast<uint32_t>(TRop2::R2_XORPEN);
    case TPenMode::pmMerge:
        return static_cast<uint32_t>(TRop2::R2_MERGEPEN);
    }
    // Reached only for a value outside the listed enumerators, which is written as a plain copy.
    return static_cast<uint32_t>(TRop2::R2_COPYPEN);
}

// The operations our surfaces have; any other draws as a copy.
inline TPenMode PenModeOfRop2(uint32_t code)
{
    // Casting an arbitrary uint32_t to an enum with a fixed underlying type is well defined, so
    // any value, listed or not, reaches a case or the default.
    switch (static_cast<TRop2>(code)) {
    case TRop2::R2_BLACK:
        return TPenMode::pmBlack;
    case TRop2::R2_NOT:
        return TPenMode::pmNot;
    case TRop2::R2_XORPEN:
        return TPenMode::pmXor;
    case TRop2::R2_MASKPEN:
        return TPenMode::pmMask;
    case TRop2::R2_MERGEPEN:
        return TPenMode::pmMerge;
    case TRop2::R2_WHITE:
        return TPenMode::pmWhite;
    default:
        return TPenMode::pmCopy;
    }
}

// Ternary raster operations of the bitmap and pattern records (MS-WMF 2.1.1.31): the named ones
// of the platform and the two pattern combinations the recorder writes (DPa, DPo).
enum class TTernaryRop : uint32_t
{
    // Only the named members are ever produced or matched. The pattern-combination codes are used
    // only by TernaryRopCode and RasterOpOfTernaryRop below.
    BLACKNESS = 0x00000042,
    NOTSRCERASE = 0x001100A6, // NOT (S OR D)
    NOTSRCCOPY = 0x00330008,  // NOT S
    SRCERASE = 0x00440328,    // S AND NOT D
    DSTINVERT = 0x00550009,   // NOT D
    PATINVERT = 0x005A0049,   // P XOR D
    SRCINVERT = 0x00660046,   // S XOR D
    SRCAND = 0x008800C6,      // S AND D
    DPA = 0x00A000C9,         // P AND D
    DSTCOPY = 0x00AA0029,     // D (no operation)
    MERGEPAINT = 0x00BB0226,  // NOT S OR D
    MERGECOPY = 0x00C000CA,   // P AND S
    SRCCOPY = 0x00CC0020,     // S
    SRCPAINT = 0x00EE0086,    // S OR D
    PATCOPY = 0x00F00021,     // P
    DPO = 0x00FA0089,         // P OR D
    PATPAINT = 0x00FB0A09,    // P OR NOT S OR D
    WHITENESS = 0x00FF0062
};

// The code of an operation with a source bitmap, or with the brush (pattern) as its source.
inline uint32_t TernaryRopCode(TRasterOp op, bool pattern)
{
    // The starting value is also the result for an op outside the enumerators, because the switch
    // has no default.
    TTernaryRop code = TTernaryRop::SRCCOPY;
    switch (op) {
    case TRasterOp::ropCopy:
        code = pattern ? TTernaryRop::PATCOPY : TTernaryRop::SRCCOPY;
        break;
    case TRasterOp::ropAnd:
        code = pattern ? TTernaryRop::DPA : TTernaryRop::SRCAND;
        break;
    case TRasterOp::ropPaint:
        code = pattern ? TTernaryRop::DPO : TTernaryRop::SRCPAINT;
        break;
    case TRasterOp::ropInvert:
        code = pattern ? TTernaryRop::PATINVERT : TTernaryRop::SRCINVERT;
        break;
    case TRasterOp::ropDstInvert:
        code = TTernaryRop::DSTINVERT;
        break;
    case TRasterOp::ropBlackness:
        code = TTernaryRop::BLACKNESS;
        break;
    case TRasterOp::ropWhiteness:
        code = TTernaryRop::WHITENESS;
        break;
    }
    return static_cast<uint32_t>(code);
}

// The nearest of our operations; codes without one draw as a copy. DSTCOPY changes nothing and
// is left to the caller.
inline TRasterOp RasterOpOfTernaryRop(uint32_t code)
{
    // An unlisted value cast to the enum is well defined and lands in the default.
    switch (static_cast<TTernaryRop>(code)) {
    case TTernaryRop::SRCAND:
    case TTernaryRop::DPA:
    case TTernaryRop::MERGECOPY:
        return TRasterOp::ropAnd;
    case TTernaryRop::SRCPAINT:
    case TTernaryRop::DPO:
    case TTernaryRop::MERGEPAINT:
        return TRasterOp::ropPaint;
    case TTernaryRop::SRCINVERT:
    case TTernaryRop::PATINVERT:
        return TRasterOp::ropInvert;
    case TTernaryRop::DSTINVERT:
        return TRasterOp::ropDstInvert;
    case TTernaryRop::BLACKNESS:
        return TRasterOp::ropBlackness;
    case TTernaryRop::WHITENESS:
        return TRasterOp::ropWhiteness;
    default:
        return TRasterOp::ropCopy;
    }
}

// Region combine modes of SELECTCLIPPATH and EXTSELECTCLIPRGN (MS-EMF 2.1.29).
enum class TRegionModeCode : uint32_t
{
    RGN_AND = 1,
    RGN_OR = 2,
    RGN_XOR = 3,
    RGN_DIFF = 4,
    RGN_COPY = 5
};

// A one-to-one map of the five combine modes onto their codes.
inline uint32_t RegionModeCode(TRegionMode mode)
{
    switch (mode) {
    case TRegionMode::rmAnd:
        return static_cast<uint32_t>(TRegionModeCode::RGN_AND);
    case TRegionMode::rmOr:
        return static_cast<uint32_t>(TRegionModeCode::RGN_OR);
    case TRegionMode::rmXor:
        return static_cast<uint32_t>(TRegionModeCode::RGN_XOR);
    case TRegionMode::rmDiff:
        return static_cast<uint32_t>(TRegionModeCode::RGN_DIFF);
    case TRegionMode::rmCopy:
        return static_cast<uint32_t>(TRegionModeCode::RGN_COPY);
    }
    // Only a value outside the enumerators gets here, and it replaces the clip as RGN_COPY does.
    return static_cast<uint32_t>(TRegionModeCode::RGN_COPY);
}

// Unknown codes copy.
inline TRegionMode RegionModeOfCode(uint32_t code)
{
    switch (static_cast<TRegionModeCode>(code)) {
    case TRegionModeCode::RGN_AND:
        return TRegionMode::rmAnd;
    case TRegionModeCode::RGN_OR:
        return TRegionMode::rmOr;
    case TRegionModeCode::RGN_XOR:
        return TRegionMode::rmXor;
    case TRegionModeCode::RGN_DIFF:
        return TRegionMode::rmDiff;
    default:
        return TRegionMode::rmCopy;
    }
}

// Background modes of SETBKMODE (MS-WMF 2.1.1.16).
enum class TBkModeCode : uint32_t
{
    TRANSPARENT = 1,
    OPAQUE = 2
};

// Only bkTransparent writes 1; every other TBkMode value writes the opaque code 2.
inline uint32_t BkModeCode(TBkMode mode)
{
    return static_cast<uint32_t>(
            mode == TBkMode::bkTransparent ? TBkModeCode::TRANSPARENT : TBkModeCode::OPAQUE);
}

// Anything but TRANSPARENT is opaque.
inline TBkMode BkModeOfCode(uint32_t code)
{
    // So 0, 2, 3 or any other code all play as opaque.
    return code == static_cast<uint32_t>(TBkModeCode::TRANSPARENT) ? TBkMode::bkTransparent
                                                                   : TBkMode::bkOpaque;
}

// Polygon fill modes of SETPOLYFILLMODE (MS-WMF 2.1.1.25).
enum class TPolyFillModeCode : uint32_t
{
    ALTERNATE = 1,
    WINDING = 2
};

// Only pfWinding writes WINDING; any other value is written as ALTERNATE.
inline uint32_t PolyFillModeCode(TPolyFillMode mode)
{
    return static_cast<uint32_t>(
            mode == TPolyFillMode::pfWinding ? TPolyFillModeCode::WINDING
                                             : TPolyFillModeCode::ALTERNATE);
}

// Anything but WINDING alternates.
inline TPolyFillMode PolyFillModeOfCode(uint32_t code)
{
    // Codes 0, 1, 3 and above all play as alternate, the same mode TWritten assumes at the start.
    return code == static_cast<uint32_t>(TPolyFillModeCode::WINDING) ? TPolyFillMode::pfWinding
                                                                     : TPolyFillMode::pfAlternate;
}

// Arc directions of SETARCDIRECTION (MS-EMF 2.1.2).
enum class TArcDirectionCode : uint32_t
{
    AD_COUNTERCLOCKWISE = 1,
    AD_CLOCKWISE = 2
};

// Only adClockwise writes 2; every other value writes the counter-clockwise code.
inline uint32_t ArcDirectionCode(TArcDirection direction)
{
    return static_cast<uint32_t>(
            direction == TArcDirection::adClockwise ? TArcDirectionCode::AD_CLOCKWISE
                                                    : TArcDirectionCode::AD_COUNTERCLOCKWISE);
}

// Anything but AD_CLOCKWISE runs counter-clockwise.
inline TArcDirection ArcDirectionOfCode(uint32_t code)
{
    // Any code other than 2 plays counter-clockwise, which is also the starting direction that
    // TWritten assumes.
    return code == static_cast<uint32_t>(TArcDirectionCode::AD_CLOCKWISE)
                   ? TArcDirection::adClockwise
                   : TArcDirection::adCounterClockwise;
}

// Mapping modes of SETMAPMODE (MS-WMF 2.1.1.21).
enum class TMapMode : uint32_t
{
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8
};

// A range test, which is correct only while the mapping modes stay contiguous from MM_TEXT to
// MM_ANISOTROPIC. Codes 0 and 9 are rejected, and 1 through 8 are accepted.
inline bool IsMapModeCode(uint32_t code)
{
    return code >= static_cast<uint32_t>(TMapMode::MM_TEXT)
           && code <= static_cast<uint32_t>(TMapMode::MM_ANISOTROPIC);
}

// Bitmap stretching modes of SETSTRETCHBLTMODE (MS-WMF 2.1.1.30).
enum class TStretchMode : uint32_t
{
    // Carries the codes only; no translation function is declared for them here.
    BLACKONWHITE = 1,
    WHITEONBLACK = 2,
    COLORONCOLOR = 3,
    HALFTONE = 4
};

// Graphics modes of the text records (MS-EMF 2.1.16).
enum class TGraphicsMode : uint32_t
{
    // Only the two codes of this table are declared; nothing here translates them.
    GM_COMPATIBLE = 1,
    GM_ADVANCED = 2
};

// MODIFYWORLDTRANSFORM modes (MS-EMF 2.1.24).
enum class TModifyWorldTransformMode : uint32_t
{
    MWT_IDENTITY = 1,
    MWT_LEFTMULTIPLY = 2,
    MWT_RIGHTMULTIPLY = 3,
    MWT_SET = 4
};

// A one-to-one map of the four ways to combine transforms.
inline uint32_t ModifyWorldTransformCode(TXFormCombine how)
{
    switch (how) {
    case TXFormCombine::xcIdentity:
        return static_cast<uint32_t>(TModifyWorldTransformMode::MWT_IDENTITY);
    case TXFormCombine::xcLeftMultiply:
        return static_cast<uint32_t>(TModifyWorldTransformMode::MWT_LEFTMULTIPLY);
    case TXFormCombine::xcRightMultiply:
        return static_cast<uint32_t>(TModifyWorldTransformMode::MWT_RIGHTMULTIPLY);
    case TXFormCombine::xcSet:
        return static_cast<uint32_t>(TModifyWorldTransformMode::MWT_SET);
    }
    // Any value outside the enumerators is written as MWT_SET.
    return static_cast<uint32_t>(TModifyWorldTransformMode::MWT_SET);
}

// False for a code outside the table: the record changes nothing.
inline bool XFormCombineOfCode(uint32_t code, TXFormCombine& how)
{
    switch (static_cast<TModifyWorldTransformMode>(code)) {
    case TModifyWorldTransformMode::MWT_IDENTITY:
        how = TXFormCombine::xcIdentity;
        return true;
    case TModifyWorldTransformMode::MWT_LEFTMULTIPLY:
        how = TXFormCombine::xcLeftMultiply;
        return true;
    case TModifyWorldTransformMode::MWT_RIGHTMULTIPLY:
        how = TXFormCombine::xcRightMultiply;
        return true;
    case TModifyWorldTransformMode::MWT_SET:
        how = TXFormCombine::xcSet;
        return true;
    }
    return false;
}

// Pen styles of CREATEPEN and EXTCREATEPEN (MS-WMF 2.1.1.23): the low four bits are the line
// style; EXTCREATEPEN adds end caps, joins and the pen type.
enum class TPenStyleCode : uint32_t
{
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7,
    PS_ALTERNATE = 8
};

// The low nibble holds the line style. The bits below are ORed above it, so a geometric,
// flat-capped, dashed pen is 0x10000 | 0x200 | 0x1 = 0x10201.
inline constexpr uint32_t kPenStyleMask = 0x0000000F;
inline constexpr uint32_t kPenEndCapSquare = 0x00000100;
inline constexpr uint32_t kPenEndCapFlat = 0x00000200;
inline constexpr uint32_t kPenJoinBevel = 0x00001000;
inline constexpr uint32_t kPenJoinMiter = 0x00002000;
// When this bit is clear, the pen is the cosmetic kind.
inline constexpr uint32_t kPenGeometric = 0x00010000; // else cosmetic

// Never produces PS_USERSTYLE or PS_ALTERNATE. Any value outside the listed enumerators is written
// solid by the return after the switch.
inline uint32_t PenStyleCode(TPenStyle style)
{
    switch (style) {
    case TPenStyle::psSolid:
        return static_cast<uint32_t>(TPenStyleCode::PS_SOLID);
    case TPenStyle::psDash:
        return static_cast<uint32_t>(TPenStyleCode::PS_DASH);
    case TPenStyle::psDot:
        return static_cast<uint32_t>(TPenStyleCode::PS_DOT);
    case TPenStyle::psDashDot:
        return static_cast<uint32_t>(TPenStyleCode::PS_DASHDOT);
    case TPenStyle::psDashDotDot:
        return static_cast<uint32_t>(TPenStyleCode::PS_DASHDOTDOT);
    case TPenStyle::psClear:
        return static_cast<uint32_t>(TPenStyleCode::PS_NULL);
    case TPenStyle::psInsideFrame:
        return static_cast<uint32_t>(TPenStyleCode::PS_INSIDEFRAME);
    }
    return static_cast<uint32_t>(TPenStyleCode::PS_SOLID);
}

// The line style of a style code; user styles and alternate dots draw solid.
inline TPenStyle PenStyleOfCode(uint32_t code)
{
    switch (static_cast<TPenStyleCode>(code & kPenStyleMask)) {
    case TPenStyleCode::PS_DASH:
        return TPenStyle::psDash;
    case TPenStyleCode::PS_DOT:
        return TPenStyle::psDot;
    case TPenStyleCode::PS_DASHDOT:
        return TPenStyle::psDashDot;
    case TPenStyleCode::PS_DASHDOTDOT:
        return TPenStyle::psDashDotDot;
    case TPenStyleCode::PS_NULL:
        return TPenStyle::psClear;
    case TPenStyleCode::PS_INSIDEFRAME:
        return TPenStyle::psInsideFrame;
    default:
        return TPenStyle::psSolid;
    }
}

// Brush styles of logical brushes (MS-WMF 2.1.1.4) and hatch styles (MS-WMF 2.1.1.12).
enum class TBrushStyleCode : uint32_t
{
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_INDEXED = 4,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6,
    BS_PATTERN8X8 = 7,
    BS_DIBPATTERN8X8 = 8,
    BS_MONOPATTERN = 9
};

enum class THatchStyle : uint32_t
{
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5
};

// Style and hatch codes of a brush without a bitmap (solid, hollow or hatched; others are
// written as pattern brushes).
inline void BrushStyleCode(TBrushStyle style, uint32_t& code, uint32_t& hatch)
{
    // Cleared first, so every style except a hatched one writes a zero hatch.
    hatch = 0;
    switch (style) {
    case TBrushStyle::bsSolid:
        code = static_cast<uint32_t>(TBrushStyleCode::BS_SOLID);
        return;
    case TBrushStyle::bsClear:
        code = static_cast<uint32_t>(TBrushStyleCode::BS_NULL);
        return;
    // Both pattern kinds share one code; the bitmap they need goes into its own record, not into
    // these two values.
    case TBrushStyle::bsPattern:
    case TBrushStyle::bsMonoPattern:
        code = static_cast<uint32_t>(TBrushStyleCode::BS_PATTERN);
        return;
    default:
        // The hatch is the style's distance from bsHorizontal, the inverse of BrushOfLogBrush's
        // addition. This holds only while the hatched TBrushStyle values follow bsHorizontal in
        // the same order as the HS_ codes.
        code = static_cast<uint32_t>(TBrushStyleCode::BS_HATCHED);
        hatch = static_cast<uint32_t>(style) - static_cast<uint32_t>(TBrushStyle::bsHorizontal);
        return;
    }
}

// A logical brush of CREATEBRUSHINDIRECT (MS-WMF 2.2.2.10); styles that need a bitmap and hatch
// codes outside the table draw solid.
inline TSurfaceBrush BrushOfLogBrush(uint32_t style, TColor color, uint32_t hatch)
{
    // Starts from the default brush; only a null or a valid hatched style below changes its Style,
    // so every other style keeps the default.
    TSurfaceBrush b;
    // Keeps the low 24 bits and drops the top byte, so 0x02FF0000 becomes 0x00FF0000.
    b.Color = color & 0xFFFFFF;
    if (style == static_cast<uint32_t>(TBrushStyleCode::BS_NULL)) {
        b.Style = TBrushStyle::bsClear;
    } else if (
            style == static_cast<uint32_t>(TBrushStyleCode::BS_HATCHED)
            && hatch <= static_cast<uint32_t>(THatchStyle::HS_DIAGCROSS)) {
        // Hatch 3 (HS_BDIAGONAL) becomes the style three places after bsHorizontal.
        b.Style =
                static_cast<TBrushStyle>(static_cast<uint32_t>(TBrushStyle::bsHorizontal) + hatch);
    }
    return b;
}

// Stock objects (MS-EMF 2.1.31), selected by SELECTOBJECT with the high bit set.
enum class TStockObject : uint32_t
{
    // Every stock value has the high bit set, which separates it from the handles the recorder
    // numbers upward from 1. The table has no member at 0x80000009.
    WHITE_BRUSH = 0x80000000,
    LTGRAY_BRUSH = 0x80000001,
    GRAY_BRUSH = 0x80000002,
    DKGRAY_BRUSH = 0x80000003,
    BLACK_BRUSH = 0x80000004,
    NULL_BRUSH = 0x80000005,
    WHITE_PEN = 0x80000006,
    BLACK_PEN = 0x80000007,
    NULL_PEN = 0x80000008,
    OEM_FIXED_FONT = 0x8000000A,
    ANSI_FIXED_FONT = 0x8000000B,
    ANSI_VAR_FONT = 0x8000000C,
    SYSTEM_FONT = 0x8000000D,
    DEVICE_DEFAULT_FONT = 0x8000000E,
    DEFAULT_PALETTE = 0x8000000F,
    SYSTEM_FIXED_FONT = 0x80000010,
    DEFAULT_GUI_FONT = 0x80000011,
    DC_BRUSH = 0x80000012,
    DC_PEN = 0x80000013
};

// A handle ANDed with this flag is non-zero exactly when it names a stock object, not an object
// created in the metafile.
inline constexpr uint32_t kStockObjectFlag = 0x80000000;

// The symbol character set of a logical font (MS-WMF 2.1.1.5 CharacterSet): its text is taken
// byte by byte.
inline constexpr uint8_t kSymbolCharset = 2; // SYMBOL_CHARSET

// Options of EXTTEXTOUTA/W and SMALLTEXTOUT (MS-EMF 2.1.11).
enum class TExtTextOutOption : uint32_t
{
    ETO_OPAQUE = 0x00000002,
    ETO_CLIPPED = 0x00000004,
    ETO_GLYPH_INDEX = 0x00000010,
    ETO_RTLREADING = 0x00000080,
    ETO_NO_RECT = 0x00000100,
    ETO_SMALL_CHARS = 0x00000200,
    ETO_NUMERICSLOCAL = 0x00000400,
    ETO_NUMERICSLATIN = 0x00000800,
    ETO_IGNORELANGUAGE = 0x00001000,
    ETO_PDY = 0x00002000,
    ETO_REVERSE_INDEX_MAP = 0x00010000
};

// True if any bit of the option is set in options. Each option here is a single bit, so this means
// "has the option".
inline bool HasTextOutOption(uint32_t options, TExtTextOutOption option)
{
    return (options & static_cast<uint32_t>(option)) != 0;
}

// Only the opaque and clipped options are carried. Both together give 0x2 | 0x4 = 0x6, and tooNone
// gives 0.
inline uint32_t TextOutOptionCode(TTextOutOption options)
{
    uint32_t code = 0;
    if (HasOption(options, TTextOutOption::tooOpaque)) {
        code |= static_cast<uint32_t>(TExtTextOutOption::ETO_OPAQUE);
    }
    if (HasOption(options, TTextOutOption::tooClipped)) {
        code |= static_cast<uint32_t>(TExtTextOutOption::ETO_CLIPPED);
    }
    return code;
}

// Every other bit, such as ETO_GLYPH_INDEX or ETO_PDY, is dropped. A record therefore comes back
// with at most the opaque and clipped options, and 0x16 reads as both.
inline TTextOutOption TextOutOptionOfCode(uint32_t code)
{
    TTextOutOption o = TTextOutOption::tooNone;
    if (HasTextOutOption(code, TExtTextOutOption::ETO_OPAQUE)) {
        o = o | TTextOutOption::tooOpaque;
    }
    if (HasTextOutOption(code, TExtTextOutOption::ETO_CLIPPED)) {
        o = o | TTextOutOption::tooClipped;
    }
    return o;
}

// How the colour table of a bitmap record is read (MS-WMF 2.1.1.6).
enum class TDibUsage : uint32_t
{
    // Says whether a bitmap record's colour table entries are RGB values, palette indices, or
    // absent; only the codes are declared here.
    DIB_RGB_COLORS = 0,
    DIB_PAL_COLORS = 1,
    DIB_PAL_INDICES = 2
};

// The only region data layout (MS-WMF 2.2.2.19 RegionDataHeader).
inline constexpr uint32_t kRegionDataRectangles = 1; // RDH_RECTANGLES

} // namespace dav::gdi
