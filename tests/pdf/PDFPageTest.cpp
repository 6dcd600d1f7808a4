/*
 * Tests TPDFPage through the content text it appends and the documents it finishes. Most cases run
 * one action on a fresh page and compare only the lines that action added; device-unit arguments
 * are scaled by the document resolution, and device y is measured down from the page top. Other
 * cases check the errors raised for calls made in the wrong state. The remaining tests finish a
 * document and verify it with qpdf and the poppler tools, covering page setup, text metrics,
 * links, one-pass writing, metafile canvases and form pages.
 */
#include "PDFTestDocument.h"
#include "pdf/PDFException.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/NullSurface.h"

#include <gtest/gtest.h>

#include <functional>

namespace dav {
namespace {

// Content lines appended by an action on a fresh page (without the page's first "q").
std::string Appended(const std::function<void(TPDFPage&)>& action, int resolution = 72)
{
    test::TMemoryDocument doc;
    // At 300 dpi one device unit is 72 / 300 = 0.24 points, the factor behind the device-unit
    // cases below.
    doc.Document.SetResolution(resolution);
    doc.Document.BeginDoc();
    TPDFPage& page = doc.Page();
    // Measured after BeginDoc, so the page's opening lines are left out of the result.
    const size_t before = page.Content().size();
    action(page);
    std::string text = page.Content().substr(before);
    // The document is discarded, never finished; an exception from the action skips this and
    // propagates.
    doc.Document.Abort();
    return text;
}

std::string MessageOf(const std::function<void(TPDFPage&)>& action)
{
    // Captures only TPDFException messages, at the default 72 dpi; any other exception escapes and
    // fails the test, and an action that throws nothing yields an empty string.
    try {
        Appended(action);
    } catch (const TPDFException& e) {
        return e.what();
    }
    return "";
}

TEST(TPDFPage, OperatorsAppendTheirLines)
{
    // Each case runs on its own fresh page at 300 dpi, so state such as the dash or the save depth
    // never carries from one case to the next.
    const struct
    {
        const char* name;
        std::function<void(TPDFPage&)> action;
        const char* lines;
    } cases[] = {
            {"GSave", [](TPDFPage& p) { p.GSave(); }, "q\r\n"},
            {"GRestore at depth 1", [](TPDFPage& p) { p.GRestore(); }, ""},
            {"Translate", [](TPDFPage& p) { p.Translate(10.5, -3); }, "1 0 0 1 10.5 -3 cm\r\n"},
            {"Rotate", [](TPDFPage& p) { p.Rotate(90); }, "0 1 -1 0 0 0 cm\r\n"},
            {"MoveTo LineTo",
             [](TPDFPage& p) {
                 p.MoveToPt(1, 2);
                 p.LineToPt(3.25, 4);
             },
             "1 2 m\r\n3.25 4 l\r\n"},
            {"Curve", [](TPDFPage& p) { p.CurveToPt(1, 2, 3, 4, 5, 6); }, "1 2 3 4 5 6 c\r\n"},
            {"Painting",
             [](TPDFPage& p) {
                 p.ClosePath();
                 p.NewPath();
                 p.Fill();
                 p.EoFill();
                 p.Stroke();
                 p.FillAndStroke();
                 p.EoFillAndStroke();
                 p.Clip();
             },
             "h\r\nn\r\nf\r\nf*\r\nS\r\nB\r\nB*\r\nW\r\n"},
            {"Line width in device units", [](TPDFPage& p) { p.SetLineWidth(3); }, "0.72 w\r\n"},
            {"Colours",
             [](TPDFPage& p) {
                 p.SetRGBFillColor(1, 0.5, 0);
                 p.SetRGBStrokeColor(0, 0, 0.25);
             },
             "1 0.5 0 rg\r\n0 0 0.25 RG\r\n"},
            {"Dash once",
             [](TPDFPage& p) {
                 // The first NoDash writes nothing because no dash is set, the repeated SetDash
                 // matches the current dash, and only real changes are emitted.
                 p.NoDash();
                 p.SetDash("[3] 0");
                 p.SetDash("[3] 0");
                 p.NoDash();
             },
             "[3] 0 d\r\n[] 0 d\r\n"},
            {"Device rectangle has a negative height",
             [](TPDFPage& p) { p.Rectangle(300, 200, 100, 100); },
             "24 818 48 -24 re\r\n"},
            {"Slanted bar",
             [](TPDFPage& p) { p.SlantedBarPt(10, 20, 100, 2, 0); },
             "10 20 m\r\n110 20 l\r\n110 22 l\r\n10 22 l\r\n"},
            {"Arc of sweep 0",
             [](TPDFPage& p) { p.ArcPt(0, 0, 21, 11, 30, 30); },
             "19.1603 3 m\r\n19.1603 3 l\r\n"},
            {"Character spacing outside a text object",
             [](TPDFPage& p) { p.SetCharacterSpacing(25); },
             "BT\r\n6 Tc\r\nET\r\n"},
            {"Unbalanced GSave",
             [](TPDFPage& p) {
                 // Two saves and one restore: Q is emitted because a matching q is open, unlike
                 // the lone GRestore case, which writes nothing.
                 p.GSave();
                 p.GSave();
                 p.GRestore();
             },
             "q\r\nq\r\nQ\r\n"},
    };

    // Worked values at 0.24 points per unit: width 3 → 0.72, spacing 25 → 6, and Rectangle(300,
    // 200, 100, 100) → x 24, y 842 − 24 = 818, width 48, height −24. The zero-sweep arc has centre
    // (10.5, 5.5) and radii 10 and 5, so 30° gives 10.5 + 10 cos 30° ≈ 19.1603 and 5.5 − 5 sin 30°
    // = 3.
    for (const auto& c : cases) {
        EXPECT_EQ(Appended(c.action, 300), c.lines) << c.name;
    }
}

TEST(TPDFPage, EllipseIsFourCurvesWithoutClose)
{
    // Centre (10, 5) and radii 10 and 5; each quarter is one Bézier curve with control offsets of
    // 0.55228 × radius (2.7614 and 5.5228), starting and ending at (20, 5) with no closing h.
    const std::string lines = Appended([](TPDFPage& p) { p.EllipsePt(0, 0, 20, 10); });
    EXPECT_EQ(
            lines,
            "20 5 m\r\n20 7.7614 15.5228 10 10 10 c\r\n4.4772 10 0 7.7614 0 5 c\r\n"
            "0 2.2386 4.4772 0 10 0 c\r\n15.5228 0 20 2.2386 20 5 c\r\n");
}

TEST(TPDFPage, QuarterArcIsOneCurvePlusALineForTheEmptyRest)
{
    const std::string lines = Appended([](TPDFPage& p) {
        // The centre is (50.5, 50.5) and the radius is (101 − 0 − 1) / 2 = 50, so angle 0 starts
        // at x = 100.5; the empty rest of the sweep is a line to the unrounded end (50.5, 0.5).
        const TPDFPointF start = p.ArcPt(0, 0, 101, 101, 0, 90);
        EXPECT_DOUBLE_EQ(start.X, 100.5);
        EXPECT_DOUBLE_EQ(start.Y, 50.5);
    });
    // Clockwise on the page: from angle 0 (right) to 90 (below the centre).
    EXPECT_EQ(
            lines,
            "100.4999 50.4999 m\r\n100.4999 22.8857 78.1141 0.4999 50.4999 0.4999 c\r\n50.5 0.5 "
            "l\r\n");
}

TEST(TPDFPage, PageSetupFollowsCodesAndOrientation)
{
    test::TMemoryDocument doc;
    doc.Document.BeginDoc();
    TPDFPage& page = doc.Page();
    EXPECT_EQ(page.Width(), 595);
    EXPECT_EQ(page.Height(), 842);
    // Orientation 1 swaps the size code's dimensions: code 0 reports 842 × 595 in landscape, and
    // code 1 reports 792 × 612.
    page.SetOrientation(1);
    page.SetPageSize(0);
    EXPECT_EQ(page.Width(), 842);
    EXPECT_EQ(page.Height(), 595);
    page.SetPageSize(1);
    EXPECT_EQ(page.Width(), 792);
    EXPECT_EQ(page.Height(), 612);
    // A custom width is rounded (100.4 → 100), and PageSize then reports 0.
    page.SetWidth(100.4);
    EXPECT_EQ(page.Width(), 100);
    EXPECT_EQ(page.PageSize(), 0);
    // Once anything is drawn, size changes throw "Page in progress"; the refused calls leave 100 ×
    // 612, as the MediaBox shows.
    page.LineTo(1, 1);
    EXPECT_THROW(page.SetHeight(10), TPDFException);
    try {
        page.SetPageSize(3);
    } catch (const TPDFException& e) {
        EXPECT_STREQ(e.what(), "Page in progress");
    }
    // Rotate code 1 is written as /Rotate 90.
    page.SetRotate(1);
    const std::string bytes = doc.Finish();
    EXPECT_NE(bytes.find("/MediaBox [0 0 100 612]\r\n/Rotate 90\r\n"), std::string::npos);
}

TEST(TPDFPage, FailuresRaiseTheirMessages)
{
    // Text operators need an open BT block, while path and matrix operators need it closed; the
    // active font is checked by ShowText and TextWidth, and image 0 is out of range while the
    // document holds no images.
    EXPECT_EQ(
            MessageOf([](TPDFPage& p) {
                p.BeginText();
                p.BeginText();
            }),
            "Cannot begin text object twice");
    EXPECT_EQ(
            MessageOf([](TPDFPage& p) {
                p.BeginText();
                p.LineToPt(1, 1);
            }),
            "Text object inited");
    EXPECT_EQ(
            MessageOf([](TPDFPage& p) {
                p.BeginText();
                p.Translate(1, 1);
            }),
            "Text object inited");
    EXPECT_EQ(MessageOf([](TPDFPage& p) { p.SetTextPosition(1, 1); }), "Text object not inited");
    EXPECT_EQ(MessageOf([](TPDFPage& p) { p.ShowText("x"); }), "Text object not inited");
    EXPECT_EQ(
            MessageOf([](TPDFPage& p) {
                p.BeginText();
                p.ShowText("x");
            }),
            "Active font not setting");
    EXPECT_EQ(MessageOf([](TPDFPage& p) { p.TextWidth("x"); }), "Active font not setting");
    EXPECT_EQ(MessageOf([](TPDFPage& p) { p.ShowImagePt(0, 0, 0, 1, 1, 0); }), "Out of range");
    EXPECT_EQ(
            MessageOf([](TPDFPage& p) {
                p.MoveTo(1, 1);
                p.SetWidth(5);
            }),
            "Page in progress");
}

TEST(TPDFPage, TextPlacementAndEmulatedStyles)
{
    // The underline is drawn rather than set as a font style: after the text comes a filled bar
    // (722 + 222) × 10 / 1000 = 9.44 wide, from y 758 to 758.5, below the baseline at 842 − 72 − 9
    // = 761.
    const std::string lines = Appended([](TPDFPage& p) {
        p.SetActiveFont("Arial", fsUnderline, 0, 10);
        p.BeginText();
        p.TextOut("Hi", 72, 72, 0);
        p.EndText();
    });
    // Helvetica: "H" 722 and "i" 222 thousandths; baseline 0.9 x size below the top.
    EXPECT_EQ(
            lines,
            "BT\r\n/F0 10 Tf\r\nET\r\nBT\r\n1 0 0 1 72 761 Tm\r\n(Hi) Tj\r\nET\r\n"
            "72 758 m\r\n81.44 758 l\r\n81.44 758.5 l\r\n72 758.5 l\r\nf\r\nBT\r\n1 0 0 1 72 761 "
            "Tm\r\n"
            "ET\r\n");
    // A 90° rotation writes the position matrix and then a rotated one at the same origin; the
    // parentheses in the text are escaped with backslashes.
    const std::string rotated = Appended([](TPDFPage& p) {
        p.SetActiveFont("Courier", 0, 0, 10);
        p.BeginText();
        p.TextOut("(x)", 0, 0, 90);
        p.EndText();
    });
    EXPECT_NE(
            rotated.find("1 0 0 1 10 842 Tm\r\n0 1 -1 0 10 842 Tm\r\n(\\(x\\)) Tj\r\n"),
            std::string::npos)
            << rotated;
}

TEST(TPDFPage, TextWidthUsesStandardMetricsAndDeviceUnits)
{
    // At 144 dpi the width comes back in device units, which is twice the point value.
    Appended(
            [](TPDFPage& p) {
                p.SetActiveFont("Times New Roman", 0, 0, 20);
                // Times-Roman: "A" 722, "B" 667 -> (722 + 667) * 20 / 1000 points, at 144 dpi.
                EXPECT_DOUBLE_EQ(p.TextWidth("AB"), (722 + 667) * 20 / 1000.0 * 2);
                p.SetActiveFont("Symbol", fsBold, 0, 10);
                EXPECT_EQ(p.ActiveFont()->ResourceName, "F12");
            },
            144);
}

TEST(TPDFPage, AutoCreateURLMakesALinkAnnotation)
{
    test::TMemoryDocument doc;
    doc.Document.SetAutoCreateURL(true);
    doc.Document.BeginDoc();
    TPDFPage& page = doc.Page();
    page.SetActiveFont("Helvetica", 0, 0, 10);
    page.BeginText();
    page.TextOut("See HTTP://example.com/a(b) now", 100, 100, 0);
    page.TextOut("nohttp://here", 100, 200, 0);
    page.EndText();
    ASSERT_EQ(page.Annotations().size(), 1u);
    const std::string bytes = doc.Finish();
    // The URI string escapes the parentheses that were part of the URL.
    EXPECT_NE(bytes.find("/S /URI /URI (HTTP://example.com/a\\(b\\))"), std::string::npos);
    EXPECT_NE(
            bytes.find("/Subtype /Link\r\n/Border []\r\n/F 0\r\n/C [1 1 0 ]\r\n/Rect ["),
            std::string::npos);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path)));
    const auto json = test::RunCommand("pdfinfo -url " + path);
    EXPECT_NE(json.Output.find("HTTP://example.com/a(b)"), std::string::npos)
            << json.Output.substr(0, 3000);
}

TEST(TPDFPage, StandardFontTextComesBackFromTheReader)
{
    test::TMemoryDocument doc;
    // With Flate compression on, the text is checked through pdftotext instead of the raw bytes;
    // the é is passed as byte 0xE9 and must come back as UTF-8, and the bold-italic request must
    // show up as Times-BoldItalic.
    doc.Document.SetCompression(TCompressionType::ctFlate);
    doc.Document.BeginDoc();
    for (int n = 0; n < 2; ++n) {
        if (n > 0) {
            doc.Document.NewPage();
        }
        TPDFPage& page = doc.Page();
        page.SetActiveFont("Times New Roman", fsBold | fsItalic, 0, 14);
        page.BeginText();
        page.TextOut("Page " + std::to_string(n + 1) + " (caf\xE9)", 72, 72, 0);
        page.EndText();
        page.SetLineWidth(2);
        page.MoveTo(72, 120);
        page.LineTo(500, 120);
        page.Stroke();
        // Ellipse, RoundRect and Pie take device-unit corners and leave a path for the paint
        // operator that follows.
        page.Ellipse(100, 200, 300, 300);
        page.Fill();
        page.RoundRect(100, 400, 300, 500, 20, 20);
        page.Stroke();
        page.Pie(100, 600, 300, 700, 300, 650, 200, 600);
        page.FillAndStroke();
    }
    test::TTempDir dir;
    const std::string path = test::Save(dir, doc.Finish());
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    const auto text = test::RunCommand("pdftotext -enc UTF-8 " + path + " -");
    EXPECT_NE(text.Output.find("Page 1 (caf\xC3\xA9)"), std::string::npos) << text.Output;
    EXPECT_NE(text.Output.find("Page 2"), std::string::npos);
    const auto fonts = test::RunCommand("pdffonts " + path);
    EXPECT_NE(fonts.Output.find("Times-BoldItalic"), std::string::npos) << fonts.Output;
}

TEST(TPDFPage, OnePassWritesEachPageAtNewPage)
{
    test::TMemoryDocument doc;
    // In one-pass mode NewPage writes the finished page out: Position already counts the written
    // bytes, and Pages keeps only the page now being drawn.
    doc.Document.SetOnePass(true);
    doc.Document.BeginDoc();
    doc.Page().MoveToPt(1, 1);
    doc.Document.NewPage();
    // The first page's objects are in the file before the document ends, and the page is no
    // longer held: only the page being drawn is.
    EXPECT_GT(doc.Document.Position(), 100u);
    EXPECT_EQ(doc.Document.WrittenPageCount(), 1u);
    ASSERT_EQ(doc.Document.Pages().Count(), 1u);
    EXPECT_EQ(&doc.Document.Pages()[0], &doc.Page());
    const std::string bytes = doc.Finish();
    // Object numbers appear in the order they were written, so the first page's objects come
    // before the rest.
    EXPECT_EQ(test::ObjectOrder(bytes), (std::vector<int>{3, 4, 2, 6, 7, 5, 8, 1, 9}));
    test::TTempDir dir;
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(test::Save(dir, bytes))));
}

// A metafile canvas whose translator draws one rectangle.
class TFakeMetafile : public IPDFMetafile
{
public:
    // Records the size the document requests, so the test can check it after the page size
    // changes.
    void Resize(int w, int h) override { Size = {w, h}; }

    IDrawingSurface& Canvas() override { return m_canvas; }

    // Returns fixed bytes, which the translator factory checks for.
    std::string Finish() override { return "EMF"; }

    TSize Size;

private:
    gdi::TNullSurface m_canvas;
};

class TFakeTranslator : public IPDFMetafileTranslator
{
public:
    TSize DrawingSize() override { return {10, 10}; }

    // Its one rectangle, in points, must appear in the content before the page's own drawing.
    void Translate(TPDFPage& page) override { page.RectanglePt(1, 2, 3, 4); }
};

TEST(TPDFPage, CanvasContentComesBeforeDirectDrawing)
{
    test::TMemoryDocument doc;
    TFakeMetafile* created = nullptr;
    // The first service creates the metafile behind each canvas and keeps a pointer to it; the
    // second receives the metafile's finished bytes and returns the translator that replays them
    // onto the page.
    doc.Document.SetMetafileServices(
            {[&](int w, int h) {
                 auto metafile = std::make_unique<TFakeMetafile>();
                 metafile->Size = {w, h};
                 created = metafile.get();
                 return metafile;
             },
             [](TPDFPage&, const std::string& bytes) -> std::unique_ptr<IPDFMetafileTranslator> {
                 EXPECT_EQ(bytes, "EMF");
                 return std::make_unique<TFakeTranslator>();
             }});
    doc.Document.BeginDoc();
    ASSERT_NE(created, nullptr);
    // The canvas is sized from the page: 595 × 842 points become 793 × 1123, and switching to code
    // 1 (612 wide) resizes it to 816.
    EXPECT_EQ(created->Size.cx, 793);
    EXPECT_EQ(created->Size.cy, 1123);
    doc.Page().SetPageSize(1);
    EXPECT_EQ(created->Size.cx, 816);
    EXPECT_EQ(doc.Document.Canvas(), created);
    // A page whose canvas already exists refuses a second CreateCanvas.
    EXPECT_THROW(doc.Page().CreateCanvas(), TPDFException);
    doc.Page().MoveToPt(5, 5);
    const std::string bytes = doc.Finish();
    // The translated rectangle comes before the page's own q … Q block in the same stream.
    EXPECT_NE(
            bytes.find("stream\r\n1 2 3 4 re\r\n\r\nq\r\n5 5 m\r\nQ\r\n\r\nendstream"),
            std::string::npos);
}

} // namespace
} // namespace dav

namespace dav {
namespace {

TEST(TPDFPage, FormPageIsWrittenAsAFormXObjectBehindThePage)
{
    test::TMemoryDocument doc;
    doc.Document.BeginDoc();
    // The form page is kept in FormPages, apart from the normal pages, and it refuses link
    // annotations.
    TPDFPage& form = doc.Document.FormPages().Add(doc.Document);
    EXPECT_TRUE(form.IsForm());
    try {
        TPDFActionAnnotation link(&form);
        FAIL() << "a link on a form page";
    } catch (const TPDFException& e) {
        EXPECT_STREQ(e.what(), "Cannot create URL to watermark");
    }
    form.RectanglePt(10, 10, 100, 50);
    form.Fill();
    // Background form 0 makes the page draw /Form0 inside its own q … Q before its content and
    // list it under /XObject.
    doc.Page().SetBackgroundForm(0);
    doc.Page().MoveToPt(1, 1);
    const std::string bytes = doc.Finish();
    EXPECT_NE(bytes.find("/Type /XObject\r\n/Subtype /Form\r\n/Resources "), std::string::npos);
    EXPECT_NE(
            bytes.find("/Matrix [1 0 0 1 0 0 ]\r\n/BBox [0 0 595 842]\r\n/Length "),
            std::string::npos);
    EXPECT_NE(bytes.find("stream\r\nq /Form0 Do   Q\r\nq\r\n1 1 m\r\n"), std::string::npos);
    EXPECT_NE(bytes.find(" /XObject <<\r\n/Form0 "), std::string::npos);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    // The form's rectangle shows through: a dark pixel inside it.
    const auto render = test::RunCommand(
            "pdftoppm -r 72 -gray -x 50 -y 800 -W 1 -H 1 " + path + " " + (dir / "p").string());
    const std::string pgm = test::ReadFile(dir / "p-1.pgm");
    ASSERT_FALSE(pgm.empty()) << render.Output;
    EXPECT_LT(static_cast<uint8_t>(pgm.back()), 64);
}

} // namespace
} // namespace dav
