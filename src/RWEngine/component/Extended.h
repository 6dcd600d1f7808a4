#pragma once

// x87 80-bit extended floats as stored by tag 5 (10 bytes, little-endian: 64-bit mantissa with an
// explicit integer bit, then sign and 15-bit exponent).

#include <array>
#include <cstdint>

namespace dav {

std::array<uint8_t, 10> DoubleToExtended(double value);
double ExtendedToDouble(const uint8_t bytes[10]);

} // namespace dav
