/*
 * Records drawing calls into an MS-EMF byte stream that Finish turns into a TMetafile. Each
 * drawing hook first calls Sync, which writes state records (transform, pen, brush, font, colours,
 * modes) only where the current surface state differs from m_written, the state the stream has
 * already set. The hook then appends its drawing record between m_out.Begin and End, increments
 * m_records and widens m_bounds in inclusive device units. Pens, brushes and fonts are cached by
 * their encoded bytes so each distinct value is created once. SAVEDC and RESTOREDC records are
 * mirrored by m_writtenStack to keep m_written accurate, and record-writing calls after Finish
 * throw through CheckOpen.
 */
#include "platform/gdi/EmfRecorder.h"

#include "QvClasses/CodePage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfPlayer.h"

#include <algorithm>

namespace dav::gdi {

namespace {

// Masks to the low 24 bits so the value fits a record's colour field. The result is also what
// m_written's colour fields are compared against.
TColor Rgb(TColor c)
{
    return ColorToRGB(c) & 0xFFFFFF;
}

// The inclusive box of a non-empty point list, as the records' bounds carry it.
TRect PointsBox(std::span<const TPoint> points)
{
    // The box starts from the first point, so points must not be empty. For example, (3,5) and
    // (1,9) give {1,5,3,9}.
    TRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (TPoint p : points) {
        box = box.Union({p.x, p.y, p.x, p.y});
    }
    return box;
}

} // namespace

// The device info receives pixelsPerInch unchanged, but m_ppi falls back to 96 for zero or
// negative values, so Finish never divides by zero.
TEmfRecorder::TEmfRecorder(int32_t width, int32_t height, int32_t pixelsPerInch)
    : TSurfaceBase(
            TDeviceInfo{TDeviceTechnology::dtMetafile, pixelsPerInch, pixelsPerInch, width, height})
    , m_width(width)
    , m_height(height)
    , m_ppi(pixelsPerInch > 0 ? pixelsPerInch : 96)
{
    // The header is completed by Finish().
    m_out.Bytes().resize(kEmfHeaderSize, 0);
    // Counts the header record, whose bytes are reserved as zeros above and filled in by Finish.
    m_records = 1;
}

void TEmfRecorder::CheckOpen() const
{
    // Set by Finish, after which m_out has been emptied.
    if (m_finished) {
        throw EInvalidArgument("The metafile recording has ended");
    }
}

TMetafilePtr TEmfRecorder::Finish()
{
    CheckOpen();
    const size_t eof = m_out.Begin(TEmr::EMR_EOF);
    // The EOF body: no palette entries, a palette offset of 16, and a trailing size of 20, which
    // is the record's own length (8 + 12).
    m_out.U32(0);
    m_out.U32(16);
    m_out.U32(20);
    m_out.End(eof);
    // Counted before the header is built so that the header's record total includes EOF.
    ++m_records;
    m_finished = true;

    // Header (MS-EMF 2.3.4.2), with a 96-dpi reference screen of 1920 x 1080 pixels.
    TEmfWriter h;
    h.U32(static_cast<uint32_t>(TEmr::EMR_HEADER));
    h.U32(kEmfHeaderSize);
    // With nothing drawn, the bounds are {0,0,-1,-1}, which is empty in inclusive form.
    const TRect b = m_hasBounds ? m_bounds : TRect{0, 0, -1, -1};
    h.I32(b.Left);
    h.I32(b.Top);
    h.I32(b.Right);
    h.I32(b.Bottom);
    h.I32(0);
    h.I32(0);
    // The frame is in 0.01 mm: pixels times 2540 divided by ppi. For example, 960 px at 96 ppi
    // gives 25400, which is 254 mm.
    h.I32(Round(m_width * 2540.0 / m_ppi));
    h.I32(Round(m_height * 2540.0 / m_ppi));
    h.U32(kEmfSignature);
    h.U32(kEmfVersion);
    // The size already includes the reserved header bytes and the EOF record.
    h.U32(static_cast<uint32_t>(m_out.Size()));
    h.U32(static_cast<uint32_t>(m_records));
    // The handle count is clamped to the 16-bit field, which is followed by a 16-bit reserved
    // field.
    h.U16(static_cast<uint16_t>(std::min<uint32_t>(m_nextHandle, 0xFFFF)));
    h.U16(0);
    h.U32(0); // no description
    h.U32(0);
    h.U32(0); // no palette
    // Reference device of 1920 x 1080 px at 96 dpi. The millimetre size is 1920/96*25.4 = 508 by
    // 1080/96*25.4 = 285.75, rounded to 286.
    h.I32(1920);
    h.I32(1080);
    h.I32(508);
    h.I32(286);
    h.U32(0); // no pixel format
    h.U32(0);
    h.U32(0); // not OpenGL
    // The same reference size in micrometres: 508000 by 285750.
    h.I32(508000);
    h.I32(285750);
    // Overwrites the zeros reserved by the constructor, so every earlier offset in m_out stays
    // valid.
    std::copy(h.Bytes().begin(), h.Bytes().end(), m_out.Bytes().begin());

    auto mf = std::make_shared<TMetafile>();
    mf->Bytes = std::move(m_out.Bytes());
    mf->Width = m_width;
    mf->Height = m_height;
    mf->PixelsPerInch = m_ppi;
    mf->Bounds = b;
    // The bytes were moved out above; the writer is reset to an empty one.
    m_out = TEmfWriter();
    return mf;
}

// --- Records -------------------------------------------------------------------------------

void TEmfRecorder::WriteRect(const TRect& r)
{
    m_out.I32(r.Left);
    m_out.I32(r.Top);
    m_out.I32(r.Right);
    m_out.I32(r.Bottom);
}

// Begin returns the offset of the record's start, which End uses to close the record. Every record
// writer here follows that pattern and then counts the record.
void TEmfRecorder::Record(TEmr type)
{
    CheckOpen();
    const size_t at = m_out.Begin(type);
    m_out.End(at);
    ++m_records;
}

void TEmfRecorder::Record(TEmr type, const TRect& rect)
{
    CheckOpen();
    const size_t at = m_out.Begin(type);
    WriteRect(rect);
    m_out.End(at);
    ++m_records;
}

void TEmfRecorder::RecordPoint(TEmr type, TPoint p)
{
    CheckOpen();
    const size_t at = m_out.Begin(type);
    m_out.I32(p.x);
    m_out.I32(p.y);
    m_out.End(at);
    ++m_records;
}

int32_t TEmfRecorder::PenGrow() const
{
    // A clear pen draws nothing, so it adds no margin.
    const TSurfacePen& p = State().Pen;
    if (p.Style == TPenStyle::psClear) {
        return 0;
    }
    // Half the pen width plus one, so the bounds cover a stroke centred on the outline. Width 5
    // gives 5/2+1 = 3. Width 0 still gives 1.
    return std::max(1, p.Width) / 2 + 1;
}

void TEmfRecorder::Bounds(const TRect& logical, int32_t grow)
{
    // The logical rectangle is normalised first, so a box given with swapped corners still maps to
    // a proper device rectangle.
    TRect d = DeviceBounds(logical.Normalized());
    // Example: device {10,10,20,20} with grow 2 becomes {8,8,22,22}, and then inclusive
    // {8,8,21,21}. The max keeps a zero-width box from turning inside out.
    d = {d.Left - grow, d.Top - grow, d.Right + grow, d.Bottom + grow};
    // Bounds are inclusive.
    const TRect inc{d.Left, d.Top, std::max(d.Left, d.Right - 1), std::max(d.Top, d.Bottom - 1)};
    m_bounds = m_hasBounds ? m_bounds.Union(inc) : inc;
    m_hasBounds = true;
}

void TEmfRecorder::BoundsPoints(std::span<const TPoint> points, int32_t grow)
{
    if (points.empty()) {
        return;
    }
    const TRect r = PointsBox(points);
    // PointsBox is inclusive, while Bounds takes exclusive right and bottom edges, hence the +1
    // that Bounds later removes.
    Bounds({r.Left, r.Top, r.Right + 1, r.Bottom + 1}, grow);
}

uint32_t TEmfRecorder::NewHandle()
{
    // Freed handles are reused first, taking the most recently freed one.
    if (!m_freeHandles.empty()) {
        const uint32_t h = m_freeHandles.back();
        m_freeHandles.pop_back();
        return h;
    }
    // On reaching 0xFFFF handles, every cached object that is not selected now and not selected in
    // a saved state is deleted. Its cache entry goes too, so the same value is created again on
    // next use.
    if (m_nextHandle >= 0xFFFF) {
        // Too many distinct objects: free every one not selected now or in a saved state.
        std::vector<uint32_t> keep{m_written.Pen, m_written.Brush, m_written.Font};
        for (const TWritten& w : m_writtenStack) {
            keep.insert(keep.end(), {w.Pen, w.Brush, w.Font});
        }
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (std::find(keep.begin(), keep.end(), it->second) == keep.end()) {
                const size_t at = m_out.Begin(TEmr::EMR_DELETEOBJECT);
                m_out.U32(it->second);
                m_out.End(at);
                ++m_records;
                m_freeHandles.push_back(it->second);
                it = m_objects.erase(it);
            } else {
                ++it;
            }
        }
        // Everything still in use is selected somewhere, so no handle can be recovered.
        if (m_freeHandles.empty()) {
            throw EInvalidArgument("Too many drawing objects in one metafile");
        }
        // Recurses at most once, since the free list is now non-empty.
        return NewHandle();
    }
    return m_nextHandle++;
}

uint32_t TEmfRecorder::CachedObject(char kind, TEmr type, const std::vector<uint8_t>& body)
{
    // Objects are written once per distinct value; the key is the kind and the record's body.
    std::vector<uint8_t> key = body;
    // The kind byte keeps a pen and a font with identical body bytes from sharing a handle.
    key.insert(key.begin(), static_cast<uint8_t>(kind));
    if (auto it = m_objects.find(key); it != m_objects.end()) {
        return it->second;
    }
    // A new object record is the handle followed by the body, written only on a cache miss.
    const uint32_t h = NewHandle();
    const size_t at = m_out.Begin(type);
    m_out.U32(h);
    m_out.Bytes().insert(m_out.Bytes().end(), body.begin(), body.end());
    m_out.End(at);
    ++m_records;
    m_objects.emplace(std::move(key), h);
    return h;
}

uint32_t TEmfRecorder::PenHandle(const TSurfacePen& pen)
{
    TEmfWriter body;
    // LOGPEN layout: style, width as a point whose y is 0, and colour.
    body.U32(PenStyleCode(pen.Style));
    body.I32(pen.Width);
    body.I32(0);
    body.U32(static_cast<uint32_t>(Rgb(pen.Color)));
    return CachedObject('P', TEmr::EMR_CREATEPEN, body.Bytes());
}

uint32_t TEmfRecorder::BrushHandle(const TSurfaceBrush& brush)
{
    // The brush builds its own key because pattern brushes carry a DIB body. The key is 'B', the
    // style, the four colour bytes low byte first, and for pattern styles the pattern bytes.
    std::vector<uint8_t> key{'B', static_cast<uint8_t>(brush.Style)};
    const TColor c = Rgb(brush.Color);
    for (int i = 0; i < 4; ++i) {
        key.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
    const bool mono = brush.Style == TBrushStyle::bsMonoPattern;
    if (brush.Style == TBrushStyle::bsPattern || mono) {
        key.insert(key.end(), brush.Pattern.begin(), brush.Pattern.end());
    }
    if (auto it = m_objects.find(key); it != m_objects.end()) {
        return it->second;
    }
    const uint32_t h = NewHandle();
    if (brush.Style == TBrushStyle::bsPattern || mono) {
        // An 8 x 8 one-bit pattern whose 0 bits are the set bits of ours: a pattern brush in the
        // brush colour, or a mono brush, whose 0 bits take the text colour when it draws.
        TMonoBitmap bitmap;
        bitmap.Width = 8;
        bitmap.Height = 8;
        bitmap.RowBytes = 1;
        bitmap.Bits.assign(brush.Pattern.begin(), brush.Pattern.end());
        for (uint8_t& b : bitmap.Bits) {
            b = static_cast<uint8_t>(~b);
        }
        // Index 0 is the colour for 0 bits. After the inversion, our set bits therefore draw in
        // the brush colour (black for mono) and clear bits draw in white.
        bitmap.Colors = {mono ? clBlack : c, clWhite};
        std::vector<uint8_t> header, bits;
        EncodeDibMono(bitmap, header, bits);
        const size_t at =
                m_out.Begin(mono ? TEmr::EMR_CREATEMONOBRUSH : TEmr::EMR_CREATEDIBPATTERNBRUSHPT);
        m_out.U32(h);
        m_out.U32(static_cast<uint32_t>(TDibUsage::DIB_RGB_COLORS));
        // The DIB header offset of 32 is the 8-byte record header plus six 32-bit fields: handle,
        // usage, two offsets and two sizes. The bits follow right after the header.
        m_out.U32(32);
        m_out.U32(static_cast<uint32_t>(header.size()));
        m_out.U32(static_cast<uint32_t>(32 + header.size()));
        m_out.U32(static_cast<uint32_t>(bits.size()));
        m_out.Bytes().insert(m_out.Bytes().end(), header.begin(), header.end());
        m_out.Bytes().insert(m_out.Bytes().end(), bits.begin(), bits.end());
        m_out.End(at);
    } else {
        const size_t at = m_out.Begin(TEmr::EMR_CREATEBRUSHINDIRECT);
        m_out.U32(h);
        uint32_t style = 0, hatch = 0;
        // Fills style and hatch through its reference arguments.
        BrushStyleCode(brush.Style, style, hatch);
        m_out.U32(style);
        m_out.U32(static_cast<uint32_t>(c));
        m_out.U32(hatch);
        m_out.End(at);
    }
    ++m_records;
    m_objects.emplace(std::move(key), h);
    return h;
}

uint32_t TEmfRecorder::FontHandle(const TFontSpec& font)
{
    // LOGFONTW (MS-WMF 2.2.1.2 layout, UTF-16 face name).
    TEmfWriter body;
    // Five 32-bit fields, eight bytes and 32 UTF-16 units make 92 bytes. The zero tail below
    // brings the body to 320.
    body.I32(font.Height);
    body.I32(font.Width);
    body.I32(font.Escapement);
    body.I32(font.Orientation);
    body.I32(font.Weight);
    body.U8(font.Italic ? 1 : 0);
    body.U8(font.Underline ? 1 : 0);
    body.U8(font.StrikeOut ? 1 : 0);
    body.U8(font.Charset);
    body.U8(0); // OUT_DEFAULT_PRECIS
    body.U8(0); // CLIP_DEFAULT_PRECIS
    body.U8(0); // DEFAULT_QUALITY
    body.U8(static_cast<uint8_t>(font.Pitch));
    const std::u16string face = Utf8ToUtf16(font.Face);
    for (size_t i = 0; i < 32; ++i) {
        // At most 31 units of the face are written, so the 32nd unit is always a terminating zero.
        body.U16(i < 31 && i < face.size() ? face[i] : 0);
    }
    // The LogFontPanose tail (full name, style, version, ..., PANOSE), left empty: readers
    // expect the 320-byte form.
    for (int i = 0; i < 228; ++i) {
        body.U8(0);
    }
    return CachedObject('F', TEmr::EMR_EXTCREATEFONTINDIRECTW, body.Bytes());
}

void TEmfRecorder::Select(uint32_t& written, uint32_t handle)
{
    // Playback already has this object selected, so no record is needed.
    if (written == handle) {
        return;
    }
    const size_t at = m_out.Begin(TEmr::EMR_SELECTOBJECT);
    m_out.U32(handle);
    m_out.End(at);
    ++m_records;
    // Updating the cache here lets later calls skip identical selections.
    written = handle;
}

void TEmfRecorder::Sync(uint32_t what)
{
    CheckOpen();
    const TSurfaceState& s = State();
    // Writes a record holding one 32-bit value and counts it.
    auto u32 = [this](TEmr type, uint32_t v) {
        const size_t at = m_out.Begin(type);
        m_out.U32(v);
        m_out.End(at);
        ++m_records;
    };
    // what is a set of sy flags. Each block writes only on change and then updates m_written, so
    // calls with the same state produce no records.
    if ((what & syXForm) && !(m_written.Transform == s.Transform)) {
        const size_t at = m_out.Begin(TEmr::EMR_SETWORLDTRANSFORM);
        for (double v :
             {s.Transform.m11,
              s.Transform.m12,
              s.Transform.m21,
              s.Transform.m22,
              s.Transform.dx,
              s.Transform.dy}) {
            // The XFORM fields are stored as 32-bit floats in the order m11, m12, m21, m22, dx,
            // dy.
            m_out.F32(static_cast<float>(v));
        }
        m_out.End(at);
        ++m_records;
        m_written.Transform = s.Transform;
    }
    if (what & syPen) {
        Select(m_written.Pen, PenHandle(s.Pen));
        const uint32_t rop2 = Rop2Code(s.Pen.Mode);
        if (rop2 != m_written.Rop2) {
            u32(TEmr::EMR_SETROP2, rop2);
            m_written.Rop2 = rop2;
        }
    }
    if (what & syBrush) {
        Select(m_written.Brush, BrushHandle(s.Brush));
    }
    // Background mode and colour are synced for both brushes and text, since hatched brushes and
    // opaque text both paint the background.
    if ((what & (syBrush | syText)) && s.BkMode != m_written.BkMode) {
        u32(TEmr::EMR_SETBKMODE, BkModeCode(s.BkMode));
        m_written.BkMode = s.BkMode;
    }
    if ((what & (syBrush | syText)) && Rgb(s.BkColor) != m_written.BkColor) {
        u32(TEmr::EMR_SETBKCOLOR, static_cast<uint32_t>(Rgb(s.BkColor)));
        m_written.BkColor = Rgb(s.BkColor);
    }
    if (what & syFont) {
        Select(m_written.Font, FontHandle(s.Font));
    }
    // Mono brushes paint in the text colour.
    const bool textColor =
            (what & syText) || ((what & syBrush) && s.Brush.Style == TBrushStyle::bsMonoPattern);
    if (textColor && Rgb(s.TextColor) != m_written.TextColor) {
        u32(TEmr::EMR_SETTEXTCOLOR, static_cast<uint32_t>(Rgb(s.TextColor)));
        m_written.TextColor = Rgb(s.TextColor);
    }
    if (what & syText) {
        if (!(s.TextAlign == m_written.TextAlign)) {
            u32(TEmr::EMR_SETTEXTALIGN, TextAlignCode(s.TextAlign));
            m_written.TextAlign = s.TextAlign;
        }
    }
    if ((what & syFill) && s.PolyFillMode != m_written.FillMode) {
        u32(TEmr::EMR_SETPOLYFILLMODE, PolyFillModeCode(s.PolyFillMode));
        m_written.FillMode = s.PolyFillMode;
    }
    if ((what & syArc) && s.ArcDirection != m_written.ArcDirection) {
        u32(TEmr::EMR_SETARCDIRECTION, ArcDirectionCode(s.ArcDirection));
        m_written.ArcDirection = s.ArcDirection;
    }
}

// --- Hooks ---------------------------------------------------------------------------------

void TEmfRecorder::onSave()
{
    // The snapshot lets onRestore return m_written to what playback will have after the matching
    // RESTOREDC.
    Record(TEmr::EMR_SAVEDC);
    m_writtenStack.push_back(m_written);
}

void TEmfRecorder::onRestore(int32_t levels)
{
    CheckOpen();
    const size_t at = m_out.Begin(TEmr::EMR_RESTOREDC);
    // A negative count asks playback to restore that many levels relative to the current one.
    m_out.I32(-levels);
    m_out.End(at);
    ++m_records;
    // levels must be between 1 and the saved depth. For example, a depth of 3 and levels 1 give
    // keep 2: the most recent snapshot is restored and the stack shrinks to 2.
    const auto keep = m_writtenStack.size() - static_cast<size_t>(levels);
    const TPoint position = m_written.Position;
    m_written = m_writtenStack[keep];
    // The written position is carried over rather than taken from the snapshot.
    m_written.Position = position;
    m_writtenStack.resize(keep);
}

void TEmfRecorder::onIntersectClipRect(const TRect& rect)
{
    // Clip rectangles are in logical units and are transformed at playback, so the transform must
    // be current first.
    Sync(syXForm);
    Record(TEmr::EMR_INTERSECTCLIPRECT, rect);
}

void TEmfRecorder::onExcludeClipRect(const TRect& rect)
{
    Sync(syXForm);
    Record(TEmr::EMR_EXCLUDECLIPRECT, rect);
}

void TEmfRecorder::onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
{
    CheckOpen();
    const size_t at = m_out.Begin(TEmr::EMR_EXTSELECTCLIPRGN);
    const uint32_t modeCode = RegionModeCode(mode);
    // An empty list writes a zero region size and no region data.
    if (deviceRects.empty()) {
        m_out.U32(0);
        m_out.U32(modeCode);
    } else {
        // The region size is the 32-byte region header plus 16 bytes per rectangle. Two rectangles
        // give 64 + 32 = 96.
        m_out.U32(static_cast<uint32_t>(32 + 16 * deviceRects.size()));
        m_out.U32(modeCode);
        TRect box = deviceRects[0];
        for (const TRect& r : deviceRects) {
            box = box.Union(r);
        }
        // The region header: its own size 32, the type, the rectangle count, the rectangle bytes
        // and the bounding box, followed by the rectangles.
        m_out.U32(32);
        m_out.U32(kRegionDataRectangles);
        m_out.U32(static_cast<uint32_t>(deviceRects.size()));
        m_out.U32(static_cast<uint32_t>(16 * deviceRects.size()));
        WriteRect(box);
        for (const TRect& r : deviceRects) {
            WriteRect(r);
        }
    }
    m_out.End(at);
    ++m_records;
}

void TEmfRecorder::onSelectClipPath(TRegionMode mode)
{
    CheckOpen();
    const size_t at = m_out.Begin(TEmr::EMR_SELECTCLIPPATH);
    m_out.U32(RegionModeCode(mode));
    m_out.End(at);
    ++m_records;
}

void TEmfRecorder::onMoveTo(TPoint)
{
    // Written lazily by the next call that starts from the current position.
}

void TEmfRecorder::onLineTo(TPoint from, TPoint to)
{
    Sync(syXForm | syPen);
    // A MOVETOEX is written only when playback's current position is not already at from.
    if (!(m_written.Position == from)) {
        RecordPoint(TEmr::EMR_MOVETOEX, from);
    }
    RecordPoint(TEmr::EMR_LINETO, to);
    m_written.Position = to;
    // Both end points, grown by the pen margin, extend the bounds.
    BoundsPoints(std::array<TPoint, 2>{from, to}, PenGrow());
}

void TEmfRecorder::onRectangle(const TRect& box)
{
    Sync(syXForm | syPen | syBrush);
    Record(TEmr::EMR_RECTANGLE, box);
    Bounds(box, PenGrow());
}

void TEmfRecorder::onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight)
{
    Sync(syXForm | syPen | syBrush);
    CheckOpen();
    const size_t at = m_out.Begin(TEmr::EMR_ROUNDRECT);
    WriteRect(box);
    m_out.I32(cornerWidth);
    m_out.I32(cornerHeight);
    m_out.End(at);
    ++m_records;
    Bounds(box, PenGrow());
}

void TEmfRecorder::onEllipse(const TRect& box)
{
    Sync(syXForm | syPen | syBrush);
    Record(TEmr::EMR_ELLIPSE, box);
    Bounds(box, PenGrow());
}

void TEmfRecorder::onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end)
{
    // Chords and pies fill, so the brush is synced too, and the arc direction decides which part
    // of the ellipse is drawn.
    Sync(syXForm | syPen | syBrush | syArc);
    const TEmr type = kind == TArcKind::akArc     ? TEmr::EMR_ARC
                      : kind == TArcKind::akArcTo ? TEmr::EMR_ARCTO
                      : kind == TArcKind::akChord ? TEmr::EMR_CHORD
                                                  : TEmr::EMR_PIE;
    // ARCTO draws a line from the current position first, so that position must be in the stream.
    if (kind == TArcKind::akArcTo && !(m_written.Position == CurrentPosition())) {
        RecordPoint(TEmr::EMR_MOVETOEX, CurrentPosition());
    }
    CheckOpen();
    const size_t at = m_out.Begin(type);
    WriteRect(box);
    m_out.I32(start.x);
    m_out.I32(start.y);
    m_out.I32(end.x);
    m_out.I32(end.y);
    m_out.End(at);
    ++m_records;
    if (kind == TArcKind::akArcTo) {
        // Playback computes the end point itself; write the next position again.
        m_written.Position = {INT32_MIN, INT32_MIN};
    }
    // The whole ellipse box is used, which covers any arc of it.
    Bounds(box, PenGrow());
}

void TEmfRecorder::onPoly(
        TPolyKind kind,
        TPoint from,
        std::span<const TPoint> points,
        std::span<const int32_t> counts)
{
    // Only polygons fill, so only they need the brush and fill mode.
    Sync(syXForm | syPen | (kind == TPolyKind::pkPolygon ? syBrush | syFill : 0));
    CheckOpen();
    if ((kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo)
        && !(m_written.Position == from)) {
        RecordPoint(TEmr::EMR_MOVETOEX, from);
    }
    // 16-bit records when every coordinate fits, as the platform writes them.
    bool small = true;
    for (TPoint p : points) {
        // Every point must fit in 16 bits for the short record form. One point outside that range
        // makes the whole record use 32-bit coordinates.
        small = small && p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767;
    }
    const TRect box = PointsBox(points);
    // A single figure uses the plain form with one point count. The To and Bezier kinds ignore
    // counts.
    const bool many = counts.size() > 1;
    TEmr type{};
    switch (kind) {
    case TPolyKind::pkPolyline:
        type = many ? (small ? TEmr::EMR_POLYPOLYLINE16 : TEmr::EMR_POLYPOLYLINE)
                    : (small ? TEmr::EMR_POLYLINE16 : TEmr::EMR_POLYLINE);
        break;
    case TPolyKind::pkPolygon:
        type = many ? (small ? TEmr::EMR_POLYPOLYGON16 : TEmr::EMR_POLYPOLYGON)
                    : (small ? TEmr::EMR_POLYGON16 : TEmr::EMR_POLYGON);
        break;
    case TPolyKind::pkPolylineTo:
        type = small ? TEmr::EMR_POLYLINETO16 : TEmr::EMR_POLYLINETO;
        break;
    case TPolyKind::pkPolyBezier:
        type = small ? TEmr::EMR_POLYBEZIER16 : TEmr::EMR_POLYBEZIER;
        break;
    case TPolyKind::pkPolyBezierTo:
        type = small ? TEmr::EMR_POLYBEZIERTO16 : TEmr::EMR_POLYBEZIERTO;
        break;
    }
    const size_t at = m_out.Begin(type);
    WriteRect(box);
    if (many) {
        // The poly-poly form holds the figure count, the total point count, then one count per
        // figure, then the points.
        m_out.U32(static_cast<uint32_t>(counts.size()));
        m_out.U32(static_cast<uint32_t>(points.size()));
        for (int32_t c : counts) {
            m_out.U32(static_cast<uint32_t>(c));
        }
    } else {
        m_out.U32(static_cast<uint32_t>(points.size()));
    }
    for (TPoint p : points) {
        if (small) {
            // Casting to 16 bits keeps the two's-complement bits, so -1 is stored as 0xFFFF and
            // read back as -1.
            m_out.U16(static_cast<uint16_t>(p.x));
            m_out.U16(static_cast<uint16_t>(p.y));
        } else {
            m_out.I32(p.x);
            m_out.I32(p.y);
        }
    }
    m_out.End(at);
    ++m_records;
    // Only the To variants move the current position, to their last point.
    if (kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo) {
        m_written.Position = points.back();
    }
    BoundsPoints(points, PenGrow());
}

void TEmfRecorder::onPolyDraw(
        TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types)
{
    Sync(syXForm | syPen);
    if (!(m_written.Position == from)) {
        RecordPoint(TEmr::EMR_MOVETOEX, from);
    }
    // points must not be empty, and types holds one type byte per point after the 32-bit points.
    const TRect box = PointsBox(points);
    const size_t at = m_out.Begin(TEmr::EMR_POLYDRAW);
    WriteRect(box);
    m_out.U32(static_cast<uint32_t>(points.size()));
    for (TPoint p : points) {
        m_out.I32(p.x);
        m_out.I32(p.y);
    }
    for (uint8_t t : types) {
        m_out.U8(t);
    }
    m_out.End(at);
    ++m_records;
    m_written.Position = points.back();
    BoundsPoints(points, PenGrow());
}

void TEmfRecorder::onSetPixel(TPoint at, TColor color)
{
    Sync(syXForm);
    CheckOpen();
    const size_t rec = m_out.Begin(TEmr::EMR_SETPIXELV);
    m_out.I32(at.x);
    m_out.I32(at.y);
    m_out.U32(static_cast<uint32_t>(Rgb(color)));
    m_out.End(rec);
    ++m_records;
    // A one-pixel logical rectangle with no margin.
    Bounds({at.x, at.y, at.x + 1, at.y + 1}, 0);
}

void TEmfRecorder::onPatBlt(const TRect& rect, TRasterOp rop)
{
    Sync(syXForm | syBrush);
    CheckOpen();
    // BITBLT without a source bitmap (MS-EMF 2.3.1.2).
    const size_t at = m_out.Begin(TEmr::EMR_BITBLT);
    // The bounds field holds the device rectangle in inclusive form, while the destination is
    // written in logical units.
    Bounds(rect, 0);
    const TRect d = DeviceBounds(rect);
    WriteRect({d.Left, d.Top, d.Right - 1, d.Bottom - 1});
    m_out.I32(rect.Left);
    m_out.I32(rect.Top);
    m_out.I32(rect.Width());
    m_out.I32(rect.Height());
    m_out.U32(TernaryRopCode(rop, true));
    // The source origin is zero, followed by an identity source transform of six floats.
    m_out.I32(0);
    m_out.I32(0);
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {
        m_out.F32(v);
    }
    for (int i = 0; i < 6; ++i) {
        m_out.U32(0); // background colour, usage, no bitmap
    }
    m_out.End(at);
    ++m_records;
}

void TEmfRecorder::onBeginPath()
{
    Sync(syXForm);
    Record(TEmr::EMR_BEGINPATH);
}

void TEmfRecorder::onEndPath()
{
    Record(TEmr::EMR_ENDPATH);
}

void TEmfRecorder::onAbortPath()
{
    Record(TEmr::EMR_ABORTPATH);
}

void TEmfRecorder::onCloseFigure()
{
    Record(TEmr::EMR_CLOSEFIGURE);
}

void TEmfRecorder::onPaintPath(TPathPaint paint)
{
    Sync(syXForm | syPen | syBrush | syFill);
    // The path's extent is not tracked, so the record's rectangle carries the bounds so far and
    // the file bounds grow to the whole surface.
    const TRect all = m_hasBounds ? m_bounds : TRect{};
    Record(paint == TPathPaint::ppFill     ? TEmr::EMR_FILLPATH
           : paint == TPathPaint::ppStroke ? TEmr::EMR_STROKEPATH
                                           : TEmr::EMR_STROKEANDFILLPATH,
           all);
    // The whole surface in logical units, mapped like any other box.
    Bounds({0, 0, m_width, m_height}, 0);
}

void TEmfRecorder::onTextOut(
        TPoint at,
        std::u16string_view text,
        std::span<const int32_t> advances,
        TTextOutOption options,
        const TRect& rect)
{
    Sync(syXForm | syFont | syText);
    CheckOpen();
    // Text moves from the current position only when its alignment updates it.
    if (State().TextAlign.UpdateCP && !(m_written.Position == at)) {
        RecordPoint(TEmr::EMR_MOVETOEX, at);
    }
    // EXTTEXTOUTW (MS-EMF 2.3.5.8) with an EmrText and its Dx array.
    const TTextMetrics& tm = SelectedFont().Metrics();
    int64_t width = 0;
    for (int32_t a : advances) {
        width += a;
    }
    // The sum of the advances estimates the text width, and a negative sum counts as 0.
    const auto w = static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX / 2));
    // The box spans the width and the font height on each side of at, so it covers any alignment.
    // For example, advances 10, 12 and 8 give w = 30; at (100,50) with height 16 the box is
    // {70,34,131,67}.
    TRect box{at.x - w, at.y - tm.Height, at.x + w + 1, at.y + tm.Height + 1};
    if (HasOption(options, TTextOutOption::tooOpaque)) {
        box = {std::min(box.Left, rect.Left),
               std::min(box.Top, rect.Top),
               std::max(box.Right, rect.Right),
               std::max(box.Bottom, rect.Bottom)};
    }
    Bounds(box, 0);
    const TRect d = DeviceBounds(box);
    const size_t start = m_out.Begin(TEmr::EMR_EXTTEXTOUTW);
    WriteRect({d.Left, d.Top, d.Right - 1, d.Bottom - 1});
    // Compatible mode when the transform is the identity, advanced mode otherwise.
    m_out.U32(static_cast<uint32_t>(
            State().Transform.IsIdentity() ? TGraphicsMode::GM_COMPATIBLE
                                           : TGraphicsMode::GM_ADVANCED));
    // Zero x and y scales.
    m_out.F32(0);
    m_out.F32(0);
    m_out.I32(at.x);
    m_out.I32(at.y);
    m_out.U32(static_cast<uint32_t>(text.size()));
    // The string offset is the 36 bytes before the text structure (header 8, bounds 16, mode and
    // two scales 12) plus its 40 bytes, giving 76.
    const uint32_t offString = 76;
    // The string bytes are rounded up to 4. Three characters give 6 bytes, rounded to 8, so the Dx
    // array starts at 84.
    const uint32_t stringBytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
    m_out.U32(offString);
    const uint32_t fOptions = TextOutOptionCode(options);
    m_out.U32(fOptions);
    // The clipping or opaque rectangle is written only when an option uses it; otherwise an empty
    // rectangle is written.
    if (fOptions != 0) {
        WriteRect(rect);
    } else {
        WriteRect({0, 0, -1, -1});
    }
    m_out.U32(offString + stringBytes);
    for (char16_t c : text) {
        m_out.U16(c);
    }
    // Aligns the Dx array to the offset written above.
    m_out.Pad4();
    for (int32_t a : advances) {
        m_out.I32(a);
    }
    m_out.End(start);
    ++m_records;
}

void TEmfRecorder::WriteBitmap(
        const TRect& dest, const TSurfaceBitmap& bitmap, const TRect& src, uint32_t rop, bool alpha)
{
    std::vector<uint8_t> header, bits;
    EncodeDib32(bitmap, src, alpha, header, bits);
    // The bounds are added once, for either route below.
    Bounds(dest, 0);
    const TRect d = DeviceBounds(dest);
    if (alpha) {
        // A comment record of our own (MS-EMF 2.3.3.1) holds the exact picture with its alpha
        // channel; our player draws it and skips the opaque STRETCHDIBITS that follows, which
        // every other reader (the PDF translator among them) draws instead.
        const size_t at = m_out.Begin(TEmr::EMR_GDICOMMENT);
        // The data size is written as 0 here and filled in by PutU32 once the payload length is
        // known.
        const size_t sizeAt = m_out.Size();
        m_out.U32(0);
        const size_t dataStart = m_out.Size();
        for (char c : kEmfAlphaCommentTag) {
            m_out.U8(static_cast<uint8_t>(c));
        }
        // The destination is stored in logical units as x, y, width and height, followed by the
        // header size, the bits size and the two byte blocks.
        m_out.I32(dest.Left);
        m_out.I32(dest.Top);
        m_out.I32(dest.Width());
        m_out.I32(dest.Height());
        m_out.U32(static_cast<uint32_t>(header.size()));
        m_out.U32(static_cast<uint32_t>(bits.size()));
        m_out.Bytes().insert(m_out.Bytes().end(), header.begin(), header.end());
        m_out.Bytes().insert(m_out.Bytes().end(), bits.begin(), bits.end());
        m_out.PutU32(sizeAt, static_cast<uint32_t>(m_out.Size() - dataStart));
        m_out.End(at);
        ++m_records;
        // The fallback copy is encoded without alpha and always drawn with SRCCOPY.
        EncodeDib32(bitmap, src, false, header, bits);
        rop = static_cast<uint32_t>(TTernaryRop::SRCCOPY);
    }
    {
        // STRETCHDIBITS (MS-EMF 2.3.1.7) of the whole encoded source.
        const size_t at = m_out.Begin(TEmr::EMR_STRETCHDIBITS);
        WriteRect({d.Left, d.Top, d.Right - 1, d.Bottom - 1});
        m_out.I32(dest.Left);
        m_out.I32(dest.Top);
        // The source origin is 0 because EncodeDib32 encodes only src.
        m_out.I32(0);
        m_out.I32(0);
        m_out.I32(src.Width());
        m_out.I32(src.Height());
        // The header offset of 80 is 8 header bytes, 16 of bounds, six 32-bit position and size
        // fields, six offset, size, usage and ROP fields, and the destination width and height.
        // The bits follow the header.
        m_out.U32(80);
        m_out.U32(static_cast<uint32_t>(header.size()));
        m_out.U32(static_cast<uint32_t>(80 + header.size()));
        m_out.U32(static_cast<uint32_t>(bits.size()));
        m_out.U32(static_cast<uint32_t>(TDibUsage::DIB_RGB_COLORS));
        m_out.U32(rop);
        m_out.I32(dest.Width());
        m_out.I32(dest.Height());
        m_out.Bytes().insert(m_out.Bytes().end(), header.begin(), header.end());
        m_out.Bytes().insert(m_out.Bytes().end(), bits.begin(), bits.end());
        m_out.End(at);
    }
    ++m_records;
}

void TEmfRecorder::onDrawBitmap(
        const TRect& dest,
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        TRasterOp rop,
        TColor transparent)
{
    Sync(syXForm);
    CheckOpen();
    // An empty source draws nothing and adds no bounds.
    if (src.IsEmpty()) {
        return;
    }
    if (transparent != clNone) {
        // The transparent colour becomes alpha 0 in a copy.
        TSurfaceBitmap copy = bitmap;
        const TColor t = ColorToRGB(transparent);
        // Only fully opaque pixels of exactly the transparent colour match the key and become 0.
        const uint32_t key = 0xFF000000u | (uint32_t{GetRValue(t)} << 16)
                             | (uint32_t{GetGValue(t)} << 8) | GetBValue(t);
        for (uint32_t& p : copy.Pixels) {
            if (p == key) {
                p = 0;
            }
        }
        // A ROP of 0 is replaced with SRCCOPY inside WriteBitmap.
        WriteBitmap(dest, copy, src, 0, true);
        return;
    }
    WriteBitmap(
            dest,
            bitmap,
            src,
            TernaryRopCode(rop, false),
            bitmap.HasAlpha && rop == TRasterOp::ropCopy);
}

void TEmfRecorder::onDrawMonoBitmap(
        const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop)
{
    Sync(syXForm);
    CheckOpen();
    // An empty bitmap draws nothing and adds no bounds.
    if (bitmap.Width <= 0 || bitmap.Height <= 0) {
        return;
    }
    const TColor c0 = Rgb(bitmap.Colors[0]);
    const TColor c1 = Rgb(bitmap.Colors[1]);
    const TColor t = transparent == clNone ? clNone : Rgb(transparent);
    uint32_t recordRop = TernaryRopCode(rop, false);
    if (t != clNone) {
        // For example, with colours black and white, transparent white and a copy: ANDing leaves
        // the destination under white bits and turns it black under black bits, so no alpha is
        // needed.
        if (rop == TRasterOp::ropCopy && t == clWhite && (c0 == clWhite || c1 == clWhite)
            && (c0 == clBlack || c1 == clBlack)) {
            // Black ink on a transparent white background is an AND with the destination.
            recordRop = static_cast<uint32_t>(TTernaryRop::SRCAND);
        } else {
            // Any other transparency goes through the alpha route.
            TSurfaceBitmap colour;
            colour.Width = bitmap.Width;
            colour.Height = bitmap.Height;
            colour.HasAlpha = true;
            colour.Pixels.resize(
                    static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height));
            for (int32_t y = 0; y < bitmap.Height; ++y) {
                for (int32_t x = 0; x < bitmap.Width; ++x) {
                    // Each bit picks its colour, and pixels of the transparent colour become 0,
                    // which is fully transparent.
                    const TColor c = bitmap.Bit(x, y) ? c1 : c0;
                    colour
                            .Pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width)
                                    + static_cast<size_t>(x)] =
                            c == t ? 0u
                                   : 0xFF000000u | (uint32_t{GetRValue(c)} << 16)
                                             | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
                }
            }
            WriteBitmap(dest, colour, {0, 0, bitmap.Width, bitmap.Height}, 0, true);
            return;
        }
    }
    std::vector<uint8_t> header, bits;
    EncodeDibMono(bitmap, header, bits);
    Bounds(dest, 0);
    const TRect d = DeviceBounds(dest);
    const size_t at = m_out.Begin(TEmr::EMR_STRETCHDIBITS);
    WriteRect({d.Left, d.Top, d.Right - 1, d.Bottom - 1});
    m_out.I32(dest.Left);
    m_out.I32(dest.Top);
    m_out.I32(0);
    m_out.I32(0);
    m_out.I32(bitmap.Width);
    m_out.I32(bitmap.Height);
    // The same 80-byte layout as in WriteBitmap, with the mono DIB as the source.
    m_out.U32(80);
    m_out.U32(static_cast<uint32_t>(header.size()));
    m_out.U32(static_cast<uint32_t>(80 + header.size()));
    m_out.U32(static_cast<uint32_t>(bits.size()));
    m_out.U32(static_cast<uint32_t>(TDibUsage::DIB_RGB_COLORS));
    m_out.U32(recordRop);
    m_out.I32(dest.Width());
    m_out.I32(dest.Height());
    m_out.Bytes().insert(m_out.Bytes().end(), header.begin(), header.end());
    m_out.Bytes().insert(m_out.Bytes().end(), bits.begin(), bits.end());
    m_out.End(at);
    ++m_records;
}

// PlayEnhMetafile draws through this recorder's own hooks, so the nested records are encoded again
// with this file's handles and bounds. The header notes that the target's state is saved before
// playing and restored after.
void TEmfRecorder::onPlayMetafile(const TMetafile& metafile, const TXForm& placement)
{
    // A nested metafile is recorded as its drawing, played onto this recorder.
    PlayEnhMetafile(*this, metafile.Bytes, placement);
}

} // namespace dav::gdi
