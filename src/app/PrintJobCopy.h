#pragma once

// A copy of every result printed through automation, kept for the operators when they have
// created the job-copy folder.

#include "QvClasses/DualStream.h"

#include <ctime>
#include <string>

namespace dav::app {

// The job-copy folder of the settings ("PrintJobsFolder"), "~/rwPrintJobs/" by default; with a
// final "/".
std::string PrintJobsFolder();

// "yymmddhhsszzz" + random + ".rwa": two-digit year, month, day, hour, second and milliseconds
// (no minutes), then a number from 0 to 2147483646.
std::string PrintJobCopyName(const std::tm& localTime, int milliseconds, int32_t random);

// When folder exists, saves the whole content of holder there under a new PrintJobCopyName; the
// holder's position is kept. A failed write raises and leaves no file.
void KeepPrintJobCopy(ICvDualStream& holder, const std::string& folder);

} // namespace dav::app
