#pragma once

// TRasterSurface: drawing into an in-memory RGB image with Cairo. Shapes are drawn without
// antialiasing and with the pixel conventions of the platform the reports come from (lines
// leave out their end point, width-0 pens are one pixel, rectangles cover right/bottom
// exclusive boxes, a rectangle without outline is one pixel smaller); text is antialiased in
// grey. Raster operations (mask, invert, ...) of rectangle fills, bitmaps and one-pixel pens are
// applied to the pixels exactly.

#include "platform/gdi/SurfaceBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dav::gdi {

class TRasterSurface final : public TSurfaceBase
{
public:
    // A white image of width x height pixels; device information says pixelsPerInch.
    TRasterSurface(
            int32_t width,
            int32_t height,
            int32_t pixelsPerInchX = 96,
            int32_t pixelsPerInchY = 96,
            TDeviceTechnology technology = TDeviceTechnology::dtRasterDisplay);
    // A raster standing for a printer page: the sheet's size and the drawable area's offset.
    TRasterSurface(const TDeviceInfo& device);
    ~TRasterSurface() override;

    int32_t Width() const;
    int32_t Height() const;

    // The colour at a device pixel as TColor (0x00BBGGRR); clNone outside the image.
    TColor PixelColor(int32_t x, int32_t y);

    // Fills the whole image with a colour, ignoring clip and transform.
    void Clear(TColor color);

    // PNG of the image (8-bit RGB).
    std::vector<uint8_t> EncodePng();
    // Writes the PNG to a temporary file beside path and renames it, so that a failure never
    // leaves a partial file; raises EFCreateError.
    void SavePng(const std::string& path);

    // Raw access for tests and printing: 0x00RRGGBB per pixel, Stride() bytes per row.
    const uint8_t* Data();
    int32_t Stride() const;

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
    static void CheckSize(int32_t width, int32_t height);
    void StrokePath(bool closedFigures);
    void FillPath();
    void Figure(const std::function<void()>& fill, const std::function<void()>& outline);

    struct TImpl;
    // Owned from the start, so that a refused size or a failing Cairo call leaks nothing.
    std::unique_ptr<TImpl> m_impl;
};

} // namespace dav::gdi
