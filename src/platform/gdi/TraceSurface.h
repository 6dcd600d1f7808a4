/*
 * Collects the trace in one string: each drawing call that reaches an on... override is formatted
 * with the relevant parts of State() and appended by Line(). Text() returns everything written
 * since construction or the last Clear(). A test therefore draws, compares Text() with the
 * expected lines, and calls Clear() before the next case. Text measuring comes from TSurfaceBase,
 * so traced advances use the same metrics as the other backends.
 */
#pragma once

// A surface that writes one line of text per drawing call, with the state the call draws with:
// the golden-test backend. Metafiles are played through the player, so a recorded scene traces
// like the same scene drawn directly.

#include "platform/gdi/SurfaceBase.h"

#include <string>

namespace dav::gdi {

class TTraceSurface final : public TSurfaceBase
{
public:
    // The default describes a raster display, so tests can build the surface without naming a
    // device.
    explicit TTraceSurface(
            const TDeviceInfo& device = {TDeviceTechnology::dtRasterDisplay, 96, 96, 816, 1056});

    const std::string& Text() const { return m_text; }

    // Only the text is dropped; the drawing state held by the base stays as it is.
    void Clear() { m_text.clear(); }

protected:
    void onSave() override;
    void onRestore(int32_t levels) override;
    void onIntersectClipRect(const TRect& rect) override;
    void onExcludeClipRect(const TRect& rect) override;
    void onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode) override;
    void onSelectClipPath(TRegionMode mode) override;
    void onMoveTo(TPoint to) override;
    void onLineTo(TPoint from, TPoint to) override;
    void onRectangle(const TRect& box) override;
    void onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight) override;
    void onEllipse(const TRect& box) override;
    void onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end) override;
    void onPoly(
            TPolyKind kind,
            TPoint from,
            std::span<const TPoint> points,
            std::span<const int32_t> counts) override;
    void onPolyDraw(
            TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types) override;
    void onSetPixel(TPoint at, TColor color) override;
    void onPatBlt(const TRect& rect, TRasterOp rop) override;
    void onBeginPath() override;
    void onEndPath() override;
    void onAbortPath() override;
    void onCloseFigure() override;
    void onPaintPath(TPathPaint paint) override;
    void onTextOut(
            TPoint at,
            std::u16string_view text,
            std::span<const int32_t> advances,
            TTextOutOption options,
            const TRect& rect) override;
    void onDrawBitmap(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            const TRect& src,
            TRasterOp rop,
            TColor transparent) override;
    void onDrawMonoBitmap(
            const TRect& dest,
            const TMonoBitmap& bitmap,
            TColor transparent,
            TRasterOp rop) override;
    void onPlayMetafile(const TMetafile& metafile, const TXForm& placement) override;

private:
    // Appends the text, the transform suffix and a newline.
    void Line(const std::string& text);
    // Pen() and Brush() return a suffix starting with a space, read from the current state.
    std::string Pen() const;
    std::string Brush() const;
    std::string XForm() const;

    // Grows with every traced call until Clear().
    std::string m_text;
};

} // namespace dav::gdi
