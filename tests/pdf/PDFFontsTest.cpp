/*
 * Exercises the PDF writer's font handling through an in-memory document whose font source holds
 * Liberation files. The tests check which resource and base names SetActiveFont picks for
 * standard, TrueType, Symbol and Asian faces, and how TrueType faces are embedded under each
 * embedding style. They also cover fallbacks when a style or character set is missing, and the
 * glyph-name and standard-width tables. The fixture registers the fonts and attaches the source in
 * SetUp. Each test then begins the document, sets fonts on its page, and finishes or aborts it,
 * before inspecting the bytes or passing the saved file to qpdf and the poppler tools.
 */
#include "PDFTestDocument.h"
#include "QvClasses/MemoryStream.h"
#include "pdf/PDFException.h"
#include "pdf/TPDFFileFontSource.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TTrueTypeFile.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

// A fixed system directory: the tests that read these files need them installed there.
const std::string kFonts = "/usr/share/fonts/truetype/liberation2/";

// Liberation Sans in Western, Central European and Cyrillic; "Times New Roman" (served by
// Liberation Serif) in Western and Central European.
void AddFonts(TPDFFileFontSource& source)
{
    // The last argument lists the character sets in which this file is offered: 0, 238 and 204.
    source.AddFontFile(
            "Liberation Sans", false, false, kFonts + "LiberationSans-Regular.ttf", {0, 238, 204});
    source.AddFontFile(
            "Liberation Sans", true, false, kFonts + "LiberationSans-Bold.ttf", {0, 238, 204});
    source.AddFontFile(
            "Liberation Sans", false, true, kFonts + "LiberationSans-Italic.ttf", {0, 238, 204});
    // Only a regular face is registered for this name, and without character set 204.
    source.AddFontFile(
            "Times New Roman", false, false, kFonts + "LiberationSerif-Regular.ttf", {0, 238});
}

class PDFFonts : public testing::Test
{
protected:
    void SetUp() override
    {
        AddFonts(m_source);
        m_doc.Document.SetFontSource(&m_source);
    }

    // Shows the text with the font and answers the file.
    std::string Show(const std::string& face, int style, int charset, const std::string& text)
    {
        // Show starts a fresh document every time it is called. The names are read from the active
        // font before Finish.
        m_doc.Document.BeginDoc();
        TPDFPage& page = m_doc.Page();
        // The text is set in 24 points, at 72, 72 with no angle.
        page.SetActiveFont(face, style, charset, 24);
        page.BeginText();
        page.TextOut(text, 72, 72, 0);
        page.EndText();
        m_resource = page.ActiveFont()->ResourceName;
        m_base = page.ActiveFont()->BaseFontName;
        return m_doc.Finish();
    }

    std::string Check(const std::string& bytes)
    {
        // Saves into the fixture's temporary directory and answers the path, so callers can pass
        // it to further tools.
        m_path = test::Save(m_dir, bytes);
        const auto check = test::QpdfCheck(m_path);
        EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
        return m_path;
    }

    TPDFFileFontSource m_source;
    test::TMemoryDocument m_doc;
    test::TTempDir m_dir;
    std::string m_path;
    std::string m_resource;
    std::string m_base;
};

TEST_F(PDFFonts, ArialBoldIsTheStandardHelveticaBold)
{
    // Arial bold maps to a core font: a Type1 Helvetica-Bold with WinAnsi encoding. Codes run from
    // 32 to 255 with no /Widths array at all.
    const std::string bytes = Show("Arial", fsBold, 0, "Bold text");
    EXPECT_EQ(m_resource, "F1");
    EXPECT_NE(
            bytes.find(
                    "/Subtype /Type1\r\n/BaseFont /Helvetica-Bold\r\n/Encoding /WinAnsiEncoding\r\n"
                    "/FirstChar 32\r\n/LastChar 255\r\n>>"),
            std::string::npos);
    EXPECT_EQ(bytes.find("/Widths"), std::string::npos);
    const auto text = test::RunCommand("pdftotext " + Check(bytes) + " -");
    EXPECT_NE(text.Output.find("Bold text"), std::string::npos);
}

TEST_F(PDFFonts, UnknownFaceEndsAsHelvetica)
{
    // A face that no source knows falls back to the plain Helvetica resource F0.
    Show("No Such Face", 0, 0, "x");
    EXPECT_EQ(m_base, "Helvetica");
    EXPECT_EQ(m_resource, "F0");
}

TEST_F(PDFFonts, TimesNewRomanInCentralEuropeIsAnEmbeddedTrueTypeFont)
{
    // "Šárka" in code page 1250: 8A E1 72 6B 61.
    const std::string bytes = Show("Times New Roman", 0, 238, "\x8A\xE1rka AB");
    EXPECT_EQ(m_resource, "TT1");
    EXPECT_EQ(m_base, "Times#20New#20Roman");
    EXPECT_NE(bytes.find("/FontName /Times#20New#20Roman-EastEurope"), std::string::npos);
    EXPECT_NE(
            bytes.find("/Subtype /TrueType\r\n/BaseFont /Times#20New#20Roman\r\n/FirstChar 0\r\n"),
            std::string::npos);
    EXPECT_NE(
            bytes.find("/Encoding <</Type/Encoding\r\n/Differences [129 /space\r\n/quotesinglbase"),
            std::string::npos);
    EXPECT_NE(bytes.find("/Scaron"), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile2 "), std::string::npos);
    const std::string path = Check(bytes);
    // pdftotext must map the codes back through the differences to the same characters, given here
    // in UTF-8.
    const auto text = test::RunCommand("pdftotext -enc UTF-8 " + path + " -");
    EXPECT_NE(text.Output.find("\xC5\xA0\xC3\xA1rka AB"), std::string::npos) << text.Output;
    const auto fonts = test::RunCommand("pdffonts " + path);
    EXPECT_NE(fonts.Output.find("TrueType"), std::string::npos);
    // pdffonts must report the font as embedded TrueType.
    EXPECT_NE(fonts.Output.find("yes"), std::string::npos) << fonts.Output;
}

TEST_F(PDFFonts, UsedGlyphsOnlyKeepsTheWidthsAndGlyphsOfTheShownCharacters)
{
    const std::string bytes = Show("Liberation Sans", 0, 0, "AB");
    EXPECT_EQ(m_resource, "TT1");
    // Liberation Sans: A and B are 667 thousandths wide; every other code 0.
    std::string widths = "/Widths [";
    for (int row = 0; row < 16; ++row) {
        widths += "\r\n";
        for (int col = 0; col < 16; ++col) {
            const int code = row * 16 + col;
            widths += (code == 'A' || code == 'B') ? "667 " : "0 ";
        }
    }
    EXPECT_NE(bytes.find(widths + "]"), std::string::npos);
    const std::string path = Check(bytes);
    const size_t at = bytes.find("/FontFile2 ");
    ASSERT_NE(at, std::string::npos);
    // The object number follows "/FontFile2 ", which is 11 characters long.
    const int fileObject = std::stoi(bytes.substr(at + 11));
    const auto data = test::RunCommand(
            "qpdf --show-object=" + std::to_string(fileObject) + " --filtered-stream-data " + path);
    TMemoryStream source;
    source.WriteBytes(test::ReadFile(kFonts + "LiberationSans-Regular.ttf"));
    TTrueTypeFile file;
    file.LoadFromStream(source);
    file.UseCharacter('A');
    file.UseCharacter('B');
    TMemoryStream expected;
    // The expected subset keeps the glyphs of 'A' and 'B' only. SaveToStream reads the original
    // from the source stream.
    file.SaveToStream(source, expected);
    expected.SetPosition(0);
    EXPECT_EQ(data.Output, expected.ReadBytes(expected.GetSize()));
}

TEST_F(PDFFonts, FullFontIsSharedByFontsOfOneBaseName)
{
    m_doc.Document.SetEmbeddingStyle(TPDFFontEmbeddingType::fetFullFont);
    m_doc.Document.BeginDoc();
    TPDFPage& page = m_doc.Page();
    page.SetActiveFont("Liberation Sans", 0, 0, 12);
    // The same family in character set 204 becomes a second resource, TT2.
    page.SetActiveFont("Liberation Sans", 0, 204, 12);
    EXPECT_EQ(page.ActiveFont()->ResourceName, "TT2");
    const std::string bytes = m_doc.Finish();
    const size_t first = bytes.find("/FontFile2 ");
    ASSERT_NE(first, std::string::npos);
    const size_t second = bytes.find("/FontFile2 ", first + 1);
    ASSERT_NE(second, std::string::npos);
    // The first 16 characters hold the object reference, so both descriptors must point to one
    // shared font file.
    EXPECT_EQ(bytes.substr(first, 16), bytes.substr(second, 16));
    const std::string original = test::ReadFile(kFonts + "LiberationSans-Regular.ttf");
    // /Length1 equal to the file's size shows the whole file was embedded, not a subset.
    EXPECT_NE(bytes.find("/Length1 " + std::to_string(original.size())), std::string::npos);
    EXPECT_NE(bytes.find("/FontName /Liberation#20Sans-Russian"), std::string::npos);
    Check(bytes);
}

TEST_F(PDFFonts, NonEmbeddedFacesHaveNoFontFileUnderEveryStyle)
{
    for (const auto style :
         {TPDFFontEmbeddingType::fetFullFont,
          TPDFFontEmbeddingType::fetFullCharset,
          TPDFFontEmbeddingType::fetUsedGlyphsOnly,
          TPDFFontEmbeddingType::fetNotEmbed}) {
        test::TMemoryDocument doc;
        doc.Document.SetFontSource(&m_source);
        doc.Document.SetEmbeddingStyle(style);
        // The name is given in different letter case, so the match on non-embedded names ignores
        // case.
        doc.Document.SetNonEmbeddedFont({"LIBERATION sans"});
        doc.Document.BeginDoc();
        doc.Page().SetActiveFont("Liberation Sans", 0, 0, 12);
        const std::string bytes = doc.Finish();
        // Under each of the four styles there is no font file, yet the font is still written as
        // TrueType.
        EXPECT_EQ(bytes.find("/FontFile2"), std::string::npos) << static_cast<int>(style);
        EXPECT_NE(bytes.find("/Subtype /TrueType"), std::string::npos);
    }
}

TEST_F(PDFFonts, MissingItalicFallsBackThroughTheRetries)
{
    m_doc.Document.BeginDoc();
    TPDFPage& page = m_doc.Page();
    page.SetActiveFont("Liberation Sans", fsBold | fsItalic, 0, 12);
    // No bold italic face: italic is dropped, bold found, italic emulated by a slant.
    EXPECT_EQ(page.ActiveFont()->BaseFontName, "Liberation#20Sans#20Bold");
    page.BeginText();
    // Italic is emulated by a shear in the text matrix, set when the text begins.
    EXPECT_NE(page.Content().find("1 0 0.1228 1 0 0 Tm"), std::string::npos) << page.Content();
    page.ShowText("x");
    // The face found is bold itself: no bold emulation.
    EXPECT_EQ(page.Content().find("-0.02 -0.02 TD"), std::string::npos);
    page.EndText();
    page.SetActiveFont("Times New Roman", 0, 204, 12);
    // Not offered in Cyrillic: the first face's character set.
    EXPECT_EQ(page.ActiveFont()->Charset, 0);
    // The document is aborted rather than finished, since only the font choice is under test.
    m_doc.Document.Abort();
}

TEST_F(PDFFonts, AsianCharsetsSelectTheFixedCIDFonts)
{
    m_doc.Document.BeginDoc();
    TPDFPage& page = m_doc.Page();

    const struct
    {
        int charset;
        int style;
        const char* resource;
        const char* base;
    } cases[] = {
            {128, 0, "CIDJ", "HeiseiMin-W3"},
            {128, fsBold | fsItalic, "CIDJBI", "HeiseiMin-W3,BoldItalic"},
            {129, 0, "CIDK", "HYSMyeongJo-Medium"},
            {134, fsBold, "CIDCSB", "STSong-Light,Bold"},
            {136, 0, "CIDCT", "MSung-Light"}};

    for (const auto& c : cases) {
        // The face name plays no part here: the character set alone picks the CID font, and bold
        // or italic add a suffix to both names.
        page.SetActiveFont("Anything", c.style, c.charset, 12);
        EXPECT_EQ(page.ActiveFont()->ResourceName, c.resource);
        // These fonts report zero width for any text.
        EXPECT_EQ(page.TextWidth("ab"), 0);
    }
    page.BeginText();
    // Two bytes are shown under the last font chosen, character set 136.
    page.ShowText("\x82\xa0");
    page.EndText();
    const std::string bytes = m_doc.Finish();
    for (const auto& c : cases) {
        EXPECT_NE(bytes.find(std::string("/BaseFont /") + c.base + "\r\n"), std::string::npos)
                << c.base;
        EXPECT_NE(bytes.find(std::string("/FontName /") + c.base + "\r\n"), std::string::npos)
                << c.base;
    }
    EXPECT_NE(
            bytes.find(
                    "/Type /Font /Subtype /Type0  /BaseFont /HeiseiMin-W3\r\n/DescendantFonts  ["),
            std::string::npos);
    EXPECT_NE(
            bytes.find("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>\r\n"
                       "/DW 1000 /W [ 1 95 500 231 632 500 ]"),
            std::string::npos);
    EXPECT_NE(bytes.find("/Encoding /90msp-RKSJ-H"), std::string::npos);
    Check(bytes);
}

TEST_F(PDFFonts, SymbolPlainAndBoldShareTheResourceNameOnce)
{
    m_doc.Document.BeginDoc();
    TPDFPage& page = m_doc.Page();
    page.SetActiveFont("Symbol", 0, 0, 12);
    const int plain = page.ActiveFont()->ObjectNumber;
    page.SetActiveFont("Symbol", fsBold, 0, 12);
    // Plain and bold Symbol are separate objects, yet they share the resource name F12.
    EXPECT_NE(page.ActiveFont()->ObjectNumber, plain);
    EXPECT_EQ(page.ActiveFont()->ResourceName, "F12");
    const std::string bytes = m_doc.Finish();
    const size_t fonts = bytes.find("/Font <<\r\n");
    ASSERT_NE(fonts, std::string::npos);
    const std::string dictionary = bytes.substr(fonts, bytes.find(">>", fonts) - fonts);
    // The page's font dictionary lists F12 once, pointing at the plain object.
    EXPECT_EQ(dictionary, "/Font <<\r\n/F12 " + std::to_string(plain) + " 0 R\r\n");
    // Symbol is written without an /Encoding entry after its base name.
    EXPECT_EQ(bytes.find("/BaseFont /Symbol\r\n/Encoding"), std::string::npos);
    Check(bytes);
}

TEST(PDFGlyphNames, FirstNameOfAValueInGlyphNameOrder)
{
    // A value with several names answers the first in glyph-name order. Zero answers "space".
    EXPECT_EQ(TPDFFonts::GlyphName(0x20AC), "Euro");
    EXPECT_EQ(TPDFFonts::GlyphName(0x0160), "Scaron");
    EXPECT_EQ(TPDFFonts::GlyphName(0x0041), "A");
    EXPECT_EQ(TPDFFonts::GlyphName(0x0000), "space");
    // A value without a name answers "uni" followed by its four hex digits.
    EXPECT_EQ(TPDFFonts::GlyphName(0x2FFF), "uni2FFF");
}

TEST(PDFStandardWidths, FollowTheCoreFontConventions)
{
    // Code 0 takes the width of the space.
    EXPECT_EQ(TPDFFonts::StandardWidth(0, 0), TPDFFonts::StandardWidth(0, ' '));
    EXPECT_EQ(TPDFFonts::StandardWidth(0, 5), 0);
    EXPECT_EQ(TPDFFonts::StandardWidth(0, 'A'), 667);
    for (const int code : {127, 129, 141, 143, 144, 157}) {
        // Fonts 0 and 4 give these codes 350, the same width for each.
        EXPECT_EQ(TPDFFonts::StandardWidth(0, static_cast<uint8_t>(code)), 350);
        EXPECT_EQ(TPDFFonts::StandardWidth(4, static_cast<uint8_t>(code)), 350);
    }
    for (int code = 32; code < 256; ++code) {
        // Every code from 32 to 255 in font 8 is 600 wide.
        EXPECT_EQ(TPDFFonts::StandardWidth(8, static_cast<uint8_t>(code)), 600);
    }
    // The Euro of the four Helvetica faces.
    for (int helvetica = 0; helvetica < 4; ++helvetica) {
        EXPECT_EQ(TPDFFonts::StandardWidth(helvetica, 128), 558) << helvetica;
    }
    // A control code below 32 has zero width in font 8 as well.
    EXPECT_EQ(TPDFFonts::StandardWidth(8, 1), 0);
}

} // namespace
} // namespace dav
