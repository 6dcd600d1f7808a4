#pragma once

// PrintResult: the one way a report result is printed, for the preview's Print action, the
// automation method Print and merged groups. It applies the job record to GlobalPrinter, then
// loads the pages of the range one by one into a TrwPrinterPage and prints each on its own sheet
// side; the job goes to the print server when the last page is done. The whole job holds the
// process-wide lock.
//
// Errors: "Please set up a printer and restart the application" (Exception) without a printer;
// a page range beyond the result and a result without a positive PixelsPerInch are refused
// before any job starts; archive, print-object and printer errors (ErwException, ErwPrinter, ...)
// end the running job and are passed on. A failure of the print server cancels the job.

#include "RWEngine/model/TrwPrintJobInfo.h"

#include <cstdint>
#include <functional>

namespace dav {

class TStream;
class TrwPrintMarks;

// Progress of PrintResult, for a busy cursor or a progress line; every member may be empty.
struct TrwPrintProgress
{
    // Before the first page: how many pages the range holds.
    std::function<void(int32_t count)> Started;
    // After each page: its number and how many of the range are done.
    std::function<void(int32_t page, int32_t done, int32_t count)> Printed;
    // At the end, also after an error.
    std::function<void()> Finished;
};

// Prints the archive in stream. marks, when given, replace the header's marks; job, when given,
// becomes GlobalPrinter's JobInfo (else the JobInfo as it is, e.g. set by the print dialog).
void PrintResult(
        TStream& stream,
        const TrwPrintMarks* marks,
        const TrwPrintJobInfoRec* job,
        const TrwPrintProgress& progress = {});

// Copies job (when given) into GlobalPrinter's JobInfo, selects its printer (the default one for
// an empty or unknown name, kept with its settings when it is already selected), sets the
// spooler's job name and whether PCL prints as graphics. With lookups in the background
// (StartPrinterLookup) the record is taken at once and the printer selected in the background.
void ApplyPrintJob(const TrwPrintJobInfoRec* job);

} // namespace dav
