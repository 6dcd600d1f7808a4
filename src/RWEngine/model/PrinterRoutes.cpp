// What pages and print objects do on the printer only: PrepareForPrinter, and the routes of PCL
// images and PCL texts of first-version archives, which send their PCL to a PCL printer raw
// (macros, font downloads, positioned text) between two sync marks.

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/IrwPrinter.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwVirtualPage.h"

namespace dav {

namespace {

TrwPrinterAccessor g_printerAccessor = nullptr;

// The raw route applies to archives of the first version printed on a PCL printer with raw PCL
// on; everywhere else PCL content is drawn like anything else.
IrwPrinter* RawPrinter(const TrwVirtualPage& page)
{
    if (page.Header().Version >= 2) {
        return nullptr;
    }
    IrwPrinter* printer = PrinterOfPages();
    return printer != nullptr && !printer->RawPCLDisabled() ? printer : nullptr;
}

// A one-point "." at the corner of the printable area, drawn through the printer's canvas before
// and after raw PCL so that what the driver draws and what is sent raw stay in order.
void PrinterSyncMark(TrwVirtualPage& page)
{
    IDrawingSurface& canvas = page.Canvas();
    TSurfaceStateSaver saver(canvas);
    TFontSpec font;
    font.Face = "Arial";
    font.Height = -Round(page.DpiY / 72.0);
    canvas.SetFont(font);
    canvas.SetTextAlign({});
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.SetTextColor(clBlack);
    const TRect box{page.OffsetX, page.OffsetY, page.OffsetX + 20, page.OffsetY + 20};
    canvas.TextOut(box.Left, box.Top, u".", {}, TTextOutOption::tooClipped, &box);
}

void EraseFirst(std::string& data, std::string_view what)
{
    const size_t at = data.find(what);
    if (at != std::string::npos) {
        data.erase(at, what.size());
    }
}

} // namespace

void SetPrinterAccessor(TrwPrinterAccessor accessor)
{
    g_printerAccessor = accessor;
}

IrwPrinter* PrinterOfPages()
{
    return g_printerAccessor != nullptr ? &g_printerAccessor() : nullptr;
}

std::string PrepareMacroData(std::string data)
{
    const size_t start = data.find("\x1b&k0G");
    if (start != std::string::npos) {
        data.erase(0, start);
    }
    if (data.size() > 1
        && data.starts_with("\x1b"
                            "E")) {
        data.erase(0, 2);
    }
    if (!data.empty() && data.back() == '\f') {
        data.pop_back();
    }
    for (std::string_view command : {"\x1b&l1A", "\x1b&l2A", "\x1b&l3A", "\x1b&l26A", "\x1b&l1X"}) {
        EraseFirst(data, command);
    }
    return data;
}

void TrwVirtualPage::PrepareForPrinter()
{
    IrwPrinter* printer = PrinterOfPages();
    if (printer == nullptr || printer->IsPlaceholder()) {
        OffsetX = 100;
        OffsetY = 150;
        DpiX = 600;
        DpiY = 600;
    } else {
        if (!printer->Printing() && printer->Orientation() != PageOrientation) {
            printer->SetOrientation(PageOrientation);
        }
        const TDeviceInfo caps = printer->DeviceCaps();
        OffsetX = caps.PhysicalOffsetX;
        OffsetY = caps.PhysicalOffsetY;
        DpiX = caps.PixelsPerInchX;
        DpiY = caps.PixelsPerInchY;
    }
    SetScale(1.0, 1.0);
}

void TrwPrintImage::PrintTo(TrwVirtualPage& page)
{
    IrwPrinter* printer = m_pclData.Data().empty() ? nullptr : RawPrinter(page);
    if (printer == nullptr) {
        TrwPrintObject::PrintTo(page);
        return;
    }
    // The PCL positions itself; the placement is only read past.
    ReadPlacement(page.PageData());
    PrinterSyncMark(page);
    if (!printer->MacroDefined(m_macroNumber)) {
        m_macroNumber = printer->DefineMacro(PrepareMacroData(m_pclData.Data()));
    }
    printer->PassThrough("\x1b*v0O");
    printer->CallMacro(m_macroNumber);
    PrinterSyncMark(page);
}

void TrwPrintPCLText::PrintTo(TrwVirtualPage& page)
{
    IrwPrinter* printer = RawPrinter(page);
    if (printer == nullptr) {
        TrwPrintObject::PrintTo(page);
        return;
    }
    ReadPlacement(page.PageData());
    const std::string& font = m_pclFont.Data();
    if (font.empty()) {
        return;
    }
    PrinterSyncMark(page);
    const TRect r = page.ScaleRect(PlacementRect());
    if (!printer->FontLoaded(m_fontId)) {
        printer->DownloadFont(font);
        m_fontId = font.size() > 3 ? font.substr(3, 5) : std::string();
    }
    printer->PrintPCLText(m_fontId, m_initString, r, Text);
    PrinterSyncMark(page);
}

} // namespace dav
