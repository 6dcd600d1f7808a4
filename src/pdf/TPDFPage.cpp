/*
 * Builds one page's content stream as text operators and tracks the state that stream depends on:
 * save depth, dash pattern, whether a text object is open, the current font, the text matrix, and
 * the fonts, images and patterns the page uses. Device-unit inputs are divided by m_deviceFactor
 * (resolution over 72) to give points, while the Pt methods take points directly. Short lines go
 * straight into a block through BeginLine and EndLine, and FlushBlock runs before m_content is
 * read or cut. Text must be shown inside BeginText and EndText with a font set, and size changes
 * are refused once drawing has started.
 */
#include "pdf/TPDFPage.h"

#include "QvClasses/Rounding.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/PDFGeometry.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dav {

namespace {

// Metafile canvases use 96 pixels per inch, so a 612-point-wide page gives 612 * 96 / 72 = 816
// pixels.
constexpr int kScreenPixelsPerInch = 96;

// One or a few content lines written straight into the page's block (TPDFPage::BeginLine): page
// content is mostly short lines of numbers, and copying each line again was much of their cost.
class TContentLine
{
public:
    // Writing starts at the given address, and the caller hands the final End() to EndLine.
    explicit TContentLine(char* at)
        : m_end(at)
    {}

    // Writes the number in PDF form followed by one space, so operands chain straight into an
    // operator.
    TContentLine& Number(double value)
    {
        m_end = WritePDFNumber(m_end, value);
        *m_end++ = ' ';
        return *this;
    }

    // Copies a literal without its terminating zero, which N counts: "Tf\r\n" has N = 5 and copies
    // 4 bytes.
    template <size_t N>
    TContentLine& Text(const char (&text)[N])
    {
        std::memcpy(m_end, text, N - 1);
        m_end += N - 1;
        return *this;
    }

    // Operators are a few letters: a short loop beats a call to memcpy.
    TContentLine& Text(std::string_view text)
    {
        for (const char c : text) {
            *m_end++ = c;
        }
        return *this;
    }

    // First byte past what has been written.
    char* End() const { return m_end; }

private:
    char* m_end;
};

// Portrait width and height in points; entry 0 of kPageSizes is a placeholder so that codes index
// the table directly, e.g. code 1 is 612 by 792.
struct TSizeEntry
{
    int Width;
    int Height;
};

// Page size codes 1..19.
constexpr TSizeEntry kPageSizes[20] = {
        {0, 0},     {612, 792},  {595, 842}, {842, 1190}, {612, 1008}, {516, 728},  {459, 649},
        {595, 792}, {728, 1031}, {419, 595}, {612, 936},  {522, 756},  {728, 1031}, {499, 708},
        {323, 459}, {312, 623},  {279, 540}, {279, 639},  {297, 684},  {324, 747}};

} // namespace

// Takes a new object number at once and opens the content with q. A resolution of 96 gives a
// device factor of 96 / 72 = 1.333.
TPDFPage::TPDFPage(TPDFDocument& document, bool isForm)
    : m_document(document)
    , m_isForm(isForm)
    , m_objectNumber(document.NewObjectNumber())
    , m_resolution(document.Resolution())
    , m_deviceFactor(static_cast<double>(document.Resolution()) / 72.0)
{
    AppendLiteral("q\r\n");
}

TPDFPage::~TPDFPage() = default;

void TPDFPage::AppendLine(std::string_view line)
{
    Append(line);
    AppendLiteral("\r\n");
}

void TPDFPage::AppendContent(std::string_view lines)
{
    Append(lines);
}

// Cuts everything from position to the end out of the content and returns it, after flushing the
// block so that pending lines are included. A position at or past the end returns an empty string
// and leaves the content unchanged.
std::string TPDFPage::TakeContentFrom(size_t position)
{
    FlushBlock();
    if (position >= m_content.size()) {
        return {};
    }
    std::string tail = m_content.substr(position);
    m_content.resize(position);
    return tail;
}

// Writes each operand in WritePDFNumber's form followed by a space, then the operator and CRLF.
void TPDFPage::Operator(std::initializer_list<double> operands, std::string_view op)
{
    // Six operands at most, a short operator: within the room of a line.
    TContentLine line(BeginLine());
    for (const double value : operands) {
        line.Number(value);
    }
    EndLine(line.Text(op).Text("\r\n").End());
}

void TPDFPage::CheckNotInText() const
{
    if (m_inText) {
        throw TPDFException("Text object inited");
    }
}

void TPDFPage::CheckInText() const
{
    if (!m_inText) {
        throw TPDFException("Text object not inited");
    }
}

void TPDFPage::CheckFont() const
{
    if (!m_fontSet) {
        throw TPDFException("Active font not setting");
    }
}

// Size and orientation may change only while m_drawingStarted is false.
void TPDFPage::CheckSetup() const
{
    if (m_drawingStarted) {
        throw TPDFException("Page in progress");
    }
}

// Keeps the canvas in step with the page size, unless m_canvasTaken is set.
void TPDFPage::ResizeMetafile()
{
    if (m_metafile && !m_canvasTaken) {
        m_metafile->Resize(
                Round(m_width * kScreenPixelsPerInch / 72.0),
                Round(m_height * kScreenPixelsPerInch / 72.0));
    }
}

// Codes 1 to 19 take a size from the table. Code 0 keeps the current sides but marks the size as
// custom, and any other code changes nothing. The orientation is reapplied in every case, e.g.
// code 2 in landscape turns 595x842 into 842x595.
void TPDFPage::SetPageSize(int code)
{
    CheckSetup();
    if (code > 0 && code < 20) {
        m_width = kPageSizes[code].Width;
        m_height = kPageSizes[code].Height;
        m_pageSize = code;
    } else if (code == 0) {
        m_pageSize = 0;
    }
    SetOrientation(m_orientation);
    ResizeMetafile();
}

// Orientation 0 is portrait; width and height are swapped whenever their order disagrees with the
// chosen orientation.
void TPDFPage::SetOrientation(int orientation)
{
    CheckSetup();
    m_orientation = orientation;
    if ((orientation == 0 && m_height < m_width) || (orientation != 0 && m_width < m_height)) {
        std::swap(m_width, m_height);
    }
}

// Converts device units to points: at resolution 144, 288 units give 288 / 2 = 144 points. A
// custom width clears the size code.
void TPDFPage::SetWidth(double deviceUnits)
{
    CheckSetup();
    m_width = Round(deviceUnits / m_deviceFactor);
    m_pageSize = 0;
    ResizeMetafile();
}

void TPDFPage::SetHeight(double deviceUnits)
{
    CheckSetup();
    m_height = Round(deviceUnits / m_deviceFactor);
    m_pageSize = 0;
    ResizeMetafile();
}

// Throws if a canvas already exists; when the document offers no metafile factory, no canvas is
// made.
void TPDFPage::CreateCanvas()
{
    if (m_metafile) {
        throw TPDFException("Canvas for this page already created");
    }
    const auto& services = m_document.MetafileServices();
    if (services.CreateMetafile) {
        m_metafile = services.CreateMetafile(
                Round(m_width * kScreenPixelsPerInch / 72.0),
                Round(m_height * kScreenPixelsPerInch / 72.0));
    }
}

// Translates the finished metafile into operators on this page. The current content is moved aside
// and the translator writes into an empty content. The earlier content then follows the canvas
// part when m_canvasFirst is set, or precedes it otherwise. A drawing size under one unit on
// either side drops the metafile without output.
void TPDFPage::CloseCanvas()
{
    if (!m_metafile) {
        return;
    }
    std::string bytes = m_metafile->Finish();
    const auto& services = m_document.MetafileServices();
    if (services.CreateTranslator) {
        std::unique_ptr<IPDFMetafileTranslator> translator =
                services.CreateTranslator(*this, std::move(bytes));
        const TSize size = translator->DrawingSize();
        if (size.cx >= 1 && size.cy >= 1) {
            // Pending block lines must reach m_content before it is moved aside, or they would end
            // up in the canvas part.
            FlushBlock();
            std::string earlier = std::move(m_content);
            m_content.clear();
            translator->Translate(*this);
            FlushBlock();
            if (m_canvasFirst) {
                m_content += "\r\n";
                m_content += earlier;
            } else {
                m_content = earlier + m_content;
            }
        }
    }
    m_metafile.reset();
    m_canvasTaken = false;
}

// Each save pushes the current dash pattern so that GRestore can bring it back, matching what Q
// restores.
void TPDFPage::GSave()
{
    AppendLiteral("q\r\n");
    ++m_depth;
    m_savedDashes.push_back(m_dash);
}

// At a depth of 1 nothing is written and the depth and dash stay as they are.
void TPDFPage::GRestore()
{
    if (m_depth != 1) {
        AppendLiteral("Q\r\n");
        --m_depth;
        // The dash pattern is part of the graphics state "Q" brings back.
        if (!m_savedDashes.empty()) {
            m_dash = std::move(m_savedDashes.back());
            m_savedDashes.pop_back();
        }
    }
}

void TPDFPage::Concat(double a, double b, double c, double d, double e, double f)
{
    CheckNotInText();
    Operator({a, b, c, d, e, f}, "cm");
}

void TPDFPage::Translate(double x, double y)
{
    Concat(1, 0, 0, 1, x, y);
}

// Rotation matrix [cos sin -sin cos]: 90 degrees gives about 0 1 -1 0 0 0 cm.
void TPDFPage::Rotate(double degrees)
{
    const double r = Radians(degrees);
    Concat(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
}

void TPDFPage::MoveToPt(double x, double y)
{
    CheckNotInText();
    Operator({x, y}, "m");
}

void TPDFPage::LineToPt(double x, double y)
{
    CheckNotInText();
    Operator({x, y}, "l");
}

void TPDFPage::CurveToPt(double x1, double y1, double x2, double y2, double x3, double y3)
{
    CheckNotInText();
    Operator({x1, y1, x2, y2, x3, y3}, "c");
}

void TPDFPage::RectanglePt(double x, double y, double w, double h)
{
    CheckNotInText();
    Operator({x, y, w, h}, "re");
}

// Takes device coordinates with the corners in any order. It ends any open path with n, adds the
// rectangle, and clips to it with W n. The height is ToPointsY(y2) minus ToPointsY(y1), so its
// sign follows ToPointsY's direction.
void TPDFPage::ClipRectangle(double x1, double y1, double x2, double y2)
{
    CheckNotInText();
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    const double top = ToPointsY(y1);
    EndLine(TContentLine(BeginLine())
                    .Text("n\r\n")
                    .Number(ToPointsX(x1))
                    .Number(top)
                    .Number((x2 - x1) / m_deviceFactor)
                    .Number(ToPointsY(y2) - top)
                    .Text("re\r\nW\r\nn\r\n")
                    .End());
}

void TPDFPage::ClosePath()
{
    CheckNotInText();
    AppendLiteral("h\r\n");
}

void TPDFPage::NewPath()
{
    CheckNotInText();
    AppendLiteral("n\r\n");
}

void TPDFPage::Fill()
{
    CheckNotInText();
    AppendLiteral("f\r\n");
}

void TPDFPage::EoFill()
{
    CheckNotInText();
    AppendLiteral("f*\r\n");
}

void TPDFPage::Stroke()
{
    CheckNotInText();
    AppendLiteral("S\r\n");
}

void TPDFPage::FillAndStroke()
{
    CheckNotInText();
    AppendLiteral("B\r\n");
}

void TPDFPage::EoFillAndStroke()
{
    CheckNotInText();
    AppendLiteral("B*\r\n");
}

void TPDFPage::Clip()
{
    AppendLiteral("W\r\n");
}

void TPDFPage::EoClip()
{
    AppendLiteral("W*\r\n");
}

void TPDFPage::SetLineWidth(double deviceUnits)
{
    Operator({deviceUnits / m_deviceFactor}, "w");
}

// A repeat of the current pattern writes nothing. The pattern is a ready PDF dash array and phase,
// such as "[] 0" for a solid line.
void TPDFPage::SetDash(const std::string& pattern)
{
    if (pattern != m_dash) {
        AppendLine(pattern + " d");
        m_dash = pattern;
    }
}

void TPDFPage::NoDash()
{
    SetDash("[] 0");
}

void TPDFPage::SetRGBFillColor(double r, double g, double b)
{
    Operator({r, g, b}, "rg");
}

void TPDFPage::SetRGBStrokeColor(double r, double g, double b)
{
    Operator({r, g, b}, "RG");
}

// Each distinct pattern is kept once, and its index in m_patterns names the resource, so the first
// is /P0 and a repeat reuses its name.
void TPDFPage::SetPatternFill(const TPDFTilePattern& pattern)
{
    auto it = std::find(m_patterns.begin(), m_patterns.end(), pattern);
    if (it == m_patterns.end()) {
        it = m_patterns.insert(it, pattern);
    }
    AppendLine("/Pattern cs /P" + IntToPDF(it - m_patterns.begin()) + " scn");
}

// Italic emulation slants the text matrix by 7 degrees, giving c = tan 7° ≈ 0.123.
void TPDFPage::ApplyItalic()
{
    if (m_emulateItalic) {
        ConcatTextMatrix({1, 0, std::tan(Radians(7)), 1, 0, 0});
    } else {
        ConcatTextMatrix({});
    }
}

// Resets the tracked matrix and angle to match a fresh BT, then reapplies the slant when a font
// already set needs emulated italic.
void TPDFPage::BeginText()
{
    if (m_inText) {
        throw TPDFException("Cannot begin text object twice");
    }
    AppendLiteral("BT\r\n");
    m_inText = true;
    m_textMatrix = {};
    m_textAngle = 0;
    if (m_fontSet && m_emulateItalic) {
        ApplyItalic();
    }
}

void TPDFPage::EndText()
{
    AppendLiteral("ET\r\n");
    m_inText = false;
}

TPDFFont* TPDFPage::ActiveFont() const
{
    return m_fontIndex < 0 ? nullptr : &m_document.Fonts()[static_cast<size_t>(m_fontIndex)];
}

// Works inside or outside a text object; outside, it wraps the Tf in its own BT/ET pair. It writes
// /Name size Tf and lists the font on the page once. It also decides emulation: standard fonts
// never emulate, and other fonts emulate bold or italic only when it is requested but the found
// face lacks it.
void TPDFPage::SetActiveFont(const std::string& faceName, int style, int charset, double size)
{
    const bool opened = !m_inText;
    if (opened) {
        AppendLiteral("BT\r\n");
        m_inText = true;
    }
    TPDFFonts& fonts = m_document.Fonts();
    // The font list answers the same font for the same request, so a repeated one is not
    // looked up again.
    int index = m_lastFontIndex;
    if (index < 0 || style != m_lastFontStyle || charset != m_lastFontCharset
        || faceName != m_lastFontFace) {
        fonts.FindOrAddFont(faceName, style, charset);
        index = fonts.CurrentIndex();
        if (std::find(m_fonts.begin(), m_fonts.end(), index) == m_fonts.end()) {
            m_fonts.push_back(index);
        }
        m_lastFontIndex = index;
        m_lastFontFace = faceName;
        m_lastFontStyle = style;
        m_lastFontCharset = charset;
    }
    TPDFFont& font = fonts[static_cast<size_t>(index)];
    AppendLiteral("/");
    Append(font.ResourceName);
    AppendLiteral(" ");
    EndLine(TContentLine(BeginLine()).Number(size).Text("Tf\r\n").End());
    m_fontIndex = index;
    m_fontSize = size;
    m_fontSet = true;
    if (m_styleEmulation) {
        m_underline = (style & fsUnderline) != 0;
        m_strikeOut = (style & fsStrikeOut) != 0;
    }
    if (font.Standard) {
        m_emulateBold = false;
        m_emulateItalic = false;
    } else if (m_styleEmulation) {
        m_emulateBold = (style & fsBold) != 0 && !font.Bold();
        m_emulateItalic = (style & fsItalic) != 0 && !font.Italic();
        // The slant goes into the matrix now only when a text object was already open; a later
        // BeginText applies it otherwise.
        if (m_inText && !opened) {
            ApplyItalic();
        }
    }
    if (opened) {
        AppendLiteral("ET\r\n");
        m_inText = false;
    }
}

// Outside a text object the Tc is wrapped in BT/ET. The value is also kept in points for
// TextWidth.
void TPDFPage::SetCharacterSpacing(double deviceUnits)
{
    const bool opened = !m_inText;
    if (opened) {
        AppendLiteral("BT\r\n");
    }
    m_charSpacing = deviceUnits / m_deviceFactor;
    Operator({m_charSpacing}, "Tc");
    if (opened) {
        AppendLiteral("ET\r\n");
    }
}

// The matrix is recorded so that positioning, rotation and the underline bars can be computed from
// it later.
void TPDFPage::SetTextMatrix(double a, double b, double c, double d, double e, double f)
{
    CheckInText();
    Operator({a, b, c, d, e, f}, "Tm");
    m_textMatrix = {a, b, c, d, e, f};
}

// Replaces only the translation part of the text matrix, keeping its rotation and scale.
void TPDFPage::SetTextPosition(double x, double y)
{
    CheckInText();
    const TPDFTextMatrix& t = m_textMatrix;
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) {
        // The usual upright text: the same line, its fixed part written at once.
        EndLine(TContentLine(BeginLine())
                        .Text("1 0 0 1 ")
                        .Number(x)
                        .Number(y)
                        .Text("Tm\r\n")
                        .End());
    } else {
        Operator({t.a, t.b, t.c, t.d, x, y}, "Tm");
    }
    m_textMatrix.e = x;
    m_textMatrix.f = y;
}

// Multiplies m by the current matrix, in PDF's row-vector order, and writes the product as an
// absolute Tm. E.g. the 7-degree slant applied to an identity matrix gives c = 0.123.
void TPDFPage::ConcatTextMatrix(const TPDFTextMatrix& m)
{
    CheckInText();
    const TPDFTextMatrix& t = m_textMatrix;
    const TPDFTextMatrix r{
            m.a * t.a + m.b * t.c,
            m.a * t.b + m.b * t.d,
            m.c * t.a + m.d * t.c,
            m.c * t.b + m.d * t.d,
            m.e * t.a + m.f * t.c + t.e,
            m.e * t.b + m.f * t.d + t.f};
    SetTextMatrix(r.a, r.b, r.c, r.d, r.e, r.f);
}

// Rotates by the difference from the recorded angle, so going from 30 to 45 degrees concatenates a
// 15-degree rotation.
void TPDFPage::SetTextRotation(double degrees)
{
    CheckInText();
    const double delta = Radians(degrees - m_textAngle);
    ConcatTextMatrix({std::cos(delta), std::sin(delta), -std::sin(delta), std::cos(delta), 0, 0});
    m_textAngle = degrees;
}

// Device position converted to points, with the baseline one font size below y.
void TPDFPage::MoveTextTo(double x, double y)
{
    SetTextPosition(ToPointsX(x), ToPointsY(y) - m_fontSize);
}

void TPDFPage::TextShowPt(std::string_view text, double x, double y, double degrees)
{
    CheckInText();
    CheckFont();
    SetTextPosition(x, y);
    if (degrees != m_textAngle) {
        SetTextRotation(degrees);
    }
    ShowText(text);
}

// Marks each byte as used in non-standard, non-CID fonts. The text is written as a plain literal
// unless it needs escaping or bold emulation. Underline and strike-out are filled bars, which
// cannot be drawn inside a text object, so the object is closed, the bars are filled, and a new
// one is opened with the same matrix.
void TPDFPage::ShowText(std::string_view text)
{
    CheckInText();
    CheckFont();
    m_textUsed = true;
    TPDFFont& font = *ActiveFont();
    if (!font.Standard && !font.CID) {
        for (const char c : text) {
            font.UsedChars[static_cast<uint8_t>(c)] = true;
        }
    }
    if (!m_emulateBold && !NeedsPDFEscape(text)) {
        AppendLiteral("(");
        Append(text);
        AppendLiteral(") Tj\r\n");
    } else {
        ShowTextEscaped(text);
    }
    if (m_underline || m_strikeOut) {
        AppendLiteral("ET\r\n");
        m_inText = false;
        const double theta = Radians(m_textAngle);
        const double width = TextWidth(text) / m_deviceFactor;
        const double thickness = 0.05 * m_fontSize;
        const double e = m_textMatrix.e;
        const double f = m_textMatrix.f;
        // The underline sits 3 points below the baseline and the strike-out a quarter of the font
        // size above it; both turn with the text and are 0.05 of the size thick. At size 20 a bar
        // is 1 point thick and the strike-out sits 5 points up.
        if (m_underline) {
            SlantedBarPt(
                    e + 3 * std::sin(theta),
                    f - 3 * std::cos(theta),
                    width,
                    thickness,
                    m_textAngle);
            Fill();
        }
        if (m_strikeOut) {
            SlantedBarPt(
                    e - std::sin(theta) * m_fontSize / 4,
                    f + std::cos(theta) * m_fontSize / 4,
                    width,
                    thickness,
                    m_textAngle);
            Fill();
        }
        AppendLiteral("BT\r\n");
        m_inText = true;
        const TPDFTextMatrix& t = m_textMatrix;
        // A new BT resets the text matrix, so the saved one is written back for the text that
        // follows.
        Operator({t.a, t.b, t.c, t.d, t.e, t.f}, "Tm");
    }
}

void TPDFPage::ShowTextEscaped(std::string_view text)
{
    std::string show = "(";
    AppendEscapedPDFString(show, text);
    show += ") Tj";
    AppendLine(show);
    // Bold emulated: the text again at three small offsets.
    if (m_emulateBold) {
        // Offsets of (-0.02, -0.02), (0.02, 0) and (-0.02, 0.02) in text space place three copies
        // around the original, leaving a net move of (-0.02, 0).
        AppendLiteral("-0.02 -0.02 TD\r\n");
        AppendLine(show);
        AppendLiteral("0.02 0 TD\r\n");
        AppendLine(show);
        AppendLiteral("-0.02 0.02 TD\r\n");
        AppendLine(show);
    }
}

// Sums glyph widths scaled by font size and horizontal scaling. Character spacing is added after
// each glyph of positive width, and word spacing after each space that is not the last byte. One
// trailing spacing is removed and the result is given in device units; CID fonts measure 0. E.g.
// two 500-wide glyphs at size 10, spacing 1, factor 1: (6 + 6) - 1 = 11.
double TPDFPage::TextWidth(std::string_view text)
{
    CheckFont();
    const TPDFFont& font = *ActiveFont();
    if (font.CID) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        double w = font.GlyphWidth(code) * m_fontSize / 1000.0;
        if (m_scaling != 100) {
            w = w * m_scaling / 100;
        }
        if (w > 0) {
            w += m_charSpacing;
        } else {
            w = 0;
        }
        if (code == ' ' && i + 1 < text.size() && m_wordSpacing > 0) {
            w += m_wordSpacing;
        }
        sum += w;
    }
    return (sum - m_charSpacing) * m_deviceFactor;
}

// Shows text in device coordinates, with y at the top of the line. Upright text drops 0.9 of the
// font size to the baseline, while rotated text moves one font size along the rotated downward
// direction. Only upright text on a page that is not a form gets automatic links.
void TPDFPage::TextOut(std::string_view text, double x, double y, double degrees)
{
    const double px = ToPointsX(x);
    const double py = ToPointsY(y);
    if (degrees != 0) {
        const double r = Radians(degrees);
        TextShowPt(text, px + std::sin(r) * m_fontSize, py - std::cos(r) * m_fontSize, degrees);
    } else {
        TextShowPt(text, px, py - 0.9 * m_fontSize, 0);
        if (m_document.AutoCreateURL() && !m_isForm) {
            AddLinks(text, x, y);
        }
    }
    m_textAngle = degrees;
}

// For each prefix, finds its first case-insensitive occurrence that starts the text or follows a
// blank. It adds a borderless URL link over that occurrence, spanning the measured widths, from y
// plus 0.33 of the font size to y plus the font size. Each prefix gives at most one link.
void TPDFPage::AddLinks(std::string_view text, double x, double y)
{
    static constexpr std::string_view prefixes[] = {"http://", "mailto:", "ftp://"};
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    for (const std::string_view prefix : prefixes) {
        size_t found = std::string_view::npos;
        for (size_t i = 0; i + prefix.size() <= text.size(); ++i) {
            if (i > 0 && static_cast<uint8_t>(text[i - 1]) > 32) {
                continue;
            }
            bool same = true;
            for (size_t k = 0; k < prefix.size() && same; ++k) {
                same = lower(text[i + k]) == prefix[k];
            }
            if (same) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) {
            continue;
        }
        // The URL ends before the first blank or control character.
        size_t end = found;
        while (end < text.size() && static_cast<uint8_t>(text[end]) > 32) {
            ++end;
        }
        const std::string_view url = text.substr(found, end - found);
        const double left = x + TextWidth(text.substr(0, found));
        const double right = left + TextWidth(url);
        auto annotation = std::make_unique<TPDFActionAnnotation>(this);
        annotation->Border = "[]";
        annotation->SetDeviceRect(
                Round(left), Round(y + 0.33 * m_fontSize), Round(right), Round(y + m_fontSize));
        auto action = std::make_unique<TPDFURLAction>();
        action->SetURL(std::string(url));
        annotation->Action = &m_document.Actions().Add(m_document, std::move(action));
        AddAnnotation(std::move(annotation));
    }
}

void TPDFPage::AddAnnotation(std::unique_ptr<TPDFActionAnnotation> annotation)
{
    m_annotations.push_back(std::move(annotation));
}

// Draws the image's unit square scaled by w and h inside a save and restore: translate, rotate
// when the angle exceeds 0.001 degree, scale, then Do. It notes grey or colour use and lists the
// image on the page once.
void TPDFPage::ShowImagePt(int index, double x, double y, double w, double h, double degrees)
{
    TPDFImages& images = m_document.Images();
    if (index < 0 || static_cast<size_t>(index) >= images.Count()) {
        throw TPDFException("Out of range");
    }
    const TPDFImage& image = images[static_cast<size_t>(index)];
    if (image.BitsPerComponent() == 1 || image.Grey()) {
        m_greyImageUsed = true;
    } else {
        m_colorImageUsed = true;
    }
    GSave();
    Translate(x, y);
    if (std::fabs(degrees) > 0.001) {
        Rotate(degrees);
    }
    Concat(w, 0, 0, h, 0, 0);
    AppendLine("/" + image.Name() + " Do");
    GRestore();
    if (std::find(m_images.begin(), m_images.end(), index) == m_images.end()) {
        m_images.push_back(index);
    }
}

// Device coordinates with y at the top; the bottom edge in points is the top minus h /
// m_deviceFactor.
void TPDFPage::ShowImage(int index, double x, double y, double w, double h, double degrees)
{
    ShowImagePt(
            index,
            ToPointsX(x),
            ToPointsY(y) - h / m_deviceFactor,
            w / m_deviceFactor,
            h / m_deviceFactor,
            degrees);
}

// Each page gets the list's form flag, and the returned reference stays valid while the page is
// held by its unique_ptr.
TPDFPage& TPDFPages::Add(TPDFDocument& document)
{
    m_pages.push_back(std::make_unique<TPDFPage>(document, m_isForm));
    return *m_pages.back();
}

} // namespace dav
