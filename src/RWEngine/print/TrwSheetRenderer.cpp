/*
 * Renders the recorded drawings for one rectangular region of a printed sheet into a reusable
 * 32-bit raster. It also has helpers that size bands and find the part of the sheet a drawing
 * reaches. A caller picks band heights with BandRows, may skip drawings whose SheetBounds miss a
 * band, and calls Render once per band. Render keeps one surface in m_raster and enlarges it when
 * a region needs more, so the returned pixels belong to the renderer and are overwritten by the
 * next Render.
 */
#include "RWEngine/print/TrwSheetRenderer.h"

#include "platform/gdi/RasterSurface.h"

#include <algorithm>

namespace dav {

namespace {

constexpr int64_t kBandBytes = 8 * 1024 * 1024;

} // namespace

TrwSheetRenderer::TrwSheetRenderer() = default;

TrwSheetRenderer::~TrwSheetRenderer() = default;

int32_t TrwSheetRenderer::BandRows(int32_t width)
{
    // Four bytes per pixel; the result is rounded down to a multiple of 8 and clamped to 8..1024.
    // Width 5000 gives 8388608 / 20000 = 419 rows, rounded to 416. Width 2000 gives 1048, clamped
    // to 1024. A zero or negative width counts as 1.
    const int64_t rows = kBandBytes / (std::max(width, 1) * int64_t{4});
    return static_cast<int32_t>(std::clamp<int64_t>(rows / 8 * 8, 8, 1024));
}

TRect TrwSheetRenderer::SheetBounds(const TrwSheetSetup& sheet, const TMetafile& drawing)
{
    const TDeviceInfo& d = sheet.Device;
    const TRect& b = drawing.Bounds; // inclusive
    if (b.Right < b.Left || b.Bottom < b.Top) {
        return {};
    }
    // The +1 turns the inclusive right and bottom edges into exclusive ones. Bounds 10..19 with
    // offset 50 give 60..70, then cut to 0..PhysicalWidth; a drawing wholly off the sheet ends
    // empty.
    TRect r{std::max(b.Left + d.PhysicalOffsetX, 0),
            std::max(b.Top + d.PhysicalOffsetY, 0),
            std::min(b.Right + 1 + d.PhysicalOffsetX, d.PhysicalWidth),
            std::min(b.Bottom + 1 + d.PhysicalOffsetY, d.PhysicalHeight)};
    if (r.IsEmpty()) {
        return {};
    }
    return r;
}

TrwSheetRenderer::TPixels TrwSheetRenderer::Render(
        const TrwSheetSetup& sheet, std::span<const TMetafilePtr> drawings, const TRect& region)
{
    const int32_t w = region.Width();
    const int32_t h = region.Height();
    // Each dimension grows to the larger of old and new, so alternating wide and tall regions do
    // not reallocate back and forth. Resetting first frees the old surface before the new one is
    // allocated.
    if (!m_raster || m_raster->Width() < w || m_raster->Height() < h) {
        const int32_t width = m_raster ? std::max(m_raster->Width(), w) : w;
        const int32_t height = m_raster ? std::max(m_raster->Height(), h) : h;
        m_raster.reset();
        m_raster = std::make_unique<gdi::TRasterSurface>(
                width,
                height,
                sheet.Device.PixelsPerInchX,
                sheet.Device.PixelsPerInchY,
                TDeviceTechnology::dtRasterPrinter);
    }
    gdi::TRasterSurface& raster = *m_raster;
    {
        TSurfaceStateSaver saver(raster);
        raster.ResetClip();
        raster.SetWorldTransform({});
        // The surface may be larger than the region, so only its top-left w by h part is whitened
        // and clipped; pixels outside it keep what an earlier band left.
        if (w == raster.Width() && h == raster.Height()) {
            raster.Clear(clWhite);
        } else {
            raster.FillSolidRect({0, 0, w, h}, clWhite);
        }
        raster.IntersectClipRect({0, 0, w, h});
        // Drawings are placed by the printable area: adding the physical offset gives sheet
        // pixels, and subtracting the region's corner puts that corner at raster (0,0). Offset 100
        // with region.Left 500 gives x = -400.
        const TPoint at{
                sheet.Device.PhysicalOffsetX - region.Left,
                sheet.Device.PhysicalOffsetY - region.Top};
        for (const TMetafilePtr& drawing : drawings) {
            if (drawing) {
                raster.PlayMetafile(*drawing, at, 1.0);
            }
        }
    }
    // Stride is the surface's whole row, which can exceed w * 4 when an earlier region left the
    // surface wider.
    return {raster.Data(), raster.Stride()};
}

} // namespace dav
