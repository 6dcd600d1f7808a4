#include "RWEngine/model/Archive.h"
#include "RWEngine/print/PrintResult.h"
#include "app/PrintRoute.h"

namespace dav::app {

void PrintArchive(TStream& stream, const TrwPrintJobInfoRec& job)
{
    // A server asked to print before anything else has read no archive yet.
    RegisterResultModelClasses();
    PrintResult(stream, nullptr, &job);
}

} // namespace dav::app
