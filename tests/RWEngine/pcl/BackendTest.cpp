// The interpreter on the real backends: pixels on the raster surface, the same page recorded
// into a metafile and played back, and a golden trace.

#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/SurfaceFactory.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace dav::test {
namespace {

// A black box, a 50 % grey box over white and over black, a raster row and a letter of the
// built-in 12 point font.
const std::string kScene = "\033*c100a50b0P"
                           "\033*p200x0Y\033*c50g2P"
                           "\033*p50x0Y\033*c100a50b50g2P"
                           "\033*p0x100Y\033*t300R\033*r1A\033*b1W\xF0\033*rB"
                           "\033*p0x250Y\033(0U\033(s1p16.6667h12v0s1b4TH"s;

TEST(PclOnBackends, RasterPixels)
{
    gdi::TRasterSurface raster(400, 300, 300, 300);
    TrwPCLCanvas canvas(gdi::SurfaceFactory());
    canvas.SetNoMargins(true);
    Paint(canvas, raster, kScene, 300);
    EXPECT_EQ(raster.PixelColor(10, 10), clBlack);
    EXPECT_EQ(raster.PixelColor(99, 49), clBlack);
    EXPECT_EQ(raster.PixelColor(100, 25), RGB(127, 127, 127)); // grey ANDed with white
    EXPECT_EQ(raster.PixelColor(60, 25), clBlack);             // grey ANDed with black
    EXPECT_EQ(raster.PixelColor(160, 25), clWhite);
    EXPECT_EQ(raster.PixelColor(3, 100), clBlack);
    EXPECT_EQ(raster.PixelColor(4, 100), clWhite);
    int ink = 0;
    for (int32_t y = 200; y < 260; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            ink += raster.PixelColor(x, y) == clBlack ? 1 : 0;
        }
    }
    // The bold H of the built-in font: two stems and a bar, well over a hundred dots.
    EXPECT_GT(ink, 150);
    EXPECT_EQ(raster.PixelColor(20, 251), clWhite); // below the baseline
}

TEST(PclOnBackends, MetafilePlaysBackAsDrawnDirectly)
{
    gdi::TRasterSurface direct(400, 300, 300, 300);
    TrwPCLCanvas canvas(gdi::SurfaceFactory());
    canvas.SetNoMargins(true);
    Paint(canvas, direct, kScene, 300);

    TMetafile metafile;
    metafile.Width = 400;
    metafile.Height = 300;
    auto stream = StreamOf(kScene);
    canvas.PaintToMetafile(*stream, metafile, 300, {0, 0});
    ASSERT_FALSE(metafile.Bytes.empty());
    EXPECT_EQ(metafile.Width, 400);
    gdi::TRasterSurface played(400, 300, 300, 300);
    played.PlayMetafile(metafile, {0, 0}, 1.0);
    int differing = 0;
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 400; ++x) {
            differing += direct.PixelColor(x, y) != played.PixelColor(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Recording needs surfaces the canvas is given; without them it says so.
TEST(PclOnBackends, MetafilesNeedASurfaceFactory)
{
    TrwPCLCanvas canvas;
    TMetafile metafile;
    auto stream = StreamOf("\033*c10a10b0P");
    EXPECT_THROW(canvas.PaintToMetafile(*stream, metafile, 600, {0, 0}), EInvalidArgument);
}

TEST(PclOnBackends, EmptyMetafileTakesThePageSize)
{
    TrwPCLCanvas canvas(gdi::SurfaceFactory());
    TMetafile metafile;
    auto stream = StreamOf("\033&l1O\033*c10a10b0P");
    canvas.PaintToMetafile(*stream, metafile, 600, {0, 0});
    EXPECT_EQ(metafile.Width, 6600);
    EXPECT_EQ(metafile.Height, 5100);
    EXPECT_FALSE(metafile.Bytes.empty());
}

TEST(PclOnBackends, Trace)
{
    gdi::TTraceSurface trace;
    TrwPCLCanvas canvas(gdi::SurfaceFactory());
    canvas.SetNoMargins(true);
    Paint(canvas, trace, "\033*c20a10b25g2P\033*p5x7Y\033*t150R\033*r1A\033*b1W\x81\033*rB"s, 300);
    EXPECT_EQ(
            trace.Text(),
            "save\n"
            "rectangle [0,0,20,10] pen(#BFBFBF,1,solid,mask) brush(solid,#BFBFBF)\n"
            "mono [5,7,21,9] 8x1 #000000/#FFFFFF copy sum 00000444 transparent #FFFFFF\n"
            "restore 1\n");
}

} // namespace
} // namespace dav::test
