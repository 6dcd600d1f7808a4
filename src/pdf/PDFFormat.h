#pragma once

// Locale-free text forms of PDF values. Every number and literal string the writer emits goes
// through these, so a process locale with a decimal comma can never reach a file.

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
char* WritePDFNumber(char* out, double value);

// Decimal text of an integer.
std::string IntToPDF(int64_t value);

// The bytes of a literal string body (without the parentheses): LF -> "\n", CR -> "\r", and
// '(', ')', '\' preceded by a backslash; every other byte unchanged.
std::string EscapePDFString(std::string_view text);
// The same appended to a text.
void AppendEscapedPDFString(std::string& out, std::string_view text);

// Lowercase hexadecimal digits of the bytes.
std::string ToHex(std::string_view bytes);

} // namespace dav
