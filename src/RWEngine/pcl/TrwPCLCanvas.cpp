/*
 * Interprets a PCL byte stream and draws its text onto a drawing surface at a chosen resolution.
 * PaintToCanvas copies the whole stream into m_data, resets the printer state and calls Run, which
 * alternates between runs of printable bytes, drawn through DrawText, and escape sequences.
 * InterpretEscape splits a parameterised sequence into value and terminator groups. ExecuteCommand
 * looks each group up in the command table and calls its member handler. The handlers update the
 * cursor, spacing, margins, page size, font selection and downloaded soft fonts. m_busy keeps Run
 * from being reentered, and m_target is set only during a paint.
 */
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "QvClasses/Stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dav {

namespace {

// The reader's own check behind the interpreter's: every read is checked before it is made.
[[noreturn]] void OutOfData()
{
    throw ErwException("Out of data range");
}

bool IsTerminator(uint8_t b)
{
    // Bytes 64..94 end a sequence. Bytes 97..122 end one group and let another group follow in the
    // same sequence.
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

// Index 16 lies past kPageSizes, so RecomputePageSize takes the height from the text length
// instead of the table.
constexpr uint8_t kCustomPageSize = 16;

uint16_t ToPageDimension(int32_t pixels)
{
    // Clamped to 0..65535 so a huge or negative size fits the 16-bit page dimensions.
    return static_cast<uint16_t>(std::clamp<int32_t>(pixels, 0, 65535));
}

} // namespace

TrwPCLCanvas::TrwPCLCanvas()
{
    // The page size comes from the member defaults until the first paint resets the printer.
    m_fillPen.Color = clWhite;
    RecomputePageSize();
}

TrwPCLCanvas::TrwPCLCanvas(IDrawingSurfaceFactory& surfaces)
    : TrwPCLCanvas()
{
    m_surfaces = &surfaces;
}

TrwPCLCanvas::~TrwPCLCanvas() = default;

// --- Paint calls -----------------------------------------------------------------------------

void TrwPCLCanvas::PaintToCanvas(
        TStream& stream, IDrawingSurface& surface, int32_t resolution, TPoint start)
{
    m_target = &surface;

    // TTargetReset clears m_target on every exit, including exceptions, so no pointer to the
    // caller's surface outlives the call.
    struct TTargetReset
    {
        IDrawingSurface*& Target;

        ~TTargetReset() { Target = nullptr; }
    } targetReset{m_target};

    // A resolution of 0 or less means 96. The device offsets are scaled by resolution / 96, e.g.
    // 48 at 300 becomes 150; with no resolution they stay as read.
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
    // Spacing not fixed by a VMI or HMI command defaults to 6 lines and 10 characters per inch,
    // i.e. VMI 50 and HMI 30 at 300 dpi. The flags that mark a command-set value survive
    // PrinterReset.
    ApplyDefaultSpacing();
    // The reset comes after the offsets are known, since registration starts from their negatives.
    // The start point is applied after it because the reset moves the cursor to 0,0.
    PrinterReset();
    m_cursorX = start.x;
    m_cursorY = start.y;

    const int64_t size = stream.GetSize();
    stream.SetPosition(0);
    // The whole stream is copied from its start, whatever its position was.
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
    if (m_surfaces == nullptr) {
        throw EInvalidArgument("The PCL canvas has no surface factory to record a metafile");
    }
    const int32_t ppi = resolution > 0 ? resolution : 96;
    // A zero-size metafile first gets a throw-away pass on a measuring surface to find the page
    // size the stream sets. Each pass rereads the stream from 0, so one stream serves both.
    if (metafile.Width == 0 && metafile.Height == 0) {
        // A throw-away pass finds the page size the stream sets.
        const std::unique_ptr<IDrawingSurface> scratch =
                m_surfaces->MeasuringSurface(TDeviceInfo{TDeviceTechnology::dtMetafile, ppi, ppi});
        PaintToCanvas(stream, *scratch, resolution, start);
        metafile = TMetafile{};
        metafile.Width = m_pageWidth;
        metafile.Height = m_pageHeight;
    }
    const std::unique_ptr<IMetafileRecording> recording =
            m_surfaces->RecordMetafile(metafile.Width, metafile.Height, ppi);
    PaintToCanvas(stream, recording->Surface(), resolution, start);
    const TMetafilePtr recorded = recording->Finish();
    // The caller's metafile is replaced by the recorded one.
    metafile = *recorded;
}

TRect TrwPCLCanvas::MeasureExtent(TStream& stream, IDrawingSurface& surface, int32_t resolution)
{
    // m_noMargins stays set after this call, so margins and device offsets are 0 for this canvas
    // from now on. m_measureOnly is set only for the duration of the call.
    m_noMargins = true;
    TFlagGuard measuring(m_measureOnly);
    PaintToCanvas(stream, surface, resolution, {0, 0});
    // The extent runs from the origin to where the cursor ended.
    return {0, 0, m_cursorX, m_cursorY};
}

void TrwPCLCanvas::Run(std::span<const uint8_t> data)
{
    // A call made while Run is already running is ignored and leaves m_data unchanged.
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
    // Stays true until any handler other than the five font-download ones runs, so it tells
    // whether the stream only handled soft fonts.
    m_fontsOnly = true;
    m_reader = TByteReader(m_data, &OutOfData);
    // True when the current byte is the last. The reader is never moved past it, so each loop
    // below stops there.
    const auto atLast = [this] {
        return m_reader.Remaining() == 1;
    };
    std::string run;
    while (!m_reader.AtEnd()) {
        run.clear();
        // Collects bytes up to a line feed, form feed, carriage return or ESC. NUL bytes are
        // dropped, and a last byte that is none of these ends the run and is drawn with it.
        for (;;) {
            const uint8_t b = m_reader.Peek();
            if (b == 10 || b == 12 || b == 13 || b == 27) {
                break;
            }
            if (b != 0) {
                run += static_cast<char>(b);
            }
            if (atLast()) {
                break;
            }
            m_reader.Skip(1);
        }
        // Text is drawn only while HP-GL mode is off.
        if (!run.empty() && !m_hpglMode) {
            DrawText(run);
        }
        if (atLast()) {
            break;
        }
        // Line feeds and carriage returns only reach the Skip below. A form feed ends
        // interpretation only when m_stopAtFormFeed is set.
        if (m_reader.Peek() == 12 && m_stopAtFormFeed) {
            break;
        }
        // InterpretEscape leaves the reader on the sequence's last byte, either the terminator or
        // the last data byte, which the Skip below moves past.
        if (m_reader.Peek() == 27) {
            InterpretEscape();
        }
        if (atLast()) {
            break;
        }
        m_reader.Skip(1);
    }
}

void TrwPCLCanvas::Step()
{
    // Moving needs a byte after the current one, so a sequence cut off by the end of data raises
    // with the position it needed.
    if (m_reader.Remaining() <= 1) {
        RaiseOutOfRange(m_reader.Position() + 1);
    }
    m_reader.Skip(1);
}

void TrwPCLCanvas::InterpretEscape()
{
    Step();
    const uint8_t c = m_reader.Peek();
    // For two-character escapes, ESC E resets the printer and ESC 9 resets the margins. Other
    // characters in 48..126 are ignored but still clear m_fontsOnly.
    if (c >= 48 && c <= 126) {
        m_fontsOnly = false;
        if (c == 'E') {
            PrinterReset();
        } else if (c == '9') {
            MarginReset();
        }
        return;
    }
    // Only 33..47 start a parameterised sequence. Any other byte after ESC is skipped along with
    // it.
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
    // An optional group character in 96..126 follows the parameter character.
    if (m_reader.Peek() >= 96 && m_reader.Peek() <= 126) {
        m_command.GroupChar = m_reader.Peek();
        Step();
    }
    // Each group collects value bytes up to a terminator and runs at once. A lowercase terminator
    // chains another group that shares the parameter and group characters, e.g. "&l1o2A" runs "1o"
    // and then "2A".
    for (;;) {
        m_command.Value.clear();
        while (!IsTerminator(m_reader.Peek())) {
            m_command.Value += static_cast<char>(m_reader.Peek());
            Step();
        }
        m_command.Terminator = m_reader.Peek();
        ExecuteCommand();
        if (m_command.Terminator < 97) {
            break;
        }
        Step();
    }
}

void TrwPCLCanvas::ExecuteCommand()
{
    // A command missing from the table raises, which ends Run.
    const TrwPCLEntry* entry = m_commands.Lookup(m_command);
    if (entry == nullptr) {
        throw ErwException("Unknow PCL command\r\r" + m_command.Text());
    }
    // The entry's pattern tells ExtractParams how to turn Value into Params.
    m_command.Pattern = entry->Pattern;
    m_command.Handler = entry->Handler;
    TrwPCLCommands::ExtractParams(m_command);
    const TrwPCLHandler handler = m_command.Handler;
    // Only the font id, header, character code, character download and font control handlers leave
    // m_fontsOnly set.
    if (handler != &TrwPCLCanvas::CmdFontIdSelect && handler != &TrwPCLCanvas::CmdFontHeader
        && handler != &TrwPCLCanvas::CmdCharCode && handler != &TrwPCLCanvas::CmdCharDownload
        && handler != &TrwPCLCanvas::CmdFontControl) {
        m_fontsOnly = false;
    }
    // An entry can exist without a handler; such a command raises rather than being skipped.
    if (m_command.Handler == nullptr) {
        throw ErwException("Command " + m_command.Text() + " has no implementation");
    }
    (this->*m_command.Handler)();
}

std::span<const uint8_t> TrwPCLCanvas::TakeData(int32_t count)
{
    // The count is the number of bytes after the terminator and must be smaller than the bytes
    // remaining. For example, with the terminator and 4 more bytes left, a count of 4 is taken and
    // 5 raises.
    if (count < 0) {
        RaiseWrongParameters();
    }
    // A count of 0 leaves the reader on the terminator.
    if (count == 0) {
        return {};
    }
    // The data follows the current byte, which is the command's terminator; the last data byte
    // becomes the current one.
    if (static_cast<size_t>(count) >= m_reader.Remaining()) {
        RaiseOutOfRange(m_data.size());
    }
    m_reader.Skip(1);
    const std::span<const uint8_t> data = m_reader.Bytes(static_cast<size_t>(count));
    m_reader.Seek(m_reader.Position() - 1);
    return data;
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
    // A command without a value takes 0.
    return m_command.Params.empty() ? 0.0 : m_command.Params.front();
}

int32_t TrwPCLCanvas::IntParam() const
{
    return ClampRound(Param());
}

int32_t TrwPCLCanvas::Decipoints(double value) const
{
    // 720 decipoints make an inch, so 360 at 300 dpi gives 150 pixels.
    return ClampRound(value / 720.0 * m_resolution);
}

int32_t TrwPCLCanvas::Units(double value) const
{
    // Units are 1/m_unitOfMeasure of an inch, so 150 units at 300 per inch and resolution 96 give
    // 48 pixels.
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
    // The unit is set first because the page size and margins below are converted with it. Code 1
    // selects the table's 8.5 x 11 entry.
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
    // Registration starts at the negated device offsets, the same origin the registration commands
    // subtract from.
    m_leftRegistration = -m_deviceOffsetX;
    m_topRegistration = -m_deviceOffsetY;
    MarginReset();
    // Drops the system font object and the selected soft font.
    ReleaseFont();
}

void TrwPCLCanvas::MarginReset()
{
    // Without margins, every margin is 0. Otherwise the top is 0.5 inch and left and right are
    // 0.25 inch, e.g. 150, 75 and 75 pixels at 300 dpi.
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
    // For table codes, inches are turned into units and then pixels: 8.5 x 11 at unit 300 and
    // resolution 300 gives 2550 x 3300. The custom code keeps the current width and takes the
    // height from the text length when one is set.
    if (m_pageSizeCode < kPageSizes.size()) {
        const auto [w, h] = kPageSizes[m_pageSizeCode];
        width = Units(ClampRound(m_unitOfMeasure * w));
        height = Units(ClampRound(m_unitOfMeasure * h));
    } else if (m_textLength != 0) {
        height = m_textLength;
    }
    // Orientations 1 and 3 swap width and height.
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
    // With underlining on, a rightward move while drawing draws a line from the old x to the new
    // x, 5 units below the cursor with a 3-unit pen. Vertical or leftward moves draw nothing.
    if ((m_underlineMode == 1 || m_underlineMode == 2) && x > m_cursorX && Drawing()) {
        const int32_t lineY = DeviceY(m_cursorY + Units(5));
        m_target->SetPen({clBlack, Units(3), TPenStyle::psSolid, TPenMode::pmCopy});
        m_target->MoveTo(DeviceX(m_cursorX), lineY);
        m_target->LineTo(DeviceX(x), lineY);
    }
    m_cursorX = x;
    m_cursorY = y;
}

// --- Handlers --------------------------------------------------------------------------------

void TrwPCLCanvas::CmdMoveColumn()
{
    // Columns count in HMI, so column 10 at HMI 30 is x 300.
    MoveTo(ClampRound(Param() * m_hmi), m_cursorY);
}

void TrwPCLCanvas::CmdMoveHorzDeci()
{
    MoveTo(Decipoints(Param()), m_cursorY);
}

void TrwPCLCanvas::CmdMoveRow()
{
    // Rows count in VMI.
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
    // Maps PCL page size codes to kPageSizes indexes, with 110 selecting the custom size. An
    // unlisted code raises and leaves the page size unchanged.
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
    // The top margin is given in lines of the current VMI.
    m_topMargin = ClampRound(Param() * m_vmi);
}

void TrwPCLCanvas::CmdTextLength()
{
    // The page becomes custom with a height of that many VMI lines, e.g. 66 lines at VMI 50 give
    // 3300.
    m_textLength = ClampRound(Param() * m_vmi);
    m_pageSizeCode = kCustomPageSize;
    RecomputePageSize();
}

void TrwPCLCanvas::CmdVmi()
{
    // VMI is given in 1/48 inch, so 8 at 300 dpi gives 50 pixels per line.
    m_vmi = ClampRound(Param() / 48.0 * m_resolution);
    m_vmiSet = true;
}

void TrwPCLCanvas::CmdLinesPerInch()
{
    // A zero, negative or NaN rate raises, which keeps the division below finite.
    if (!(Param() > 0)) {
        RaiseWrongParameters();
    }
    // For example, 6 lines per inch at 300 dpi gives VMI 50.
    m_vmi = ClampRound(m_resolution / Param());
    m_vmiSet = true;
}

void TrwPCLCanvas::CmdLeftRegistration()
{
    // Registration is given in decipoints and measured less the device's physical offset.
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
    // HMI is given in 1/120 inch, so 12 at 300 dpi gives 30.
    m_hmi = ClampRound(Param() / 120.0 * m_resolution);
    m_hmiSet = true;
}

void TrwPCLCanvas::CmdLineTermination()
{
    m_lineTermination = static_cast<uint8_t>(IntParam());
}

void TrwPCLCanvas::CmdLeftMargin()
{
    // Left and right margins are given in columns of the current HMI.
    m_leftMargin = ClampRound(Param() * m_hmi);
}

void TrwPCLCanvas::CmdRightMargin()
{
    m_rightMargin = ClampRound(Param() * m_hmi);
}

void TrwPCLCanvas::CmdPrintDirection()
{
    // Only the four right angles are accepted, stored as quarter turns 0..3. Any other value
    // leaves the direction unchanged.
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
    // Zero or negative units raise, since Units divides by this value. The page size is recomputed
    // in the new unit; the margins are not.
    if (unit <= 0) {
        RaiseWrongParameters();
    }
    m_unitOfMeasure = unit;
    RecomputePageSize();
}

void TrwPCLCanvas::CmdSpacing()
{
    // Each font attribute command drops the current font before changing the selection, so the
    // font is dropped even when the new value raises.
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
    // PCL stroke weights -7..7 are kept as 0..14.
    m_font.StrokeWeight = static_cast<uint8_t>(IntParam() + 7);
}

void TrwPCLCanvas::CmdTypeface()
{
    ReleaseFont();
    const std::optional<std::string_view> name = TypefaceName(IntParam());
    if (!name) {
        // An unknown typeface clears the name before raising, so the selection no longer names the
        // previous typeface.
        m_font.Typeface.clear();
        RaiseWrongParameters();
    }
    m_font.Typeface = *name;
}

void TrwPCLCanvas::CmdFontIdSelect()
{
    ReleaseFont();
    m_fontId = static_cast<uint16_t>(IntParam());
    // The id is kept for later header downloads and font control even when no soft font with it is
    // loaded.
    m_softFont = m_softFonts.FindByID(static_cast<int16_t>(m_fontId));
}

void TrwPCLCanvas::CmdSymbolSet()
{
    ReleaseFont();
    // The value and the terminator letter form the symbol set text, e.g. 8 and 'U' give "8U". The
    // text is cut to 3 characters.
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
    // Operations act on the font id from the last id command. 0 and 1 delete fonts with the flag
    // false or true, 2 deletes the current font, and 4 and 5 clear or set its permanent flag.
    // Anything else raises.
    const auto id = static_cast<int16_t>(m_fontId);
    const int32_t operation = IntParam();
    // Only the operations that change a font in place unshare it first.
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
    // The font collection is unshared before the character code changes.
    UnshareSoftFonts();
    m_softFonts.SetCharCode(static_cast<int16_t>(IntParam()));
}

void TrwPCLCanvas::CmdFontHeader()
{
    // The header bytes go to the font id selected last.
    const std::span<const uint8_t> data = TakeData(IntParam());
    m_softFonts.DownloadHeader(static_cast<int16_t>(m_fontId), data);
}

void TrwPCLCanvas::CmdCharDownload()
{
    UnshareSoftFonts();
    // The parameter counts the character bytes that follow the terminator.
    m_softFonts.DownloadChar(TakeData(IntParam()));
}

void TrwPCLCanvas::CmdRectWidthDeci()
{
    // Rectangle sizes come in decipoints or in units, one command each.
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
    // The parameter picks how the rectangle is filled.
    FillRectangle(IntParam());
}

void TrwPCLCanvas::CmdSkipPattern()
{
    // The pattern bytes are consumed unused, so they are not read as text.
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
    // Only the value 0 anchors the frame at the cursor; other values change nothing.
    if (IntParam() == 0) {
        m_frameAnchor = {m_cursorX, m_cursorY};
    }
}

void TrwPCLCanvas::CmdPatternReference()
{
    const int32_t n = IntParam();
    // 0 stores 1 and 1 stores 0. Other values leave the reference unchanged.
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

void TrwPCLCanvas::CmdUnderline()
{
    const int32_t n = IntParam();
    // 0 selects mode 1 and 1 selects mode 2, and MoveTo underlines in both. Other values leave the
    // mode unchanged.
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
    // While HP-GL mode is on, Run skips text runs.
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

// Handles recognised commands that have no effect on the drawing.
void TrwPCLCanvas::CmdIgnore() {}

} // namespace dav
