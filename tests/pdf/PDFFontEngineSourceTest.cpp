/*
 * Tests a font source backed by the platform font engine. Against installed Liberation fonts it
 * lists faces, serves file bytes, widths and metrics, and embeds a face through the PDF writer.
 * Against a fake engine with a single face whose values fall on exact halves, it checks that
 * advances and metrics are scaled to thousandths of the em and rounded half to even.
 */
#include "PDFTestDocument.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TPDFFonts.h"
#include "platform/gdi/FontEngine.h"

#include <gtest/gtest.h>

#include <map>

namespace dav {
namespace {

TEST(TPDFFontEngineSource, ServesInstalledTrueTypeFaces)
{
    TPDFFontEngineSource source;
    // Each face found is listed with its own bold, italic and character-set flags. The loop
    // requires at least one bold italic face and one face with character set 238.
    const auto faces = source.EnumerateFaces("Liberation Sans");
    ASSERT_FALSE(faces.empty());
    EXPECT_FALSE(faces.front().Bold);
    EXPECT_FALSE(faces.front().Italic);
    EXPECT_EQ(faces.front().Charset, 0);
    bool boldItalic = false;
    bool centralEuropean = false;
    for (const auto& face : faces) {
        boldItalic |= face.Bold && face.Italic;
        centralEuropean |= face.Charset == 238;
    }
    EXPECT_TRUE(boldItalic);
    EXPECT_TRUE(centralEuropean);
    // An unknown family gives an empty list rather than a substitute.
    EXPECT_TRUE(source.EnumerateFaces("No Such Face At All").empty());

    const std::string file = source.FontFileData("Liberation Sans", false, false);
    // The regular face's bytes must equal the font file on disk, unchanged.
    EXPECT_EQ(file, test::ReadFile(test::kLiberationSans));
    const auto widths = source.CharacterWidths("Liberation Sans", false, false, 0);
    EXPECT_EQ(widths['A'], 667);
    EXPECT_EQ(widths[' '], 278);
    const auto metrics = source.OutlineMetrics("Liberation Sans", false, false, 0);
    EXPECT_GT(metrics.Ascent, 800);
    EXPECT_LT(metrics.Descent, -100);
}

TEST(TPDFFontEngineSource, EmbedsThroughTheWriter)
{
    TPDFFontEngineSource source;
    test::TMemoryDocument doc;
    doc.Document.SetFontSource(&source);
    doc.Document.BeginDoc();
    TPDFPage& page = doc.Page();
    page.SetActiveFont("Liberation Serif", fsItalic, 0, 18);
    // Spaces in the base font name are written as #20, and the italic style is part of the name.
    EXPECT_EQ(page.ActiveFont()->BaseFontName, "Liberation#20Serif#20Italic");
    page.BeginText();
    page.TextOut("Engine fonts", 72, 72, 0);
    page.EndText();
    test::TTempDir dir;
    const std::string path = test::Save(dir, doc.Finish());
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    // pdftotext must read the text back, which shows the embedded font and its encoding map codes
    // back to characters.
    const auto text = test::RunCommand("pdftotext " + path + " -");
    EXPECT_NE(text.Output.find("Engine fonts"), std::string::npos) << text.Output;
}

// An engine with one face of a 2048-unit em whose advances and metrics fall on exact halves of
// a thousandth of the em.
class THalvesFace : public gdi::TFontFace
{
public:
    THalvesFace()
    {
        m_metrics.UnitsPerEm = 2048;
        m_metrics.Ascent = 1664;  // 812.5
        m_metrics.Descent = -640; // -312.5
        m_metrics.BBoxLeft = -640;
        m_metrics.BBoxBottom = -384; // -187.5
        m_metrics.BBoxRight = 640;
        m_metrics.BBoxTop = 1664;
        m_metrics.ItalicAngle = -12.5;
    }

    const std::string& FilePath() const override { return m_path; }

    int32_t FaceIndex() const override { return 0; }

    const std::vector<uint8_t>& FileBytes() const override { return m_bytes; }

    bool IsTrueType() const override { return true; }

    const gdi::TFontOutlineMetrics& OutlineMetrics() const override { return m_metrics; }

    // The glyph index is the code point itself, so the advance table below can be keyed by
    // characters.
    uint32_t GlyphIndex(char32_t ch) const override { return static_cast<uint32_t>(ch); }

    int32_t GlyphAdvance(uint32_t glyph) const override
    {
        static const std::map<uint32_t, int32_t> advances = {
                {'A', 640}, {'B', 384}, {'C', 1000}, {'D', 1152}};
        const auto found = advances.find(glyph);
        // Any glyph outside the table has zero advance.
        return found == advances.end() ? 0 : found->second;
    }

    int32_t Kerning(uint32_t, uint32_t) const override { return 0; }

    bool SyntheticBold() const override { return false; }

    bool SyntheticItalic() const override { return false; }

    void* NativeHandle() const override { return nullptr; }

private:
    std::string m_path = "halves.ttf";
    std::vector<uint8_t> m_bytes;
    gdi::TFontOutlineMetrics m_metrics;
};

class THalvesEngine : public gdi::TFontEngine
{
public:
    // Every lookup answers the same face, whatever family, weight, style or character set is asked
    // for.
    gdi::TFontFacePtr MatchFace(std::string_view, int32_t, bool, uint8_t) override
    {
        return m_face;
    }

    std::optional<gdi::TFontFacePtr> FindTrueType(std::string_view, bool, bool) override
    {
        return m_face;
    }

    gdi::TFontInstancePtr Select(const TFontSpec&) override { return nullptr; }

private:
    gdi::TFontFacePtr m_face = std::make_shared<THalvesFace>();
};

TEST(TPDFFontEngineSource, WidthsAndMetricsRoundHalvesToEven)
{
    THalvesEngine engine;
    // The source is given this engine instead of the installed fonts, so each value below comes
    // from the halves face.
    TPDFFontEngineSource source(&engine);
    const auto widths = source.CharacterWidths("Halves", false, false, 0);
    // 640/2048 of 1000 is 312.5 and goes to the even 312, while 384 gives 187.5 and goes up to
    // 188.
    EXPECT_EQ(widths['A'], 312); // 312.5
    EXPECT_EQ(widths['B'], 188); // 187.5
    EXPECT_EQ(widths['C'], 488); // 488.28
    EXPECT_EQ(widths['D'], 562); // 562.5
    const TPDFOutlineMetrics metrics = source.OutlineMetrics("Halves", false, false, 0);
    EXPECT_EQ(metrics.Ascent, 812);
    EXPECT_EQ(metrics.Descent, -312);
    EXPECT_EQ(metrics.BoxLeft, -312);
    EXPECT_EQ(metrics.BoxBottom, -188);
    EXPECT_EQ(metrics.BoxRight, 312);
    EXPECT_EQ(metrics.BoxTop, 812);
    // The engine's -12.5 degree angle is rounded to even as well, giving -12.
    EXPECT_EQ(metrics.ItalicAngle, -12); // -12.5
}

} // namespace
} // namespace dav
