#include "QvClasses/Exceptions.h"
#include "app/PrintRoute.h"

namespace dav::app {

// Built when the program has no printing (src/RWEngine/print absent); PrintRouteCups.cpp is the
// real route.
void PrintArchive(TStream&, const TrwPrintJobInfoRec&)
{
    throw ErwException("Printing is not available in this build");
}

} // namespace dav::app
