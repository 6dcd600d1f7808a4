#include "pdf/PDFFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dav {

char* pdf_format_detail::WriteLargePDFNumber(char* out, double value)
{
    const double scaled = std::nearbyint(value * 10000.0);
    if (!(std::fabs(scaled) < 9.0e18)) {
        *out++ = '0'; // out of range, infinite or NaN
        return out;
    }
    const auto units = static_cast<int64_t>(scaled);
    if (units < 0) {
        *out++ = '-';
    }
    return WriteTenThousandths(
            out, units < 0 ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units));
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
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'(', ')', '\\', '\n', '\r'}) {
            table[c] = true;
        }
        return table;
    }();
    bool plain = true;
    for (const char c : text) {
        plain &= !kEscaped[static_cast<unsigned char>(c)];
    }
    if (plain) {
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
