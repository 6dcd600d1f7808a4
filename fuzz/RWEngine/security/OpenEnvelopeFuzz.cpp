// Opens hostile envelopes. The first byte picks the password tried, the rest is the envelope;
// every failure must be one of the program's errors and leave the destination untouched.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/security/Envelope.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const char* const kPasswords[] = {"", "view", "full", "same"};
    const char* password = kPasswords[data[0] % 4];
    dav::TMemoryStream source;
    source.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
    dav::TMemoryStream destination;
    destination.WriteBytes("kept");
    try {
        dav::OpenEnvelope(source, destination, password);
    } catch (const dav::Exception&) {
        if (destination.GetSize() != 4) {
            std::abort();
        }
    }
    return 0;
}
