/*
 * Converts between IEEE doubles and the 10-byte x87 extended layout. Every double, subnormals
 * included, converts to extended exactly, because subnormals are normalised into the wider
 * exponent range. The way back rounds through ldexp, and exponent 0 is read as 1 so extended
 * denormals scale correctly.
 */
#include "RWEngine/component/Extended.h"

#include "QvClasses/ByteReader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace dav {

std::array<uint8_t, 10> DoubleToExtended(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);

    uint64_t mantissa = 0;
    int extExponent = 0;
    if (exponent == 0 && fraction == 0) {
        // zero keeps its sign only
    } else if (exponent == 0x7FF) {
        // Infinity and NaN keep the all-ones exponent. The integer bit is set and the fraction
        // moves to the top of the remaining 63 bits, so NaN payload bits survive.
        extExponent = 0x7FFF;
        mantissa = (uint64_t(1) << 63) | (fraction << 11);
    } else if (exponent == 0) {
        // subnormal double: normalise, the extended range holds it
        int shift = std::countl_zero(fraction) - 11;
        mantissa = fraction << (11 + shift);
        extExponent = 1 - 1023 - shift + 16383;
    } else {
        mantissa = (uint64_t(1) << 63) | (fraction << 11);
        // Example: 1.0 has exponent 1023, giving extended exponent 16383 and mantissa
        // 0x8000000000000000.
        extExponent = exponent - 1023 + 16383;
    }
    std::array<uint8_t, 10> out{};
    for (int i = 0; i < 8; ++i) {
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (8 * i));
    }
    const auto signExp = static_cast<uint16_t>((negative ? 0x8000 : 0) | extExponent);
    out[8] = static_cast<uint8_t>(signExp);
    out[9] = static_cast<uint8_t>(signExp >> 8);
    return out;
}

double ExtendedToDouble(const uint8_t bytes[10])
{
    TByteReader extended(std::span<const uint8_t>(bytes, 10));
    const uint64_t mantissa = extended.U64();
    const uint16_t signExp = extended.U16();
    const bool negative = (signExp & 0x8000) != 0;
    const int exponent = signExp & 0x7FFF;
    double value = 0;
    if (exponent == 0x7FFF) {
        // Shifting out the integer bit tells infinity (no fraction bits left) from NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa != 0) {
        // ldexp rounds to nearest and handles overflow and underflow of the double range.
        value = std::ldexp(
                static_cast<double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    }
    // The sign is applied last, so a negative zero record yields -0.0.
    return negative ? -value : value;
}

} // namespace dav
