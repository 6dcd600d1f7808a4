#pragma once

// Printing of a whole result archive for the automation server.

#include "RWEngine/model/TrwPrintJobInfo.h"

namespace dav {
class TStream;
}

namespace dav::app {

// Prints stream as an RWA archive with no marks given and with job; returns when the job has
// been handed to the print service.
void PrintArchive(TStream& stream, const TrwPrintJobInfoRec& job);

} // namespace dav::app
