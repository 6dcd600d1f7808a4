#include "PclTestSupport.h"
#include "RWEngine/pcl/TrwPCLTextRendering.h"
#include "RWEngine/pcl/TrwSoftFontDownloads.h"
#include "TestErrors.h"
#include "platform/gdi/NullSurface.h"
#include "platform/gdi/SurfaceFactory.h"

#include <gtest/gtest.h>

namespace dav::test {
namespace {

// The text rendered by interpreting the whole stream with its download, as a text object did
// before downloads were kept.
TMetafile RenderWholeStream(const std::string& fontData, const std::string& text)
{
    const auto stream = StreamOf(TrwPCLTextStream::Build(fontData, text).Whole());
    TrwPCLCanvas pcl(gdi::SurfaceFactory());
    pcl.SetNoMargins(true);
    gdi::TNullSurface measure({TDeviceTechnology::dtMetafile, 600, 600});
    const TRect extent = pcl.MeasureExtent(*stream, measure, 600);
    TMetafile rendering;
    rendering.Width = extent.Right;
    rendering.Height = extent.Bottom;
    const uint8_t orientation = pcl.SoftFont() ? pcl.SoftFont()->Orientation() : 0;
    const TPoint start = orientation == 1 ? TPoint{rendering.Width, rendering.Height}
                                          : TPoint{0, rendering.Height};
    pcl.PaintToMetafile(*stream, rendering, 600, start);
    return rendering;
}

// Font 7 with a solid "A" and a hollow "B", made permanent by the text object's stream.
std::string FontAB(const THeaderSpec& header = {}, int orientation = 0)
{
    std::string hollow = SolidBits(8, 10);
    for (size_t row = 1; row + 1 < 10; ++row) {
        hollow[row] = static_cast<char>(0x81);
    }
    return FontDownload(7, header)
           + CharDownload({.Orientation = orientation, .Bits = SolidBits(8, 10)})
           + CharDownload({.Code = 'B', .Orientation = orientation, .Bits = hollow});
}

// A font whose last character's raster data runs past the font data: interpreted alone the
// download fails; in the whole stream it reads on into the selection that follows.
std::string Truncated()
{
    std::string font = FontAB();
    font.resize(font.size() - 15);
    return font;
}

class TextRendering : public ::testing::Test
{
protected:
    void SetUp() override { TrwSoftFontDownloads::Clear(); }

    void TearDown() override { TrwSoftFontDownloads::Clear(); }
};

TEST_F(TextRendering, KeptDownloadsDrawWhatTheWholeStreamDraws)
{
    struct TCase
    {
        const char* Name;
        std::string FontData;
        bool Kept; // the download only manages fonts
    };

    const TCase cases[] = {
            {"download with its ID", FontAB(), true},
            {"landscape download", FontAB({.Orientation = 1}, 1), true},
            {"download without an ID", FontAB().substr(FontAB().find(')') - 1), true},
            {"cursor move inside", FontAB() + "\033*p300X", false},
            {"text inside", "AB" + FontAB(), false},
            {"printer reset inside", "\033E" + FontAB(), false},
            {"no font at all", "plain", false},
            {"character running past the data", Truncated(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMetafile expected = RenderWholeStream(c.FontData, "ABBA");
        for (int pass = 0; pass < 2; ++pass) { // the second pass takes the kept download
            const TMetafile got = RenderPCLText(gdi::SurfaceFactory(), c.FontData, "ABBA");
            EXPECT_EQ(got.Width, expected.Width);
            EXPECT_EQ(got.Height, expected.Height);
            EXPECT_EQ(got.Bytes, expected.Bytes);
        }
        const auto fontPart = TrwPCLTextStream::Build(c.FontData, "").FontPart;
        EXPECT_EQ(TrwSoftFontDownloads::Find(fontPart) != nullptr, c.Kept);
    }
}

TEST_F(TextRendering, DownloadErrorsAreRaisedEveryTimeAndNothingFailedIsKept)
{
    const std::string badClass = FontDownload(7, {}) + CharDownload({.Class = 3, .Bits = "x"});
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(
                ErrorOf([&] { RenderPCLText(gdi::SurfaceFactory(), badClass, "A"); }),
                "Unknown char class 3");
    }
    EXPECT_EQ(TrwSoftFontDownloads::Find(TrwPCLTextStream::Build(badClass, "").FontPart), nullptr);
}

TEST_F(TextRendering, ChangingASharedFontCopiesItAndTheSelectionFollows)
{
    const auto kept = TrwSoftFontDownloads::Find(TrwPCLTextStream::Build(FontAB(), "").FontPart);
    ASSERT_TRUE(kept);
    const TrwSoftFontPtr cachedFont = kept->FindByID(7);
    ASSERT_TRUE(cachedFont && cachedFont->Shared);

    TrwPCLCanvas canvas;
    canvas.SetNoMargins(true);
    canvas.SoftFonts().Share(*kept);
    TRecordingSurface surface;
    // Select the shared font and draw with it, then download a wider "A" into it, prepare it by
    // font control and draw again without selecting anew.
    Paint(canvas,
          surface,
          "\033(7XA" + CharDownload({.Width = 16, .Bits = SolidBits(16, 10)}) + "\033*c5FA",
          300,
          {100, 200});
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,190,108,200 8x10 transparent FFFFFF");
    EXPECT_EQ(surface.Calls[1], "Mono 110,190,126,200 16x10 transparent FFFFFF");
    EXPECT_NE(canvas.SoftFont(), cachedFont) << "the selection moved to the private copy";
    EXPECT_FALSE(canvas.SoftFont()->Shared);
    EXPECT_EQ(cachedFont->FindChar('A')->Width, 8) << "the kept download is unchanged";

    // Font control on a shared font copies it too.
    TrwPCLCanvas other;
    other.SoftFonts().Share(*kept);
    Paint(other, surface, "\033*c7D\033*c4F");
    EXPECT_FALSE(other.SoftFonts().FindByID(7)->Permanent);
    EXPECT_TRUE(cachedFont->Permanent);
}

} // namespace
} // namespace dav::test
