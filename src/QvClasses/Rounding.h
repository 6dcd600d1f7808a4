#pragma once

// The one conversion from computed floating values to integers: nearest, exact halves to the
// even neighbour (the default IEEE rounding mode). Integer division in C++ already truncates
// toward zero, which is what "div" means throughout the program. Values beyond the target's
// range saturate and NaN gives 0, so hostile input never reaches an undefined conversion.

#include <cmath>
#include <cstdint>
#include <limits>

namespace dav {

inline int32_t Round(double value)
{
    const double r = std::nearbyint(value);
    if (std::isnan(r)) {
        return 0;
    }
    if (r <= std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (r >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(r);
}

inline int64_t Round64(double value)
{
    // 2^63 is exact as a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    const double r = std::nearbyint(value);
    if (std::isnan(r)) {
        return 0;
    }
    if (r < -kLimit || r >= kLimit) {
        return r < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(r);
}

} // namespace dav
