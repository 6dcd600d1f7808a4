#pragma once

// GlobalPrinter: the process-wide printer object. Created on first use over the print service;
// when the service then lists no printer (none installed, or no server answering), it is
// replaced by a TrwDummyPrinter. Freed when the program ends.

#include "RWEngine/print/TrwPrinter.h"

#include <memory>

namespace dav {

TrwPrinter& GlobalPrinter();

// Frees the printer object; the next GlobalPrinter() creates it anew over service (the CUPS
// server when none is given). For tests, and for a program that is told the printers changed.
void ResetGlobalPrinter(std::shared_ptr<print::IPrintService> service = nullptr);

} // namespace dav
