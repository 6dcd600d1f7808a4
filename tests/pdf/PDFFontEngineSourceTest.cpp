#include "PDFTestDocument.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TPDFFonts.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

TEST(TPDFFontEngineSource, ServesInstalledTrueTypeFaces)
{
    TPDFFontEngineSource source;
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
    EXPECT_TRUE(source.EnumerateFaces("No Such Face At All").empty());

    const std::string file = source.FontFileData("Liberation Sans", false, false);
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
    EXPECT_EQ(page.ActiveFont()->BaseFontName, "Liberation#20Serif#20Italic");
    page.BeginText();
    page.TextOut("Engine fonts", 72, 72, 0);
    page.EndText();
    test::TTempDir dir;
    const std::string path = test::Save(dir, doc.Finish());
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    const auto text = test::RunCommand("pdftotext " + path + " -");
    EXPECT_NE(text.Output.find("Engine fonts"), std::string::npos) << text.Output;
}

} // namespace
} // namespace dav
