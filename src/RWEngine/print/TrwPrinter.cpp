/*
 * Implements the printer object on top of a print service. BuildPrinters fills two parallel lists,
 * display names and device entries. SelectPrinter finds or adds an entry, reads the queue's
 * details, takes the driver's default device mode, capabilities and paper bins, and decides
 * whether raw PCL is possible. BeginDoc creates a server job from the held device mode and picks a
 * PWG or a PCL encoder. Pages are recorded on m_canvas and handed to the encoder as each one ends.
 * Any print-service error cancels the job through FailJob, after which pages and raw bytes are
 * dropped until EndDoc clears the job state.
 */
#include "RWEngine/print/TrwPrinter.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/print/TrwJobEncoder.h"

#include <exception>

namespace dav {

namespace {

// Converts hundredths of a millimetre to pixels, with 2540 hundredths per inch. Example: 21000 (A4
// width) at 600 dpi is 4960.63 before Round.
int32_t Pixels(int32_t hundredthsOfMm, int32_t dpi)
{
    return Round(hundredthsOfMm * static_cast<double>(dpi) / 2540.0);
}

// Copies the name into a 256-byte buffer through CheckedStrCopy, so whatever limit that call
// enforces applies; the copy itself is thrown away.
void CheckName(const std::string& name)
{
    char buffer[256];
    CheckedStrCopy(buffer, name, sizeof buffer);
}

// What a device mode says the printer can do is what its fields mark as set.
TrwPrinterCapabilities CapabilitiesOf(const print::TDeviceMode& mode)
{
    // The order matches TrwPrinterCapabilities: Copies, Orientation, Collation, Duplex.
    return {mode.Has(print::dmCopies),
            mode.Has(print::dmOrientation),
            mode.Has(print::dmCollate),
            mode.Has(print::dmDuplex)};
}

} // namespace

TrwPrinter::TrwPrinter(std::shared_ptr<print::IPrintService> service)
    : m_service(std::move(service))
{}

TrwPrinter::TrwPrinter() = default;

TrwPrinter::~TrwPrinter()
{
    // A running job is ended rather than left open. EndDoc can throw, and an exception leaving a
    // destructor would end the program.
    if (m_printing) {
        try {
            EndDoc();
        } catch (...) {
            // Nothing can be reported while the program ends.
        }
    }
}

void TrwPrinter::Raise(const char* message)
{
    throw ErwPrinter(message);
}

void TrwPrinter::CheckNotPrinting() const
{
    if (m_printing) {
        Raise("Printing in progress");
    }
}

void TrwPrinter::SetState(TrwPrinterState state)
{
    // Only dropping back to no handle is refused during a job; other states are set freely.
    if (state == TrwPrinterState::psNoHandle && m_printing) {
        Raise("Printing in progress");
    }
    m_state = state;
}

// --- The printer list and the selection -------------------------------------------------------

void TrwPrinter::BuildPrinters()
{
    // The flag is set before the query. If Queues throws, the lists stay empty and Printers does
    // not ask the server again.
    m_printersBuilt = true;
    m_printers.clear();
    m_devices.clear();
    if (!m_service) {
        return;
    }
    std::vector<print::TPrintQueue> queues;
    try {
        queues = m_service->Queues();
    } catch (const print::EPrintService& e) {
        throw ErwPrinter(e.Message());
    }
    // Index i of m_printers and of m_devices describes the same queue. For listed queues the
    // display name equals the device name, which RefreshDeviceMode checks.
    for (const print::TPrintQueue& q : queues) {
        m_printers.push_back(q.Name);
        m_devices.push_back({q.MakeAndModel, q.Name, q.DeviceUri});
    }
}

const std::vector<std::string>& TrwPrinter::Printers()
{
    if (!m_printersBuilt) {
        BuildPrinters();
    }
    return m_printers;
}

const TrwPrinterDevice& TrwPrinter::PrinterDevice(size_t index)
{
    Printers();
    if (index >= m_devices.size()) {
        Raise("Printer index out of range");
    }
    return m_devices[index];
}

int32_t TrwPrinter::PrinterIndex()
{
    if (m_printerIndex == -1) {
        SelectDefaultPrinter();
    }
    return m_printerIndex;
}

void TrwPrinter::SetPrinterIndex(int32_t value)
{
    CheckNotPrinting();
    if (value == -1) {
        SelectDefaultPrinter();
        return;
    }
    // Printers() may build the list here, so the count is taken after it.
    const auto count = static_cast<int32_t>(Printers().size());
    if (value < 0 || value >= count) {
        Raise("Printer index out of range");
    }
    m_printerIndex = value;
    SetState(TrwPrinterState::psNoHandle);
    // The entry is copied because SelectPrinter writes to m_devices and may append to it. Either
    // could change or move the element that reference arguments would point into.
    const TrwPrinterDevice entry = m_devices[static_cast<size_t>(value)];
    SelectPrinter(entry.Device, entry.Driver, entry.Port, std::nullopt);
}

void TrwPrinter::SelectPrinter(
        const std::string& device,
        const std::string& driver,
        const std::string& port,
        const std::optional<print::TDeviceMode>& deviceMode)
{
    CheckNotPrinting();
    // A given device mode is kept as it is; without one, the driver's default is taken further
    // down.
    m_deviceMode = deviceMode;
    m_details.reset();
    SetState(TrwPrinterState::psNoHandle);

    Printers();
    int32_t index = -1;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        TrwPrinterDevice& d = m_devices[i];
        // An entry matches on device name when it has no port or the same port, and a match takes
        // on the given port.
        if (d.Device == device && (d.Port.empty() || d.Port == port)) {
            d.Port = port;
            index = static_cast<int32_t>(i);
            break;
        }
    }
    // An unknown device is appended with the display name "device on port". Because that name
    // differs from the device name, RefreshDeviceMode leaves such entries alone.
    if (index < 0) {
        m_devices.push_back({driver, device, port});
        m_printers.push_back(Format("%s on %s", {device, port}));
        index = static_cast<int32_t>(m_devices.size()) - 1;
    }
    m_printerIndex = index;

    // Without a service, or when Details fails, the selection is undone, but the entry added above
    // stays in the list.
    if (!m_service) {
        m_printerIndex = -1;
        Raise("Printer selected is not valid");
    }
    try {
        m_details = m_service->Details(device);
    } catch (const print::EPrintService& e) {
        m_printerIndex = -1;
        throw ErwPrinter(e.Message());
    }
    const TrwPrinterDevice& entry = m_devices[static_cast<size_t>(index)];
    const print::TDeviceMode driverMode =
            print::DefaultDeviceMode({entry.Device, entry.Driver, entry.Port, false}, *m_details);
    // What the printer can do is the driver's to say: a device mode that a job or a dialog
    // changed has fields set (duplex, say) that the printer may not have.
    m_capabilities = CapabilitiesOf(driverMode);
    if (!m_deviceMode) {
        m_deviceMode = driverMode;
    }
    m_bins.clear();
    // Bin numbers come from each source's position through BinNumberOfSource.
    for (size_t i = 0; i < m_details->Sources.size(); ++i) {
        m_bins.push_back({m_details->Sources[i].Name, print::BinNumberOfSource(i)});
    }
    m_savedDeviceMode = m_deviceMode->FixedPart();
    // Raw PCL is possible only when the driver name contains " PCL". Each selection recomputes
    // m_rawPCLDisabled, which replaces any earlier SetPCLAsGraphics choice.
    m_pclPrinterSelected = entry.Driver.find(" PCL") != std::string::npos;
    m_rawPCLDisabled = !m_pclPrinterSelected;
}

TrwPrinterInfo TrwPrinter::GetPrinterInfo()
{
    // PrinterIndex may select the default printer first, and that selection can raise.
    if (PrinterIndex() < 0 || !m_deviceMode) {
        Raise("Printer selected is not valid");
    }
    const TrwPrinterDevice& d = m_devices[static_cast<size_t>(m_printerIndex)];
    CheckName(d.Device);
    CheckName(d.Driver);
    CheckName(d.Port);
    return {d.Device, d.Driver, d.Port, &*m_deviceMode};
}

std::string TrwPrinter::DefaultQueueName()
{
    std::string name;
    if (m_service) {
        try {
            // When several queues are marked default, the last one wins. The name stays empty
            // without a service or without a default.
            for (const print::TPrintQueue& q : m_service->Queues()) {
                if (q.IsDefault) {
                    name = q.Name;
                }
            }
        } catch (const print::EPrintService& e) {
            throw ErwPrinter(e.Message());
        }
    }
    return name;
}

int32_t TrwPrinter::DefaultPrinterIndex()
{
    const std::string name = DefaultQueueName();
    Printers();
    // An empty name skips the search and falls back to the first entry.
    for (size_t i = 0; i < m_devices.size() && !name.empty(); ++i) {
        if (m_devices[i].Device == name) {
            return static_cast<int32_t>(i);
        }
    }
    return m_devices.empty() ? -1 : 0;
}

const std::string& TrwPrinter::UnavailableReason() const
{
    // The base printer never has a reason; TrwDummyPrinter overrides this.
    static const std::string kNone;
    return kNone;
}

void TrwPrinter::SelectDefaultPrinter()
{
    const std::string name = DefaultQueueName();
    Printers();
    if (!name.empty()) {
        for (const TrwPrinterDevice& d : m_devices) {
            if (d.Device == name) {
                // The entry is copied for the same reason as in SetPrinterIndex.
                const TrwPrinterDevice entry = d;
                SelectPrinter(entry.Device, entry.Driver, entry.Port, std::nullopt);
                return;
            }
        }
    }
    // When the server names no default, or names a queue that is not listed, the first listed
    // printer is selected.
    SetPrinterIndex(0);
    if (m_printerIndex == -1) {
        Raise("There is no default printer currently selected");
    }
}

void TrwPrinter::EnsureHandle()
{
    // An information or device context is kept as it is; only the no-handle state does any work.
    if (m_state != TrwPrinterState::psNoHandle) {
        return;
    }
    if (PrinterIndex() < 0 || !m_deviceMode || !m_service) {
        Raise("Printer selected is not valid");
    }
    // SelectPrinter has usually read the details already, and then this only changes the state.
    if (!m_details) {
        try {
            m_details = m_service->Details(m_devices[static_cast<size_t>(m_printerIndex)].Device);
        } catch (const print::EPrintService&) {
            Raise("Printer selected is not valid");
        }
    }
    m_state = TrwPrinterState::psHandleIC;
}

const print::TPrintQueueDetails& TrwPrinter::QueueDetails()
{
    EnsureHandle();
    return *m_details;
}

void TrwPrinter::SetPCLAsGraphics(bool value)
{
    CheckNotPrinting();
    // On a printer not recognized as PCL, raw PCL stays off whatever value is.
    m_rawPCLDisabled = value || !m_pclPrinterSelected;
}

TrwPaperOrientation TrwPrinter::Orientation()
{
    // A service-backed printer with nothing selected selects the default first, which may raise.
    if (m_printerIndex == -1 && m_service) {
        PrinterIndex();
    }
    if (!m_deviceMode) {
        Raise("Operation not supported on selected printer");
    }
    return m_deviceMode->Orientation == print::kOrientPortrait ? TrwPaperOrientation::rpoPortrait
                                                               : TrwPaperOrientation::rpoLandscape;
}

void TrwPrinter::SetOrientation(TrwPaperOrientation value)
{
    if (m_printerIndex == -1 && m_service) {
        PrinterIndex();
    }
    if (!m_deviceMode) {
        Raise("Operation not supported on selected printer");
    }
    // Setting the field flag makes the orientation count as set in the device mode.
    m_deviceMode->Fields |= print::dmOrientation;
    m_deviceMode->Orientation = value == TrwPaperOrientation::rpoPortrait ? print::kOrientPortrait
                                                                          : print::kOrientLandscape;
}

TrwSheetSetup TrwPrinter::SheetSetup() const
{
    // m_details and m_deviceMode must both be present; every caller here runs after EnsureHandle
    // or during a job.
    const print::TPrintQueueDetails& details = *m_details;
    const print::TDeviceMode& m = *m_deviceMode;
    TrwSheetSetup s;
    s.Media = print::MediaForDeviceMode(details, m);
    // Resolution is the device mode's print quality when set and positive, otherwise the queue
    // default. Y follows X unless it is set on its own.
    const int32_t dpiX = m.Has(print::dmPrintQuality) && m.PrintQuality > 0
                                 ? m.PrintQuality
                                 : details.DefaultResolution.X;
    const int32_t dpiY = m.Has(print::dmYResolution) && m.YResolution > 0 ? m.YResolution : dpiX;
    s.Landscape = m.Orientation != print::kOrientPortrait;
    const int32_t width = Pixels(s.Media.Width, dpiX);
    const int32_t length = Pixels(s.Media.Length, dpiY);
    const int32_t left = Pixels(s.Media.Left, dpiX);
    const int32_t right = Pixels(s.Media.Right, dpiX);
    const int32_t top = Pixels(s.Media.Top, dpiY);
    const int32_t bottom = Pixels(s.Media.Bottom, dpiY);
    TDeviceInfo& d = s.Device;
    d.Technology = TDeviceTechnology::dtRasterPrinter;
    if (!s.Landscape) {
        d.PixelsPerInchX = dpiX;
        d.PixelsPerInchY = dpiY;
        d.PhysicalWidth = width;
        d.PhysicalHeight = length;
        d.PhysicalOffsetX = left;
        d.PhysicalOffsetY = top;
        d.Width = width - left - right;
        d.Height = length - top - bottom;
    } else {
        // The page is turned a quarter counter-clockwise: its left edge is the paper's bottom.
        d.PixelsPerInchX = dpiY;
        d.PixelsPerInchY = dpiX;
        d.PhysicalWidth = length;
        d.PhysicalHeight = width;
        d.PhysicalOffsetX = bottom;
        d.PhysicalOffsetY = left;
        d.Width = length - top - bottom;
        d.Height = width - left - right;
    }
    // A paper size that is not set or not found by FindPaperCode is reported as 0.
    s.PaperCode = m.Has(print::dmPaperSize) && print::FindPaperCode(m.PaperSize) != nullptr
                          ? m.PaperSize
                          : 0;
    s.Duplex = m.Has(print::dmDuplex) ? m.Duplex : print::kDuplexSimplex;
    // The device mode's source comes first, then the queue's default source; if neither is found,
    // Source stays empty.
    if (const print::TPaperSource* source = print::SourceForDeviceMode(details, m)) {
        s.Source = *source;
    } else if (const print::TPaperSource* standard = details.FindSource(details.DefaultSource)) {
        s.Source = *standard;
    }
    // Colour needs a colour-capable queue and a device mode that either leaves colour unset or
    // asks for colour.
    s.Color = details.Color && (!m.Has(print::dmColor) || m.Color == print::kColorColor);
    return s;
}

TDeviceInfo TrwPrinter::DeviceCaps()
{
    EnsureHandle();
    return SheetSetup().Device;
}

IDrawingSurface& TrwPrinter::CanvasSurface()
{
    if (!m_printing) {
        Raise("Printer is not currently printing");
    }
    return m_canvas;
}

// --- Jobs -------------------------------------------------------------------------------------

void TrwPrinter::BeginDoc()
{
    // Macro and font bookkeeping is per job and starts empty.
    CheckNotPrinting();
    m_macroCount = 0;
    m_downloadedFonts.clear();
    EnsureHandle();
    m_canvas.Refresh();

    const print::TDeviceMode& m = *m_deviceMode;
    // Copies count only when the field is set and above 1.
    const int32_t copies = m.Has(print::dmCopies) && m.Copies > 1 ? m.Copies : 1;
    print::TPrintJobRequest request;
    request.Queue = m_devices[static_cast<size_t>(m_printerIndex)].Device;
    request.Title = Title;
    // A PWG raster job leaves copies to the server. A raw PCL job asks for 1, and the PCL encoder
    // gets the count instead.
    request.Format = m_rawPCLDisabled ? print::kFormatPwgRaster : print::kFormatRaw;
    // A raw job asks for its copies itself.
    request.Copies = m_rawPCLDisabled ? copies : 1;
    request.Collate = m.Has(print::dmCollate) && m.Collate != 0;
    // The first sheet's setup also goes as job attributes, for printers that do not read it from
    // the pages.
    const TrwSheetSetup sheet = SheetSetup();
    request.Sides = sheet.Duplex == print::kDuplexLongEdge    ? print::TSides::sdTwoSidedLongEdge
                    : sheet.Duplex == print::kDuplexShortEdge ? print::TSides::sdTwoSidedShortEdge
                                                              : print::TSides::sdOneSided;
    request.Media = sheet.Media;
    if (sheet.Source) {
        request.MediaSource = sheet.Source->MediaSource;
    }
    request.Monochrome = !sheet.Color;
    try {
        m_job = m_service->CreateJob(request);
    } catch (const print::EPrintService& e) {
        throw ErwPrinter(e.Message());
    }
    // m_printing is set only after the job and its encoder exist, so a failing CreateJob leaves
    // the printer not printing.
    m_jobId = m_job->Id();
    m_encoder = m_rawPCLDisabled ? MakePwgJobEncoder(*m_job) : MakePclJobEncoder(*m_job, copies);
    m_jobFailed = false;
    m_state = TrwPrinterState::psHandleDC;
    m_printing = true;
    m_pageNumber = 0;
}

void TrwPrinter::StartPrinterPage()
{
    if (!m_printing) {
        Raise("Printer is not currently printing");
    }
    // An open page is encoded first. The new page is then set up from the current device mode, so
    // changes made with ResetDeviceContext apply from this page on.
    if (m_canvas.PageOpen()) {
        EndPrinterPage();
    }
    m_canvas.BeginPage(SheetSetup());
    ++m_pageNumber;
}

void TrwPrinter::FailJob()
{
    // From here on, EndPrinterPage and SendRaw drop their data without error until EndDoc.
    m_jobFailed = true;
    m_encoder.reset();
    if (m_job) {
        m_job->Cancel();
    }
}

void TrwPrinter::EndPrinterPage()
{
    if (!m_printing || !m_canvas.PageOpen()) {
        return;
    }
    // The page is ended on the canvas even after a failure, so the canvas can open the next page.
    const TrwRecordedPage page = m_canvas.EndPage();
    if (m_jobFailed) {
        return;
    }
    try {
        m_encoder->Page(page);
    } catch (const print::EPrintService& e) {
        FailJob();
        throw ErwPrinter(e.Message());
    } catch (...) {
        FailJob();
        throw;
    }
}

void TrwPrinter::SendRaw(std::string_view bytes)
{
    if (!m_printing) {
        Raise("Printer is not currently printing");
    }
    if (m_jobFailed) {
        return;
    }
    // Raw bytes sent while a page is open are recorded with the page, keeping their place among
    // its drawing; between pages they go straight to the encoder.
    if (m_canvas.PageOpen()) {
        m_canvas.AddRaw(bytes);
        return;
    }
    try {
        m_encoder->Raw(bytes);
    } catch (const print::EPrintService& e) {
        FailJob();
        throw ErwPrinter(e.Message());
    }
}

void TrwPrinter::EndDoc()
{
    if (!m_printing) {
        Raise("Printer is not currently printing");
    }
    // Errors are held so that the cleanup below always runs, and the first one is rethrown at the
    // end.
    std::exception_ptr error;
    try {
        // These commands go through SendRaw before EndPrinterPage, so they end up in the last open
        // page or, with no page open, straight in the encoder.
        if (!m_rawPCLDisabled) {
            for (const std::string& id : m_downloadedFonts) {
                PassThrough("\x1b*c" + id + "D");
                PassThrough("\x1b*c2F");
            }
            PassThrough("\x1b&f7X");
            PassThrough("\x1b*c1F");
        }
        m_downloadedFonts.clear();
        EndPrinterPage();
        if (!m_jobFailed) {
            m_encoder->Finish();
            m_job->Finish();
        }
    } catch (const print::EPrintService& e) {
        FailJob();
        error = std::make_exception_ptr(ErwPrinter(e.Message()));
    } catch (...) {
        FailJob();
        error = std::current_exception();
    }
    m_downloadedFonts.clear();
    m_encoder.reset();
    m_job.reset();
    m_printing = false;
    m_pageNumber = 0;
    m_macroCount = 0;
    // Whatever happened, the printer is back in an information context with no job.
    m_state = TrwPrinterState::psHandleIC;
    // After a failure the server may be the cause: asking it again would only add its timeout to
    // the error. The printer keeps what it knew.
    if (!m_jobFailed) {
        try {
            RefreshDeviceMode();
        } catch (const Exception&) {
            // The job is the server's by now: a printer that cannot be described again fails the
            // next use of it, not this job.
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void TrwPrinter::RefreshDeviceMode()
{
    // Only a selected entry from the server's list is refreshed: its display name must equal its
    // device name.
    if (m_printerIndex < 0 || static_cast<size_t>(m_printerIndex) >= m_devices.size()) {
        return;
    }
    const TrwPrinterDevice entry = m_devices[static_cast<size_t>(m_printerIndex)];
    if (m_printers[static_cast<size_t>(m_printerIndex)] != entry.Device) {
        return;
    }
    // What the driver was selected with stays what it was: the changes a job made to the device
    // mode are no default of the driver.
    const auto saved = m_savedDeviceMode;
    // Re-selecting reads the queue again while keeping the job's device mode. It also resets
    // m_savedDeviceMode, so the earlier value is put back, and recomputes m_rawPCLDisabled from
    // the driver name.
    SelectPrinter(entry.Device, entry.Driver, entry.Port, m_deviceMode);
    m_savedDeviceMode = saved;
}

void TrwPrinter::ResetDeviceContext()
{
    // Nothing else is done here; the next StartPrinterPage reads the held device mode.
    if (!m_deviceMode) {
        Raise("Printer selected is not valid");
    }
}

// --- Raw PCL ----------------------------------------------------------------------------------

void TrwPrinter::PassThrough(std::string_view data)
{
    if (m_rawPCLDisabled) {
        return;
    }
    // Example: 40000 bytes go out as 16384, 16384 and 7232.
    for (size_t at = 0; at < data.size(); at += kPassThroughChunk) {
        SendRaw(data.substr(at, kPassThroughChunk));
    }
}

// Macro numbers start at 1 in each job and count up. The result is -1 when raw PCL is off, and
// then nothing is sent.
int32_t TrwPrinter::DefineMacro(std::string_view data)
{
    if (m_rawPCLDisabled) {
        return -1;
    }
    const int32_t n = ++m_macroCount;
    PassThrough("\x1b&f" + std::to_string(n) + "Y\x1b&f0X\x1b&f4X");
    PassThrough(data);
    PassThrough("\x1b&f1s\x1b&f1X\x1b&f9X");
    return n;
}

void TrwPrinter::CallMacro(int32_t number)
{
    if (m_rawPCLDisabled) {
        return;
    }
    PassThrough("\x1b&f" + std::to_string(number) + "Y\x1b&f3X");
}

bool TrwPrinter::MacroDefined(int32_t number) const
{
    // Only numbers handed out by DefineMacro in this job count as defined.
    return !m_rawPCLDisabled && number >= 1 && number <= m_macroCount;
}

bool TrwPrinter::FontLoaded(std::string_view fontId) const
{
    for (const std::string& id : m_downloadedFonts) {
        if (id == fontId) {
            return true;
        }
    }
    return false;
}

std::string TrwPrinter::DownloadFont(std::string_view data)
{
    if (m_rawPCLDisabled) {
        return {};
    }
    // The id is up to 5 bytes starting at offset 3. Data shorter than 4 bytes gives an empty id.
    std::string id(data.substr(std::min<size_t>(3, data.size()), 5));
    PassThrough(data);
    // The same id can be recorded twice, and EndDoc then sends its commands twice.
    m_downloadedFonts.push_back(id);
    return id;
}

void TrwPrinter::PrintPCLText(
        std::string_view fontId,
        std::string_view initString,
        const TRect& rect,
        std::string_view text)
{
    if (m_rawPCLDisabled) {
        return;
    }
    PassThrough("\x1b(" + std::string(fontId) + "X");
    if (!initString.empty()) {
        PassThrough(initString);
    }
    // Only the top-left corner of rect is used to place the text.
    PassThrough("\x1b*p" + std::to_string(rect.Left) + "X");
    PassThrough("\x1b*p" + std::to_string(rect.Top) + "Y");
    PassThrough(text);
}

// --- The placeholder --------------------------------------------------------------------------

TrwDummyPrinter::TrwDummyPrinter(std::string unavailable)
    : m_unavailable(std::move(unavailable))
{}

TDeviceInfo TrwDummyPrinter::DeviceCaps()
{
    // The screen's context.
    return TDeviceInfo{};
}

void TrwDummyPrinter::BeginDoc()
{
    // The placeholder refuses every job.
    Raise("Printer selected is not valid");
}

} // namespace dav
