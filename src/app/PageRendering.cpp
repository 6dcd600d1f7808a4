/*
 * Draws a loaded archive page into a PNG file. The page's scale is set first, its scaled extent
 * becomes the raster size after checks against the picture limits, and the page paints onto a
 * temporary raster canvas that is detached again before the file is written.
 */
#include "app/PageRendering.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/RasterSurface.h"

namespace dav::app {

void RenderPageToPng(TrwVirtualPage& page, double scale, const std::string& output)
{
    const double ppi = page.PagePixelsPerInch() > 0 ? page.PagePixelsPerInch() : 96;
    page.SetScale(scale, scale);
    const TRect bounds = page.ScaleRect({0, 0, page.Width(), page.Height()});
    const int32_t width = bounds.Right;
    const int32_t height = bounds.Bottom;
    if (width < 1 || height < 1) {
        throw ErwException(
                Format("The page has no size (%s x %s)",
                       {std::to_string(page.Width()), std::to_string(page.Height())}));
    }
    if (width > gdi::kMaxPictureSide || height > gdi::kMaxPictureSide
        || int64_t{width} * height * 4 > gdi::kMaxPictureBytes) {
        throw ErwException(
                Format("The page is too large to render at this scale (%s x %s pixels)",
                       {std::to_string(width), std::to_string(height)}));
    }
    // The raster's resolution is the scale times the page's own pixels per inch, 96 when it
    // reports none: scale 0.5 on a 96 ppi page gives 48.
    const int32_t dpi = Round(scale * ppi);
    gdi::TRasterSurface raster(width, height, dpi, dpi);
    page.SetCanvas(&raster);
    // The canvas is detached on failure too, so the page keeps no pointer to the raster after it
    // is destroyed.
    try {
        page.Paint();
    } catch (...) {
        page.SetCanvas(nullptr);
        throw;
    }
    page.SetCanvas(nullptr);
    raster.SavePng(output);
}

} // namespace dav::app
