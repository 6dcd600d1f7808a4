#pragma once

// The parts of TRasterSurface its files share: the Cairo canvas with its clip cache, and the
// pixel helpers. Pixels are 0x00RRGGBB in the image's native byte order.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "platform/gdi/FontEngine.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace dav::gdi::raster {

// A run of pixels of one row.
struct TSpan
{
    int32_t x0, x1, y; // [x0, x1) on row y
};

uint32_t ToPixel(TColor c);
void SetSource(cairo_t* cr, TColor c);

// Pixels are 0x00RRGGBB; T is one pixel or a vector of them (GCC/Clang vector extensions, whose
// operators take a scalar for every lane).
template <class T>
T ApplyOp(T dst, T src, TRasterOp op)
{
    switch (op) {
    case TRasterOp::ropCopy:
        return src;
    case TRasterOp::ropAnd:
        return dst & src;
    case TRasterOp::ropPaint:
        return dst | src;
    case TRasterOp::ropInvert:
        return (dst ^ src) & 0xFFFFFF;
    case TRasterOp::ropDstInvert:
        return ~dst & 0xFFFFFF;
    case TRasterOp::ropBlackness:
        return dst & 0;
    case TRasterOp::ropWhiteness:
        return (dst & 0) | 0xFFFFFF;
    }
    return src;
}

// The operation a pen mode draws with; black and white pens change colour.
TRasterOp OpOfPenMode(TPenMode mode, uint32_t& colour);
cairo_operator_t CairoOp(TRasterOp op);
// A solid source in colour combined by op; the destination inversion ignores the colour.
void SetSourceForOp(cairo_t* cr, uint32_t colour, TRasterOp op);

// The Cairo image and drawing context of a raster, with the font of the last text drawn and
// the clip as device rectangles, cached until the clip changes.
struct TRasterCanvas
{
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    cairo_font_options_t* fontOptions = nullptr;

    // The Cairo font of the last text drawn, reused while font and transform stay.
    TFontInstancePtr lastFont;
    cairo_matrix_t lastFontMatrix{};
    cairo_matrix_t lastCtm{};
    cairo_scaled_font_t* scaledFont = nullptr;

    TRasterCanvas() = default;
    TRasterCanvas(const TRasterCanvas&) = delete;
    TRasterCanvas& operator=(const TRasterCanvas&) = delete;
    ~TRasterCanvas();

    cairo_scaled_font_t* ScaledFont(const TFontInstancePtr& font, const cairo_matrix_t& fm);

    uint32_t* Row(int32_t y)
    {
        return reinterpret_cast<uint32_t*>(
                cairo_image_surface_get_data(surface)
                + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
    }

    void Identity() { cairo_identity_matrix(cr); }

    // The path under construction in device space, kept across clip changes.
    cairo_path_t* TakePath();
    void PutPath(cairo_path_t* path);

    // Logical units to device pixels; a matrix Cairo cannot take draws far outside the image.
    void Logical(const TXForm& t);

    // The clip as device rectangles; false when it is not made of rectangles.
    void ClipChanged() { clipCached = false; }

    bool ClipRects(std::vector<TRect>& rects);

    // Combines a colour with the pixels of device spans, inside the clip.
    void Spans(const std::vector<TSpan>& spans, uint32_t colour, TRasterOp op);

private:
    bool ReadClipRects(std::vector<TRect>& rects);

    bool clipCached = false;
    bool clipRectangular = false;
    std::vector<TRect> clipRects;
};

} // namespace dav::gdi::raster
