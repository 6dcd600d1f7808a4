#include "platform/gdi/RasterSurface.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "platform/gdi/EmfPlayer.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace dav::gdi {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TSpan
{
    int32_t x0, x1, y; // [x0, x1) on row y
};

// Cosmetic dash patterns in pixels: on, off, on, off...
std::span<const int32_t> DashPattern(TPenStyle style)
{
    static constexpr int32_t dash[] = {18, 6};
    static constexpr int32_t dot[] = {3, 3};
    static constexpr int32_t dashDot[] = {9, 6, 3, 6};
    static constexpr int32_t dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case TPenStyle::psDash:
        return dash;
    case TPenStyle::psDot:
        return dot;
    case TPenStyle::psDashDot:
        return dashDot;
    case TPenStyle::psDashDotDot:
        return dashDotDot;
    default:
        return {};
    }
}

std::array<uint8_t, 8> HatchBits(TBrushStyle style)
{
    std::array<uint8_t, 8> b{};
    for (int y = 0; y < 8; ++y) {
        uint8_t v = 0;
        const bool horizontal = style == TBrushStyle::bsHorizontal || style == TBrushStyle::bsCross;
        const bool vertical = style == TBrushStyle::bsVertical || style == TBrushStyle::bsCross;
        const bool falling = style == TBrushStyle::bsFDiagonal || style == TBrushStyle::bsDiagCross;
        const bool rising = style == TBrushStyle::bsBDiagonal || style == TBrushStyle::bsDiagCross;
        if (horizontal && y == 7) {
            v = 0xFF;
        }
        if (vertical) {
            v |= 0x01;
        }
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

uint32_t ToPixel(TColor c)
{
    const TColor rgb = ColorToRGB(c);
    return (uint32_t{GetRValue(rgb)} << 16) | (uint32_t{GetGValue(rgb)} << 8) | GetBValue(rgb);
}

void SetSource(cairo_t* cr, TColor c)
{
    const TColor rgb = ColorToRGB(c);
    cairo_set_source_rgb(
            cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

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

TRasterOp OpOfPenMode(TPenMode mode, uint32_t& colour)
{
    switch (mode) {
    case TPenMode::pmCopy:
        return TRasterOp::ropCopy;
    case TPenMode::pmMask:
        return TRasterOp::ropAnd;
    case TPenMode::pmBlack:
        colour = 0;
        return TRasterOp::ropCopy;
    case TPenMode::pmWhite:
        colour = 0xFFFFFF;
        return TRasterOp::ropCopy;
    case TPenMode::pmNot:
        return TRasterOp::ropDstInvert;
    case TPenMode::pmXor:
        return TRasterOp::ropInvert;
    case TPenMode::pmMerge:
        return TRasterOp::ropPaint;
    }
    return TRasterOp::ropCopy;
}

cairo_operator_t CairoOp(TRasterOp op)
{
    switch (op) {
    case TRasterOp::ropAnd:
        return CAIRO_OPERATOR_MULTIPLY;
    case TRasterOp::ropPaint:
        return CAIRO_OPERATOR_LIGHTEN;
    case TRasterOp::ropInvert:
        return CAIRO_OPERATOR_DIFFERENCE;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

// A solid source in colour combined by op; the destination inversion ignores the colour.
void SetSourceForOp(cairo_t* cr, uint32_t colour, TRasterOp op)
{
    if (op == TRasterOp::ropDstInvert) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        return;
    }
    cairo_set_source_rgb(
            cr,
            ((colour >> 16) & 0xFF) / 255.0,
            ((colour >> 8) & 0xFF) / 255.0,
            (colour & 0xFF) / 255.0);
    cairo_set_operator(cr, CairoOp(op));
}

// Cairo font faces over our FreeType faces, created once per face and kept with it.
cairo_font_face_t* CairoFace(const TFontFace& face)
{
    static std::mutex mutex;
    static std::map<const TFontFace*, cairo_font_face_t*> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[&face];
    if (!slot) {
        slot = cairo_ft_font_face_create_for_ft_face(
                static_cast<FT_Face>(face.NativeHandle()), FT_LOAD_NO_HINTING);
        unsigned flags = 0;
        if (face.SyntheticBold()) {
            flags |= CAIRO_FT_SYNTHESIZE_BOLD;
        }
        if (face.SyntheticItalic()) {
            flags |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
        }
        cairo_ft_font_face_set_synthesize(slot, flags);
    }
    return slot;
}

struct TCanvas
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

    cairo_scaled_font_t* ScaledFont(const TFontInstancePtr& font, const cairo_matrix_t& fm)
    {
        cairo_matrix_t ctm;
        cairo_get_matrix(cr, &ctm);
        // Fonts depend on the linear part of the matrices only.
        auto same = [](const cairo_matrix_t& a, const cairo_matrix_t& b) {
            return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
        };
        if (scaledFont && lastFont == font && same(fm, lastFontMatrix) && same(ctm, lastCtm)) {
            return scaledFont;
        }
        if (scaledFont) {
            cairo_scaled_font_destroy(scaledFont);
        }
        scaledFont = cairo_scaled_font_create(CairoFace(*font->Face()), &fm, &ctm, fontOptions);
        lastFont = font;
        lastFontMatrix = fm;
        lastCtm = ctm;
        return scaledFont;
    }

    ~TCanvas()
    {
        if (scaledFont) {
            cairo_scaled_font_destroy(scaledFont);
        }
        if (fontOptions) {
            cairo_font_options_destroy(fontOptions);
        }
        if (cr) {
            cairo_destroy(cr);
        }
        if (surface) {
            cairo_surface_destroy(surface);
        }
    }

    uint32_t* Row(int32_t y)
    {
        return reinterpret_cast<uint32_t*>(
                cairo_image_surface_get_data(surface)
                + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
    }

    void Identity() { cairo_identity_matrix(cr); }

    // The path under construction in device space, kept across clip changes.
    cairo_path_t* TakePath()
    {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_path_t* path = cairo_copy_path(cr);
        cairo_restore(cr);
        cairo_new_path(cr);
        return path;
    }

    void PutPath(cairo_path_t* path)
    {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        cairo_restore(cr);
        cairo_path_destroy(path);
    }

    void Logical(const TXForm& t)
    {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
        const double det = t.m11 * t.m22 - t.m12 * t.m21;
        const bool sane = std::isfinite(det) && std::abs(det) > 1e-12 && std::abs(t.dx) < 1e9
                          && std::abs(t.dy) < 1e9 && std::abs(t.m11) < 1e6 && std::abs(t.m12) < 1e6
                          && std::abs(t.m21) < 1e6 && std::abs(t.m22) < 1e6;
        if (!sane) {
            // Cairo refuses singular matrices for good: draw far outside the image instead.
            cairo_matrix_init(&m, 1e-6, 0, 0, 1e-6, -4e6, -4e6);
        }
        cairo_set_matrix(cr, &m);
    }

    // The clip as device rectangles; false when it is not made of rectangles. Cached until the
    // clip changes.
    bool clipCached = false;
    bool clipRectangular = false;
    std::vector<TRect> clipRects;

    void ClipChanged() { clipCached = false; }

    bool ClipRects(std::vector<TRect>& rects)
    {
        if (!clipCached) {
            clipRectangular = ReadClipRects(clipRects);
            clipCached = true;
        }
        rects = clipRects;
        return clipRectangular;
    }

    bool ReadClipRects(std::vector<TRect>& rects)
    {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
        cairo_restore(cr);
        const bool ok = list->status == CAIRO_STATUS_SUCCESS;
        rects.clear();
        if (ok) {
            for (int i = 0; i < list->num_rectangles; ++i) {
                const cairo_rectangle_t& r = list->rectangles[i];
                const TRect d{
                        FloorCoordinate(r.x),
                        FloorCoordinate(r.y),
                        CeilCoordinate(r.x + r.width),
                        CeilCoordinate(r.y + r.height)};
                rects.push_back(
                        {std::max(0, d.Left),
                         std::max(0, d.Top),
                         std::min(width, d.Right),
                         std::min(height, d.Bottom)});
            }
        }
        cairo_rectangle_list_destroy(list);
        return ok;
    }

    // Combines a colour with the pixels of device spans, inside the clip.
    void Spans(const std::vector<TSpan>& spans, uint32_t colour, TRasterOp op)
    {
        if (spans.empty()) {
            return;
        }
        std::vector<TRect> clip;
        if (!ClipRects(clip)) {
            // A clip that is no set of rectangles: let Cairo paint the spans.
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_new_path(cr);
            for (const TSpan& s : spans) {
                cairo_rectangle(cr, s.x0, s.y, s.x1 - s.x0, 1);
            }
            SetSourceForOp(cr, colour, op);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
        cairo_surface_flush(surface);
        for (const TSpan& s : spans) {
            for (const TRect& c : clip) {
                if (s.y < c.Top || s.y >= c.Bottom) {
                    continue;
                }
                const int32_t x0 = std::max(s.x0, c.Left);
                const int32_t x1 = std::min(s.x1, c.Right);
                uint32_t* row = Row(s.y);
                if (op == TRasterOp::ropCopy) {
                    // Fills of whole areas: no operation per pixel.
                    std::fill(row + x0, row + std::max(x0, x1), colour);
                    continue;
                }
                for (int32_t x = x0; x < x1; ++x) {
                    row[x] = ApplyOp(row[x] & 0xFFFFFF, colour, op);
                }
            }
        }
        cairo_surface_mark_dirty(surface);
    }
};

} // namespace

struct TRasterSurface::TImpl : TCanvas
{};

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
    , m_impl(new TImpl)
{
    CheckSize(device.Width, device.Height);
    m_impl->width = device.Width;
    m_impl->height = device.Height;
    m_impl->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, device.Width, device.Height);
    m_impl->cr = cairo_create(m_impl->surface);
    if (cairo_status(m_impl->cr) != CAIRO_STATUS_SUCCESS) {
        delete m_impl;
        throw EOutOfMemory("Out of memory");
    }
    cairo_set_antialias(m_impl->cr, CAIRO_ANTIALIAS_NONE);
    m_impl->fontOptions = cairo_font_options_create();
    cairo_font_options_set_hint_style(m_impl->fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(m_impl->fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(m_impl->fontOptions, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(m_impl->cr, m_impl->fontOptions);
    Clear(clWhite);
}

void TRasterSurface::CheckSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 30000 || height > 30000
        || int64_t{width} * height * 4 > 500ll * 1024 * 1024) {
        throw EInvalidArgument(Format(
                "Invalid raster size %sx%s", {std::to_string(width), std::to_string(height)}));
    }
}

TRasterSurface::~TRasterSurface()
{
    delete m_impl;
}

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
    cairo_surface_flush(m_impl->surface);
    return cairo_image_surface_get_data(m_impl->surface);
}

int32_t TRasterSurface::Stride() const
{
    return cairo_image_surface_get_stride(m_impl->surface);
}

TColor TRasterSurface::PixelColor(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= m_impl->width || y >= m_impl->height) {
        return clNone;
    }
    cairo_surface_flush(m_impl->surface);
    const uint32_t p = m_impl->Row(y)[x];
    return RGB(
            static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
}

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

namespace {

void WritePngRows(
        png_structp png, png_infop info, const uint8_t* data, int32_t stride, int32_t w, int32_t h)
{
    png_set_IHDR(
            png,
            info,
            static_cast<png_uint_32>(w),
            static_cast<png_uint_32>(h),
            8,
            PNG_COLOR_TYPE_RGB,
            PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        const auto* src =
                reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int32_t x = 0; x < w; ++x) {
            row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(src[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
}

} // namespace

std::vector<uint8_t> TRasterSurface::EncodePng()
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EOutOfMemory("Out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EWriteError("Cannot encode the PNG image");
    }
    png_set_write_fn(
            png,
            &out,
            [](png_structp p, png_bytep data, size_t length) {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + length);
            },
            nullptr);
    WritePngRows(png, info, Data(), Stride(), m_impl->width, m_impl->height);
    png_destroy_write_struct(&png, &info);
    return out;
}

void TRasterSurface::SavePng(const std::string& path)
{
    const std::vector<uint8_t> bytes = EncodePng();
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {path, SystemErrorMessage(errno)}));
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {path, SystemErrorMessage(error)}));
    }
}

// --- State ---------------------------------------------------------------------------------

void TRasterSurface::onSave()
{
    cairo_save(m_impl->cr);
}

void TRasterSurface::onRestore(int32_t levels)
{
    m_impl->ClipChanged();
    for (int32_t i = 0; i < levels; ++i) {
        cairo_restore(m_impl->cr);
    }
}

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

void TRasterSurface::onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
{
    m_impl->ClipChanged();
    cairo_t* cr = m_impl->cr;
    cairo_path_t* path = m_impl->TakePath();
    cairo_new_path(cr);
    m_impl->Identity();
    std::vector<TRect> rects(deviceRects.begin(), deviceRects.end());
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
        cairo_reset_clip(cr);
        if (!rects.empty()) {
            for (const TRect& r : rects) {
                cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
            }
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr);
        }
        break;
    case TRegionMode::rmAnd:
        for (const TRect& r : rects) {
            cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        break;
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
    m_impl->ClipChanged();
    m_impl->PutPath(path);
}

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

// Device pixels of a cosmetic line from a to b without b, split into dashes. Long lines are
// first cut to the image (plus a margin), so hostile coordinates cost no more than the image.
void LinePixels(
        TPoint a,
        TPoint b,
        std::span<const int32_t> dash,
        int32_t& dashPos,
        std::vector<TSpan>& on,
        std::vector<TSpan>* off,
        int32_t width,
        int32_t height)
{
    const int64_t length = std::max(std::abs(int64_t{b.x} - a.x), std::abs(int64_t{b.y} - a.y));
    if (std::max(a.x, b.x) < -2 || std::min(a.x, b.x) > width + 2 || std::max(a.y, b.y) < -2
        || std::min(a.y, b.y) > height + 2) {
        // Wholly outside the image: only the dash phase moves on.
        dashPos += static_cast<int32_t>(length % 1024);
        return;
    }
    if (length > 4096) {
        const double x0 = a.x, y0 = a.y;
        const double ddx = static_cast<double>(b.x) - a.x, ddy = static_cast<double>(b.y) - a.y;
        double t0 = 0, t1 = 1;
        const double p[] = {-ddx, ddx, -ddy, ddy};
        const double q[] = {x0 + 2, width + 2 - x0, y0 + 2, height + 2 - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) {
                    return;
                }
            } else {
                const double t = q[i] / p[i];
                if (p[i] < 0) {
                    t0 = std::max(t0, t);
                } else {
                    t1 = std::min(t1, t);
                }
            }
        }
        if (t0 > t1) {
            return;
        }
        dashPos +=
                static_cast<int32_t>(Round64(std::floor(t0 * static_cast<double>(length))) % 1024);
        const TPoint na{RoundCoordinate(x0 + t0 * ddx), RoundCoordinate(y0 + t0 * ddy)};
        const TPoint nb{RoundCoordinate(x0 + t1 * ddx), RoundCoordinate(y0 + t1 * ddy)};
        a = na;
        b = nb;
    }
    int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int32_t err = dx + dy;
    int32_t x = a.x, y = a.y;
    int32_t period = 0;
    for (int32_t d : dash) {
        period += d;
    }
    while (!(x == b.x && y == b.y)) {
        bool draw = true;
        if (period > 0) {
            int32_t p = dashPos % period, k = 0;
            while (p >= dash[static_cast<size_t>(k)]) {
                p -= dash[static_cast<size_t>(k)];
                ++k;
            }
            draw = (k % 2) == 0;
            ++dashPos;
        }
        std::vector<TSpan>* target = draw ? &on : off;
        if (target) {
            if (!target->empty() && target->back().y == y && target->back().x1 == x) {
                ++target->back().x1;
            } else if (!target->empty() && target->back().y == y && target->back().x0 == x + 1) {
                --target->back().x0;
            } else {
                target->push_back({x, x + 1, y});
            }
        }
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

TPoint Device(const TXForm& t, double x, double y)
{
    return {RoundCoordinate(t.MapX(x, y)), RoundCoordinate(t.MapY(x, y))};
}

} // namespace

namespace {

struct TPenInfo
{
    bool Visible = false;
    bool Cosmetic = true; // one device pixel wide
    double Width = 0;     // logical units
};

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
            if (figures.empty()) {
                figures.push_back({});
            }
            figures.back().Points.push_back(pt());
            break;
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

void SetBrushSource(cairo_t* cr, const TSurfaceState& s)
{
    const TSurfaceBrush& b = s.Brush;
    if (b.Style == TBrushStyle::bsSolid || b.Style == TBrushStyle::bsClear) {
        SetSource(cr, b.Color);
        return;
    }
    const std::array<uint8_t, 8> bits =
            b.Style == TBrushStyle::bsPattern ? b.Pattern : HatchBits(b.Style);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    const uint32_t fore = 0xFF000000u | ToPixel(b.Color);
    const uint32_t back = s.BkMode == TBkMode::bkOpaque ? 0xFF000000u | ToPixel(s.BkColor) : 0u;
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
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
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
}

} // namespace

// Fills the current path with the brush (kept) and strokes a path built by outline with the pen.
void TRasterSurface::Figure(const std::function<void()>& fill, const std::function<void()>& outline)
{
    cairo_t* cr = m_impl->cr;
    const TSurfaceState& s = State();
    if (InPath()) {
        fill();
        return;
    }
    cairo_new_path(cr);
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
    if (op == TRasterOp::ropDstInvert) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    } else if (s.Pen.Mode == TPenMode::pmBlack || s.Pen.Mode == TPenMode::pmWhite) {
        cairo_set_source_rgb(cr, colour ? 1 : 0, colour ? 1 : 0, colour ? 1 : 0);
    } else {
        SetBrushSource(cr, s);
        cairo_set_operator(cr, CairoOp(op));
    }
    cairo_fill_preserve(cr);
    cairo_restore(cr);
}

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
    cairo_identity_matrix(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
    cairo_restore(cr);
}

// --- Shapes --------------------------------------------------------------------------------

void TRasterSurface::onMoveTo(TPoint to)
{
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
        if (!cairo_has_current_point(cr)) {
            cairo_move_to(cr, from.x, from.y);
        }
        cairo_line_to(cr, to.x, to.y);
        return;
    }
    cairo_new_path(cr);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    StrokePath(false);
    cairo_new_path(cr);
}

namespace {

void RectPath(cairo_t* cr, double l, double t, double r, double b)
{
    cairo_move_to(cr, l, t);
    cairo_line_to(cr, r, t);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, l, b);
    cairo_close_path(cr);
}

void EllipsePath(cairo_t* cr, double l, double t, double r, double b)
{
    const double rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, l + rx, t + ry);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double cw, double ch)
{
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
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -kPi / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, kPi / 2);
    corner(l + rx, t + ry, kPi);
    cairo_close_path(cr);
}

} // namespace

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
    const int32_t less = pen.Visible ? 0 : 1;
    const bool inside = State().Pen.Style == TPenStyle::psInsideFrame && !pen.Cosmetic;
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
    auto build = [&] {
        size_t i = 0;
        for (int32_t c : counts) {
            const auto figure = points.subspan(i, static_cast<size_t>(c));
            i += static_cast<size_t>(c);
            if (figure.empty()) {
                continue;
            }
            size_t k = 0;
            if (kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo) {
                if (!InPath() || !cairo_has_current_point(cr)) {
                    cairo_move_to(cr, from.x, from.y);
                }
            } else {
                cairo_move_to(cr, figure[0].x, figure[0].y);
                k = 1;
            }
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
            continue;
        }
        if (types[i] & PT_CLOSEFIGURE) {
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
    const TPoint d = Device(State().Transform, at.x, at.y);
    if (d.x >= 0 && d.y >= 0 && d.x < m_impl->width && d.y < m_impl->height) {
        m_impl->Spans({{d.x, d.x + 1, d.y}}, ToPixel(color), TRasterOp::ropCopy);
    }
}

namespace {

// The device pixels of a logical rectangle under an axis-aligned transform.
std::optional<TRect> DeviceRectOf(const TXForm& t, const TRect& r)
{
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
    if (rop == TRasterOp::ropCopy && s.Brush.Style == TBrushStyle::bsClear) {
        return;
    }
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
    cairo_new_path(m_impl->cr);
    m_impl->Logical(State().Transform);
    cairo_move_to(m_impl->cr, CurrentPosition().x, CurrentPosition().y);
}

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
    if (HasOption(options, TTextOutOption::tooOpaque)) {
        cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
        SetSource(cr, s.BkColor);
        cairo_fill(cr);
    }
    if (HasOption(options, TTextOutOption::tooClipped)) {
        cairo_rectangle(cr, rect.Left, rect.Top, rect.Width(), rect.Height());
        cairo_clip(cr);
    }
    int64_t total = 0;
    for (int32_t a : advances) {
        total += a;
    }
    const double e = s.Font.Escapement * kPi / 1800.0;
    const double ux = std::cos(e), uy = -std::sin(e); // along the baseline
    const double vx = std::sin(e), vy = std::cos(e);  // down
    double h = 0;
    switch (s.TextAlign.Horz) {
    case THorzAlign::haLeft:
        h = 0;
        break;
    case THorzAlign::haCenter:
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
    cairo_matrix_init_scale(&fm, font.PixelSize() * font.HorizontalScale(), font.PixelSize());
    cairo_matrix_rotate(&fm, -e);
    cairo_set_scaled_font(cr, m_impl->ScaledFont(fontPtr, fm));
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    SetSource(cr, s.TextColor);
    const TXForm& xf = s.Transform;
    const double devicePx =
            font.PixelSize() * std::sqrt(std::abs(xf.m11 * xf.m22 - xf.m12 * xf.m21));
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
        bar(-font.StrikeOutPosition());
    }
    cairo_restore(cr);
}

// --- Bitmaps ---------------------------------------------------------------------------------

namespace {

// Nearest-neighbour sampling: the source index under the centre of each destination pixel
// [from, to) of the destination span [first, end), counted from its far end when flipped.
std::vector<int32_t> SourceIndices(
        int32_t from,
        int32_t to,
        int32_t first,
        int32_t end,
        int32_t source,
        double scale,
        bool flip)
{
    std::vector<int32_t> indices(static_cast<size_t>(std::max(0, to - from)));
    for (int32_t x = from; x < to; ++x) {
        const int32_t offset = flip ? end - 1 - x : x - first;
        indices[static_cast<size_t>(x - from)] = source + FloorCoordinate((offset + 0.5) * scale);
    }
    return indices;
}

uint32_t Blend(uint32_t dst, uint32_t src)
{
    const uint32_t a = src >> 24;
    if (a == 255) {
        return src & 0xFFFFFF;
    }
    if (a == 0) {
        return dst;
    }
    auto ch = [&](int shift) {
        const uint32_t d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
        return std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

} // namespace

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
    const uint32_t key = transparent == clNone ? 0xFFFFFFFFu : ToPixel(transparent);
    if (device && !device->IsEmpty() && m_impl->ClipRects(clip)) {
        // Nearest-neighbour stretching straight into the pixels.
        const TPoint a = Device(s.Transform, dest.Left, dest.Top);
        const TPoint b = Device(s.Transform, dest.Right, dest.Bottom);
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
                    if ((p & 0xFFFFFF) == key && (p >> 24) == 255) {
                        continue;
                    }
                    const uint32_t dst = row[x] & 0xFFFFFF;
                    row[x] = (p >> 24) == 255 ? ApplyOp(dst, p & 0xFFFFFF, rop)
                                              : (rop == TRasterOp::ropCopy
                                                         ? Blend(dst, p)
                                                         : ApplyOp(dst, Blend(0xFFFFFF, p), rop));
                }
            }
        }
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

namespace {

// A mono bitmap sampled into a device rectangle, one clip rectangle at a time.
struct TMonoBlit
{
    const TMonoBitmap& Bitmap;
    TRect Device;
    TRect Clip;
    uint32_t C0, C1;     // pixels of 0 bits and 1 bits
    bool Clear0, Clear1; // bits of that value leave the pixel as it is
};

// For each byte, its eight bits from the highest as pixel masks: all ones for a set bit.
using TBitMasks = std::array<std::array<uint32_t, 8>, 256>;

const TBitMasks& BitMasks()
{
    static const TBitMasks s_masks = [] {
        TBitMasks masks{};
        for (size_t byte = 0; byte < 256; ++byte) {
            for (size_t k = 0; k < 8; ++k) {
                masks[byte][k] = ((byte >> (7 - k)) & 1) != 0 ? 0xFFFFFFFFu : 0u;
            }
        }
        return masks;
    }();
    return s_masks;
}

// Four pixels at once (SSE2 on x86-64, NEON on ARM).
using TPixels4 = uint32_t __attribute__((vector_size(16)));

template <TRasterOp Op>
void BlitMonoWith(const TMonoBlit& b, TCanvas& impl)
{
    const TBitMasks& masks = BitMasks();
    const TMonoBitmap& bitmap = b.Bitmap;
    const TRect& d = b.Device;
    const bool unscaled = d.Width() == bitmap.Width && d.Height() == bitmap.Height;
    const double kx = static_cast<double>(bitmap.Width) / d.Width();
    const double ky = static_cast<double>(bitmap.Height) / d.Height();
    // Locals, not members: writes through the row pointers would make them reload every pixel.
    const uint32_t c0 = b.C0, c1 = b.C1, flip = b.C0 ^ b.C1;
    const bool clear0 = b.Clear0, clear1 = b.Clear1;
    // Bits that draw: all of them but the transparent value's.
    const uint8_t keep0 = b.Clear0 ? 0x00 : 0xFF;
    const uint8_t keep1 = b.Clear1 ? 0x00 : 0xFF;
    const int32_t y0 = std::max(b.Clip.Top, d.Top), y1 = std::min(b.Clip.Bottom, d.Bottom);
    const int32_t x0 = std::max(b.Clip.Left, d.Left), x1 = std::min(b.Clip.Right, d.Right);
    // Unscaled, the whole bytes of a row are those from the first pixel whose source column is a
    // multiple of 8 up to the last complete byte inside both the clip and the bitmap.
    const int32_t byteX0 = x0 + ((d.Left - x0) % 8 + 8) % 8;
    const int32_t byteX1 = byteX0 + (std::min(x1, d.Left + bitmap.Width) - byteX0) / 8 * 8;
    const bool wholeBytes = unscaled && byteX1 > byteX0;
    const std::vector<int32_t> columns =
            unscaled ? std::vector<int32_t>{}
                     : SourceIndices(x0, x1, d.Left, d.Right, 0, kx, false);

    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = unscaled ? y - d.Top : FloorCoordinate((y - d.Top + 0.5) * ky);
        if (sy < 0 || sy >= bitmap.Height) {
            continue;
        }
        const uint8_t* bits =
                bitmap.Bits.data() + static_cast<size_t>(sy) * static_cast<size_t>(bitmap.RowBytes);
        uint32_t* row = impl.Row(y);
        const auto pixelsFrom = [&](int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x) {
                const int32_t sx = unscaled ? x - d.Left : columns[static_cast<size_t>(x - x0)];
                if (sx < 0 || sx >= bitmap.Width) {
                    continue;
                }
                const bool bit = ((bits[sx >> 3] >> (7 - (sx & 7))) & 1) != 0;
                if (bit ? clear1 : clear0) {
                    continue;
                }
                row[x] = ApplyOp(row[x] & 0xFFFFFF, bit ? c1 : c0, Op);
            }
        };
        if (!wholeBytes) {
            pixelsFrom(x0, x1);
            continue;
        }
        pixelsFrom(x0, byteX0);
        // Eight pixels a byte chosen by masks, without a branch per pixel; bytes of transparent
        // bits only (most of a PCL raster page) are passed over at once.
        const uint8_t* source = bits + (byteX0 - d.Left) / 8;
        for (int32_t x = byteX0; x < byteX1; x += 8, ++source) {
            const uint8_t byte = *source;
            const auto draw = static_cast<uint8_t>((byte & keep1) | (~byte & keep0));
            if (draw == 0) {
                continue;
            }
            uint32_t* pixels = row + x;
            for (size_t half = 0; half < 8; half += 4) {
                TPixels4 old, isOne, drawn;
                std::memcpy(&old, pixels + half, sizeof old);
                std::memcpy(&isOne, masks[byte].data() + half, sizeof isOne);
                std::memcpy(&drawn, masks[draw].data() + half, sizeof drawn);
                const TPixels4 value = ApplyOp<TPixels4>(old & 0xFFFFFF, c0 ^ (flip & isOne), Op);
                const TPixels4 result = old ^ ((old ^ value) & drawn);
                std::memcpy(pixels + half, &result, sizeof result);
            }
        }
        pixelsFrom(byteX1, x1);
    }
}

void BlitMono(const TMonoBlit& b, TRasterOp op, TCanvas& impl)
{
    switch (op) {
    case TRasterOp::ropCopy:
        return BlitMonoWith<TRasterOp::ropCopy>(b, impl);
    case TRasterOp::ropAnd:
        return BlitMonoWith<TRasterOp::ropAnd>(b, impl);
    case TRasterOp::ropPaint:
        return BlitMonoWith<TRasterOp::ropPaint>(b, impl);
    case TRasterOp::ropInvert:
        return BlitMonoWith<TRasterOp::ropInvert>(b, impl);
    case TRasterOp::ropDstInvert:
        return BlitMonoWith<TRasterOp::ropDstInvert>(b, impl);
    case TRasterOp::ropBlackness:
        return BlitMonoWith<TRasterOp::ropBlackness>(b, impl);
    case TRasterOp::ropWhiteness:
        return BlitMonoWith<TRasterOp::ropWhiteness>(b, impl);
    }
}

} // namespace

void TRasterSurface::onDrawMonoBitmap(
        const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop)
{
    if (bitmap.Width <= 0 || bitmap.Height <= 0
        || bitmap.Bits.size()
                   < static_cast<size_t>(bitmap.RowBytes) * static_cast<size_t>(bitmap.Height)
        || bitmap.RowBytes * 8 < bitmap.Width) {
        return;
    }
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
    PlayEnhMetafile(*this, metafile.Bytes, placement);
}

} // namespace dav::gdi
