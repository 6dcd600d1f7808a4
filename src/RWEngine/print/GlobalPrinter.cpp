#include "RWEngine/print/GlobalPrinter.h"

namespace dav {

namespace {

struct TGlobal
{
    std::unique_ptr<TrwPrinter> Printer;
    std::shared_ptr<print::IPrintService> Service;
};

TGlobal& Global()
{
    static TGlobal global;
    return global;
}

IrwPrinter& PrinterOfPagesAccessor()
{
    return GlobalPrinter();
}

// Pages reach the printer through the model's accessor as soon as this library is part of the
// program.
[[maybe_unused]] const bool kAccessorInstalled =
        (SetPrinterAccessor(&PrinterOfPagesAccessor), true);

} // namespace

TrwPrinter& GlobalPrinter()
{
    TGlobal& g = Global();
    if (!g.Printer) {
        auto service = g.Service ? g.Service : print::CupsPrintService();
        auto printer = std::make_unique<TrwPrinter>(service);
        if (printer->Printers().empty()) {
            printer = std::make_unique<TrwDummyPrinter>();
        }
        g.Printer = std::move(printer);
    }
    return *g.Printer;
}

void ResetGlobalPrinter(std::shared_ptr<print::IPrintService> service)
{
    TGlobal& g = Global();
    g.Printer.reset();
    g.Service = std::move(service);
    SetPrinterAccessor(&PrinterOfPagesAccessor);
}

} // namespace dav
