#include "RWEngine/print/GlobalPrinter.h"

#include <chrono>
#include <future>

namespace dav {

namespace {

using TPrinterPtr = std::unique_ptr<TrwPrinter>;

struct TGlobal
{
    TPrinterPtr Printer;
    std::shared_ptr<print::IPrintService> Service;
    // Lookups run in the background; while Away is valid the printer is there.
    bool Background = false;
    std::future<TPrinterPtr> Away;
    // The job record while the printer is away.
    TrwPrintJobInfoRec JobInfo;
    // Print jobs that keep the printer on their thread.
    int Holds = 0;
    // What pages are laid out for while the printer is away or has no printer selected.
    TrwDummyPrinter StandIn;
};

TGlobal& Global()
{
    static TGlobal global;
    return global;
}

std::shared_ptr<print::IPrintService> ServiceOf(const TGlobal& g)
{
    return g.Service ? g.Service : print::CupsPrintService();
}

// The printer over service, or the placeholder (knowing why) when the service lists none.
TPrinterPtr MakePrinter(const std::shared_ptr<print::IPrintService>& service)
{
    auto printer = std::make_unique<TrwPrinter>(service);
    std::string reason;
    try {
        if (!printer->Printers().empty()) {
            return printer;
        }
    } catch (const Exception& e) {
        reason = e.Message();
    }
    return std::make_unique<TrwDummyPrinter>(reason);
}

bool AwayNow(const TGlobal& g)
{
    return g.Away.valid() && g.Away.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Takes the printer back from the background, waiting for it if need be.
void Collect(TGlobal& g)
{
    if (g.Away.valid()) {
        g.Printer = g.Away.get();
        g.Printer->JobInfo() = g.JobInfo;
    }
}

IrwPrinter& PrinterOfPagesAccessor()
{
    TGlobal& g = Global();
    if (!g.Background) {
        return GlobalPrinter();
    }
    TrwPrinter* printer = GlobalPrinterIfReady();
    if (printer != nullptr && (printer->IsPlaceholder() || printer->Selected())) {
        return *printer;
    }
    return g.StandIn;
}

// Pages reach the printer through the model's accessor as soon as this library is part of the
// program.
[[maybe_unused]] const bool kAccessorInstalled =
        (SetPrinterAccessor(&PrinterOfPagesAccessor), true);

} // namespace

TrwPrinter& GlobalPrinter()
{
    TGlobal& g = Global();
    Collect(g);
    if (!g.Printer) {
        g.Printer = MakePrinter(ServiceOf(g));
    }
    return *g.Printer;
}

void ResetGlobalPrinter(std::shared_ptr<print::IPrintService> service)
{
    TGlobal& g = Global();
    if (g.Away.valid()) {
        try {
            g.Away.get();
        } catch (...) {
            // The printer is dropped anyway.
        }
    }
    g.Printer.reset();
    g.Service = std::move(service);
    g.Background = false;
    g.JobInfo = {};
    SetPrinterAccessor(&PrinterOfPagesAccessor);
}

void StartPrinterLookup()
{
    TGlobal& g = Global();
    g.Background = true;
    if (g.Printer || g.Away.valid()) {
        return;
    }
    g.JobInfo = {};
    g.Away = std::async(std::launch::async, [service = ServiceOf(g)] {
        TPrinterPtr printer = MakePrinter(service);
        try {
            printer->PrinterIndex(); // the default printer, with its description
        } catch (const Exception&) {
            // Printing selects again and reports.
        }
        return printer;
    });
}

TrwPrinter* GlobalPrinterIfReady()
{
    return AwayNow(Global()) ? nullptr : &GlobalPrinter();
}

TrwPrintJobInfoRec& GlobalJobInfo()
{
    TGlobal& g = Global();
    return AwayNow(g) ? g.JobInfo : GlobalPrinter().JobInfo();
}

void WithGlobalPrinter(std::function<void(TrwPrinter&)> action)
{
    TGlobal& g = Global();
    if (!g.Background || g.Holds > 0 || (g.Printer && g.Printer->Printing())) {
        action(GlobalPrinter());
        return;
    }
    TPrinterPtr printer = std::move(g.Printer);
    if (printer) {
        g.JobInfo = printer->JobInfo();
    }
    g.Away = std::async(
            std::launch::async,
            [before = std::move(g.Away),
             printer = std::move(printer),
             service = ServiceOf(g),
             action = std::move(action)]() mutable {
                if (!printer) {
                    printer = before.valid() ? before.get() : MakePrinter(service);
                }
                try {
                    action(*printer);
                } catch (const Exception&) {
                    // The printer stays as it was; printing selects again and reports.
                }
                return std::move(printer);
            });
}

TrwGlobalPrinterHold::TrwGlobalPrinterHold()
{
    ++Global().Holds;
}

TrwGlobalPrinterHold::~TrwGlobalPrinterHold()
{
    --Global().Holds;
}

} // namespace dav
