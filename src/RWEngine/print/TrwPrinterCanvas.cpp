/*
 * Records a printed page as a sequence of pieces for the job's encoder. BeginPage stores the
 * sheet, opens an EMF recorder and resets the drawing state. Every drawing call goes through
 * Target, which pushes the surface's current pen, brush, font, text settings and transform (moved
 * by the origin) into the recorder before drawing. AddRaw and EndPage call CutDrawing to close the
 * current recorder into a drawing item, so drawings and raw bytes keep their order in m_items.
 * Saves and clip state are carried across a cut from what the surface itself tracks.
 */
#include "RWEngine/print/TrwPrinterCanvas.h"

#include "QvClasses/Exceptions.h"
#include "platform/gdi/EmfRecorder.h"

namespace dav {

// Until BeginPage supplies the sheet's device, the surface reports this fixed raster printer
// device.
TrwPrinterCanvas::TrwPrinterCanvas()
    : TSurfaceBase(TDeviceInfo{TDeviceTechnology::dtRasterPrinter, 600, 600})
{}

TrwPrinterCanvas::~TrwPrinterCanvas() = default;

void TrwPrinterCanvas::BeginPage(const TrwSheetSetup& sheet)
{
    m_sheet = sheet;
    // Drawing code culls what falls outside the device; pages are placed on the whole sheet
    // (SetOrigin), so the whole sheet counts as drawable.
    TDeviceInfo device = sheet.Device;
    device.Width = device.PhysicalWidth;
    device.Height = device.PhysicalHeight;
    // Only the surface's device gets the physical size; m_sheet keeps the printable Width and
    // Height that NewRecorder sizes the recorder by.
    SetDeviceInfo(device);
    m_items.clear();
    NewRecorder();
    // Runs after NewRecorder, so m_recorder is set and Refresh also cuts to a fresh recorder with
    // no clip.
    Refresh();
}

TrwRecordedPage TrwPrinterCanvas::EndPage()
{
    if (!PageOpen()) {
        throw ErwPrinter("Printer is not currently printing");
    }
    // Closes the last piece into m_items; CutDrawing opens another recorder, which the reset then
    // drops so PageOpen turns false.
    CutDrawing();
    m_recorder.reset();
    TrwRecordedPage page{m_sheet, std::move(m_items)};
    // A moved-from vector is valid but unspecified; clearing it guarantees the next page starts
    // empty.
    m_items.clear();
    return page;
}

void TrwPrinterCanvas::AddRaw(std::string_view bytes)
{
    if (!PageOpen()) {
        throw ErwPrinter("Printer is not currently printing");
    }
    // Empty input neither cuts the drawing nor adds an item.
    if (bytes.empty()) {
        return;
    }
    // Cutting first places the bytes after everything drawn so far.
    CutDrawing();
    // Each piece stays one piece: it reaches the printer as one write.
    m_items.push_back({nullptr, std::string(bytes)});
}

void TrwPrinterCanvas::Refresh()
{
    // Pops the surface's own save stack.
    while (SaveDepth() > 0) {
        Restore();
    }
    SetPen({});
    SetBrush({});
    SetFont({});
    SetTextColor(clBlack);
    SetBkColor(clWhite);
    SetBkMode(TBkMode::bkOpaque);
    SetTextAlign({});
    SetPolyFillMode(TPolyFillMode::pfAlternate);
    SetArcDirection(TArcDirection::adCounterClockwise);
    SetWorldTransform({});
    MutableState().HasClip = false;
    MutableState().ClipBounds = {};
    m_origin = {};
    // Without a page, only the surface's state is reset.
    if (m_recorder) {
        // A fresh piece: nothing of the old state is left in it.
        CutDrawing();
    }
}

void TrwPrinterCanvas::NewRecorder()
{
    // Width, Height and resolution are clamped to at least 1, so a sheet with zero values still
    // gets a usable recorder.
    const TDeviceInfo& d = m_sheet.Device;
    m_recorder = std::make_unique<gdi::TEmfRecorder>(
            std::max(d.Width, 1), std::max(d.Height, 1), std::max(d.PixelsPerInchX, 1));
    // The clip, as far as this surface knows it (its bounds), carries over into the new piece.
    if (State().HasClip) {
        const TRect bounds = State().ClipBounds;
        // HasClip is false just after Refresh, so a page's first recorder starts unclipped.
        m_recorder->SelectClipRegion(std::span(&bounds, 1), TRegionMode::rmCopy);
    }
}

void TrwPrinterCanvas::CutDrawing()
{
    // A recorder with at most one record holds no drawing and is finished without being kept.
    if (m_recorder->RecordCount() > 1) {
        TMetafilePtr drawing = m_recorder->Finish();
        // Drawings whose bounds have Right less than Left are dropped.
        if (drawing->Bounds.Right >= drawing->Bounds.Left) {
            m_items.push_back({std::move(drawing), {}});
        }
    } else {
        m_recorder->Finish();
    }
    // Each cut leaves a fresh recorder, so m_recorder is non-null whenever a page is open.
    NewRecorder();
}

IDrawingSurface& TrwPrinterCanvas::Target()
{
    // Every drawing callback except onMoveTo reaches this check through Target, so they throw
    // outside a page.
    if (!PageOpen()) {
        throw ErwPrinter("Printer is not currently printing");
    }
    // The full state is re-sent on each call because a recorder opened by a cut starts from
    // defaults.
    gdi::TEmfRecorder& r = *m_recorder;
    const TSurfaceState& s = State();
    r.SetPen(s.Pen);
    r.SetBrush(s.Brush);
    r.SetFont(s.Font);
    r.SetTextColor(s.TextColor);
    r.SetBkColor(s.BkColor);
    r.SetBkMode(s.BkMode);
    // The position of text is resolved by this surface; the recorder draws where it is told.
    TTextAlign align = s.TextAlign;
    // The surface works out the text position itself, so the recorder must not also advance a
    // current position.
    align.UpdateCP = false;
    r.SetTextAlign(align);
    r.SetPolyFillMode(s.PolyFillMode);
    r.SetArcDirection(s.ArcDirection);
    r.SetWorldTransform(TXForm::Compose(s.Transform, TXForm::Translation(m_origin.x, m_origin.y)));
    return r;
}

void TrwPrinterCanvas::onSave()
{
    // Without a page there is no recorder; the surface keeps its own save stack.
    if (PageOpen()) {
        m_recorder->Save();
    }
}

void TrwPrinterCanvas::onRestore(int32_t levels)
{
    if (!PageOpen()) {
        return;
    }
    // Example: levels 2 with recorder depth 3 restores two levels in the recorder.
    if (m_recorder->SaveDepth() >= levels) {
        m_recorder->Restore(-levels);
        return;
    }
    // The saves were made in an earlier piece: bring the clip back from what this surface knows.
    while (m_recorder->SaveDepth() > 0) {
        m_recorder->Restore();
    }
    if (State().HasClip) {
        const TRect bounds = State().ClipBounds;
        m_recorder->SelectClipRegion(std::span(&bounds, 1), TRegionMode::rmCopy);
    } else {
        m_recorder->ResetClip();
    }
}

void TrwPrinterCanvas::onIntersectClipRect(const TRect& rect)
{
    Target().IntersectClipRect(rect);
}

void TrwPrinterCanvas::onExcludeClipRect(const TRect& rect)
{
    Target().ExcludeClipRect(rect);
}

void TrwPrinterCanvas::onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
{
    Target().SelectClipRegion(deviceRects, mode);
}

void TrwPrinterCanvas::onSelectClipPath(TRegionMode mode)
{
    Target().SelectClipPath(mode);
}

void TrwPrinterCanvas::onMoveTo(TPoint to)
{
    // Ignored rather than thrown when no page is open.
    if (PageOpen()) {
        Target().MoveTo(to.x, to.y);
    }
}

void TrwPrinterCanvas::onLineTo(TPoint from, TPoint to)
{
    IDrawingSurface& t = Target();
    // A piece opened by a cut starts at a default position, so the start point is set only when it
    // differs.
    if (!(t.CurrentPosition() == from)) {
        t.MoveTo(from.x, from.y);
    }
    t.LineTo(to.x, to.y);
}

void TrwPrinterCanvas::onRectangle(const TRect& box)
{
    Target().Rectangle(box);
}

void TrwPrinterCanvas::onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight)
{
    Target().RoundRect(box, cornerWidth, cornerHeight);
}

void TrwPrinterCanvas::onEllipse(const TRect& box)
{
    Target().Ellipse(box);
}

void TrwPrinterCanvas::onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end)
{
    IDrawingSurface& t = Target();
    switch (kind) {
    case TArcKind::akArc:
        t.Arc(box, start, end);
        break;
    case TArcKind::akArcTo:
        t.ArcTo(box, start, end);
        break;
    case TArcKind::akChord:
        t.Chord(box, start, end);
        break;
    case TArcKind::akPie:
        t.Pie(box, start, end);
        break;
    }
}

void TrwPrinterCanvas::onPoly(
        TPolyKind kind,
        TPoint from,
        std::span<const TPoint> points,
        std::span<const int32_t> counts)
{
    IDrawingSurface& t = Target();
    if (!(t.CurrentPosition() == from)) {
        t.MoveTo(from.x, from.y);
    }
    // With more than one count, every kind except pkPolygon is drawn as PolyPolyline.
    if (counts.size() > 1) {
        if (kind == TPolyKind::pkPolygon) {
            t.PolyPolygon(points, counts);
        } else {
            t.PolyPolyline(points, counts);
        }
        return;
    }
    switch (kind) {
    case TPolyKind::pkPolyline:
        t.Polyline(points);
        break;
    case TPolyKind::pkPolylineTo:
        t.PolylineTo(points);
        break;
    case TPolyKind::pkPolygon:
        t.Polygon(points);
        break;
    case TPolyKind::pkPolyBezier:
        t.PolyBezier(points);
        break;
    case TPolyKind::pkPolyBezierTo:
        t.PolyBezierTo(points);
        break;
    }
}

void TrwPrinterCanvas::onPolyDraw(
        TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types)
{
    IDrawingSurface& t = Target();
    if (!(t.CurrentPosition() == from)) {
        t.MoveTo(from.x, from.y);
    }
    t.PolyDraw(points, types);
}

void TrwPrinterCanvas::onSetPixel(TPoint at, TColor color)
{
    Target().SetPixel(at.x, at.y, color);
}

void TrwPrinterCanvas::onPatBlt(const TRect& rect, TRasterOp rop)
{
    Target().PatBlt(rect, rop);
}

void TrwPrinterCanvas::onBeginPath()
{
    Target().BeginPath();
}

void TrwPrinterCanvas::onEndPath()
{
    Target().EndPath();
}

void TrwPrinterCanvas::onAbortPath()
{
    Target().AbortPath();
}

void TrwPrinterCanvas::onCloseFigure()
{
    Target().CloseFigure();
}

void TrwPrinterCanvas::onPaintPath(TPathPaint paint)
{
    IDrawingSurface& t = Target();
    switch (paint) {
    case TPathPaint::ppFill:
        t.FillPath();
        break;
    case TPathPaint::ppStroke:
        t.StrokePath();
        break;
    case TPathPaint::ppStrokeAndFill:
        t.StrokeAndFillPath();
        break;
    }
}

void TrwPrinterCanvas::onTextOut(
        TPoint at,
        std::u16string_view text,
        std::span<const int32_t> advances,
        TTextOutOption options,
        const TRect& rect)
{
    Target().TextOut(at.x, at.y, text, advances, options, &rect);
}

void TrwPrinterCanvas::onDrawBitmap(
        const TRect& dest,
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        TRasterOp rop,
        TColor transparent)
{
    Target().DrawBitmap(dest, bitmap, src, rop, transparent);
}

void TrwPrinterCanvas::onDrawMonoBitmap(
        const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop)
{
    Target().DrawMonoBitmap(dest, bitmap, transparent, rop);
}

void TrwPrinterCanvas::onPlayMetafile(const TMetafile& metafile, const TXForm& placement)
{
    IDrawingSurface& t = Target();
    const auto at = TPoint{Round(placement.dx), Round(placement.dy)};
    // Equal scales with no rotation or shear need only an offset and one scale factor.
    if (placement.m11 == placement.m22 && placement.m12 == 0 && placement.m21 == 0) {
        t.PlayMetafile(metafile, at, placement.m11);
        return;
    }
    // Example: m11 2, m22 1, metafile 100 by 50, dx 10, dy 20 gives the box {10, 20, 210, 70};
    // only m11 and m22 size it.
    t.StretchMetafile(
            metafile,
            {at.x,
             at.y,
             at.x + Round(placement.m11 * metafile.Width),
             at.y + Round(placement.m22 * metafile.Height)});
}

} // namespace dav
