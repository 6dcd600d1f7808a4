/*
 * Fills Qt's print dialog from GlobalPrinter's selected printer and device mode and from its job
 * info, then writes the user's choice back. Prepare builds a fresh QPrinter, dialog and options
 * tab; Apply and Cancelled read the QPrinter and the check box that Prepare created, so Prepare
 * must run first. Paper sizes cross between the device mode's tenths of a millimetre and Qt's
 * millimetres in both directions. Execute runs the three steps in order, and an exception from
 * Apply passes out of it.
 */
#include "preview/TrwPrintDialog.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/print/GlobalPrinter.h"

#include <QCheckBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

namespace dav {

namespace {

QPageSize PageSizeOf(const print::TDeviceMode& mode)
{
    // Worked example: 2100 by 2970 tenths become 210 by 297 mm; a width of 0 or less falls back to
    // A4.
    const print::TPaperDimensions paper = print::RequestedPaper(mode);
    if (paper.Width <= 0) {
        return QPageSize(QPageSize::A4);
    }
    // Tenths of a millimetre; Qt finds the standard size of these dimensions itself.
    return QPageSize(QSizeF(paper.Width / 10.0, paper.Length / 10.0), QPageSize::Millimeter);
}

// Writes what the dialog's printer says into a device mode.
void ApplyToDeviceMode(const QPrinter& printer, print::TDeviceMode& mode)
{
    const QSizeF mm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    // Width is always the shorter side and length the longer one, whatever the orientation; a
    // landscape A4 of 297 by 210 mm gives width 2100 and length 2970, and the orientation is
    // stored separately below.
    const auto width = static_cast<int16_t>(Round(std::min(mm.width(), mm.height()) * 10));
    const auto length = static_cast<int16_t>(Round(std::max(mm.width(), mm.height()) * 10));
    const int16_t code = print::PaperCodeOfSize(width, length);
    mode.Fields |= print::dmPaperSize;
    // A size with no standard code (code 0) is stored as user paper carrying its explicit width
    // and length.
    mode.PaperSize = code != 0 ? code : print::kPaperUser;
    mode.PaperWidth = width;
    mode.PaperLength = length;

    mode.Fields |= print::dmOrientation;
    mode.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                               ? print::kOrientLandscape
                               : print::kOrientPortrait;
    // Duplex is written only when the device mode already declares the field; DuplexAuto is
    // treated as long edge.
    if (mode.Has(print::dmDuplex)) {
        switch (printer.duplex()) {
        case QPrinter::DuplexNone:
            mode.Duplex = print::kDuplexSimplex;
            break;
        case QPrinter::DuplexShortSide:
            mode.Duplex = print::kDuplexShortEdge;
            break;
        case QPrinter::DuplexLongSide:
        case QPrinter::DuplexAuto:
            mode.Duplex = print::kDuplexLongEdge;
            break;
        }
    }
    mode.Fields |= print::dmCopies;
    // The copy count is clamped to 1 through 9999, which fits the 16-bit field.
    mode.Copies = static_cast<int16_t>(std::clamp(printer.copyCount(), 1, 9999));
    if (mode.Has(print::dmCollate)) {
        mode.Collate = printer.collateCopies() ? 1 : 0;
    }
}

} // namespace

TrwPrintDialog::TrwPrintDialog(QWidget* parent)
    : m_parent(parent)
{}

TrwPrintDialog::~TrwPrintDialog() = default;

QPrintDialog& TrwPrintDialog::Prepare()
{
    TrwPrinter& printer = GlobalPrinter();
    const TrwPrintJobInfoRec& job = printer.JobInfo();
    // The old dialog is destroyed before the QPrinter it points to is replaced on the next line.
    m_dialog.reset();
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);

    // For a placeholder printer, or when none is selected, Qt's own defaults for the printer stay.
    if (!printer.IsPlaceholder() && printer.PrinterIndex() >= 0) {
        const TrwPrinterInfo info = printer.GetPrinterInfo();
        m_printer->setPrinterName(QString::fromStdString(info.Device));
        const print::TDeviceMode& mode = *info.DeviceMode;
        m_printer->setPageSize(PageSizeOf(mode));
        m_printer->setPageOrientation(
                mode.Orientation == print::kOrientLandscape ? QPageLayout::Landscape
                                                            : QPageLayout::Portrait);
        if (mode.Has(print::dmDuplex)) {
            m_printer->setDuplex(
                    mode.Duplex == print::kDuplexLongEdge    ? QPrinter::DuplexLongSide
                    : mode.Duplex == print::kDuplexShortEdge ? QPrinter::DuplexShortSide
                                                             : QPrinter::DuplexNone);
        }
        m_printer->setCollateCopies(mode.Has(print::dmCollate) && mode.Collate != 0);
    }
    // A job range of 0 and 0 means all pages; any other pair is passed on as a page range.
    if (job.FirstPage != 0 || job.LastPage != 0) {
        m_printer->setPrintRange(QPrinter::PageRange);
        m_printer->setFromTo(job.FirstPage, job.LastPage);
    } else {
        m_printer->setPrintRange(QPrinter::AllPages);
    }
    m_printer->setCopyCount(std::max(job.Copies, 1));

    m_dialog = std::make_unique<QPrintDialog>(m_printer.get(), m_parent);
    m_dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    // A PDF file is written by Save, through our own export; Qt's file output would lose the
    // printer name and print on paper on the default printer instead.
    m_dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    // The bounds are set before setFromTo, so the job's range lies within them.
    m_dialog->setMinMax(1, 999999);
    if (job.FirstPage != 0 || job.LastPage != 0) {
        m_dialog->setFromTo(job.FirstPage, job.LastPage);
    }

    // The options tab: no frame, a border of 6.
    m_options = new QWidget;
    m_options->setWindowTitle(QStringLiteral("PCL"));
    auto* layout = new QVBoxLayout(m_options);
    layout->setContentsMargins(6, 6, 6, 6);
    m_pclAsGraphics = new QCheckBox(QStringLiteral("Print PCL as Graphics"), m_options);
    m_pclAsGraphics->setChecked(job.PrintPCLAsGraphics);
    layout->addWidget(m_pclAsGraphics);
    layout->addStretch();
    m_dialog->setOptionTabs({m_options});
    return *m_dialog;
}

void TrwPrintDialog::Apply()
{
    // The check comes before any job field is touched, so a refused choice leaves the job info
    // unchanged.
    if (m_printer->outputFormat() == QPrinter::PdfFormat
        || !m_printer->outputFileName().isEmpty()) {
        throw Exception("Printing to a file is not offered: Save writes the result as PDF");
    }
    TrwPrinter& printer = GlobalPrinter();
    const std::string device = m_printer->printerName().toStdString();
    TrwPrintJobInfoRec& job = printer.JobInfo();
    // The name stays empty when the dialog names no device, the printer is a placeholder, or the
    // selection ends with no index.
    job.PrinterName.clear();
    if (!device.empty() && !printer.IsPlaceholder()) {
        std::string driver;
        std::string port;
        const std::vector<std::string>& names = printer.Printers();
        // Driver and port are looked up by device name; with no match they stay empty strings.
        for (size_t i = 0; i < names.size(); ++i) {
            if (printer.PrinterDevice(i).Device == device) {
                driver = printer.PrinterDevice(i).Driver;
                port = printer.PrinterDevice(i).Port;
                break;
            }
        }
        // The driver's settings for this printer, changed by what the dialog says.
        printer.SelectPrinter(device, driver, port, std::nullopt);
        print::TDeviceMode mode = *printer.GetPrinterInfo().DeviceMode;
        ApplyToDeviceMode(*m_printer, mode);
        printer.SelectPrinter(device, driver, port, mode);
        const int32_t index = printer.PrinterIndex();
        if (index >= 0) {
            job.PrinterName = printer.Printers()[static_cast<size_t>(index)];
        }
    }
    if (m_printer->printRange() == QPrinter::PageRange) {
        job.FirstPage = m_printer->fromPage();
        job.LastPage = m_printer->toPage();
    } else {
        // The all-pages choice goes back as 0 and 0, the same convention Prepare reads.
        job.FirstPage = 0;
        job.LastPage = 0;
    }
    job.Copies = m_printer->copyCount();
    job.PrintPCLAsGraphics = m_pclAsGraphics->isChecked();
}

void TrwPrintDialog::Cancelled()
{
    // Before any Prepare the check box does not exist, so there is nothing to put back.
    if (m_pclAsGraphics != nullptr) {
        m_pclAsGraphics->setChecked(GlobalPrinter().JobInfo().PrintPCLAsGraphics);
    }
}

bool TrwPrintDialog::Execute()
{
    QPrintDialog& dialog = Prepare();
    if (dialog.exec() == QDialog::Accepted) {
        Apply();
        return true;
    }
    Cancelled();
    return false;
}

} // namespace dav
