// Where the text layout draws each character: checked against the drawing itself (the trace of
// the text calls and the raster's ink), and the characters' indices in the placement's text.

#include "QvClasses/CodePage.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwFont.h"
#include "TraceTexts.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace dav {
namespace {

struct TFont : TrwFont
{
    TFont(const char* name, int32_t points, uint8_t charset = 1)
    {
        SetName(name);
        SetSize(points);
        SetCharset(charset);
    }
};

TrwTextDrawRequest Request(
        const TrwFont& font, const std::string& text, TRect rect, double scale, int32_t align)
{
    TrwTextDrawRequest r;
    r.Font = &font;
    r.Text = text;
    r.Rect = rect;
    r.Scale = scale;
    r.Alignment = align;
    r.Color = clNone;
    return r;
}

// The characters of one line of a geometry.
std::vector<TrwTextCharBox> LineOf(const TrwTextGeometry& g, int32_t line)
{
    std::vector<TrwTextCharBox> out;
    std::copy_if(g.Chars.begin(), g.Chars.end(), std::back_inserter(out), [&](const auto& c) {
        return c.Line == line;
    });
    return out;
}

// Every drawn line of the trace, in order, is a line of the geometry with the same characters;
// its first character starts where the surfaces put an aligned text (the reference point, less
// the whole advance for right alignment, less half of it, truncated, for centred text); each box
// is as wide as the drawn advance and as high as the line step.
TEST(TextGeometry, CharactersSitWhereTheDrawnTextCallsPutThem)
{
    const TFont arial("Arial", 10);
    const TFont courier("Courier New", 9);
    const std::string text = "Gross pay total 1,234.56\r\nNet pay and a few more words to wrap";
    const std::vector<const TrwFont*> fonts{&arial, &courier};
    for (const TrwFont* font : fonts) {
        for (int32_t align : {0, 1, 2}) {
            for (int32_t layout : {0, 1, 2}) {
                for (double scale : {1.0, 1.5, kReferenceScale, 0.37, 2.4}) {
                    SCOPED_TRACE(
                            "align " + std::to_string(align) + " layout " + std::to_string(layout)
                            + " scale " + std::to_string(scale));
                    gdi::TTraceSurface trace;
                    auto request = Request(*font, text, {13, 21, 160, 130}, scale, align);
                    request.Layout = layout;
                    request.WordWrap = true;
                    request.Canvas = &trace;
                    DrawLayoutText(request);
                    const auto drawn = testing::TraceTexts(trace.Text());
                    ASSERT_GE(drawn.size(), 3u);

                    const TrwTextGeometry g = LayoutTextGeometry(request);
                    EXPECT_EQ(g.LineHeight, request.LineHeight);
                    std::vector<int32_t> lines;
                    for (const auto& c : g.Chars) {
                        if (lines.empty() || lines.back() != c.Line) {
                            lines.push_back(c.Line);
                        }
                    }
                    ASSERT_EQ(lines.size(), drawn.size());
                    for (size_t i = 0; i < drawn.size(); ++i) {
                        const testing::TTraceText& d = drawn[i];
                        const auto chars = LineOf(g, lines[i]);
                        const std::u16string drawnText = Utf8ToUtf16(d.Text);
                        ASSERT_EQ(chars.size(), drawnText.size());
                        int64_t total = 0;
                        for (int32_t a : d.Advances) {
                            total += a;
                        }
                        int64_t left = d.X;
                        if (d.Align == "right") {
                            left -= total;
                        } else if (d.Align == "center") {
                            left -= total / 2;
                        }
                        for (size_t k = 0; k < chars.size(); ++k) {
                            EXPECT_EQ(chars[k].Char, drawnText[k]);
                            EXPECT_EQ(chars[k].Box.Left, left) << "line " << i << " char " << k;
                            EXPECT_EQ(chars[k].Box.Width(), d.Advances[k]);
                            EXPECT_EQ(chars[k].Box.Top, d.Y);
                            EXPECT_EQ(chars[k].Box.Height(), request.LineHeight);
                            EXPECT_TRUE(chars[k].Drawn);
                            left += d.Advances[k];
                        }
                    }
                    const TRect t{
                            static_cast<int32_t>(std::nearbyint(13 * scale)),
                            static_cast<int32_t>(std::nearbyint(21 * scale)),
                            static_cast<int32_t>(std::nearbyint(160 * scale)),
                            static_cast<int32_t>(std::nearbyint(130 * scale))};
                    EXPECT_EQ(g.Clip.Left, t.Left);
                    EXPECT_EQ(g.Clip.Top, t.Top);
                    EXPECT_EQ(g.Clip.Right, t.Right);
                    EXPECT_EQ(g.Clip.Bottom, t.Bottom);
                }
            }
        }
    }
}

// The raster's ink, as a peer of the trace: every visible character other than a space has ink
// in its box, and no ink lies outside the boxes (a pixel of antialiasing and overhang aside).
TEST(TextGeometry, TheRastersInkLiesInTheCharacterBoxes)
{
    const TFont arial("Arial", 10);
    const TFont courier("Courier New", 9);

    struct TCase
    {
        const TrwFont* Font;
        int32_t Align;
        double Scale;
        std::string Text;
    };

    const TCase cases[] = {
            {&courier, 1, 2.0, "1,234,567.89"},
            {&courier, 0, 1.0, "M\xFCller, Anna"},
            {&arial, 2, 1.5, "Payroll Register"},
            {&arial, 1, 3.0, "Illicit jig"},
            {&arial, 0, 0.75, "Department total"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TRect rect{10, 10, 200, 40};
        const int32_t w = static_cast<int32_t>(std::ceil(220 * c.Scale));
        const int32_t h = static_cast<int32_t>(std::ceil(60 * c.Scale));
        gdi::TRasterSurface raster(w, h);
        auto request = Request(*c.Font, c.Text, rect, c.Scale, c.Align);
        request.Canvas = &raster;
        DrawLayoutText(request);
        const TrwTextGeometry g = LayoutTextGeometry(request);
        ASSERT_EQ(g.Chars.size(), c.Text.size());

        auto ink = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= w || y >= h) {
                return false;
            }
            const TColor p = raster.PixelColor(x, y);
            return (p & 0xFF) < 0xA0 || ((p >> 8) & 0xFF) < 0xA0 || ((p >> 16) & 0xFF) < 0xA0;
        };
        for (const TrwTextCharBox& ch : g.Chars) {
            if (ch.Char == u' ' || ch.Char == u',' || ch.Char == u'.') {
                continue;
            }
            bool any = false;
            for (int32_t y = ch.Box.Top; y < ch.Box.Bottom && !any; ++y) {
                for (int32_t x = ch.Box.Left; x < ch.Box.Right && !any; ++x) {
                    any = ink(x, y);
                }
            }
            EXPECT_TRUE(any) << "no ink for '" << char(ch.Char) << "' at " << ch.Box.Left;
        }
        const int32_t slack = 1 + static_cast<int32_t>(c.Scale);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                if (!ink(x, y)) {
                    continue;
                }
                const bool inside =
                        std::any_of(g.Chars.begin(), g.Chars.end(), [&](const TrwTextCharBox& ch) {
                            return x >= ch.Box.Left - slack && x < ch.Box.Right + slack
                                   && y >= ch.Box.Top - 1 && y < ch.Box.Bottom + 1;
                        });
                ASSERT_TRUE(inside) << "ink outside the boxes at " << x << "," << y;
            }
        }
    }
}

TEST(TextGeometry, IndicesNameTheCharactersOfTheSourceText)
{
    const TFont arial("Arial", 10);
    auto chars = [](const TrwTextGeometry& g) {
        std::vector<std::pair<size_t, int32_t>> out; // index, line
        for (const auto& c : g.Chars) {
            out.emplace_back(c.Index, c.Line);
        }
        return out;
    };
    using TList = std::vector<std::pair<size_t, int32_t>>;

    // CR LF is two characters of the source; the lines hold neither.
    auto g = LayoutTextGeometry(Request(arial, "ab\r\ncd", {0, 0, 200, 100}, 1.0, 0));
    EXPECT_EQ(chars(g), (TList{{0, 0}, {1, 0}, {4, 1}, {5, 1}}));
    // An empty line is a line without characters; a lone CR ends a line too.
    g = LayoutTextGeometry(Request(arial, "a\r\rb\r\nc", {0, 0, 200, 100}, 1.0, 0));
    EXPECT_EQ(chars(g), (TList{{0, 0}, {3, 2}, {6, 3}}));

    // Wrapping breaks after the space, which stays on the first line.
    gdi::TRasterSurface measure(10, 10);
    TFontSpec reference = arial.Handle();
    reference.Height = -83;
    measure.SetFont(reference);
    const int32_t right =
            static_cast<int32_t>(std::ceil(measure.TextWidth(u"abc d") / kReferenceScale));
    auto wrapped = Request(arial, "abc def\r\nxy", {0, 0, right, 200}, 1.0, 0);
    wrapped.WordWrap = true;
    g = LayoutTextGeometry(wrapped);
    EXPECT_EQ(
            chars(g),
            (TList{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {9, 2}, {10, 2}}));

    // A right-aligned digit net: three characters in the last three of ten cells of 25.
    auto net = Request(arial, "123", {0, 0, 250, 20}, 1.0, 1);
    net.DigitNet = "C10,25";
    g = LayoutTextGeometry(net);
    ASSERT_EQ(g.Chars.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.Chars[i].Index, i);
        EXPECT_EQ(g.Chars[i].Char, u"123"[i]);
        EXPECT_EQ(g.Chars[i].Box.Left, 175 + 25 * static_cast<int32_t>(i));
        EXPECT_EQ(g.Chars[i].Box.Right, 200 + 25 * static_cast<int32_t>(i));
    }
    // Characters come from the font's character set: byte C0 is a Cyrillic A in 1251.
    const TFont cyrillic("Arial", 10, 204);
    g = LayoutTextGeometry(Request(cyrillic, "\xC0\xE1", {0, 0, 200, 20}, 1.0, 0));
    ASSERT_EQ(g.Chars.size(), 2u);
    EXPECT_EQ(g.Chars[0].Char, u'\u0410');
    EXPECT_EQ(g.Chars[1].Char, u'\u0431');
    EXPECT_EQ(LayoutCharacters("\xC0\xE1", cyrillic), u"\u0410\u0431");
}

TEST(TextGeometry, LinesBelowTheRectangleAreNotDrawn)
{
    const TFont arial("Arial", 10);
    // Room for one line of three.
    const auto g = LayoutTextGeometry(Request(arial, "one\rtwo\rsix", {0, 0, 200, 14}, 2.0, 0));
    ASSERT_EQ(g.Chars.size(), 9u);
    for (const TrwTextCharBox& c : g.Chars) {
        EXPECT_EQ(c.Drawn, c.Line == 0) << char(c.Char);
        EXPECT_EQ(c.Visible(g.Clip), c.Line == 0) << char(c.Char);
    }
    EXPECT_GT(g.Chars[3].Box.Top, g.Chars[0].Box.Top);

    // A character pushed out of the rectangle sideways is drawn but clipped away.
    const auto wide = LayoutTextGeometry(Request(arial, "WWWWWWWWWW", {0, 0, 30, 20}, 1.0, 0));
    EXPECT_TRUE(wide.Chars.front().Visible(wide.Clip));
    EXPECT_TRUE(wide.Chars.back().Drawn);
    EXPECT_FALSE(wide.Chars.back().Visible(wide.Clip));
}

} // namespace
} // namespace dav
