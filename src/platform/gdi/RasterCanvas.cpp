/*
 * Turns colours into 0x00RRGGBB pixels and Cairo sources, maps pen modes to raster operations and
 * those to Cairo operators, and implements TRasterCanvas's font cache, device-space path handling,
 * logical transform and clip cache. Spans writes straight into the image surface's pixels when the
 * clip reads back as device rectangles, flushing before and marking dirty after, and otherwise
 * lets Cairo fill one-pixel-high rectangles. The clip rectangles are read once and reused until
 * ClipChanged is called, so every change of the Cairo clip must be followed by ClipChanged.
 */
#include "platform/gdi/RasterCanvas.h"

#include "QvClasses/Rounding.h"

#include <cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace dav::gdi::raster {

namespace {

// Cairo font faces over our FreeType faces, created once per face and kept with it.
cairo_font_face_t* CairoFace(const TFontFace& face)
{
    // Shared by all canvases for the life of the process and guarded by the mutex; entries are
    // keyed by face address and are never removed.
    static std::mutex mutex;
    static std::map<const TFontFace*, cairo_font_face_t*> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[&face];
    if (!slot) {
        // The face is built with hinting off, and bold or oblique synthesis is set only here, at
        // creation, from the face's flags.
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

} // namespace

uint32_t ToPixel(TColor c)
{
    // ColorToRGB resolves c to plain RGB first; red 0x12, green 0x34, blue 0x56 pack to 0x123456.
    const TColor rgb = ColorToRGB(c);
    return (uint32_t{GetRValue(rgb)} << 16) | (uint32_t{GetGValue(rgb)} << 8) | GetBValue(rgb);
}

void SetSource(cairo_t* cr, TColor c)
{
    const TColor rgb = ColorToRGB(c);
    cairo_set_source_rgb(
            cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0, GetBValue(rgb) / 255.0);
}

// Only the black and white pens overwrite colour; any mode not listed draws as a copy.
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

// Cairo equivalents: multiply for AND, lighten for OR, difference for XOR. Copy, blackness,
// whiteness and destination inversion fall to OVER.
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
        // Difference against white gives 255 minus each channel, which inverts the destination.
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

TRasterCanvas::~TRasterCanvas()
{
    // The scaled font goes before the font options, and the context before the surface it draws
    // on.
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

cairo_scaled_font_t* TRasterCanvas::ScaledFont(
        const TFontInstancePtr& font, const cairo_matrix_t& fm)
{
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Fonts depend on the linear part of the matrices only.
    auto same = [](const cairo_matrix_t& a, const cairo_matrix_t& b) {
        return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
    };
    // The cache hit needs the same font instance and equal linear parts of both matrices;
    // translations are ignored because they do not change glyph scaling.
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

cairo_path_t* TRasterCanvas::TakePath()
{
    // The identity matrix during the copy makes the path's coordinates device pixels; save and
    // restore keep the logical matrix. The caller owns the returned path and hands it to PutPath,
    // which frees it.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
    return path;
}

void TRasterCanvas::PutPath(cairo_path_t* path)
{
    cairo_save(cr);
    // Appended under the identity matrix so device coordinates are not transformed a second time.
    // The path is destroyed here, so each one may be passed only once.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_restore(cr);
    cairo_path_destroy(path);
}

void TRasterCanvas::Logical(const TXForm& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
    const double det = t.m11 * t.m22 - t.m12 * t.m21;
    // Near-singular, non-finite or huge transforms are replaced. For the replacement, a logical
    // coordinate of 1e9 maps to 1e9 × 1e-6 − 4e6 = −3,999,000, still far outside any image.
    const bool sane = std::isfinite(det) && std::abs(det) > 1e-12 && std::abs(t.dx) < 1e9
                      && std::abs(t.dy) < 1e9 && std::abs(t.m11) < 1e6 && std::abs(t.m12) < 1e6
                      && std::abs(t.m21) < 1e6 && std::abs(t.m22) < 1e6;
    if (!sane) {
        // Cairo refuses singular matrices for good: draw far outside the image instead.
        cairo_matrix_init(&m, 1e-6, 0, 0, 1e-6, -4e6, -4e6);
    }
    cairo_set_matrix(cr, &m);
}

bool TRasterCanvas::ClipRects(std::vector<TRect>& rects)
{
    if (!clipCached) {
        // ReadClipRects runs once per clip change; later calls copy the cached result.
        clipRectangular = ReadClipRects(clipRects);
        clipCached = true;
    }
    rects = clipRects;
    return clipRectangular;
}

bool TRasterCanvas::ReadClipRects(std::vector<TRect>& rects)
{
    cairo_save(cr);
    // Read under the identity matrix so the rectangles come back in device pixels; a clip that is
    // not rectangles gives a failing status and an empty list.
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    const bool ok = list->status == CAIRO_STATUS_SUCCESS;
    rects.clear();
    if (ok) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            // Rounded outward, then clamped to the image: x 2.5, width 3 gives Left 2, Right 6. A
            // clip wholly outside the image can clamp to Left above Right, which Spans tolerates.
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

void TRasterCanvas::Spans(const std::vector<TSpan>& spans, uint32_t colour, TRasterOp op)
{
    if (spans.empty()) {
        return;
    }
    std::vector<TRect> clip;
    // Here the spans are filled by Cairo under its own clip, with the operation set by
    // SetSourceForOp.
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
    // Flushing lands pending Cairo drawing in the pixels before they are written directly;
    // mark_dirty afterwards makes Cairo take the new pixels.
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
                // The destination's top byte is masked off before the operation so only RGB takes
                // part.
                row[x] = ApplyOp(row[x] & 0xFFFFFF, colour, op);
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace dav::gdi::raster
