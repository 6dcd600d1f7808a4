// The translation of metafile records into page content, record by record.

#include "EmfBuilder.h"
#include "EmfPdfPeer.h"
#include "PDFTestDocument.h"
#include "pdf/PDFException.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TPDFImages.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

using gdi::TEmr;
using test::TEmfBuilder;

// Stock objects are selected by passing their enumerated value as the handle, as the NULL_PEN
// cases do.
constexpr uint32_t Stock(gdi::TStockObject object)
{
    return static_cast<uint32_t>(object);
}

// The content lines a metafile becomes on a fresh page at 96 device units per inch (its first
// "q" left out).
std::string Translated(const std::string& emf, const std::function<void(TPDFDocument&)>& setup = {})
{
    // Each call builds a fresh in-memory document, so no image or font from one case reaches
    // another.
    test::TMemoryDocument doc;
    TPDFFontEngineSource fonts;
    doc.Document.SetFontSource(&fonts);
    doc.Document.SetResolution(96);
    // Setup runs before BeginDoc so that options such as simple text are already in force when the
    // page is made.
    if (setup) {
        setup(doc.Document);
    }
    doc.Document.BeginDoc();
    TPDFPage& page = doc.Page();
    TEMWParser parser(page);
    parser.Load(emf);
    parser.Translate(page);
    std::string content = page.Content();
    // This drops the three characters "q\r\n". An empty rectangle translates to exactly "n\r\n",
    // so nothing else comes before the metafile's own output.
    return content.substr(3);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Searching again from one past each match counts overlapping matches: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(TEMWParser, SizingOrTranslatingWithoutBytesFails)
{
    // Sizing and translating before any Load must both throw with this exact message, and loading
    // text that isn't a metafile must throw too.
    test::TMemoryDocument doc;
    doc.Document.BeginDoc();
    TEMWParser parser(doc.Page());
    try {
        parser.DrawingSize();
        FAIL() << "sized without bytes";
    } catch (const TPDFException& e) {
        EXPECT_STREQ(e.what(), "Metafile not loaded");
    }
    try {
        parser.Translate(doc.Page());
        FAIL() << "translated without bytes";
    } catch (const TPDFException& e) {
        EXPECT_STREQ(e.what(), "Metafile not loaded");
    }
    EXPECT_THROW(parser.Load("not a metafile at all, not even close to one"), TPDFException);
}

TEST(TEMWParser, DrawingSizeIsTheScaledBoundsAndEmptyBoundsAddNothing)
{
    test::TMemoryDocument doc;
    doc.Document.SetResolution(192);
    doc.Document.BeginDoc();
    TEMWParser parser(doc.Page());
    // At 192 device units per inch the factor is 2, twice the 96 used everywhere else in these
    // tests.
    EXPECT_EQ(parser.ScaleFactor(), 2);
    parser.Load(TEmfBuilder().Finish({0, 0, 99, 49}));
    EXPECT_EQ(parser.DrawingSize().cx, 199);
    EXPECT_EQ(parser.DrawingSize().cy, 99);

    // Nothing drawn: the page's content is its own "q" and "Q".
    const test::TCanvasPdf pdf = test::DrawOnPdfPage(200, 100, {});
    // With nothing drawn, the page stream holds only its "q" and "Q", each ending in the writer's
    // CRLF.
    EXPECT_NE(pdf.Pdf.find("stream\r\nq\r\nQ\r\n\r\nendstream"), std::string::npos);
}

TEST(TEMWParser, TextRecordsShareATextObjectUntilAFigureComes)
{
    // Changing the text colour between two texts keeps the text object open. LINETO closes it, and
    // "Six" opens a second one, which gives two BT and two ET.
    const std::string content = Translated(TEmfBuilder()
                                                   .Font(1, -16, u"Arial")
                                                   .Select(1)
                                                   .Text(10, 10, u"One", {9, 9, 9})
                                                   .Add(TEmr::EMR_SETTEXTCOLOR, {0x0000FF})
                                                   .Text(10, 30, u"Two", {9, 9, 9})
                                                   .Add(TEmr::EMR_LINETO, {50, 50})
                                                   .Text(10, 50, u"Six", {9, 9, 9})
                                                   .Finish());
    EXPECT_EQ(Count(content, "BT\r\n"), 2u) << content;
    EXPECT_EQ(Count(content, "ET\r\n"), 2u) << content;
    const size_t one = content.find("(One) Tj"), two = content.find("(Two) Tj");
    const size_t line = content.find(" l\r\n"), six = content.find("(Six) Tj");
    ASSERT_NE(six, std::string::npos);
    EXPECT_EQ(content.find("ET", one), content.find("ET", two)) << "one text object for both";
    EXPECT_LT(content.find("ET", two), line);
    EXPECT_NE(content.find("1 0 0 rg", one), std::string::npos) << "the new text colour";
    // Size 12 is the 16-unit height at 0.75 points per unit. Tf appears only once even though the
    // colour changed between the texts.
    EXPECT_EQ(content.find("/F0 12 Tf"), content.rfind("/F0 12 Tf")) << "the font chosen once";
}

TEST(TEMWParser, SymbolTextKeepsTheLowBytes)
{
    // With charset 2, only the low bytes of U+F061 and U+F062, 0x61 and 0x62, reach the string
    // "(ab)".
    const std::string content = Translated(TEmfBuilder()
                                                   .Font(1, -16, u"Symbol", 2)
                                                   .Select(1)
                                                   .Text(0, 0, u"\xF061\xF062", {8, 8})
                                                   .Finish());
    EXPECT_NE(content.find("/F12 12 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find("(ab) Tj"), std::string::npos) << content;
}

TEST(TEMWParser, CharacterSpacingSpreadsTheAdvancesOverTheGlyphs)
{
    // Helvetica 12 at 96 units per inch: "A" is 667/1000 x 16 = 10.672 units. The advances but
    // the trailing space's make 11, less 1: spacing (10 - 10.672) / 2 units = -0.252 points.
    std::string content = Translated(
            TEmfBuilder().Font(1, -16, u"Arial").Select(1).Text(0, 0, u"A ", {11, 5}).Finish());
    EXPECT_NE(content.find("-0.252 Tc\r\n"), std::string::npos) << content;
    // Without the space: (11 - 1 - 10.672) / 1 units.
    content = Translated(
            TEmfBuilder().Font(1, -16, u"Arial").Select(1).Text(0, 0, u"A", {11}).Finish());
    EXPECT_NE(content.find("-0.504 Tc\r\n"), std::string::npos) << content;
    // A text of one space has no spacing.
    content = Translated(
            TEmfBuilder().Font(1, -16, u"Arial").Select(1).Text(0, 0, u" ", {5}).Finish());
    EXPECT_NE(content.find("0 Tc\r\n"), std::string::npos) << content;
}

TEST(TEMWParser, TextIsPlacedByItsAlignment)
{
    // Top left: the reference point is the top; Helvetica's baseline 0.9 x 12 below it.
    std::string content = Translated(
            TEmfBuilder().Font(1, -16, u"Arial").Select(1).Text(100, 40, u"A", {11}).Finish());
    // x is 100 x 0.75 = 75 points and the top is 842 - 40 x 0.75 = 812. The baseline lies 10.8
    // points lower, at 801.2.
    EXPECT_NE(content.find("1 0 0 1 75 801.2 Tm\r\n"), std::string::npos) << content;
    // Right and baseline: left by the advance, up by the cell's ascent (0.905 x 16 = 14.48,
    // 14 units), so the baseline lands within a unit of the reference point.
    content = Translated(TEmfBuilder()
                                 .Font(1, -16, u"Arial")
                                 .Select(1)
                                 .Add(TEmr::EMR_SETTEXTALIGN, {2 | 24})
                                 .Text(100, 40, u"A", {11})
                                 .Finish());
    // 2 | 24 asks for right alignment on the baseline. x = (100 - 11) x 0.75 = 66.75. The top is
    // 40 - 14 = 26 units, or 842 - 19.5 = 822.5 points, and the baseline 10.8 below it is 811.7.
    EXPECT_NE(content.find("1 0 0 1 66.75 811.7 Tm\r\n"), std::string::npos) << content;
    // A font given by its cell height (positive) gets the size of its em, never a negative one.
    content = Translated(
            TEmfBuilder().Font(1, 18, u"Arial").Select(1).Text(0, 0, u"A", {11}).Finish());
    // A cell height of 18 maps to the same 12-point size as the em height of 16 used elsewhere.
    EXPECT_NE(content.find("/F0 12 Tf"), std::string::npos) << content;
    // Escapement 90 degrees: the text turns and its top-left stays at the reference point.
    content = Translated(TEmfBuilder()
                                 .Font(1, -16, u"Arial", 0, 900)
                                 .Select(1)
                                 .Text(100, 200, u"Up", {10, 10})
                                 .Finish());
    // The matrix 0 1 -1 0 turns the text a quarter turn counter-clockwise on the page, and 692 is
    // 842 - 200 x 0.75.
    EXPECT_NE(content.find("0 1 -1 0 87 692 Tm"), std::string::npos) << content;
}

TEST(TEMWParser, SmallTextOutReadsItsCharactersAfterTheOptionalRectangle)
{
    std::vector<uint8_t> body;
    // Each value is appended as four little-endian bytes.
    auto u32 = [&body](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            body.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    u32(20);    // x
    u32(30);    // y
    u32(2);     // characters
    u32(0x200); // eight-bit characters, with a rectangle
    u32(1);
    u32(0);
    u32(0);
    // The rectangle lies between the fixed fields and the characters, so the parser must skip
    // these sixteen zero bytes to reach "OK".
    for (int i = 0; i < 4; ++i) {
        u32(0);
    }
    body.push_back('O');
    body.push_back('K');
    // Two zero bytes pad the two one-byte characters to a four-byte boundary.
    body.push_back(0);
    body.push_back(0);
    const std::string content = Translated(TEmfBuilder()
                                                   .Font(1, -16, u"Arial")
                                                   .Select(1)
                                                   .Raw(TEmr::EMR_SMALLTEXTOUT, body)
                                                   .Finish());
    EXPECT_NE(content.find("(OK) Tj"), std::string::npos) << content;
}

TEST(TEMWParser, EmptyRectanglesAndNullPensPaintNothingOrFillOnly)
{
    // A rectangle of zero width, from x 10 to x 10, paints nothing and leaves only the path-ending
    // "n".
    std::string content =
            Translated(TEmfBuilder().Add(TEmr::EMR_RECTANGLE, {10, 10, 10, 50}).Finish());
    EXPECT_EQ(content, "n\r\n");
    // Three equal rectangles differ only in pen and brush. A null pen gives fill only, and a null
    // pen with a null brush gives neither. When the black pen returns while the null brush stays
    // selected, the rectangle is stroked only.
    content = Translated(TEmfBuilder()
                                 .Brush(1, 0, 0x00FF00)
                                 .Select(1)
                                 .Select(Stock(gdi::TStockObject::NULL_PEN))
                                 .Add(TEmr::EMR_RECTANGLE, {10, 10, 50, 50})
                                 .Select(Stock(gdi::TStockObject::NULL_BRUSH))
                                 .Add(TEmr::EMR_RECTANGLE, {10, 10, 50, 50})
                                 .Select(Stock(gdi::TStockObject::BLACK_PEN)) // solid again
                                 .Add(TEmr::EMR_RECTANGLE, {10, 10, 50, 50})
                                 .Finish());
    EXPECT_NE(content.find(" re\r\nf\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" re\r\nn\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find(" re\r\nS\r\n"), std::string::npos) << content;
}

TEST(TEMWParser, AnArcOfNoSweepIsAPoint)
{
    // The radial points 90,50 and 95,50 lie on the same ray from the centre 50,50. The arc has no
    // sweep, so it becomes one moveto and one lineto with no curve.
    const std::string content =
            Translated(TEmfBuilder().Add(TEmr::EMR_ARC, {10, 10, 90, 90, 90, 50, 95, 50}).Finish());
    EXPECT_EQ(Count(content, " m\r\n"), 1u) << content;
    EXPECT_EQ(Count(content, " l\r\n"), 1u) << content;
    EXPECT_EQ(Count(content, " c\r\n"), 0u) << content;
}

TEST(TEMWParser, TextIsNotClippedAndTheClipComesBackAfterIt)
{
    const std::string content =
            Translated(TEmfBuilder()
                               .Font(1, -16, u"Arial")
                               .Select(1)
                               .Add(TEmr::EMR_INTERSECTCLIPRECT, {10, 10, 60, 60})
                               .Text(0, 0, u"Hi", {9, 9})
                               .Add(TEmr::EMR_RECTANGLE, {0, 0, 90, 90})
                               .Finish());
    // The clip 10..60 becomes 7.5 834.5 37.5 -37.5: that is 10 x 0.75, then 842 - 7.5, then a
    // 50-unit side of 37.5 points.
    const std::string clip = "q\r\nn\r\n7.5 834.5 37.5 -37.5 re\r\nW\r\nn\r\n";
    ASSERT_EQ(content.find(clip), 0u) << content;
    const size_t text = content.find("(Hi) Tj");
    // The text leaves the clip through a Q before its BT. The same clip is built again after the
    // text, before the rectangle is filled and stroked by B.
    EXPECT_LT(content.find("Q\r\nBT\r\n"), text);
    EXPECT_LT(text, content.find(clip, 1)) << "the clip again after the text";
    EXPECT_LT(content.find(clip, 1), content.find("re\r\nB\r\n")) << "before the rectangle";
}

TEST(TEMWParser, RestoredStatesDropTheClipOrBringTheirOwnBack)
{
    // A clip set after SAVEDC ends with RESTOREDC.
    std::string content = Translated(TEmfBuilder()
                                             .Add(TEmr::EMR_SAVEDC)
                                             .Add(TEmr::EMR_INTERSECTCLIPRECT, {10, 10, 60, 60})
                                             .Add(TEmr::EMR_RESTOREDC, {-1})
                                             .Add(TEmr::EMR_RECTANGLE, {0, 0, 90, 90})
                                             .Finish());
    // The clip ends with the Q that RESTOREDC brings, and only one W is ever written.
    EXPECT_NE(content.find("W\r\nn\r\nQ\r\n"), std::string::npos) << content;
    EXPECT_EQ(Count(content, "W\r\n"), 1u) << content;
    // A clip saved with the state is in force again after it.
    content = Translated(TEmfBuilder()
                                 .Add(TEmr::EMR_INTERSECTCLIPRECT, {10, 10, 60, 60})
                                 .Add(TEmr::EMR_SAVEDC)
                                 .Add(TEmr::EMR_INTERSECTCLIPRECT, {20, 20, 30, 30})
                                 .Add(TEmr::EMR_RESTOREDC, {-1})
                                 .Add(TEmr::EMR_RECTANGLE, {0, 0, 90, 90})
                                 .Finish());
    // After the restore, the last state rebuilds the outer clip 10..60, and the inner rectangle,
    // which would start at 15 827, is absent.
    const size_t last = content.rfind("q\r\n");
    EXPECT_NE(content.find("7.5 834.5 37.5 -37.5 re\r\nW", last), std::string::npos) << content;
    EXPECT_EQ(content.find("15 827", last), std::string::npos) << content;
    // An excluded rectangle cuts a hole: the page and the rectangle under the even-odd rule.
    content = Translated(TEmfBuilder().Add(TEmr::EMR_EXCLUDECLIPRECT, {20, 20, 30, 30}).Finish());
    // The whole 595 x 842 page plus the 10-unit hole at 15 827 make the clip under the even-odd
    // W*.
    EXPECT_NE(content.find("0 842 595 -842 re\r\n15 827 7.5 -7.5 re\r\nW*\r\nn"), std::string::npos)
            << content;
}

TEST(TEMWParser, MappingModesPlaceLogicalUnits)
{
    // Anisotropic: window 0..1000 onto viewport 0..100, origin moved.
    std::string content = Translated(TEmfBuilder()
                                             .Add(TEmr::EMR_SETMAPMODE, {8})
                                             .Add(TEmr::EMR_SETWINDOWORGEX, {100, 100})
                                             .Add(TEmr::EMR_SETWINDOWEXTEX, {1000, 1000})
                                             .Add(TEmr::EMR_SETVIEWPORTEXTEX, {100, 100})
                                             .Add(TEmr::EMR_SETVIEWPORTORGEX, {8, 8})
                                             .Add(TEmr::EMR_MOVETOEX, {100, 100})
                                             .Add(TEmr::EMR_LINETO, {500, 100})
                                             .Finish());
    // Point 100,100 maps to (100 - 100) / 10 + 8 = 8 pixels, which is 6 points, so y is 842 - 6 =
    // 836. x 500 maps to 400 / 10 + 8 = 48 pixels, or 36 points.
    EXPECT_NE(content.find("6 836 m\r\n36 836 l\r\n"), std::string::npos) << content;
    // Text mode honours the window origin too; the world transform scales and moves first.
    content = Translated(
            TEmfBuilder()
                    .Add(TEmr::EMR_SETWINDOWORGEX, {-20, 0})
                    .Add(TEmr::EMR_SETWORLDTRANSFORM, {0x40000000, 0, 0, 0x40000000, 0x41200000, 0})
                    .Add(TEmr::EMR_MOVETOEX, {0, 0})
                    .Add(TEmr::EMR_LINETO, {10, 0})
                    .Finish());
    // Read as IEEE floats, the transform scales by 2 and adds 10. x 0 becomes 10, and less the
    // window origin -20 that is 30 pixels, or 22.5 points. x 10 becomes 30, then 50 pixels, or
    // 37.5 points.
    EXPECT_NE(content.find("22.5 842 m\r\n37.5 842 l\r\n"), std::string::npos) << content;
    // A metric mode: 0.1 mm units, y upwards from the origin, at the reference device's pixels
    // per millimetre (1920 / 508 across, 1080 / 286 down).
    content = Translated(TEmfBuilder()
                                 .Add(TEmr::EMR_SETMAPMODE, {2})
                                 .Add(TEmr::EMR_MOVETOEX, {0, -254})
                                 .Add(TEmr::EMR_LINETO, {254, -254})
                                 .Finish());
    // 254 tenths of a millimetre are 25.4 mm. Across, that is 25.4 x 1920 / 508 = 96 pixels, or 72
    // points. Down, it is 25.4 x 1080 / 286 = 95.92 pixels, or 71.937 points, which puts y at
    // 770.0629.
    EXPECT_NE(content.find("0 770.0629 m\r\n72 770.0629 l\r\n"), std::string::npos) << content;
}

TEST(TEMWParser, FiguresInsideAPathBracketMakeOnePath)
{
    // Each POLYGON16 body holds four bounds values, a point count, and points packed with x in the
    // low 16 bits and y in the high 16 bits.
    const std::string content = Translated(
            TEmfBuilder()
                    .Add(TEmr::EMR_BEGINPATH)
                    .Add(TEmr::EMR_POLYGON16,
                         {0, 0, 0, 0, 3, 10 | (10 << 16), 50 | (10 << 16), 30 | (40 << 16)})
                    .Add(TEmr::EMR_POLYGON16,
                         {0, 0, 0, 0, 3, 60 | (10 << 16), 90 | (10 << 16), 70 | (40 << 16)})
                    .Add(TEmr::EMR_ENDPATH)
                    .Add(TEmr::EMR_FILLPATH, {0, 0, 0, 0})
                    .Finish());
    // Both triangles are filled by one "f*" (the default alternate fill mode).
    EXPECT_EQ(Count(content, "n\r\n"), 2u) << content; // the bracket's start and the path's end
    EXPECT_EQ(Count(content, " m\r\n"), 4u) << content;
    // The fill comes once, after the bracket ends, rather than once per polygon.
    EXPECT_NE(content.find("f*\r\nn\r\n"), std::string::npos) << content;
}

} // namespace
} // namespace dav

namespace dav {
namespace {

// A bottom-up DIB record body part: BITMAPINFOHEADER, colour table, rows.
std::vector<uint8_t> MonoDib(uint32_t colour0, uint32_t colour1, std::vector<uint8_t> rows)
{
    // The 40-byte header describes 8 pixels by rows.size() rows of one plane and one bit, followed
    // by six zero fields. Two colour entries and the header take 48 bytes, and each one-byte row
    // is padded to four bytes; StretchDibits relies on both sizes.
    gdi::TEmfWriter w;
    w.U32(40);
    w.I32(8); // width
    w.I32(static_cast<int32_t>(rows.size()));
    w.U16(1);
    w.U16(1);
    for (int i = 0; i < 6; ++i) {
        w.U32(0);
    }
    w.U32(colour0);
    w.U32(colour1);
    for (const uint8_t row : rows) {
        w.U8(row);
        w.U8(0);
        w.U8(0);
        w.U8(0);
    }
    return w.Bytes();
}

// STRETCHDIBITS of a DIB to (x, y, w, h) with a raster operation.
std::vector<uint8_t> StretchDibits(
        int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop, const std::vector<uint8_t>& dib)
{
    // The fields in order are bounds, destination x and y, source x and y, source width 8, source
    // height, the DIB offsets and sizes, usage, raster operation, and destination width and
    // height: 72 bytes in all.
    gdi::TEmfWriter b;
    for (int i = 0; i < 4; ++i) {
        b.I32(0); // bounds
    }
    b.I32(x);
    b.I32(y);
    b.I32(0);
    b.I32(0);
    b.I32(8);
    // After the 48 bytes of header and table, each MonoDib row takes four bytes, so the row count
    // is (size - 48) / 4.
    b.I32(static_cast<int32_t>((dib.size() - 48) / 4));
    // Offsets count from the start of the record. Its type and size take 8 bytes and the fields
    // 72, so the header starts at byte 80 and the rows at byte 128.
    b.U32(80);      // the header follows the 80 bytes of the record's fields
    b.U32(48);      // header and colour table
    b.U32(80 + 48); // rows
    b.U32(static_cast<uint32_t>(dib.size() - 48));
    b.U32(0);
    b.U32(rop);
    b.I32(w);
    b.I32(h);
    // The DIB follows the fields directly, where those offsets point.
    b.Bytes().insert(b.Bytes().end(), dib.begin(), dib.end());
    return b.Bytes();
}

uint32_t Rop(gdi::TTernaryRop rop)
{
    return static_cast<uint32_t>(rop);
}

// Setup, empty by default, is handed to Translated and runs on the document before it begins.
struct TRecordCase
{
    const char* Name;
    std::function<void(TEmfBuilder&)> Records;
    std::vector<std::string> Expected; // in this order in the content
    std::function<void(TPDFDocument&)> Setup = {};
};

class TEMWParserRecords : public ::testing::TestWithParam<TRecordCase>
{};

TEST_P(TEMWParserRecords, BecomeTheirContent)
{
    const TRecordCase& c = GetParam();
    TEmfBuilder emf;
    c.Records(emf);
    const std::string content = Translated(emf.Finish(), c.Setup);
    // Each search starts just past the previous match. That checks the order, and a string listed
    // twice, such as "BT", must occur twice.
    size_t at = 0;
    for (const std::string& expected : c.Expected) {
        const size_t found = content.find(expected, at);
        ASSERT_NE(found, std::string::npos) << c.Name << ": " << expected << " in\n" << content;
        at = found + expected.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
        Table,
        TEMWParserRecords,
        ::testing::Values(
                TRecordCase{
                        "pattern fill of a brush",
                        [](TEmfBuilder& e) {
                            // The brush colour 0x0000FF is red in a COLORREF's low byte, hence "1
                            // 0 0 rg". Destination 10,10 of size 20 x 20 becomes the rectangle 7.5
                            // 834.5 15 -15.
                            e.Brush(1, 0, 0x0000FF).Select(1);
                            e.Add(gdi::TEmr::EMR_BITBLT, {0,  0,  0,
                                                          0,  10, 10,
                                                          20, 20, Rop(gdi::TTernaryRop::PATCOPY),
                                                          0,  0,  0x3F800000,
                                                          0,  0,  0x3F800000,
                                                          0,  0,  0,
                                                          0,  0,  0,
                                                          0,  0});
                        },
                        {"1 0 0 rg", "7.5 834.5 15 -15 re", "f"}},
                TRecordCase{
                        "an inverted destination on white paper is black",
                        [](TEmfBuilder& e) {
                            e.Brush(1, 0, 0x0000FF).Select(1);
                            // Inverting white paper gives black, so after the brush colour is set,
                            // black paints the rectangle.
                            e.Add(gdi::TEmr::EMR_BITBLT, {0,  0,  0,
                                                          0,  10, 10,
                                                          20, 20, Rop(gdi::TTernaryRop::DSTINVERT),
                                                          0,  0,  0x3F800000,
                                                          0,  0,  0x3F800000,
                                                          0,  0,  0,
                                                          0,  0,  0,
                                                          0,  0});
                        },
                        {"1 0 0 rg", " re", "0 0 0 rg", "f"}},
                TRecordCase{
                        "ink ANDed in is a stencil mask painted black",
                        [](TEmfBuilder& e) {
                            // 16 x 4 units are 12 x 3 points, and since the image spans y 0 to 4
                            // its bottom is at 842 - 3 = 839. Colour 0 is black and colour 1
                            // white, so under AND the black ink becomes a stencil mask.
                            e.Raw(gdi::TEmr::EMR_STRETCHDIBITS,
                                  StretchDibits(
                                          0,
                                          0,
                                          16,
                                          4,
                                          Rop(gdi::TTernaryRop::SRCAND),
                                          MonoDib(0x000000, 0xFFFFFF, {0x0F, 0xF0, 0x0F, 0xF0})));
                        },
                        {"q", "1 0 0 1 0 839 cm", "12 0 0 3 0 0 cm", "/Im0 Do", "Q"}},
                TRecordCase{
                        "a black-and-white copy is one image",
                        [](TEmfBuilder& e) {
                            // Placed at 4,4, the image's x is 3 points and its bottom is 842 - 3 -
                            // 3 = 836. The reversed colour table still gives one image.
                            e.Raw(gdi::TEmr::EMR_STRETCHDIBITS,
                                  StretchDibits(
                                          4,
                                          4,
                                          16,
                                          4,
                                          Rop(gdi::TTernaryRop::SRCCOPY),
                                          MonoDib(0xFFFFFF, 0x000000, {0x0F, 0xF0, 0x0F, 0xF0})));
                        },
                        {"q", "1 0 0 1 3 836 cm", "12 0 0 3 0 0 cm", "/Im0 Do", "Q"}},
                TRecordCase{
                        "opaque text fills its rectangle with the background colour",
                        [](TEmfBuilder& e) {
                            // Option 2 asks for an opaque rectangle. The open text object is
                            // closed, and the rectangle 0,0,40,20 is filled as 0 842 30 -15 in the
                            // yellow of background 0x00FFFF. Then the text resumes in black.
                            e.Font(1, -16, u"Arial").Select(1);
                            e.Add(gdi::TEmr::EMR_SETBKCOLOR, {0x00FFFF});
                            e.Text(0, 0, u"Hi", {9, 9}, 2, {0, 0, 40, 20});
                        },
                        {"BT",
                         "ET",
                         "1 1 0 rg",
                         "n",
                         "0 842 30 -15 re",
                         "f",
                         "BT",
                         "0 0 0 rg",
                         "(Hi) Tj"}},
                TRecordCase{
                        "clipped text has a clip of its own around it",
                        [](TEmfBuilder& e) {
                            e.Font(1, -16, u"Arial").Select(1);
                            // Option 4 clips the text to its rectangle: q and W surround a text
                            // object of its own, and after the Q a new BT carries on.
                            e.Text(0, 0, u"Hi", {9, 9}, 4, {0, 0, 40, 20});
                        },
                        {"ET", "q", "0 842 30 -15 re", "W", "BT", "(Hi) Tj", "ET", "Q", "BT"}},
                TRecordCase{
                        "simple text places its characters one by one",
                        [](TEmfBuilder& e) {
                            // With simple text each character is shown alone and moved by its
                            // advance; 12 units make the 9 points of the Td.
                            e.Font(1, -16, u"Arial").Select(1);
                            e.Text(0, 0, u"AB", {12, 10});
                        },
                        {"0 Tc", "(A) Tj", "9 0 Td", "(B) Tj"},
                        [](TPDFDocument& d) {
                            d.SetEMFSimpleText(true);
                        }},
                TRecordCase{
                        "Japanese text goes to the CID font with a fixed spacing",
                        [](TEmfBuilder& e) {
                            // Charset 128 sends the text to the CID font. The expected string
                            // holds the bytes the two characters are encoded to, and each advance
                            // of 16 units sets the fixed spacing.
                            e.Font(1, -16, u"MS Mincho", 128).Select(1);
                            e.Text(0, 0, u"\u65E5\u672C", {16, 16});
                        },
                        {"/CIDJ 12 Tf", "-0.45 Tc", "(\x93\xFA\x96{) Tj"}},
                TRecordCase{
                        "polygons with holes fill by the fill mode",
                        [](TEmfBuilder& e) {
                            // Mode 2 replaces the default alternate fill. The body holds bounds,
                            // two polygons, six points, the counts 3 and 3, then packed points.
                            // Each polygon closes back to its start, and B fills under the nonzero
                            // rule and strokes.
                            e.Add(gdi::TEmr::EMR_SETPOLYFILLMODE, {2});
                            // (0,0) (0,40) (40,40), then (10,10) (20,10) (10,20).
                            e.Add(gdi::TEmr::EMR_POLYPOLYGON16,
                                  {0,
                                   0,
                                   0,
                                   0,
                                   2,
                                   6,
                                   3,
                                   3,
                                   0,
                                   40 << 16,
                                   40 | (40 << 16),
                                   10 | (10 << 16),
                                   20 | (10 << 16),
                                   10 | (20 << 16)});
                        },
                        {"n",
                         "0 842 m",
                         "0 812 l",
                         "30 812 l",
                         "0 842 l",
                         "7.5 834.5 m",
                         "15 834.5 l",
                         "7.5 827 l",
                         "7.5 834.5 l",
                         "B\r\n"}},
                TRecordCase{
                        "a drawn figure with a Bezier closes to its start",
                        [](TEmfBuilder& e) {
                            e.Add(gdi::TEmr::EMR_MOVETOEX, {0, 0});
                            // The body holds bounds, four points (40,0), (0,40), (40,40) and
                            // (40,40), then one type byte per point, read low byte first: 0x02,
                            // 0x04, 0x04, 0x05. That gives a lineto, then a Bezier whose last type
                            // also closes the figure, so the path returns to 0 842.
                            e.Add(gdi::TEmr::EMR_POLYDRAW16,
                                  {0,
                                   0,
                                   0,
                                   0,
                                   4,
                                   40,
                                   40 << 16,
                                   40 | (40 << 16),
                                   40 | (40 << 16),
                                   0x05040402});
                        },
                        {"n", "0 842 m", "30 842 l", "0 812 30 812 30 812 c", "0 842 l", "S"}},
                TRecordCase{
                        "an angle arc draws its line and arc and moves the position",
                        [](TEmfBuilder& e) {
                            // The centre is 40,40 and the radius 20. The line runs from 0,40 (0
                            // 812) to the arc's start at 40,20 (30 827). The arc ends at 40,60 (30
                            // 797), where the following LINETO starts.
                            e.Add(gdi::TEmr::EMR_MOVETOEX, {0, 40});
                            e.Add(gdi::TEmr::EMR_ANGLEARC, {40, 40, 20, 0x42B40000, 0x43340000});
                            e.Add(gdi::TEmr::EMR_LINETO, {0, 0});
                        },
                        {"0 812 m", "30 827 l", " c", "S", "30 797 m", "0 842 l"}},
                TRecordCase{
                        "a clip path from a path bracket",
                        [](TEmfBuilder& e) {
                            // Both rectangles come out one unit short at the right and bottom: 39
                            // x 0.75 = 29.25 and 89 x 0.75 = 66.75. The bracket's rectangle
                            // becomes an even-odd clip.
                            e.Add(gdi::TEmr::EMR_BEGINPATH);
                            e.Add(gdi::TEmr::EMR_RECTANGLE, {0, 0, 40, 40});
                            e.Add(gdi::TEmr::EMR_ENDPATH);
                            e.Add(gdi::TEmr::EMR_SELECTCLIPPATH, {5});
                            e.Add(gdi::TEmr::EMR_RECTANGLE, {0, 0, 90, 90});
                        },
                        {"q", "0 842 29.25 -29.25 re", "W*", "n", "0 842 66.75 -66.75 re", "B"}},
                TRecordCase{
                        "a region clip of device rectangles",
                        [](TEmfBuilder& e) {
                            // The body holds data size 64 and mode 5, then a 32-byte header for
                            // two rectangles taking 32 bytes with bounds 0,0,100,100. The
                            // rectangles 0,0,40,40 and 60,60,100,100 keep their full 40-unit sides
                            // and become 0 842 30 -30 and 45 797 30 -30.
                            e.Add(gdi::TEmr::EMR_EXTSELECTCLIPRGN,
                                  {64,
                                   5,
                                   32,
                                   1,
                                   2,
                                   32,
                                   0,
                                   0,
                                   100,
                                   100,
                                   0,
                                   0,
                                   40,
                                   40,
                                   60,
                                   60,
                                   100,
                                   100});
                        },
                        {"q", "n", "0 842 30 -30 re", "45 797 30 -30 re", "W", "n"}},
                TRecordCase{
                        "a pixel is a dot of its colour whatever the pen",
                        [](TEmfBuilder& e) {
                            // Even with the null pen selected, the pixel is stroked as a
                            // 0.75-point dot in its own red at 4 x 0.75 = 3 and 842 - 3 = 839. The
                            // stroke colour then goes back to black.
                            e.Select(static_cast<uint32_t>(gdi::TStockObject::NULL_PEN));
                            e.Add(gdi::TEmr::EMR_SETPIXELV, {4, 4, 0x0000FF});
                        },
                        {"1 0 0 RG", "0.75 w", "3 839 m", "S", "0 0 0 RG"}}),
        [](const ::testing::TestParamInfo<TRecordCase>& param) {
            // gtest parameter names may hold only letters, digits and underscores, so every other
            // character of the case name becomes '_'.
            std::string name;
            for (const char c : std::string(param.param.Name)) {
                name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
            }
            return name;
        });

} // namespace
} // namespace dav

namespace dav {
namespace {

// Each row is a red pixel (bytes 0, 0, 255 in blue, green, red order) and a blue pixel, plus two
// bytes of padding to reach eight.
std::vector<uint8_t> ColourDib()
{
    // 2 x 2 pixels, 24 bits, bottom-up rows padded to 4 bytes.
    gdi::TEmfWriter w;
    w.U32(40);
    w.I32(2);
    w.I32(2);
    w.U16(1);
    w.U16(24);
    for (int i = 0; i < 6; ++i) {
        w.U32(0);
    }
    for (int row = 0; row < 2; ++row) {
        for (const uint8_t b : {0, 0, 255, 255, 0, 0, 0, 0}) {
            w.U8(b);
        }
    }
    return w.Bytes();
}

TEST(TEMWParser, BitmapsAreRegisteredByTheirColours)
{
    // Kind and Mask are what the one registered image must report; only kind 4 is expected to have
    // 1 bit per component.
    struct TCase
    {
        std::vector<uint8_t> Dib;
        uint32_t Rop;
        bool Jpeg;
        int Kind;
        bool Mask;
    } cases[] = {
            {MonoDib(0xFFFFFF, 0, {0x0F, 0xF0}), Rop(gdi::TTernaryRop::SRCCOPY), false, 4, false},
            {MonoDib(0, 0xFFFFFF, {0x0F, 0xF0}), Rop(gdi::TTernaryRop::SRCAND), false, 4, true},
            {MonoDib(0x0000FF, 0x00FF00, {0x0F, 0xF0}),
             Rop(gdi::TTernaryRop::SRCCOPY),
             false,
             0,
             false},
            {ColourDib(), Rop(gdi::TTernaryRop::SRCCOPY), false, 0, false},
            {ColourDib(), Rop(gdi::TTernaryRop::SRCCOPY), true, 1, false},
    };

    // Each case gets a new document, so the image count starts at zero.
    for (const TCase& c : cases) {
        test::TMemoryDocument doc;
        doc.Document.SetResolution(96);
        // JPEG is switched on only in the last case, which expects kind 1 instead of 0 for the
        // same colour bitmap.
        doc.Document.SetEMFImageAsJpeg(c.Jpeg);
        doc.Document.BeginDoc();
        TEMWParser parser(doc.Page());
        parser.Load(TEmfBuilder()
                            .Raw(gdi::TEmr::EMR_STRETCHDIBITS,
                                 StretchDibits(0, 0, 16, 16, c.Rop, c.Dib))
                            .Finish());
        parser.Translate(doc.Page());
        ASSERT_EQ(doc.Document.Images().Count(), 1u) << c.Kind;
        const TPDFImage& image = doc.Document.Images()[0];
        EXPECT_EQ(image.Kind(), c.Kind);
        EXPECT_EQ(image.IsMask(), c.Mask);
        EXPECT_EQ(image.BitsPerComponent(), c.Kind == 4 ? 1 : 8);
        const std::string bytes = doc.Finish();
        test::TTempDir dir;
        EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(test::Save(dir, bytes)))) << c.Kind;
        // "/ImageMask true" must appear in the written file exactly when the image is a mask.
        EXPECT_EQ(bytes.find("/ImageMask true") != std::string::npos, c.Mask);
    }
}

TEST(TEMWParser, HostileRecordsAreSkippedOrEndTheWalk)
{
    TEmfBuilder emf;
    emf.Add(TEmr::EMR_SELECTOBJECT, {12345});                    // handle beyond the table
    emf.Add(TEmr::EMR_CREATEPEN, {99999, 0, 1, 0, 0});           // slot beyond the table
    emf.Add(TEmr::EMR_POLYLINE16, {0, 0, 0, 0, 1000000});        // count beyond the record
    emf.Add(TEmr::EMR_POLYPOLYGON, {0, 0, 0, 0, 0x40000000, 5}); // figures beyond the record
    emf.Add(TEmr::EMR_EXTSELECTCLIPRGN, {48, 5, 32, 1, 100000, 0, 0, 0, 0, 0}); // rectangles
    // A source rectangle whose ends lie beyond 32-bit integers.
    std::vector<uint8_t> stretch = StretchDibits(
            0, 0, 16, 4, Rop(gdi::TTernaryRop::SRCCOPY), MonoDib(0, 0xFFFFFF, {1, 2}));
    // Writing F0 FF FF 7F little-endian makes 0x7FFFFFF0, close to the largest 32-bit integer, in
    // the fields at body offsets 16 and 24.
    for (const size_t at : {size_t{16}, size_t{24}}) { // xSrc and cxSrc
        stretch[at] = 0xF0;
        stretch[at + 1] = 0xFF;
        stretch[at + 2] = 0xFF;
        stretch[at + 3] = 0x7F;
    }
    emf.Raw(gdi::TEmr::EMR_STRETCHDIBITS, stretch);
    // No font is selected and the advances are empty, yet the text must still come out.
    emf.Text(0, 0, u"X", {}); // no font, no advances
    emf.Add(TEmr::EMR_RECTANGLE, {1, 1, 5, 5});
    // A record of type 43 whose size is near 2^31 cannot fit in the data that remains. The walk
    // stops there, but the text and rectangle before it are already in the content.
    emf.Bytes({43, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F}); // a record sized beyond the data
    const std::string content = Translated(emf.Finish());
    EXPECT_NE(content.find("(X) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find(" re\r\n"), std::string::npos) << "records before the bad one";
}

} // namespace
} // namespace dav
