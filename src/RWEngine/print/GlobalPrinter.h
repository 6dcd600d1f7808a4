#pragma once

// GlobalPrinter: the process-wide printer object. Created on first use over the print service;
// when the service then lists no printer (none installed, or no server answering), it is
// replaced by a TrwDummyPrinter. Freed when the program ends.
//
// A program with a window calls StartPrinterLookup first: the printer is then looked up (the
// queues, the default queue and its description) on a thread of its own, and the selections
// ApplyPrintJob asks for are made there too, so that opening a window or a result never waits
// for the print server. Until the printer is back, the job record lives in GlobalJobInfo and
// pages are laid out for the placeholder printer; GlobalPrinter() waits for it (the lookups are
// bounded by the print service's limits). Only one thread at a time uses the printer.

#include "RWEngine/print/TrwPrinter.h"

#include <functional>
#include <memory>

namespace dav {

// The printer, once any lookup in the background is over.
TrwPrinter& GlobalPrinter();

// Frees the printer object; the next GlobalPrinter() creates it anew over service (the CUPS
// server when none is given). For tests, and for a program that is told the printers changed.
void ResetGlobalPrinter(std::shared_ptr<print::IPrintService> service = nullptr);

// From now on the printer's lookups run in the background; the first starts at once.
void StartPrinterLookup();

// The printer when it is at hand without waiting; nullptr while the background has it.
TrwPrinter* GlobalPrinterIfReady();

// The printer's JobInfo, at once: while the background has the printer, the record it takes back.
TrwPrintJobInfoRec& GlobalJobInfo();

// Runs action on the printer: at once, or in the background after what runs there already when
// lookups run in the background (StartPrinterLookup). A background action's error is dropped:
// the printer stays as it was, and the next print selects again and reports.
void WithGlobalPrinter(std::function<void(TrwPrinter&)> action);

// Keeps the printer on this thread while it lives (a print job): WithGlobalPrinter then runs its
// actions at once.
class TrwGlobalPrinterHold
{
public:
    TrwGlobalPrinterHold();
    ~TrwGlobalPrinterHold();
    TrwGlobalPrinterHold(const TrwGlobalPrinterHold&) = delete;
    TrwGlobalPrinterHold& operator=(const TrwGlobalPrinterHold&) = delete;

    TrwPrinter& Printer() { return GlobalPrinter(); }
};

} // namespace dav
