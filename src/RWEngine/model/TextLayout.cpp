/*
 * Lays out the text of a placement. The 8-bit text is converted to UTF-16 in the font's code page
 * and each CR LF is collapsed to CR. TTextPainter then either wraps, aligns and draws the text
 * line by line, or spreads it over the cells of a digit net. Text is measured with a font sized
 * for kReferenceScale, and the advances are rescaled for the target, so line breaks do not depend
 * on the zoom. DrawLayoutText and LayoutTextGeometry share the painter; the latter runs it on a
 * scratch surface and records each character's box, mapped back to its index in the converted
 * source text.
 */
#include "RWEngine/model/TextLayout.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwFont.h"
#include "platform/gdi/NullSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace dav {

namespace {

// The line separator inside the layout: each CR LF is first reduced to it, then the text is split
// on it.
constexpr char16_t kCR = u'\r';

// Font heights beyond this many device pixels are drawn at this height: a glyph cannot be
// larger than any page we render, and the rasteriser must not be asked for absurd sizes.
constexpr int64_t kMaxFontPixels = 16384;

// Collapses each CR LF pair to a lone CR; a CR without LF and a lone LF stay as they are, so
// "a\r\nb\rc" gives "a\rb\rc".
std::u16string JoinCrLf(std::u16string text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == kCR && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
    }
    return out;
}

// Splits on every CR and keeps empty parts: "a\r\rb" gives "a", "", "b". A text ending in CR ends
// in an empty part, which callers drop, and an empty text gives one empty part.
std::vector<std::u16string_view> SplitCR(std::u16string_view text)
{
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t cr = text.find(kCR, start);
        if (cr == std::u16string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, cr - start));
        start = cr + 1;
    }
}

int32_t ScaleValue(int32_t v, double scale)
{
    // Each edge of a scaled rectangle is rounded on its own, so a width can differ by one pixel
    // from the rounded scaled width.
    return RoundCoordinate(v * scale);
}

TRect ScaleRectBy(const TRect& r, double scale)
{
    return {ScaleValue(r.Left, scale),
            ScaleValue(r.Top, scale),
            ScaleValue(r.Right, scale),
            ScaleValue(r.Bottom, scale)};
}

// The font of the text at a size in points; heights follow from the size at 96 units per inch,
// halves away from zero.
TFontSpec FontAtSize(const TrwFont& font, int64_t points)
{
    TFontSpec fontSpec = font.Handle();
    // A 12-point font gives -round(12 * 96 / 72) = -16. The clamp keeps a huge scaled size within
    // plus or minus kMaxFontPixels.
    const double height = -std::round(static_cast<double>(points) * 96.0 / 72.0);
    fontSpec.Height = static_cast<int32_t>(
            std::clamp<double>(height, -double(kMaxFontPixels), double(kMaxFontPixels)));
    return fontSpec;
}

int64_t SizeAt(const TrwFont& font, double scale)
{
    // At kReferenceScale a 12-point font is sized 75, which FontAtSize turns into a height of
    // -100.
    return Round64(font.Size() * scale);
}

// A decimal integer as the platform's string-to-integer conversion reads it.
int32_t StrToInt(std::u16string_view text)
{
    // narrow only feeds the error message.
    const std::string narrow = Utf16ToUtf8(text);
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    // Leading spaces and one sign are accepted; the sign is kept apart from the magnitude.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A text with no digits after the spaces and sign is rejected.
    if (i == text.size()) {
        throw EConvertError(Format("'%s' is not a valid integer value", {narrow}));
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        // Any other character, trailing spaces included, is rejected.
        if (text[i] < u'0' || text[i] > u'9') {
            throw EConvertError(Format("'%s' is not a valid integer value", {narrow}));
        }
        value = value * 10 + (text[i] - u'0');
        // The magnitude may reach INT32_MAX + 1 so that "-2147483648" is accepted; the check after
        // the sign rejects the positive 2147483648. Stopping here also keeps a long digit string
        // from overflowing int64_t.
        if (value > int64_t{INT32_MAX} + 1) {
            throw EConvertError(Format("'%s' is not a valid integer value", {narrow}));
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX) {
        throw EConvertError(Format("'%s' is not a valid integer value", {narrow}));
    }
    return static_cast<int32_t>(value);
}

// For each character of JoinCrLf(text), its index in text.
std::vector<size_t> JoinedOrigins(std::u16string_view text)
{
    // For "a\r\nb" this gives [0, 1, 3]: the joined CR stands for both characters of its pair, and
    // b keeps its source index 3.
    std::vector<size_t> origins;
    origins.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        origins.push_back(i);
        if (text[i] == kCR && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
    }
    return origins;
}

class TTextPainter
{
public:
    // With geometry, where each character goes is recorded there as well.
    TTextPainter(
            TrwTextDrawRequest& request,
            IDrawingSurface& canvas,
            TrwTextGeometry* geometry = nullptr)
        : m_request(request)
        , m_canvas(canvas)
        , m_font(*request.Font)
        , m_scale(request.Scale)
        , m_geometry(geometry)
    {}

    void Run()
    {
        // The origins are taken before JoinCrLf, while the CR LF pairs are still there to be
        // counted.
        std::u16string text = LayoutCharacters(m_request.Text, m_font);
        if (m_geometry != nullptr) {
            m_origins = JoinedOrigins(text);
        }
        text = JoinCrLf(std::move(text));
        if (m_geometry != nullptr) {
            // Lines hold no CR, so the n-th character over all lines maps through
            // m_contentOrigins; for "a\r\nb" this is [0, 3].
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] != kCR) {
                    m_contentOrigins.push_back(m_origins[i]);
                }
            }
        }
        // The digit net is always read in code page 1252, whatever the font's character set.
        const std::u16string digitNet = JoinCrLf(CodePageToUtf16(m_request.DigitNet, 1252));

        // The saver spans both drawing paths, so the font, colours, alignment and clip they set
        // are scoped to Run.
        TSurfaceStateSaver saver(m_canvas);
        m_reference = FontAtSize(m_font, SizeAt(m_font, kReferenceScale));
        m_target = FontAtSize(m_font, SizeAt(m_font, m_scale));
        m_canvas.SetFont(m_reference);
        m_canvas.SetTextColor(m_font.Color());
        // The line step comes from the height of "W" in the reference font, scaled to the target:
        // a reference height of 100 at scale 1 gives 16 device pixels. It is written back into the
        // request.
        m_height = m_canvas.TextHeight(u"W");
        m_request.LineHeight = RoundCoordinate(m_height * m_scale / kReferenceScale);
        if (!digitNet.empty()) {
            DrawDigitNet(text, digitNet);
        } else {
            DrawOrdinary(std::move(text));
        }
    }

private:
    void DrawOrdinary(std::u16string text)
    {
        const TRect& rect = m_request.Rect;
        if (m_request.WordWrap) {
            // Wrapping measures with the reference font still selected and the width at the
            // reference scale, so the breaks are the same at every zoom.
            const int32_t width = ScaleValue(rect.Right, kReferenceScale)
                                  - ScaleValue(rect.Left, kReferenceScale);
            text = WrapText(m_canvas, text, width);
        }
        m_canvas.SetFont(m_target);
        const TRect t = ScaleRectBy(rect, m_scale);

        TTextAlign align;
        int32_t x = t.Left;
        // Alignment 1 anchors lines at the right edge and 2 at the middle; any other value aligns
        // left.
        if (m_request.Alignment == 1) {
            x = t.Right;
            align.Horz = THorzAlign::haRight;
        } else if (m_request.Alignment == 2) {
            x = t.Left + (t.Right - t.Left) / 2;
            align.Horz = THorzAlign::haCenter;
        }
        align.Vert = TVertAlign::vaTop;

        // The block counts every CR-separated part, including an empty one after a trailing CR.
        const int64_t lineCount = 1 + std::count(text.begin(), text.end(), kCR);
        const int32_t block =
                RoundCoordinate(m_height * double(lineCount) * m_scale / kReferenceScale);
        int64_t y = t.Top;
        // Layout 1 centres the block and 2 puts it at the bottom. For a top of 0, a bottom of 100
        // and a block of 32, centring starts at 34. A block taller than the rectangle starts above
        // its top.
        if (m_request.Layout == 1) {
            y = t.Top + (int64_t{t.Bottom} - t.Top - block) / 2;
        } else if (m_request.Layout == 2) {
            y = int64_t{t.Bottom} - block;
        }

        if (m_request.Color != clNone) {
            m_canvas.FillSolidRect(t, m_request.Color);
        }
        m_canvas.SetBkMode(TBkMode::bkTransparent);
        m_canvas.SetTextAlign(align);

        const TRect reference = ScaleRectBy(rect, kReferenceScale);
        const auto lines = SplitCR(text);
        // A text ending in CR has no drawn last line.
        const size_t drawn = !text.empty() && text.back() == kCR ? lines.size() - 1 : lines.size();
        const int32_t top = t.Top;
        const int32_t bottom = t.Bottom;
        if (m_geometry != nullptr) {
            m_geometry->Clip = t;
            m_geometry->LineHeight = m_request.LineHeight;
        }
        // Characters of the text before the line, its line breaks left out.
        size_t before = 0;
        for (size_t i = 0; i < drawn; ++i) {
            const std::u16string_view line = lines[i];
            // Lines wholly below the rectangle are clipped away anyway.
            const bool below = y >= bottom && bottom >= top;
            // Without geometry, drawing stops at the first such line. With geometry, the remaining
            // lines are still laid out and marked as not drawn, so every character gets a box.
            if (below && m_geometry == nullptr) {
                break;
            }
            const size_t first = before;
            // before advances even for a line that is then skipped for failing to measure, so
            // later lines keep their source indices.
            before += line.size();
            if (!line.empty()) {
                m_canvas.SetFont(m_reference);
                const TTextMeasure measure = m_canvas.MeasureText(line);
                if (measure.Advances.size() != line.size()) {
                    continue; // nothing measured: no line and no line step
                }
                // y is kept in 64 bits because line steps add up and a line may start above the
                // top; it is clamped only where it is passed on as a coordinate.
                const int32_t at =
                        static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
                // At the reference scale the measured advances are used as they are. Otherwise
                // they are rescaled with the carried rounding and drawn with the target font,
                // clipped to the target rectangle.
                if (m_scale == kReferenceScale) {
                    m_canvas.TextOut(
                            x, at, line, measure.Advances, TTextOutOption::tooClipped, &reference);
                    RecordLine(line, first, i, x, at, align.Horz, measure.Advances, !below);
                } else {
                    const std::vector<int32_t> advances = ScaleAdvances(measure.Advances, m_scale);
                    m_canvas.SetFont(m_target);
                    m_canvas.TextOut(x, at, line, advances, TTextOutOption::tooClipped, &t);
                    RecordLine(line, first, i, x, at, align.Horz, advances, !below);
                }
            }
            y += m_request.LineHeight;
        }
    }

    // Where a drawn line's characters go: from its reference point x by the alignment, as the
    // surfaces place text, each one its advance further. first counts the characters of the
    // text before the line, line breaks left out.
    void RecordLine(
            std::u16string_view line,
            size_t first,
            size_t lineNumber,
            int32_t x,
            int32_t top,
            THorzAlign horz,
            const std::vector<int32_t>& advances,
            bool drawn)
    {
        if (m_geometry == nullptr) {
            return;
        }
        int64_t total = 0;
        for (int32_t a : advances) {
            total += a;
        }
        // x is the surface's anchor: a left line starts there, a right one ends there, a centred
        // one straddles it. With x = 100 and advances summing to 40, a centred line starts at 80
        // and a right one at 60.
        int64_t left = x;
        if (horz == THorzAlign::haCenter) {
            left -= total / 2;
        } else if (horz == THorzAlign::haRight) {
            left -= total;
        }
        const int64_t bottom = int64_t{top} + m_request.LineHeight;
        for (size_t i = 0; i < line.size(); ++i) {
            const int64_t right = left + advances[i];
            TrwTextCharBox box;
            box.Index = ContentOrigin(first + i);
            box.Char = line[i];
            box.Line = static_cast<int32_t>(lineNumber);
            // min and max keep the box ordered when an advance is negative.
            box.Box =
                    TRect{Coordinate(std::min(left, right)),
                          top,
                          Coordinate(std::max(left, right)),
                          Coordinate(bottom)};
            box.Drawn = drawn;
            m_geometry->Chars.push_back(box);
            left = right;
        }
    }

    // The index in the source text of the n-th character of the joined text that is not a CR.
    size_t ContentOrigin(size_t n) const
    {
        // Past the recorded origins, n itself is used.
        return n < m_contentOrigins.size() ? m_contentOrigins[n] : n;
    }

    static int32_t Coordinate(int64_t v)
    {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }

    void DrawDigitNet(const std::u16string& text, const std::u16string& digitNet)
    {
        // Parsing raises EConvertError before anything is drawn when a count or width is not an
        // integer.
        const std::vector<TrwDigitNetLine> net = ParseDigitNet(digitNet);
        m_canvas.SetFont(m_target);
        const TRect t = ScaleRectBy(m_request.Rect, m_scale);
        // The clip is narrowed to the target rectangle so that cells running past it are cut.
        m_canvas.IntersectClipRect(t);

        if (m_request.Color != clNone) {
            m_canvas.FillSolidRect(t, m_request.Color);
        }
        m_canvas.SetBkMode(TBkMode::bkTransparent);
        // The joined text's length counts its CR characters, which take cells like any other
        // character.
        const TrwDigitNetPlan plan = PlanDigitNet(
                net,
                static_cast<int64_t>(text.size()),
                m_request.Alignment,
                m_scale,
                t.Left,
                t.Right);
        for (const TrwDigitNetCell& cell : plan.Cells) {
            // Each character is centred in its cell across the full height of the rectangle.
            m_canvas.DrawCenteredChar(text[cell.Index], {cell.Left, t.Top, cell.Right, t.Bottom});
        }
        if (m_geometry != nullptr) {
            m_geometry->Clip = t;
            m_geometry->LineHeight = m_request.LineHeight;
            for (const TrwDigitNetCell& cell : plan.Cells) {
                TrwTextCharBox box;
                box.Index = cell.Index < m_origins.size() ? m_origins[cell.Index] : cell.Index;
                box.Char = text[cell.Index];
                box.Box = {
                        cell.Left,
                        t.Top,
                        cell.Right,
                        Coordinate(int64_t{t.Top} + m_request.LineHeight)};
                m_geometry->Chars.push_back(box);
            }
        }
    }

    TrwTextDrawRequest& m_request;
    IDrawingSurface& m_canvas;
    const TrwFont& m_font;
    double m_scale;
    // The reference font is used for measuring and the target font for drawing at m_scale.
    TFontSpec m_reference;
    TFontSpec m_target;
    // Height of "W" in the reference font, in reference pixels.
    int32_t m_height = 0;

    TrwTextGeometry* m_geometry;
    // With geometry only: for each character of the joined text its index in the source text,
    // and the same for the joined text's characters other than CR (those the lines hold).
    std::vector<size_t> m_origins;
    std::vector<size_t> m_contentOrigins;
};

} // namespace

TrwDigitNetPlan PlanDigitNet(
        const std::vector<TrwDigitNetLine>& net,
        int64_t length,
        int32_t alignment,
        double scale,
        int32_t left,
        int32_t right)
{
    // Only 'C' lines hold cells; 'S' lines are gaps between them.
    int64_t cells = 0;
    for (const TrwDigitNetLine& line : net) {
        if (line.Kind == 'C') {
            cells += line.Count;
        }
    }
    // p: the next character (from 1); c: the first cell used (from 1); e: the last one.
    int64_t p = 1, c = 1, e = 0;
    // Right alignment fills the last cells, dropping the first characters of a longer text: 3
    // characters in 5 cells use cells 3 to 5, and 7 characters start at character 3. Centring
    // splits the surplus with the odd one after: 3 characters in 6 cells use cells 2 to 4, and 8
    // in 5 use characters 2 to 6.
    switch (alignment) {
    case 1:
        if (length > cells) {
            p = length - cells + 1;
            e = cells;
        } else {
            c = cells - length + 1;
            e = cells;
        }
        break;
    case 2:
        if (length > cells) {
            p = (length - cells) / 2 + 1;
            e = cells;
        } else {
            c = (cells - length) / 2 + 1;
            e = c + length - 1;
        }
        break;
    // Left alignment uses the first cells; characters past the last cell are dropped.
    default:
        e = std::min(length, cells);
        break;
    }

    TrwDigitNetPlan plan;
    int64_t x = left;
    int64_t k = 1;
    // Positions are held within 2^40 either way so repeated steps stay bounded, and column narrows
    // them to int32_t for the cells.
    auto clampX = [](int64_t v) {
        return std::clamp<int64_t>(v, -int64_t{1} << 40, int64_t{1} << 40);
    };
    auto column = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    for (const TrwDigitNetLine& line : net) {
        ++plan.Steps;
        // Each line's width in device pixels is rounded once, so every cell or space of the line
        // has the same width.
        const int64_t step = Round64(line.Width * scale);
        if (line.Kind == 'S') {
            // A negative space count moves nothing.
            x = clampX(x + step * std::max<int64_t>(line.Count, 0));
            continue;
        }
        int64_t remaining = line.Count;
        while (remaining > 0) {
            ++plan.Steps;
            // The plan ends when the characters, the used cells or the room before right run out.
            // A cell starting before right is kept whole even if it crosses it.
            if (p > length || k > e || x >= right) {
                return plan;
            }
            if (k < c) {
                // Cells before the first used one: skipped in one step.
                const int64_t skip = std::min(remaining, c - k);
                x = clampX(x + step * skip);
                k += skip;
                remaining -= skip;
                continue;
            }
            // Index counts from 0 while p counts from 1.
            plan.Cells.push_back({static_cast<size_t>(p - 1), column(x), column(x + step)});
            ++p;
            x = clampX(x + step);
            ++k;
            --remaining;
        }
    }
    return plan;
}

std::vector<TrwDigitNetLine> ParseDigitNet(std::u16string_view lines)
{
    std::vector<TrwDigitNetLine> net;
    for (const std::u16string_view line : SplitCR(lines)) {
        // Empty lines and lines of other kinds are skipped.
        if (line.empty() || (line[0] != u'C' && line[0] != u'S')) {
            continue;
        }
        // The count is what lies between the kind letter and the first comma, and the width is
        // what follows it: "C10,50" is 10 cells of 50 page units.
        const size_t comma = line.find(u',');
        TrwDigitNetLine item;
        item.Kind = static_cast<char>(line[0]);
        if (comma == std::u16string_view::npos) {
            item.Count = StrToInt(line.substr(1));
            item.Width = StrToInt(u"");
        } else {
            item.Count = StrToInt(line.substr(1, comma - 1));
            item.Width = StrToInt(line.substr(comma + 1));
        }
        net.push_back(item);
    }
    return net;
}

std::u16string WrapText(IDrawingSurface& canvas, std::u16string_view text, int32_t width)
{
    std::vector<std::u16string_view> paragraphs = SplitCR(text);
    if (!text.empty() && text.back() == kCR) {
        paragraphs.pop_back(); // a final CR only ends the last paragraph
    }
    std::u16string out;
    bool first = true;
    auto append = [&](std::u16string_view line) {
        if (!first) {
            out += kCR;
        }
        out += line;
        first = false;
    };
    for (std::u16string_view rest : paragraphs) {
        if (rest.empty()) {
            append(rest); // an empty paragraph stays an empty line
            continue;
        }
        while (!rest.empty()) {
            // Fit is how many leading characters fit in the width. A negative width is measured as
            // 0, and a negative answer is read as 0.
            const size_t fit = static_cast<size_t>(
                    std::max(canvas.MeasureText(rest, std::max(width, 0)).Fit, 0));
            size_t length = rest.size();
            // A rest that fits wholly becomes one line.
            if (fit < rest.size()) {
                // Back from character fit (1-based) to a space, kept at the line's end.
                size_t space = std::u16string_view::npos;
                if (fit > 0) {
                    space = rest.substr(0, fit).rfind(u' ');
                }
                // With fit 4 in "ab cd ef", the space at 2 gives the line "ab ". Without such a
                // space the line runs to the next space, so with fit 3 "abcdef gh" gives "abcdef
                // ".
                if (space != std::u16string_view::npos) {
                    length = space + 1;
                } else {
                    const size_t next = rest.find(u' ', fit);
                    length = next == std::u16string_view::npos ? rest.size() : next + 1;
                }
            }
            append(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    return out;
}

std::u16string LayoutCharacters(std::string_view text, const TrwFont& font)
{
    // The font's charset chooses the code page of the conversion.
    return CodePageToUtf16(text, CharsetToCodePage(font.Charset()));
}

std::vector<int32_t> ScaleAdvances(const std::vector<int32_t>& reference, double scale)
{
    std::vector<int32_t> out(reference.size());
    // Each whole part is truncated and its remainder carried, so the rounding error does not add
    // up along the line; only the last is rounded. Reference advances [10, 10, 10] at scale 1 give
    // 1.6 to 1 (carry 0.6), 2.2 to 2 (carry 0.2), then 1.8 rounded to 2: [1, 2, 2].
    double carry = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const double v = reference[i] * scale / kReferenceScale + carry;
        const double whole = std::trunc(v);
        carry = v - whole;
        out[i] = i + 1 == reference.size() ? RoundCoordinate(v) : RoundCoordinate(whole);
    }
    return out;
}

void DrawLayoutText(TrwTextDrawRequest& request)
{
    if (request.Font == nullptr) {
        throw EAssertionFailed("A text is drawn without a font");
    }
    // With no canvas, a scratch surface owned here is measured on and drawn to until Run ends;
    // LineHeight is still written back.
    std::unique_ptr<gdi::TNullSurface> scratch;
    IDrawingSurface* canvas = request.Canvas;
    if (canvas == nullptr) {
        scratch = std::make_unique<gdi::TNullSurface>();
        canvas = scratch.get();
    }
    TTextPainter(request, *canvas).Run();
}

TrwTextGeometry LayoutTextGeometry(const TrwTextDrawRequest& request)
{
    if (request.Font == nullptr) {
        throw EAssertionFailed("A text is laid out without a font");
    }
    // The request is copied, so the caller's Canvas and LineHeight are left as they were.
    TrwTextDrawRequest measured = request;
    gdi::TNullSurface scratch;
    measured.Canvas = &scratch;
    TrwTextGeometry geometry;
    TTextPainter(measured, scratch, &geometry).Run();
    return geometry;
}

} // namespace dav
