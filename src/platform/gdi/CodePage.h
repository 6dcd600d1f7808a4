#pragma once

// Code-page conversions of 8-bit model strings (through iconv) and the character-set to
// code-page table of the font character sets.

#include <cstdint>
#include <string>
#include <string_view>

namespace dav::gdi {

// The Windows code page of a font character set: 128 -> 932, 129 -> 949, 134 -> 936,
// 136 -> 950, 161 -> 1253, 162 -> 1254, 177 -> 1255, 178 -> 1256, 186 -> 1257, 204 -> 1251,
// 222 -> 874, 238 -> 1250, any other -> 1252.
uint32_t CharsetToCodePage(uint8_t charset);

// Bytes in a Windows code page to UTF-16. Bytes that do not convert become U+FFFD; code page
// 1252 is converted without iconv.
std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage);

// UTF-16 to a Windows code page; characters without a mapping become '?'.
std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

} // namespace dav::gdi
