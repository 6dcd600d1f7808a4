// Round trip of the PCL raster rows: any row encoded with compression method 2 (TIFF PackBits)
// decodes to itself, and no packet is longer than 128 bytes.

#include "RWEngine/print/TrwPclRaster.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string packed;
    dav::AppendPackBits({data, size}, packed);
    std::string row;
    size_t i = 0;
    while (i < packed.size()) {
        const auto n = static_cast<int8_t>(packed[i++]);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            if (i + count > packed.size()) {
                __builtin_trap();
            }
            row.append(packed, i, count);
            i += count;
        } else if (n != -128) {
            if (i >= packed.size()) {
                __builtin_trap();
            }
            row.append(static_cast<size_t>(1 - n), packed[i++]);
        } else {
            __builtin_trap(); // never written
        }
    }
    if (row != std::string(reinterpret_cast<const char*>(data), size)) {
        __builtin_trap();
    }
    return 0;
}
