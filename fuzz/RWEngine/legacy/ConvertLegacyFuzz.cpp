// Converts hostile legacy archives: every failure must be one of the program's errors, and a
// failed conversion must leave the stream as it was.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/legacy/LegacyConversion.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    try {
        if (!dav::ConvertLegacyArchive(stream)) {
            if (stream.GetSize() != static_cast<int64_t>(size)
                || (size > 0 && std::memcmp(stream.Memory(), data, size) != 0)) {
                std::abort();
            }
        }
    } catch (const dav::Exception&) {
        if (stream.GetSize() != static_cast<int64_t>(size)
            || (size > 0 && std::memcmp(stream.Memory(), data, size) != 0)) {
            std::abort();
        }
    }
    return 0;
}
