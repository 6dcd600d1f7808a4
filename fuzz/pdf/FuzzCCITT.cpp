// Round trip of the deflate pipeline and a CCITT encoding of a bitmap made from the input.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "pdf/Pipeline.h"
#include "pdf/TCCITTCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The whole input must survive Deflate followed by Inflate byte for byte.
    if (dav::Inflate(dav::Deflate(text)) != text) {
        abort();
    }
    // A throwaway one-row bitmap of width 1 to 200 only supplies the row stride for this width.
    const int width = 1 + data[0] % 200;
    dav::TPDFBitmap bitmap = dav::TPDFBitmap::Make(width, 1, dav::TPDFPixelFormat::pf1bit);
    const size_t rowBytes = static_cast<size_t>(bitmap.Stride);
    // Counts whole rows after the two header bytes. For example, size 10 with stride 4 gives (10 -
    // 2) / 4 = 2 rows.
    const int height = static_cast<int>((size - 2) / rowBytes);
    if (height <= 0) {
        return 0;
    }
    bitmap = dav::TPDFBitmap::Make(width, height, dav::TPDFPixelFormat::pf1bit);
    std::copy(data + 2, data + 2 + rowBytes * static_cast<size_t>(height), bitmap.Pixels.begin());
    dav::TMemoryStream out;
    dav::TCCITTCompression::Encode(bitmap, &out, data[1] % 3);
    return 0;
}
