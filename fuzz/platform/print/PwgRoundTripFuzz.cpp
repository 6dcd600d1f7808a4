// Round trip of the PWG raster writer through CUPS's raster reader: the first bytes choose the
// page's size and colour, the rest are its pixels (repeated as needed); what the reader gives
// back must be the writer's input, converted to grey or sRGB.

#include "PwgPages.h"
#include "platform/print/PwgRasterWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class TSink final : public dav::print::IByteSink
{
public:
    void Write(std::span<const uint8_t> bytes) override
    {
        Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> Bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const int32_t width = data[0] % 300 + 1;
    const int32_t height = data[1] % 40 + 1;
    const bool color = (data[2] & 1) != 0;
    // Few distinct values, so that runs and repeats occur.
    const uint8_t mask = data[3];
    data += 4;
    size -= 4;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t v = size == 0 ? 0xFF : static_cast<uint8_t>(data[i % size] | mask);
        pixels[i] = color
                            ? (uint32_t{v} << 16 | uint32_t{static_cast<uint8_t>(v * 7)} << 8
                               | static_cast<uint8_t>(v ^ 0x5A))
                            : (uint32_t{v} << 16 | uint32_t{v} << 8 | v);
    }
    TSink sink;
    dav::print::TPwgRasterWriter writer(sink);
    dav::print::TPwgPageHeader h;
    h.Width = width;
    h.Height = height;
    h.ResolutionX = h.ResolutionY = 300;
    h.Color = color;
    writer.BeginPage(h);
    writer.WriteRows(reinterpret_cast<const uint8_t*>(pixels.data()), width * 4, height);
    writer.EndPage();
    writer.Finish();

    const std::vector<dav::test::TPwgPage> pages =
            dav::test::ReadPwgPages({sink.Bytes.begin(), sink.Bytes.end()});
    if (pages.size() != 1) {
        __builtin_trap();
    }
    const cups_page_header2_t& header = pages[0].Header;
    if (header.cupsWidth != static_cast<uint32_t>(width)
        || header.cupsHeight != static_cast<uint32_t>(height)) {
        __builtin_trap();
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* line =
                pages[0].Pixels.data() + static_cast<size_t>(y) * header.cupsBytesPerLine;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            const uint8_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            if (color) {
                if (line[3 * x] != r || line[3 * x + 1] != g || line[3 * x + 2] != b) {
                    __builtin_trap();
                }
            } else if (line[x] != ((r * 77 + g * 150 + b * 29 + 128) >> 8)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
