/*
 * Tests that a virtual page paints its print objects. Each test builds a page in code, paints it
 * onto a trace surface that records every drawing call as a text line, and compares those lines
 * with the expected ones; a few tests paint onto a raster surface and check pixels instead.
 * PageBuilder adds objects to the page's repository and appends placements to PageData. Drawing
 * removes state and clip lines from the trace. The tests cover frames, lines, shapes, pictures,
 * marks, hidden and found text, broken page data, and printing a single placement.
 */
#include "QvClasses/Exceptions.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dav {
namespace {

using gdi::TTraceSurface;

// A page built in code: objects are added to its repository and placements appended to
// PageData, as the engine writes them.
class PageBuilder
{
public:
    explicit PageBuilder(int32_t width = 816, int32_t height = 1056)
    {
        m_page.SetWidth(width);
        m_page.SetHeight(height);
        // Marks carry a page number, and only those for this page are drawn: the mark for page 3
        // in PageScaleClipMarksAndPlacedFlags does not appear.
        m_page.PageNum = 1;
    }

    template <class T>
    T& Add(const T& sample)
    {
        // Tests keep and change the returned reference (for example SetTransparent or SetVisible),
        // because that object is the one placements refer to, not the sample.
        return static_cast<T&>(m_page.Repository().FindOrAdd(sample));
    }

    // Appends a placement of object at r (and, for texts, with text).
    void Place(TrwPrintObject& object, TRect r, const std::string& text = {})
    {
        // WritePlacement writes the object's current rectangle and text, so both are set first.
        // Each call appends an entry, so placing the same object twice gives two placements.
        object.SetPlacementRect(r);
        if (auto* t = dynamic_cast<TrwPrintText*>(&object)) {
            t->Text = text;
        }
        object.WritePlacement(m_page.PageData());
    }

    // The trace of one Paint at a scale.
    std::string Paint(double sx = 1.0, double sy = 1.0)
    {
        TTraceSurface trace;
        m_page.SetCanvas(&trace);
        m_page.SetScale(sx, sy);
        m_page.Paint();
        // The trace is a local that dies on return, so the page is not left pointing at it.
        m_page.SetCanvas(nullptr);
        return trace.Text();
    }

    TrwVirtualPage& Page() { return m_page; }

private:
    TrwVirtualPage m_page;
};

// Trace lines that draw (state saves and clips left out).
std::string Drawing(const std::string& trace)
{
    std::istringstream in(trace);
    std::string out, line;
    while (std::getline(in, line)) {
        // rfind with position 0 is a prefix test; clip lines are dropped here, so tests that look
        // for clips search the raw trace.
        if (line.rfind("save", 0) == 0 || line.rfind("restore", 0) == 0
            || line.rfind("clip.", 0) == 0 || line.rfind("move", 0) == 0) {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

std::string U32(uint32_t v)
{
    // Little-endian bytes, low byte first: U32(70) is "\x46\0\0\0".
    return {static_cast<char>(v),
            static_cast<char>(v >> 8),
            static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Stored picture bytes of a 2 x 2 24-bit bitmap: blue, green / red, white.
std::string BitmapPicture()
{
    // File header: total size 70 = 14 header + 40 info header + 16 pixel bytes; the pixels start
    // at 54 = 14 + 40.
    std::string bmp = "BM" + U32(70) + U32(0) + U32(54);
    bmp += U32(40) + U32(2) + U32(2) + std::string("\x01\x00\x18\x00", 4) + U32(0) + U32(16)
           + U32(2835) + U32(2835) + U32(0) + U32(0);
    // Bottom-up rows, padded to 4 bytes: red, white; then blue, green.
    bmp += std::string("\x00\x00\xFF\xFF\xFF\xFF\x00\x00", 8);
    // Each row holds 2 pixels of 3 bytes in blue-green-red order, 6 bytes padded to 8. FF 00 00 is
    // blue and 00 FF 00 is green.
    bmp += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00", 8);
    // A length byte (7) and the class name come first, then the 4-byte size of the bitmap bytes.
    return std::string("\x07TBitmap", 8) + U32(static_cast<uint32_t>(bmp.size())) + bmp;
}

class Paint : public ::testing::Test
{
protected:
    // The classes are registered once, before any test of the suite reads or writes placements.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }
};

TEST_F(Paint, FramesFillAndDrawTheirBoundLinesInside)
{
    struct TCase
    {
        uint8_t lines;
        int32_t width;
        TPenStyle style;
        TColor color;
        double scale;
        std::string expected;
    };

    // Placement [10,20,110,60] at scale 1.5 is [15,30,165,90]. A 3-wide pen inset by 1 draws from
    // 16 to 163. The trace writes a TColor's low byte first, so 0x0000FF shows as #FF0000.
    const TCase cases[] = {
            // A hairline across the top, no fill.
            {rclTop,
             0,
             TPenStyle::psSolid,
             clNone,
             1.0,
             "line 10,20 109,20 pen(#000000,0,solid,copy)\n"},
            // Four sides of width 2 at scale 1.5: the pen is 3 wide and inset by 1.
            {kAllColumnLines,
             2,
             TPenStyle::psSolid,
             0x00FF00,
             1.5,
             "fill [15,30,165,90] copy brush(solid,#00FF00)\n"
             "line 16,31 16,88 pen(#000000,3,solid,copy)\n"
             "line 163,31 163,88 pen(#000000,3,solid,copy)\n"
             "line 16,31 163,31 pen(#000000,3,solid,copy)\n"
             "line 16,88 163,88 pen(#000000,3,solid,copy)\n"},
            // Styled lines are one pixel wide.
            {rclLeft | rclBottom,
             4,
             TPenStyle::psDash,
             clNone,
             1.0,
             "line 10,20 10,59 pen(#000000,1,dash,copy)\n"
             "line 10,59 109,59 pen(#000000,1,dash,copy)\n"},
            {0,
             1,
             TPenStyle::psSolid,
             0x0000FF,
             1.0,
             "fill [10,20,110,60] copy brush(solid,#FF0000)\n"},
    };
    for (const TCase& c : cases) {
        // A fresh builder for each case, so no repository object or placement carries over.
        PageBuilder b;
        TrwPrintFrame sample;
        sample.SetBoundLines(c.lines);
        sample.SetBoundLinesWidth(c.width);
        sample.SetBoundLinesStyle(c.style);
        sample.SetColor(c.color);
        b.Place(b.Add(sample), {10, 20, 110, 60});
        EXPECT_EQ(Drawing(b.Paint(c.scale, c.scale)), c.expected) << int(c.lines) << " " << c.width;
    }
}

TEST_F(Paint, LinesAreAtLeastOnePixelWide)
{
    PageBuilder b;
    TrwPrintLine thin;
    thin.SetLineWidth(0);
    TrwPrintLine wide;
    wide.SetLineWidth(3);
    wide.SetLineColor(0x0000FF);
    wide.SetLineStyle(TPenStyle::psDot);
    b.Place(b.Add(thin), {10, 20, 110, 20});
    b.Place(b.Add(wide), {5, 5, 5, 50});
    // Scale 1.5 by 2: x 5 becomes 7.5, rounded to 8, and y 5..50 becomes 10..100. Width 0 still
    // draws 1 pixel, and width 3 becomes 6.
    EXPECT_EQ(
            Drawing(b.Paint(1.5, 2.0)),
            "line 15,40 165,40 pen(#000000,1,solid,copy)\n"
            "line 8,10 8,100 pen(#FF0000,6,dot,copy)\n");
}

TEST_F(Paint, ShapesOfEveryTypeSquareOnesCentred)
{
    // A square in a 100 x 60 placement has side 60, centred at x 10 + (100 - 60) / 2 = 30.
    const std::pair<TShapeType, std::string> cases[] = {
            {TShapeType::stRectangle, "rectangle [10,20,110,80]"},
            {TShapeType::stSquare, "rectangle [30,20,90,80]"}, // the 100 x 60 square
            {TShapeType::stRoundRect, "roundrect [10,20,110,80] 15,15"},
            {TShapeType::stRoundSquare, "roundrect [30,20,90,80] 15,15"},
            {TShapeType::stEllipse, "ellipse [10,20,110,80]"},
            {TShapeType::stCircle, "ellipse [30,20,90,80]"},
    };
    for (const auto& [type, expected] : cases) {
        PageBuilder b;
        TrwPrintShape sample;
        sample.SetShapeType(type);
        b.Place(b.Add(sample), {10, 20, 110, 80});
        EXPECT_EQ(
                Drawing(b.Paint()), expected + " pen(#000000,1,solid,copy) brush(solid,#FFFFFF)\n");
    }
    // A transparent shape with a thick pen: hollow, inset by half the pen.
    PageBuilder b;
    TrwPrintShape sample;
    sample.SetTransparent(true);
    sample.SetBoundLinesWidth(4);
    b.Place(b.Add(sample), {10, 20, 110, 80});
    // A 4-wide pen moves the left and top edges in by 2 and the right and bottom edges in by 1.
    EXPECT_EQ(
            Drawing(b.Paint()),
            "rectangle [12,22,109,79] pen(#000000,4,solid,copy) brush(clear)\n");
    // Pen width 0: one less each way.
    PageBuilder z;
    // The changed sample goes into a second builder, so it is added as a new object there.
    sample.SetTransparent(false);
    sample.SetBoundLinesWidth(0);
    z.Place(z.Add(sample), {10, 20, 110, 80});
    EXPECT_EQ(
            Drawing(z.Paint()),
            "rectangle [10,20,110,80] pen(#000000,0,solid,copy) brush(solid,#FFFFFF)\n");
}

TEST_F(Paint, ImagesStretchTheirPictureWithTransparency)
{
    PageBuilder b;
    TrwPrintImage sample;
    sample.Picture().SetData(BitmapPicture());
    TrwPrintImage& image = b.Add(sample);
    b.Place(image, {10, 10, 30, 30});
    // Decoding is deferred until painting, as the check after Paint shows.
    EXPECT_FALSE(image.Picture().IsDecoded()) << "pictures decode when a page draws them";
    const std::string plain = Drawing(b.Paint(1.5, 1.5));
    // Scale 1.5 maps [10,10,30,30] to [15,15,45,45]; the whole 2 x 2 source is stretched.
    EXPECT_NE(plain.find("bitmap [15,15,45,45] 2x2 src [0,0,2,2] copy"), std::string::npos)
            << plain;
    EXPECT_EQ(plain.find("transparent"), std::string::npos);
    EXPECT_TRUE(image.Picture().IsDecoded());
    EXPECT_EQ(image.Picture().Width(), 2);

    image.SetTransparent(true);
    const std::string transparent = Drawing(b.Paint());
    // The bottom-left pixel's colour (red) is left out.
    EXPECT_NE(transparent.find("transparent #FF0000"), std::string::npos) << transparent;
}

TEST_F(Paint, APictureThatDoesNotDecodeRaisesWhenThePageIsDrawn)
{
    PageBuilder b;
    TrwPrintImage sample;
    // The declared size 6 matches "BMjunk", so the bytes read in full and only decoding fails.
    sample.Picture().SetData(std::string("\x07TBitmap", 8) + U32(6) + "BMjunk");
    b.Place(b.Add(sample), {10, 10, 30, 30});
    EXPECT_THROW(b.Paint(), gdi::EInvalidGraphic);
    // A kind outside the table is an empty picture: nothing drawn, no error.
    PageBuilder other;
    TrwPrintImage unknown;
    // The length byte 8 covers "TUnknown".
    unknown.Picture().SetData(std::string("\x08TUnknown", 9) + "xyz");
    other.Place(other.Add(unknown), {10, 10, 30, 30});
    EXPECT_EQ(Drawing(other.Paint()), "");
}

TEST_F(Paint, PageScaleClipMarksAndPlacedFlags)
{
    PageBuilder b(200, 100);
    TrwPrintFrame frame;
    frame.SetColor(0x123456);
    frame.SetBoundLines(0);
    TrwPrintFrame& f = b.Add(frame);
    b.Place(f, {10, 10, 21, 20});
    // Scale 1.5 by 2 maps the first placement to [15,20,32,40], with 31.5 rounded up. This one
    // lies beyond the 200-unit page width.
    b.Place(f, {300, 10, 320, 20}); // outside the page: read, not drawn

    TrwPrintImage used;
    used.Picture().SetData(BitmapPicture());
    TrwPrintImage& outside = b.Add(used);
    b.Place(outside, {500, 500, 510, 510});
    TrwPrintImage idle;
    idle.Picture().SetData(BitmapPicture() + "x"); // another picture, used by no placement
    TrwPrintImage& unused = b.Add(idle);
    // Decoding both pictures up front lets the test see which one Paint releases.
    unused.Picture().Graphic();
    outside.Picture().Graphic();

    b.Page().AddMark(20, 20, 40, 30, "see", 1);
    b.Page().AddMark(0, 0, 10, 10, "other page", 3);

    const std::string trace = b.Paint(1.5, 2.0);
    EXPECT_EQ(
            Drawing(trace),
            "fill [15,20,32,40] copy brush(solid,#563412)\n"
            "ellipse [31,41,90,100] pen(#FF00FF,2,solid,copy) brush(clear)\n")
            << trace;
    // The 200 x 100 page at scale 1.5 by 2 clips to [0,0,300,200].
    EXPECT_NE(trace.find("clip.intersect [0,0,300,200]"), std::string::npos);
    // A placement is marked as placed even when it lies outside the page and is not drawn.
    EXPECT_TRUE(outside.PlacedOnPage());
    EXPECT_TRUE(outside.Picture().IsDecoded()) << "a placed picture stays decoded";
    EXPECT_FALSE(unused.PlacedOnPage());
    EXPECT_FALSE(unused.Picture().IsDecoded()) << "an idle picture is released";
    EXPECT_TRUE(b.Page().PicturesReleased);
}

TEST_F(Paint, InvisibleObjectsAreConsumedAndTheFoundTextIsInverted)
{
    PageBuilder b;
    TrwPrintText hidden;
    hidden.SetLayerNumber(1);
    TrwPrintText& h = b.Add(hidden);
    h.SetVisible(false);
    TrwPrintText shown;
    shown.Font().SetName("Arial");
    TrwPrintText& s = b.Add(shown);
    b.Place(h, {0, 0, 100, 20}, "hidden");
    // The found position is that of the next placement just past its 2-byte object index, which is
    // how FoundText identifies which placement holds the hit.
    const int64_t found = b.Page().PageData().GetPosition() + 2;
    b.Place(s, {0, 30, 100, 50}, "shown");
    b.Page().FoundText = {"shown", {0, 30, 40, 50}, found};
    const std::string trace = Drawing(b.Paint());
    EXPECT_EQ(trace.find("hidden"), std::string::npos);
    EXPECT_NE(trace.find("\"shown\""), std::string::npos);
    EXPECT_NE(trace.find("fill [0,30,100,50] copy brush(solid,#FFFFFF)"), std::string::npos);
    // Only the hit's rectangle is inverted, not the whole placement that was filled white.
    EXPECT_NE(trace.find("fill [0,30,40,50] dstinvert"), std::string::npos) << trace;
    // Reading a hidden placement still consumes it and marks its object as placed.
    EXPECT_TRUE(h.PlacedOnPage());
}

TEST_F(Paint, BrokenPageDataRaisesAndNeverReadsBeyondIt)
{
    const std::pair<std::string, const char*> cases[] = {
            {std::string("\x05\x00", 2) + std::string(8, '\0'), "RWA stream error"}, // no object 5
            {std::string("\x00\x00\x01\x00", 4), "Stream read error"},               // cut entry
            {std::string("\x01\x00", 2) + std::string(8, '\0') + "\xFF\xFF" + "abc",
             "Stream read error"}, // text longer than the data
    };
    // Raw bytes are written into PageData without Place, so each case feeds Paint exactly the
    // broken entry.
    for (const auto& [data, message] : cases) {
        PageBuilder b;
        b.Add(TrwPrintFrame());
        TrwPrintText text;
        b.Add(text);
        b.Page().PageData().WriteBytes(data);
        try {
            b.Paint();
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // Absurd coordinates are drawn clipped, without error.
    PageBuilder b;
    TrwPrintShape shape;
    shape.SetBoundLinesWidth(2000000000);
    b.Place(b.Add(shape), {-32768, -32768, 32767, 32767});
    // Scale 6.25 maps ±32767 far past the 50 x 50 raster, and the pen width grows large too.
    gdi::TRasterSurface raster(50, 50);
    b.Page().SetCanvas(&raster);
    b.Page().SetScale(6.25, 6.25);
    b.Page().Paint();
    // A depth of 0 means every saved state was restored, even while clipping those coordinates.
    EXPECT_EQ(raster.SaveDepth(), 0);
}

TEST_F(Paint, RenderedFrameMatchesItsPixels)
{
    PageBuilder b(100, 100);
    TrwPrintFrame frame;
    frame.SetColor(0x00FF00);
    frame.SetBoundLines(rclTop);
    frame.SetBoundLinesWidth(0);
    frame.SetBoundLinesColor(0x0000FF);
    b.Place(b.Add(frame), {10, 10, 20, 20});
    gdi::TRasterSurface raster(200, 200);
    b.Page().SetCanvas(&raster);
    // Scale 2 maps [10,10,20,20] to pixels 20 to 40: pixels 20 to 39 are inside and 40 is outside.
    b.Page().SetScale(2, 2);
    b.Page().Paint();
    EXPECT_EQ(raster.PixelColor(20, 20), 0x0000FF); // the hairline
    // A hairline stops one short of the width and leaves out its end point.
    EXPECT_EQ(raster.PixelColor(38, 20), 0x0000FF);
    EXPECT_EQ(raster.PixelColor(39, 20), 0x00FF00);
    EXPECT_EQ(raster.PixelColor(40, 20), clWhite);
    EXPECT_EQ(raster.PixelColor(20, 21), 0x00FF00);
    EXPECT_EQ(raster.PixelColor(39, 39), 0x00FF00);
    EXPECT_EQ(raster.PixelColor(40, 40), clWhite);
}

TEST_F(Paint, PrintToDrawsThePlacementOnThePagesCanvas)
{
    PageBuilder b;
    TrwPrintLine sample;
    TrwPrintLine& line = b.Add(sample);
    b.Place(line, {1, 2, 30, 2});
    TTraceSurface printer;
    b.Page().SetCanvas(&printer);
    b.Page().SetScale(6.25, 6.25);
    // Position 2 skips the placement's 2-byte object index, which PrintTo expects to have been
    // read already.
    b.Page().PageData().SetPosition(2);
    line.PrintTo(b.Page());
    // At scale 6.25, x 1..30 becomes 6..188 (6.25 and 187.5 rounded) and y 2 becomes 12 (12.5
    // rounded down); the default width becomes a 6-pixel pen.
    EXPECT_EQ(Drawing(printer.Text()), "line 6,12 188,12 pen(#000000,6,solid,copy)\n");
    // PrintTo reads the whole placement entry, leaving the stream at its end.
    EXPECT_EQ(b.Page().PageData().GetPosition(), b.Page().PageData().GetSize());
    b.Page().SetCanvas(nullptr);
    EXPECT_THROW(line.PrintTo(b.Page()), EAssertionFailed) << "no canvas to print on";
}

} // namespace
} // namespace dav
