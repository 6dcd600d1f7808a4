/*
 * Pins down the pixel rules of TRasterSurface by drawing into small surfaces and reading colours
 * back with PixelColor. A new surface reads as clWhite wherever nothing was drawn, and most
 * expectations rely on that. Pen, brush, background mode and clip set on a surface persist across
 * later calls, so several tests change one of them halfway through and draw again. The cases cover
 * exactly which edge pixels shapes cover, raster operations and pen modes, hatches in both
 * background modes, clipping with Save and Restore, mono bitmaps with a transparent colour, PNG
 * output and rejected surface sizes.
 */
#include "QvClasses/Exceptions.h"
#include "platform/gdi/RasterSurface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace dav::gdi {
namespace {

constexpr TColor kRed = RGB(255, 0, 0);

// Builds a pen with the aggregate's field order of colour, width, style and mode; most tests need
// only the width.
TSurfacePen Pen(
        int32_t width,
        TPenStyle style = TPenStyle::psSolid,
        TPenMode mode = TPenMode::pmCopy,
        TColor color = clBlack)
{
    return {color, width, style, mode};
}

// Counts the pixels of a colour in a rectangle.
int Count(TRasterSurface& s, const TRect& r, TColor c)
{
    int n = 0;
    // Right and Bottom are exclusive, matching the surface's own rectangles.
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            n += s.PixelColor(x, y) == c ? 1 : 0;
        }
    }
    return n;
}

TEST(RasterSurface, LineLeavesOutItsEndPoint)
{
    TRasterSurface s(20, 20);
    s.SetPen(Pen(1));
    s.MoveTo(2, 5);
    s.LineTo(10, 5);
    EXPECT_EQ(s.PixelColor(2, 5), clBlack);
    EXPECT_EQ(s.PixelColor(9, 5), clBlack);
    EXPECT_EQ(s.PixelColor(10, 5), clWhite);
    // Only x 2 to 9 are drawn: 8 pixels, with the end point (10,5) left out.
    EXPECT_EQ(Count(s, {0, 0, 20, 20}, clBlack), 8);
    s.MoveTo(3, 8);
    s.LineTo(3, 12);
    EXPECT_EQ(s.PixelColor(3, 11), clBlack);
    EXPECT_EQ(s.PixelColor(3, 12), clWhite);
}

TEST(RasterSurface, WidthZeroPenIsOnePixelUnderScaling)
{
    TRasterSurface s(40, 40);
    s.SetWorldTransform(TXForm::Scaling(4, 4));
    s.SetPen(Pen(0));
    s.MoveTo(1, 2);
    s.LineTo(8, 2);
    // One row only, from 4 to 31.
    EXPECT_EQ(Count(s, {0, 0, 40, 40}, clBlack), 28);
    EXPECT_EQ(s.PixelColor(4, 8), clBlack);
    EXPECT_EQ(s.PixelColor(4, 9), clWhite);
}

TEST(RasterSurface, RectangleWithPenCoversRightBottomExclusive)
{
    TRasterSurface s(20, 20);
    s.SetPen(Pen(1));
    s.SetSolidBrush(kRed);
    s.Rectangle({2, 3, 8, 9});
    EXPECT_EQ(s.PixelColor(2, 3), clBlack);
    // The outline covers x 2..7 and y 3..8, so the right and bottom edges stop one short of 8 and
    // 9.
    EXPECT_EQ(s.PixelColor(7, 8), clBlack);
    EXPECT_EQ(s.PixelColor(8, 8), clWhite);
    EXPECT_EQ(s.PixelColor(7, 9), clWhite);
    EXPECT_EQ(Count(s, {0, 0, 20, 20}, kRed), 4 * 4);
    // 6 x 6 covered pixels with a 4 x 4 red interior leave 36 - 16 = 20 black outline pixels.
    EXPECT_EQ(Count(s, {0, 0, 20, 20}, clBlack), 6 * 6 - 4 * 4);
}

TEST(RasterSurface, RectangleWithoutPenIsOnePixelSmaller)
{
    TRasterSurface s(20, 20);
    s.SetPen(Pen(1, TPenStyle::psClear));
    s.SetSolidBrush(kRed);
    s.Rectangle({2, 3, 8, 9});
    // Without a pen the fill covers only x 2..6 and y 3..7, one pixel less on the right and bottom
    // than with one.
    EXPECT_EQ(Count(s, {0, 0, 20, 20}, kRed), 5 * 5);
    EXPECT_EQ(s.PixelColor(6, 7), kRed);
    EXPECT_EQ(s.PixelColor(7, 7), clWhite);
}

TEST(RasterSurface, FillRectAndFrameRuleTable)
{
    // Rectangles are normalised, so {5,5,0,0} fills the same 25 pixels as {0,0,5,5}; a zero-width
    // rectangle fills nothing; {-5,-5,2,2} is clipped to the surface and keeps only x and y 0..1,
    // which is 4 pixels.
    struct TCase
    {
        TRect Rect;
        int Pixels;
    } cases[] = {{{0, 0, 5, 5}, 25}, {{5, 5, 0, 0}, 25}, {{3, 3, 3, 8}, 0}, {{-5, -5, 2, 2}, 4}};

    for (const TCase& c : cases) {
        TRasterSurface s(10, 10);
        s.FillSolidRect(c.Rect, kRed);
        EXPECT_EQ(Count(s, {0, 0, 10, 10}, kRed), c.Pixels);
    }
}

TEST(RasterSurface, MaskModeAndsThePixels)
{
    TRasterSurface s(10, 10);
    s.FillSolidRect({0, 0, 10, 10}, RGB(0xF0, 0x0F, 0xFF));
    s.SetSolidBrush(RGB(0x3C, 0xFF, 0x00));
    s.PatBlt({0, 0, 5, 10}, TRasterOp::ropAnd);
    // Channel by channel: 0xF0 & 0x3C = 0x30, 0x0F & 0xFF = 0x0F, 0xFF & 0x00 = 0x00; x 5 lies
    // outside the blit over x 0..4 and keeps its colour.
    EXPECT_EQ(s.PixelColor(0, 0), RGB(0x30, 0x0F, 0x00));
    EXPECT_EQ(s.PixelColor(5, 0), RGB(0xF0, 0x0F, 0xFF));
    // A mask-mode pen ANDs too.
    s.SetPen(Pen(1, TPenStyle::psSolid, TPenMode::pmMask, RGB(0x0F, 0xFF, 0xFF)));
    s.MoveTo(0, 9);
    s.LineTo(10, 9);
    // (7,9) was outside the PatBlt, so the pen ANDs with the original 0xF0, 0x0F, 0xFF and gives
    // 0x00, 0x0F, 0xFF.
    EXPECT_EQ(s.PixelColor(7, 9), RGB(0x00, 0x0F, 0xFF));
}

TEST(RasterSurface, InvertRectInvertsTwiceToTheOriginal)
{
    TRasterSurface s(10, 10);
    s.FillSolidRect({0, 0, 10, 5}, RGB(10, 20, 30));
    s.InvertRect({2, 2, 8, 8});
    // Inverting gives 255 minus each channel, so 245, 235, 225; (2,6) was white below the fill and
    // turns black, and (8,8) lies outside the inverted rectangle.
    EXPECT_EQ(s.PixelColor(2, 2), RGB(245, 235, 225));
    EXPECT_EQ(s.PixelColor(2, 6), clBlack);
    EXPECT_EQ(s.PixelColor(8, 8), clWhite);
    s.InvertRect({2, 2, 8, 8});
    EXPECT_EQ(s.PixelColor(2, 2), RGB(10, 20, 30));
}

TEST(RasterSurface, HatchesFollowTheDeviceGrid)
{
    TRasterSurface s(16, 16);
    s.SetBkMode(TBkMode::bkTransparent);
    s.SetBrush({clBlack, TBrushStyle::bsCross, {}});
    s.FillRect({0, 0, 16, 16});
    // Vertical line every 8 pixels at the last column, horizontal at the last row of a tile.
    EXPECT_EQ(s.PixelColor(7, 3), clBlack);
    EXPECT_EQ(s.PixelColor(15, 3), clBlack);
    EXPECT_EQ(s.PixelColor(3, 7), clBlack);
    EXPECT_EQ(s.PixelColor(3, 3), clWhite);
    // The cross in one 8 x 8 tile is column 7 plus row 7, which share one pixel: 8 + 8 - 1 = 15.
    EXPECT_EQ(Count(s, {0, 0, 8, 8}, clBlack), 15);
    // Opaque mode paints the gaps with the background colour.
    s.SetBkMode(TBkMode::bkOpaque);
    s.SetBkColor(kRed);
    s.SetBrush({clBlack, TBrushStyle::bsFDiagonal, {}});
    s.FillRect({0, 0, 8, 8});
    // The opaque fill repaints the whole tile, so none of the cross is left: one diagonal of 8
    // pixels through (0,0), with every other pixel taking the red background colour.
    EXPECT_EQ(Count(s, {0, 0, 8, 8}, clBlack), 8);
    EXPECT_EQ(s.PixelColor(0, 0), clBlack);
    EXPECT_EQ(s.PixelColor(1, 0), kRed);
}

TEST(RasterSurface, RoundedCornersStayOutside)
{
    TRasterSurface s(30, 30);
    s.SetPen(Pen(1));
    s.SetSolidBrush(kRed);
    s.RoundRect({0, 0, 20, 20}, 10, 10);
    // The corner pixels lie outside the 10 x 10 corner arcs and stay white, while the edge
    // midpoints carry the outline and the centre carries the brush.
    EXPECT_EQ(s.PixelColor(0, 0), clWhite);
    EXPECT_EQ(s.PixelColor(19, 19), clWhite);
    EXPECT_EQ(s.PixelColor(10, 0), clBlack);
    EXPECT_EQ(s.PixelColor(0, 10), clBlack);
    EXPECT_EQ(s.PixelColor(19, 10), clBlack);
    EXPECT_EQ(s.PixelColor(10, 10), kRed);
    // The right edge is drawn at x 19; x 20 is beyond the exclusive right side.
    EXPECT_EQ(s.PixelColor(20, 10), clWhite);
}

TEST(RasterSurface, EllipseStaysInsideItsBox)
{
    TRasterSurface s(30, 30);
    s.SetPen(Pen(1));
    s.SetSolidBrush(kRed);
    s.Ellipse({5, 5, 25, 15});
    EXPECT_EQ(s.PixelColor(15, 10), kRed);
    EXPECT_EQ(s.PixelColor(5, 5), clWhite);
    // The ellipse stays within x 5..24 and y 5..14, so the bands above (30 x 5), to the right (5 x
    // 30) and below (30 x 15) are wholly white: 150, 150 and 450 pixels.
    EXPECT_EQ(Count(s, {0, 0, 30, 5}, clWhite), 150);
    EXPECT_EQ(Count(s, {25, 0, 30, 30}, clWhite), 150);
    EXPECT_EQ(Count(s, {0, 15, 30, 30}, clWhite), 450);
    // The outline must supply at least 36 black pixels; the exact count is left open.
    EXPECT_GE(Count(s, {5, 5, 25, 15}, clBlack), 36);
}

TEST(RasterSurface, DashedPenHasGaps)
{
    TRasterSurface s(40, 5);
    s.SetBkMode(TBkMode::bkTransparent);
    s.SetPen(Pen(1, TPenStyle::psDot));
    s.MoveTo(0, 1);
    s.LineTo(12, 1);
    // Half of the 12 pixels are drawn, and in transparent mode the gaps, such as x 3, keep the
    // white beneath.
    EXPECT_EQ(Count(s, {0, 1, 12, 2}, clBlack), 6);
    EXPECT_EQ(s.PixelColor(3, 1), clWhite);
}

TEST(RasterSurface, ClippingAndRestore)
{
    TRasterSurface s(20, 20);
    // Save returns the level that Restore later takes to bring back the clip as it was at this
    // point.
    const int32_t level = s.Save();
    s.IntersectClipRect({5, 5, 10, 10});
    EXPECT_FALSE(s.RectVisible({0, 0, 5, 5}));
    EXPECT_TRUE(s.RectVisible({9, 9, 12, 12}));
    s.FillSolidRect({0, 0, 20, 20}, kRed);
    // Only the 5 x 5 clip region, x and y 5..9, is painted.
    EXPECT_EQ(Count(s, {0, 0, 20, 20}, kRed), 25);
    s.Restore(level);
    // After Restore the corner region is visible and drawable again.
    EXPECT_TRUE(s.RectVisible({0, 0, 5, 5}));
    s.FillSolidRect({0, 0, 2, 2}, kRed);
    EXPECT_EQ(s.PixelColor(0, 0), kRed);
}

TEST(RasterSurface, MonoBitmapWithTransparentWhiteKeepsTheBackground)
{
    TRasterSurface s(10, 10);
    s.FillSolidRect({0, 0, 10, 10}, kRed);
    TMonoBitmap m;
    m.Width = 2;
    m.Height = 1;
    m.RowBytes = 2;
    // Bits are read from the most significant end, so 0x40 gives pixel 0 a 0 bit and pixel 1 a 1
    // bit.
    m.Bits = {0x40, 0}; // bit 0 black, bit 1 white
    // The 2 x 1 bitmap is stretched to 4 x 2, so each bit covers 2 x 2 pixels; the white bit
    // matches the transparent colour and leaves the red beneath.
    s.DrawMonoBitmap({0, 0, 4, 2}, m, clWhite);
    EXPECT_EQ(s.PixelColor(0, 0), clBlack);
    EXPECT_EQ(s.PixelColor(1, 1), clBlack);
    EXPECT_EQ(s.PixelColor(2, 0), kRed);
    // Without a transparent colour the white bit is painted.
    s.DrawMonoBitmap({0, 4, 4, 6}, m);
    EXPECT_EQ(s.PixelColor(2, 4), clWhite);
}

// Unscaled mono bitmaps go straight into the pixels a whole byte at a time between per-pixel
// edges; every pixel must come out as the bit, the transparent colour and the raster op say,
// whatever the byte alignment and the clip.
TEST(RasterSurface, UnscaledMonoBitmapPixelByPixel)
{
    TMonoBitmap m;
    m.Width = 37;
    m.Height = 3;
    // 37 pixels need 5 bytes per row; 6 adds a padding byte, so the stride is wider than the
    // pixels need.
    m.RowBytes = 6;
    // A fixed seed for a linear congruential sequence gives the same pseudo-random bits on every
    // run.
    uint32_t seed = 7;
    for (int i = 0; i < m.RowBytes * m.Height; ++i) {
        seed = seed * 1103515245 + 12345;
        m.Bits.push_back(static_cast<uint8_t>(seed >> 16));
    }
    m.Colors = {clBlack, kRed};
    const TColor background = RGB(0x40, 0x80, 0xC0);
    // The transparent check comes before the raster op, so a colour equal to transparent leaves
    // the background untouched whatever the op; otherwise ropAnd ANDs and ropInvert XORs the
    // colour into the background.
    const auto expected = [&](bool bit, TColor transparent, TRasterOp rop) -> TColor {
        const TColor colour = m.Colors[bit ? 1 : 0];
        if (colour == transparent) {
            return background;
        }
        switch (rop) {
        case TRasterOp::ropAnd:
            return background & colour;
        case TRasterOp::ropInvert:
            return background ^ colour;
        default:
            return colour;
        }
    };
    for (const TRasterOp rop : {TRasterOp::ropCopy, TRasterOp::ropAnd, TRasterOp::ropInvert}) {
        for (const TColor transparent : {clNone, clBlack, kRed}) {
            // Lefts 0 to 8 put the bitmap's first column at each of the 8 offsets within a group
            // of 8 pixels, plus one repeat.
            for (int left = 0; left < 9; ++left) {
                for (const bool clipped : {false, true}) {
                    SCOPED_TRACE(
                            ::testing::Message() << "op " << static_cast<int>(rop) << " left "
                                                 << left << " clipped " << clipped);
                    TRasterSurface s(60, 5);
                    s.FillSolidRect({0, 0, 60, 5}, background);
                    // A clip that cuts into the first and last bytes.
                    const TRect clip =
                            clipped ? TRect{left + 3, 0, left + 30, 5} : TRect{0, 0, 60, 5};
                    s.IntersectClipRect(clip);
                    s.DrawMonoBitmap({left, 1, left + m.Width, 1 + m.Height}, m, transparent, rop);
                    int wrong = 0;
                    for (int y = 0; y < 5; ++y) {
                        for (int x = 0; x < 60; ++x) {
                            // A pixel should change only when it is inside the bitmap's
                            // destination and between the clip's left and right; the clip spans
                            // all rows.
                            const bool inside = x >= left && x < left + m.Width && y >= 1
                                                && y < 1 + m.Height && x >= clip.Left
                                                && x < clip.Right;
                            const TColor want =
                                    inside ? expected(m.Bit(x - left, y - 1), transparent, rop)
                                           : background;
                            // All 300 pixels are compared, so stray writes outside the bitmap or
                            // the clip are counted too.
                            wrong += s.PixelColor(x, y) != want;
                        }
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

TEST(RasterSurface, PngOutputIsAPng)
{
    TRasterSurface s(3, 2);
    const auto png = s.EncodePng();
    ASSERT_GT(png.size(), 8u);
    // Bytes 1 to 3 of a PNG signature spell PNG.
    EXPECT_EQ(png[1], 'P');
    EXPECT_EQ(png[2], 'N');
    EXPECT_EQ(png[3], 'G');
}

// The PNG goes through an exclusive temporary file beside the target: a file planted under a
// predictable temporary name (here a link to another file) is neither written through nor used.
TEST(RasterSurface, SavePngWritesThroughNoPredictableName)
{
    char pattern[] = "/tmp/dav-png-XXXXXX";
    // mkdtemp creates a new directory with a unique name, so this test's files cannot clash with
    // another run's.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep";
    const std::filesystem::path target = dir / "page.png";
    // The link is named after the target plus '.tmp' plus this process id and points at
    // victim.txt; after SavePng the victim must still read keep and the target must be a regular
    // file.
    std::filesystem::create_symlink(victim, dir / ("page.png.tmp" + std::to_string(::getpid())));
    TRasterSurface s(3, 2);
    s.SavePng(target.string());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    // symlink_status does not follow links, so this fails if the target ended up as a link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    std::ifstream png(target, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(png), {});
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // Removes the directory with the link, the victim and the output.
    std::filesystem::remove_all(dir);
}

TEST(RasterSurface, AbsurdSizesAreRefused)
{
    // A width of 40000 and a width of zero both make the constructor raise EInvalidArgument.
    EXPECT_THROW(TRasterSurface(40000, 10), EInvalidArgument);
    EXPECT_THROW(TRasterSurface(0, 10), EInvalidArgument);
}

} // namespace
} // namespace dav::gdi
