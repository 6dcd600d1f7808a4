/*
 * Checks that a file-backed font source, given a built TrueType font with a 2048-unit em, scales
 * glyph advances and outline metrics to thousandths of the em, rounding exact halves to the even
 * neighbour.
 */
#include "TrueTypeFontBuilder.h"
#include "pdf/TPDFFileFontSource.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

using namespace test::truetype;

// 640/2048 em is 312.5 thousandths: halves go to the even neighbour, as everywhere else.
TEST(TPDFFileFontSource, WidthsAndMetricsRoundHalvesToEven)
{
    TMetrics m;
    m.UnitsPerEm = 2048;
    m.Advances = {640, 384, 1000, 1152};
    m.Ascent = 1664;
    m.Descent = -640;
    m.Box[0] = -640;
    m.Box[1] = -384;
    m.Box[2] = 640;
    m.Box[3] = 1664;
    m.ItalicAngle = -12;
    TPDFFileFontSource source;
    source.AddFontData("Halves", false, false, MetricFont(m));

    // Widths are indexed by character code; 'E' has no advance in the font, so its width is 0. The
    // last argument is the character set.
    const auto widths = source.CharacterWidths("Halves", false, false, 0);
    EXPECT_EQ(widths['A'], 312); // 312.5
    EXPECT_EQ(widths['B'], 188); // 187.5
    EXPECT_EQ(widths['C'], 488); // 488.28
    EXPECT_EQ(widths['D'], 562); // 562.5
    EXPECT_EQ(widths['E'], 0);   // no glyph

    const TPDFOutlineMetrics metrics = source.OutlineMetrics("Halves", false, false, 0);
    // 1664/2048 of 1000 is 812.5, which rounds down to the even 812; -640 gives -312.5, so -312.
    EXPECT_EQ(metrics.Ascent, 812); // 812.5
    EXPECT_EQ(metrics.Descent, -312);
    EXPECT_EQ(metrics.BoxLeft, -312);
    EXPECT_EQ(metrics.BoxBottom, -188);
    EXPECT_EQ(metrics.BoxRight, 312);
    EXPECT_EQ(metrics.BoxTop, 812);
    EXPECT_EQ(metrics.ItalicAngle, -12);
}

} // namespace
} // namespace dav
