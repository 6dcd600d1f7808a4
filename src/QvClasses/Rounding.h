#pragma once

// The one conversion from computed floating values to integers: nearest, exact halves to the
// even neighbour (the default IEEE rounding mode). Integer division in C++ already truncates
// toward zero, which is what "div" means throughout the program.
//
// Every helper is defined for every input: NaN gives 0, and a value beyond the target's range
// (infinities included) gives the nearest end of that range.

#include "QvClasses/Types.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace dav {

namespace rounding_detail {

// An integral-valued double (or NaN) to TInt, saturating at TInt's ends.
template <class TInt>
TInt Saturate(double whole)
{
    constexpr double lo = static_cast<double>(std::numeric_limits<TInt>::min());
    // max() + 1 is a power of two and exact as a double; max() itself may not be.
    constexpr double hi = static_cast<double>(std::numeric_limits<TInt>::max() / 2 + 1) * 2.0;
    if (std::isnan(whole)) {
        return 0;
    }
    if (whole <= lo) {
        return std::numeric_limits<TInt>::min();
    }
    if (whole >= hi) {
        return std::numeric_limits<TInt>::max();
    }
    return static_cast<TInt>(whole);
}

} // namespace rounding_detail

inline int32_t Round(double value)
{
    return rounding_detail::Saturate<int32_t>(std::nearbyint(value));
}

inline int64_t Round64(double value)
{
    return rounding_detail::Saturate<int64_t>(std::nearbyint(value));
}

// Rounded, then held within [lo, hi]; NaN gives 0 held within [lo, hi].
inline int32_t RoundClamped(double value, int32_t lo, int32_t hi)
{
    const int64_t r = rounding_detail::Saturate<int64_t>(std::nearbyint(value));
    return static_cast<int32_t>(r < lo ? lo : r > hi ? hi : r);
}

// A computed coordinate, held within the coordinate limits of Types.h.
inline int32_t RoundCoordinate(double value)
{
    return RoundClamped(value, -kMaxCoordinate, kMaxCoordinate);
}

// Toward minus and plus infinity: which pixel covers a position, and the pixel edges of a
// fractional box. Held within the coordinate limits.
inline int32_t FloorCoordinate(double value)
{
    return RoundCoordinate(std::floor(value));
}

inline int32_t CeilCoordinate(double value)
{
    return RoundCoordinate(std::ceil(value));
}

} // namespace dav
