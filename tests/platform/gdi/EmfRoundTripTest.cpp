/*
 * Checks the EMF recorder and player against each other and against outside readers. Each shared
 * scene is drawn directly and through a recorded metafile, and the rasters and traces are
 * compared; printemf and emf2svg-conv must also accept the bytes. Further tests check record
 * order, header fields, the alpha comment before transparent bitmaps, placement and scaling,
 * restoring the target's state, rejecting junk and stopping on bad record sizes, plus a golden
 * trace of the text scene. Record is the one path into TEmfRecorder.
 */
#include "EmfTestSupport.h"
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

// The callback runs once on a w by h recorder, and the finished metafile is returned.
TMetafilePtr Record(
        const std::function<void(IDrawingSurface&)>& draw, int32_t w = 100, int32_t h = 100)
{
    TEmfRecorder recorder(w, h);
    draw(recorder);
    return recorder.Finish();
}

// Save and restore lines, and optionally bitmap and mono lines, are dropped so traces compare only
// the drawing; rfind(x, 0) == 0 is a starts-with test.
std::string WithoutSaveRestore(const std::string& trace, bool withoutBitmaps = false)
{
    std::istringstream in(trace);
    std::string line, out;
    while (std::getline(in, line)) {
        if (withoutBitmaps && (line.rfind("bitmap", 0) == 0 || line.rfind("mono", 0) == 0)) {
            continue;
        }
        if (line.rfind("save", 0) != 0 && line.rfind("restore", 0) != 0) {
            out += line + "\n";
        }
    }
    return out;
}

// The parameter is an index into Scenes().
class SceneTest : public ::testing::TestWithParam<size_t>
{};

TEST_P(SceneTest, RecordThenPlayGivesTheSameRaster)
{
    const auto scene = Scenes()[GetParam()];
    TRasterSurface direct(100, 100);
    scene.Draw(direct);
    const TMetafilePtr mf = Record(scene.Draw);
    TRasterSurface played(100, 100);
    // Origin 0,0 at scale 1 makes played pixels line up one for one with the direct ones.
    played.PlayMetafile(*mf, {0, 0}, 1.0);
    // Counting all differing pixels gives one failure per scene rather than one per pixel.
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
    TTraceSurface direct;
    scene.Draw(direct);
    TTraceSurface played;
    played.PlayMetafile(*Record(scene.Draw), {0, 0}, 1.0);
    // Transparent bitmaps are recorded through alpha blending, so bitmap calls differ in kind;
    // their rasters are compared above.
    const bool bitmaps = scene.Name == "bitmaps";
    EXPECT_EQ(
            WithoutSaveRestore(direct.Text(), bitmaps), WithoutSaveRestore(played.Text(), bitmaps))
            << scene.Name;
}

// Independent readers from the distribution must accept what we write.
TEST_P(SceneTest, PeerReadersAcceptTheMetafile)
{
    const auto scene = Scenes()[GetParam()];
    const TMetafilePtr mf = Record(scene.Draw);
    // mkdtemp rewrites the XXXXXX in place, so the name must be a writable array.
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
    // printemf prints *EOF* when it reaches the end record; "rror" catches both Error and error.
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

// Test names come from scene names, so these must be unique and valid as gtest names.
INSTANTIATE_TEST_SUITE_P(
        Scenes, SceneTest, ::testing::Range<size_t>(0, Scenes().size()), [](const auto& p) {
            return Scenes()[p.param].Name;
        });

// Every scene in a cell of its own: world transforms and nested clipping around each.
TEST(EmfRoundTrip, TranslatedAndClippedScenesGiveTheSameRaster)
{
    // Cells go four per row: scene 5 is translated to (100, 100).
    const auto draw = [](IDrawingSurface& s) {
        int i = 0;
        for (const auto& scene : Scenes()) {
            // Save and Restore around each scene keep its transform and clip from reaching the
            // next cell.
            s.Save();
            s.SetWorldTransform(TXForm::Translation(
                    static_cast<double>((i % 4) * 100), static_cast<double>((i / 4) * 100)));
            s.IntersectClipRect({0, 0, 100, 100});
            scene.Draw(s);
            s.Restore();
            ++i;
        }
    };
    TRasterSurface direct(400, 200);
    draw(direct);
    TRasterSurface played(400, 200);
    played.PlayMetafile(*Record(draw, 400, 200), {0, 0}, 1.0);
    // The whole buffers are compared byte for byte, Stride() * 200 bytes.
    EXPECT_EQ(
            std::memcmp(direct.Data(), played.Data(), static_cast<size_t>(direct.Stride()) * 200),
            0);
    // The blue inside-frame outline of the rounded rectangle is drawn in its cell.
    EXPECT_EQ(direct.PixelColor(106, 50), RGB(0, 0, 255));
}

TEST(EmfRecorder, HeaderCarriesFrameBoundsAndReferenceScreen)
{
    const TMetafilePtr mf = Record(
            [](IDrawingSurface& s) {
                s.FillSolidRect({10, 20, 30, 40}, clBlack);
            },
            816,
            1056);
    const TEmfHeaderInfo h = ReadEmfHeader(mf->Bytes);
    // Bounds are inclusive, so filling {10,20,30,40} gives a right and bottom of 29 and 39.
    EXPECT_EQ(h.Bounds, (TRect{10, 20, 29, 39}));
    // The frame is in 0.01 mm at 96 pixels per inch: 816 px is 8.5 in, which is 215.9 mm, or
    // 21590.
    EXPECT_EQ(h.Frame, (TRect{0, 0, 21590, 27940}));
    EXPECT_EQ(h.Bytes, mf->Bytes.size());
    // The reference screen is the same whatever size is recorded.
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
        // Before the rectangle, the recorder creates and selects a pen as well as the brush.
        s.SetBrush({clBlack, TBrushStyle::bsCross, {}});
        s.Rectangle({0, 0, 5, 5});
        s.DrawMonoBitmap({0, 0, 8, 6}, test::Glyph(), clWhite);
    });
    const std::vector<std::string> names = test::RecordNames(mf->Bytes);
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

// Other readers see an opaque bitmap; our player draws the exact one from the comment before it.
TEST(EmfRecorder, TransparentBitmapsCarryTheirAlphaInAComment)
{
    const auto draw = [](IDrawingSurface& s) {
        s.FillSolidRect({0, 0, 20, 20}, RGB(0, 0, 255));
        s.DrawBitmap(
                {0, 0, 12, 8},
                test::Checker(6, 4),
                {0, 0, 6, 4},
                TRasterOp::ropCopy,
                RGB(0xF0, 0xE0, 0x10));
    };
    const TMetafilePtr mf = Record(draw, 20, 20);
    const std::vector<std::string> names = test::RecordNames(mf->Bytes);
    ASSERT_GE(names.size(), 3u);
    // The comment and the bitmap are the last two records before EOF.
    EXPECT_EQ(names[names.size() - 3], "EMR_GDICOMMENT");
    EXPECT_EQ(names[names.size() - 2], "EMR_STRETCHDIBITS");
    TRasterSurface played(20, 20);
    played.PlayMetafile(*mf, {0, 0}, 1.0);
    // The transparent colour shows the blue below; the other colour is drawn.
    EXPECT_EQ(played.PixelColor(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(played.PixelColor(4, 0), RGB(0x20, 0x40, 0xC0));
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
    // At scale 3 the 10 by 5 fill covers x 20..49 and y 30..44; the checks probe both corners and
    // one pixel past each edge.
    s.PlayMetafile(*mf, {20, 30}, 3.0);
    EXPECT_EQ(s.PixelColor(20, 30), RGB(255, 0, 0));
    EXPECT_EQ(s.PixelColor(49, 44), RGB(255, 0, 0));
    EXPECT_EQ(s.PixelColor(50, 44), clWhite);
    EXPECT_EQ(s.PixelColor(49, 45), clWhite);
    EXPECT_EQ(s.PixelColor(19, 30), clWhite);
    // Stretched into a rectangle.
    TRasterSurface t(60, 60);
    // Stretching to 20 by 40 scales by 2 across and 8 down; (19, 39) is the last pixel inside.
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
        // The two unmatched saves must be popped by the player itself.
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
    // 200 bytes of 7 carry no valid header.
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
    // This overwrites the size field of the record at offset 108, the first one after the header;
    // the player reports Truncated rather than throwing.
    std::memcpy(&bytes[108 + 4], &huge, 4);
    TTraceSurface t;
    const TEmfPlayStats stats = PlayEnhMetafile(t, bytes, {});
    EXPECT_TRUE(stats.Truncated);
}

} // namespace
} // namespace dav::gdi

namespace dav::gdi {
namespace {

// Text scenes compare as traces against files beside the tests. Regenerate them with
// DAV_REGEN_GOLDEN=1 build/ci/tests/platform/gdi/gdi_tests --gtest_filter='GoldenTrace.*'
TEST(GoldenTrace, TextScene)
{
    TTraceSurface trace;
    for (const auto& scene : test::Scenes()) {
        // Only the scene named text is drawn.
        if (scene.Name == "text") {
            scene.Draw(trace);
        }
    }
    const std::string path = std::string(DAV_SOURCE_DIR) + "/tests/platform/gdi/golden/text.trace";
    // Any value of DAV_REGEN_GOLDEN rewrites the file before the comparison, so a regenerating run
    // passes.
    if (std::getenv("DAV_REGEN_GOLDEN")) {
        std::ofstream(path) << trace.Text();
    }
    // A missing file reads as empty, and the test fails.
    std::ifstream in(path);
    const std::string expected(
            (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(trace.Text(), expected);
}

} // namespace
} // namespace dav::gdi
