/*
 * Tests of TrwPCLCanvas that feed PCL byte strings through Paint into a TRecordingSurface, then
 * check the surface's call strings, its kept bitmaps and the canvas state left behind (cursor,
 * page size, font, modes). The fixture's canvas and surface are shared by every Run in a test, so
 * recorded calls pile up across runs. The table tests build a fresh canvas and surface for each
 * case, so no case sees another's calls. Unless a test passes its own resolution, positions are
 * device dots at 300 dpi.
 */
#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace dav::test {
namespace {

class PclCanvas : public ::testing::Test
{
protected:
    // Paints with NoMargins so that device positions equal the cursor.
    void Run(const std::string& pcl, int32_t resolution = 300, TPoint start = {})
    {
        canvas.SetNoMargins(true);
        Paint(canvas, surface, pcl, resolution, start);
    }

    // Shared by every Run of one test; a test that calls Paint on another surface still uses this
    // canvas.
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
};

TEST_F(PclCanvas, EmptyStreamDrawsNothingAndKeepsTheStartPoint)
{
    Run("", 300, {12, 34});
    EXPECT_TRUE(surface.Calls.empty());
    // An empty stream leaves the cursor at the start point it was given rather than at the origin.
    EXPECT_EQ(canvas.Cursor(), (TPoint{12, 34}));
}

TEST_F(PclCanvas, LineEndsDoNotMoveTheCursor)
{
    Run("AB\r\nCD");
    ASSERT_EQ(surface.Calls.size(), 2u);
    // 12 point at 300 dpi: em 50, ascent 40, internal leading 10, so the top is 35 above.
    EXPECT_EQ(surface.Calls[0], "Text 0,-35 \"AB\" Courier Scalable h-50 w30 wt500 esc0 clear");
    EXPECT_EQ(surface.Calls[1], "Text 60,-35 \"CD\" Courier Scalable h-50 w30 wt500 esc0 clear");
    // Each character advances 30 dots, so the two pairs end at 120. The CR LF between them left
    // both x and y unchanged.
    EXPECT_EQ(canvas.Cursor(), (TPoint{120, 0}));
}

TEST_F(PclCanvas, MarginsAndRegistrationOffsetEveryDrawnPoint)
{
    canvas.SetNoMargins(false);
    TRecordingSurface printer(TDeviceInfo{.PhysicalOffsetX = 10, .PhysicalOffsetY = 20});
    Paint(canvas, printer, "X", 96);
    // Top margin 0.5 inch (48), left 0.25 inch (24), registration minus the device offsets.
    ASSERT_EQ(printer.Calls.size(), 1u);
    // At 96 dpi the left margin is 24 dots, less the 10-dot device offset, which gives x 14.
    EXPECT_EQ(printer.Calls[0].substr(0, 12), "Text 14,17 \"");
}

TEST_F(PclCanvas, SystemFontFollowsTheSelection)
{
    struct TCase
    {
        std::string pcl;
        std::string call;
    };

    // Stroke weights stay within 0 to 900: -7 and -9 both give 0, and 9 gives 900. Print
    // directions become escapements in tenths of a degree, and the text origin turns with them.
    const TCase cases[] = {
            {"\033(s1s3BX", "Text 0,-35 \"X\" Courier Scalable h-50 w30 wt700 italic esc0 clear"},
            {"\033(s1p24v16602TX", "Text 0,-70 \"X\" Arial h-100 w0 wt500 esc0 clear"},
            {"\033(s-7BX", "Text 0,-35 \"X\" Courier Scalable h-50 w30 wt0 esc0 clear"},
            {"\033(s9BX", "Text 0,-35 \"X\" Courier Scalable h-50 w30 wt900 esc0 clear"},
            {"\033(s-9BX", "Text 0,-35 \"X\" Courier Scalable h-50 w30 wt0 esc0 clear"},
            {"\033&a90PX", "Text -40,0 \"X\" Courier Scalable h-50 w30 wt500 esc900 clear"},
            {"\033&a180PX", "Text 0,-40 \"X\" Courier Scalable h-50 w30 wt500 esc1800 clear"},
            {"\033&a270PX", "Text 40,0 \"X\" Courier Scalable h-50 w30 wt500 esc2700 clear"},
    };
    for (const TCase& c : cases) {
        TrwPCLCanvas fresh;
        fresh.SetNoMargins(true);
        TRecordingSurface target;
        Paint(fresh, target, c.pcl);
        // substr(1) drops the leading ESC so that a failure message prints readably.
        ASSERT_EQ(target.Calls.size(), 1u) << c.pcl.substr(1);
        EXPECT_EQ(target.Calls[0], c.call) << c.pcl.substr(1);
    }
}

TEST_F(PclCanvas, TextAdvancesAlongThePrintDirection)
{
    Run("\033&a90PAB", 300, {100, 100});
    // At 90 degrees the two characters move the cursor 60 dots up, from y 100 to 40. At 180
    // degrees they move it 60 dots left.
    EXPECT_EQ(canvas.Cursor(), (TPoint{100, 40}));
    Run("\033&a180PAB", 300, {100, 100});
    EXPECT_EQ(canvas.Cursor(), (TPoint{40, 100}));
}

TEST_F(PclCanvas, UnitsAndSpacing)
{
    struct TCase
    {
        std::string pcl;
        int32_t resolution;
        TPoint cursor;
    };

    // 720 decipoints are one inch, 300 dots. Three columns of 30 and two rows of 50 give {90,
    // 100}. 12/48 inch per row and 24/120 inch per column give 75 and 60 dots, so two of each give
    // {120, 150}.
    const TCase cases[] = {
            {"\033&a720h720V", 300, {300, 300}},
            {"\033*p300x150Y", 600, {600, 300}},
            {"\033&u600D\033*p600X", 300, {300, 0}},
            // PCL's own spacing before any spacing command: 6 lines and 10 columns per inch.
            {"\033&a3c2R", 300, {90, 100}},
            {"\033&l8D\033&a2R", 300, {0, 76}},
            {"\033&l12C\033&k24H\033&a2c2R", 300, {120, 150}},
            // Positioning values are absolute: the sign is part of the number.
            {"\033*p-30X", 300, {-30, 0}},
    };
    for (const TCase& c : cases) {
        TrwPCLCanvas fresh;
        fresh.SetNoMargins(true);
        TRecordingSurface target;
        Paint(fresh, target, c.pcl, c.resolution);
        EXPECT_EQ(fresh.Cursor(), c.cursor) << c.pcl.substr(1);
    }
}

TEST_F(PclCanvas, PageSizesFollowCodeOrientationAndUnit)
{
    // 2480 by 3508 dots at 300 dpi is A4.
    Run("\033&l26A");
    EXPECT_EQ(canvas.PageWidth(), 2480);
    EXPECT_EQ(canvas.PageHeight(), 3508);
    // Landscape swaps the sides, giving 14 by 8.5 inches.
    Run("\033&l3a1O");
    EXPECT_EQ(canvas.PageWidth(), 4200);
    EXPECT_EQ(canvas.PageHeight(), 2550);
    // Ten lines of 12/48 inch each make the page 750 dots tall; the width stays 2550.
    Run("\033&l12c10F", 300);
    EXPECT_EQ(canvas.PageWidth(), 2550);
    EXPECT_EQ(canvas.PageHeight(), 750);
}

TEST_F(PclCanvas, PrinterResetRestoresTheDefaults)
{
    // Landscape, bold, underline and a move are set before the reset; each check below sees its
    // default again.
    Run("\033&l1O\033(s3B\033&d0D\033&a600H\033E");
    EXPECT_EQ(canvas.Orientation(), 0);
    EXPECT_EQ(canvas.Font().StrokeWeight, 7);
    EXPECT_EQ(canvas.UnderlineMode(), 0);
    EXPECT_EQ(canvas.Cursor(), (TPoint{}));
    EXPECT_EQ(canvas.PageWidth(), 2550);
}

TEST_F(PclCanvas, UnderlineIsDrawnOnMovesToTheRight)
{
    // Underlining starts at 0 and draws to 300. The move back to 150 draws nothing, and after
    // ESC&d@ the move to 600 draws nothing either, so one line remains.
    Run("\033&d0D\033&a720H\033&a360H\033&d@\033&a1440H");
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Line 0,5 300,5 width 3");
}

TEST_F(PclCanvas, RectangleFills)
{
    struct TCase
    {
        std::string pcl;
        std::string call;
    };

    // Solid fills (0P, 1P) draw in mode 0; shading and pattern fills draw in mode 1. The h and v
    // sizes are in decipoints, so 720 by 360 become 300 by 150 dots.
    const TCase cases[] = {
            {"\033*c100a50b0P", "Rectangle 0,0,100,50 brush 000000 style 0 pen 000000 mode 0"},
            {"\033*c100a50b1P", "Rectangle 0,0,100,50 brush FFFFFF style 0 pen FFFFFF mode 0"},
            // 50 % of 255 is 127.5, which rounds to the even 128.
            {"\033*c100a50b50g2P", "Rectangle 0,0,100,50 brush 7F7F7F style 0 pen 7F7F7F mode 1"},
            {"\033*c720h360v3g3P", "Rectangle 0,0,300,150 brush 000000 style 4 pen 000000 mode 1"},
            {"\033*c10a10b6g3P", "Rectangle 0,0,10,10 brush 000000 style 7 pen 000000 mode 1"},
            {"\033*c10a10b0g3P", "Rectangle 0,0,10,10 brush 000000 style 1 pen 000000 mode 1"},
    };
    for (const TCase& c : cases) {
        TrwPCLCanvas fresh;
        fresh.SetNoMargins(true);
        TRecordingSurface target;
        Paint(fresh, target, c.pcl);
        ASSERT_EQ(target.Calls.size(), 1u) << c.pcl.substr(1);
        EXPECT_EQ(target.Calls[0], c.call) << c.pcl.substr(1);
    }
}

TEST_F(PclCanvas, FillPatternOutsideTheTableReusesThePreviousBrush)
{
    // The second rectangle keeps the 10 by 10 size, and pattern 9 lies outside the table, so its
    // call repeats the first one exactly.
    Run("\033*c10a10b2g3P\033*c9P");
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[1], surface.Calls[0]);
}

// Builds count transfer-row commands, each declaring the row's byte length before its bytes.
std::string RasterRows(int count, const std::string& row)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "\033*b" + std::to_string(row.size()) + "W" + row;
    }
    return out;
}

TEST_F(PclCanvas, RasterImageIsScaledFromItsResolution)
{
    // A 300 dpi image painted at 600 dpi doubles each dot: 16 by 3 dots cover 32 by 6, from 5,7 to
    // 37,13. The stored bits are inverted, so F0 becomes 0F. Ending the image restores the start
    // point as the cursor.
    Run("\033*t300R\033*r1A" + RasterRows(3, "\xF0\x0F") + "\033*rB", 600, {5, 7});
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Mono 5,7,37,13 16x3 transparent FFFFFF");
    const TMonoBitmap& bitmap = surface.Bitmaps[0];
    EXPECT_EQ(bitmap.Bits, (std::vector<uint8_t>{0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0}));
    EXPECT_FALSE(canvas.Raster().Active);
    EXPECT_EQ(canvas.Cursor(), (TPoint{5, 7}));
}

TEST_F(PclCanvas, RasterResolutionDefaultsTo75)
{
    // At the default 75 dpi on a 300 dpi page each dot becomes 4 by 4, so 16 by 2 dots cover 64 by
    // 8.
    Run("\033*r0A" + RasterRows(2, "\xFF\xFF") + "\033*rB", 300);
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Mono 0,0,64,8 16x2 transparent FFFFFF");
}

TEST_F(PclCanvas, ShortRasterRowsArePaddedWithBlankBytes)
{
    // The first row fixes a width of two bytes. The one-byte row is padded with 00, which is
    // stored inverted as FF, and the empty row becomes FF FF.
    Run("\033*t300R\033*r1A\033*b2W\x81\x81\033*b1W\xFF\033*b0W\033*b2W\x81\x81\033*rB"s);
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Mono 0,0,16,4 16x4 transparent FFFFFF");
    EXPECT_EQ(
            surface.Bitmaps[0].Bits,
            (std::vector<uint8_t>{0x7E, 0x7E, 0x00, 0xFF, 0xFF, 0xFF, 0x7E, 0x7E}));
}

// Method 1 turns (2, AA) into three AA bytes. In method 2, FE repeats AA three times and 00 copies
// the one byte 0F. Inverted and padded to four bytes, these give the two rows below.
TEST_F(PclCanvas, RasterCompressionMethods)
{
    // Method 1: (count, value) pairs. Method 2: a negative control byte repeats, a positive one
    // copies.
    Run("\033*t300R\033*r1A\033*b1m2W\x02\xAA\033*b2m5W\xFE\xAA\x00\x0F\x7F\033*rB"s);
    ASSERT_EQ(surface.Bitmaps.size(), 1u);
    EXPECT_EQ(
            surface.Bitmaps[0].Bits,
            (std::vector<uint8_t>{0x55, 0x55, 0x55, 0xFF, 0x55, 0x55, 0x55, 0xF0}));
}

TEST_F(PclCanvas, HpglTextIsDroppedUntilHpglEnds)
{
    // Everything between entering HP-GL/2 and ESC%0A is dropped, so only XY reaches the surface.
    Run("\033%0BIN;PA10,10;PD;\033%0AXY");
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_NE(surface.Calls[0].find("\"XY\""), std::string::npos);
    // A universal exit also ends HP-GL/2 mode.
    Run("\033%-1BIN;\033%-12345XZ");
    EXPECT_FALSE(canvas.HpglMode());
}

TEST_F(PclCanvas, FormFeedEndsTheRunOnlyWhenAsked)
{
    // Without the stop, both pairs are drawn. With it, the second run draws only AB, so three
    // calls have been recorded in all.
    Run("AB\fCD");
    EXPECT_EQ(surface.Calls.size(), 2u);
    canvas.SetStopAtFormFeed(true);
    Run("AB\fCD");
    EXPECT_EQ(surface.Calls.size(), 3u);
}

TEST_F(PclCanvas, ErrorStopsTheRunAndKeepsWhatWasDrawn)
{
    // AB was drawn before the failing command, and it stays recorded.
    EXPECT_THROW(Run("AB\033&z1ACD"), ErwException);
    ASSERT_EQ(surface.Calls.size(), 1u);
    // The canvas is not left busy: the next run draws again.
    Run("EF");
    EXPECT_EQ(surface.Calls.size(), 2u);
}

TEST_F(PclCanvas, MeasureOnlyDrawsNothing)
{
    auto stream = StreamOf("AB\033*c10a10b0P\033*r1A\033*b1W\xFF\033*rB");
    // Measures on the shared canvas without any Run, so NoMargins is never set by this test.
    const TRect extent = canvas.MeasureExtent(*stream, surface, 300);
    EXPECT_TRUE(surface.Calls.empty());
    // No call is recorded, and the extent spans only the 60-dot advance of AB with zero height.
    // NoMargins is set afterwards.
    EXPECT_EQ(extent, (TRect{0, 0, 60, 0}));
    EXPECT_TRUE(canvas.NoMargins());
}

} // namespace
} // namespace dav::test
