#pragma once

// What a driver's paper source choice sets on the device. The choice's code is PostScript
// ("<</MediaPosition 3>>setpagedevice", "<</ManualFeed true>>setpagedevice") or PCL
// (ESC & l 4 H, possibly combined with other parameters of the group: ESC & l 1 o 4 H). The code
// comes from the print server, so it is read defensively: anything unrecognised is ignored.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dav::print {

struct TSourceCode
{
    std::optional<int32_t> MediaPosition;
    bool ManualFeed = false;
    // The PCL paper source (ESC & l # H).
    std::optional<int32_t> PclSource;
};

TSourceCode ParseSourceCode(std::string_view code);

} // namespace dav::print
