// Paper source codes of driver descriptions come from the print server: any bytes must parse.

#include "platform/print/SourceCode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const dav::print::TSourceCode code =
            dav::print::ParseSourceCode({reinterpret_cast<const char*>(data), size});
    // Values are never negative and never absurd.
    if (code.MediaPosition.value_or(0) < 0 || code.MediaPosition.value_or(0) > 100000
        || code.PclSource.value_or(0) < 0 || code.PclSource.value_or(0) > 100000) {
        __builtin_trap();
    }
    return 0;
}
