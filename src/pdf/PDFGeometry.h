#pragma once

// Small geometry constants and helpers shared by the page's shape and text operations.

#include <numbers>

namespace dav {

// Control-point distance of a cubic Bézier quarter circle of radius 1.
inline constexpr double kBezier = 0.5522847498;

inline double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace dav
