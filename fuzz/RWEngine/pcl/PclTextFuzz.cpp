// Renders a PCL text object from arbitrary font data and text (split at the first 0xFE byte),
// twice, so that the second rendering takes the kept font download when there is one.

#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/TrwPCLTextRendering.h"
#include "platform/gdi/SurfaceFactory.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\xFE');
    const std::string_view font = input.substr(0, split);
    const std::string_view text =
            split == std::string_view::npos ? std::string_view("AB") : input.substr(split + 1);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            dav::RenderPCLText(dav::gdi::SurfaceFactory(), font, text);
        } catch (const dav::Exception&) {
        }
    }
    return 0;
}
