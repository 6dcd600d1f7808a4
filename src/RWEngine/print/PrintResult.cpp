/*
 * Prints an archived report result through the process-wide printer, and applies a job record to
 * that printer. ApplyPrintJob stores the record in GlobalJobInfo at once and passes printer
 * selection to WithGlobalPrinter, which may run it on the background thread. PrintResult holds the
 * printer on its own thread for the whole job, so selection and printing both happen there, under
 * ProcessLock. Both routes select the printer through SelectJobPrinter. PrintResult keeps the
 * first error from setup, the pages or EndDoc, calls Finished, then rethrows that error.
 */
#include "RWEngine/print/PrintResult.h"

#include "QvClasses/ProcessLock.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/TrwPrinterPage.h"

#include <exception>
#include <mutex>
#include <strings.h>

namespace dav {

namespace {

// The printer a job names (its name compared without regard to case), else the default printer,
// selected unless it already is: the device mode of the selected printer, and what was set in it
// (copies, say), stays.
void SelectJobPrinter(TrwPrinter& printer, const TrwPrintJobInfoRec& info)
{
    // k stays -1 for an empty or unmatched name, which falls back to the default printer; the
    // first case-insensitive match wins.
    int32_t k = -1;
    if (!info.PrinterName.empty()) {
        const std::vector<std::string>& names = printer.Printers();
        for (size_t i = 0; i < names.size(); ++i) {
            if (strcasecmp(names[i].c_str(), info.PrinterName.c_str()) == 0) {
                k = static_cast<int32_t>(i);
                break;
            }
        }
    }
    if (k < 0) {
        k = printer.DefaultPrinterIndex();
    }
    // Reselecting only on a change keeps the selected printer's device mode and settings, such as
    // copies.
    if (k != printer.PrinterIndex()) {
        printer.SetPrinterIndex(k);
    }
    printer.Title = info.PrintJobName;
    printer.SetPCLAsGraphics(info.PrintPCLAsGraphics);
}

} // namespace

void ApplyPrintJob(const TrwPrintJobInfoRec* job)
{
    TrwPrintJobInfoRec& info = GlobalJobInfo();
    if (job != nullptr) {
        info = *job;
    }
    // The record is copied into the action because the action may run later on another thread.
    WithGlobalPrinter([info](TrwPrinter& printer) { SelectJobPrinter(printer, info); });
}

void PrintResult(
        TStream& stream,
        const TrwPrintMarks* marks,
        const TrwPrintJobInfoRec* job,
        const TrwPrintProgress& progress)
{
    // The hold is taken first so that any WithGlobalPrinter action during the job runs on this
    // thread; hold.Printer() waits for any background work to finish.
    TrwGlobalPrinterHold hold;
    TrwPrinter& printer = hold.Printer();
    if (printer.IsPlaceholder()) {
        throw Exception("Please set up a printer and restart the application");
    }
    std::lock_guard<std::recursive_mutex> lock(ProcessLock());
    std::exception_ptr error;
    bool started = false;
    try {
        TrwPrinterPage page;
        page.ReadHeader(stream);
        if (marks != nullptr) {
            TrwPrintMarks& own = page.Header().Marks;
            own.Clear();
            for (size_t i = 0; i < marks->Count(); ++i) {
                own.AddMark().Assign(marks->Mark(i));
            }
        }
        // Checked before the job record is applied, so a bad result is refused before any job
        // starts.
        if (page.Header().PixelsPerInch <= 0) {
            throw ErwException(
                    Format("The result declares %s pixels per inch; it cannot be printed",
                           {std::to_string(page.Header().PixelsPerInch)}));
        }
        if (job != nullptr) {
            printer.JobInfo() = *job;
        }
        SelectJobPrinter(printer, printer.JobInfo());
        const TrwPrintJobInfoRec& info = printer.JobInfo();
        int32_t first = 1;
        int32_t last = page.PageCount();
        // A range applies only when both ends are nonzero. A reversed range such as 5 to 3 passes
        // the check, gets count 0 and prints nothing.
        if (info.FirstPage != 0 && info.LastPage != 0) {
            first = info.FirstPage;
            last = info.LastPage;
            if (first <= last && (first < 1 || last > page.PageCount())) {
                throw ErwException(
                        Format("Pages %s to %s are not all in the result: it has %s page(s)",
                               {std::to_string(first),
                                std::to_string(last),
                                std::to_string(page.PageCount())}));
            }
        }
        page.PrintLayers = info.Layers;
        const int32_t count = last >= first ? last - first + 1 : 0;
        if (progress.Started) {
            progress.Started(count);
        }
        started = true;
        try {
            for (int32_t p = first; p <= last; ++p) {
                page.LoadPage(p, stream);
                page.PrintPage();
                if (progress.Printed) {
                    progress.Printed(p, p - first + 1, count);
                }
            }
        } catch (...) {
            // The error is kept, not thrown, so that EndDoc still runs for a document already
            // begun. An EndDoc error is kept only when no page failed.
            error = std::current_exception();
        }
        if (printer.Printing()) {
            try {
                printer.EndDoc();
            } catch (...) {
                if (!error) {
                    error = std::current_exception();
                }
            }
        }
        page.SetCanvas(nullptr);
    } catch (...) {
        if (!error) {
            error = std::current_exception();
        }
    }
    // Finished pairs with Started, so it also runs after an error.
    if (started && progress.Finished) {
        progress.Finished();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace dav
