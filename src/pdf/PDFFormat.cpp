#include "pdf/PDFFormat.h"

#include <charconv>
#include <cmath>

namespace dav {

namespace {

// "00" .. "99".
constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233"
        "34353637383940414243444546474849505152535455565758596061626364656667"
        "6869707172737475767778798081828384858687888990919293949596979899";

} // namespace

char* WritePDFNumber(char* out, double value)
{
    // Text matrices are mostly ones and zeros.
    if (value == 0 || value == 1) {
        *out++ = value == 0 ? '0' : '1';
        return out;
    }
    if (!std::isfinite(value)) {
        *out++ = '0';
        return out;
    }
    // Scale to ten-thousandths with halves to even, then print the integer and fraction parts
    // ourselves: no printf, so no locale.
    double scaled = value * 10000.0;
    // Adding and taking away 1.5 x 2^52 rounds to an integer, halves to even, as nearbyint does
    // in the default rounding mode, without a library call.
    constexpr double kRounder = 6755399441055744.0;
    if (std::fabs(scaled) < 2251799813685248.0) {
        scaled = (scaled + kRounder) - kRounder;
    } else {
        scaled = std::nearbyint(scaled);
    }
    if (std::fabs(scaled) >= 9.0e18) {
        *out++ = '0';
        return out;
    }
    const auto units = static_cast<int64_t>(scaled);
    if (units == 0) {
        *out++ = '0';
        return out;
    }
    if (units < 0) {
        *out++ = '-';
    }
    const uint64_t magnitude =
            units < 0 ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
    const uint64_t whole = magnitude / 10000;
    // Coordinates and sizes are mostly below 1000 points.
    if (whole < 10) {
        *out++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        out[0] = kDigitPairs[whole * 2];
        out[1] = kDigitPairs[whole * 2 + 1];
        out += 2;
    } else if (whole < 1000) {
        out[0] = static_cast<char>('0' + whole / 100);
        out[1] = kDigitPairs[(whole % 100) * 2];
        out[2] = kDigitPairs[(whole % 100) * 2 + 1];
        out += 3;
    } else {
        out = std::to_chars(out, out + 20, whole).ptr;
    }
    const auto fraction = static_cast<uint32_t>(magnitude - whole * 10000);
    if (fraction != 0) {
        *out++ = '.';
        const uint32_t high = fraction / 100, low = fraction % 100;
        out[0] = kDigitPairs[high * 2];
        out[1] = kDigitPairs[high * 2 + 1];
        out[2] = kDigitPairs[low * 2];
        out[3] = kDigitPairs[low * 2 + 1];
        int digits = 4;
        while (out[digits - 1] == '0') {
            --digits;
        }
        out += digits;
    }
    return out;
}

void AppendPDFNumber(std::string& out, double value)
{
    char buffer[kPDFNumberMaxLength];
    out.append(buffer, WritePDFNumber(buffer, value));
}

std::string FormatPDFNumber(double value)
{
    std::string result;
    AppendPDFNumber(result, value);
    return result;
}

std::string IntToPDF(int64_t value)
{
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return {buffer, end};
}

void AppendEscapedPDFString(std::string& out, std::string_view text)
{
    // Most texts need no escape at all.
    if (text.find_first_of("\n\r()\\") == std::string_view::npos) {
        out.append(text);
        return;
    }
    for (const char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
}

std::string EscapePDFString(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 8);
    AppendEscapedPDFString(result, text);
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
