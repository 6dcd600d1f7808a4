#include "RWEngine/pcl/TrwPCLCanvas.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "QvClasses/Stream.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/NullSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dav {

namespace {

// Coordinates stay far inside int32 so that sums of a few of them cannot overflow.
constexpr int32_t kMaxPosition = 1 << 28;

int32_t ClampRound(double value)
{
    return RoundClamped(value, -kMaxPosition, kMaxPosition);
}

bool IsTerminator(uint8_t b)
{
    return (b >= 64 && b <= 94) || (b >= 97 && b <= 122);
}

// Sets a flag for the lifetime of the guard and clears it on every exit.
class TFlagGuard
{
public:
    explicit TFlagGuard(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }

    ~TFlagGuard() { m_flag = false; }

    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_flag;
};

// Page sizes in inches by page size code; 16 is the custom size.
constexpr std::array<std::pair<double, double>, 16> kPageSizes{{
        {7.25, 10.5},
        {8.5, 11},
        {8.5, 14},
        {11, 17},
        {148 / 25.4, 210 / 25.4},
        {210 / 25.4, 297 / 25.4},
        {297 / 25.4, 420 / 25.4},
        {182 / 25.4, 257 / 25.4},
        {250 / 25.4, 354 / 25.4},
        {100 / 25.4, 148 / 25.4},
        {200 / 25.4, 148 / 25.4},
        {3.875, 7.5},
        {4.125, 9.5},
        {110 / 25.4, 220 / 25.4},
        {162 / 25.4, 229 / 25.4},
        {176 / 25.4, 250 / 25.4},
}};

constexpr uint8_t kCustomPageSize = 16;

constexpr std::array<int32_t, 15> kWeights{
        0, 100, 200, 200, 300, 400, 400, 500, 600, 600, 700, 800, 800, 900, 900};

uint16_t ToPageDimension(int32_t pixels)
{
    return static_cast<uint16_t>(std::clamp<int32_t>(pixels, 0, 65535));
}

} // namespace

TrwPCLCanvas::TrwPCLCanvas()
{
    m_fillPen.Color = clWhite;
    RecomputePageSize();
}

TrwPCLCanvas::~TrwPCLCanvas() = default;

// --- Paint calls -----------------------------------------------------------------------------

void TrwPCLCanvas::PaintToCanvas(
        TStream& stream, IDrawingSurface& surface, int32_t resolution, TPoint start)
{
    m_target = &surface;

    struct TTargetReset
    {
        IDrawingSurface*& Target;

        ~TTargetReset() { Target = nullptr; }
    } targetReset{m_target};

    m_resolution = resolution > 0 ? resolution : 96;
    if (m_noMargins) {
        m_deviceOffsetX = 0;
        m_deviceOffsetY = 0;
    } else {
        m_deviceOffsetX = surface.DeviceInfo().PhysicalOffsetX;
        m_deviceOffsetY = surface.DeviceInfo().PhysicalOffsetY;
    }
    if (resolution > 0) {
        m_deviceOffsetX = ClampRound(m_deviceOffsetX * (resolution / 96.0));
        m_deviceOffsetY = ClampRound(m_deviceOffsetY * (resolution / 96.0));
    }
    ApplyDefaultSpacing();
    PrinterReset();
    m_cursorX = start.x;
    m_cursorY = start.y;

    const int64_t size = stream.GetSize();
    stream.SetPosition(0);
    m_data.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (!m_data.empty()) {
        stream.ReadBuffer(m_data.data(), static_cast<int64_t>(m_data.size()));
    }
    // The caller's pen, brush, font and colours stay as they were.
    TSurfaceStateSaver state(surface);
    Run();
}

void TrwPCLCanvas::PaintToMetafile(
        TStream& stream, TMetafile& metafile, int32_t resolution, TPoint start)
{
    const int32_t ppi = resolution > 0 ? resolution : 96;
    if (metafile.Width == 0 && metafile.Height == 0) {
        // A throw-away pass finds the page size the stream sets.
        gdi::TNullSurface scratch(TDeviceInfo{TDeviceTechnology::dtMetafile, ppi, ppi});
        PaintToCanvas(stream, scratch, resolution, start);
        metafile = TMetafile{};
        metafile.Width = m_pageWidth;
        metafile.Height = m_pageHeight;
    }
    gdi::TEmfRecorder recorder(metafile.Width, metafile.Height, ppi);
    PaintToCanvas(stream, recorder, resolution, start);
    const TMetafilePtr recorded = recorder.Finish();
    metafile = *recorded;
}

TRect TrwPCLCanvas::MeasureExtent(TStream& stream, IDrawingSurface& surface, int32_t resolution)
{
    m_noMargins = true;
    TFlagGuard measuring(m_measureOnly);
    PaintToCanvas(stream, surface, resolution, {0, 0});
    return {0, 0, m_cursorX, m_cursorY};
}

void TrwPCLCanvas::Run(std::span<const uint8_t> data)
{
    if (m_busy) {
        return;
    }
    m_data.assign(data.begin(), data.end());
    Run();
}

// --- Interpretation --------------------------------------------------------------------------

void TrwPCLCanvas::Run()
{
    if (m_busy) {
        return;
    }
    TFlagGuard busy(m_busy);
    m_fontsOnly = true;
    const size_t size = m_data.size();
    m_position = 0;
    std::string run;
    while (m_position < size) {
        run.clear();
        for (;;) {
            const uint8_t b = m_data[m_position];
            if (b == 10 || b == 12 || b == 13 || b == 27) {
                break;
            }
            if (b != 0) {
                run += static_cast<char>(b);
            }
            if (m_position == size - 1) {
                break;
            }
            ++m_position;
        }
        if (!run.empty() && !m_hpglMode) {
            DrawText(run);
        }
        if (m_position == size - 1) {
            break;
        }
        if (m_data[m_position] == 12 && m_stopAtFormFeed) {
            break;
        }
        if (m_data[m_position] == 27) {
            InterpretEscape();
        }
        if (m_position == size - 1) {
            break;
        }
        ++m_position;
    }
}

void TrwPCLCanvas::Step()
{
    if (m_position + 1 >= m_data.size()) {
        RaiseOutOfRange(m_position + 1);
    }
    ++m_position;
}

void TrwPCLCanvas::InterpretEscape()
{
    Step();
    const uint8_t c = m_data[m_position];
    if (c >= 48 && c <= 126) {
        m_fontsOnly = false;
        if (c == 'E') {
            PrinterReset();
        } else if (c == '9') {
            MarginReset();
        }
        return;
    }
    if (c < 33 || c > 47) {
        return;
    }
    // Reused from sequence to sequence, keeping its buffers.
    m_command.ParamChar = c;
    m_command.GroupChar = -1;
    m_command.Pattern.clear();
    m_command.Params.clear();
    m_command.Handler = nullptr;
    Step();
    if (m_data[m_position] >= 96 && m_data[m_position] <= 126) {
        m_command.GroupChar = m_data[m_position];
        Step();
    }
    for (;;) {
        m_command.Value.clear();
        const size_t valueStart = m_position;
        while (!IsTerminator(m_data[m_position])) {
            Step();
        }
        m_command.Value.assign(
                reinterpret_cast<const char*>(m_data.data()) + valueStart, m_position - valueStart);
        m_command.Terminator = m_data[m_position];
        ExecuteCommand();
        if (m_command.Terminator < 97) {
            break;
        }
        Step();
    }
}

void TrwPCLCanvas::ExecuteCommand()
{
    const TrwPCLEntry* entry = m_commands.Lookup(m_command);
    if (entry == nullptr) {
        throw ErwException("Unknow PCL command\r\r" + m_command.Text());
    }
    m_command.Pattern = entry->Pattern;
    m_command.Handler = entry->Handler;
    TrwPCLCommands::ExtractParams(m_command);
    const TrwPCLHandler handler = m_command.Handler;
    if (handler != &TrwPCLCanvas::CmdFontIdSelect && handler != &TrwPCLCanvas::CmdFontHeader
        && handler != &TrwPCLCanvas::CmdCharCode && handler != &TrwPCLCanvas::CmdCharDownload
        && handler != &TrwPCLCanvas::CmdFontControl) {
        m_fontsOnly = false;
    }
    if (m_command.Handler == nullptr) {
        throw ErwException("Command " + m_command.Text() + " has no implementation");
    }
    (this->*m_command.Handler)();
}

std::span<const uint8_t> TrwPCLCanvas::TakeData(int32_t count)
{
    if (count < 0) {
        RaiseWrongParameters();
    }
    if (count == 0) {
        return {};
    }
    const size_t first = m_position + 1;
    if (first + static_cast<size_t>(count) > m_data.size()) {
        RaiseOutOfRange(m_data.size());
    }
    m_position += static_cast<size_t>(count);
    return std::span<const uint8_t>(m_data).subspan(first, static_cast<size_t>(count));
}

void TrwPCLCanvas::RaiseWrongParameters() const
{
    throw ErwException("Command " + m_command.Text() + " has wrong parameters");
}

void TrwPCLCanvas::RaiseOutOfRange(size_t position) const
{
    throw ErwException("Out of data range: " + std::to_string(position));
}

double TrwPCLCanvas::Param() const
{
    return m_command.Params.empty() ? 0.0 : m_command.Params.front();
}

int32_t TrwPCLCanvas::IntParam() const
{
    return ClampRound(Param());
}

int32_t TrwPCLCanvas::Decipoints(double value) const
{
    return ClampRound(value / 720.0 * m_resolution);
}

int32_t TrwPCLCanvas::Units(double value) const
{
    return ClampRound(value / m_unitOfMeasure * m_resolution);
}

// --- State -----------------------------------------------------------------------------------

void TrwPCLCanvas::ApplyDefaultSpacing()
{
    if (!m_vmiSet) {
        m_vmi = ClampRound(m_resolution * 8.0 / 48.0);
    }
    if (!m_hmiSet) {
        m_hmi = ClampRound(m_resolution * 12.0 / 120.0);
    }
}

void TrwPCLCanvas::PrinterReset()
{
    m_unitOfMeasure = 300;
    m_orientation = 0;
    m_pageSizeCode = 1;
    RecomputePageSize();
    m_cursorX = 0;
    m_cursorY = 0;
    m_perforationSkip = 0;
    m_textLength = 0;
    m_font = TrwFontRec{};
    m_patternReference = 1;
    m_hpglMode = false;
    m_underlineMode = 0;
    m_leftRegistration = -m_deviceOffsetX;
    m_topRegistration = -m_deviceOffsetY;
    MarginReset();
    ReleaseFont();
}

void TrwPCLCanvas::MarginReset()
{
    if (m_noMargins) {
        m_topMargin = 0;
        m_leftMargin = 0;
        m_rightMargin = 0;
        return;
    }
    m_topMargin = Units(Round(0.5 * m_unitOfMeasure));
    m_leftMargin = Units(Round(0.25 * m_unitOfMeasure));
    m_rightMargin = Units(Round(0.25 * m_unitOfMeasure));
}

void TrwPCLCanvas::RecomputePageSize()
{
    int32_t width = m_pageWidth;
    int32_t height = m_pageHeight;
    if (m_pageSizeCode < kPageSizes.size()) {
        const auto [w, h] = kPageSizes[m_pageSizeCode];
        width = Units(ClampRound(m_unitOfMeasure * w));
        height = Units(ClampRound(m_unitOfMeasure * h));
    } else if (m_textLength != 0) {
        height = m_textLength;
    }
    if (m_orientation == 1 || m_orientation == 3) {
        std::swap(width, height);
    }
    m_pageWidth = ToPageDimension(width);
    m_pageHeight = ToPageDimension(height);
}

void TrwPCLCanvas::ReleaseFont()
{
    m_systemFont.reset();
    m_softFont = nullptr;
}

void TrwPCLCanvas::MoveTo(int64_t toX, int64_t toY)
{
    const auto x = static_cast<int32_t>(std::clamp<int64_t>(toX, -kMaxPosition, kMaxPosition));
    const auto y = static_cast<int32_t>(std::clamp<int64_t>(toY, -kMaxPosition, kMaxPosition));
    if ((m_underlineMode == 1 || m_underlineMode == 2) && x > m_cursorX && Drawing()) {
        const int32_t lineY = DeviceY(m_cursorY + Units(5));
        m_target->SetPen({clBlack, Units(3), TPenStyle::psSolid, TPenMode::pmCopy});
        m_target->MoveTo(DeviceX(m_cursorX), lineY);
        m_target->LineTo(DeviceX(x), lineY);
    }
    m_cursorX = x;
    m_cursorY = y;
}

// --- Text ------------------------------------------------------------------------------------

void TrwPCLCanvas::DrawText(const std::string& run)
{
    m_fontsOnly = false;
    if (m_systemFont) {
        DrawSystemText(run);
        return;
    }
    if (!m_softFont) {
        m_softFont = m_softFonts.FindFont(m_font);
        if (!m_softFont) {
            m_softFont = BuiltInSoftFonts().FindFont(m_font);
        }
    }
    if (m_softFont) {
        DrawSoftText(run);
    } else {
        DrawSystemText(run);
    }
}

void TrwPCLCanvas::DrawSystemText(const std::string& run)
{
    if (m_target == nullptr) {
        return; // nothing to measure the text with
    }
    if (!m_systemFont) {
        TFontSpec fontSpec;
        fontSpec.Face = m_font.Typeface;
        fontSpec.Height = -ClampRound(m_font.Height / 72.0 * m_resolution);
        if (m_font.Spacing == 0) {
            fontSpec.Width = ClampRound(m_resolution / m_font.Pitch);
            fontSpec.Pitch = TFontPitchRequest::fprFixed;
        } else {
            fontSpec.Width = 0;
            fontSpec.Pitch = TFontPitchRequest::fprVariable;
        }
        fontSpec.Escapement = m_printDirection * 900;
        fontSpec.Orientation = fontSpec.Escapement;
        // Stroke weights beyond -7..7 take the weight of the nearest end of the table.
        const int weightIndex = std::clamp<int>(static_cast<int8_t>(m_font.StrokeWeight), 0, 14);
        fontSpec.Weight = kWeights[static_cast<size_t>(weightIndex)];
        fontSpec.Italic = m_font.Style == 2;
        fontSpec.Underline = false;
        fontSpec.StrikeOut = false;
        fontSpec.Charset = 0; // ANSI
        m_systemFont = fontSpec;
    }
    m_target->SetFont(*m_systemFont);
    const TTextMetrics metrics = m_target->GetTextMetrics();
    TPoint offset;
    switch (m_printDirection) {
    case 1:
        offset = {-metrics.Ascent, 0};
        break;
    case 2:
        offset = {0, -metrics.Ascent};
        break;
    case 3:
        offset = {metrics.Ascent, 0};
        break;
    default:
        offset = {0, metrics.InternalLeading / 2 - metrics.Ascent};
        break;
    }
    const std::u16string text = AnsiToUtf16(run);
    const TTextMeasure measure = m_target->MeasureText(text);
    if (!m_measureOnly) {
        m_target->SetBkMode(TBkMode::bkTransparent);
        m_target->SetTextColor(clBlack);
        m_target->SetTextAlign({});
        m_target->TextOut(
                DeviceX(m_cursorX + offset.x),
                DeviceY(m_cursorY + offset.y),
                text,
                measure.Advances);
    }
    const int32_t width = measure.Width;
    switch (m_printDirection) {
    case 1:
        MoveTo(m_cursorX, int64_t{m_cursorY} - width);
        break;
    case 2:
        MoveTo(int64_t{m_cursorX} - width, m_cursorY);
        break;
    case 3:
        MoveTo(m_cursorX, int64_t{m_cursorY} + width);
        break;
    default:
        MoveTo(int64_t{m_cursorX} + width, m_cursorY);
        break;
    }
}

void TrwPCLCanvas::DrawSoftText(const std::string& run)
{
    TrwSoftFont& font = *m_softFont;
    if (!font.Prepared && font.HasUnpreparedGlyphs()) {
        // A font used before font control made it permanent: its bitmaps are still as
        // downloaded and must be converted before they can be drawn.
        TrwSoftFonts::PrepareGlyphs(font);
    }
    const double s = m_resolution / 300.0;
    const int32_t fixedAdvance =
            font.Spacing() == 0 ? Round(font.Pitch() * m_resolution / 1200.0) : 0;
    const bool proportional = font.Spacing() != 0;
    const uint8_t orientation = font.Orientation();
    const int32_t cellWidth = Round(font.CellWidth() * s);
    const int32_t cellHeight = Round(font.CellHeight() * s);

    TPoint p;
    TRect box;
    if (m_measureOnly) {
        p = {10000, 10000};
        if (orientation == 0 || orientation == 2) {
            p.y += cellHeight;
        } else if (orientation == 1 || orientation == 3) {
            p.x += cellWidth;
        }
        box = {10000, 10000, p.x, p.y};
    } else {
        p = {DeviceX(m_cursorX), DeviceY(m_cursorY)};
    }
    const TPoint origin = p;
    const TPoint startCursor{m_cursorX, m_cursorY};

    for (const char c : run) {
        const TrwSoftChar* ch = font.FindChar(static_cast<uint8_t>(c));
        TRect rect;
        if (ch != nullptr && ch->Orientation == orientation) {
            const int32_t lo = Round(ch->LeftOffset * s);
            const int32_t to = Round(ch->TopOffset * s);
            if (orientation == 0) {
                rect = {p.x + lo,
                        p.y - to,
                        Round(ch->Width * s + p.x + lo),
                        Round(ch->Height * s + p.y) - to};
            } else if (orientation == 1) {
                rect = {p.x + lo,
                        p.y - to,
                        Round(ch->Width * s + p.x),
                        Round(ch->Height * s + p.y - to)};
            } else {
                throw ErwException("PCL Soft Font: Not implemented branch");
            }
            if (Drawing() && ch->Width > 0 && ch->Height > 0 && ch->GlyphPrepared
                && !ch->Bitmap.empty()) {
                TMonoBitmap glyph;
                glyph.Width = ch->Width;
                glyph.Height = ch->Height;
                glyph.RowBytes = ch->RowBytes();
                glyph.Bits = ch->Bitmap;
                glyph.Colors = {clBlack, clWhite};
                m_target->DrawMonoBitmap(rect, glyph, clWhite);
            }
            if (orientation == 0) {
                if (proportional && ch->DeltaX != 0) {
                    p.x += Round(ch->DeltaX / 4.0 * s);
                } else {
                    p.x = rect.Right;
                }
                if (fixedAdvance > 0) {
                    p.x += fixedAdvance - Round(ch->Width * s);
                }
            } else {
                if (proportional && ch->DeltaX != 0) {
                    p.y -= Round(ch->DeltaX / 4.0 * s);
                } else {
                    p.y = rect.Top;
                }
                if (fixedAdvance > 0) {
                    p.y += fixedAdvance - Round(ch->Height * s);
                }
            }
        } else {
            rect = {p.x,
                    p.y,
                    Round(font.CellWidth() * s + p.x),
                    Round(font.CellHeight() * s + p.y)};
            if (orientation == 0) {
                p.x = rect.Right;
            } else if (orientation != 1) {
                throw ErwException("PCL Soft Font: Not implemented branch");
            }
        }
        if (m_measureOnly) {
            box.Left = std::min({box.Left, rect.Left, rect.Right});
            box.Right = std::max({box.Right, rect.Left, rect.Right});
            box.Top = std::min({box.Top, rect.Top, rect.Bottom});
            box.Bottom = std::max({box.Bottom, rect.Top, rect.Bottom});
        }
        // Hostile runs of huge advances must not overflow the coordinates.
        p.x = std::clamp<int32_t>(p.x, -4 * kMaxPosition, 4 * kMaxPosition);
        p.y = std::clamp<int32_t>(p.y, -4 * kMaxPosition, 4 * kMaxPosition);
        MoveTo(int64_t{startCursor.x} + (int64_t{p.x} - origin.x),
               int64_t{startCursor.y} + (int64_t{p.y} - origin.y));
    }
    if (m_measureOnly) {
        m_cursorX = std::abs(box.Right - box.Left);
        m_cursorY = std::abs(box.Bottom - box.Top);
    }
}

// --- Rectangles and raster -------------------------------------------------------------------

void TrwPCLCanvas::FillRectangle(int pattern)
{
    TSurfaceBrush brush = m_fillBrush;
    TPenMode mode = m_fillPen.Mode;
    switch (pattern) {
    case 0:
        brush = {clBlack, TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmCopy;
        break;
    case 1:
        brush = {clWhite, TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmCopy;
        break;
    case 2: {
        const auto g = static_cast<uint8_t>(255 - Round(m_areaFillId * 255.0 / 100.0));
        brush = {RGB(g, g, g), TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmMask;
        break;
    }
    case 3: {
        static constexpr std::array<TBrushStyle, 7> kHatches{
                TBrushStyle::bsClear,
                TBrushStyle::bsHorizontal,
                TBrushStyle::bsVertical,
                TBrushStyle::bsFDiagonal,
                TBrushStyle::bsBDiagonal,
                TBrushStyle::bsCross,
                TBrushStyle::bsDiagCross};
        if (m_areaFillId < 0 || m_areaFillId >= static_cast<int32_t>(kHatches.size())) {
            RaiseWrongParameters();
        }
        brush = {clBlack, kHatches[static_cast<size_t>(m_areaFillId)], {}};
        mode = TPenMode::pmMask;
        break;
    }
    case 4:
    case 5:
        RaiseWrongParameters();
    default:
        break;
    }
    m_fillBrush = brush;
    m_fillPen = {brush.Color, 1, TPenStyle::psSolid, mode};
    if (!Drawing()) {
        return;
    }
    const int32_t left = DeviceX(m_cursorX);
    const int32_t top = DeviceY(m_cursorY);
    m_target->SetPen(m_fillPen);
    m_target->SetBrush(m_fillBrush);
    m_target->SetBkMode(TBkMode::bkTransparent);
    m_target->Rectangle({left, top, left + m_rectWidth, top + m_rectHeight});
}

void TrwPCLCanvas::AppendRasterRow(std::span<const uint8_t> data)
{
    std::vector<uint8_t>& buffer = m_raster.Buffer;
    const size_t rowStart = buffer.size();
    const auto rowFull = [&] {
        return buffer.size() - rowStart >= kMaxRasterRowBytes;
    };
    const auto put = [&](uint8_t value, size_t count) {
        count = std::min(count, kMaxRasterRowBytes - (buffer.size() - rowStart));
        buffer.insert(buffer.end(), count, value);
    };
    switch (m_raster.CompressionMethod) {
    case 0:
        buffer.insert(
                buffer.end(),
                data.begin(),
                data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), kMaxRasterRowBytes)));
        break;
    case 1:
        for (size_t i = 0; i + 1 < data.size() && !rowFull(); i += 2) {
            put(data[i + 1], static_cast<size_t>(data[i]) + 1);
        }
        break;
    case 2:
        for (size_t i = 0; i < data.size() && !rowFull();) {
            const uint8_t c = data[i++];
            if (c & 0x80) {
                if (i < data.size()) {
                    put(data[i++], static_cast<size_t>(256 - c) + 1);
                }
            } else {
                const size_t count = std::min<size_t>(static_cast<size_t>(c) + 1, data.size() - i);
                for (size_t k = 0; k < count && !rowFull(); ++k) {
                    buffer.push_back(data[i + k]);
                }
                i += count;
            }
        }
        break;
    default:
        throw ErwException("Unknown graphic compression method");
    }
    m_raster.RowEnds.push_back(buffer.size());
    m_raster.ByteCount = static_cast<int64_t>(buffer.size());
    ++m_raster.RowCount;
    if (buffer.size() > kMaxRasterBytes) {
        throw ErwException("Raster image too large");
    }
}

void TrwPCLCanvas::EndRasterImage()
{
    struct TRelease
    {
        TrwRasterGraphicRec& Raster;

        ~TRelease()
        {
            Raster.Buffer = {};
            Raster.RowEnds = {};
            Raster.ByteCount = 0;
            Raster.RowCount = 0;
            Raster.Active = false;
        }
    } release{m_raster};

    const size_t rows = m_raster.RowEnds.size();
    // Rows may arrive with their trailing zero bytes left out; bytes not sent are zero, so every
    // row is padded to the longest one.
    size_t rowBytes = 0;
    size_t previous = 0;
    for (const size_t end : m_raster.RowEnds) {
        rowBytes = std::max(rowBytes, end - previous);
        previous = end;
    }
    if (rows == 0 || rowBytes == 0) {
        return;
    }
    if (rows * rowBytes > kMaxRasterBytes) {
        throw ErwException("Raster image too large");
    }
    const double rasterResolution = m_raster.Resolution > 0 ? m_raster.Resolution : 75;
    const int32_t pixelWidth = static_cast<int32_t>(rowBytes * 8);
    const int32_t left = DeviceX(m_cursorX);
    const int32_t top = DeviceY(m_cursorY);
    const TRect dest{
            left,
            top,
            left + ClampRound(pixelWidth * m_resolution / rasterResolution),
            top + ClampRound(static_cast<double>(rows) * m_resolution / rasterResolution)};
    if (!Drawing()) {
        return;
    }
    TMonoBitmap bitmap;
    bitmap.Width = pixelWidth;
    bitmap.Height = static_cast<int32_t>(rows);
    bitmap.RowBytes = static_cast<int32_t>(rowBytes);
    bitmap.Bits.assign(rows * rowBytes, 0xFF);
    bitmap.Colors = {clBlack, clWhite};
    previous = 0;
    for (size_t y = 0; y < rows; ++y) {
        const size_t end = m_raster.RowEnds[y];
        uint8_t* out = bitmap.Bits.data() + y * rowBytes;
        for (size_t i = previous; i < end; ++i) {
            *out++ = static_cast<uint8_t>(~m_raster.Buffer[i]);
        }
        previous = end;
    }
    m_target->DrawMonoBitmap(dest, bitmap, clWhite);
}

// --- Handlers --------------------------------------------------------------------------------

void TrwPCLCanvas::CmdMoveColumn()
{
    MoveTo(ClampRound(Param() * m_hmi), m_cursorY);
}

void TrwPCLCanvas::CmdMoveHorzDeci()
{
    MoveTo(Decipoints(Param()), m_cursorY);
}

void TrwPCLCanvas::CmdMoveRow()
{
    MoveTo(m_cursorX, ClampRound(Param() * m_vmi));
}

void TrwPCLCanvas::CmdMoveVertDeci()
{
    MoveTo(m_cursorX, Decipoints(Param()));
}

void TrwPCLCanvas::CmdMoveHorzUnits()
{
    MoveTo(Units(Param()), m_cursorY);
}

void TrwPCLCanvas::CmdMoveVertUnits()
{
    MoveTo(m_cursorX, Units(Param()));
}

void TrwPCLCanvas::CmdPageSize()
{
    static constexpr std::array<std::pair<int32_t, uint8_t>, 17> kCodes{{
            {1, 0},
            {2, 1},
            {3, 2},
            {6, 3},
            {25, 4},
            {26, 5},
            {27, 6},
            {45, 7},
            {46, 8},
            {71, 9},
            {72, 10},
            {80, 11},
            {81, 12},
            {90, 13},
            {91, 14},
            {100, 15},
            {110, 16},
    }};
    const int32_t code = IntParam();
    const auto it = std::find_if(kCodes.begin(), kCodes.end(), [code](const auto& entry) {
        return entry.first == code;
    });
    if (it == kCodes.end()) {
        RaiseWrongParameters();
    }
    m_pageSizeCode = it->second;
    RecomputePageSize();
}

void TrwPCLCanvas::CmdOrientation()
{
    m_orientation = static_cast<uint8_t>(IntParam());
    RecomputePageSize();
}

void TrwPCLCanvas::CmdTopMargin()
{
    m_topMargin = ClampRound(Param() * m_vmi);
}

void TrwPCLCanvas::CmdTextLength()
{
    m_textLength = ClampRound(Param() * m_vmi);
    m_pageSizeCode = kCustomPageSize;
    RecomputePageSize();
}

void TrwPCLCanvas::CmdVmi()
{
    m_vmi = ClampRound(Param() / 48.0 * m_resolution);
    m_vmiSet = true;
}

void TrwPCLCanvas::CmdLinesPerInch()
{
    if (!(Param() > 0)) {
        RaiseWrongParameters();
    }
    m_vmi = ClampRound(m_resolution / Param());
    m_vmiSet = true;
}

void TrwPCLCanvas::CmdLeftRegistration()
{
    m_leftRegistration = Decipoints(Param()) - m_deviceOffsetX;
}

void TrwPCLCanvas::CmdTopRegistration()
{
    m_topRegistration = Decipoints(Param()) - m_deviceOffsetY;
}

void TrwPCLCanvas::CmdPerforationSkip()
{
    m_perforationSkip = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdHmi()
{
    m_hmi = ClampRound(Param() / 120.0 * m_resolution);
    m_hmiSet = true;
}

void TrwPCLCanvas::CmdLineTermination()
{
    m_lineTermination = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdLeftMargin()
{
    m_leftMargin = ClampRound(Param() * m_hmi);
}

void TrwPCLCanvas::CmdRightMargin()
{
    m_rightMargin = ClampRound(Param() * m_hmi);
}

void TrwPCLCanvas::CmdPrintDirection()
{
    switch (IntParam()) {
    case 0:
        m_printDirection = 0;
        break;
    case 90:
        m_printDirection = 1;
        break;
    case 180:
        m_printDirection = 2;
        break;
    case 270:
        m_printDirection = 3;
        break;
    default:
        break;
    }
}

void TrwPCLCanvas::CmdUnitOfMeasure()
{
    const int32_t unit = IntParam();
    if (unit <= 0) {
        RaiseWrongParameters();
    }
    m_unitOfMeasure = unit;
    RecomputePageSize();
}

void TrwPCLCanvas::CmdSpacing()
{
    ReleaseFont();
    m_font.Spacing = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdPitch()
{
    ReleaseFont();
    m_font.Pitch = Param();
}

void TrwPCLCanvas::CmdHeight()
{
    ReleaseFont();
    m_font.Height = IntParam();
}

void TrwPCLCanvas::CmdStyle()
{
    ReleaseFont();
    const std::optional<uint8_t> style = StyleIndexFromPcl(IntParam());
    if (!style) {
        RaiseWrongParameters();
    }
    m_font.Style = *style;
}

void TrwPCLCanvas::CmdStrokeWeight()
{
    ReleaseFont();
    m_font.StrokeWeight = static_cast<uint8_t>(IntParam() + 7);
}

void TrwPCLCanvas::CmdTypeface()
{
    ReleaseFont();
    const std::optional<std::string_view> name = TypefaceName(IntParam());
    if (!name) {
        m_font.Typeface.clear();
        RaiseWrongParameters();
    }
    m_font.Typeface = *name;
}

void TrwPCLCanvas::CmdFontIdSelect()
{
    ReleaseFont();
    m_fontId = static_cast<uint16_t>(IntParam());
    m_softFont = m_softFonts.FindByID(static_cast<int16_t>(m_fontId));
}

void TrwPCLCanvas::CmdSymbolSet()
{
    ReleaseFont();
    std::string symbolSet = std::to_string(IntParam()) + static_cast<char>(m_command.Terminator);
    symbolSet.resize(std::min<size_t>(symbolSet.size(), 3));
    m_font.SymbolSet = symbolSet;
}

void TrwPCLCanvas::UnshareSoftFonts()
{
    // The selected font must follow its collection when a shared font is copied for a change.
    m_softFont = m_softFonts.Unshare(m_softFont);
}

void TrwPCLCanvas::CmdFontControl()
{
    const auto id = static_cast<int16_t>(m_fontId);
    const int32_t operation = IntParam();
    if (operation == 4 || operation == 5) {
        UnshareSoftFonts();
    }
    switch (operation) {
    case 0:
        m_softFonts.DeleteFonts(false);
        break;
    case 1:
        m_softFonts.DeleteFonts(true);
        break;
    case 2:
        m_softFonts.DeleteFont(id);
        break;
    case 4:
        m_softFonts.SetPermanent(id, false);
        break;
    case 5:
        m_softFonts.SetPermanent(id, true);
        break;
    default:
        RaiseWrongParameters();
    }
}

void TrwPCLCanvas::CmdCharCode()
{
    UnshareSoftFonts();
    m_softFonts.SetCharCode(static_cast<int16_t>(IntParam()));
}

void TrwPCLCanvas::CmdFontHeader()
{
    const std::span<const uint8_t> data = TakeData(IntParam());
    m_softFonts.DownloadHeader(static_cast<int16_t>(m_fontId), data);
}

void TrwPCLCanvas::CmdCharDownload()
{
    UnshareSoftFonts();
    m_softFonts.DownloadChar(TakeData(IntParam()));
}

void TrwPCLCanvas::CmdRectWidthDeci()
{
    m_rectWidth = Decipoints(Param());
}

void TrwPCLCanvas::CmdRectWidthUnits()
{
    m_rectWidth = Units(Param());
}

void TrwPCLCanvas::CmdRectHeightDeci()
{
    m_rectHeight = Decipoints(Param());
}

void TrwPCLCanvas::CmdRectHeightUnits()
{
    m_rectHeight = Units(Param());
}

void TrwPCLCanvas::CmdAreaFill()
{
    m_areaFillId = IntParam();
}

void TrwPCLCanvas::CmdFillRect()
{
    FillRectangle(IntParam());
}

void TrwPCLCanvas::CmdSkipPattern()
{
    TakeData(IntParam());
}

void TrwPCLCanvas::CmdFrameWidth()
{
    m_frameSize.cx = Decipoints(Param());
}

void TrwPCLCanvas::CmdFrameHeight()
{
    m_frameSize.cy = Decipoints(Param());
}

void TrwPCLCanvas::CmdFrameAnchor()
{
    if (IntParam() == 0) {
        m_frameAnchor = {m_cursorX, m_cursorY};
    }
}

void TrwPCLCanvas::CmdPatternReference()
{
    const int32_t n = IntParam();
    if (n == 0) {
        m_patternReference = 1;
    } else if (n == 1) {
        m_patternReference = 0;
    }
}

void TrwPCLCanvas::CmdSourceTransparency()
{
    m_sourceTransparency = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdPatternTransparency()
{
    m_patternTransparency = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdRasterResolution()
{
    if (m_raster.Active) {
        return;
    }
    const int32_t resolution = IntParam();
    if (resolution <= 0) {
        RaiseWrongParameters();
    }
    m_raster.Resolution = resolution;
}

void TrwPCLCanvas::CmdRasterStart()
{
    if (m_raster.Active) {
        return;
    }
    m_raster.StartAtCursor = IntParam() == 1;
    m_raster.Buffer.clear();
    m_raster.RowEnds.clear();
    m_raster.ByteCount = 0;
    m_raster.RowCount = 0;
    m_raster.Active = true;
}

void TrwPCLCanvas::CmdCompression()
{
    const int32_t method = IntParam();
    m_raster.CompressionMethod = method >= 1 && method <= 5 ? static_cast<uint8_t>(method) : 0;
}

void TrwPCLCanvas::CmdRasterRow()
{
    AppendRasterRow(TakeData(IntParam()));
}

void TrwPCLCanvas::CmdRasterEnd()
{
    if (m_raster.Active) {
        EndRasterImage();
    }
}

void TrwPCLCanvas::CmdRasterPresentation()
{
    if (m_raster.Active) {
        return;
    }
    const int32_t mode = IntParam();
    if (mode != 0 && mode != 3) {
        RaiseWrongParameters();
    }
    m_raster.PresentationMode = mode == 3;
}

void TrwPCLCanvas::CmdRasterColor()
{
    const int32_t n = IntParam();
    if (n != 1 && n != 3 && n != -3) {
        RaiseWrongParameters();
    }
    m_raster.SimpleColor = static_cast<uint8_t>(n);
}

void TrwPCLCanvas::CmdUnderline()
{
    const int32_t n = IntParam();
    if (n == 0) {
        m_underlineMode = 1;
    } else if (n == 1) {
        m_underlineMode = 2;
    }
}

void TrwPCLCanvas::CmdUnderlineOff()
{
    m_underlineMode = 0;
}

void TrwPCLCanvas::CmdHpglOn()
{
    m_hpglMode = true;
}

void TrwPCLCanvas::CmdHpglOff()
{
    m_hpglMode = false;
}

void TrwPCLCanvas::CmdTextParsing()
{
    m_textParsing = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdIgnore() {}

} // namespace dav
