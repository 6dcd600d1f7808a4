#include "platform/gdi/RasterSurface.h"

#include <gtest/gtest.h>

#include <functional>

namespace dav::gdi {
namespace {

// Whether filling a rectangle changes any pixel of a white raster.
bool Paints(TRasterSurface& s, const TRect& r)
{
    s.FillSolidRect(r, clBlack);
    for (int32_t y = 0; y < s.Height(); ++y) {
        for (int32_t x = 0; x < s.Width(); ++x) {
            if (s.PixelColor(x, y) != clWhite) {
                return true;
            }
        }
    }
    return false;
}

struct TClipCase
{
    const char* name;
    std::function<void(IDrawingSurface&)> clip;
    // Bounds can say exactly what is visible; a hole inside them they cannot.
    bool exact = true;
};

// RectVisible, which the page uses to leave out placements, must say what drawing does, also
// after clipping to a path and excluding rectangles.
TEST(ClipBounds, RectVisibleAgreesWithWhatDrawingReaches)
{
    const TClipCase cases[] = {
            {"path elsewhere than the old clip",
             [](IDrawingSurface& s) {
                 s.IntersectClipRect({0, 0, 10, 10});
                 s.BeginPath();
                 s.Rectangle({50, 50, 80, 80});
                 s.EndPath();
                 s.SelectClipPath(TRegionMode::rmCopy);
             }},
            {"path and the old clip",
             [](IDrawingSurface& s) {
                 s.IntersectClipRect({0, 0, 60, 60});
                 s.BeginPath();
                 s.Ellipse({40, 40, 90, 90});
                 s.EndPath();
                 s.SelectClipPath(TRegionMode::rmAnd);
             }},
            {"whole clip excluded",
             [](IDrawingSurface& s) {
                 s.IntersectClipRect({10, 10, 50, 50});
                 s.ExcludeClipRect({0, 0, 60, 60});
             }},
            {"left part excluded",
             [](IDrawingSurface& s) {
                 s.IntersectClipRect({10, 10, 50, 50});
                 s.ExcludeClipRect({0, 0, 30, 60});
             }},
            {"bottom of the device excluded",
             [](IDrawingSurface& s) {
                 s.ExcludeClipRect({-5, 70, 105, 105});
             }},
            {"hole in the middle",
             [](IDrawingSurface& s) {
                 s.ExcludeClipRect({40, 40, 60, 60});
             },
             false},
    };
    const TRect probes[] = {
            {0, 0, 10, 10},
            {12, 12, 20, 20},
            {35, 20, 45, 30},
            {45, 45, 55, 55},
            {60, 60, 70, 70},
            {82, 82, 90, 90},
            {20, 80, 30, 90}};
    for (const TClipCase& c : cases) {
        for (const TRect& probe : probes) {
            TRasterSurface s(100, 100);
            c.clip(s);
            const bool visible = s.RectVisible(probe);
            const bool painted = Paints(s, probe);
            // What is drawn is never left out; with exact bounds nothing else is kept.
            EXPECT_TRUE(visible || !painted) << c.name << " " << probe.Left << "," << probe.Top;
            if (c.exact) {
                EXPECT_EQ(visible, painted) << c.name << " " << probe.Left << "," << probe.Top;
            }
        }
    }
}

} // namespace
} // namespace dav::gdi
