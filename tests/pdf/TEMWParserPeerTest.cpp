// Pages drawn through the canvas and translated, checked by peers: qpdf finds the file sound,
// pdftotext gives back the texts, mutool draws it without a complaint, and poppler's rendering
// agrees with our raster player's rendering of the same metafile.

#include "../platform/gdi/GdiScenes.h"
#include "EmfBuilder.h"
#include "EmfPdfPeer.h"
#include "platform/gdi/PictureDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace dav {
namespace {

struct TPeerScene
{
    const char* Name;
    int Width;
    int Height;
    std::function<void(IDrawingSurface&)> Draw;
    std::vector<std::string> Texts; // what pdftotext must find
    std::string Emf;                // a metafile made record by record instead
};

// A one-bit glyph with a frame: 0 bits ink, 1 bits paper.
TMonoBitmap Glyph()
{
    // Rows 0, 1, 14 and 15 are all ink, and the middle rows are 0x3F 0xFC, that is 00111111
    // 11111100, so two ink columns on each side. The result is a frame two pixels thick around a
    // 12 x 12 square of paper; RowBytes 2 holds the 16 columns exactly.
    TMonoBitmap m;
    m.Width = 16;
    m.Height = 16;
    m.RowBytes = 2;
    for (int y = 0; y < 16; ++y) {
        const bool edge = y < 2 || y >= 14;
        m.Bits.push_back(edge ? 0x00 : 0x3F);
        m.Bits.push_back(edge ? 0x00 : 0xFC);
    }
    return m;
}

using gdi::test::Checker;

TFontSpec Font(const char* face, int32_t height, int32_t weight = 400, uint8_t charset = 0)
{
    TFontSpec f;
    f.Face = face;
    f.Height = height;
    f.Weight = weight;
    f.Charset = charset;
    return f;
}

// Every pen in the scenes draws in copy mode; only colour, width and style vary.
TSurfacePen Pen(TColor color, int32_t width, TPenStyle style = TPenStyle::psSolid)
{
    return {color, width, style, TPenMode::pmCopy};
}

// A scene's position in this vector is its test parameter and the N of its /tmp/peer-N file name,
// so appending a scene keeps the earlier names. The vector is rebuilt on each call: once to count
// the scenes at instantiation and once in each test.
std::vector<TPeerScene> Scenes()
{
    std::vector<TPeerScene> scenes;
    scenes.push_back(
            {"texts",
             400,
             300,
             [](IDrawingSurface& s) {
                 // A transparent background keeps the text cells from painting over each other.
                 // The later faces use charsets 238 and 204, so pdftotext must give back the Czech
                 // and Russian strings listed below the lambda.
                 s.SetBkMode(TBkMode::bkTransparent);
                 s.SetFont(Font("Arial", -16));
                 s.TextOut(10, 10, u"Payroll register 2024");
                 s.SetFont(Font("Times New Roman", -20, 700));
                 s.SetTextColor(RGB(160, 0, 0));
                 s.TextOut(10, 40, u"Net amount due");
                 s.SetFont(Font("Courier New", -14));
                 s.SetTextColor(clBlack);
                 // Right alignment at x 390 ends the amount ten pixels from the right edge of the
                 // 400-pixel page.
                 s.SetTextAlign({THorzAlign::haRight, TVertAlign::vaTop, false});
                 s.TextOut(390, 80, u"1,234.56");
                 s.SetTextAlign({THorzAlign::haCenter, TVertAlign::vaBaseline, false});
                 s.SetFont(Font("Arial", -18, 400, 238));
                 s.TextOut(200, 140, u"Žluťoučký kůň");
                 s.SetTextAlign({THorzAlign::haLeft, TVertAlign::vaBottom, false});
                 s.SetFont(Font("Times New Roman", -16, 400, 204));
                 s.TextOut(10, 190, u"Итого к оплате");
                 // An escapement of 900 turns the text by 90 degrees; the empty alignment set just
                 // after it restores the default for this last text.
                 TFontSpec up = Font("Arial", -16);
                 up.Escapement = 900;
                 s.SetFont(up);
                 s.SetTextAlign({});
                 s.TextOut(360, 290, u"Rotated");
             },
             {"Payroll register 2024",
              "Net amount due",
              "1,234.56",
              "Žluťoučký kůň",
              "Итого к оплате",
              "Rotated"},
             {}});
    scenes.push_back(
            {"lines and shapes",
             400,
             300,
             [](IDrawingSurface& s) {
                 // One-pixel, four-pixel and dashed lines come first, then closed figures that
                 // each use a different mix of pen and brush.
                 s.SetPen(Pen(clBlack, 1));
                 s.MoveTo(10, 10);
                 s.LineTo(390, 10);
                 s.SetPen(Pen(RGB(0, 0, 200), 4));
                 s.MoveTo(10, 30);
                 s.LineTo(390, 60);
                 s.SetPen(Pen(RGB(200, 0, 0), 1, TPenStyle::psDash));
                 s.MoveTo(10, 80);
                 s.LineTo(390, 80);
                 s.SetPen(Pen(clBlack, 2));
                 s.SetSolidBrush(RGB(255, 220, 0));
                 s.Rectangle({20, 100, 140, 180});
                 // A clear brush leaves the ellipse outlined only, and the clear pen chosen after
                 // it leaves the rounded rectangle filled only.
                 s.SetBrush({clWhite, TBrushStyle::bsClear, {}});
                 s.Ellipse({160, 100, 280, 180});
                 s.SetSolidBrush(RGB(0, 160, 80));
                 s.SetPen(Pen(clBlack, 1, TPenStyle::psClear));
                 s.RoundRect({300, 100, 390, 180}, 20, 20);
                 s.SetPen(Pen(clBlack, 1));
                 const TPoint triangle[] = {{30, 290}, {120, 200}, {210, 290}};
                 s.Polygon(triangle);
                 s.SetSolidBrush(RGB(120, 120, 255));
                 s.Pie({230, 200, 320, 290}, {320, 245}, {275, 200});
                 // Four points give a single cubic Bezier segment.
                 const TPoint curve[] = {{330, 290}, {340, 200}, {380, 300}, {395, 210}};
                 s.PolyBezier(curve);
             },
             {},
             {}});
    scenes.push_back(
            {"clipping",
             300,
             200,
             [](IDrawingSurface& s) {
                 // Red fills the intersected rectangle. Excluding the square from 60,50 to 90,80
                 // keeps that red while blue covers the rest of the clip. Restoring to the saved
                 // level then drops both clip changes at once.
                 const int32_t level = s.Save();
                 s.IntersectClipRect({20, 20, 150, 120});
                 s.FillSolidRect({0, 0, 300, 200}, RGB(255, 0, 0));
                 s.ExcludeClipRect({60, 50, 90, 80});
                 s.FillSolidRect({0, 0, 300, 200}, RGB(0, 0, 255));
                 s.Restore(level);
                 s.Save();
                 // The two vertical bands replace the clip, so green shows only inside them. The
                 // diagonal drawn after the plain Restore is unclipped.
                 const TRect bands[] = {{170, 0, 190, 200}, {200, 0, 220, 200}};
                 s.SelectClipRegion(bands, TRegionMode::rmCopy);
                 s.FillSolidRect({0, 0, 300, 200}, RGB(0, 150, 0));
                 s.Restore();
                 s.SetPen(Pen(clBlack, 1));
                 s.MoveTo(0, 199);
                 s.LineTo(299, 0);
             },
             {},
             {}});
    scenes.push_back(
            {"world transform",
             300,
             200,
             [](IDrawingSurface& s) {
                 // With scale 2 and offset 20,10, the rectangle 0..40 x 0..30 covers pixels
                 // 20..100 x 10..70, and the line at y 50 runs at y 110 from x 20 to 220. The
                 // empty transform set afterwards puts the ellipse back in plain pixels.
                 s.SetWorldTransform({2, 0, 0, 2, 20, 10});
                 s.SetPen(Pen(clBlack, 1));
                 s.SetSolidBrush(RGB(0, 200, 0));
                 s.Rectangle({0, 0, 40, 30});
                 s.MoveTo(0, 50);
                 s.LineTo(100, 50);
                 s.SetFont(Font("Arial", -10));
                 s.SetBkMode(TBkMode::bkTransparent);
                 s.TextOut(50, 5, u"Scaled");
                 s.SetWorldTransform({});
                 s.Ellipse({200, 120, 280, 190});
             },
             {"Scaled"},
             {}});
    scenes.push_back(
            {"bitmaps and raster operations",
             300,
             200,
             [](IDrawingSurface& s) {
                 // The transparent glyph and the AND mask drawn later both lie over this shaded
                 // strip and let it show through.
                 s.FillSolidRect({0, 0, 300, 60}, RGB(180, 200, 255));
                 s.DrawBitmap({10, 70, 130, 150}, Checker(12, 8), {0, 0, 12, 8});
                 // Ink on a transparent ground over the shading, and a plain black-and-white copy.
                 const TMonoBitmap glyph = Glyph();
                 s.DrawMonoBitmap({20, 10, 52, 42}, glyph, clWhite);
                 s.DrawMonoBitmap({150, 70, 182, 102}, glyph);
                 // Inverted on white paper, and a mask ANDed into the shading.
                 s.DrawBitmap(
                         {200, 70, 260, 110}, Checker(6, 4), {0, 0, 6, 4}, TRasterOp::ropInvert);
                 // Pixels of the checker's 0xFF2040C0 colour become black and all others white, so
                 // the AND keeps the shading only under the white cells.
                 TSurfaceBitmap mask = Checker(4, 4);
                 for (uint32_t& p : mask.Pixels) {
                     p = p == 0xFF2040C0u ? 0xFF000000u : 0xFFFFFFFFu;
                 }
                 s.DrawBitmap({200, 10, 240, 50}, mask, {0, 0, 4, 4}, TRasterOp::ropAnd);
                 s.SetSolidBrush(RGB(255, 0, 0));
                 s.PatBlt({150, 150, 290, 190}, TRasterOp::ropCopy);
             },
             {},
             {}});
    {
        // Logical units of a tenth of a pixel through the anisotropic mapping mode.
        using gdi::TEmr;
        // Mode 8 with a window of 3000 x 2000 on a viewport of 300 x 200 gives ten logical units
        // per pixel. The window origin -100,-100 shifts everything 10 pixels right and down, so
        // the rectangle from 100 to 1400 lands on pixels 20 to 150.
        test::TEmfBuilder emf;
        emf.Add(TEmr::EMR_SETMAPMODE, {8})
                .Add(TEmr::EMR_SETWINDOWEXTEX, {3000, 2000})
                .Add(TEmr::EMR_SETVIEWPORTEXTEX, {300, 200})
                .Add(TEmr::EMR_SETWINDOWORGEX, {-100, -100})
                .Pen(1, 0, 30, 0x0000C0)
                .Brush(2, 0, 0x00E0E0)
                .Select(1)
                .Select(2)
                .Add(TEmr::EMR_RECTANGLE, {100, 100, 1400, 900})
                .Add(TEmr::EMR_ELLIPSE, {1600, 100, 2800, 1800})
                .Font(3, -200, u"Arial")
                .Select(3)
                .Add(TEmr::EMR_SETBKMODE, {1})
                .Text(200, 1200, u"Mapped", {})
                .Add(TEmr::EMR_MOVETOEX, {0, 1900})
                .Add(TEmr::EMR_LINETO, {2800, 1900});
        // The bounds 0..299 x 0..199 match the scene's 300 x 200 pixels; Draw stays empty, so only
        // the built bytes are translated.
        scenes.push_back({"mapping mode", 300, 200, {}, {"Mapped"}, emf.Finish({0, 0, 299, 199})});
    }
    scenes.push_back(
            {"pattern brushes",
             200,
             120,
             [](IDrawingSurface& s) {
                 // A brush from a one-bit bitmap takes the text and background colours in force
                 // when it fills, so the second box is blue on yellow.
                 s.SetPen(Pen(clBlack, 1));
                 s.SetTextColor(RGB(200, 0, 0));
                 s.SetBkColor(RGB(255, 255, 160));
                 s.SetBrush(
                         {clWhite,
                          TBrushStyle::bsMonoPattern,
                          {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}});
                 s.Rectangle({10, 10, 90, 60});
                 s.SetTextColor(RGB(0, 0, 200));
                 s.Rectangle({110, 10, 190, 60});
                 // An ordinary pattern brush leaves its other dots alone when transparent.
                 s.SetBkMode(TBkMode::bkTransparent);
                 s.SetBrush(
                         {RGB(0, 128, 0),
                          TBrushStyle::bsPattern,
                          {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}});
                 s.Rectangle({10, 70, 190, 110});
             },
             {},
             {}});
    return scenes;
}

// Our raster rendering of a page's metafile and poppler's rendering of its PDF.
struct TPeerImages
{
    test::TRgbImage Raster;
    test::TRgbImage Poppler;
};

// Checks a translated page with the peers: qpdf finds it sound, mutool draws it without a
// complaint and pdftotext gives back each of the texts. With DAV_KEEP_PEER_FILES set the PDF and
// the metafile stay as keepAs.pdf and keepAs.emf.
TPeerImages CheckWithPeers(
        const test::TCanvasPdf& pdf,
        int width,
        int height,
        const std::vector<std::string>& texts,
        const std::string& keepAs)
{
    // Every peer check is an EXPECT, not an ASSERT, so one failing reader still lets the others
    // and the image comparison report.
    test::TTempDir dir;
    const std::string path = test::Save(dir, pdf.Pdf);
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    const auto mutool =
            test::RunCommand("mutool draw -q -o " + (dir / "m.png").string() + " " + path);
    EXPECT_EQ(mutool.ExitCode, 0);
    EXPECT_EQ(test::MutoolComplaints(mutool.Output), "");
    // "-" sends pdftotext's output to standard output, which RunCommand collects. Each expected
    // text only has to occur somewhere in it, so the order and line breaks of the extraction don't
    // matter.
    const auto text = test::RunCommand("pdftotext -enc UTF-8 " + path + " -");
    for (const std::string& expected : texts) {
        EXPECT_NE(text.Output.find(expected), std::string::npos)
                << expected << " in " << text.Output;
    }
    // Only the variable's presence is tested, so any value, even an empty one, keeps the files.
    if (std::getenv("DAV_KEEP_PEER_FILES")) {
        test::WriteFile(keepAs + ".pdf", pdf.Pdf);
        test::WriteFile(keepAs + ".emf", pdf.Metafile);
    }
    // Our raster is made at the requested width and height. Poppler's page size comes from the PDF
    // itself, which is why TEMWParserPeer asserts its dimensions before comparing.
    return {test::RasterOfMetafile(pdf.Metafile, width, height), test::PopplerPage(dir, path)};
}

// At least 98% of the pixels of the two renderings agree.
void ExpectAgreement(const TPeerImages& images, const std::string& label)
{
    // Only the share of all pixels is checked; the share of ink pixels is printed for inspection
    // and never fails the test.
    const test::TAgreement agreement = test::Agreement(images.Raster, images.Poppler);
    EXPECT_GE(agreement.All, 0.98) << label;
    std::printf(
            "%s: %.4f of all pixels, %.4f of %d ink pixels\n",
            label.c_str(),
            agreement.All,
            agreement.Ink,
            agreement.InkPixels);
}

class TEMWParserPeer : public ::testing::TestWithParam<size_t>
{};

TEST_P(TEMWParserPeer, PageAgreesWithPeers)
{
    // A copy is taken, since Scenes() returns a fresh vector each time.
    const TPeerScene scene = Scenes()[GetParam()];
    const test::TCanvasPdf pdf =
            test::DrawOnPdfPage(scene.Width, scene.Height, scene.Draw, scene.Emf);
    const TPeerImages images = CheckWithPeers(
            pdf, scene.Width, scene.Height, scene.Texts, "/tmp/peer-" + std::to_string(GetParam()));
    ASSERT_EQ(images.Poppler.Width, scene.Width);
    ASSERT_EQ(images.Poppler.Height, scene.Height);
    ExpectAgreement(images, scene.Name);
}

// Scenes() is called at registration only to count the scenes; each index from 0 to that count
// less one becomes one test.
INSTANTIATE_TEST_SUITE_P(Scenes, TEMWParserPeer, ::testing::Range<size_t>(0, Scenes().size()));

// Metafiles written by other programs (tests/fixtures/emf, made as its README says): each
// translates without an error and looks like its raster rendering, as it is and drawn as a
// picture on the canvas (the way the export meets them).
struct TForeignMetafile
{
    const char* File;
    std::vector<std::string> Texts;
    // False translates the fixture bytes directly; true decodes them and stretches them onto the
    // canvas.
    bool AsPicture = false;
};

class TEMWParserForeign : public ::testing::TestWithParam<TForeignMetafile>
{};

TEST_P(TEMWParserForeign, TranslatesAndAgreesWithPeers)
{
    const TForeignMetafile& foreign = GetParam();
    const std::string emf =
            test::ReadFile(std::filesystem::path(DAV_FIXTURES_DIR) / "emf" / foreign.File);
    // An empty or short read stops the case here rather than later, inside header parsing.
    ASSERT_GT(emf.size(), 100u) << foreign.File;
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(emf.data()), emf.size());
    const gdi::TEmfHeaderInfo header = gdi::ReadEmfHeader(bytes);
    // The bounds are inclusive, so a right edge of 639 gives 640 pixels.
    int width = header.Bounds.Right + 1;
    int height = header.Bounds.Bottom + 1;
    TMetafilePtr picture;
    if (foreign.AsPicture) {
        // Stretched into 480 pixels across, as a picture placement would draw it.
        picture = gdi::DecodeMetafile(bytes);
        // Integer division keeps the aspect ratio: a picture 800 wide and 600 high gets 360 rows.
        height = 480 * picture->Height / picture->Width;
        width = 480;
    }
    // The page is whole points: a multiple of 4 pixels keeps it the metafile's size.
    const int pageWidth = (width + 3) / 4 * 4, pageHeight = (height + 3) / 4 * 4;
    // The picture is stretched into width x height, not into the rounded page, so the up to three
    // extra columns and rows stay blank. For example, 361 rows become a page of 364 pixels, which
    // is 273 points.
    const test::TCanvasPdf pdf = picture ? test::DrawOnPdfPage(
                                         pageWidth,
                                         pageHeight,
                                         [&](IDrawingSurface& s) {
                                             s.StretchMetafile(*picture, {0, 0, width, height});
                                         })
                                         : test::DrawOnPdfPage(pageWidth, pageHeight, {}, emf);
    const TPeerImages images = CheckWithPeers(
            pdf,
            pageWidth,
            pageHeight,
            foreign.Texts,
            std::string("/tmp/foreign-") + (picture ? "picture-" : "") + foreign.File);
    ExpectAgreement(images, std::string(foreign.File) + (picture ? " as a picture" : ""));
}

// Four fixtures run twice, as they are and as a picture. In each pair the picture run asks for the
// same texts or fewer.
INSTANTIATE_TEST_SUITE_P(
        Fixtures,
        TEMWParserForeign,
        ::testing::Values(
                TForeignMetafile{
                        "gnuplot-lines.emf", {"Monthly payroll totals", "Month", "Amount", "Net"}},
                TForeignMetafile{"gnuplot-bars.emf", {"Departments", "Production", "Staff"}},
                TForeignMetafile{"gnuplot-pattern-bars.emf", {}},
                TForeignMetafile{"libreoffice-drawing.emf", {"Quarterly summary", "Total 1,234"}},
                TForeignMetafile{"libreoffice-picture.emf", {"Logo"}},
                TForeignMetafile{"inkscape-drawing.emf", {}},
                TForeignMetafile{"gnuplot-lines.emf", {"Monthly payroll totals", "Amount"}, true},
                TForeignMetafile{"inkscape-drawing.emf", {}, true},
                TForeignMetafile{"libreoffice-drawing.emf", {"Quarterly summary"}, true},
                TForeignMetafile{"libreoffice-picture.emf", {"Logo"}, true}));

} // namespace
} // namespace dav
