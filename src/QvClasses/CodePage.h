#pragma once

// The ANSI code page: strings of the result model are 8-bit strings in this code page (a setting,
// 1252 unless changed). Conversions to and from UTF-16 and UTF-8 are lossless for every byte of a
// single-byte code page: bytes the code page leaves undefined map to the C1 control of the same
// value, as the platform the archives come from does, so binary data kept in strings survives.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dav {

int AnsiCodePage();
// Raises EInvalidArgument for a code page the system cannot convert.
void SetAnsiCodePage(int codePage);

std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view text); // unmappable characters become '?'
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8); // invalid sequences and unmappable become '?'

// Any Windows code page (single-byte ones through lossless tables as above).
std::u16string CodePageToUtf16(std::string_view bytes, int codePage);
std::string Utf16ToCodePage(std::u16string_view text, int codePage); // unmappable become '?'
// The Unicode value of each byte 0..255 in a code page; 0 for a byte it leaves undefined or that
// only starts a character of a multi-byte code page. Nothing when the system cannot convert from
// the code page.
std::optional<std::array<char16_t, 256>> CodePageByteTable(int codePage);
// The code page of a font character set: 128 -> 932, 129 -> 949, 134 -> 936, 136 -> 950,
// 161 -> 1253, 162 -> 1254, 177 -> 1255, 178 -> 1256, 186 -> 1257, 204 -> 1251, 222 -> 874,
// 238 -> 1250, any other -> 1252.
int CharsetToCodePage(uint8_t charset);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8); // invalid sequences become U+FFFD

} // namespace dav
