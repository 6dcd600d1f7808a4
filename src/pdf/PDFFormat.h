#pragma once

// Locale-free text forms of PDF values. Every number and literal string the writer emits goes
// through these, so a process locale with a decimal comma can never reach a file.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

// A real number with at most four decimals, trailing zeros and a trailing point dropped, '.' as
// the separator (0.5, 12, 595.2756). Values that round to zero are written "0".
std::string FormatPDFNumber(double value);
// The same number appended to a text, or written at out (room for kPDFNumberMaxLength
// characters) answering the end.
void AppendPDFNumber(std::string& out, double value);
inline constexpr size_t kPDFNumberMaxLength = 32;
inline char* WritePDFNumber(char* out, double value);

// Decimal text of an integer.
std::string IntToPDF(int64_t value);

// The bytes of a literal string body (without the parentheses): LF -> "\n", CR -> "\r", and
// '(', ')', '\' preceded by a backslash; every other byte unchanged.
std::string EscapePDFString(std::string_view text);
// The same appended to a text.
void AppendEscapedPDFString(std::string& out, std::string_view text);

// Lowercase hexadecimal digits of the bytes.
std::string ToHex(std::string_view bytes);

namespace pdf_format_detail {

// "00" .. "99".
inline constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233"
        "34353637383940414243444546474849505152535455565758596061626364656667"
        "6869707172737475767778798081828384858687888990919293949596979899";

// A positive number of ten-thousandths: the whole part, then up to four decimals without
// trailing zeros.
inline char* WriteTenThousandths(char* out, uint64_t magnitude)
{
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
        if (low == 0) {
            out += high % 10 == 0 ? 1 : 2;
        } else {
            out[2] = kDigitPairs[low * 2];
            out[3] = kDigitPairs[low * 2 + 1];
            out += low % 10 == 0 ? 3 : 4;
        }
    }
    return out;
}

// Values beyond 2^51 ten-thousandths, infinities and NaN.
char* WriteLargePDFNumber(char* out, double value);

} // namespace pdf_format_detail

// Inline: page content writes thousands of numbers a page. Scaled to ten-thousandths with
// halves to even, then printed digit by digit: no printf, so no locale.
inline char* WritePDFNumber(char* out, double value)
{
    // Text matrices are mostly ones and zeros.
    if (value == 0 || value == 1) {
        *out++ = value == 0 ? '0' : '1';
        return out;
    }
    double scaled = value * 10000.0;
    if (!(std::fabs(scaled) < 2251799813685248.0)) {
        return pdf_format_detail::WriteLargePDFNumber(out, value);
    }
    // Adding and taking away 1.5 x 2^52 rounds to an integer, halves to even, as nearbyint does
    // in the default rounding mode, without a library call.
    constexpr double kRounder = 6755399441055744.0;
    scaled = (scaled + kRounder) - kRounder;
    const auto units = static_cast<int64_t>(scaled);
    if (units == 0) {
        *out++ = '0';
        return out;
    }
    if (units < 0) {
        *out++ = '-';
    }
    return pdf_format_detail::WriteTenThousandths(
            out, units < 0 ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units));
}

} // namespace dav
