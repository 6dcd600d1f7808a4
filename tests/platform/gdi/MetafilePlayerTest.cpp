#include "EmfTestSupport.h"
#include "GdiScenes.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"
#include "platform/gdi/WmfPlayer.h"
#include "platform/gdi/WmfRecords.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace dav::gdi {
namespace {

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(DAV_FIXTURES_DIR) + "/emf/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Colours of the pixels of a device rectangle, counted.
std::map<TColor, int> Colours(TRasterSurface& s, const TRect& r)
{
    std::map<TColor, int> count;
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        for (int32_t x = r.Left; x < r.Right; ++x) {
            ++count[s.PixelColor(x, y)];
        }
    }
    return count;
}

// gnuplot's emf terminal fills patterned bars with mono brushes (16 x 8, no colour table) in the
// text colour (blue) on the background colour (white); they were drawn solid black.
TEST(EmfPlayer, GnuplotMonoBrushBarsArePatternedInTextAndBackgroundColours)
{
    const std::vector<uint8_t> emf = ReadFixture("gnuplot-pattern-bars.emf");
    ASSERT_TRUE(IsEnhMetafile(emf));
    TRasterSurface raster(160, 120);
    PlayEnhMetafile(raster, emf, {});
    // Inside the two bars.
    for (const TRect& bar : {TRect{15, 50, 65, 115}, TRect{95, 10, 145, 115}}) {
        const std::map<TColor, int> colours = Colours(raster, bar);
        const int all = bar.Width() * bar.Height();
        EXPECT_EQ(colours.count(clBlack), 0u);
        EXPECT_EQ(colours.size(), 2u);
        EXPECT_GT(colours.at(RGB(0, 0, 255)), all / 4);
        EXPECT_GT(colours.at(clWhite), all / 4);
    }
    // Between the bars nothing is drawn.
    EXPECT_EQ(Colours(raster, {75, 10, 85, 115}).size(), 1u);
}

// The colours of a mono brush are those of the moment it draws, also after a round trip through
// our recorder.
TEST(EmfPlayer, MonoBrushesTakeTheColoursOfTheMomentTheyDraw)
{
    const auto draw = [](IDrawingSurface& s) {
        TSurfaceBrush brush;
        brush.Style = TBrushStyle::bsMonoPattern;
        brush.Pattern = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
        s.SetBrush(brush);
        s.SetPen({clBlack, 0, TPenStyle::psClear, TPenMode::pmCopy});
        s.SetBkMode(TBkMode::bkTransparent);
        s.SetTextColor(RGB(255, 0, 0));
        s.SetBkColor(RGB(0, 255, 0));
        s.Rectangle({0, 0, 17, 17});
        s.SetTextColor(RGB(0, 0, 255));
        s.FillRect({16, 0, 32, 16});
    };
    TRasterSurface direct(32, 16);
    draw(direct);
    EXPECT_EQ(direct.PixelColor(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(direct.PixelColor(4, 0), RGB(0, 255, 0));
    EXPECT_EQ(direct.PixelColor(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(direct.PixelColor(16, 0), RGB(0, 0, 255));
    EXPECT_EQ(direct.PixelColor(20, 0), RGB(0, 255, 0));
    TEmfRecorder recorder(32, 16);
    draw(recorder);
    const TMetafilePtr mf = recorder.Finish();
    EXPECT_NE(test::RecordOffset(mf->Bytes, TEmr::EMR_CREATEMONOBRUSH), std::string::npos);
    TRasterSurface played(32, 16);
    played.PlayMetafile(*mf, {0, 0}, 1.0);
    EXPECT_EQ(
            std::memcmp(direct.Data(), played.Data(), static_cast<size_t>(direct.Stride()) * 16),
            0);
}

std::vector<uint8_t> Wmf(const std::vector<std::pair<TWmr, std::vector<uint16_t>>>& records)
{
    std::vector<uint8_t> out;
    const auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    // META_HEADER: in memory, 9 words, version 0x300, size, no objects, max record, no params.
    for (uint16_t v : {1, 9, 0x300, 0, 0, 0, 0, 0, 0}) {
        put16(v);
    }
    for (const auto& [function, params] : records) {
        const auto words = static_cast<uint32_t>(3 + params.size());
        put16(static_cast<uint16_t>(words));
        put16(static_cast<uint16_t>(words >> 16));
        put16(static_cast<uint16_t>(function));
        for (uint16_t v : params) {
            put16(v);
        }
    }
    put16(3);
    put16(0);
    put16(static_cast<uint16_t>(TWmr::META_EOF));
    return out;
}

// A picture restores only the states it saved itself: the caller's saved states and current
// state survive playing, whatever RESTOREDC records it holds.
TEST(WmfPlayer, CallersSavedStatesSurvivePlaying)
{
    const uint16_t minus1 = 0xFFFF;
    const uint16_t minus3 = 0xFFFD;
    const std::vector<uint8_t> wmf = Wmf({
            {TWmr::META_SAVEDC, {}},
            {TWmr::META_RESTOREDC, {minus1}},
            {TWmr::META_RESTOREDC, {minus1}},
            {TWmr::META_RESTOREDC, {minus3}},
            {TWmr::META_SAVEDC, {}},
            {TWmr::META_SETBKMODE, {1}},
    });
    TTraceSurface target;
    target.SetSolidBrush(RGB(1, 1, 1));
    target.Save();
    target.Save();
    target.SetSolidBrush(RGB(2, 2, 2));
    PlayWmfRecords(target, wmf);
    EXPECT_EQ(target.SaveDepth(), 2);
    EXPECT_EQ(target.State().Brush.Color, RGB(2, 2, 2));
    EXPECT_EQ(target.State().BkMode, TBkMode::bkOpaque);
    EXPECT_TRUE(target.Restore());
    EXPECT_TRUE(target.Restore());
    EXPECT_EQ(target.State().Brush.Color, RGB(1, 1, 1));
}

} // namespace
} // namespace dav::gdi
