#include "GdiScenes.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace dav::gdi {
namespace {

using test::Scenes;

TMetafilePtr Record(
        const std::function<void(IDrawingSurface&)>& draw, int32_t w = 100, int32_t h = 100)
{
    TEmfRecorder recorder(w, h);
    draw(recorder);
    return recorder.Finish();
}

std::string WithoutSaveRestore(const std::string& trace)
{
    std::istringstream in(trace);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind("save", 0) != 0 && line.rfind("restore", 0) != 0) {
            out += line + "\n";
        }
    }
    return out;
}

class SceneTest : public ::testing::TestWithParam<size_t>
{};

TEST_P(SceneTest, RecordThenPlayGivesTheSameRaster)
{
    const auto scene = Scenes()[GetParam()];
    TRasterSurface direct(100, 100);
    scene.Draw(direct);
    const TMetafilePtr mf = Record(scene.Draw);
    TRasterSurface played(100, 100);
    played.PlayMetafile(*mf, {0, 0}, 1.0);
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            differing += direct.PixelColor(x, y) != played.PixelColor(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << scene.Name;
}

TEST_P(SceneTest, RecordThenPlayGivesTheSameTrace)
{
    const auto scene = Scenes()[GetParam()];
    if (scene.Name == "bitmaps") {
        GTEST_SKIP() << "transparent bitmaps are recorded through alpha blending";
    }
    TTraceSurface direct;
    scene.Draw(direct);
    TTraceSurface played;
    played.PlayMetafile(*Record(scene.Draw), {0, 0}, 1.0);
    EXPECT_EQ(WithoutSaveRestore(direct.Text()), WithoutSaveRestore(played.Text())) << scene.Name;
}

// Independent readers from the distribution must accept what we write.
TEST_P(SceneTest, PeerReadersAcceptTheMetafile)
{
    const auto scene = Scenes()[GetParam()];
    const TMetafilePtr mf = Record(scene.Draw);
    char dir[] = "/tmp/davemfXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string emf = std::string(dir) + "/scene.emf";
    const std::string svg = std::string(dir) + "/scene.svg";
    const std::string dump = std::string(dir) + "/dump.txt";
    {
        std::ofstream out(emf, std::ios::binary);
        out.write(
                reinterpret_cast<const char*>(mf->Bytes.data()),
                static_cast<std::streamsize>(mf->Bytes.size()));
    }
    EXPECT_EQ(std::system(("printemf " + emf + " > " + dump + " 2>&1").c_str()), 0);
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("*EOF*"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("rror"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(
            std::system(("emf2svg-conv -i " + emf + " -o " + svg + " > /dev/null 2>&1").c_str()),
            0);
    std::ifstream svgIn(svg);
    const std::string svgText(
            (std::istreambuf_iterator<char>(svgIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    std::remove(emf.c_str());
    std::remove(svg.c_str());
    std::remove(dump.c_str());
    rmdir(dir);
}

INSTANTIATE_TEST_SUITE_P(
        Scenes, SceneTest, ::testing::Range<size_t>(0, Scenes().size()), [](const auto& p) {
            return Scenes()[p.param].Name;
        });

TEST(EmfRecorder, HeaderCarriesFrameBoundsAndReferenceScreen)
{
    const TMetafilePtr mf = Record(
            [](IDrawingSurface& s) {
                s.FillSolidRect({10, 20, 30, 40}, clBlack);
            },
            816,
            1056);
    const TEmfHeaderInfo h = ReadEmfHeader(mf->Bytes);
    EXPECT_EQ(h.Bounds, (TRect{10, 20, 29, 39}));
    EXPECT_EQ(h.Frame, (TRect{0, 0, 21590, 27940}));
    EXPECT_EQ(h.Bytes, mf->Bytes.size());
    EXPECT_EQ(h.Device, (TSize{1920, 1080}));
    EXPECT_EQ(h.Millimeters, (TSize{508, 286}));
    EXPECT_EQ(mf->Width, 816);
    EXPECT_EQ(mf->Height, 1056);
}

// The record kinds a page translator reads are the ones written.
TEST(EmfRecorder, WritesTheExpectedRecords)
{
    const TMetafilePtr mf = Record([](IDrawingSurface& s) {
        s.Save();
        s.IntersectClipRect({0, 0, 50, 50});
        TFontSpec f;
        f.Face = "Arial";
        s.SetFont(f);
        s.TextOut(1, 2, u"Hi");
        s.Restore();
        s.SetBrush({clBlack, TBrushStyle::bsCross, {}});
        s.Rectangle({0, 0, 5, 5});
        s.DrawMonoBitmap({0, 0, 8, 6}, test::Glyph(), clWhite);
    });
    std::vector<std::string> names;
    for (size_t pos = 0; pos + 8 <= mf->Bytes.size();) {
        uint32_t type = 0, size = 0;
        std::memcpy(&type, &mf->Bytes[pos], 4);
        std::memcpy(&size, &mf->Bytes[pos + 4], 4);
        names.emplace_back(EmfRecordName(type));
        pos += size;
    }
    const std::vector<std::string> expected = {
            "EMR_HEADER",
            "EMR_SAVEDC",
            "EMR_INTERSECTCLIPRECT",
            "EMR_EXTCREATEFONTINDIRECTW",
            "EMR_SELECTOBJECT",
            "EMR_EXTTEXTOUTW",
            "EMR_RESTOREDC",
            "EMR_CREATEPEN",
            "EMR_SELECTOBJECT",
            "EMR_CREATEBRUSHINDIRECT",
            "EMR_SELECTOBJECT",
            "EMR_RECTANGLE",
            "EMR_STRETCHDIBITS",
            "EMR_EOF"};
    EXPECT_EQ(names, expected);
}

TEST(EmfPlayer, PlaysAtAPointWithAUniformScale)
{
    const TMetafilePtr mf = Record(
            [](IDrawingSurface& s) {
                s.FillSolidRect({0, 0, 10, 5}, RGB(255, 0, 0));
            },
            10,
            5);
    TRasterSurface s(60, 60);
    s.PlayMetafile(*mf, {20, 30}, 3.0);
    EXPECT_EQ(s.PixelColor(20, 30), RGB(255, 0, 0));
    EXPECT_EQ(s.PixelColor(49, 44), RGB(255, 0, 0));
    EXPECT_EQ(s.PixelColor(50, 44), clWhite);
    EXPECT_EQ(s.PixelColor(49, 45), clWhite);
    EXPECT_EQ(s.PixelColor(19, 30), clWhite);
    // Stretched into a rectangle.
    TRasterSurface t(60, 60);
    t.StretchMetafile(*mf, {0, 0, 20, 40});
    EXPECT_EQ(t.PixelColor(19, 39), RGB(255, 0, 0));
    EXPECT_EQ(t.PixelColor(20, 39), clWhite);
}

TEST(EmfPlayer, RestoresTheTargetStateAfterPlaying)
{
    const TMetafilePtr mf = Record([](IDrawingSurface& s) {
        s.SetSolidBrush(RGB(1, 2, 3));
        s.IntersectClipRect({0, 0, 2, 2});
        s.Save();
        s.Save();
    });
    TTraceSurface t;
    t.SetSolidBrush(RGB(9, 9, 9));
    t.PlayMetafile(*mf, {0, 0}, 1);
    EXPECT_EQ(t.State().Brush.Color, RGB(9, 9, 9));
    EXPECT_FALSE(t.State().HasClip);
    EXPECT_EQ(t.SaveDepth(), 0);
}

TEST(EmfPlayer, RejectsWhatIsNoMetafile)
{
    const std::vector<uint8_t> junk(200, 7);
    TTraceSurface t;
    EXPECT_THROW(PlayEnhMetafile(t, junk, {}), EInvalidGraphic);
    EXPECT_FALSE(IsEnhMetafile(junk));
}

TEST(EmfPlayer, TruncatedAndOversizedRecordsEndPlayback)
{
    TMetafilePtr mf = Record([](IDrawingSurface& s) {
        s.FillSolidRect({0, 0, 5, 5}, clBlack);
        s.FillSolidRect({0, 0, 6, 6}, clBlack);
    });
    std::vector<uint8_t> bytes = mf->Bytes;
    // The second record claims more bytes than there are.
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(&bytes[108 + 4], &huge, 4);
    TTraceSurface t;
    const TEmfPlayStats stats = PlayEnhMetafile(t, bytes, {});
    EXPECT_TRUE(stats.Truncated);
}

} // namespace
} // namespace dav::gdi
