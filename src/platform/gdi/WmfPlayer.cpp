/*
 * Plays Windows metafile records onto an IDrawingSurface. TWmfPlayer::Play checks the 18-byte
 * standard header and sizes the object table from its count. It then walks the size-prefixed
 * records and passes each to Dispatch, which decodes the 16-bit parameters and calls the matching
 * surface method. Apply combines the window origin and extent records, the box from SetBox and the
 * base transform taken at construction into the surface's world transform, so SetBox has to come
 * before Play. PlayWmfRecords plays onto the caller's surface as it stands; ConvertPlaceableWmf
 * reads the 22-byte placeable header, records onto a TEmfRecorder at 96 pixels per inch and
 * returns the finished metafile.
 */
#include "platform/gdi/WmfPlayer.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/Rounding.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/MetafileErrors.h"
#include "platform/gdi/WmfRecords.h"

#include <variant>

namespace dav::gdi {

namespace {

// Objects of the WMF object table; palettes and regions only take a slot.
using TWmfObject = std::variant<std::monostate, TSurfacePen, TSurfaceBrush, TFontSpec, bool>;

// Holds the state that one playing builds up: the object table, the window mapping and the save
// level below which the caller's states lie.
class TWmfPlayer
{
public:
    // The target is held by reference and must outlive the player. The base is kept so that each
    // Apply composes a fresh window mapping with it instead of stacking onto the previous one.
    TWmfPlayer(IDrawingSurface& target, TXForm base)
        : m_target(target)
        , m_base(base)
    {}

    // Answers how many records were dispatched, counting those whose parameters failed to decode.
    // A record header is 6 bytes: a 32-bit size in 16-bit words, then the function code. A size of
    // 3 words is a record with no parameters and moves pos on by 6 bytes.
    uint32_t Play(std::span<const uint8_t> data)
    {
        // The header reader gets InvalidMetafile as its failure handler, so a bad header fails the
        // whole picture; the per-record readers below get RecordOverrun instead.
        TByteReader header(data, &InvalidMetafile);
        const uint16_t type = header.U16();
        const uint16_t headerWords = header.U16();
        // 1 in memory, 2 on disk (MS-WMF 2.1.1.17 MetafileType).
        if ((type != 1 && type != 2) || headerWords != kWmfHeaderWords) {
            InvalidMetafile();
        }
        // Byte offset 10 of the standard header holds the number of object slots the picture uses.
        header.Seek(10);
        const uint16_t objects = header.U16();
        // Every slot starts empty, and Store fills the lowest empty one. The indices that
        // SELECTOBJECT and DELETEOBJECT carry therefore follow the order in which objects were
        // created and deleted.
        m_objects.assign(objects, TWmfObject{});
        // The caller's states lie below this level and come back however playing ends; the
        // picture's own saves lie above it.
        const TSurfaceStateSaver saved(m_target);
        // RESTOREDC compares against this level, so a picture cannot restore states the caller
        // saved.
        m_baseLevel = saved.Level();
        // Puts the base transform in force before the first record; no window is set yet, so the
        // page mapping is the identity.
        Apply();
        uint32_t played = 0;
        size_t pos = 18;
        // Trailing bytes too few for a record header end the loop without error.
        while (pos + 6 <= data.size()) {
            TByteReader head(data.subspan(pos, 6), &InvalidMetafile);
            // Widened to 64 bits because the 32-bit word count, doubled, may not fit in 32 bits.
            // The check below then holds for any value, and data.size() - pos cannot underflow
            // because pos + 6 <= data.size().
            const uint64_t size = uint64_t{head.U32()} * 2;
            const uint16_t function = head.U16();
            if (size < 6 || size > data.size() - pos
                || function == static_cast<uint16_t>(TWmr::META_EOF)) {
                break;
            }
            // A failure inside one record, raised as TRecordEnd or EInvalidGraphic, skips only
            // that record; the size from its header still moves pos to the next one.
            try {
                // The reader sees only this record's parameters, so reading past them goes to
                // RecordOverrun instead of into the next record.
                TByteReader r(data.subspan(pos + 6, static_cast<size_t>(size - 6)), &RecordOverrun);
                Dispatch(static_cast<TWmr>(function), r);
            } catch (const TRecordEnd&) {
            } catch (const EInvalidGraphic&) {
            }
            ++played;
            pos += static_cast<size_t>(size);
        }
        return played;
    }

private:
public:
    // The placeable header's box: the window, once set, is mapped onto it.
    void SetBox(const TRect& box) { m_box = box; }

private:
    // With a window set, non-zero extents and a non-empty box, scales the window onto the box. Box
    // (0, 0, 960, 480) with origin (100, 50) and extent (1000, 500) gives sx = sy = 0.96 and
    // offsets -96 and -48, so (100, 50) lands on (0, 0) and (1100, 550) on (960, 480). A negative
    // extent flips that axis. With a zero extent or an empty box, only the origin shifts to the
    // box corner; with no window, the page mapping is the identity.
    void Apply()
    {
        TXForm page;
        if (m_windowSet && m_windowExt[0] != 0 && m_windowExt[1] != 0 && !m_box.IsEmpty()) {
            const double sx = static_cast<double>(m_box.Width()) / m_windowExt[0];
            const double sy = static_cast<double>(m_box.Height()) / m_windowExt[1];
            page = {sx,
                    0,
                    0,
                    sy,
                    m_box.Left - m_windowOrg[0] * sx,
                    m_box.Top - m_windowOrg[1] * sy};
        } else if (m_windowSet) {
            page = TXForm::Translation(m_box.Left - m_windowOrg[0], m_box.Top - m_windowOrg[1]);
        }
        m_target.SetWorldTransform(TXForm::Compose(page, m_base));
    }

    // Reinterprets the word as two's complement: 0xFFFF gives -1 and 0x8000 gives -32768.
    static int32_t S16(TByteReader& r) { return static_cast<int16_t>(r.U16()); }

    TRect RectRev(TByteReader& r)
    {
        // Parameters come bottom, right, top, left.
        const int32_t b = S16(r), rt = S16(r), t = S16(r), l = S16(r);
        return {l, t, rt, b};
    }

    // Each point takes 4 bytes, so count is checked against the remaining bytes before the vector
    // is allocated. A count of 10 needs 40 bytes, and a count larger than the record fails without
    // a large allocation.
    std::vector<TPoint> Points(TByteReader& r, uint32_t count)
    {
        if (count > r.Remaining() / 4) {
            RecordOverrun();
        }
        std::vector<TPoint> p(count);
        for (TPoint& q : p) {
            q.x = S16(r);
            q.y = S16(r);
        }
        return p;
    }

    // Fills the lowest empty slot; when every slot is taken, the object is dropped.
    void Store(TWmfObject object)
    {
        for (auto& slot : m_objects) {
            if (std::holds_alternative<std::monostate>(slot)) {
                slot = std::move(object);
                return;
            }
        }
    }

    // Keeps the low 24 bits of the 32-bit colour reference and clears the top byte.
    static TColor ColorRef(TByteReader& r) { return static_cast<TColor>(r.U32() & 0xFFFFFF); }

    // Parameters are read in the order the record stores them, which for points is y before x.
    // Record kinds not listed below are read no further and leave the surface untouched.
    void Dispatch(TWmr function, TByteReader& r)
    {
        switch (function) {
        case TWmr::META_SETBKCOLOR:
            m_target.SetBkColor(ColorRef(r));
            break;
        case TWmr::META_SETBKMODE:
            m_target.SetBkMode(BkModeOfCode(r.U16()));
            break;
        case TWmr::META_SETPOLYFILLMODE:
            m_target.SetPolyFillMode(PolyFillModeOfCode(r.U16()));
            break;
        case TWmr::META_SETTEXTCOLOR:
            m_target.SetTextColor(ColorRef(r));
            break;
        case TWmr::META_SETTEXTALIGN:
            m_target.SetTextAlign(TextAlignOfCode(r.U16()));
            break;
        case TWmr::META_SETWINDOWORG:
            // Stored y first, as the record carries it; in both window arrays [0] is x and [1] is
            // y.
            m_windowOrg[1] = S16(r);
            m_windowOrg[0] = S16(r);
            m_windowSet = true;
            Apply();
            break;
        case TWmr::META_SETWINDOWEXT:
            m_windowExt[1] = S16(r);
            m_windowExt[0] = S16(r);
            m_windowExtSet = true;
            m_windowSet = true;
            Apply();
            break;
        case TWmr::META_LINETO: {
            // y is read into a variable first because the order in which call arguments are
            // evaluated is unspecified; reading both inside the call could swap the coordinates.
            const int32_t y = S16(r);
            m_target.LineTo(S16(r), y);
            break;
        }
        case TWmr::META_MOVETO: {
            const int32_t y = S16(r);
            m_target.MoveTo(S16(r), y);
            break;
        }
        case TWmr::META_EXCLUDECLIPRECT:
            m_target.ExcludeClipRect(RectRev(r));
            break;
        case TWmr::META_INTERSECTCLIPRECT:
            m_target.IntersectClipRect(RectRev(r));
            break;
        case TWmr::META_ELLIPSE:
            m_target.Ellipse(RectRev(r));
            break;
        case TWmr::META_RECTANGLE:
            m_target.Rectangle(RectRev(r));
            break;
        case TWmr::META_ROUNDRECT: {
            const int32_t h = S16(r), w = S16(r);
            m_target.RoundRect(RectRev(r), w, h);
            break;
        }
        case TWmr::META_ARC:
        case TWmr::META_PIE:
        case TWmr::META_CHORD: {
            // The end point comes first, then the start point, then the bounding box.
            const int32_t yEnd = S16(r), xEnd = S16(r), yStart = S16(r), xStart = S16(r);
            const TRect box = RectRev(r);
            if (function == TWmr::META_ARC) {
                m_target.Arc(box, {xStart, yStart}, {xEnd, yEnd});
            } else if (function == TWmr::META_PIE) {
                m_target.Pie(box, {xStart, yStart}, {xEnd, yEnd});
            } else {
                m_target.Chord(box, {xStart, yStart}, {xEnd, yEnd});
            }
            break;
        }
        case TWmr::META_SAVEDC:
            m_target.Save();
            break;
        case TWmr::META_RESTOREDC: {
            // Only the picture's own saves can be restored.
            const int32_t n = S16(r);
            // Only a relative restore is honoured, and only as deep as the picture's own saves.
            // With the caller at level 2 and the surface at depth 4, -2 restores, while -3 or any
            // positive level is ignored.
            if (n < 0 && -n <= m_target.SaveDepth() - m_baseLevel) {
                m_target.Restore(n);
            }
            break;
        }
        case TWmr::META_SETPIXEL: {
            const TColor c = ColorRef(r);
            const int32_t y = S16(r);
            m_target.SetPixel(S16(r), y, c);
            break;
        }
        case TWmr::META_POLYGON:
        case TWmr::META_POLYLINE: {
            // The 16-bit point count is read as the argument, before Points reads the coordinates.
            const auto points = Points(r, r.U16());
            if (function == TWmr::META_POLYGON) {
                m_target.Polygon(points);
            } else {
                m_target.Polyline(points);
            }
            break;
        }
        case TWmr::META_POLYPOLYGON: {
            const uint16_t polys = r.U16();
            // Each polygon's count takes 2 bytes and is checked before allocating. total cannot
            // overflow, since at most 65535 counts of at most 65535 are summed. Points then checks
            // total against the bytes left: counts 3 and 4 need 7 points, or 28 bytes.
            if (polys > r.Remaining() / 2) {
                RecordOverrun();
            }
            std::vector<int32_t> counts(polys);
            uint32_t total = 0;
            for (int32_t& c : counts) {
                c = r.U16();
                total += static_cast<uint32_t>(c);
            }
            m_target.PolyPolygon(Points(r, total), counts);
            break;
        }
        case TWmr::META_TEXTOUT: {
            const uint16_t length = r.U16();
            const auto bytes = r.Chars(length);
            // The string is padded to an even number of bytes, so a length of 5 skips one byte
            // before the coordinates.
            r.Skip(length % 2);
            const int32_t y = S16(r);
            const int32_t x = S16(r);
            // The bytes are decoded with the code page of the current font's character set.
            m_target.TextOut(
                    x, y, CodePageToUtf16(bytes, CharsetToCodePage(m_target.State().Font.Charset)));
            break;
        }
        case TWmr::META_EXTTEXTOUT: {
            const int32_t y = S16(r), x = S16(r);
            const uint16_t count = r.U16();
            const uint16_t options = r.U16();
            TRect rect;
            const TTextOutOption o = TextOutOptionOfCode(options);
            // The rectangle is present only when the options code maps to an option; otherwise
            // rect stays default-constructed and is still passed.
            if (o != TTextOutOption::tooNone) {
                rect.Left = S16(r);
                rect.Top = S16(r);
                rect.Right = S16(r);
                rect.Bottom = S16(r);
            }
            const auto bytes = r.Chars(count);
            // The padding skip is clamped to what remains, so a record that ends right after an
            // odd-length string still draws.
            r.Skip(std::min<size_t>(count % 2, r.Remaining()));
            std::vector<int32_t> dx;
            // Spacing is read only when one full 16-bit entry per byte is present; otherwise dx
            // stays empty.
            if (r.Remaining() >= size_t{count} * 2) {
                for (uint16_t i = 0; i < count; ++i) {
                    dx.push_back(S16(r));
                }
            }
            const std::u16string text =
                    CodePageToUtf16(bytes, CharsetToCodePage(m_target.State().Font.Charset));
            // Spacing entries are per byte, so when the decoded text has a different number of
            // characters they no longer line up and are dropped.
            if (dx.size() != text.size()) {
                dx.clear();
            }
            m_target.TextOut(x, y, text, dx, o, &rect);
            break;
        }
        case TWmr::META_SELECTOBJECT: {
            const uint16_t index = r.U16();
            // An index past the table is ignored, and a slot that is empty or holds a placeholder
            // selects nothing.
            if (index >= m_objects.size()) {
                break;
            }
            const TWmfObject& o = m_objects[index];
            if (const auto* pen = std::get_if<TSurfacePen>(&o)) {
                m_target.SetPen(*pen);
            } else if (const auto* brush = std::get_if<TSurfaceBrush>(&o)) {
                m_target.SetBrush(*brush);
            } else if (const auto* font = std::get_if<TFontSpec>(&o)) {
                m_target.SetFont(*font);
            }
            break;
        }
        case TWmr::META_DELETEOBJECT: {
            const uint16_t index = r.U16();
            if (index < m_objects.size()) {
                // Emptying the slot lets a later Store reuse it when no lower slot is empty.
                m_objects[index] = std::monostate{};
            }
            break;
        }
        case TWmr::META_CREATEPENINDIRECT: {
            TSurfacePen pen;
            pen.Style = PenStyleOfCode(r.U16());
            pen.Width = S16(r);
            // The second width word is read and discarded.
            S16(r);
            pen.Color = ColorRef(r);
            Store(pen);
            break;
        }
        case TWmr::META_CREATEBRUSHINDIRECT: {
            const uint16_t style = r.U16();
            const TColor c = ColorRef(r);
            // Style and colour are read first, then a third word is passed to BrushOfLogBrush with
            // them.
            Store(BrushOfLogBrush(style, c, r.U16()));
            break;
        }
        case TWmr::META_CREATEFONTINDIRECT: {
            TFontSpec f;
            f.Height = S16(r);
            f.Width = S16(r);
            f.Escapement = S16(r);
            f.Orientation = S16(r);
            f.Weight = S16(r);
            f.Italic = r.U8() != 0;
            f.Underline = r.U8() != 0;
            f.StrikeOut = r.U8() != 0;
            f.Charset = r.U8();
            // Four bytes between the charset and the face name are skipped unread.
            r.Skip(4);
            std::string face;
            // The face name ends at a NUL, at the record's end or after 32 bytes, whichever comes
            // first; it is decoded as code page 1252.
            while (!r.AtEnd() && face.size() < 32) {
                const char c = static_cast<char>(r.U8());
                if (c == 0) {
                    break;
                }
                face.push_back(c);
            }
            f.Face = Utf16ToUtf8(CodePageToUtf16(face, 1252));
            Store(f);
            break;
        }
        case TWmr::META_CREATEPALETTE:
        case TWmr::META_CREATEREGION:
        case TWmr::META_DIBCREATEPATTERNBRUSH:
        case TWmr::META_CREATEPATTERNBRUSH:
            // These objects are not drawn, but each takes a slot so that later indices match the
            // picture's numbering.
            Store(true);
            break;
        case TWmr::META_STRETCHDIB: {
            // STRETCHDIB: rop, usage, src h, src w, src y, src x, dest h, dest w, dest y, dest x,
            // DIB
            const uint32_t rop = r.U32();
            r.U16();
            const int32_t sh = S16(r), sw = S16(r), sy = S16(r), sx = S16(r);
            const int32_t dh = S16(r), dw = S16(r), dy = S16(r), dx = S16(r);
            DrawDib(r, {dx, dy, dx + dw, dy + dh}, sx, sy, sw, sh, rop);
            break;
        }
        case TWmr::META_DIBSTRETCHBLT:
        case TWmr::META_DIBBITBLT: {
            const uint32_t rop = r.U32();
            int32_t sh = 0, sw = 0;
            if (function == TWmr::META_DIBSTRETCHBLT) {
                sh = S16(r);
                sw = S16(r);
            }
            const int32_t sy = S16(r), sx = S16(r);
            const int32_t dh = S16(r), dw = S16(r), dy = S16(r), dx = S16(r);
            // A DIBBITBLT carries no source size, so the source is as large as the destination.
            if (function == TWmr::META_DIBBITBLT) {
                sh = dh;
                sw = dw;
            }
            // With no bitmap left in the record, the destination is filled through PatBlt with
            // ropCopy; the record's own rop is not used.
            if (r.Remaining() == 0) {
                m_target.PatBlt({dx, dy, dx + dw, dy + dh}, TRasterOp::ropCopy);
                break;
            }
            DrawDib(r, {dx, dy, dx + dw, dy + dh}, sx, sy, sw, sh, rop);
            break;
        }
        case TWmr::META_PATBLT: {
            const uint32_t rop = r.U32();
            const int32_t h = S16(r), w = S16(r), y = S16(r), x = S16(r);
            m_target.PatBlt({x, y, x + w, y + h}, RasterOpOfTernaryRop(rop));
            break;
        }
        default:
            break;
        }
    }

    // Everything left in the record is the DIB, and a header size larger than the bytes present
    // draws nothing. Source y counts from the bottom row: for a bitmap 100 high, sy 10 and sh 20
    // give top 70, so rows 70 to 90 counted from the top.
    void DrawDib(
            TByteReader& r,
            TRect dest,
            int32_t sx,
            int32_t sy,
            int32_t sw,
            int32_t sh,
            uint32_t rop)
    {
        const auto dib = r.Bytes(r.Remaining());
        const size_t headerSize = DibHeaderSize(dib);
        if (headerSize > dib.size()) {
            return;
        }
        const TSurfaceBitmap bitmap = DecodeDib(dib.first(headerSize), dib.subspan(headerSize));
        const int32_t top = bitmap.Height - sy - sh;
        // A destination with a negative width or height is drawn over the same area with ordered
        // edges.
        if (dest.Right < dest.Left) {
            std::swap(dest.Left, dest.Right);
        }
        if (dest.Bottom < dest.Top) {
            std::swap(dest.Top, dest.Bottom);
        }
        m_target.DrawBitmap(dest, bitmap, {sx, top, sx + sw, top + sh}, RasterOpOfTernaryRop(rop));
    }

    IDrawingSurface& m_target;
    TXForm m_base;
    // Surface save depth just after the caller's state was saved; set by Play.
    int32_t m_baseLevel = 0;
    std::vector<TWmfObject> m_objects;
    int32_t m_windowOrg[2] = {0, 0};
    // A zero in either axis makes Apply translate only.
    int32_t m_windowExt[2] = {0, 0};
    // Set by either window record; until then, Apply uses no page mapping.
    bool m_windowSet = false;
    bool m_windowExtSet = false;
    // Empty until SetBox is called; with an empty box, Apply only translates.
    TRect m_box;
};

} // namespace

// Takes the surface's current transform as the base, so the window mapping is composed with
// whatever the caller set. Without SetBox the box stays empty and window records only translate.
// The span must start at the standard header, which Play checks.
uint32_t PlayWmfRecords(IDrawingSurface& target, std::span<const uint8_t> records)
{
    return TWmfPlayer(target, target.State().Transform).Play(records);
}

// Reads the placeable header: the key, one unused word, the bounding box as four signed words and
// the units per inch. The rest of its 22 bytes is not read, and the standard header starts at
// offset 22.
TMetafilePtr ConvertPlaceableWmf(std::span<const uint8_t> file)
{
    TByteReader r(file, &InvalidMetafile);
    if (r.U32() != kWmfPlaceableKey) {
        InvalidMetafile();
    }
    r.U16();
    const int32_t left = static_cast<int16_t>(r.U16());
    const int32_t top = static_cast<int16_t>(r.U16());
    const int32_t right = static_cast<int16_t>(r.U16());
    const int32_t bottom = static_cast<int16_t>(r.U16());
    const uint16_t inch = r.U16();
    // A zero units value would divide by zero, and a zero-width or zero-height box leaves the
    // window nothing to map onto.
    if (inch == 0 || right == left || bottom == top) {
        InvalidMetafile();
    }
    // Converts box units to 96-per-inch pixels: a box 2880 units wide at 1440 per inch becomes
    // 2880 × 96 / 1440 = 192 pixels. Width and height are at least 1.
    const double k = 96.0 / inch;
    const int32_t width = std::max(1, Round(std::abs(right - left) * k));
    const int32_t height = std::max(1, Round(std::abs(bottom - top) * k));
    CheckPictureSize(width, height, "Metafile is not valid");
    TEmfRecorder recorder(width, height);
    // The bounding box's units to pixels; the records' window mapping, when there is one, maps
    // their logical units onto the box.
    recorder.SetWorldTransform(
            {k, 0, 0, k, -std::min(left, right) * k, -std::min(top, bottom) * k});
    // The recorder's transform, which puts the box's upper-left corner at pixel (0, 0), becomes
    // the player's base. The box is handed over in its own units with ordered corners.
    TWmfPlayer player(recorder, recorder.State().Transform);
    player.SetBox(
            {std::min(left, right),
             std::min(top, bottom),
             std::max(left, right),
             std::max(top, bottom)});
    // The count of records played is not used; records that failed are simply absent from the
    // picture.
    player.Play(file.subspan(22));
    return recorder.Finish();
}

} // namespace dav::gdi
