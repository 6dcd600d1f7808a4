/*
 * Builds the lookup tables behind WritePDFNumber and writes the number, integer, escaped-string
 * and hex forms the PDF writer emits. The whole-number table covers 0..999 and the fraction table
 * covers 1..9999 ten-thousandths; both are constant-initialized. WriteTenThousandths copies an
 * entry and advances by its length. Values too large for the inline fast path come here to
 * WriteLargePDFNumber.
 */
#include "pdf/PDFFormat.h"

#include <array>
#include <charconv>
#include <cmath>

namespace dav {

namespace pdf_format_detail {

constinit const std::array<TWholeText, 1000> kWholeTexts = [] {
    std::array<TWholeText, 1000> table{};
    for (int n = 0; n < 1000; ++n) {
        TWholeText& t = table[static_cast<size_t>(n)];
        const int digits = n < 10 ? 1 : n < 100 ? 2 : 3;
        for (int i = digits - 1, v = n; i >= 0; --i, v /= 10) {
            t.Text[i] = static_cast<char>('0' + v % 10);
        }
        t.Length = static_cast<uint8_t>(digits);
    }
    return table;
}();

constinit const std::array<TFractionText, 10000> kFractionTexts = [] {
    std::array<TFractionText, 10000> table{};
    for (int n = 1; n < 10000; ++n) {
        TFractionText& t = table[static_cast<size_t>(n)];
        // Trailing zeros are dropped: 2500 strips to 25 with two digits, giving ".25" with length
        // 3. Entry 0 stays zeroed, so a whole number gets no fraction text.
        int digits = 4, v = n;
        while (v % 10 == 0) {
            v /= 10;
            --digits;
        }
        t.Text[0] = '.';
        for (int i = digits; i >= 1; --i, v /= 10) {
            t.Text[i] = static_cast<char>('0' + v % 10);
        }
        t.Length = static_cast<uint8_t>(digits + 1);
    }
    return table;
}();

} // namespace pdf_format_detail

char* pdf_format_detail::WriteLargePDFNumber(char* out, double value)
{
    // Rounded by the library here, since this path is rare. Below 9e18 the scaled value fits in
    // int64: 1e12 scales to 1e16 and prints its whole part through to_chars.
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
    // 24 bytes hold any int64 (at most 20 characters with the sign), so to_chars cannot run out of
    // room and its error code is ignored.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return {buffer, end};
}

bool NeedsPDFEscape(std::string_view text)
{
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'(', ')', '\\', '\n', '\r'}) {
            table[c] = true;
        }
        return table;
    }();
    bool escape = false;
    for (const char c : text) {
        // Scans the whole text without an early exit; only the five bytes marked in the table
        // count.
        escape |= kEscaped[static_cast<unsigned char>(c)];
    }
    return escape;
}

void AppendEscapedPDFString(std::string& out, std::string_view text)
{
    // Most texts need no escape at all.
    const bool plain = !NeedsPDFEscape(text);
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
            // Other bytes, non-ASCII and other control bytes too, pass unchanged: a(b becomes
            // a\(b.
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
        // High nibble first: the byte 0xA0 gives "a0".
        result += digits[b >> 4];
        result += digits[b & 15];
    }
    return result;
}

} // namespace dav
