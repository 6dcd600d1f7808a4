/*
 * Implements IDrawingSurface for the tests by turning lines, rectangles, text and mono bitmaps
 * into text entries in Calls. It also copies each mono bitmap into Bitmaps and, once SetPage has
 * sized a page, composites it into a byte grid for pixel checks. Clip, path, shape and other
 * bitmap calls are accepted and dropped. Metrics derive from Em, the absolute font height, so the
 * interpreter's layout arithmetic can be checked with exact numbers.
 */
#pragma once

// A drawing surface for the interpreter's tests: records every drawing call as a line of text
// and measures text with fixed metrics (ascent 0.8 em, internal leading 0.2 em, advance 0.5 em),
// so expectations do not depend on installed fonts.

#include "QvClasses/DrawingSurface.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace dav::test {

class TRecordingSurface : public IDrawingSurface
{
public:
    explicit TRecordingSurface(TDeviceInfo device = {})
        : IDrawingSurface(device)
    {}

    // One entry per recorded call, in call order. Tests compare whole strings such as "Mono
    // 100,190,108,200 8x10 transparent FFFFFF".
    std::vector<std::string> Calls;
    // The mono bitmaps drawn, for pixel checks.
    std::vector<TMonoBitmap> Bitmaps;
    // When sized, mono bitmaps are also composited here (1 for ink), nearest dot first.
    int32_t PageWidth = 0;
    int32_t PageHeight = 0;
    std::vector<uint8_t> Page;
    // When false, onDrawMonoBitmap still records the call and composites, but does not copy the
    // bitmap.
    bool KeepBitmaps = true;

    // Clears every dot to 0. Without this call Page stays empty and compositing is skipped.
    void SetPage(int32_t width, int32_t height)
    {
        PageWidth = width;
        PageHeight = height;
        Page.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    }

    // Font heights may be negative; the magnitude is the em, so -20 and 20 both give 20.
    static int32_t Em(const TFontSpec& font)
    {
        return font.Height < 0 ? -font.Height : font.Height;
    }

protected:
    void onSave() override {}

    void onRestore(int32_t) override {}

    void onIntersectClipRect(const TRect&) override {}

    void onExcludeClipRect(const TRect&) override {}

    void onSelectClipRegion(std::span<const TRect>, TRegionMode) override {}

    void onSelectClipPath(TRegionMode) override {}

    void onMoveTo(TPoint) override {}

    void onLineTo(TPoint from, TPoint to) override
    {
        Calls.push_back(
                "Line " + Pt(from) + " " + Pt(to) + " width " + std::to_string(State().Pen.Width));
    }

    void onRectangle(const TRect& box) override
    {
        const TSurfaceState& s = State();
        Calls.push_back(
                "Rectangle " + Rc(box) + " brush " + Hex(s.Brush.Color) + " style "
                + std::to_string(static_cast<int>(s.Brush.Style)) + " pen " + Hex(s.Pen.Color)
                + " mode " + std::to_string(static_cast<int>(s.Pen.Mode)));
    }

    void onRoundRect(const TRect&, int32_t, int32_t) override {}

    void onEllipse(const TRect&) override {}

    void onArc(TArcKind, const TRect&, TPoint, TPoint) override {}

    void onPoly(TPolyKind, TPoint, std::span<const TPoint>, std::span<const int32_t>) override {}

    void onPolyDraw(TPoint, std::span<const TPoint>, std::span<const uint8_t>) override {}

    void onSetPixel(TPoint, TColor) override {}

    void onPatBlt(const TRect&, TRasterOp) override {}

    void onBeginPath() override {}

    void onEndPath() override {}

    void onAbortPath() override {}

    void onCloseFigure() override {}

    void onPaintPath(TPathPaint) override {}

    // With em 20: ascent 16, internal leading 4, descent 4 + 4 = 8, height 24. Integer division
    // truncates, so em 7 gives ascent 5 and leading 1.
    TTextMetrics onGetTextMetrics(const TFontSpec& font) override
    {
        TTextMetrics m;
        const int32_t em = Em(font);
        m.Ascent = em * 8 / 10;
        m.InternalLeading = em * 2 / 10;
        m.Descent = em * 2 / 10 + m.InternalLeading;
        m.Height = m.Ascent + m.Descent;
        return m;
    }

    TTextMeasure onMeasureText(const TFontSpec& font, std::u16string_view text, int32_t) override
    {
        TTextMeasure m;
        // A positive font width is the advance; otherwise it is half an em. "AB" at em 20 with
        // width 0 measures 20, and Fit is always the whole text.
        const int32_t advance = font.Width > 0 ? font.Width : Em(font) / 2;
        m.Advances.assign(text.size(), advance);
        m.Width = advance * static_cast<int32_t>(text.size());
        m.Fit = static_cast<int32_t>(text.size());
        m.Height = Em(font);
        return m;
    }

    void onTextOut(
            TPoint at,
            std::u16string_view text,
            std::span<const int32_t>,
            TTextOutOption,
            const TRect&) override
    {
        const TSurfaceState& s = State();
        // Each UTF-16 unit is narrowed to a char, so units above 0xFF lose their high bits in the
        // recorded text.
        Calls.push_back(
                "Text " + Pt(at) + " \"" + std::string(text.begin(), text.end()) + "\" "
                + s.Font.Face + " h" + std::to_string(s.Font.Height) + " w"
                + std::to_string(s.Font.Width) + " wt" + std::to_string(s.Font.Weight)
                + (s.Font.Italic ? " italic" : "") + " esc" + std::to_string(s.Font.Escapement)
                + (s.BkMode == TBkMode::bkTransparent ? " clear" : " opaque"));
    }

    void onDrawBitmap(const TRect&, const TSurfaceBitmap&, const TRect&, TRasterOp, TColor) override
    {}

    void onDrawMonoBitmap(
            const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp) override
    {
        Calls.push_back(
                "Mono " + Rc(dest) + " " + std::to_string(bitmap.Width) + "x"
                + std::to_string(bitmap.Height) + " transparent " + Hex(transparent));
        if (KeepBitmaps) {
            Bitmaps.push_back(bitmap);
        }
        // Nothing is composited without SetPage, or for an empty destination, whose zero height or
        // width would otherwise be a divisor below.
        if (Page.empty() || dest.IsEmpty()) {
            return;
        }
        // Only dots inside both the destination and the page are touched, so a glyph partly off
        // the page is clipped.
        for (int32_t y = std::max(dest.Top, 0); y < std::min(dest.Bottom, PageHeight); ++y) {
            // Nearest source row by scaling: a 10-row bitmap in a 20-dot-high destination maps
            // destination rows 0 and 1 to source row 0. The 64-bit product keeps large glyphs from
            // overflowing.
            const auto sy = static_cast<int32_t>(
                    static_cast<int64_t>(y - dest.Top) * bitmap.Height / dest.Height());
            for (int32_t x = std::max(dest.Left, 0); x < std::min(dest.Right, PageWidth); ++x) {
                const auto sx = static_cast<int32_t>(
                        static_cast<int64_t>(x - dest.Left) * bitmap.Width / dest.Width());
                // Set bits take Colors[1] and clear bits Colors[0]. A dot of the transparent color
                // leaves the page as it was; black writes 1 and any other color writes 0.
                const TColor color = bitmap.Colors[bitmap.Bit(sx, sy) ? 1 : 0];
                if (color != transparent) {
                    Page[static_cast<size_t>(y) * static_cast<size_t>(PageWidth)
                         + static_cast<size_t>(x)] = color == clBlack ? 1 : 0;
                }
            }
        }
    }

    void onPlayMetafile(const TMetafile&, const TXForm&) override {}

private:
    static std::string Pt(TPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

    static std::string Rc(const TRect& r)
    {
        return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right)
               + "," + std::to_string(r.Bottom);
    }

    // Six upper-case hex digits, zero-padded.
    static std::string Hex(TColor c)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(c));
        return buffer;
    }
};

} // namespace dav::test
