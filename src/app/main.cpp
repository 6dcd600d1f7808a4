// qvDAVivezev: the preview, print and export server of the report engine, and a stand-alone
// viewer of its result files. The batch commands run without a display.

#include "QvClasses/Exceptions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fputs("usage: qvDAVivezev --info FILE\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvDAVivezev %s\n", DAV_VERSION);
        return 0;
    }
    return Usage();
}
