#pragma once

// The one conversion from computed floating values to integers: nearest, exact halves to the
// even neighbour (the default IEEE rounding mode). Integer division in C++ already truncates
// toward zero, which is what "div" means throughout the program.

#include <cmath>
#include <cstdint>

namespace dav {

inline int32_t Round(double value)
{
    return static_cast<int32_t>(std::nearbyint(value));
}

inline int64_t Round64(double value)
{
    return static_cast<int64_t>(std::nearbyint(value));
}

} // namespace dav
