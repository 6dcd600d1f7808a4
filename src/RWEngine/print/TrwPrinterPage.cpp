/*
 * Prints one page of a result on the global printer. BeginPrinterPage ends any open printer page,
 * writes paper size, orientation, duplex and paper source into the printer's device mode, starts
 * the document if needed, then starts a new printer page. PrintPage sets the scale, calls
 * BeginPrinterPage, sets the canvas origin from the job offsets, then reads the page stream entry
 * by entry and prints each visible object. m_appliedDuplexMode records the last duplex value
 * written, so the device mode's duplex field changes only when the value does.
 */
#include "RWEngine/print/TrwPrinterPage.h"

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwPrintObject.h"
#include "RWEngine/print/GlobalPrinter.h"

#include <strings.h>

namespace dav {

namespace {

// The device mode's duplex value is a driver default when it says two-sided.
bool DuplexDefault(const print::TDeviceMode& saved)
{
    // True when the saved device mode has the duplex field set to anything but simplex.
    return saved.Has(print::dmDuplex) && saved.Duplex != print::kDuplexSimplex;
}

print::TDeviceMode Saved(const TrwPrinter& printer)
{
    return print::TDeviceMode::FromFixedPart(printer.SavedDeviceMode());
}

} // namespace

int16_t PaperSizeCode(TrwPaperSize size)
{
    // Indexed by the enum's value; a value past the table's end yields 0, and BeginPrinterPage
    // then leaves the paper size unchanged.
    static constexpr int16_t kCodes[] = {1,  3,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15,
                                         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 256};
    const auto index = static_cast<size_t>(size);
    return index < std::size(kCodes) ? kCodes[index] : 0;
}

TrwPrinterPage::TrwPrinterPage(TComponent* owner)
    : TrwVirtualPage(owner)
{}

void TrwPrinterPage::RepositoryLoaded()
{
    TrwVirtualPage::RepositoryLoaded();
    TrwPrinter& printer = GlobalPrinter();
    // Only in a duplex-capable job that the saved mode does not already set to duplex, and only
    // once a non-simplex value has been applied.
    if (printer.Printing() && printer.PageNumber() % 2 == 1
        && printer.JobInfo().DuplexingMode != rdmSimplex && !DuplexDefault(Saved(printer))
        && m_appliedDuplexMode != print::kDuplexSimplex) {
        // An empty back side: the new section starts on a front side.
        printer.EndPrinterPage();
        printer.StartPrinterPage();
    }
}

void TrwPrinterPage::BeginPrinterPage(
        TrwPaperSize paperSize,
        int32_t height,
        bool duplexing,
        TrwPaperOrientation orientation,
        int32_t width)
{
    TrwPrinter& printer = GlobalPrinter();
    if (printer.Printing()) {
        printer.EndPrinterPage();
    }
    // Edited in place, so settings from earlier pages stay unless they are overwritten here.
    print::TDeviceMode& mode = *printer.GetPrinterInfo().DeviceMode;

    const int16_t code = PaperSizeCode(paperSize);
    if (code != 0) {
        mode.Fields |= print::dmPaperSize;
        mode.PaperSize = code;
        if (code == print::kPaperUser) {
            // Tenths of a millimetre.
            const double ppi = PagePixelsPerInch();
            // Pixels over ppi gives inches; times 254 gives tenths of a millimetre. Example: 1100
            // px at 100 ppi is 2794.
            mode.PaperLength = static_cast<int16_t>(Round(height / ppi * 254));
            mode.PaperWidth = static_cast<int16_t>(Round(width / ppi * 254));
        }
    }

    // Any other orientation leaves the device mode's orientation as it is.
    if (orientation == TrwPaperOrientation::rpoPortrait
        || orientation == TrwPaperOrientation::rpoLandscape) {
        mode.Fields |= print::dmOrientation;
        mode.Orientation = orientation == TrwPaperOrientation::rpoPortrait
                                   ? print::kOrientPortrait
                                   : print::kOrientLandscape;
    }

    const TrwPrintJobInfoRec& job = printer.JobInfo();
    const print::TDeviceMode saved = Saved(printer);
    int32_t duplex;
    // A saved duplex default takes precedence over the page and the job.
    if (DuplexDefault(saved)) {
        duplex = saved.Duplex;
    } else {
        // Long edge requires a duplex request from the page or the job, no forced simplex, and a
        // duplex-capable printer.
        duplex = (duplexing || job.DuplexingMode == rdmDuplex) && job.DuplexingMode != rdmSimplex
                                 && printer.Capabilities().Duplex
                         ? print::kDuplexLongEdge
                         : print::kDuplexSimplex;
    }
    if (duplex != m_appliedDuplexMode) {
        m_appliedDuplexMode = duplex;
        mode.Fields |= print::dmDuplex;
        mode.Duplex = static_cast<int16_t>(duplex);
    }

    // The job's tray name takes precedence over the page's; the first bin whose name matches
    // case-insensitively is used, and if none matches the source is unchanged.
    const std::string& tray = !job.TrayName.empty() ? job.TrayName : TrayName;
    if (!tray.empty()) {
        for (const TrwBin& bin : printer.Bins()) {
            if (strcasecmp(bin.Name.c_str(), tray.c_str()) == 0) {
                mode.Fields |= print::dmDefaultSource;
                mode.DefaultSource = bin.Number;
                break;
            }
        }
    }

    // The job starts with the first page's setup, which it also asks of the printer as a whole.
    if (!printer.Printing()) {
        printer.BeginDoc();
    }
    printer.ResetDeviceContext();
    printer.StartPrinterPage();
}

void TrwPrinterPage::PrintPage()
{
    TrwPrinter& printer = GlobalPrinter();
    SetCanvas(&printer.Canvas());
    PicturesReleased = false;

    const double ppi = PagePixelsPerInch();
    // Checked before ppi is used as a divisor.
    if (ppi <= 0) {
        throw ErwException(
                Format("Page %s declares %s pixels per inch; it cannot be printed",
                       {std::to_string(PageNum), std::to_string(PagePixelsPerInch())}));
    }
    PrepareForPrinter();
    // Example: DpiX 600 at 96 ppi scales by 6.25.
    SetScale(DpiX / ppi, DpiY / ppi);
    BeginPrinterPage(PageSize, Height(), Duplexing, PageOrientation, Width());
    // The page may have changed paper or orientation.
    PrepareForPrinter();
    const TrwPrintJobInfoRec& job = printer.JobInfo();
    printer.Canvas().SetOrigin(
            {job.PrinterHorizontalOffset - OffsetX, job.PrinterVerticalOffset - OffsetY});
    SetScale(DpiX / ppi, DpiY / ppi);

    TStream& data = PageData();
    const int64_t size = data.GetSize();
    data.SetPosition(0);
    while (data.GetPosition() < size) {
        const int64_t start = data.GetPosition();
        // Each entry starts with a 16-bit index into the repository.
        const uint16_t index = data.ReadU16();
        const int64_t afterIndex = data.GetPosition();
        TrwPrintObject* object = Repository().Object(index);
        if (object == nullptr) {
            throw ErwException("RWA stream error"); // an entry names no object of the repository
        }
        if (object->Visible()) {
            object->PrintTo(*this);
        } else {
            // Hidden objects still read their placement so the stream stays aligned with the next
            // entry.
            object->ReadPlacement(data);
        }
        // Stops when an entry did not move past its index, so the loop cannot spin forever on data
        // that is not consumed.
        if (data.GetPosition() <= afterIndex || data.GetPosition() <= start) {
            break;
        }
    }

    PaintMarks(printer.Canvas());
}

} // namespace dav
