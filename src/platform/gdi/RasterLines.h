#pragma once

// The cosmetic line rasteriser of TRasterSurface: one-pixel lines as the platform the reports
// come from draws them (the end point left out), in the dash patterns of styled pens.

#include "platform/gdi/RasterCanvas.h"

#include <span>
#include <vector>

namespace dav::gdi::raster {

// On and off lengths in pixels, starting with on; empty for solid pens.
std::span<const int32_t> DashPattern(TPenStyle style);

// Device pixels of a cosmetic line from a to b without b, split into dashes: the drawn ones into
// on, the gaps into off (when given). dashPos carries the pattern's phase from line to line. Long
// lines are first cut to the width x height image (plus a margin), so hostile coordinates cost
// no more than the image.
void LinePixels(
        TPoint a,
        TPoint b,
        std::span<const int32_t> dash,
        int32_t& dashPos,
        std::vector<TSpan>& on,
        std::vector<TSpan>* off,
        int32_t width,
        int32_t height);

} // namespace dav::gdi::raster
