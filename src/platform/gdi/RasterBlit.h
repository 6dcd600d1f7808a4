#pragma once

// The bitmap blitters of TRasterSurface: nearest-neighbour sampling straight into the pixels of
// a device rectangle, clip rectangle by clip rectangle, combined by raster operation.

#include "platform/gdi/RasterCanvas.h"

#include <cstdint>
#include <vector>

namespace dav::gdi::raster {

// Nearest-neighbour sampling: the source index under the centre of each destination pixel
// [from, to) of the destination span [first, end), counted from its far end when flipped.
std::vector<int32_t> SourceIndices(
        int32_t from,
        int32_t to,
        int32_t first,
        int32_t end,
        int32_t source,
        double scale,
        bool flip);

// A premultiplied 0xAARRGGBB pixel over a 0x00RRGGBB one.
uint32_t Blend(uint32_t dst, uint32_t src);

// A mono bitmap sampled into a device rectangle, one clip rectangle at a time.
struct TMonoBlit
{
    const TMonoBitmap& Bitmap;
    TRect Device;
    TRect Clip;
    uint32_t C0, C1;     // pixels of 0 bits and 1 bits
    bool Clear0, Clear1; // bits of that value leave the pixel as it is
};

// Draws the mono bitmap of b into impl's pixels inside b.Clip; the image must be flushed.
void BlitMono(const TMonoBlit& b, TRasterOp op, TRasterCanvas& impl);

} // namespace dav::gdi::raster
