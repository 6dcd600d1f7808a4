/*
 * Draws the surface operations into a Cairo RGB24 image held by the TImpl canvas. Clip and state
 * calls map onto Cairo save, restore and clip, and each one calls ClipChanged on the canvas.
 * Shapes build a Cairo path in logical coordinates through m_impl->Logical(Transform). Inside a
 * path bracket (InPath) they only add to that path; otherwise they go through Figure, FillPath and
 * StrokePath. Cosmetic pens are rasterised by LinePixels into spans that m_impl->Spans writes,
 * while wide pens are stroked by Cairo. Axis-aligned bitmaps and solid PatBlt write pixels
 * directly between cairo_surface_flush and cairo_surface_mark_dirty; other cases are sampled by
 * Cairo.
 */
#include "platform/gdi/RasterSurface.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/RasterBlit.h"
#include "platform/gdi/RasterCanvas.h"
#include "platform/gdi/RasterLines.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace dav::gdi {

using namespace raster;

namespace {

// Used for arc angles in radians and to turn the font escapement, given in tenths of a degree,
// into radians.
constexpr double kPi = 3.14159265358979323846;

// Builds an 8x8 one-bit hatch tile, one byte per row, where bit 7 is the leftmost pixel (this is
// how SetBrushSource reads it). Styles that are not hatches give an all-zero tile. For example,
// bsDiagCross on row 2 gives 0x20 | 0x04 = 0x24, which sets columns 2 and 5.
std::array<uint8_t, 8> HatchBits(TBrushStyle style)
{
    std::array<uint8_t, 8> b{};
    for (int y = 0; y < 8; ++y) {
        uint8_t v = 0;
        const bool horizontal = style == TBrushStyle::bsHorizontal || style == TBrushStyle::bsCross;
        const bool vertical = style == TBrushStyle::bsVertical || style == TBrushStyle::bsCross;
        const bool falling = style == TBrushStyle::bsFDiagonal || style == TBrushStyle::bsDiagCross;
        const bool rising = style == TBrushStyle::bsBDiagonal || style == TBrushStyle::bsDiagCross;
        // The horizontal bar fills the bottom row. It assigns rather than ORs, which is harmless
        // because no other bit has been set in v at this point.
        if (horizontal && y == 7) {
            v = 0xFF;
        }
        // Bit 0 is column 7, so the vertical line runs down the right edge of each tile.
        if (vertical) {
            v |= 0x01;
        }
        // 0x80 >> y sets column y, giving a line from the top-left to the bottom-right. 0x01 << y
        // below sets column 7 - y, giving the opposite diagonal.
        if (falling) {
            v |= static_cast<uint8_t>(0x80 >> y);
        }
        if (rising) {
            v |= static_cast<uint8_t>(0x01 << y);
        }
        b[static_cast<size_t>(y)] = v;
    }
    return b;
}

} // namespace

// The private implementation is a TRasterCanvas with nothing added. It owns the Cairo surface and
// context, the size, and the span and clip helpers used throughout.
struct TRasterSurface::TImpl : TRasterCanvas
{};

// Builds a TDeviceInfo where both size pairs equal the raster size and the last two fields are
// zero.
TRasterSurface::TRasterSurface(
        int32_t width,
        int32_t height,
        int32_t pixelsPerInchX,
        int32_t pixelsPerInchY,
        TDeviceTechnology technology)
    : TRasterSurface(TDeviceInfo{
            technology, pixelsPerInchX, pixelsPerInchY, width, height, width, height, 0, 0})
{}

TRasterSurface::TRasterSurface(const TDeviceInfo& device)
    : TSurfaceBase(device)
    , m_impl(std::make_unique<TImpl>())
{
    // The size is checked before any Cairo allocation, so Cairo never receives zero, negative or
    // oversized dimensions.
    CheckSize(device.Width, device.Height);
    m_impl->width = device.Width;
    m_impl->height = device.Height;
    m_impl->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, device.Width, device.Height);
    m_impl->cr = cairo_create(m_impl->surface);
    // Cairo hands a failed surface on to the context it creates, so checking the context's status
    // also catches a failed surface allocation.
    if (cairo_status(m_impl->cr) != CAIRO_STATUS_SUCCESS) {
        throw EOutOfMemory("Out of memory");
    }
    // Geometry is drawn without antialiasing, so fills cover whole pixels, namely those whose
    // centres lie inside the path. Text turns gray antialiasing back on inside its own
    // save/restore.
    cairo_set_antialias(m_impl->cr, CAIRO_ANTIALIAS_NONE);
    m_impl->fontOptions = cairo_font_options_create();
    // Unhinted outlines and unhinted metrics keep glyphs at exactly the positions computed from
    // the advances in onTextOut.
    cairo_font_options_set_hint_style(m_impl->fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(m_impl->fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(m_impl->fontOptions, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(m_impl->cr, m_impl->fontOptions);
    // A new raster starts fully white.
    Clear(clWhite);
}

// Rejects non-positive sides and anything above the picture limits. The byte count is computed in
// 64 bits at four bytes per pixel, so 50000 x 50000 gives 10,000,000,000 and is compared without
// overflowing int32.
void TRasterSurface::CheckSize(int32_t width, int32_t height)
{
    // The limits of pictures: a raster is at most as large as the largest picture.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide
        || int64_t{width} * height * 4 > kMaxPictureBytes) {
        throw EInvalidArgument(Format(
                "Invalid raster size %sx%s", {std::to_string(width), std::to_string(height)}));
    }
}

TRasterSurface::~TRasterSurface() = default;

int32_t TRasterSurface::Width() const
{
    return m_impl->width;
}

int32_t TRasterSurface::Height() const
{
    return m_impl->height;
}

const uint8_t* TRasterSurface::Data()
{
    // Flushing first makes any pending Cairo drawing visible in memory. The returned pointer stays
    // owned by the Cairo surface.
    cairo_surface_flush(m_impl->surface);
    return cairo_image_surface_get_data(m_impl->surface);
}

int32_t TRasterSurface::Stride() const
{
    // Cairo chooses the row length, so it can exceed Width() * 4. Readers must step rows by this
    // value.
    return cairo_image_surface_get_stride(m_impl->surface);
}

TColor TRasterSurface::PixelColor(int32_t x, int32_t y)
{
    // Positions outside the raster give clNone instead of reading memory.
    if (x < 0 || y < 0 || x >= m_impl->width || y >= m_impl->height) {
        return clNone;
    }
    cairo_surface_flush(m_impl->surface);
    const uint32_t p = m_impl->Row(y)[x];
    return RGB(
            static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
}

// Repaints the whole raster whatever the clip or transform. Inside a save it resets the clip, uses
// the identity matrix and the SOURCE operator, then restores, which brings back the clip and
// transform.
void TRasterSurface::Clear(TColor color)
{
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    SetSource(cr, color);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

// --- State ---------------------------------------------------------------------------------

void TRasterSurface::onSave()
{
    // The clip is part of Cairo's graphics state, so each save here must be matched by a restore
    // in onRestore.
    cairo_save(m_impl->cr);
}

// Pops exactly `levels` Cairo states. The clip is reported as changed first, so cached clip
// information is not reused after the pop.
void TRasterSurface::onRestore(int32_t levels)
{
    m_impl->ClipChanged();
    for (int32_t i = 0; i < levels; ++i) {
        cairo_restore(m_impl->cr);
    }
}

// cairo_clip consumes the current path. The path under construction is therefore taken out first
// and put back afterwards. The rectangle is given in logical coordinates, so a rotated transform
// gives a rotated clip.
void TRasterSurface::onIntersectClipRect(const TRect& rect)
{
    m_impl->ClipChanged();
    cairo_t* cr = m_impl->cr;
    cairo_path_t* path = m_impl->TakePath();
    m_impl->Logical(State().Transform);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_clip(cr);
    m_impl->PutPath(path);
}

// Excludes a rectangle by clipping to an even-odd pair. The outer rectangle is the device area
// plus a one-pixel margin, added under the identity matrix; the inner one is the logical
// rectangle. Points inside both have crossing count 2 and fall outside the clip.
void TRasterSurface::onExcludeClipRect(const TRect& rect)
{
    m_impl->ClipChanged();
    cairo_t* cr = m_impl->cr;
    cairo_path_t* path = m_impl->TakePath();
    cairo_new_path(cr);
    m_impl->Identity();
    cairo_rectangle(cr, -1, -1, m_impl->width + 2, m_impl->height + 2);
    m_impl->Logical(State().Transform);
    cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    m_impl->PutPath(path);
}

// The rectangles are already in device pixels, so the path is built under the identity matrix.
void TRasterSurface::onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
{
    m_impl->ClipChanged();
    cairo_t* cr = m_impl->cr;
    cairo_path_t* path = m_impl->TakePath();
    cairo_new_path(cr);
    m_impl->Identity();
    std::vector<TRect> rects(deviceRects.begin(), deviceRects.end());
    // rmOr and rmXor both become a copy of the given rectangles plus the current clip's
    // rectangles. The current clip's rectangles are added only when ClipRects can list them;
    // otherwise the given rectangles are used alone.
    if (mode == TRegionMode::rmOr || mode == TRegionMode::rmXor) {
        // The union with the current clip, when that is made of rectangles.
        std::vector<TRect> current;
        if (m_impl->ClipRects(current)) {
            rects.insert(rects.end(), current.begin(), current.end());
        }
        mode = TRegionMode::rmCopy;
    }
    switch (mode) {
    case TRegionMode::rmCopy:
        // A copy of an empty list leaves the clip reset, so the whole raster is drawable again.
        cairo_reset_clip(cr);
        if (!rects.empty()) {
            for (const TRect& r : rects) {
                cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
        break;
    // Intersects the clip with the union of the rectangles. An empty list clips to an empty path,
    // which leaves nothing drawable.
    case TRegionMode::rmAnd:
        for (const TRect& r : rects) {
            cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        break;
    // Removes each rectangle in turn. cairo_clip consumes the path, so the device frame is added
    // again on each pass. An empty list leaves the clip unchanged.
    case TRegionMode::rmDiff:
        for (const TRect& r : rects) {
            cairo_rectangle(cr, -1, -1, m_impl->width + 2, m_impl->height + 2);
            cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
        }
        break;
    default:
        break;
    }
    // Reported again after the change, so whatever ClipRects derives reflects the new clip.
    m_impl->ClipChanged();
    m_impl->PutPath(path);
}

// Clips to the path built between onBeginPath and onEndPath. Cairo stores that path in device
// space, so switching to the identity matrix does not move it. Only rmCopy starts from a reset
// clip; every other mode intersects with the current one. The path is consumed.
void TRasterSurface::onSelectClipPath(TRegionMode mode)
{
    m_impl->ClipChanged();
    cairo_t* cr = m_impl->cr;
    m_impl->Identity();
    cairo_set_fill_rule(
            cr,
            State().PolyFillMode == TPolyFillMode::pfWinding ? CAIRO_FILL_RULE_WINDING
                                                             : CAIRO_FILL_RULE_EVEN_ODD);
    if (mode == TRegionMode::rmCopy) {
        cairo_reset_clip(cr);
    }
    cairo_clip(cr);
}

// --- Outlines ------------------------------------------------------------------------------

namespace {

// Maps a logical point through the transform and rounds it to a device pixel.
TPoint Device(const TXForm& t, double x, double y)
{
    return {RoundCoordinate(t.MapX(x, y)), RoundCoordinate(t.MapY(x, y))};
}

} // namespace

namespace {

// What strokes need from the pen. Width stays in logical units, and StrokePath scales it.
struct TPenInfo
{
    bool Visible = false;
    bool Cosmetic = true; // one device pixel wide
    double Width = 0;     // logical units
};

// The scale is the square root of the transform's determinant, an average linear scale factor. A
// pen is cosmetic when its width is zero or negative, or when it would be under 1.5 device pixels.
// For example, width 1 at scale 2 gives 2 pixels, so the pen is stroked wide.
TPenInfo PenInfo(const TSurfaceState& s)
{
    TPenInfo p;
    p.Visible = s.Pen.Style != TPenStyle::psClear;
    const double scale = std::sqrt(
            std::abs(s.Transform.m11 * s.Transform.m22 - s.Transform.m12 * s.Transform.m21));
    p.Width = s.Pen.Width;
    p.Cosmetic = s.Pen.Width <= 0 || s.Pen.Width * scale < 1.5;
    return p;
}

// The device figures of the current Cairo path, flattened, as rounded pixel positions.
struct TFigure
{
    std::vector<TPoint> Points;
    bool Closed = false;
};

// The path is copied under the identity matrix so the flattened points come out in device pixels.
// Each element is followed by header.length - 1 points, which is why the loop steps by that
// length.
std::vector<TFigure> FlatFigures(cairo_t* cr)
{
    std::vector<TFigure> figures;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_path_t* path = cairo_copy_path_flat(cr);
    cairo_restore(cr);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        auto pt = [&]() {
            return d.header.length > 1 ? TPoint{RoundCoordinate(path->data[i + 1].point.x),
                                                RoundCoordinate(path->data[i + 1].point.y)}
                                       : TPoint{};
        };
        switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
            figures.push_back({{pt()}, false});
            break;
        case CAIRO_PATH_LINE_TO:
            // A line segment without a preceding move starts a figure with no first point.
            if (figures.empty()) {
                figures.push_back({});
            }
            figures.back().Points.push_back(pt());
            break;
        // Closing marks the figure and opens a new one at the same start point. A figure left with
        // a single point draws nothing, because StrokePath needs two points for a segment.
        case CAIRO_PATH_CLOSE_PATH:
            if (!figures.empty()) {
                figures.back().Closed = true;
                // Cairo starts a new figure at the same point after a close.
                const TPoint start =
                        figures.back().Points.empty() ? TPoint{} : figures.back().Points[0];
                figures.push_back({{start}, false});
            }
            break;
        default:
            break;
        }
    }
    cairo_path_destroy(path);
    return figures;
}

// Solid and clear brushes become a plain colour source. Patterns and hatches become an 8x8
// repeating ARGB tile built from the brush bits.
void SetBrushSource(cairo_t* cr, const TSurfaceState& s)
{
    const TSurfaceBrush& b = s.Brush;
    if (b.Style == TBrushStyle::bsSolid || b.Style == TBrushStyle::bsClear) {
        SetSource(cr, b.Color);
        return;
    }
    const bool patterned =
            b.Style == TBrushStyle::bsPattern || b.Style == TBrushStyle::bsMonoPattern;
    const std::array<uint8_t, 8> bits = patterned ? b.Pattern : HatchBits(b.Style);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // A brush from a one-bit bitmap has the text and background colours and no transparency.
    const bool mono = b.Style == TBrushStyle::bsMonoPattern;
    const uint32_t fore = 0xFF000000u | ToPixel(mono ? s.TextColor : b.Color);
    // Hatch and pattern gaps take the background colour only for mono patterns or an opaque
    // background mode. Otherwise they are fully transparent zero pixels, and the drawing beneath
    // shows through.
    const uint32_t back =
            mono || s.BkMode == TBkMode::bkOpaque ? 0xFF000000u | ToPixel(s.BkColor) : 0u;
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
            // Bit 7 of a row byte is column 0, the same order HatchBits uses.
            row[x] = (bits[static_cast<size_t>(y)] >> (7 - x)) & 1 ? fore : back;
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // The tile is aligned to the device origin.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    // The source keeps its own reference to the pattern, and the pattern keeps one to the tile, so
    // both can be released here.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
}

} // namespace

// Fills the current path with the brush (kept) and strokes a path built by outline with the pen.
void TRasterSurface::Figure(const std::function<void()>& fill, const std::function<void()>& outline)
{
    cairo_t* cr = m_impl->cr;
    const TSurfaceState& s = State();
    // Inside a path bracket, only the fill geometry is added to the path, and nothing is painted.
    if (InPath()) {
        fill();
        return;
    }
    cairo_new_path(cr);
    // The fill and outline are built as separate paths because the shapes differ: the fill may
    // stop one pixel short, and the outline may be inset.
    if (fill && s.Brush.Style != TBrushStyle::bsClear) {
        fill();
        FillPath();
    }
    if (outline && PenInfo(s).Visible) {
        cairo_new_path(cr);
        outline();
        StrokePath(true);
    }
    cairo_new_path(cr);
}

// The current path is filled in device space, so SetBrushSource sees the identity matrix and
// aligns tiles to the device origin. The raster operation comes from the pen mode, even though the
// paint is the brush.
void TRasterSurface::FillPath()
{
    cairo_t* cr = m_impl->cr;
    const TSurfaceState& s = State();
    cairo_save(cr);
    m_impl->Identity();
    cairo_set_fill_rule(
            cr,
            s.PolyFillMode == TPolyFillMode::pfWinding ? CAIRO_FILL_RULE_WINDING
                                                       : CAIRO_FILL_RULE_EVEN_ODD);
    uint32_t colour = ToPixel(s.Brush.Color);
    const TRasterOp op = OpOfPenMode(s.Pen.Mode, colour);
    // Inversion is a DIFFERENCE against white: each channel becomes 255 minus its old value.
    if (op == TRasterOp::ropDstInvert) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    } else if (s.Pen.Mode == TPenMode::pmBlack || s.Pen.Mode == TPenMode::pmWhite) {
        cairo_set_source_rgb(cr, colour ? 1 : 0, colour ? 1 : 0, colour ? 1 : 0);
    } else {
        SetBrushSource(cr, s);
        cairo_set_operator(cr, CairoOp(op));
    }
    // The path is kept after filling, so onPaintPath can stroke the same path afterwards.
    cairo_fill_preserve(cr);
    cairo_restore(cr);
}

// Strokes the current path with the pen. closedFigures decides whether closed figures also get
// their closing segment.
void TRasterSurface::StrokePath(bool closedFigures)
{
    cairo_t* cr = m_impl->cr;
    const TSurfaceState& s = State();
    const TPenInfo pen = PenInfo(s);
    if (!pen.Visible) {
        return;
    }
    uint32_t colour = ToPixel(s.Pen.Color);
    const TRasterOp op = OpOfPenMode(s.Pen.Mode, colour);
    if (pen.Cosmetic) {
        std::vector<TSpan> on, off;
        const auto dash = DashPattern(s.Pen.Style);
        const bool gaps = !dash.empty() && s.BkMode == TBkMode::bkOpaque;
        for (const TFigure& f : FlatFigures(cr)) {
            // The dash phase restarts at each figure and carries across that figure's segments, so
            // a dash pattern runs on around corners.
            int32_t dashPos = 0;
            for (size_t i = 1; i < f.Points.size(); ++i) {
                LinePixels(
                        f.Points[i - 1],
                        f.Points[i],
                        dash,
                        dashPos,
                        on,
                        gaps ? &off : nullptr,
                        m_impl->width,
                        m_impl->height);
            }
            // LinePixels leaves out each end point. A closed figure therefore needs its own
            // back-to-front segment to reach the first pixel again.
            if (f.Closed && closedFigures && f.Points.size() > 1) {
                LinePixels(
                        f.Points.back(),
                        f.Points.front(),
                        dash,
                        dashPos,
                        on,
                        gaps ? &off : nullptr,
                        m_impl->width,
                        m_impl->height);
            }
        }
        // All dash pixels of the whole path are written in one call with the pen's colour and
        // operation. Gap pixels follow, copied in the background colour, only for dashed pens on
        // an opaque background.
        m_impl->Spans(on, colour, op);
        if (gaps) {
            m_impl->Spans(off, ToPixel(s.BkColor), TRasterOp::ropCopy);
        }
        return;
    }
    // Wide pens: strokes centred on the pixel centres, round ends and joins.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_append_path(cr, path);
    const TXForm& t = s.Transform;
    const double scale = std::sqrt(std::abs(t.m11 * t.m22 - t.m12 * t.m21));
    cairo_set_line_width(cr, std::max(1.0, pen.Width * scale));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetSourceForOp(cr, colour, op);
    cairo_stroke(cr);
    // cairo_stroke consumed the path, and a Cairo path is not part of the saved state. The
    // untranslated copy is therefore put back, so the caller still finds the path it built.
    cairo_identity_matrix(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_restore(cr);
}

// --- Shapes --------------------------------------------------------------------------------

void TRasterSurface::onMoveTo(TPoint to)
{
    // Outside a path bracket a move draws nothing here.
    if (InPath()) {
        m_impl->Logical(State().Transform);
        cairo_move_to(m_impl->cr, to.x, to.y);
    }
}

void TRasterSurface::onLineTo(TPoint from, TPoint to)
{
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    if (InPath()) {
        // Inside a path, a line with no current point starts from `from`. Otherwise it continues
        // the open figure.
        if (!cairo_has_current_point(cr)) {
            cairo_move_to(cr, from.x, from.y);
        }
        cairo_line_to(cr, to.x, to.y);
        return;
    }
    cairo_new_path(cr);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    // A single line is an open figure, so no closing segment is drawn.
    StrokePath(false);
    cairo_new_path(cr);
}

namespace {

// Four corners as one closed figure, so strokes get a join at the start corner.
void RectPath(cairo_t* cr, double l, double t, double r, double b)
{
    cairo_move_to(cr, l, t);
    cairo_line_to(cr, r, t);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, l, b);
    cairo_close_path(cr);
}

// Degenerate boxes add no geometry. The unit circle is scaled into the box. Restoring afterwards
// keeps the path but undoes the scale, so later segments use the normal matrix.
void EllipsePath(cairo_t* cr, double l, double t, double r, double b)
{
    const double rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, l + rx, t + ry);
    cairo_scale(cr, rx, ry);
    // A new sub-path stops cairo_arc from drawing a line from an earlier current point to the
    // arc's start.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double cw, double ch)
{
    // Corner radii are half the corner sizes, clamped to half the box. For example, a 100 x 50 box
    // with corner width 200 gets rx = 50, which makes the ends fully round. A zero radius falls
    // back to a plain rectangle.
    const double rx = std::min(std::abs(cw) / 2, (r - l) / 2);
    const double ry = std::min(std::abs(ch) / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        RectPath(cr, l, t, r, b);
        return;
    }
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + kPi / 2);
        cairo_restore(cr);
    };
    // Quarter arcs are drawn clockwise on the y-down device, starting with the top-right corner
    // (from -π/2 to 0). Cairo joins consecutive arcs with straight edges.
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -kPi / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, kPi / 2);
    corner(l + rx, t + ry, kPi);
    cairo_close_path(cr);
}

} // namespace

// Rectangles are right- and bottom-exclusive, so the outline runs on the last pixel inside, at
// Right - 1 and Bottom - 1.
void TRasterSurface::onRectangle(const TRect& box)
{
    const TRect r = box.Normalized();
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    if (InPath()) {
        RectPath(cr, r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        return;
    }
    const TPenInfo pen = PenInfo(State());
    // Without a visible pen, the fill ends one pixel earlier. For example, box 0..10 fills columns
    // 0..8 when there is no pen, and 0..9 under a pen.
    const int32_t less = pen.Visible ? 0 : 1;
    const bool inside = State().Pen.Style == TPenStyle::psInsideFrame && !pen.Cosmetic;
    // An inside-frame wide pen draws its outline inset by half its width, less half a pixel, so
    // the stroke stays in the box. For example, width 5 gives an inset of 2.
    const double inset = inside ? pen.Width / 2 - 0.5 : 0;
    Figure([&] { RectPath(cr, r.Left, r.Top, r.Right - less, r.Bottom - less); },
           [&] {
               RectPath(
                       cr,
                       r.Left + inset,
                       r.Top + inset,
                       r.Right - 1 - inset,
                       r.Bottom - 1 - inset);
           });
}

void TRasterSurface::onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight)
{
    const TRect r = box.Normalized();
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    if (InPath()) {
        RoundRectPath(cr, r.Left, r.Top, r.Right - 1, r.Bottom - 1, cornerWidth, cornerHeight);
        return;
    }
    const TPenInfo pen = PenInfo(State());
    const int32_t less = pen.Visible ? 0 : 1;
    Figure(
            [&] {
                RoundRectPath(
                        cr,
                        r.Left,
                        r.Top,
                        r.Right - less,
                        r.Bottom - less,
                        cornerWidth,
                        cornerHeight);
            },
            [&] {
                // The outline uses corner sizes one smaller, matching its box, which is one pixel
                // smaller than the fill's.
                RoundRectPath(
                        cr,
                        r.Left,
                        r.Top,
                        r.Right - 1,
                        r.Bottom - 1,
                        cornerWidth - 1,
                        cornerHeight - 1);
            });
}

void TRasterSurface::onEllipse(const TRect& box)
{
    const TRect r = box.Normalized();
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    if (InPath()) {
        EllipsePath(cr, r.Left, r.Top, r.Right - 1, r.Bottom - 1);
        return;
    }
    const TPenInfo pen = PenInfo(State());
    const int32_t less = pen.Visible ? 0 : 1;
    Figure([&] { EllipsePath(cr, r.Left, r.Top, r.Right - less, r.Bottom - less); },
           [&] { EllipsePath(cr, r.Left, r.Top, r.Right - 1, r.Bottom - 1); });
}

void TRasterSurface::onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end)
{
    const TRect r = box.Normalized();
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    // The centre and radii come from the pixel centres of the inclusive box, with radii at least
    // 0.5. Start and end angles are taken in the ellipse's normalised space, so the points need
    // not lie on the ellipse.
    const double cx = (r.Left + r.Right - 1) / 2.0, cy = (r.Top + r.Bottom - 1) / 2.0;
    const double rx = std::max(0.5, (r.Right - r.Left - 1) / 2.0);
    const double ry = std::max(0.5, (r.Bottom - r.Top - 1) / 2.0);
    const double a0 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    const double a1 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    const bool clockwise = State().ArcDirection == TArcDirection::adClockwise;
    auto arc = [&](bool connect) {
        if (connect) {
            cairo_line_to(cr, cx + rx * std::cos(a0), cy + ry * std::sin(a0));
        } else {
            cairo_new_sub_path(cr);
        }
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        // Counter-clockwise on a y-down device is decreasing angles.
        double b1 = a1;
        // b1 moves past a0 in the direction of travel. Equal start and end angles therefore give a
        // full turn. For example, a0 = a1 = 0 clockwise gives b1 = 2π.
        if (clockwise) {
            while (b1 <= a0) {
                b1 += 2 * kPi;
            }
            cairo_arc(cr, 0, 0, 1, a0, b1);
        } else {
            while (b1 >= a0) {
                b1 -= 2 * kPi;
            }
            cairo_arc_negative(cr, 0, 0, 1, a0, b1);
        }
        cairo_restore(cr);
    };
    // ArcTo starts from the current position and Pie from the centre. Both draw a line to the
    // arc's start. Chord and Pie then close back to their first point.
    auto figure = [&] {
        switch (kind) {
        case TArcKind::akArc:
            arc(false);
            break;
        case TArcKind::akArcTo:
            cairo_move_to(cr, CurrentPosition().x, CurrentPosition().y);
            arc(true);
            break;
        case TArcKind::akChord:
            arc(false);
            cairo_close_path(cr);
            break;
        case TArcKind::akPie:
            cairo_move_to(cr, cx, cy);
            arc(true);
            cairo_close_path(cr);
            break;
        }
    };
    if (InPath()) {
        figure();
        return;
    }
    // Open arcs are only stroked. Chords and pies are filled and outlined with the same geometry.
    if (kind == TArcKind::akArc || kind == TArcKind::akArcTo) {
        cairo_new_path(cr);
        figure();
        StrokePath(false);
        cairo_new_path(cr);
        return;
    }
    Figure(figure, figure);
}

void TRasterSurface::onPoly(
        TPolyKind kind,
        TPoint from,
        std::span<const TPoint> points,
        std::span<const int32_t> counts)
{
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    // counts splits points into figures, consecutive in order. Empty figures are skipped.
    auto build = [&] {
        size_t i = 0;
        for (int32_t c : counts) {
            const auto figure = points.subspan(i, static_cast<size_t>(c));
            i += static_cast<size_t>(c);
            if (figure.empty()) {
                continue;
            }
            size_t k = 0;
            // The "To" kinds begin at `from`, unless they extend a path that already has a current
            // point. Every point then becomes a segment end.
            if (kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo) {
                if (!InPath() || !cairo_has_current_point(cr)) {
                    cairo_move_to(cr, from.x, from.y);
                }
            } else {
                cairo_move_to(cr, figure[0].x, figure[0].y);
                k = 1;
            }
            // Béziers take control points in groups of three, and an incomplete group at the end
            // of a figure is dropped.
            if (kind == TPolyKind::pkPolyBezier || kind == TPolyKind::pkPolyBezierTo) {
                for (; k + 2 < figure.size() + 0 || k + 3 <= figure.size(); k += 3) {
                    if (k + 3 > figure.size()) {
                        break;
                    }
                    cairo_curve_to(
                            cr,
                            figure[k].x,
                            figure[k].y,
                            figure[k + 1].x,
                            figure[k + 1].y,
                            figure[k + 2].x,
                            figure[k + 2].y);
                }
            } else {
                for (; k < figure.size(); ++k) {
                    cairo_line_to(cr, figure[k].x, figure[k].y);
                }
            }
            // Only polygons are closed and filled. Polylines and Béziers are stroked as open
            // figures.
            if (kind == TPolyKind::pkPolygon) {
                cairo_close_path(cr);
            }
        }
    };
    if (InPath()) {
        build();
        return;
    }
    if (kind == TPolyKind::pkPolygon) {
        Figure(build, build);
        return;
    }
    cairo_new_path(cr);
    build();
    StrokePath(false);
    cairo_new_path(cr);
}

void TRasterSurface::onPolyDraw(
        TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types)
{
    cairo_t* cr = m_impl->cr;
    m_impl->Logical(State().Transform);
    if (!InPath()) {
        cairo_new_path(cr);
    }
    // types runs parallel to points. The figure starts at `from`, and start tracks the last move
    // so that a close can return to it.
    cairo_move_to(cr, from.x, from.y);
    TPoint start = from;
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t t = types[i] & ~PT_CLOSEFIGURE;
        if (t == PT_MOVETO) {
            cairo_move_to(cr, points[i].x, points[i].y);
            start = points[i];
        } else if (t == PT_LINETO) {
            cairo_line_to(cr, points[i].x, points[i].y);
        } else if (t == PT_BEZIERTO && i + 2 < points.size()) {
            cairo_curve_to(
                    cr,
                    points[i].x,
                    points[i].y,
                    points[i + 1].x,
                    points[i + 1].y,
                    points[i + 2].x,
                    points[i + 2].y);
            i += 2;
        } else {
            // Unknown types and a Bézier lacking two more points are skipped, close flag included.
            continue;
        }
        if (types[i] & PT_CLOSEFIGURE) {
            // A close is drawn as a line back to the start, not a Cairo close, so no join is made
            // at the start point.
            cairo_line_to(cr, start.x, start.y);
        }
    }
    if (!InPath()) {
        StrokePath(false);
        cairo_new_path(cr);
    }
}

void TRasterSurface::onSetPixel(TPoint at, TColor color)
{
    // The pixel is placed through the current transform. Positions outside the raster are ignored.
    const TPoint d = Device(State().Transform, at.x, at.y);
    if (d.x >= 0 && d.y >= 0 && d.x < m_impl->width && d.y < m_impl->height) {
        m_impl->Spans({{d.x, d.x + 1, d.y}}, ToPixel(color), TRasterOp::ropCopy);
    }
}

namespace {

// The device pixels of a logical rectangle under an axis-aligned transform.
std::optional<TRect> DeviceRectOf(const TXForm& t, const TRect& r)
{
    // Rotation or shear has no device rectangle, and callers then fall back to Cairo. Normalising
    // handles mirroring transforms, whose mapped corners come out swapped.
    if (t.m12 != 0 || t.m21 != 0) {
        return std::nullopt;
    }
    const TPoint a = Device(t, r.Left, r.Top);
    const TPoint b = Device(t, r.Right, r.Bottom);
    return TRect{a.x, a.y, b.x, b.y}.Normalized();
}

} // namespace

void TRasterSurface::onPatBlt(const TRect& rect, TRasterOp rop)
{
    const TSurfaceState& s = State();
    const auto device = DeviceRectOf(s.Transform, rect.Normalized());
    const bool solid = s.Brush.Style == TBrushStyle::bsSolid;
    // Copying a clear brush changes nothing.
    if (rop == TRasterOp::ropCopy && s.Brush.Style == TBrushStyle::bsClear) {
        return;
    }
    // The fast path covers axis-aligned targets where every pixel gets the same value: a solid
    // brush, or an operation that ignores the brush. It writes one span per row, clamped to the
    // raster. A rectangle that clamps to nothing gives no spans.
    if (device
        && (solid || rop == TRasterOp::ropDstInvert || rop == TRasterOp::ropBlackness
            || rop == TRasterOp::ropWhiteness)) {
        const TRect d{
                std::max(0, device->Left),
                std::max(0, device->Top),
                std::min(m_impl->width, device->Right),
                std::min(m_impl->height, device->Bottom)};
        std::vector<TSpan> spans;
        for (int32_t y = d.Top; y < d.Bottom; ++y) {
            spans.push_back({d.Left, d.Right, y});
        }
        m_impl->Spans(spans, ToPixel(s.Brush.Color), rop);
        return;
    }
    // Other cases fill the logical rectangle with the brush source under the Cairo operator for
    // rop.
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    m_impl->Logical(s.Transform);
    cairo_new_path(cr);
    const TRect r = rect.Normalized();
    cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    SetBrushSource(cr, s);
    cairo_set_operator(cr, CairoOp(rop));
    cairo_fill(cr);
    cairo_restore(cr);
}

void TRasterSurface::onBeginPath()
{
    // The path starts at the current position, so a first LineTo inside the bracket continues from
    // there.
    cairo_new_path(m_impl->cr);
    m_impl->Logical(State().Transform);
    cairo_move_to(m_impl->cr, CurrentPosition().x, CurrentPosition().y);
}

// The path stays in the Cairo context after the bracket, for onPaintPath or onSelectClipPath to
// use.
void TRasterSurface::onEndPath() {}

void TRasterSurface::onAbortPath()
{
    cairo_new_path(m_impl->cr);
}

void TRasterSurface::onCloseFigure()
{
    cairo_close_path(m_impl->cr);
}

void TRasterSurface::onPaintPath(TPathPaint paint)
{
    // A stroke-only paint, or a clear brush, skips the fill. The stroke includes closing segments,
    // and the path is discarded at the end either way.
    if (paint != TPathPaint::ppStroke && State().Brush.Style != TBrushStyle::bsClear) {
        FillPath();
    }
    if (paint != TPathPaint::ppFill) {
        StrokePath(true);
    }
    cairo_new_path(m_impl->cr);
}

// --- Text ------------------------------------------------------------------------------------

void TRasterSurface::onTextOut(
        TPoint at,
        std::u16string_view text,
        std::span<const int32_t> advances,
        TTextOutOption options,
        const TRect& rect)
{
    // Text adds nothing to paths.
    if (InPath()) {
        return;
    }
    cairo_t* cr = m_impl->cr;
    const TSurfaceState& s = State();
    const TFontInstancePtr fontPtr = SelectedFontPtr();
    const TFontInstance& font = *fontPtr;
    const TTextMetrics& tm = font.Metrics();
    cairo_save(cr);
    cairo_new_path(cr);
    m_impl->Logical(s.Transform);
    // The opaque rectangle is filled before the clip is set, so it is not limited by it. The clip
    // only lasts until the restore at the end.
    if (HasOption(options, TTextOutOption::tooOpaque)) {
        cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
        SetSource(cr, s.BkColor);
        cairo_fill(cr);
    }
    if (HasOption(options, TTextOutOption::tooClipped)) {
        cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
        cairo_clip(cr);
    }
    // total is the text's advance length along the baseline. advances must hold an entry for each
    // UTF-16 unit of text, since glyph positions read advances[i].
    int64_t total = 0;
    for (int32_t a : advances) {
        total += a;
    }
    // Escapement is in tenths of a degree, measured counter-clockwise. For example, 900 gives π/2:
    // the baseline unit (ux, uy) becomes (0, -1), pointing up, and "down" (vx, vy) becomes (1, 0).
    const double e = s.Font.Escapement * kPi / 1800.0;
    const double ux = std::cos(e), uy = -std::sin(e); // along the baseline
    const double vx = std::sin(e), vy = std::cos(e);  // down
    double h = 0;
    switch (s.TextAlign.Horz) {
    case THorzAlign::haLeft:
        h = 0;
        break;
    case THorzAlign::haCenter:
        // Centring uses integer halving of total, so an odd total of 101 puts the reference 50
        // units from the start.
        h = static_cast<double>(total / 2);
        break;
    case THorzAlign::haRight:
        h = static_cast<double>(total);
        break;
    }
    double v = 0; // baseline below the reference point
    switch (s.TextAlign.Vert) {
    case TVertAlign::vaTop:
        v = tm.Ascent;
        break;
    case TVertAlign::vaBaseline:
        v = 0;
        break;
    case TVertAlign::vaBottom:
        v = -tm.Descent;
        break;
    }
    // The baseline origin lies h units back along the baseline and v units down from the reference
    // point.
    const double ox = at.x - h * ux + v * vx;
    const double oy = at.y - h * uy + v * vy;
    if (s.BkMode == TBkMode::bkOpaque) {
        // The character cells get the background colour.
        const double tx = ox - tm.Ascent * vx, ty = oy - tm.Ascent * vy;
        cairo_move_to(cr, tx, ty);
        cairo_line_to(cr, tx + total * ux, ty + total * uy);
        cairo_line_to(cr, tx + total * ux + tm.Height * vx, ty + total * uy + tm.Height * vy);
        cairo_line_to(cr, tx + tm.Height * vx, ty + tm.Height * vy);
        cairo_close_path(cr);
        SetSource(cr, s.BkColor);
        cairo_fill(cr);
    }
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(text.size());
    double pos = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        cairo_glyph_t g;
        g.index = font.Glyph(text[i]);
        g.x = ox + pos * ux;
        g.y = oy + pos * uy;
        glyphs.push_back(g);
        pos += advances[i];
    }
    cairo_matrix_t fm;
    // The glyph matrix stretches the width by the horizontal scale and rotates by -e, which turns
    // the glyphs with the baseline on the y-down device.
    cairo_matrix_init_scale(&fm, font.PixelSize() * font.HorizontalScale(), font.PixelSize());
    cairo_matrix_rotate(&fm, -e);
    cairo_set_scaled_font(cr, m_impl->ScaledFont(fontPtr, fm));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    SetSource(cr, s.TextColor);
    const TXForm& xf = s.Transform;
    const double devicePx =
            font.PixelSize() * std::sqrt(std::abs(xf.m11 * xf.m22 - xf.m12 * xf.m21));
    // devicePx is the font size in device pixels, using the same determinant scale as pens.
    if (devicePx > 1000) {
        // Huge characters as outlines: no glyph images of that size.
        cairo_new_path(cr);
        cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_fill(cr);
    } else {
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
    // Underline and strike-out as filled bars along the baseline.
    auto bar = [&](double offset) {
        const double t = font.LineThickness();
        const double bx = ox + offset * vx, by = oy + offset * vy;
        cairo_new_path(cr);
        cairo_move_to(cr, bx, by);
        cairo_line_to(cr, bx + total * ux, by + total * uy);
        cairo_line_to(cr, bx + total * ux + t * vx, by + total * uy + t * vy);
        cairo_line_to(cr, bx + t * vx, by + t * vy);
        cairo_close_path(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_fill(cr);
    };
    if (s.Font.Underline) {
        bar(font.UnderlinePosition());
    }
    if (s.Font.StrikeOut) {
        // The strike-out position is negated so the bar sits above the baseline. The underline
        // position is used as given, measured downward.
        bar(-font.StrikeOutPosition());
    }
    cairo_restore(cr);
}

// --- Bitmaps ---------------------------------------------------------------------------------

void TRasterSurface::onDrawBitmap(
        const TRect& dest,
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        TRasterOp rop,
        TColor transparent)
{
    if (src.IsEmpty() || bitmap.Width <= 0 || bitmap.Height <= 0 || dest.Width() == 0
        || dest.Height() == 0) {
        return;
    }
    const TSurfaceState& s = State();
    const auto device = DeviceRectOf(s.Transform, dest);
    std::vector<TRect> clip;
    // 0xFFFFFFFF can never equal a 24-bit colour, so clNone matches no pixel.
    const uint32_t key = transparent == clNone ? 0xFFFFFFFFu : ToPixel(transparent);
    // The direct path needs an axis-aligned target and a clip that ClipRects can list as
    // rectangles.
    if (device && !device->IsEmpty() && m_impl->ClipRects(clip)) {
        // Nearest-neighbour stretching straight into the pixels.
        const TPoint a = Device(s.Transform, dest.Left, dest.Top);
        const TPoint b = Device(s.Transform, dest.Right, dest.Bottom);
        // A mirroring transform maps the corners swapped. The flips then read the source from the
        // far edge.
        const bool flipX = b.x < a.x, flipY = b.y < a.y;
        const TRect d = *device;
        const double kx = static_cast<double>(src.Width()) / d.Width();
        const double ky = static_cast<double>(src.Height()) / d.Height();
        cairo_surface_flush(m_impl->surface);
        for (const TRect& c : clip) {
            const int32_t y0 = std::max(c.Top, d.Top), y1 = std::min(c.Bottom, d.Bottom);
            const int32_t x0 = std::max(c.Left, d.Left), x1 = std::min(c.Right, d.Right);
            const std::vector<int32_t> columns =
                    SourceIndices(x0, x1, d.Left, d.Right, src.Left, kx, flipX);
            for (int32_t y = y0; y < y1; ++y) {
                const int32_t ry = flipY ? d.Bottom - 1 - y : y - d.Top;
                // Rows are sampled at pixel centres. For example, with a source 10 rows high on 5
                // device rows, ky = 2, and device row 0 reads source row src.Top + 1.
                const int32_t sy = src.Top + FloorCoordinate((ry + 0.5) * ky);
                if (sy < 0 || sy >= bitmap.Height) {
                    continue;
                }
                uint32_t* row = m_impl->Row(y);
                for (int32_t x = x0; x < x1; ++x) {
                    const int32_t sx = columns[static_cast<size_t>(x - x0)];
                    if (sx < 0 || sx >= bitmap.Width) {
                        continue;
                    }
                    const uint32_t p = bitmap.Pixel(sx, sy);
                    // Only fully opaque pixels of the key colour are skipped.
                    if ((p & 0xFFFFFF) == key && (p >> 24) == 255) {
                        continue;
                    }
                    const uint32_t dst = row[x] & 0xFFFFFF;
                    // Opaque pixels go through the raster operation. Partly transparent ones are
                    // blended over the destination for ropCopy; for other operations they are
                    // first blended over white, then combined.
                    row[x] = (p >> 24) == 255 ? ApplyOp(dst, p & 0xFFFFFF, rop)
                                              : (rop == TRasterOp::ropCopy
                                                         ? Blend(dst, p)
                                                         : ApplyOp(dst, Blend(0xFFFFFF, p), rop));
                }
            }
        }
        // The pixels were written behind Cairo's back, so Cairo must be told they changed.
        cairo_surface_mark_dirty(m_impl->surface);
        return;
    }
    // Rotated or sheared targets, or a clip of another shape: Cairo does the sampling.
    TSurfaceBitmap copy = bitmap;
    if (key != 0xFFFFFFFFu) {
        for (uint32_t& p : copy.Pixels) {
            if ((p & 0xFFFFFF) == key && (p >> 24) == 255) {
                p = 0;
            }
        }
    }
    cairo_surface_t* image = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(copy.Pixels.data()),
            CAIRO_FORMAT_ARGB32,
            copy.Width,
            copy.Height,
            copy.Width * 4);
    cairo_t* cr = m_impl->cr;
    cairo_save(cr);
    m_impl->Logical(s.Transform);
    cairo_new_path(cr);
    cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
    // Clipping to the destination stops the repeated or stretched source from painting past the
    // target rectangle.
    cairo_clip(cr);
    cairo_translate(cr, dest.Left, dest.Top);
    cairo_scale(
            cr,
            static_cast<double>(dest.Width()) / src.Width(),
            static_cast<double>(dest.Height()) / src.Height());
    cairo_set_source_surface(cr, image, -src.Left, -src.Top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CairoOp(rop));
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void TRasterSurface::onDrawMonoBitmap(
        const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop)
{
    // Draws nothing if there are not enough bytes for Height rows of RowBytes, or if the rows are
    // narrower than Width bits.
    if (bitmap.Width <= 0 || bitmap.Height <= 0
        || bitmap.Bits.size()
                   < static_cast<size_t>(bitmap.RowBytes) * static_cast<size_t>(bitmap.Height)
        || bitmap.RowBytes * 8 < bitmap.Width) {
        return;
    }
    // Transparency is decided by comparing colours after ColorToRGB, so either index, or both, can
    // become see-through.
    const TColor t = transparent == clNone ? clNone : ColorToRGB(transparent);
    const uint32_t c0 = ToPixel(bitmap.Colors[0]), c1 = ToPixel(bitmap.Colors[1]);
    const bool clear0 = t != clNone && ColorToRGB(bitmap.Colors[0]) == t;
    const bool clear1 = t != clNone && ColorToRGB(bitmap.Colors[1]) == t;
    const TSurfaceState& s = State();
    const auto device = DeviceRectOf(s.Transform, dest);
    std::vector<TRect> clip;
    if (device && !device->IsEmpty() && m_impl->ClipRects(clip)) {
        const TPoint a = Device(s.Transform, dest.Left, dest.Top);
        const TPoint b = Device(s.Transform, dest.Right, dest.Bottom);
        // The direct blit is used only when the target is not mirrored, and it runs once per clip
        // rectangle.
        if (b.x >= a.x && b.y >= a.y) {
            // Straight from the bits into the pixels, sampled like colour bitmaps.
            TMonoBlit blit{bitmap, *device, {}, c0, c1, clear0, clear1};
            cairo_surface_flush(m_impl->surface);
            for (const TRect& c : clip) {
                blit.Clip = c;
                BlitMono(blit, rop, *m_impl);
            }
            cairo_surface_mark_dirty(m_impl->surface);
            return;
        }
    }
    // Other cases expand the bits to ARGB, with clear pixels as zero alpha, and go through
    // onDrawBitmap. The transparency already lives in alpha, so no key colour is passed.
    TSurfaceBitmap colour;
    colour.Width = bitmap.Width;
    colour.Height = bitmap.Height;
    colour.Pixels.resize(static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height));
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            const bool bit = bitmap.Bit(x, y);
            const bool clear = bit ? clear1 : clear0;
            colour
                    .Pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.Width)
                            + static_cast<size_t>(x)] = clear ? 0u : 0xFF000000u | (bit ? c1 : c0);
        }
    }
    colour.HasAlpha = clear0 || clear1;
    onDrawBitmap(dest, colour, {0, 0, bitmap.Width, bitmap.Height}, rop, clNone);
}

void TRasterSurface::onPlayMetafile(const TMetafile& metafile, const TXForm& placement)
{
    // The metafile's records are played onto this surface with the given placement transform.
    PlayEnhMetafile(*this, metafile.Bytes, placement);
}

} // namespace dav::gdi
