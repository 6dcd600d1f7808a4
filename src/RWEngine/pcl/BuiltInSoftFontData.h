#pragma once

// The built-in soft fonts compiled into the program: one PCL download stream per font, by name in
// name order. Generated at build time from data/softfonts/*.pcl.

#include <cstdint>
#include <span>
#include <string_view>

namespace dav {

struct TrwBuiltInSoftFont
{
    std::string_view Name;
    std::span<const uint8_t> Bytes;
};

std::span<const TrwBuiltInSoftFont> BuiltInSoftFontResources();

} // namespace dav
