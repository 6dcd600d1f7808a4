/*
 * Turns pen lines into pixel spans for TRasterCanvas::Spans. DashPattern gives the on and off
 * lengths of each dashed style. LinePixels steps a Bresenham line from a up to but not including b
 * and sorts each pixel into the on or off spans by the dash phase dashPos. It advances that phase
 * so consecutive segments keep one continuous pattern. Lines wholly outside the image are skipped,
 * and lines over 4096 pixels are clipped first.
 */
#include "platform/gdi/RasterLines.h"

#include "QvClasses/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dav::gdi::raster {

std::span<const int32_t> DashPattern(TPenStyle style)
{
    // Lengths alternate on and off, starting on: dash draws 18 pixels and skips 6, a period of 24.
    // Other styles get an empty pattern, period 0, and every pixel draws.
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
    // Chebyshev length, the number of steps the walk takes; 64-bit so the difference cannot
    // overflow.
    const int64_t length = std::max(std::abs(int64_t{b.x} - a.x), std::abs(int64_t{b.y} - a.y));
    if (std::max(a.x, b.x) < -2 || std::min(a.x, b.x) > width + 2 || std::max(a.y, b.y) < -2
        || std::min(a.y, b.y) > height + 2) {
        // Wholly outside the image: only the dash phase moves on.
        dashPos += static_cast<int32_t>(length % 1024);
        return;
    }
    // Clipping against the image widened by 2 on each side: t0 is where the line enters, t1 where
    // it leaves. For y 5, a.x −10000, b.x 10000 and width 100, t0 ≈ 0.4999 and t1 ≈ 0.5051, so the
    // ends become about −2 and 102.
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
        // The phase moves by the pixels cut off before t0, modulo 1024.
        dashPos +=
                static_cast<int32_t>(Round64(std::floor(t0 * static_cast<double>(length))) % 1024);
        const TPoint na{RoundCoordinate(x0 + t0 * ddx), RoundCoordinate(y0 + t0 * ddy)};
        const TPoint nb{RoundCoordinate(x0 + t1 * ddx), RoundCoordinate(y0 + t1 * ddy)};
        a = na;
        b = nb;
    }
    // Bresenham with dy negated. The loop stops on reaching b, so b is not drawn, and a == b draws
    // nothing.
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
            // Finds the pattern entry k holding the phase; even entries are dashes and odd ones
            // gaps.
            int32_t p = dashPos % period, k = 0;
            while (p >= dash[static_cast<size_t>(k)]) {
                p -= dash[static_cast<size_t>(k)];
                ++k;
            }
            draw = (k % 2) == 0;
            ++dashPos;
        }
        std::vector<TSpan>* target = draw ? &on : off;
        // With off null, gap pixels are dropped.
        if (target) {
            // A pixel that continues the last span on the same row, to the right or the left,
            // widens it; otherwise it starts a new one-pixel span.
            if (!target->empty() && target->back().y == y && target->back().x1 == x) {
                ++target->back().x1;
            } else if (!target->empty() && target->back().y == y && target->back().x0 == x + 1) {
                --target->back().x0;
            } else {
                target->push_back({x, x + 1, y});
            }
        }
        // Either or both axes step; both step on a diagonal move.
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

} // namespace dav::gdi::raster
