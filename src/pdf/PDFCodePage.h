#pragma once

// Windows code pages for the PDF writer's single-byte text: which code page a Windows character
// set uses, and the Unicode value of each byte in it.

#include <array>
#include <cstdint>
#include <optional>

namespace dav {

// Unicode values of the bytes 0..255 in a code page; 0 for a byte the code page leaves undefined.
// Nothing when the system cannot convert from that code page at all.
std::optional<std::array<uint16_t, 256>> CodePageToUnicode(int codePage);

// Code page of a character set for encoding differences (932, 936, 950, 125x, 874; the OEM
// character set 255 uses code page 437; anything else 1252).
int CodePageOfCharsetForEncoding(int charset);
// Code page of a character set for the characters of a font subset (1250, 1251, 1253, 1254,
// 1257; anything else 1252).
int CodePageOfCharsetForSubset(int charset);

} // namespace dav
