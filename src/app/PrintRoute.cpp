#include "app/PrintRoute.h"

#include "QvClasses/Exceptions.h"

namespace dav::app {

// TODO(printing): call PrintResult once printing is part of the program.
void PrintArchive(TStream&, const TrwPrintJobInfoRec&)
{
    throw ErwException("Printing is not available in this build");
}

} // namespace dav::app
