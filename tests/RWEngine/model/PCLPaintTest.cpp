#include "QvClasses/Exceptions.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/pcl/TrwPCLTextRendering.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dav {
namespace {

using namespace std::string_literals;

std::string SoftFont()
{
    std::ifstream in(
            std::string(DAV_SOURCE_DIR) + "/data/softfonts/NELTX10B.pcl", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PCLPaint : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    PCLPaint()
    {
        m_page.SetWidth(816);
        m_page.SetHeight(1056);
        m_page.SetCanvas(&m_trace);
    }

    // Paints one placement of object at (l, t) and answers the drawn rectangle.
    TRect PaintOne(TrwPrintObject& object, const std::string& text = {})
    {
        m_page.PageData().SetSize(0);
        object.SetPlacementRect({10, 20, 11, 21});
        if (auto* p = dynamic_cast<TrwPrintPCLText*>(&object)) {
            p->Text = text;
        }
        object.WritePlacement(m_page.PageData());
        m_page.PageData().SetPosition(2);
        m_trace.Clear();
        object.PaintTo(m_trace, m_page);
        return object.PlacementRect();
    }

    gdi::TTraceSurface m_trace;
    TrwVirtualPage m_page;
};

TEST_F(PCLPaint, TextsRenderWithTheSoftFontAndTheEleventhEvictsTheFirst)
{
    TrwPrintPCLText text;
    text.PCLFont().SetData(SoftFont());
    ASSERT_FALSE(text.PCLFont().Data().empty());
    EXPECT_EQ(
            TrwPCLTextStream::Build(text.PCLFont().Data(), "AB")
                    .Whole()
                    .substr(text.PCLFont().Data().size()),
            "\x1B*c82D\x1B*c5F\x1B(82XAB");
    EXPECT_EQ(
            TrwPCLTextStream::Build("font", "x").Whole(),
            "\x1B*c21002Dfont\x1B*c21002D\x1B*c5F\x1B(21002Xx");

    const TRect first = PaintOne(text, "TEXT 0");
    EXPECT_GT(first.Right, first.Left) << "the size comes from the rendering";
    EXPECT_GT(first.Bottom, first.Top);
    // The soft font's glyphs, masked onto the page from the recorded metafile.
    EXPECT_NE(
            m_trace.Text().find("bitmap [0,134,54,192] 27x29 src [0,0,27,29] and"),
            std::string::npos)
            << m_trace.Text();
    for (int i = 1; i <= 10; ++i) {
        PaintOne(text, "TEXT " + std::to_string(i));
    }
    EXPECT_EQ(text.Images().Count(), 10u);
    EXPECT_EQ(text.Images().Item(0).Text, "TEXT 1") << "the eleventh text evicted the first";
    // A cached text takes its size from the cache.
    EXPECT_EQ(PaintOne(text, "TEXT 5").Right - 10, text.Images().Item(4).Width);
    // Empty text or font: nothing drawn.
    PaintOne(text, "");
    EXPECT_EQ(m_trace.Text(), "");
}

TEST_F(PCLPaint, ATextThatFailsToRenderIsNotCached)
{
    TrwPrintPCLText text;
    // A font header with a descriptor size other than 64.
    text.PCLFont().SetData("\x1B*c5D\x1B)s2W\x00\x50"s);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(PaintOne(text, "AB"), ErwException);
        EXPECT_EQ(text.Images().Count(), 0u);
    }
}

TEST_F(PCLPaint, ImagesTakeTheirSizeFromThePCLRenderingInVersionTwo)
{
    TrwPrintImage sample;
    sample.PCLData().SetData("\x1B*c600a300b0P");
    auto& image = static_cast<TrwPrintImage&>(m_page.Repository().FindOrAdd(sample));
    const TRect r = PaintOne(image);
    // The PCL page (8.5 x 11 inches at 600 dpi) at 96 page units per inch.
    EXPECT_EQ(r, (TRect{10, 20, 10 + 816, 20 + 1056}));
    EXPECT_TRUE(image.Picture().IsDecoded()) << "the rendering stays in the holder";
    // The rectangle of the PCL data, inside the default margins, scaled from 600 dpi.
    EXPECT_NE(m_trace.Text().find("rectangle [150,300,1350,900]"), std::string::npos)
            << m_trace.Text();
    EXPECT_NE(m_trace.Text().find("xf(0.16,0,0,0.16,10,20)"), std::string::npos);
    m_page.ReleaseIdlePictures();
    EXPECT_FALSE(image.Picture().IsDecoded()) << "released with the idle pictures";
}

} // namespace
} // namespace dav
