#pragma once

// Locale-free text forms of PDF values. Every number and literal string the writer emits goes
// through these, so a process locale with a decimal comma can never reach a file.

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

// A real number with at most four decimals, trailing zeros and a trailing point dropped, '.' as
// the separator (0.5, 12, 595.2756). Values that round to zero are written "0".
std::string FormatPDFNumber(double value);

// Decimal text of an integer.
std::string IntToPDF(int64_t value);

// The bytes of a literal string body (without the parentheses): LF -> "\n", CR -> "\r", and
// '(', ')', '\' preceded by a backslash; every other byte unchanged.
std::string EscapePDFString(std::string_view text);

// Lowercase hexadecimal digits of the bytes.
std::string ToHex(std::string_view bytes);

} // namespace dav
