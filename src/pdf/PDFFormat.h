#pragma once

// Locale-free text forms of PDF values. Every number and literal string the writer emits goes
// through these, so a process locale with a decimal comma can never reach a file.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// Whether a text has a byte that a literal string escapes.
bool NeedsPDFEscape(std::string_view text);

// Lowercase hexadecimal digits of the bytes.
std::string ToHex(std::string_view bytes);

namespace pdf_format_detail {

// The text of a number part, its length in the last byte: whole numbers below 1000 ("0" ..
// "999") and fractions of ten-thousandths ("" for none, ".0001" .. ".9999" without trailing
// zeros). Copying a whole entry and advancing by its length writes a part with one load and one
// store; the bytes past the length are overwritten by what follows or lie beyond the end.
struct TWholeText
{
    char Text[3];
    uint8_t Length;
};

struct TFractionText
{
    char Text[7];
    uint8_t Length;
};

extern const std::array<TWholeText, 1000> kWholeTexts;
extern const std::array<TFractionText, 10000> kFractionTexts;

// A positive number of ten-thousandths: the whole part, then up to four decimals without
// trailing zeros. Writes up to 8 bytes past the end of the text (within kPDFNumberMaxLength).
inline char* WriteTenThousandths(char* out, uint64_t magnitude)
{
    const uint64_t whole = magnitude / 10000;
    // Coordinates and sizes are mostly below 1000 points.
    if (whole < 1000) {
        const TWholeText& text = kWholeTexts[whole];
        std::memcpy(out, &text, sizeof text);
        out += text.Length;
    } else {
        out = std::to_chars(out, out + 20, whole).ptr;
    }
    const TFractionText& fraction = kFractionTexts[magnitude - whole * 10000];
    std::memcpy(out, &fraction, sizeof fraction);
    return out + fraction.Length;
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
