// Round trip of the fast deflate: whatever the bytes, zlib inflates the stream back to them.

#include "platform/gdi/FastDeflate.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // The first byte picks the pixel distance tried first, as images of 1 to 4 bytes a pixel.
    const uint32_t pixelBytes = size > 0 ? 1u + data[0] % 4u : 3u;
    const std::vector<uint8_t> z = dav::gdi::FastZlibCompress(bytes, pixelBytes);
    std::vector<uint8_t> back(size + 1);
    uLongf length = static_cast<uLongf>(back.size());
    if (uncompress(back.data(), &length, z.data(), static_cast<uLong>(z.size())) != Z_OK
        || length != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) {
        std::abort();
    }
    return 0;
}
