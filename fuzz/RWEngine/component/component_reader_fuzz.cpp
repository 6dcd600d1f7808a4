// Reads one root component record of any registered class from arbitrary bytes.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/Archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (dav::RegisterResultModelClasses(), true);
    (void)registered;
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    try {
        while (stream.GetPosition() < stream.GetSize()) {
            dav::ReadNewComponent(stream);
        }
    } catch (const dav::Exception&) {
        // a clear error is the expected answer to bad input
    }
    return 0;
}
