/*
 * Tests how TFontEngine matches faces by name, weight and italic, the metrics and advances of the
 * fonts it selects, text measurement through surfaces, and code page conversions. The expected
 * numbers come from the design units of the families the faces resolve to. A TFontSpec Height is
 * read by sign: negative is the em size, positive is the cell height.
 */
#include "QvClasses/CodePage.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/NullSurface.h"

#include <gtest/gtest.h>

namespace dav::gdi {
namespace {

TEST(FontEngine, ReportFacesResolveToPinnedFonts)
{
    struct TCase
    {
        const char* Face;
        const char* Family;
    } cases[] = {
            {"Arial", "Liberation Sans"},
            {"MS Sans Serif", "Liberation Sans"},
            {"Times New Roman", "Liberation Serif"},
            {"Courier New", "Liberation Mono"},
            {"Courier Scalable", "Liberation Mono"}, // typefaces PCL selects by name
            {"CG Times", "Liberation Serif"},
            {"Univers", "Liberation Sans"},
            {"No Such Face 123", "Liberation Sans"},
            {"  Arial ", "Liberation Sans"}};

    for (const TCase& c : cases) {
        // Weight 400, not italic. Every name, including an unknown one and one padded with spaces,
        // must land on a TrueType family.
        const auto face = TFontEngine::Instance().MatchFace(c.Face, 400, false);
        EXPECT_EQ(face->OutlineMetrics().FamilyName, c.Family) << c.Face;
        EXPECT_TRUE(face->IsTrueType());
    }
    const auto bold = TFontEngine::Instance().MatchFace("Arial", 700, true);
    EXPECT_TRUE(bold->OutlineMetrics().Bold);
    EXPECT_TRUE(bold->OutlineMetrics().Italic);
    // The bold comes from a real bold face, not a synthesized one.
    EXPECT_FALSE(bold->SyntheticBold());
}

TEST(FontEngine, NegativeHeightIsTheEmSize)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -100;
    const auto font = TFontEngine::Instance().Select(fontSpec);
    EXPECT_DOUBLE_EQ(font->PixelSize(), 100);
    // Liberation Sans: winAscent 1854, winDescent 434 of 2048 units.
    EXPECT_EQ(font->Metrics().Ascent, 91);
    EXPECT_EQ(font->Metrics().Descent, 21);
    EXPECT_EQ(font->Metrics().Height, 112);
    EXPECT_EQ(font->Metrics().InternalLeading, 12);
    // A positive height is the cell height, so 112 maps back to about the same 100-pixel em.
    fontSpec.Height = 112;
    EXPECT_NEAR(TFontEngine::Instance().Select(fontSpec)->PixelSize(), 100, 0.5);
}

TEST(FontEngine, AdvancesAreDesignUnitsScaled)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    // A 2048-pixel em equals 2048 design units, so the scale is exactly one.
    fontSpec.Height = -2048;
    const auto font = TFontEngine::Instance().Select(fontSpec);
    // At one pixel per design unit the advance of "W" is its design advance.
    EXPECT_EQ(font->Advance(u'W'), 1933);
    EXPECT_EQ(font->Advance(u' '), 569);
    fontSpec.Height = -11;
    const auto small = TFontEngine::Instance().Select(fontSpec);
    // -1 sets no width limit. Each of the five UTF-16 units gets its own advance.
    const TTextMeasure m = small->Measure(u"Wg Wg", -1);
    ASSERT_EQ(m.Advances.size(), 5u);
    int sum = 0;
    for (int a : m.Advances) {
        sum += a;
    }
    EXPECT_EQ(sum, m.Width);
    // At an 11-pixel em, W is about 1933 * 11 / 2048 = 10.4 pixels wide. Only it fits within 12
    // pixels, and nothing fits within 0.
    EXPECT_EQ(small->Measure(u"Wg Wg", 12).Fit, 1);
    EXPECT_EQ(small->Measure(u"Wg Wg", 0).Fit, 0);
}

TEST(FontEngine, KerningComesFromTheKernTable)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -2048;
    const auto font = TFontEngine::Instance().Select(fontSpec);
    const auto& face = *font->Face();
    // The pair value is read from the face by glyph index and then compared with the font's own
    // character lookup.
    const int32_t kern = face.Kerning(face.GlyphIndex(U'A'), face.GlyphIndex(U'V'));
    EXPECT_EQ(font->KerningPair(u'A', u'V'), kern);
    const TTextMeasure m = font->Measure(u"AV", -1);
    // Kerning is folded into the advance of the first character of the pair.
    EXPECT_EQ(m.Advances[0], font->Advance(u'A') + kern);
}

TEST(FontEngine, EverySurfaceMeasuresAlike)
{
    TNullSurface a;
    // A 600 dpi printer surface is compared with a default one: the advances depend on the font
    // spec alone, not on the device resolution.
    TNullSurface b({TDeviceTechnology::dtRasterPrinter, 600, 600});
    TFontSpec fontSpec;
    fontSpec.Face = "Times New Roman";
    fontSpec.Height = -83;
    a.SetFont(fontSpec);
    b.SetFont(fontSpec);
    EXPECT_EQ(
            a.MeasureText(u"Quarterly report").Advances,
            b.MeasureText(u"Quarterly report").Advances);
    EXPECT_GT(a.TextHeight(u"Wg"), a.TextWidth(u"i"));
    // The height of one line of text equals the cell height from GetTextMetrics.
    EXPECT_EQ(a.TextHeight(u"W"), a.GetTextMetrics().Height);
}

TEST(FontEngine, PdfWriterData)
{
    const auto face = TFontEngine::Instance().FindTrueType("Courier New", false, false);
    ASSERT_TRUE(face.has_value());
    const TFontOutlineMetrics& m = (*face)->OutlineMetrics();
    EXPECT_TRUE(m.FixedPitch);
    EXPECT_GT(m.CapHeight, 0);
    EXPECT_LT(m.Descent, 0);
    EXPECT_EQ(m.UnitsPerEm, 2048);
    const auto& bytes = (*face)->FileBytes();
    ASSERT_GT(bytes.size(), 4u);
    // A TrueType file starts with the version 0x00010000, so its first two bytes are 0 and 1.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    // Unlike MatchFace, FindTrueType does not fall back to another family: an unknown name gives
    // an empty optional.
    EXPECT_FALSE(TFontEngine::Instance().FindTrueType("No Such Face 123", false, false));
}

TEST(CodePage, ConversionsTable)
{
    EXPECT_EQ(CodePageToUtf16("\x80\xE9", 1252), u"\u20AC\u00E9");
    // A character with no place in the code page becomes '?'.
    EXPECT_EQ(Utf16ToCodePage(u"\u20AC\u00E9\u4E00", 1252), "\x80\xE9?");
    EXPECT_EQ(CodePageToUtf16("\xC0\xFF", 1251), u"\u0410\u044F");
    EXPECT_EQ(Utf16ToCodePage(u"\u0410\u044F", 1251), "\xC0\xFF");
    EXPECT_EQ(CodePageToUtf16("\x82\xA0", 932), u"\u3042");
    EXPECT_EQ(CharsetToCodePage(204), 1251u);
    EXPECT_EQ(CharsetToCodePage(0), 1252u);
    EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC"), "a\xC3\xA9\xE2\x82\xAC");
    // The invalid trailing byte becomes U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\xFF"), u"a\u00E9\u20AC\uFFFD");
}

} // namespace
} // namespace dav::gdi

namespace dav::gdi {
namespace {

TEST(FontEngine, ReportFontHelpers)
{
    struct TCase
    {
        int32_t Points;
        int32_t Height;
    } cases[] = {{8, -11}, {12, -16}, {9, -12}, {50, -67}, {52, -69}, {0, 0}, {-12, 16}};

    for (const TCase& c : cases) {
        EXPECT_EQ(FontHeightForPoints(c.Points), c.Height) << c.Points;
    }
    const TFontSpec f = MakeFontSpec(
            "Arial", -11, true, false, true, false, 204, TFontPitchRequest::fprVariable);
    EXPECT_EQ(f.Weight, 700);
    EXPECT_TRUE(f.Underline);
    EXPECT_EQ(f.Charset, 204);
    EXPECT_EQ(f.Escapement, 0);
}

} // namespace
} // namespace dav::gdi
