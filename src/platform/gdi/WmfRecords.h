/*
 * Declares the Windows metafile record function codes once, in the X-macro DAV_WMF_RECORDS, and
 * expands them into the TWmr enumeration. Play casts each record's function word to TWmr and
 * Dispatch switches on it. The same list can be expanded again with another X to build further
 * tables from one source. The header also holds the two constants that Play and
 * ConvertPlaceableWmf check before any record is read: the placeable file's key and the size of
 * the standard header in 16-bit words.
 */
#pragma once

// The record kinds of Windows metafiles (MS-WMF 2.1.1.1), declared once like the EMF ones; the
// mode and operation codes the records carry are those of EmfRecords.h.

#include "platform/gdi/EmfRecords.h"

#include <cstdint>

namespace dav::gdi {

// Each X(name, code) entry pairs a record name with its 16-bit function code, and the entries are
// listed in ascending code order. The macro defines nothing by itself until a caller passes an X
// to expand each entry with. Adding a record kind takes one entry here, but playing does not
// change until Dispatch gets a case for it: kinds without a case fall through to its default and
// are skipped after their size is honoured. Removing an entry breaks any case that names it.
#define DAV_WMF_RECORDS(X)                                                                         \
    X(EOF, 0x0000)                                                                                 \
    X(SAVEDC, 0x001E)                                                                              \
    X(REALIZEPALETTE, 0x0035)                                                                      \
    X(SETPALENTRIES, 0x0037)                                                                       \
    X(CREATEPALETTE, 0x00F7)                                                                       \
    X(SETBKMODE, 0x0102)                                                                           \
    X(SETMAPMODE, 0x0103)                                                                          \
    X(SETROP2, 0x0104)                                                                             \
    X(SETRELABS, 0x0105)                                                                           \
    X(SETPOLYFILLMODE, 0x0106)                                                                     \
    X(SETSTRETCHBLTMODE, 0x0107)                                                                   \
    X(SETTEXTCHAREXTRA, 0x0108)                                                                    \
    X(RESTOREDC, 0x0127)                                                                           \
    X(INVERTREGION, 0x012A)                                                                        \
    X(PAINTREGION, 0x012B)                                                                         \
    X(SELECTCLIPREGION, 0x012C)                                                                    \
    X(SELECTOBJECT, 0x012D)                                                                        \
    X(SETTEXTALIGN, 0x012E)                                                                        \
    X(RESIZEPALETTE, 0x0139)                                                                       \
    X(DIBCREATEPATTERNBRUSH, 0x0142)                                                               \
    X(SETLAYOUT, 0x0149)                                                                           \
    X(DELETEOBJECT, 0x01F0)                                                                        \
    X(CREATEPATTERNBRUSH, 0x01F9)                                                                  \
    X(SETBKCOLOR, 0x0201)                                                                          \
    X(SETTEXTCOLOR, 0x0209)                                                                        \
    X(SETTEXTJUSTIFICATION, 0x020A)                                                                \
    X(SETWINDOWORG, 0x020B)                                                                        \
    X(SETWINDOWEXT, 0x020C)                                                                        \
    X(SETVIEWPORTORG, 0x020D)                                                                      \
    X(SETVIEWPORTEXT, 0x020E)                                                                      \
    X(OFFSETWINDOWORG, 0x020F)                                                                     \
    X(OFFSETVIEWPORTORG, 0x0211)                                                                   \
    X(LINETO, 0x0213)                                                                              \
    X(MOVETO, 0x0214)                                                                              \
    X(OFFSETCLIPRGN, 0x0220)                                                                       \
    X(FILLREGION, 0x0228)                                                                          \
    X(SETMAPPERFLAGS, 0x0231)                                                                      \
    X(SELECTPALETTE, 0x0234)                                                                       \
    X(CREATEPENINDIRECT, 0x02FA)                                                                   \
    X(CREATEFONTINDIRECT, 0x02FB)                                                                  \
    X(CREATEBRUSHINDIRECT, 0x02FC)                                                                 \
    X(POLYGON, 0x0324)                                                                             \
    X(POLYLINE, 0x0325)                                                                            \
    X(SCALEWINDOWEXT, 0x0410)                                                                      \
    X(SCALEVIEWPORTEXT, 0x0412)                                                                    \
    X(EXCLUDECLIPRECT, 0x0415)                                                                     \
    X(INTERSECTCLIPRECT, 0x0416)                                                                   \
    X(ELLIPSE, 0x0418)                                                                             \
    X(FLOODFILL, 0x0419)                                                                           \
    X(RECTANGLE, 0x041B)                                                                           \
    X(SETPIXEL, 0x041F)                                                                            \
    X(FRAMEREGION, 0x0429)                                                                         \
    X(ANIMATEPALETTE, 0x0436)                                                                      \
    X(TEXTOUT, 0x0521)                                                                             \
    X(POLYPOLYGON, 0x0538)                                                                         \
    X(EXTFLOODFILL, 0x0548)                                                                        \
    X(ROUNDRECT, 0x061C)                                                                           \
    X(PATBLT, 0x061D)                                                                              \
    X(ESCAPE, 0x0626)                                                                              \
    X(CREATEREGION, 0x06FF)                                                                        \
    X(ARC, 0x0817)                                                                                 \
    X(PIE, 0x081A)                                                                                 \
    X(CHORD, 0x0830)                                                                               \
    X(BITBLT, 0x0922)                                                                              \
    X(DIBBITBLT, 0x0940)                                                                           \
    X(EXTTEXTOUT, 0x0A32)                                                                          \
    X(STRETCHBLT, 0x0B23)                                                                          \
    X(DIBSTRETCHBLT, 0x0B41)                                                                       \
    X(SETDIBTODEV, 0x0D33)                                                                         \
    X(STRETCHDIB, 0x0F43)

// The fixed uint16_t underlying type matches the function word of a record header, so Play's
// static_cast from any raw 16-bit value is well defined, even for codes not listed here. Such
// values match no case in Dispatch and are skipped. Each name may appear only once in the list,
// since the expansion declares one enumerator per entry and a repeated name would not compile,
// while two names may share a code.
enum class TWmr : uint16_t
{
// Pastes the META_ prefix onto each name, so X(SAVEDC, 0x001E) becomes META_SAVEDC = 0x001E. The
// helper is undefined right after use, leaving the name free for other expansions of the same
// list.
#define DAV_WMF_ENUM(name, code) META_##name = code,
    DAV_WMF_RECORDS(DAV_WMF_ENUM)
#undef DAV_WMF_ENUM
};

// The placeable metafile's key (MS-WMF 2.3.2.3) and the standard header's size in 16-bit words.
inline constexpr uint32_t kWmfPlaceableKey = 0x9AC6CDD7u;
// Nine words are 18 bytes, which is why Play starts reading records at offset 18 after checking
// this value. ConvertPlaceableWmf compares the first 32-bit word of a file with kWmfPlaceableKey
// and rejects the file when they differ.
inline constexpr uint16_t kWmfHeaderWords = 9;

} // namespace dav::gdi
