#include "pdf/TPDFPage.h"

#include "QvClasses/Rounding.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/Pipeline.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFImages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dav {

namespace {

constexpr double kBezier = 0.5522847498;
constexpr int kScreenPixelsPerInch = 96;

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

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::string Num(double value)
{
    return FormatPDFNumber(value);
}

std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

} // namespace

TPDFPage::TPDFPage(TPDFDocument& document, bool isForm)
    : m_document(document)
    , m_isForm(isForm)
    , m_objectNumber(document.NewObjectNumber())
    , m_resolution(document.Resolution())
    , m_deviceFactor(static_cast<double>(document.Resolution()) / 72.0)
{
    AppendLine("q");
}

TPDFPage::~TPDFPage() = default;

void TPDFPage::AppendLine(std::string_view line)
{
    m_content.append(line);
    m_content.append("\r\n");
}

void TPDFPage::Operator(std::initializer_list<double> operands, std::string_view op)
{
    std::string line;
    for (const double value : operands) {
        line += Num(value);
        line += ' ';
    }
    line += op;
    AppendLine(line);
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

void TPDFPage::CheckSetup() const
{
    if (m_drawingStarted) {
        throw TPDFException("Page in progress");
    }
}

double TPDFPage::ToPointsX(double x)
{
    m_drawingStarted = true;
    return x / m_deviceFactor;
}

double TPDFPage::ToPointsY(double y)
{
    m_drawingStarted = true;
    return m_height - y / m_deviceFactor;
}

double TPDFPage::ToDeviceX(double x)
{
    m_drawingStarted = true;
    return x * m_deviceFactor;
}

double TPDFPage::ToDeviceY(double y)
{
    m_drawingStarted = true;
    return (m_height - y) * m_deviceFactor;
}

void TPDFPage::ResizeMetafile()
{
    if (m_metafile && !m_canvasTaken) {
        m_metafile->Resize(
                Round(m_width * kScreenPixelsPerInch / 72.0),
                Round(m_height * kScreenPixelsPerInch / 72.0));
    }
}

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

void TPDFPage::SetOrientation(int orientation)
{
    CheckSetup();
    m_orientation = orientation;
    if ((orientation == 0 && m_height < m_width) || (orientation != 0 && m_width < m_height)) {
        std::swap(m_width, m_height);
    }
}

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

void TPDFPage::CloseCanvas()
{
    if (!m_metafile) {
        return;
    }
    const std::string bytes = m_metafile->Finish();
    const auto& services = m_document.MetafileServices();
    if (services.CreateTranslator) {
        std::unique_ptr<IPDFMetafileTranslator> translator = services.CreateTranslator(bytes);
        const TSize size = translator->DrawingSize();
        if (size.cx >= 1 && size.cy >= 1) {
            std::string earlier = std::move(m_content);
            m_content.clear();
            translator->Translate(*this);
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

void TPDFPage::GSave()
{
    AppendLine("q");
    ++m_depth;
}

void TPDFPage::GRestore()
{
    if (m_depth != 1) {
        AppendLine("Q");
        --m_depth;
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

void TPDFPage::ClosePath()
{
    CheckNotInText();
    AppendLine("h");
}

void TPDFPage::NewPath()
{
    CheckNotInText();
    AppendLine("n");
}

void TPDFPage::Fill()
{
    CheckNotInText();
    AppendLine("f");
}

void TPDFPage::EoFill()
{
    CheckNotInText();
    AppendLine("f*");
}

void TPDFPage::Stroke()
{
    CheckNotInText();
    AppendLine("S");
}

void TPDFPage::FillAndStroke()
{
    CheckNotInText();
    AppendLine("B");
}

void TPDFPage::EoFillAndStroke()
{
    CheckNotInText();
    AppendLine("B*");
}

void TPDFPage::Clip()
{
    AppendLine("W");
}

void TPDFPage::SetLineWidth(double deviceUnits)
{
    Operator({deviceUnits / m_deviceFactor}, "w");
}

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

void TPDFPage::EllipsePt(double x1, double y1, double x2, double y2)
{
    const double rx = (x2 - x1) / 2;
    const double ry = (y2 - y1) / 2;
    const double cx = x1 + rx;
    const double cy = y1 + ry;
    const double k = kBezier;
    MoveToPt(cx + rx, cy);
    CurveToPt(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    CurveToPt(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    CurveToPt(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    CurveToPt(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
}

TPDFPointF TPDFPage::ArcPt(double x1, double y1, double x2, double y2, double a1, double a2)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const double rx = std::max(0.0, (std::fabs(x2 - x1) - 1) / 2);
    const double ry = std::max(0.0, (std::fabs(y2 - y1) - 1) / 2);
    const double start = Radians(a1);
    double sweep = Radians(a2 - a1);
    if (sweep < 0) {
        sweep += 2 * std::numbers::pi;
    }
    const TPDFPointF first{cx + rx * std::cos(start), cy - ry * std::sin(start)};
    const double quarter = std::numbers::pi / 2;
    const int fullPieces = static_cast<int>(std::floor(sweep / quarter));
    double phi0 = start;
    // Pieces of 90 degrees, then the rest (a rest of 0 is still drawn, as a line).
    for (int piece = 0; piece <= fullPieces; ++piece) {
        const double s = piece < fullPieces ? quarter : sweep - fullPieces * quarter;
        if (s <= 0) {
            const TPDFPointF at{cx + rx * std::cos(phi0), cy - ry * std::sin(phi0)};
            if (piece == 0) {
                MoveToPt(at.X, at.Y);
            }
            LineToPt(at.X, at.Y);
            break;
        }
        const double h = s / 2;
        const double m = phi0 + h;
        const double cosH = std::cos(h);
        const double sinH = std::sin(h);
        const double k = 4.0 / 3.0 * (1 - cosH);
        const double t = sinH - k * cosH / sinH;
        const double u[4] = {cosH, cosH + k, cosH + k, cosH};
        const double v[4] = {sinH, t, -t, -sinH};
        TPDFPointF p[4];
        for (int i = 0; i < 4; ++i) {
            p[i].X = cx + rx * (u[i] * std::cos(m) + v[i] * std::sin(m)) - 0.0001;
            p[i].Y = cy + ry * (-u[i] * std::sin(m) + v[i] * std::cos(m)) - 0.0001;
        }
        if (piece == 0) {
            MoveToPt(p[0].X, p[0].Y);
        }
        CurveToPt(p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y);
        phi0 += s;
    }
    return first;
}

TPDFPointF TPDFPage::ArcByRadialPointsPt(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const double rx = std::max(0.0, (std::fabs(x2 - x1) - 1) / 2);
    const double ry = std::max(0.0, (std::fabs(y2 - y1) - 1) / 2);
    const double a1 = std::atan2(-rx * (y3 - cy), ry * (x3 - cx)) * 180 / std::numbers::pi;
    const double a2 = std::atan2(-rx * (y4 - cy), ry * (x4 - cx)) * 180 / std::numbers::pi;
    return ArcPt(x1, y1, x2, y2, a1, a2);
}

void TPDFPage::PiePt(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const TPDFPointF start = ArcByRadialPointsPt(x1, y1, x2, y2, x3, y3, x4, y4);
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    LineToPt(cx, cy);
    MoveToPt(start.X, start.Y);
    LineToPt(cx, cy);
}

void TPDFPage::SlantedBarPt(double x, double y, double width, double thickness, double degrees)
{
    const double r = Radians(degrees);
    const double dx = width * std::cos(r);
    const double dy = width * std::sin(r);
    const double ex = -thickness * std::sin(r);
    const double ey = thickness * std::cos(r);
    MoveToPt(x, y);
    LineToPt(x + dx, y + dy);
    LineToPt(x + dx + ex, y + dy + ey);
    LineToPt(x + ex, y + ey);
}

void TPDFPage::MoveTo(double x, double y)
{
    MoveToPt(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::LineTo(double x, double y)
{
    LineToPt(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    CurveToPt(
            ToPointsX(x1),
            ToPointsY(y1),
            ToPointsX(x2),
            ToPointsY(y2),
            ToPointsX(x3),
            ToPointsY(y3));
}

void TPDFPage::Rectangle(double x1, double y1, double x2, double y2)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    RectanglePt(
            ToPointsX(x1),
            ToPointsY(y1),
            (x2 - x1) / m_deviceFactor,
            ToPointsY(y2) - ToPointsY(y1));
}

void TPDFPage::Ellipse(double x1, double y1, double x2, double y2)
{
    EllipsePt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2));
}

TPDFPointF TPDFPage::ArcByAngles(
        double x1, double y1, double x2, double y2, double start, double end)
{
    const TPDFPointF p =
            ArcPt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), -end, -start);
    return {p.X * m_deviceFactor, (m_height - p.Y) * m_deviceFactor};
}

TPDFPointF TPDFPage::ArcByPoints(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const TPDFPointF p = ArcByRadialPointsPt(
            ToPointsX(x1),
            ToPointsY(y1),
            ToPointsX(x2),
            ToPointsY(y2),
            ToPointsX(x4),
            ToPointsY(y4),
            ToPointsX(x3),
            ToPointsY(y3));
    return {p.X * m_deviceFactor, (m_height - p.Y) * m_deviceFactor};
}

void TPDFPage::Pie(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    PiePt(ToPointsX(x1),
          ToPointsY(y1),
          ToPointsX(x2),
          ToPointsY(y2),
          ToPointsX(x4),
          ToPointsY(y4),
          ToPointsX(x3),
          ToPointsY(y3));
}

void TPDFPage::RoundRect(double x1, double y1, double x2, double y2, double w, double h)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    const double rx = w / 2;
    const double ry = h / 2;
    const double k = kBezier;
    MoveTo(x1 + rx, y1);
    LineTo(x2 - rx, y1);
    CurveTo(x2 - rx + k * rx, y1, x2, y1 + ry - k * ry, x2, y1 + ry);
    LineTo(x2, y2 - ry);
    CurveTo(x2, y2 - ry + k * ry, x2 - rx + k * rx, y2, x2 - rx, y2);
    LineTo(x1 + rx, y2);
    CurveTo(x1 + rx - k * rx, y2, x1, y2 - ry + k * ry, x1, y2 - ry);
    LineTo(x1, y1 + ry);
    CurveTo(x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
    ClosePath();
}

void TPDFPage::ApplyItalic()
{
    if (m_emulateItalic) {
        ConcatTextMatrix({1, 0, std::tan(Radians(7)), 1, 0, 0});
    } else {
        ConcatTextMatrix({});
    }
}

void TPDFPage::BeginText()
{
    if (m_inText) {
        throw TPDFException("Cannot begin text object twice");
    }
    AppendLine("BT");
    m_inText = true;
    m_textMatrix = {};
    m_textAngle = 0;
    if (m_fontSet && m_emulateItalic) {
        ApplyItalic();
    }
}

void TPDFPage::EndText()
{
    AppendLine("ET");
    m_inText = false;
}

TPDFFont* TPDFPage::ActiveFont() const
{
    return m_fontIndex < 0 ? nullptr : &m_document.Fonts()[static_cast<size_t>(m_fontIndex)];
}

void TPDFPage::SetActiveFont(const std::string& faceName, int style, int charset, double size)
{
    const bool opened = !m_inText;
    if (opened) {
        AppendLine("BT");
        m_inText = true;
    }
    TPDFFonts& fonts = m_document.Fonts();
    TPDFFont& font = fonts.FindOrAddFont(faceName, style, charset);
    const int index = fonts.CurrentIndex();
    if (std::find(m_fonts.begin(), m_fonts.end(), index) == m_fonts.end()) {
        m_fonts.push_back(index);
    }
    AppendLine("/" + font.ResourceName + " " + Num(size) + " Tf");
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
        if (m_inText && !opened) {
            ApplyItalic();
        }
    }
    if (opened) {
        AppendLine("ET");
        m_inText = false;
    }
}

void TPDFPage::SetCharacterSpacing(double deviceUnits)
{
    const bool opened = !m_inText;
    if (opened) {
        AppendLine("BT");
    }
    m_charSpacing = deviceUnits / m_deviceFactor;
    Operator({m_charSpacing}, "Tc");
    if (opened) {
        AppendLine("ET");
    }
}

void TPDFPage::SetTextMatrix(double a, double b, double c, double d, double e, double f)
{
    CheckInText();
    Operator({a, b, c, d, e, f}, "Tm");
    m_textMatrix = {a, b, c, d, e, f};
}

void TPDFPage::SetTextPosition(double x, double y)
{
    CheckInText();
    const TPDFTextMatrix& t = m_textMatrix;
    Operator({t.a, t.b, t.c, t.d, x, y}, "Tm");
    m_textMatrix.e = x;
    m_textMatrix.f = y;
}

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

void TPDFPage::SetTextRotation(double degrees)
{
    CheckInText();
    const double delta = Radians(degrees - m_textAngle);
    ConcatTextMatrix({std::cos(delta), std::sin(delta), -std::sin(delta), std::cos(delta), 0, 0});
    m_textAngle = degrees;
}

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
    const std::string show = "(" + EscapePDFString(text) + ") Tj";
    AppendLine(show);
    if (m_emulateBold) {
        AppendLine("-0.02 -0.02 TD");
        AppendLine(show);
        AppendLine("0.02 0 TD");
        AppendLine(show);
        AppendLine("-0.02 0.02 TD");
        AppendLine(show);
    }
    if (m_underline || m_strikeOut) {
        AppendLine("ET");
        m_inText = false;
        const double theta = Radians(m_textAngle);
        const double width = TextWidth(text) / m_deviceFactor;
        const double thickness = 0.05 * m_fontSize;
        const double e = m_textMatrix.e;
        const double f = m_textMatrix.f;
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
        AppendLine("BT");
        m_inText = true;
        const TPDFTextMatrix& t = m_textMatrix;
        Operator({t.a, t.b, t.c, t.d, t.e, t.f}, "Tm");
    }
}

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

void TPDFPage::AssignResourceNumbers()
{
    for (const int index : m_fonts) {
        TPDFFont& font = m_document.Fonts()[static_cast<size_t>(index)];
        if (font.ObjectNumber <= 0) {
            font.ObjectNumber = m_document.NewObjectNumber();
        }
    }
    for (const int index : m_images) {
        TPDFImage& image = m_document.Images()[static_cast<size_t>(index)];
        if (!image.Written()) {
            image.Write();
        }
    }
    for (auto& annotation : m_annotations) {
        if (annotation->ObjectNumber <= 0) {
            annotation->ObjectNumber = m_document.NewObjectNumber();
        }
    }
    if (m_thumbnail >= 0 && static_cast<size_t>(m_thumbnail) < m_document.Images().Count()) {
        TPDFImage& image = m_document.Images()[static_cast<size_t>(m_thumbnail)];
        if (!image.Written()) {
            image.Write();
        }
    }
}

void TPDFPage::WritePage()
{
    TPDFDocument& doc = m_document;
    AssignResourceNumbers();
    while (m_depth > 1) {
        GRestore();
    }
    m_resourcesNumber = doc.NewObjectNumber();
    if (!m_isForm) {
        m_contentNumber = doc.NewObjectNumber();
    }
    m_depth = 2;
    GRestore();
    for (auto& annotation : m_annotations) {
        annotation->Write(doc);
    }

    doc.BeginObject(m_resourcesNumber);
    std::string procSet = " /ProcSet [/PDF ";
    if (m_textUsed) {
        procSet += "/Text ";
    }
    if (m_greyImageUsed) {
        procSet += "/ImageB ";
    }
    if (m_colorImageUsed) {
        procSet += "/ImageC ";
    }
    procSet += "]";
    doc.WriteLine(procSet);
    if (!m_fonts.empty()) {
        doc.WriteLine("/Font <<");
        std::vector<std::string> written;
        for (const int index : m_fonts) {
            const TPDFFont& font = doc.Fonts()[static_cast<size_t>(index)];
            // Two requests can share a resource name (Symbol plain and bold): name it once.
            if (std::find(written.begin(), written.end(), font.ResourceName) != written.end()) {
                continue;
            }
            written.push_back(font.ResourceName);
            doc.WriteLine("/" + font.ResourceName + " " + Ref(font.ObjectNumber));
        }
        doc.WriteLine(">>");
    }
    const bool hasBackground = m_backgroundForm >= 0
                               && static_cast<size_t>(m_backgroundForm) < doc.FormPages().Count();
    if (!m_images.empty() || hasBackground) {
        doc.WriteLine(" /XObject <<");
        for (const int index : m_images) {
            const TPDFImage& image = doc.Images()[static_cast<size_t>(index)];
            doc.WriteLine("/" + image.Name() + " " + Ref(image.ObjectNumber()));
        }
        if (hasBackground) {
            doc.WriteLine(
                    "/Form" + IntToPDF(m_backgroundForm) + " "
                    + Ref(doc.FormPages()[static_cast<size_t>(m_backgroundForm)].ObjectNumber()));
        }
        doc.WriteLine(">>");
    }
    doc.EndDictionary();
    doc.EndObject();

    if (!m_isForm && hasBackground) {
        m_content.insert(0, "q /Form" + IntToPDF(m_backgroundForm) + " Do   Q\r\n");
    }
    int streamNumber = m_contentNumber;
    if (m_isForm) {
        doc.BeginObject(m_objectNumber);
        doc.WriteLine("/Type /XObject");
        doc.WriteLine("/Subtype /Form");
        doc.WriteLine("/Resources " + Ref(m_resourcesNumber));
        std::string matrix = "/Matrix [";
        for (int i = 0; i < 6; ++i) {
            matrix += (i == 0 ? "" : " ") + Num(m_formMatrix[i]);
        }
        doc.WriteLine(matrix + " ]");
        doc.WriteLine("/BBox [0 0 " + IntToPDF(m_width) + " " + IntToPDF(m_height) + "]");
        streamNumber = m_objectNumber;
    } else {
        doc.BeginObject(m_contentNumber);
    }
    if (doc.Compression() == TCompressionType::ctFlate) {
        const std::string deflated = Deflate(m_content);
        doc.WriteLine("/Length " + IntToPDF(static_cast<int64_t>(deflated.size())));
        doc.WriteLine("/Filter /FlateDecode");
        doc.WriteStream(deflated, streamNumber, true);
    } else {
        doc.WriteLine("/Length " + IntToPDF(static_cast<int64_t>(m_content.size())));
        doc.WriteStream(m_content, streamNumber, true);
    }
    doc.EndObject();
    m_content.clear();
    m_content.shrink_to_fit();
    if (m_isForm) {
        return;
    }

    doc.BeginObject(m_objectNumber);
    doc.WriteLine("/Type /Page");
    doc.WriteLine("/Parent " + Ref(doc.PageTreeNumber()));
    doc.WriteLine("/Resources " + Ref(m_resourcesNumber));
    doc.WriteLine("/Contents [" + Ref(m_contentNumber) + "]");
    if (m_thumbnail >= 0 && static_cast<size_t>(m_thumbnail) < doc.Images().Count()) {
        doc.WriteLine(
                "/Thumb " + Ref(doc.Images()[static_cast<size_t>(m_thumbnail)].ObjectNumber()));
    }
    doc.WriteLine("/MediaBox [0 0 " + IntToPDF(m_width) + " " + IntToPDF(m_height) + "]");
    static constexpr const char* rotations[] = {"", "/Rotate 90", "/Rotate 180", "/Rotate 270"};
    if (m_rotate >= 1 && m_rotate <= 3) {
        doc.WriteLine(rotations[m_rotate]);
    }
    if (!m_annotations.empty()) {
        doc.WriteLine("/Annots [");
        for (const auto& annotation : m_annotations) {
            doc.WriteLine(Ref(annotation->ObjectNumber));
        }
        doc.WriteLine("]");
    }
    doc.EndDictionary();
    doc.EndObject();
}

TPDFPage& TPDFPages::Add(TPDFDocument& document)
{
    m_pages.push_back(std::make_unique<TPDFPage>(document, m_isForm));
    return *m_pages.back();
}

} // namespace dav
