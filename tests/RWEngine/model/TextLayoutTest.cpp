/*
 * Tests for the text layout: DrawLayoutText draws a TrwTextDrawRequest onto a surface, and
 * TraceTexts turns a trace surface's log into the drawn texts with their positions and advances.
 * Text is measured at kReferenceScale with a font scaled to match (ReferenceFont), and
 * ScaleAdvances brings those advances to the requested scale while keeping each character near its
 * exact position. Digit nets place characters in cells, and PlanDigitNet must find them in a few
 * steps even for huge counts. Bad net lines raise EConvertError. WrapText, line height, vertical
 * layout, the background fill and independence from scale are checked on both trace and raster
 * surfaces.
 */
#include "QvClasses/Exceptions.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwFont.h"
#include "TraceTexts.h"
#include "platform/gdi/NullSurface.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <sstream>

namespace dav {
namespace {

using gdi::TTraceSurface;

// Arial at a size in points.
struct TArial : TrwFont
{
    explicit TArial(int32_t points)
    {
        SetName("Arial");
        SetSize(points);
    }
};

using TDrawn = testing::TTraceText;

std::vector<TDrawn> TextsOf(const std::string& trace)
{
    return testing::TraceTexts(trace);
}

// Only the fields these tests need are set; every other field keeps its default.
TrwTextDrawRequest Request(
        IDrawingSurface& canvas,
        const TrwFont& font,
        const std::string& text,
        TRect rect,
        double scale = 1.0)
{
    TrwTextDrawRequest r;
    r.Canvas = &canvas;
    r.Font = &font;
    r.Text = text;
    r.Rect = rect;
    r.Scale = scale;
    return r;
}

// The font of the reference measurement: size rnd(points x 6.25), its height at 96 per inch.
TFontSpec ReferenceFont(const TrwFont& font)
{
    TFontSpec fontSpec = font.Handle();
    // nearbyint follows the current rounding mode, which by default takes halves to even.
    const double size = std::nearbyint(font.Size() * kReferenceScale);
    // lround takes halves away from zero, unlike the nearbyint above.
    fontSpec.Height = -static_cast<int32_t>(std::lround(size * 96.0 / 72.0));
    return fontSpec;
}

TEST(TextLayout, AtTheReferenceScaleTheMeasuredAdvancesAreUsedUnchanged)
{
    const TArial font(10);
    TTraceSurface trace({TDeviceTechnology::dtRasterDisplay, 600, 600, 5100, 6600});
    auto request = Request(trace, font, "Hello, World", {10, 10, 400, 40}, kReferenceScale);
    DrawLayoutText(request);
    const auto drawn = TextsOf(trace.Text());
    ASSERT_EQ(drawn.size(), 1u);

    gdi::TNullSurface measure;
    measure.SetFont(ReferenceFont(font));
    EXPECT_EQ(ReferenceFont(font).Height, -83); // 10 pt -> 62.5 -> 62 (half to even) -> 82.67
    // At the reference scale, the drawn advances are exactly the advances measured with the
    // reference font.
    EXPECT_EQ(drawn[0].Advances, measure.MeasureText(u"Hello, World").Advances);
    EXPECT_EQ(drawn[0].X, 62); // 10 x 6.25 = 62.5, half to even
}

TEST(TextLayout, AdvancesCarryTheirRemainderAndTheLastOneIsRounded)
{
    // 40 x 0.16 = 6.4: 6 (carry .4), 6.8 -> 6 (carry .8), 7.2 -> rounded 7; 19 = rnd(19.2).
    EXPECT_EQ(ScaleAdvances({40, 40, 40}, 1.0), (std::vector<int32_t>{6, 6, 7}));
    // At the reference scale the factor is 1, so the advances stay as they are.
    EXPECT_EQ(ScaleAdvances({40, 40, 40}, kReferenceScale), (std::vector<int32_t>{40, 40, 40}));
    EXPECT_EQ(ScaleAdvances({}, 1.0), std::vector<int32_t>{});
    // Whatever the scale, every character stays within one pixel of its reference position.
    const std::vector<int32_t> reference{37, 52, 18, 61, 44, 29, 33, 70, 12, 45, 38};
    // The running sum of the scaled advances stays within one pixel of the exact running position,
    // and the total equals the exact total rounded.
    for (double scale : {0.5, 1.0, 1.5, 2.37, 4.0}) {
        const auto scaled = ScaleAdvances(reference, scale);
        double exact = 0;
        int64_t sum = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            exact += reference[i] * scale / kReferenceScale;
            sum += scaled[i];
            EXPECT_LT(std::abs(sum - exact), 1.0) << "scale " << scale << " character " << i;
        }
        EXPECT_EQ(sum, std::llround(exact)) << "the line keeps its rounded reference length";
    }
}

TEST(TextLayout, DigitNetCellChoices)
{
    struct TCase
    {
        int32_t alignment;
        std::string text;
        std::string net;
        std::vector<int32_t> cells; // cell of each drawn character, from 1
        std::string characters;
    };

    // Cells are counted from 1. Right alignment fills the last cells and drops leading characters
    // (12 into 10 keeps CDEFGHIJKL). Centring offsets by (10 - 4) / 2 = 3, or drops characters
    // from both ends. Consecutive C lines add up their cells (4 + 6 = 10).
    const TCase cases[] = {
            {1, "123", "C10,25", {8, 9, 10}, "123"},
            {1, "ABCDEFGHIJKL", "C10,25", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "CDEFGHIJKL"},
            {2, "ABCD", "C10,25", {4, 5, 6, 7}, "ABCD"},
            {2, "ABCDEFGHIJKL", "C10,25", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "BCDEFGHIJK"},
            {0, "ABCDEFGHIJKL", "C4,25\r\nC6,25", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "ABCDEFGHIJ"},
            {0, "AB", "C10,25", {1, 2}, "AB"},
            // Lines of other letters are left out; a net narrower than its cells stops early.
            {0, "ABC", "X5,25\r\nC10,25", {1, 2, 3}, "ABC"},
    };
    const TArial font(10);
    for (const TCase& c : cases) {
        TTraceSurface trace;
        auto request = Request(trace, font, c.text, {0, 0, 250, 20});
        request.Alignment = c.alignment;
        request.DigitNet = c.net;
        DrawLayoutText(request);
        const auto drawn = TextsOf(trace.Text());
        std::string characters;
        std::vector<int32_t> cells;
        for (const TDrawn& d : drawn) {
            characters += d.Text;
            // Each character is drawn inside its 25-pixel cell, so X / 25 + 1 is the cell number.
            cells.push_back(d.X / 25 + 1);
        }
        EXPECT_EQ(characters, c.characters) << c.text << " " << c.alignment;
        EXPECT_EQ(cells, c.cells) << c.text << " " << c.alignment;
        // The drawing is clipped to the request's rectangle.
        EXPECT_NE(trace.Text().find("clip.intersect [0,0,250,20]"), std::string::npos);
    }
}

TEST(TextLayout, DigitNetSpacesMoveTheNextCellWithoutUsingACharacter)
{
    const TArial font(10);
    TTraceSurface trace;
    auto request = Request(trace, font, "ABC", {0, 0, 400, 20}, 2.0);
    request.DigitNet = "C1,25\r\nS2,10\r\nC2,25";
    DrawLayoutText(request);
    const auto drawn = TextsOf(trace.Text());
    ASSERT_EQ(drawn.size(), 3u);
    gdi::TNullSurface measure;
    TFontSpec target = font.Handle();
    // 20 x 96 / 72 = 26.67, so the height is -27.
    target.Height = -27; // 10 pt x 2 = 20 pt
    measure.SetFont(target);
    // Cells of 50 pixels at scale 2: A at 0, then 2 x 20 pixels of space, B at 90, C at 140.
    const int32_t starts[] = {0, 90, 140};
    for (size_t i = 0; i < 3; ++i) {
        const int32_t w = measure.TextWidth(std::u16string(1, u"ABC"[i]));
        // Each character is centred in its cell: its start plus half of the room left over, in
        // integer division.
        EXPECT_EQ(drawn[i].X, starts[i] + (50 - w) / 2) << i;
        EXPECT_EQ(drawn[i].Y, 0);
    }
}

// Counts and widths of a net come from the archive: two billion cells must cost a few steps,
// not two billion, and still put each character where it belongs.
TEST(TextLayout, HugeDigitNetCountsCostStepsOfTheTextAndTheNetOnly)
{
    constexpr int32_t kHuge = 2147483647;

    struct TCase
    {
        const char* Name;
        int32_t Alignment;
        std::vector<TrwDigitNetLine> Net;
        std::vector<std::array<int32_t, 3>> Cells; // index, left, right
    };

    const TCase cases[] = {
            {"left: the first cells", 0, {{'C', kHuge, 25}}, {{0, 0, 25}, {1, 25, 50}}},
            {"right: the last cells, all at 0", 1, {{'C', kHuge, 0}}, {{0, 0, 0}, {1, 0, 0}}},
            {"centre: the middle cells", 2, {{'C', kHuge, 0}}, {{0, 0, 0}, {1, 0, 0}}},
            {"huge spaces of width 0 move nothing",
             0,
             {{'S', kHuge, 0}, {'C', 2, 25}},
             {{0, 0, 25}, {1, 25, 50}}},
            {"right: past the rectangle after huge spaces",
             1,
             {{'C', kHuge, 0}, {'S', kHuge, kHuge}, {'C', kHuge, 0}},
             {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The plan is made for two characters of text.
        const TrwDigitNetPlan plan = PlanDigitNet(c.Net, 2, c.Alignment, 1.0, 0, 400);
        std::vector<std::array<int32_t, 3>> cells;
        for (const TrwDigitNetCell& cell : plan.Cells) {
            cells.push_back({static_cast<int32_t>(cell.Index), cell.Left, cell.Right});
        }
        EXPECT_EQ(cells, c.Cells);
        // The work is bounded by the net's lines and the text's characters, never by the cell
        // counts.
        EXPECT_LE(plan.Steps, static_cast<int64_t>(3 * (c.Net.size() + 2 + 1)));
    }

    // Drawn: nothing of a text whose cells lie beyond its rectangle.
    const TArial font(10);
    TTraceSurface trace;
    auto request = Request(trace, font, "AB", {0, 0, 400, 20});
    request.Alignment = 1;
    // The net of the last case, written as text; its cells fall beyond the rectangle, so nothing
    // is drawn.
    request.DigitNet = "C2147483647,0\r\nS2147483647,2147483647\r\nC2147483647,0";
    DrawLayoutText(request);
    EXPECT_TRUE(TextsOf(trace.Text()).empty());
}

TEST(TextLayout, ABadDigitNetLineRaisesTheIntegerConversionError)
{
    const TArial font(10);
    // A non-digit, a missing count or width, and a count that does not fit in 32 bits each fail
    // the conversion.
    for (const char* net : {"C1x,25", "C10,", "C,25", "C10", "S99999999999,1"}) {
        TTraceSurface trace;
        auto request = Request(trace, font, "123", {0, 0, 250, 20});
        request.DigitNet = net;
        try {
            DrawLayoutText(request);
            ADD_FAILURE() << net << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_NE(
                    std::string(e.what()).find("is not a valid integer value"), std::string::npos);
        }
    }
    TTraceSurface trace;
    auto request = Request(trace, font, "1", {0, 0, 250, 20});
    request.DigitNet = "C1x,25";
    EXPECT_THROW(DrawLayoutText(request), EConvertError);
    try {
        DrawLayoutText(request);
    } catch (const EConvertError& e) {
        // The message quotes the piece of the line that failed, not the whole line.
        EXPECT_STREQ(e.what(), "'1x' is not a valid integer value");
    }
}

class WordWrap : public ::testing::Test
{
protected:
    // The measuring surface uses the reference font, so Width is in reference units, the same
    // units that WrapText is given.
    WordWrap() { m_measure.SetFont(ReferenceFont(m_font)); }

    int32_t Width(std::u16string_view text) { return m_measure.TextWidth(text); }

    TArial m_font{10};
    gdi::TNullSurface m_measure;
};

TEST_F(WordWrap, BreaksAfterTheSpaceWhichStaysAtTheLineEnd)
{
    // Room for "abc d" but not for "abc def": the break comes after the space, which stays on the
    // first line.
    EXPECT_EQ(WrapText(m_measure, u"abc def", Width(u"abc d")), u"abc \rdef");
    EXPECT_EQ(WrapText(m_measure, u"abc def", Width(u"abc def")), u"abc def");
    // A word longer than the width stays whole on its own line, with its space.
    EXPECT_EQ(WrapText(m_measure, u"abcdefghij xy", Width(u"abc")), u"abcdefghij \rxy");
    // A single word wider than the width is left whole.
    EXPECT_EQ(WrapText(m_measure, u"abcdefghij", 1), u"abcdefghij");
    // Paragraphs wrap on their own; a final CR is dropped, an empty paragraph stays a line.
    EXPECT_EQ(WrapText(m_measure, u"abc def\r\rxy\r", Width(u"abc d")), u"abc \rdef\r\rxy");
    EXPECT_EQ(WrapText(m_measure, u"", 100), u"");
}

TEST_F(WordWrap, DrawnLinesAndCentredLayoutCountEveryLine)
{
    TTraceSurface trace;
    // Just wide enough at the reference scale for "abc d".
    const int32_t right = static_cast<int32_t>(std::ceil(Width(u"abc d") / kReferenceScale));
    auto request = Request(trace, m_font, "abc def", {0, 0, right, 100});
    request.WordWrap = true;
    DrawLayoutText(request);
    auto drawn = TextsOf(trace.Text());
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].Text, "abc ");
    EXPECT_EQ(drawn[1].Text, "def");
    // Consecutive wrapped lines are exactly one LineHeight apart.
    EXPECT_EQ(drawn[1].Y - drawn[0].Y, request.LineHeight);

    // "A" CR LF "B" centred: the block of two lines is centred in the rectangle.
    trace.Clear();
    auto centred = Request(trace, m_font, "A\r\nB", {0, 0, 100, 100});
    centred.Layout = 1;
    DrawLayoutText(centred);
    drawn = TextsOf(trace.Text());
    ASSERT_EQ(drawn.size(), 2u);
    const int32_t h = m_measure.TextHeight(u"W");
    // The line height is the reference height of "W" scaled down and rounded.
    EXPECT_EQ(centred.LineHeight, static_cast<int32_t>(std::nearbyint(h / kReferenceScale)));
    // The two-line block's height is rounded as a whole, 2h / kReferenceScale, rather than as
    // twice LineHeight.
    EXPECT_EQ(
            drawn[0].Y, (100 - static_cast<int32_t>(std::nearbyint(h * 2 / kReferenceScale))) / 2);
    EXPECT_EQ(drawn[1].Y, drawn[0].Y + centred.LineHeight);

    // Bottom layout and right alignment anchor at the rectangle's bottom right.
    trace.Clear();
    auto bottom = Request(trace, m_font, "A", {10, 10, 110, 110});
    bottom.Layout = 2;
    bottom.Alignment = 1;
    DrawLayoutText(bottom);
    drawn = TextsOf(trace.Text());
    ASSERT_EQ(drawn.size(), 1u);
    // With right alignment the surface is given the rectangle's right edge as the anchor, not the
    // text's start.
    EXPECT_EQ(drawn[0].X, 110);
    EXPECT_EQ(drawn[0].Y, 110 - static_cast<int32_t>(std::nearbyint(h / kReferenceScale)));
    EXPECT_NE(trace.Text().find("align right/top"), std::string::npos);
}

TEST_F(WordWrap, BackgroundIsFilledUnlessItIsNone)
{
    TTraceSurface trace;
    auto request = Request(trace, m_font, "x", {1, 2, 30, 40}, 2.0);
    request.Color = clNone;
    DrawLayoutText(request);
    EXPECT_EQ(trace.Text().find("fill"), std::string::npos);
    trace.Clear();
    request.Color = 0x00FFFF;
    DrawLayoutText(request);
    // At scale 2 the rectangle {1, 2, 30, 40} is filled as [2, 4, 60, 80]; the trace prints TColor
    // 0x00FFFF with its bytes in the other order.
    EXPECT_NE(trace.Text().find("fill [2,4,60,80] copy brush(solid,#FFFF00)"), std::string::npos)
            << trace.Text();
    // The state is restored: the canvas is left as it was found.
    EXPECT_EQ(trace.SaveDepth(), 0);
}

// The same wrapped paragraph drawn at several zooms: the same lines, each character within one
// device pixel of its reference position scaled down.
TEST_F(WordWrap, LineBreaksAndPositionsDoNotDependOnTheScale)
{
    const std::string text =
            "The quick brown fox jumps over the lazy dog while seven wizards quietly hex the "
            "jovial bookkeeper, and the rest of the sentence runs on to fill several lines.";
    const TRect rect{20, 30, 220, 400};
    std::vector<std::string> referenceLines;
    std::vector<TDrawn> reference;
    // The reference scale comes first, so its lines and positions exist before the other scales
    // are compared with them.
    for (double scale : {kReferenceScale, 0.5, 1.0, 1.5, 2.0}) {
        TTraceSurface trace;
        auto request = Request(trace, m_font, text, rect, scale);
        request.WordWrap = true;
        DrawLayoutText(request);
        const auto drawn = TextsOf(trace.Text());
        std::vector<std::string> lines;
        for (const TDrawn& d : drawn) {
            lines.push_back(d.Text);
        }
        if (scale == kReferenceScale) {
            referenceLines = lines;
            reference = drawn;
            ASSERT_GE(lines.size(), 4u);
            continue;
        }
        EXPECT_EQ(lines, referenceLines) << "scale " << scale;
        for (size_t i = 0; i < drawn.size() && i < reference.size(); ++i) {
            // The exact start of each line is the reference X scaled; each character then adds its
            // scaled reference advance.
            double exact = reference[i].X * scale / kReferenceScale;
            double at = drawn[i].X;
            for (size_t c = 0; c < drawn[i].Advances.size(); ++c) {
                EXPECT_LT(std::abs(at - exact), 1.0 + 1e-9)
                        << scale << " line " << i << " char " << c;
                exact += reference[i].Advances[c] * scale / kReferenceScale;
                at += drawn[i].Advances[c];
            }
        }
    }
}

// Pixel probes: the rows holding ink form one band per line at every zoom.
TEST_F(WordWrap, RenderedLinesAreTheSameAtEveryZoom)
{
    const TArial font(14);
    const std::string text = "MANAGEMENT AND OTHER NAMES THAT WRAP OVER MANY LINES IN A NARROW BOX";
    const TRect rect{8, 8, 160, 300};
    size_t expected = 0;
    for (double scale : {kReferenceScale, 0.5, 1.0, 1.5}) {
        // The raster covers the rectangle's right and bottom edges (160, 300) plus a margin, at
        // each scale.
        gdi::TRasterSurface raster(
                static_cast<int32_t>(170 * scale), static_cast<int32_t>(310 * scale));
        auto request = Request(raster, font, text, rect, scale);
        request.WordWrap = true;
        DrawLayoutText(request);
        size_t bands = 0;
        bool inBand = false;
        for (int32_t y = 0; y < raster.Height(); ++y) {
            bool ink = false;
            for (int32_t x = 0; x < raster.Width() && !ink; ++x) {
                ink = raster.PixelColor(x, y) != clWhite;
            }
            // A band is counted where a row with ink follows a row without, so each line of text
            // is one band.
            bands += ink && !inBand ? 1 : 0;
            inBand = ink;
        }
        // The first scale, the reference one, sets the band count that every other scale must
        // match.
        if (expected == 0) {
            expected = bands;
            EXPECT_GE(bands, 4u);
        }
        EXPECT_EQ(bands, expected) << "scale " << scale;
    }
}

} // namespace
} // namespace dav
