#include "pdf/PDFFormat.h"

#include <charconv>
#include <cmath>

namespace dav {

std::string FormatPDFNumber(double value)
{
    if (!std::isfinite(value)) {
        return "0";
    }
    // Scale to ten-thousandths with halves to even, then print the integer and fraction parts
    // ourselves: no printf, so no locale.
    const double scaled = std::nearbyint(value * 10000.0);
    if (std::fabs(scaled) >= 9.0e18) {
        return "0";
    }
    auto units = static_cast<int64_t>(scaled);
    if (units == 0) {
        return "0";
    }
    std::string result;
    if (units < 0) {
        result += '-';
        units = -units;
    }
    result += std::to_string(units / 10000);
    int64_t fraction = units % 10000;
    if (fraction != 0) {
        char digits[5] = {'0', '0', '0', '0', '\0'};
        for (int i = 3; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        int last = 3;
        while (digits[last] == '0') {
            --last;
        }
        result += '.';
        result.append(digits, static_cast<size_t>(last + 1));
    }
    return result;
}

std::string IntToPDF(int64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return {buffer, end};
}

std::string EscapePDFString(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 8);
    for (const char c : text) {
        switch (c) {
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            result += '\\';
            result += c;
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string ToHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        result += digits[b >> 4];
        result += digits[b & 15];
    }
    return result;
}

} // namespace dav
