/*
 * Plays an enhanced metafile onto a drawing surface, record by record, turning each record into
 * the surface's own calls. A file-local player reads the header for the object-table size and the
 * device resolution, puts the surface into the initial state of a device context, and then walks
 * the records with a reader bounded to each one, dispatching on the record type. Beside the
 * surface it keeps the metafile's own mapping state (map mode, window, viewport, world transform,
 * ROP2), the selected pen before its ROP2 mode, a table of created pens, brushes and fonts, and a
 * stack of saved mappings that follows SAVEDC and RESTOREDC. Each change to the mapping recomposes
 * the surface's world transform. A record that fails to read is counted as skipped, and playback
 * goes on with the next one.
 */
#include "platform/gdi/EmfPlayer.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/CodePage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfBrushes.h"
#include "platform/gdi/EmfFields.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/MetafileErrors.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

namespace dav::gdi {

namespace {

// The logical objects of the object table.
struct TLogPen
{
    // A table slot holds one of these three kinds or nothing; an empty slot, whether deleted or
    // never created, selects nothing.
    TSurfacePen Pen;
};

struct TLogBrush
{
    TSurfaceBrush Brush;
};

struct TLogFont
{
    TFontSpec Font;
};

using TObject = std::variant<std::monostate, TLogPen, TLogBrush, TLogFont>;

// The mapping part of a DC, which SAVEDC keeps.
struct TMapping
{
    // Rop2 sits with the mapping so that SAVEDC and RESTOREDC carry it. It holds the raw record
    // code, which becomes a pen mode only when ApplyPen applies the pen.
    TMapMode MapMode = TMapMode::MM_TEXT;
    // Extents start at 1 so that MM_ISOTROPIC and MM_ANISOTROPIC give a scale of 1 until the
    // metafile sets them.
    double WindowOrgX = 0, WindowOrgY = 0, WindowExtX = 1, WindowExtY = 1;
    double ViewportOrgX = 0, ViewportOrgY = 0, ViewportExtX = 1, ViewportExtY = 1;
    TXForm World;
    uint32_t Rop2 = static_cast<uint32_t>(TRop2::R2_COPYPEN);
};

// Made for one playback: Play reads m_bytes from the start and fills the object table, the saved
// stack and the stats as it goes.
class TEmfPlayer
{
public:
    // The placement is composed with the transform the target holds at construction, so metafile
    // drawing lands on top of the caller's transform. Later changes to the target's own transform
    // are not seen.
    TEmfPlayer(IDrawingSurface& target, std::span<const uint8_t> bytes, const TXForm& placement)
        : m_target(target)
        , m_bytes(bytes)
        , m_placement(TXForm::Compose(placement, target.State().Transform))
    {}

    TEmfPlayStats Play()
    {
        // The header is read and checked first, before any of the target's state is touched.
        const TEmfHeaderInfo header = ReadEmfHeader(m_bytes);
        // At least one slot, so a header with no handles still gets a table. Store and
        // SelectObject ignore indices at or past its size.
        m_objects.assign(std::max<uint32_t>(header.Handles, 1), TObject{});
        // Device size over millimetre size gives dots per millimetre for the metric and English
        // map modes; for example, 1024 dots over 320 mm gives 3.2 per mm. Any zero or negative
        // field keeps the 96-dots-per-inch default.
        if (header.Millimeters.cx > 0 && header.Millimeters.cy > 0 && header.Device.cx > 0
            && header.Device.cy > 0) {
            m_pxPerMmX = static_cast<double>(header.Device.cx) / header.Millimeters.cx;
            m_pxPerMmY = static_cast<double>(header.Device.cy) / header.Millimeters.cy;
        }
        // The target's clip before playback is kept so that EXTSELECTCLIPRGN can cut regions to it
        // and return to it.
        m_origHasClip = m_target.State().HasClip;
        m_origClip = m_target.State().ClipBounds;
        const TSurfaceStateSaver saved(m_target);
        // RestoreDC restores only to levels above this one, so a metafile's RESTOREDC stays within
        // the states saved during playback.
        m_baseLevel = saved.Level();
        // The initial state of a device context.
        m_target.SetPen({});
        m_target.SetBrush({});
        // The stock system font: 16 high, weight 700, default pitch. SelectStock gives SYSTEM_FONT
        // the same height and weight, but with another face.
        m_target.SetFont(
                {"System",
                 16,
                 0,
                 700,
                 false,
                 false,
                 false,
                 1,
                 TFontPitchRequest::fprDefault,
                 0,
                 0});
        m_target.SetTextColor(clBlack);
        m_target.SetBkColor(clWhite);
        m_target.SetBkMode(TBkMode::bkOpaque);
        m_target.SetTextAlign({});
        m_target.SetPolyFillMode(TPolyFillMode::pfAlternate);
        m_target.SetArcDirection(TArcDirection::adCounterClockwise);
        m_target.MoveTo(0, 0);
        // Sets the first world transform from the default mapping, MM_TEXT, whose page part is the
        // identity.
        ApplyTransform();
        size_t pos = 0;
        // Each record needs at least its 8-byte type and size. A trailing fragment shorter than
        // that ends the loop without marking truncation.
        while (pos + 8 <= m_bytes.size()) {
            TByteReader head(m_bytes.subspan(pos, 8), &RecordOverrun);
            const uint32_t type = head.U32();
            const uint32_t size = head.U32();
            // A size below 8, not a multiple of 4, or running past the end stops playback and
            // marks it truncated, because no later record can then be located. The test is against
            // the bytes left, so pos + size cannot wrap.
            if (size < 8 || size % 4 != 0 || size > m_bytes.size() - pos) {
                m_stats.Truncated = true;
                break;
            }
            // EOF is counted among the records but is not dispatched.
            ++m_stats.Records;
            if (type == static_cast<uint32_t>(TEmr::EMR_EOF)) {
                break;
            }
            try {
                // The reader spans the whole record, head included, so offsets inside bitmap and
                // text records count from the record's start.
                TByteReader r(m_bytes.subspan(pos, size), &RecordOverrun);
                r.Skip(8);
                // A STRETCHDIBITS right after a matching comment is dropped, because the comment
                // already drew that picture. Any other record clears the flag, so the skip applies
                // only to the very next record.
                if (m_skipBitmap && type == static_cast<uint32_t>(TEmr::EMR_STRETCHDIBITS)) {
                    // Drawn from the comment before it.
                    m_skipBitmap = false;
                } else if (pos > 0 || type != static_cast<uint32_t>(TEmr::EMR_HEADER)) {
                    m_skipBitmap = false;
                    Dispatch(type, r);
                }
            } catch (const TRecordEnd&) {
                // A record shorter than its kind needs is skipped.
                ++m_stats.Skipped;
            } catch (const EInvalidGraphic&) {
                // Malformed bitmaps inside a record are skipped the same way, and playback
                // continues with the next record.
                ++m_stats.Skipped;
            }
            pos += size;
        }
        return m_stats;
    }

private:
    // --- Mapping ----------------------------------------------------------------------------

    // World and page transforms of the metafile, then the placement on the target.
    void ApplyTransform()
    {
        const TMapping& m = m_map;
        // Page scale per logical unit. The fixed modes negate y so that logical y grows upwards.
        // At the default 3.78 dots per mm, MM_LOMETRIC (0.1 mm units) gives 0.378 and -0.378.
        double sx = 1, sy = 1;
        switch (m.MapMode) {
        case TMapMode::MM_LOMETRIC:
            sx = m_pxPerMmX / 10;
            sy = -m_pxPerMmY / 10;
            break;
        case TMapMode::MM_HIMETRIC:
            sx = m_pxPerMmX / 100;
            sy = -m_pxPerMmY / 100;
            break;
        case TMapMode::MM_LOENGLISH:
            // MM_LOENGLISH units are 0.01 inch (0.254 mm), MM_HIENGLISH units 0.001 inch, and
            // MM_TWIPS units 1/1440 inch.
            sx = m_pxPerMmX * 0.254;
            sy = -m_pxPerMmY * 0.254;
            break;
        case TMapMode::MM_HIENGLISH:
            sx = m_pxPerMmX * 0.0254;
            sy = -m_pxPerMmY * 0.0254;
            break;
        case TMapMode::MM_TWIPS:
            sx = m_pxPerMmX * 25.4 / 1440;
            sy = -m_pxPerMmY * 25.4 / 1440;
            break;
        case TMapMode::MM_ISOTROPIC:
        case TMapMode::MM_ANISOTROPIC:
            // The scale is viewport extent over window extent. A zero window extent leaves that
            // axis at 1.
            sx = m.WindowExtX != 0 ? m.ViewportExtX / m.WindowExtX : 1;
            sy = m.WindowExtY != 0 ? m.ViewportExtY / m.WindowExtY : 1;
            // Isotropic mapping keeps each axis's sign but uses the smaller magnitude on both
            // axes: sx 2 and sy -3 become 2 and -2.
            if (m.MapMode == TMapMode::MM_ISOTROPIC) {
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = sx < 0 ? -s : s;
                sy = sy < 0 ? -s : s;
            }
            break;
        case TMapMode::MM_TEXT:
            break;
        }
        // The offset puts the window origin on the viewport origin: WindowOrgX maps to WindowOrgX
        // * sx + ViewportOrgX - WindowOrgX * sx, which is ViewportOrgX.
        const TXForm page{
                sx,
                0,
                0,
                sy,
                m.ViewportOrgX - m.WindowOrgX * sx,
                m.ViewportOrgY - m.WindowOrgY * sy};
        m_target.SetWorldTransform(TXForm::Compose(TXForm::Compose(m.World, page), m_placement));
        // Region rectangles are in device units, so DeviceRect maps them through the placement
        // alone and never through the world or page part.
        m_pageToTarget = m_placement;
    }

    // Maps two opposite corners, rounds each, and lets Normalized order them, so a placement that
    // flips an axis still gives a usable rectangle.
    TRect DeviceRect(const TRect& r) const
    {
        const TXForm& t = m_pageToTarget;
        const double x0 = t.MapX(r.Left, r.Top), y0 = t.MapY(r.Left, r.Top);
        const double x1 = t.MapX(r.Right, r.Bottom), y1 = t.MapY(r.Right, r.Bottom);
        return TRect{
                RoundCoordinate(x0), RoundCoordinate(y0), RoundCoordinate(x1), RoundCoordinate(y1)}
                .Normalized();
    }

    // --- Readers ----------------------------------------------------------------------------

    // Coordinates are held within the coordinate limits as they are read, so that the widths and
    // edges the surfaces compute from them cannot overflow.
    static int32_t ReadCoordinate(TByteReader& r) { return ClampCoordinate(r.I32()); }

    // Each edge is clamped on its own, and the rectangle is not reordered.
    static TRect ReadRect(TByteReader& r)
    {
        TRect rc;
        rc.Left = ReadCoordinate(r);
        rc.Top = ReadCoordinate(r);
        rc.Right = ReadCoordinate(r);
        rc.Bottom = ReadCoordinate(r);
        return rc;
    }

    static TPoint ReadPoint(TByteReader& r)
    {
        const int32_t x = ReadCoordinate(r);
        return {x, ReadCoordinate(r)};
    }

    // The count is checked against the bytes left before anything is allocated, so a huge count
    // overruns instead of allocating. With 100 bytes left, at most 25 16-bit points or 12 32-bit
    // points pass.
    std::vector<TPoint> ReadPoints(TByteReader& r, uint32_t count, bool small)
    {
        if (count > r.Remaining() / (small ? 4 : 8)) {
            RecordOverrun();
        }
        std::vector<TPoint> points(count);
        for (TPoint& p : points) {
            if (small) {
                // 16-bit points are sign-extended. They lie within ±32768 and are not clamped.
                p.x = static_cast<int16_t>(r.U16());
                p.y = static_cast<int16_t>(r.U16());
            } else {
                p = ReadPoint(r);
            }
        }
        return points;
    }

    // A DIB from a bitmap record: header at offBmi, bits at offBits, offsets from the record.
    std::optional<TSurfaceBitmap> ReadDib(
            TByteReader& r,
            uint32_t offBmi,
            uint32_t cbBmi,
            uint32_t offBits,
            uint32_t cbBits,
            TDibAlpha alpha)
    {
        // Each test subtracts instead of adding offset and size, so 32-bit values near the top
        // cannot wrap. A zero header size, like any failed test, gives no bitmap.
        if (cbBmi == 0 || offBmi > r.Size() || cbBmi > r.Size() - offBmi || offBits > r.Size()
            || cbBits > r.Size() - offBits) {
            return std::nullopt;
        }
        // The reader's position is put back, so the caller can keep reading fields after the
        // bitmap lookup.
        const size_t save = r.Position();
        r.Seek(offBmi);
        const auto header = r.Bytes(cbBmi);
        r.Seek(offBits);
        const auto bits = r.Bytes(cbBits);
        r.Seek(save);
        return DecodeDib(header, bits, alpha);
    }

    // --- Objects ----------------------------------------------------------------------------

    void Store(uint32_t index, TObject object)
    {
        // An index past the table is dropped without notice, so the record creates nothing.
        if (index < m_objects.size()) {
            m_objects[index] = std::move(object);
        }
    }

    void SelectStock(TStockObject object)
    {
        // Stock objects act on the target directly and never touch the object table. Codes not
        // listed here are ignored.
        switch (object) {
        case TStockObject::WHITE_BRUSH:
            m_target.SetSolidBrush(0xFFFFFF);
            break;
        case TStockObject::LTGRAY_BRUSH:
            m_target.SetSolidBrush(0xC0C0C0);
            break;
        case TStockObject::GRAY_BRUSH:
            m_target.SetSolidBrush(0x808080);
            break;
        case TStockObject::DKGRAY_BRUSH:
            m_target.SetSolidBrush(0x404040);
            break;
        case TStockObject::BLACK_BRUSH:
            m_target.SetSolidBrush(0x000000);
            break;
        case TStockObject::NULL_BRUSH:
            m_target.SetBrush({clWhite, TBrushStyle::bsClear, {}});
            break;
        case TStockObject::WHITE_PEN:
        case TStockObject::BLACK_PEN:
            // Stock pens replace the pen base with width 0, the one-dot pen, and then go through
            // ApplyPen so the current ROP2 still applies.
            m_penBase = {
                    object == TStockObject::WHITE_PEN ? clWhite : clBlack,
                    0,
                    TPenStyle::psSolid,
                    TPenMode::pmCopy};
            ApplyPen();
            break;
        case TStockObject::NULL_PEN:
            m_penBase = {clBlack, 0, TPenStyle::psClear, TPenMode::pmCopy};
            ApplyPen();
            break;
        case TStockObject::OEM_FIXED_FONT:
        case TStockObject::ANSI_FIXED_FONT:
        case TStockObject::ANSI_VAR_FONT:
        case TStockObject::SYSTEM_FONT:
        case TStockObject::DEVICE_DEFAULT_FONT:
        case TStockObject::SYSTEM_FIXED_FONT:
        case TStockObject::DEFAULT_GUI_FONT: {
            // Fixed-pitch stock fonts become Courier New and the rest Arial. Only SYSTEM_FONT is
            // 16 high at weight 700; the others are 12 high at weight 400.
            const bool fixed = object == TStockObject::OEM_FIXED_FONT
                               || object == TStockObject::ANSI_FIXED_FONT
                               || object == TStockObject::SYSTEM_FIXED_FONT;
            const bool system = object == TStockObject::SYSTEM_FONT;
            TFontSpec f;
            f.Face = fixed ? "Courier New" : "Arial";
            f.Height = system ? 16 : 12;
            f.Weight = system ? 700 : 400;
            m_target.SetFont(f);
            break;
        }
        default:
            break;
        }
    }

    void ApplyPen()
    {
        // The pen base stays as it was selected. Only the copy handed to the target takes its mode
        // from ROP2, so a later SETROP2 can recompute it without reselecting the pen.
        TSurfacePen pen = m_penBase;
        pen.Mode = PenModeOfRop2(m_map.Rop2);
        m_target.SetPen(pen);
    }

    void SelectObject(uint32_t index)
    {
        // Stock objects carry the flag bit. Other values index the table, and an empty or
        // out-of-range slot leaves the current selection as it was.
        if (index & kStockObjectFlag) {
            SelectStock(static_cast<TStockObject>(index));
            return;
        }
        if (index >= m_objects.size()) {
            return;
        }
        const TObject& o = m_objects[index];
        if (const auto* pen = std::get_if<TLogPen>(&o)) {
            m_penBase = pen->Pen;
            ApplyPen();
        } else if (const auto* brush = std::get_if<TLogBrush>(&o)) {
            m_target.SetBrush(brush->Brush);
        } else if (const auto* font = std::get_if<TLogFont>(&o)) {
            m_target.SetFont(font->Font);
        }
    }

    // Reads a LOGFONTW from the height on. The face name is at most 32 UTF-16 units and ends at a
    // NUL or at the end of the record, whichever comes first.
    TFontSpec ReadLogFont(TByteReader& r)
    {
        TFontSpec f;
        f.Height = r.I32();
        f.Width = r.I32();
        f.Escapement = r.I32();
        f.Orientation = r.I32();
        f.Weight = r.I32();
        f.Italic = r.U8() != 0;
        f.Underline = r.U8() != 0;
        f.StrikeOut = r.U8() != 0;
        f.Charset = r.U8();
        // Output precision, clip precision and quality are not used.
        r.Skip(3);
        // Only the low two bits of pitch-and-family carry the pitch: 1 is fixed, 2 is variable,
        // and 0 or 3 is default.
        const uint8_t pitch = r.U8() & 3;
        f.Pitch = pitch == 1   ? TFontPitchRequest::fprFixed
                  : pitch == 2 ? TFontPitchRequest::fprVariable
                               : TFontPitchRequest::fprDefault;
        std::u16string face;
        for (int i = 0; i < 32 && r.Remaining() >= 2; ++i) {
            const char16_t c = r.U16();
            if (c == 0) {
                break;
            }
            face.push_back(c);
        }
        f.Face = Utf16ToUtf8(face);
        return f;
    }

    // --- Records ----------------------------------------------------------------------------

    void Poly(TByteReader& r, TPolyKind kind, bool small)
    {
        // The bounds rectangle is read past and not used.
        ReadRect(r);
        const uint32_t count = r.U32();
        const auto points = ReadPoints(r, count, small);
        // A record with no points draws nothing.
        if (points.empty()) {
            return;
        }
        switch (kind) {
        case TPolyKind::pkPolyline:
            m_target.Polyline(points);
            break;
        case TPolyKind::pkPolylineTo:
            m_target.PolylineTo(points);
            break;
        case TPolyKind::pkPolygon:
            m_target.Polygon(points);
            break;
        case TPolyKind::pkPolyBezier:
            // A Bezier needs 1 + 3n points, and surplus points are cut: 8 points give (8 - 1) / 3
            // * 3 + 1 = 7. Fewer than 4 points draw nothing.
            if (points.size() >= 4) {
                m_target.PolyBezier(std::span(points).first((points.size() - 1) / 3 * 3 + 1));
            }
            break;
        case TPolyKind::pkPolyBezierTo:
            // PolyBezierTo starts from the current position, so it takes 3n points: 8 give 6.
            // Fewer than 3 draw nothing.
            if (points.size() >= 3) {
                m_target.PolyBezierTo(std::span(points).first(points.size() / 3 * 3));
            }
            break;
        }
    }

    void PolyPoly(TByteReader& r, bool polygon, bool small)
    {
        ReadRect(r);
        const uint32_t polys = r.U32();
        const uint32_t total = r.U32();
        // Each count takes 4 bytes, so a polygon count above a quarter of the bytes left overruns
        // before the vector is allocated.
        if (polys > r.Remaining() / 4) {
            RecordOverrun();
        }
        std::vector<int32_t> counts(polys);
        uint64_t sum = 0;
        // Counts are stored clamped to INT32_MAX for the surface but summed unclamped in 64 bits,
        // so wrapping values cannot fake a match with the total.
        for (int32_t& c : counts) {
            const uint32_t v = r.U32();
            c = static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
            sum += v;
        }
        // A total that disagrees with the counts drops the record without drawing it and without
        // counting it as skipped. For example, counts 3 and 4 against a total of 8.
        if (sum != total) {
            return;
        }
        const auto points = ReadPoints(r, total, small);
        if (polygon) {
            m_target.PolyPolygon(points, counts);
        } else {
            m_target.PolyPolyline(points, counts);
        }
    }

    void PolyDraw(TByteReader& r, bool small)
    {
        ReadRect(r);
        const uint32_t count = r.U32();
        const auto points = ReadPoints(r, count, small);
        // One type byte per point follows the points, and a short record overruns here.
        const auto types = r.Bytes(count);
        m_target.PolyDraw(points, std::vector<uint8_t>(types.begin(), types.end()));
    }

    void TextOutW(TByteReader& r, bool wide)
    {
        ReadRect(r);
        // The graphics mode and the x and y scales are read past and not used.
        r.U32(); // graphics mode
        ReadEmfFloat(r);
        ReadEmfFloat(r);
        const TPoint ref = ReadPoint(r);
        const uint32_t chars = r.U32();
        const uint32_t offString = r.U32();
        const uint32_t options = r.U32();
        const TRect rect = ReadRect(r);
        const uint32_t offDx = r.U32();
        const size_t unit = wide ? 2 : 1;
        // Offsets count from the record's start. The whole string must fit, in 2-byte units for
        // the wide form or in bytes for the ANSI form, or the record overruns.
        if (offString > r.Size() || chars > (r.Size() - offString) / unit) {
            RecordOverrun();
        }
        r.Seek(offString);
        std::u16string text;
        if (wide) {
            text.resize(chars);
            for (char16_t& c : text) {
                c = r.U16();
            }
        } else {
            const auto bytes = r.Chars(chars);
            // ANSI text is decoded with the code page of the selected font's charset.
            text = CodePageToUtf16(bytes, CharsetToCodePage(m_target.State().Font.Charset));
            // The decoded text is forced to the record's character count so that it lines up with
            // the dx array. If 4 bytes decode to 2 units, 2 spaces are appended; a longer result
            // is cut.
            if (text.size() != chars) {
                text.resize(chars, u' ');
            }
        }
        std::vector<int32_t> dx;
        // Spacing is optional: a zero offset, or an array that does not fit in the record, leaves
        // dx empty.
        if (offDx != 0 && offDx <= r.Size() && chars <= (r.Size() - offDx) / 4) {
            r.Seek(offDx);
            dx.resize(chars);
            for (int32_t& d : dx) {
                d = r.I32();
            }
        }
        const TTextOutOption o = TextOutOptionOfCode(options);
        // An empty string reaches the surface only when it has the opaque option, so that its
        // opaque rectangle is still handed on.
        if (chars == 0 && !HasOption(o, TTextOutOption::tooOpaque)) {
            return;
        }
        m_target.TextOut(ref.x, ref.y, text, dx, o, &rect);
    }

    void SmallTextOut(TByteReader& r)
    {
        // This record has no bounds before its reference point. After the count and options come
        // the graphics mode and two scales, which are read past.
        const int32_t x = ReadCoordinate(r);
        const int32_t y = ReadCoordinate(r);
        const uint32_t chars = r.U32();
        const uint32_t options = r.U32();
        r.U32();
        ReadEmfFloat(r);
        ReadEmfFloat(r);
        // ETO_NO_RECT means the record holds no rectangle at all. The rectangle then stays default
        // and the options are cleared to none.
        const bool noRect = HasTextOutOption(options, TExtTextOutOption::ETO_NO_RECT);
        TRect rect;
        if (!noRect) {
            rect = ReadRect(r);
        }
        std::u16string text;
        // ETO_SMALL_CHARS marks 8-bit characters, decoded with the font's code page. Otherwise the
        // characters are UTF-16 and are checked against the bytes left before the string is sized.
        if (HasTextOutOption(options, TExtTextOutOption::ETO_SMALL_CHARS)) {
            const auto bytes = r.Chars(chars);
            text = CodePageToUtf16(bytes, CharsetToCodePage(m_target.State().Font.Charset));
        } else {
            if (chars > r.Remaining() / 2) {
                RecordOverrun();
            }
            text.resize(chars);
            for (char16_t& c : text) {
                c = r.U16();
            }
        }
        const TTextOutOption o = noRect ? TTextOutOption::tooNone : TextOutOptionOfCode(options);
        m_target.TextOut(x, y, text, {}, o, &rect);
    }

    void StretchDIBits(TByteReader& r)
    {
        // The source rectangle and bitmap fields come before the raster operation and the
        // destination size here, unlike the blt records that ReadEmfBlt reads.
        ReadRect(r);
        const int32_t xDest = r.I32(), yDest = r.I32();
        const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
        const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        r.U32(); // usage
        const uint32_t rop = r.U32();
        const int32_t cxDest = r.I32(), cyDest = r.I32();
        const TRect dest = TRect::FromOriginAndSize(xDest, yDest, cxDest, cyDest);
        const TRasterOp op = RasterOpOfTernaryRop(rop);
        // DSTCOPY leaves the destination as it is, so no bitmap is read and nothing is drawn.
        if (rop == static_cast<uint32_t>(TTernaryRop::DSTCOPY)) {
            return;
        }
        const auto bitmap = ReadDib(r, offBmi, cbBmi, offBits, cbBits, TDibAlpha::daNone);
        // Without a usable bitmap, the raster operation is still applied to the destination alone,
        // through PatBlt.
        if (!bitmap) {
            m_target.PatBlt(dest, op);
            return;
        }
        DrawDib(dest, *bitmap, xSrc, ySrc, cxSrc, cySrc, op, IsBottomUp(r, offBmi));
    }

    // Only headers of 40 bytes or more carry a signed height, read after the width; a positive
    // height means bottom-up. A smaller header, such as the 12-byte core header, is taken as
    // bottom-up. The reader's position is put back afterwards.
    static bool IsBottomUp(TByteReader& r, uint32_t offBmi)
    {
        const size_t save = r.Position();
        r.Seek(offBmi);
        const uint32_t size = r.U32();
        bool bottomUp = true;
        if (size >= 40) {
            r.I32();
            bottomUp = r.I32() > 0;
        }
        r.Seek(save);
        return bottomUp;
    }

    void DrawDib(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            int32_t xSrc,
            int32_t ySrc,
            int32_t cxSrc,
            int32_t cySrc,
            TRasterOp op,
            bool bottomUp,
            TColor transparent = clNone)
    {
        // Source coordinates of a bottom-up DIB count from its last row.
        const int64_t top = bottomUp ? int64_t{bitmap.Height} - ySrc - cySrc : ySrc;
        // Example: a 100-row bottom-up bitmap with ySrc 10 and cySrc 20 gives top = 100 - 10 - 20
        // = 70. Doing this in 64 bits keeps extreme fields from wrapping.
        m_target.DrawBitmap(
                dest, bitmap, TRect::FromOriginAndSize(xSrc, top, cxSrc, cySrc), op, transparent);
    }

    void BitBlt(TByteReader& r, bool stretch, bool alphaBlend, bool transparentBlt)
    {
        // BITBLT has no source size, so its source takes the destination's size. The other three
        // records read their own.
        const TEmfBlt b = ReadEmfBlt(r, stretch);
        const uint32_t rop = b.Rop;
        const TRect dest = TRect::FromOriginAndSize(b.XDest, b.YDest, b.CxDest, b.CyDest);
        const auto bitmap =
                ReadDib(r,
                        b.OffBmi,
                        b.CbBmi,
                        b.OffBits,
                        b.CbBits,
                        alphaBlend ? TDibAlpha::daPremultiplied : TDibAlpha::daNone);
        // With no bitmap, plain BITBLT and STRETCHBLT still apply their raster operation to the
        // destination. ALPHABLEND and TRANSPARENTBLT draw nothing without a source.
        if (!bitmap) {
            if (!alphaBlend && !transparentBlt) {
                m_target.PatBlt(dest, RasterOpOfTernaryRop(rop));
            }
            return;
        }
        TColor transparent = clNone;
        TRasterOp op = RasterOpOfTernaryRop(rop);
        // These two records hold no ternary ROP: the field is a blend function or a colour, so
        // they copy. The blend comes from the premultiplied decode, and the transparent colour
        // from the field's low 24 bits.
        if (alphaBlend || transparentBlt) {
            op = TRasterOp::ropCopy;
            if (transparentBlt) {
                transparent = static_cast<TColor>(rop & 0xFFFFFF);
            }
        }
        DrawDib(dest,
                *bitmap,
                b.XSrc,
                b.YSrc,
                b.CxSrc,
                b.CySrc,
                op,
                IsBottomUp(r, b.OffBmi),
                transparent);
    }

    // This record does not stretch: the destination takes the source's size, and the bits are
    // copied.
    void SetDIBitsToDevice(TByteReader& r)
    {
        ReadRect(r);
        const int32_t xDest = r.I32(), yDest = r.I32();
        const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
        const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        const auto bitmap = ReadDib(r, offBmi, cbBmi, offBits, cbBits, TDibAlpha::daNone);
        if (bitmap) {
            DrawDib(TRect::FromOriginAndSize(xDest, yDest, cxSrc, cySrc),
                    *bitmap,
                    xSrc,
                    ySrc,
                    cxSrc,
                    cySrc,
                    TRasterOp::ropCopy,
                    IsBottomUp(r, offBmi));
        }
    }

    // A record with an empty bitmap gives no brush and leaves the slot's earlier object in place.
    void StoreBrush(const TEmfPatternBrush& record)
    {
        if (record.Brush) {
            Store(record.Index, TLogBrush{*record.Brush});
        }
    }

    // cb is the size of the region data. Its first 32 bytes are the header (size, type, rectangle
    // count, region size and bounds), and the rectangles follow at 16 bytes each, checked against
    // the bytes left before the loop.
    void ClipRegion(TByteReader& r)
    {
        const uint32_t cb = r.U32();
        const uint32_t mode = r.U32();
        std::vector<TRect> rects;
        if (cb >= 32) {
            r.U32();
            r.U32();
            const uint32_t count = r.U32();
            r.U32();
            ReadRect(r);
            if (count > r.Remaining() / 16) {
                RecordOverrun();
            }
            for (uint32_t i = 0; i < count; ++i) {
                // Region rectangles are in device units. Each one goes through the placement only
                // and is cut to the clip the target had before playback, so the region cannot
                // reach beyond that clip.
                const TRect d = DeviceRect(ReadRect(r));
                rects.push_back(m_origHasClip ? d.Intersection(m_origClip) : d);
            }
        }
        const TRegionMode rm = RegionModeOfCode(mode);
        // RGN_COPY with no rectangles returns to the DC's default clip, which here is the target's
        // original clip, or no clip if it had none.
        if (rm == TRegionMode::rmCopy && rects.empty()) {
            // Back to the clip the target had before playing.
            if (m_origHasClip) {
                m_target.SelectClipRegion(std::span(&m_origClip, 1), TRegionMode::rmCopy);
            } else {
                m_target.ResetClip();
            }
            return;
        }
        if (rm == TRegionMode::rmCopy && rects.empty()) {
            return;
        }
        // Other modes combine the rectangles with the current clip, and an empty list is passed on
        // as it is.
        m_target.SelectClipRegion(rects, rm);
    }

    // Our comment with the exact picture of the next STRETCHDIBITS.
    void Comment(TByteReader& r)
    {
        // The size field counts the comment's data. 28 bytes covers the 4-byte tag, the four
        // destination fields and the two lengths. Comments that are too short or carry another tag
        // are ignored.
        const uint32_t size = r.U32();
        if (size < 28 || size > r.Remaining()) {
            return;
        }
        const auto tag = r.Bytes(4);
        if (std::memcmp(tag.data(), kEmfAlphaCommentTag, 4) != 0) {
            return;
        }
        const int32_t x = r.I32(), y = r.I32(), w = r.I32(), h = r.I32();
        const uint32_t cbHeader = r.U32(), cbBits = r.U32();
        // Short data overruns here, as does a bitmap that fails to decode. The record is then
        // skipped with the flag still clear, so the STRETCHDIBITS that follows is drawn as usual.
        const auto header = r.Bytes(cbHeader);
        const auto bits = r.Bytes(cbBits);
        const TSurfaceBitmap bitmap = DecodeDib(header, bits, TDibAlpha::daPremultiplied);
        // The whole decoded bitmap, with its premultiplied alpha, is drawn into the record's
        // rectangle.
        m_target.DrawBitmap(
                TRect::FromOriginAndSize(x, y, w, h), bitmap, {0, 0, bitmap.Width, bitmap.Height});
        m_skipBitmap = true;
    }

    void SaveDC()
    {
        // The mapping (with ROP2) and the pen base are pushed together with the target's own save,
        // so both stacks stay at the same depth.
        m_saved.push_back({m_map, m_penBase});
        m_target.Save();
    }

    void RestoreDC(int32_t n)
    {
        const auto depth = static_cast<int32_t>(m_saved.size());
        // A negative n counts back from the newest save, and a positive n names an absolute level
        // counted from 1. With 3 saves, -1 gives index 2 and 1 gives index 0. Zero, or a level out
        // of range, does nothing.
        const int32_t target = n < 0 ? depth + n : n - 1;
        if (n == 0 || target < 0 || target >= depth) {
            return;
        }
        // The chosen entry and every later one are dropped, and the target returns to base + index
        // + 1, the depth at which that entry was pushed.
        m_map = m_saved[static_cast<size_t>(target)].first;
        m_penBase = m_saved[static_cast<size_t>(target)].second;
        m_saved.resize(static_cast<size_t>(target));
        m_target.Restore(m_baseLevel + target + 1);
    }

    void Dispatch(uint32_t type, TByteReader& r)
    {
        switch (static_cast<TEmr>(type)) {
        case TEmr::EMR_POLYBEZIER:
            Poly(r, TPolyKind::pkPolyBezier, false);
            break;
        case TEmr::EMR_POLYBEZIER16:
            Poly(r, TPolyKind::pkPolyBezier, true);
            break;
        case TEmr::EMR_POLYGON:
            Poly(r, TPolyKind::pkPolygon, false);
            break;
        case TEmr::EMR_POLYGON16:
            Poly(r, TPolyKind::pkPolygon, true);
            break;
        case TEmr::EMR_POLYLINE:
            Poly(r, TPolyKind::pkPolyline, false);
            break;
        case TEmr::EMR_POLYLINE16:
            Poly(r, TPolyKind::pkPolyline, true);
            break;
        case TEmr::EMR_POLYBEZIERTO:
            Poly(r, TPolyKind::pkPolyBezierTo, false);
            break;
        case TEmr::EMR_POLYBEZIERTO16:
            Poly(r, TPolyKind::pkPolyBezierTo, true);
            break;
        case TEmr::EMR_POLYLINETO:
            Poly(r, TPolyKind::pkPolylineTo, false);
            break;
        case TEmr::EMR_POLYLINETO16:
            Poly(r, TPolyKind::pkPolylineTo, true);
            break;
        case TEmr::EMR_POLYPOLYLINE:
            PolyPoly(r, false, false);
            break;
        case TEmr::EMR_POLYPOLYLINE16:
            PolyPoly(r, false, true);
            break;
        case TEmr::EMR_POLYPOLYGON:
            PolyPoly(r, true, false);
            break;
        case TEmr::EMR_POLYPOLYGON16:
            PolyPoly(r, true, true);
            break;
        case TEmr::EMR_POLYDRAW:
            PolyDraw(r, false);
            break;
        case TEmr::EMR_POLYDRAW16:
            PolyDraw(r, true);
            break;
        case TEmr::EMR_SETWINDOWEXTEX:
            // Extents and origins are stored as doubles and recompose the world transform at once.
            m_map.WindowExtX = r.I32();
            m_map.WindowExtY = r.I32();
            ApplyTransform();
            break;
        case TEmr::EMR_SETWINDOWORGEX:
            m_map.WindowOrgX = r.I32();
            m_map.WindowOrgY = r.I32();
            ApplyTransform();
            break;
        case TEmr::EMR_SETVIEWPORTEXTEX:
            m_map.ViewportExtX = r.I32();
            m_map.ViewportExtY = r.I32();
            ApplyTransform();
            break;
        case TEmr::EMR_SETVIEWPORTORGEX:
            m_map.ViewportOrgX = r.I32();
            m_map.ViewportOrgY = r.I32();
            ApplyTransform();
            break;
        case TEmr::EMR_SCALEVIEWPORTEXTEX:
        case TEmr::EMR_SCALEWINDOWEXTEX: {
            // Scaling multiplies an extent by num/denom, e.g. 100 * 3 / 2 = 150. A zero
            // denominator on either axis leaves both extents unchanged.
            const int32_t xNum = r.I32(), xDenom = r.I32(), yNum = r.I32(), yDenom = r.I32();
            if (xDenom != 0 && yDenom != 0) {
                double& ex = type == static_cast<uint32_t>(TEmr::EMR_SCALEVIEWPORTEXTEX)
                                     ? m_map.ViewportExtX
                                     : m_map.WindowExtX;
                double& ey = type == static_cast<uint32_t>(TEmr::EMR_SCALEVIEWPORTEXTEX)
                                     ? m_map.ViewportExtY
                                     : m_map.WindowExtY;
                ex = ex * xNum / xDenom;
                ey = ey * yNum / yDenom;
                ApplyTransform();
            }
            break;
        }
        case TEmr::EMR_SETMAPMODE: {
            const uint32_t mode = r.U32();
            // An unknown map-mode code is ignored, and the current mode stays.
            if (IsMapModeCode(mode)) {
                m_map.MapMode = static_cast<TMapMode>(mode);
                ApplyTransform();
            }
            break;
        }
        case TEmr::EMR_SETWORLDTRANSFORM:
            m_map.World = ReadEmfXForm(r);
            ApplyTransform();
            break;
        case TEmr::EMR_MODIFYWORLDTRANSFORM: {
            const TXForm x = ReadEmfXForm(r);
            TXFormCombine how{};
            // A combine code that XFormCombineOfCode rejects leaves the world transform as it was.
            if (XFormCombineOfCode(r.U32(), how)) {
                m_map.World = TXForm::Combine(m_map.World, x, how);
                ApplyTransform();
            }
            break;
        }
        case TEmr::EMR_SETPIXELV: {
            const TPoint p = ReadPoint(r);
            // The top byte of the colour field is masked off, leaving the 24-bit colour.
            m_target.SetPixel(p.x, p.y, static_cast<TColor>(r.U32() & 0xFFFFFF));
            break;
        }
        case TEmr::EMR_SETBKMODE:
            m_target.SetBkMode(BkModeOfCode(r.U32()));
            break;
        case TEmr::EMR_SETPOLYFILLMODE:
            m_target.SetPolyFillMode(PolyFillModeOfCode(r.U32()));
            break;
        case TEmr::EMR_SETROP2:
            // ROP2 lives in the mapping so that SAVEDC keeps it, and ApplyPen turns it into the
            // pen mode.
            m_map.Rop2 = r.U32();
            ApplyPen();
            break;
        case TEmr::EMR_SETTEXTALIGN:
            m_target.SetTextAlign(TextAlignOfCode(r.U32()));
            break;
        case TEmr::EMR_SETTEXTCOLOR:
            m_target.SetTextColor(static_cast<TColor>(r.U32() & 0xFFFFFF));
            break;
        case TEmr::EMR_SETBKCOLOR:
            m_target.SetBkColor(static_cast<TColor>(r.U32() & 0xFFFFFF));
            break;
        case TEmr::EMR_MOVETOEX: {
            const TPoint p = ReadPoint(r);
            m_target.MoveTo(p.x, p.y);
            break;
        }
        case TEmr::EMR_LINETO: {
            const TPoint p = ReadPoint(r);
            m_target.LineTo(p.x, p.y);
            break;
        }
        case TEmr::EMR_EXCLUDECLIPRECT:
            m_target.ExcludeClipRect(ReadRect(r));
            break;
        case TEmr::EMR_INTERSECTCLIPRECT:
            m_target.IntersectClipRect(ReadRect(r));
            break;
        case TEmr::EMR_SAVEDC:
            SaveDC();
            break;
        case TEmr::EMR_RESTOREDC:
            // The transform is recomposed even when the level was out of range, in which case it
            // comes out the same as before.
            RestoreDC(r.I32());
            ApplyTransform();
            break;
        case TEmr::EMR_SELECTOBJECT:
            SelectObject(r.U32());
            break;
        case TEmr::EMR_CREATEPEN: {
            // A LOGPEN follows the slot: style, width as a point whose y is read past, then
            // colour.
            const uint32_t index = r.U32();
            TSurfacePen pen;
            pen.Style = PenStyleOfCode(r.U32());
            pen.Width = ReadCoordinate(r);
            r.I32();
            pen.Color = static_cast<TColor>(r.U32() & 0xFFFFFF);
            Store(index, TLogPen{pen});
            break;
        }
        case TEmr::EMR_EXTCREATEPEN: {
            const uint32_t index = r.U32();
            // offBmi, cbBmi, offBits and cbBits are skipped, so a pen's pattern bitmap is never
            // read.
            r.Skip(16);
            TSurfacePen pen;
            const uint32_t style = r.U32();
            pen.Style = PenStyleOfCode(style);
            // The width is capped at 2^20.
            pen.Width = static_cast<int32_t>(std::min<uint32_t>(r.U32(), 1u << 20));
            const uint32_t brushStyle = r.U32();
            pen.Color = static_cast<TColor>(r.U32() & 0xFFFFFF);
            if (brushStyle == static_cast<uint32_t>(TBrushStyleCode::BS_NULL)) {
                pen.Style = TPenStyle::psClear;
            }
            // A cosmetic pen of width 0 or 1 becomes width 0. Wider cosmetic pens and all
            // geometric pens keep their width.
            if ((style & kPenGeometric) == 0 && pen.Width <= 1) {
                pen.Width = 0; // cosmetic
            }
            Store(index, TLogPen{pen});
            break;
        }
        case TEmr::EMR_CREATEBRUSHINDIRECT: {
            const uint32_t index = r.U32();
            const uint32_t style = r.U32();
            const auto color = static_cast<TColor>(r.U32() & 0xFFFFFF);
            // The last field is the hatch, which BrushOfLogBrush uses along with the style.
            Store(index, TLogBrush{BrushOfLogBrush(style, color, r.U32())});
            break;
        }
        case TEmr::EMR_CREATEMONOBRUSH:
            StoreBrush(ReadMonoBrush(r));
            break;
        case TEmr::EMR_CREATEDIBPATTERNBRUSHPT:
            StoreBrush(ReadDibPatternBrush(r));
            break;
        case TEmr::EMR_EXTCREATEFONTINDIRECTW: {
            const uint32_t index = r.U32();
            Store(index, TLogFont{ReadLogFont(r)});
            break;
        }
        case TEmr::EMR_DELETEOBJECT:
            // Deleting empties the slot, but whatever is already selected on the target stays in
            // effect.
            Store(r.U32(), TObject{});
            break;
        case TEmr::EMR_ANGLEARC: {
            const TPoint c = ReadPoint(r);
            // The radius is capped at 2^24. Angles are in degrees, and y is subtracted so that
            // positive angles turn upwards on a y-down surface. Example: centre (100, 100), radius
            // 50, start 0 and sweep 90 give p0 (150, 100) and p1 (100, 50).
            const double radius = std::min<uint32_t>(r.U32(), 1u << 24);
            const double a0 = ReadEmfFloat(r) * M_PI / 180, sweep = ReadEmfFloat(r) * M_PI / 180;
            const TRect box{
                    RoundCoordinate(c.x - radius),
                    RoundCoordinate(c.y - radius),
                    RoundCoordinate(c.x + radius),
                    RoundCoordinate(c.y + radius)};
            const TPoint p0{
                    RoundCoordinate(c.x + radius * std::cos(a0)),
                    RoundCoordinate(c.y - radius * std::sin(a0))};
            const TPoint p1{
                    RoundCoordinate(c.x + radius * std::cos(a0 + sweep)),
                    RoundCoordinate(c.y - radius * std::sin(a0 + sweep))};
            // Draws a line from the current position to the arc's start, then the arc in the
            // direction of the sweep's sign. It then restores the arc direction and leaves the
            // current position at the arc's end.
            m_target.LineTo(p0.x, p0.y);
            const TArcDirection old = m_target.State().ArcDirection;
            m_target.SetArcDirection(
                    sweep < 0 ? TArcDirection::adClockwise : TArcDirection::adCounterClockwise);
            m_target.Arc(box, p0, p1);
            m_target.SetArcDirection(old);
            m_target.MoveTo(p1.x, p1.y);
            break;
        }
        case TEmr::EMR_ELLIPSE:
            m_target.Ellipse(ReadRect(r));
            break;
        case TEmr::EMR_RECTANGLE:
            m_target.Rectangle(ReadRect(r));
            break;
        case TEmr::EMR_ROUNDRECT: {
            const TRect box = ReadRect(r);
            // The corner ellipse's width, then its height.
            const int32_t w = ReadCoordinate(r);
            m_target.RoundRect(box, w, ReadCoordinate(r));
            break;
        }
        case TEmr::EMR_ARC:
        case TEmr::EMR_ARCTO:
        case TEmr::EMR_CHORD:
        case TEmr::EMR_PIE: {
            const TRect box = ReadRect(r);
            // The two points are radial ends: the arc runs from the ray through a to the ray
            // through b, within the box.
            const TPoint a = ReadPoint(r);
            const TPoint b = ReadPoint(r);
            switch (static_cast<TEmr>(type)) {
            case TEmr::EMR_ARC:
                m_target.Arc(box, a, b);
                break;
            case TEmr::EMR_ARCTO:
                m_target.ArcTo(box, a, b);
                break;
            case TEmr::EMR_CHORD:
                m_target.Chord(box, a, b);
                break;
            default:
                m_target.Pie(box, a, b);
                break;
            }
            break;
        }
        case TEmr::EMR_SETARCDIRECTION:
            m_target.SetArcDirection(ArcDirectionOfCode(r.U32()));
            break;
        case TEmr::EMR_BEGINPATH:
            m_target.BeginPath();
            break;
        case TEmr::EMR_ENDPATH:
            m_target.EndPath();
            break;
        case TEmr::EMR_ABORTPATH:
            m_target.AbortPath();
            break;
        case TEmr::EMR_CLOSEFIGURE:
            m_target.CloseFigure();
            break;
        case TEmr::EMR_FILLPATH:
            m_target.FillPath();
            break;
        case TEmr::EMR_STROKEANDFILLPATH:
            m_target.StrokeAndFillPath();
            break;
        case TEmr::EMR_STROKEPATH:
            m_target.StrokePath();
            break;
        case TEmr::EMR_SELECTCLIPPATH:
            m_target.SelectClipPath(RegionModeOfCode(r.U32()));
            break;
        case TEmr::EMR_EXTSELECTCLIPRGN:
            ClipRegion(r);
            break;
        case TEmr::EMR_BITBLT:
            BitBlt(r, false, false, false);
            break;
        case TEmr::EMR_STRETCHBLT:
            BitBlt(r, true, false, false);
            break;
        case TEmr::EMR_ALPHABLEND:
            BitBlt(r, true, true, false);
            break;
        case TEmr::EMR_TRANSPARENTBLT:
            BitBlt(r, true, false, true);
            break;
        case TEmr::EMR_STRETCHDIBITS:
            StretchDIBits(r);
            break;
        case TEmr::EMR_SETDIBITSTODEVICE:
            SetDIBitsToDevice(r);
            break;
        case TEmr::EMR_EXTTEXTOUTW:
            TextOutW(r, true);
            break;
        case TEmr::EMR_EXTTEXTOUTA:
            TextOutW(r, false);
            break;
        case TEmr::EMR_SMALLTEXTOUT:
            SmallTextOut(r);
            break;
        case TEmr::EMR_GDICOMMENT:
            Comment(r);
            break;
        default:
            // Any other record type, including a header after the first record, is counted as
            // skipped and has no effect.
            ++m_stats.Skipped;
            break;
        }
    }

    IDrawingSurface& m_target;
    std::span<const uint8_t> m_bytes;
    TXForm m_placement;
    // Set to the placement by ApplyTransform and used by DeviceRect for region rectangles.
    TXForm m_pageToTarget;
    TMapping m_map;
    // The pen last selected, before the ROP2 mode; ApplyPen derives the target's pen from it.
    TSurfacePen m_penBase;
    std::vector<TObject> m_objects;
    // One entry per SAVEDC still open, in step with the target's own saves.
    std::vector<std::pair<TMapping, TSurfacePen>> m_saved;
    // The target's save level after Play's own save; RestoreDC only restores to levels above it.
    int32_t m_baseLevel = 0;
    bool m_origHasClip = false;
    TRect m_origClip;
    // 96 dots per inch, used when the header's device or millimetre size is not positive.
    double m_pxPerMmX = 96 / 25.4;
    double m_pxPerMmY = 96 / 25.4;
    TEmfPlayStats m_stats;
    // Set by a matching comment, and makes Play drop the next record if it is a STRETCHDIBITS.
    bool m_skipBitmap = false;
};

} // namespace

// Names come from the DAV_EMF_RECORDS list, and a code not in the list gives an empty view.
std::string_view EmfRecordName(uint32_t type)
{
    switch (type) {
#define DAV_EMF_NAME(name, code)                                                                   \
    case code:                                                                                     \
        return "EMR_" #name;
        DAV_EMF_RECORDS(DAV_EMF_NAME)
#undef DAV_EMF_NAME
    default:
        return {};
    }
}

bool IsEnhMetafile(std::span<const uint8_t> bytes)
{
    // 88 bytes is the shortest header accepted. The record type comes first; size, bounds and
    // frame follow, and then the signature at offset 40.
    if (bytes.size() < 88) {
        return false;
    }
    TByteReader r(bytes);
    if (r.U32() != static_cast<uint32_t>(TEmr::EMR_HEADER)) {
        return false;
    }
    r.Seek(40);
    return r.U32() == kEmfSignature;
}

TEmfHeaderInfo ReadEmfHeader(std::span<const uint8_t> bytes)
{
    if (!IsEnhMetafile(bytes)) {
        InvalidMetafile();
    }
    // Reads past the end go to InvalidMetafile rather than to a record overrun, because here a
    // whole metafile is rejected, not one record skipped.
    TByteReader r(bytes, &InvalidMetafile);
    r.U32();
    const uint32_t size = r.U32();
    // The header's own size must be at least 88 and fit within the bytes.
    if (size < 88 || size > bytes.size()) {
        InvalidMetafile();
    }
    TEmfHeaderInfo h;
    h.Bounds.Left = r.I32();
    h.Bounds.Top = r.I32();
    h.Bounds.Right = r.I32();
    h.Bounds.Bottom = r.I32();
    h.Frame.Left = r.I32();
    h.Frame.Top = r.I32();
    h.Frame.Right = r.I32();
    h.Frame.Bottom = r.I32();
    // The signature and version are read past.
    r.U32();
    r.U32();
    h.Bytes = r.U32();
    h.Records = r.U32();
    h.Handles = r.U16();
    r.U16();
    // The description length and offset and the palette count are skipped. The device size in
    // pixels sits at offset 72, and the size in millimetres at 80.
    r.Seek(72);
    h.Device.cx = r.I32();
    h.Device.cy = r.I32();
    h.Millimeters.cx = r.I32();
    h.Millimeters.cy = r.I32();
    return h;
}

TEmfPlayStats PlayEnhMetafile(
        IDrawingSurface& target, std::span<const uint8_t> bytes, const TXForm& placement)
{
    // Each call plays with a fresh player, so no object table or mapping state carries over from
    // one metafile to the next.
    return TEmfPlayer(target, bytes, placement).Play();
}

} // namespace dav::gdi
