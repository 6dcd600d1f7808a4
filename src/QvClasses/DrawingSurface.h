#pragma once

// IDrawingSurface: the one drawing interface of the program. Print objects, text layout, the PCL
// interpreter and the metafile player draw through it; backends (raster, metafile recorder,
// trace, null) live in platform/gdi.
//
// Contract:
// - Coordinates are logical units, integers, y downwards. With the identity world transform (the
//   initial state) one logical unit is one device pixel.
// - The public API is non-virtual. It keeps the drawing state (pen, brush, font, colours,
//   alignment, transform, clip bounds, current position, path bracket) in this base and then
//   calls the protected on* hook; a backend reads the state it needs through State() when a hook
//   runs. Hooks are called only with the state already updated.
// - Save() pushes the whole state including clipping; Restore() pops it. Restoring a level that
//   does not exist changes nothing and answers false.
// - Lines exclude their end point; rectangles, ellipses and rounded rectangles cover
//   [Left, Right) x [Top, Bottom) including the outline (the outline drawn inside for
//   psInsideFrame); a pen of width 0 is one device pixel wide.
// - Text strings are UTF-16; one advance per UTF-16 unit. Convert 8-bit model strings with the
//   code-page helpers of platform/gdi.
// - Metrics (GetTextMetrics, MeasureText) are in logical units of the selected font and do not
//   depend on the backend: every backend measures with the same font engine.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "QvClasses/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dav {

// Everything Save() keeps and Restore() brings back.
struct TSurfaceState
{
    TSurfacePen Pen;
    TSurfaceBrush Brush;
    TFontSpec Font;
    TColor TextColor = clBlack;
    TColor BkColor = clWhite;
    TBkMode BkMode = TBkMode::bkOpaque;
    TTextAlign TextAlign;
    TPolyFillMode PolyFillMode = TPolyFillMode::pfAlternate;
    TArcDirection ArcDirection = TArcDirection::adCounterClockwise;
    // Logical units to device pixels.
    TXForm Transform;
    // Device-pixel bounds of the clip region; HasClip false means the whole device.
    bool HasClip = false;
    TRect ClipBounds;
};

// What a figure of points is: the hooks receive polylines, polygons and Béziers alike.
enum class TPolyKind : uint8_t
{
    pkPolyline,    // open figures from their first points
    pkPolylineTo,  // one open figure from the current position
    pkPolygon,     // closed figures, filled with the brush
    pkPolyBezier,  // cubic Béziers: start point, then three points per segment
    pkPolyBezierTo // Béziers continuing from the current position, three points per segment
};

enum class TArcKind : uint8_t
{
    akArc,   // the outline only
    akArcTo, // a line from the current position to the arc's start, then the arc
    akChord, // closed by a straight line, filled
    akPie    // closed through the centre, filled
};

enum class TPathPaint : uint8_t
{
    ppFill,
    ppStroke,
    ppStrokeAndFill
};

// Point types of PolyDraw, as in MS-EMF.
inline constexpr uint8_t PT_CLOSEFIGURE = 0x01;
inline constexpr uint8_t PT_LINETO = 0x02;
inline constexpr uint8_t PT_BEZIERTO = 0x04;
inline constexpr uint8_t PT_MOVETO = 0x06;

class IDrawingSurface
{
public:
    virtual ~IDrawingSurface() = default;
    IDrawingSurface(const IDrawingSurface&) = delete;
    IDrawingSurface& operator=(const IDrawingSurface&) = delete;

    // --- State -----------------------------------------------------------------------------

    const TSurfaceState& State() const { return m_state; }

    const TDeviceInfo& DeviceInfo() const { return m_device; }

    // Pushes the state; answers the new depth (1 for the first save).
    int32_t Save()
    {
        m_saved.push_back(m_state);
        onSave();
        return static_cast<int32_t>(m_saved.size());
    }

    // A negative level goes that many saves back; a positive one returns to the state saved by
    // the Save() that answered it. A level that does not exist changes nothing.
    bool Restore(int32_t level = -1)
    {
        const auto depth = static_cast<int32_t>(m_saved.size());
        const int32_t target = level < 0 ? depth + level : level - 1;
        if (level == 0 || target < 0 || target >= depth) {
            return false;
        }
        m_state = m_saved[static_cast<size_t>(target)];
        m_saved.resize(static_cast<size_t>(target));
        onRestore(depth - target);
        return true;
    }

    int32_t SaveDepth() const { return static_cast<int32_t>(m_saved.size()); }

    void SetPen(const TSurfacePen& pen) { m_state.Pen = pen; }

    void SetBrush(const TSurfaceBrush& brush) { m_state.Brush = brush; }

    void SetSolidBrush(TColor color) { m_state.Brush = {color, TBrushStyle::bsSolid, {}}; }

    void SetFont(const TFontSpec& font) { m_state.Font = font; }

    void SetTextColor(TColor color) { m_state.TextColor = color; }

    void SetBkColor(TColor color) { m_state.BkColor = color; }

    void SetBkMode(TBkMode mode) { m_state.BkMode = mode; }

    void SetTextAlign(TTextAlign align) { m_state.TextAlign = align; }

    void SetPolyFillMode(TPolyFillMode mode) { m_state.PolyFillMode = mode; }

    void SetArcDirection(TArcDirection direction) { m_state.ArcDirection = direction; }

    void SetWorldTransform(const TXForm& xform) { m_state.Transform = xform; }

    void ModifyWorldTransform(const TXForm& xform, TXFormCombine how)
    {
        m_state.Transform = TXForm::Combine(m_state.Transform, xform, how);
    }

    // --- Clipping --------------------------------------------------------------------------

    // Logical rectangle, combined with the current clip.
    void IntersectClipRect(const TRect& rect)
    {
        IntersectClipBounds(DeviceBounds(rect));
        onIntersectClipRect(rect);
    }

    void ExcludeClipRect(const TRect& rect)
    {
        ExcludeClipBounds(rect.Normalized());
        onExcludeClipRect(rect);
    }

    // A region given as device-pixel rectangles; an empty list with rmCopy removes the clip.
    void SelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
    {
        TRect box;
        bool any = false;
        for (const TRect& r : deviceRects) {
            if (r.IsEmpty()) {
                continue;
            }
            box = any ? box.Union(r) : r;
            any = true;
        }
        switch (mode) {
        case TRegionMode::rmCopy:
            m_state.HasClip = !deviceRects.empty();
            m_state.ClipBounds = any ? box : TRect{};
            break;
        case TRegionMode::rmAnd:
            IntersectClipBounds(any ? box : TRect{});
            break;
        case TRegionMode::rmOr:
        case TRegionMode::rmXor:
            if (m_state.HasClip && any) {
                const TRect& c = m_state.ClipBounds;
                m_state.ClipBounds = c.IsEmpty() ? box : box.Union(c);
            }
            break;
        case TRegionMode::rmDiff:
            break;
        }
        onSelectClipRegion(deviceRects, mode);
    }

    // Ends the path bracket and combines the path with the clip.
    void SelectClipPath(TRegionMode mode)
    {
        m_inPath = false;
        const TRect box = m_pathBounds;
        switch (mode) {
        case TRegionMode::rmCopy:
            m_state.HasClip = true;
            m_state.ClipBounds = box;
            break;
        case TRegionMode::rmAnd:
            IntersectClipBounds(box);
            break;
        case TRegionMode::rmOr:
        case TRegionMode::rmXor:
            if (m_state.HasClip && !box.IsEmpty()) {
                const TRect& c = m_state.ClipBounds;
                m_state.ClipBounds = c.IsEmpty() ? box : box.Union(c);
            }
            break;
        case TRegionMode::rmDiff:
            // A path need not fill its bounds: what is left is only known to lie within the
            // current bounds.
            break;
        }
        onSelectClipPath(mode);
    }

    void ResetClip()
    {
        m_state.HasClip = false;
        m_state.ClipBounds = {};
        onSelectClipRegion({}, TRegionMode::rmCopy);
    }

    // Device-pixel bounds of what can still be drawn.
    TRect ClipBox() const
    {
        const TRect device{0, 0, m_device.Width, m_device.Height};
        if (!m_state.HasClip) {
            return device;
        }
        if (device.IsEmpty()) {
            return m_state.ClipBounds;
        }
        return device.Intersection(m_state.ClipBounds);
    }

    // Whether any part of a logical rectangle can be drawn.
    bool RectVisible(const TRect& rect) const
    {
        const TRect box = DeviceBounds(rect);
        if (box.IsEmpty()) {
            return false;
        }
        if (!m_state.HasClip && (m_device.Width <= 0 || m_device.Height <= 0)) {
            return true;
        }
        return ClipBox().Intersects(box);
    }

    // --- Lines and shapes --------------------------------------------------------------------

    TPoint CurrentPosition() const { return m_position; }

    void MoveTo(int32_t x, int32_t y)
    {
        m_position = {x, y};
        onMoveTo(m_position);
    }

    // Draws from the current position up to, not including, (x, y).
    void LineTo(int32_t x, int32_t y)
    {
        const TPoint from = m_position;
        m_position = {x, y};
        AddToPath(std::array<TPoint, 2>{from, m_position});
        onLineTo(from, m_position);
    }

    void Rectangle(const TRect& box)
    {
        AddToPath(box);
        onRectangle(box);
    }

    void RoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight)
    {
        AddToPath(box);
        onRoundRect(box, cornerWidth, cornerHeight);
    }

    void Ellipse(const TRect& box)
    {
        AddToPath(box);
        onEllipse(box);
    }

    // Arcs run from the radial through start to the radial through end, in ArcDirection.
    void Arc(const TRect& box, TPoint start, TPoint end)
    {
        AddToPath(box);
        onArc(TArcKind::akArc, box, start, end);
    }

    void ArcTo(const TRect& box, TPoint start, TPoint end)
    {
        AddToPath(box);
        AddToPath(std::span<const TPoint>(&m_position, 1));
        onArc(TArcKind::akArcTo, box, start, end);
        m_position = ArcEndPoint(box, end);
    }

    void Chord(const TRect& box, TPoint start, TPoint end)
    {
        AddToPath(box);
        onArc(TArcKind::akChord, box, start, end);
    }

    void Pie(const TRect& box, TPoint start, TPoint end)
    {
        AddToPath(box);
        onArc(TArcKind::akPie, box, start, end);
    }

    void Polyline(std::span<const TPoint> points) { Poly(TPolyKind::pkPolyline, points); }

    void PolylineTo(std::span<const TPoint> points) { Poly(TPolyKind::pkPolylineTo, points); }

    void Polygon(std::span<const TPoint> points) { Poly(TPolyKind::pkPolygon, points); }

    void PolyBezier(std::span<const TPoint> points) { Poly(TPolyKind::pkPolyBezier, points); }

    void PolyBezierTo(std::span<const TPoint> points) { Poly(TPolyKind::pkPolyBezierTo, points); }

    // Several figures in one call; counts[i] points each, summing to points.size().
    void PolyPolygon(std::span<const TPoint> points, std::span<const int32_t> counts)
    {
        PolyMany(TPolyKind::pkPolygon, points, counts);
    }

    void PolyPolyline(std::span<const TPoint> points, std::span<const int32_t> counts)
    {
        PolyMany(TPolyKind::pkPolyline, points, counts);
    }

    // types[i] is one of the PT_* values for points[i].
    void PolyDraw(std::span<const TPoint> points, std::span<const uint8_t> types)
    {
        if (points.empty() || points.size() != types.size()) {
            return;
        }
        AddToPath(std::span<const TPoint>(&m_position, 1));
        AddToPath(points);
        onPolyDraw(m_position, points, types);
        m_position = points.back();
    }

    void SetPixel(int32_t x, int32_t y, TColor color) { onSetPixel({x, y}, color); }

    // --- Fills ----------------------------------------------------------------------------

    // Fills with the current brush, no outline.
    void FillRect(const TRect& rect) { onPatBlt(rect, TRasterOp::ropCopy); }

    // Fills with a solid colour, leaving the selected brush unchanged.
    void FillSolidRect(const TRect& rect, TColor color)
    {
        const TSurfaceBrush old = m_state.Brush;
        SetSolidBrush(color);
        onPatBlt(rect, TRasterOp::ropCopy);
        m_state.Brush = old;
    }

    // Combines the current brush with the pixels (ropAnd is the mask mode).
    void PatBlt(const TRect& rect, TRasterOp rop) { onPatBlt(rect, rop); }

    void InvertRect(const TRect& rect) { onPatBlt(rect, TRasterOp::ropDstInvert); }

    // --- Paths ------------------------------------------------------------------------------

    // Between BeginPath and EndPath figures collect into the path instead of being drawn.
    void BeginPath()
    {
        m_inPath = true;
        m_pathBounds = {};
        m_pathHasBounds = false;
        onBeginPath();
    }

    void EndPath()
    {
        m_inPath = false;
        onEndPath();
    }

    void AbortPath()
    {
        m_inPath = false;
        m_pathBounds = {};
        m_pathHasBounds = false;
        onAbortPath();
    }

    void CloseFigure() { onCloseFigure(); }

    void FillPath() { PaintPath(TPathPaint::ppFill); }

    void StrokePath() { PaintPath(TPathPaint::ppStroke); }

    void StrokeAndFillPath() { PaintPath(TPathPaint::ppStrokeAndFill); }

    bool InPath() const { return m_inPath; }

    // --- Text --------------------------------------------------------------------------------

    TTextMetrics GetTextMetrics() { return onGetTextMetrics(m_state.Font); }

    // Advances with kerning of each character; Fit counts the leading characters within
    // maxExtent (all of them when maxExtent is negative).
    TTextMeasure MeasureText(std::u16string_view text, int32_t maxExtent = -1)
    {
        return onMeasureText(m_state.Font, text, maxExtent);
    }

    TSize TextExtent(std::u16string_view text)
    {
        const TTextMeasure m = MeasureText(text);
        return {m.Width, m.Height};
    }

    int32_t TextWidth(std::u16string_view text) { return TextExtent(text).cx; }

    int32_t TextHeight(std::u16string_view text) { return TextExtent(text).cy; }

    // Draws text with its reference point at (x, y) (or the current position with UpdateCP)
    // aligned by TextAlign, each character moved by its advance (measured when none are given),
    // along the font's escapement. rect is used by tooClipped and tooOpaque. The background
    // behind the characters is painted only in opaque background mode.
    void TextOut(
            int32_t x,
            int32_t y,
            std::u16string_view text,
            std::span<const int32_t> advances = {},
            TTextOutOption options = TTextOutOption::tooNone,
            const TRect* rect = nullptr)
    {
        std::vector<int32_t> measured;
        if (advances.size() < text.size()) {
            measured = MeasureText(text).Advances;
            for (size_t i = 0; i < advances.size(); ++i) {
                measured[i] = advances[i];
            }
            advances = measured;
        }
        advances = advances.first(text.size());
        TPoint at{x, y};
        if (m_state.TextAlign.UpdateCP) {
            at = m_position;
            int64_t total = 0;
            for (int32_t a : advances) {
                total += a;
            }
            const double e = m_state.Font.Escapement * 3.14159265358979323846 / 1800.0;
            m_position = {
                    RoundCoordinate(at.x + std::cos(e) * static_cast<double>(total)),
                    RoundCoordinate(at.y - std::sin(e) * static_cast<double>(total))};
        }
        onTextOut(at, text, advances, options, rect ? *rect : TRect{});
    }

    // One character centred horizontally in box, its top at the box's top.
    void DrawCenteredChar(char16_t ch, const TRect& box)
    {
        const std::u16string_view text(&ch, 1);
        const TTextMeasure m = MeasureText(text);
        const TTextAlign old = m_state.TextAlign;
        m_state.TextAlign = {};
        const int32_t x = box.Left + (box.Width() - m.Width) / 2;
        onTextOut({x, box.Top}, text, m.Advances, TTextOutOption::tooNone, TRect{});
        m_state.TextAlign = old;
    }

    // --- Pictures --------------------------------------------------------------------------

    // A picture stretched into a logical rectangle.
    void DrawPicture(const TRect& dest, const TSurfacePicture& picture)
    {
        if (picture.Bitmap) {
            const TSurfaceBitmap& b = *picture.Bitmap;
            if (b.Width <= 0 || b.Height <= 0) {
                return;
            }
            TColor transparent = clNone;
            if (picture.Transparent) {
                transparent = picture.TransparentColor;
                if (transparent == clDefault) {
                    transparent = BitmapPixelColor(b, 0, b.Height - 1);
                }
            }
            DrawBitmap(dest, b, {0, 0, b.Width, b.Height}, TRasterOp::ropCopy, transparent);
        } else if (picture.Metafile) {
            StretchMetafile(*picture.Metafile, dest);
        }
    }

    // The src part of a bitmap stretched into a logical rectangle; pixels of the transparent
    // colour are left out.
    void DrawBitmap(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            const TRect& src,
            TRasterOp rop = TRasterOp::ropCopy,
            TColor transparent = clNone)
    {
        onDrawBitmap(dest, bitmap, src, rop, transparent);
    }

    // A one-bit bitmap stretched into a logical rectangle; bits whose colour is the transparent
    // colour are left out.
    void DrawMonoBitmap(
            const TRect& dest,
            const TMonoBitmap& bitmap,
            TColor transparent = clNone,
            TRasterOp rop = TRasterOp::ropCopy)
    {
        onDrawMonoBitmap(dest, bitmap, transparent, rop);
    }

    // --- Metafiles ---------------------------------------------------------------------------

    // The metafile's logical (0, 0) at the logical point at, its units scaled by scale.
    void PlayMetafile(const TMetafile& metafile, TPoint at, double scale)
    {
        onPlayMetafile(
                metafile,
                {scale, 0, 0, scale, static_cast<double>(at.x), static_cast<double>(at.y)});
    }

    // The metafile's Width x Height stretched into a logical rectangle.
    void StretchMetafile(const TMetafile& metafile, const TRect& dest)
    {
        if (metafile.Width <= 0 || metafile.Height <= 0) {
            return;
        }
        onPlayMetafile(
                metafile,
                {static_cast<double>(dest.Width()) / metafile.Width,
                 0,
                 0,
                 static_cast<double>(dest.Height()) / metafile.Height,
                 static_cast<double>(dest.Left),
                 static_cast<double>(dest.Top)});
    }

    // Device-pixel bounding box of a logical rectangle under the current transform.
    TRect DeviceBounds(const TRect& r) const
    {
        const TXForm& t = m_state.Transform;
        if (t.m12 == 0 && t.m21 == 0 && t.m11 == 1 && t.m22 == 1 && t.dx == 0 && t.dy == 0) {
            return r;
        }
        const double xs[] = {
                t.MapX(r.Left, r.Top),
                t.MapX(r.Right, r.Top),
                t.MapX(r.Left, r.Bottom),
                t.MapX(r.Right, r.Bottom)};
        const double ys[] = {
                t.MapY(r.Left, r.Top),
                t.MapY(r.Right, r.Top),
                t.MapY(r.Left, r.Bottom),
                t.MapY(r.Right, r.Bottom)};
        return {FloorCoordinate(*std::min_element(xs, xs + 4)),
                FloorCoordinate(*std::min_element(ys, ys + 4)),
                CeilCoordinate(*std::max_element(xs, xs + 4)),
                CeilCoordinate(*std::max_element(ys, ys + 4))};
    }

protected:
    explicit IDrawingSurface(const TDeviceInfo& device)
        : m_device(device)
    {}

    TSurfaceState& MutableState() { return m_state; }

    void SetDeviceInfo(const TDeviceInfo& device) { m_device = device; }

    virtual void onSave() = 0;
    // levels saved states were dropped; State() is already the restored one.
    virtual void onRestore(int32_t levels) = 0;

    virtual void onIntersectClipRect(const TRect& rect) = 0;
    virtual void onExcludeClipRect(const TRect& rect) = 0;
    virtual void onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode) = 0;
    virtual void onSelectClipPath(TRegionMode mode) = 0;

    virtual void onMoveTo(TPoint to) = 0;
    virtual void onLineTo(TPoint from, TPoint to) = 0;
    virtual void onRectangle(const TRect& box) = 0;
    virtual void onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight) = 0;
    virtual void onEllipse(const TRect& box) = 0;
    virtual void onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end) = 0;
    // counts sum to points.size(); from is the current position for the *To kinds.
    virtual void onPoly(
            TPolyKind kind,
            TPoint from,
            std::span<const TPoint> points,
            std::span<const int32_t> counts) = 0;
    virtual void onPolyDraw(
            TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types) = 0;
    virtual void onSetPixel(TPoint at, TColor color) = 0;
    virtual void onPatBlt(const TRect& rect, TRasterOp rop) = 0;

    virtual void onBeginPath() = 0;
    virtual void onEndPath() = 0;
    virtual void onAbortPath() = 0;
    virtual void onCloseFigure() = 0;
    virtual void onPaintPath(TPathPaint paint) = 0;

    virtual TTextMetrics onGetTextMetrics(const TFontSpec& font) = 0;
    virtual TTextMeasure onMeasureText(
            const TFontSpec& font, std::u16string_view text, int32_t maxExtent) = 0;
    // advances.size() == text.size(); rect is meaningful with tooClipped or tooOpaque.
    virtual void onTextOut(
            TPoint at,
            std::u16string_view text,
            std::span<const int32_t> advances,
            TTextOutOption options,
            const TRect& rect) = 0;

    virtual void onDrawBitmap(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            const TRect& src,
            TRasterOp rop,
            TColor transparent) = 0;
    virtual void onDrawMonoBitmap(
            const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop) = 0;
    // placement maps the metafile's logical units to this surface's logical units.
    virtual void onPlayMetafile(const TMetafile& metafile, const TXForm& placement) = 0;

private:
    // The device bounds of what is left of the clip once a logical rectangle is taken out. Only
    // the device pixels wholly inside the rectangle are sure to go, and bounds shrink only where
    // the rectangle spans them from edge to edge.
    void ExcludeClipBounds(const TRect& rect)
    {
        const TXForm& t = m_state.Transform;
        if (t.m12 != 0 || t.m21 != 0) {
            return; // a turned rectangle takes out no band of the bounds
        }
        if (!m_state.HasClip) {
            if (m_device.Width <= 0 || m_device.Height <= 0) {
                return; // unbounded stays unbounded
            }
            m_state.HasClip = true;
            m_state.ClipBounds = {0, 0, m_device.Width, m_device.Height};
        }
        const double x0 = t.MapX(rect.Left, rect.Top), y0 = t.MapY(rect.Left, rect.Top);
        const double x1 = t.MapX(rect.Right, rect.Bottom), y1 = t.MapY(rect.Right, rect.Bottom);
        const TRect cut{
                CeilCoordinate(std::min(x0, x1)),
                CeilCoordinate(std::min(y0, y1)),
                FloorCoordinate(std::max(x0, x1)),
                FloorCoordinate(std::max(y0, y1))};
        TRect& b = m_state.ClipBounds;
        if (cut.IsEmpty() || b.IsEmpty()) {
            return;
        }
        if (cut.Top <= b.Top && cut.Bottom >= b.Bottom) {
            if (cut.Left <= b.Left && cut.Right > b.Left) {
                b.Left = std::min(cut.Right, b.Right);
            }
            if (cut.Right >= b.Right && cut.Left < b.Right) {
                b.Right = std::max(cut.Left, b.Left);
            }
        }
        if (cut.Left <= b.Left && cut.Right >= b.Right) {
            if (cut.Top <= b.Top && cut.Bottom > b.Top) {
                b.Top = std::min(cut.Bottom, b.Bottom);
            }
            if (cut.Bottom >= b.Bottom && cut.Top < b.Bottom) {
                b.Bottom = std::max(cut.Top, b.Top);
            }
        }
        if (b.IsEmpty()) {
            b = {};
        }
    }

    // Path figures extend the device bounds that SelectClipPath gives the clip.
    void AddToPath(const TRect& logical)
    {
        if (m_inPath) {
            AddToPathBounds(DeviceBounds(logical.Normalized()));
        }
    }

    void AddToPath(std::span<const TPoint> points)
    {
        if (!m_inPath || points.empty()) {
            return;
        }
        TRect box{points[0].x, points[0].y, points[0].x, points[0].y};
        for (const TPoint p : points) {
            box = box.Union({p.x, p.y, p.x, p.y});
        }
        AddToPathBounds(DeviceBounds(box));
    }

    void AddToPathBounds(const TRect& device)
    {
        m_pathBounds = m_pathHasBounds ? m_pathBounds.Union(device) : device;
        m_pathHasBounds = true;
    }

    void IntersectClipBounds(const TRect& box)
    {
        m_state.ClipBounds = m_state.HasClip ? m_state.ClipBounds.Intersection(box) : box;
        if (m_state.ClipBounds.IsEmpty()) {
            m_state.ClipBounds = {};
        }
        m_state.HasClip = true;
    }

    static TColor BitmapPixelColor(const TSurfaceBitmap& b, int32_t x, int32_t y)
    {
        const uint32_t p = b.Pixel(x, y);
        return RGB(
                static_cast<uint8_t>(p >> 16),
                static_cast<uint8_t>(p >> 8),
                static_cast<uint8_t>(p));
    }

    TPoint ArcEndPoint(const TRect& box, TPoint end) const
    {
        const double cx = (box.Left + box.Right) / 2.0;
        const double cy = (box.Top + box.Bottom) / 2.0;
        const double rx = std::abs(box.Right - box.Left) / 2.0;
        const double ry = std::abs(box.Bottom - box.Top) / 2.0;
        const double a = std::atan2((end.y - cy) * rx, (end.x - cx) * (ry > 0 ? ry : 1));
        return {RoundCoordinate(cx + rx * std::cos(a)), RoundCoordinate(cy + ry * std::sin(a))};
    }

    void Poly(TPolyKind kind, std::span<const TPoint> points)
    {
        if (points.empty()) {
            return;
        }
        const int32_t count = static_cast<int32_t>(points.size());
        const TPoint from = m_position;
        if (kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo) {
            AddToPath(std::span<const TPoint>(&from, 1));
            m_position = points.back();
        }
        AddToPath(points);
        onPoly(kind, from, points, std::span<const int32_t>(&count, 1));
    }

    void PolyMany(TPolyKind kind, std::span<const TPoint> points, std::span<const int32_t> counts)
    {
        int64_t total = 0;
        for (int32_t c : counts) {
            if (c < 0) {
                return;
            }
            total += c;
        }
        if (counts.empty() || total != static_cast<int64_t>(points.size())) {
            return;
        }
        AddToPath(points);
        onPoly(kind, m_position, points, counts);
    }

    void PaintPath(TPathPaint paint)
    {
        m_inPath = false;
        onPaintPath(paint);
    }

    TDeviceInfo m_device;
    TSurfaceState m_state;
    std::vector<TSurfaceState> m_saved;
    TPoint m_position;
    bool m_inPath = false;
    // Device bounds of the figures of the path bracket (empty until one is added).
    TRect m_pathBounds;
    bool m_pathHasBounds = false;
};

// Saves a surface's state for the life of the object (the "finally" of drawing code).
class TSurfaceStateSaver
{
public:
    explicit TSurfaceStateSaver(IDrawingSurface& surface)
        : m_surface(surface)
        , m_level(surface.Save())
    {}

    ~TSurfaceStateSaver() { m_surface.Restore(m_level); }

    // The depth the save made: saves made afterwards lie above it.
    int32_t Level() const { return m_level; }

    TSurfaceStateSaver(const TSurfaceStateSaver&) = delete;
    TSurfaceStateSaver& operator=(const TSurfaceStateSaver&) = delete;

private:
    IDrawingSurface& m_surface;
    int32_t m_level;
};

} // namespace dav
