#pragma once

// Text strings of PDF (ISO 32000-1, 7.9.2.2): PDFDocEncoding where every character has a code in
// it, else UTF-16BE after the byte-order mark FE FF. Also the PDFDocEncoding form of the
// passwords of the RC4 security handler (revisions 2 to 4), which are PDFDocEncoding bytes.

#include <optional>
#include <string>
#include <string_view>

namespace dav {

// The PDFDocEncoding code of a Unicode character; nothing for a character without one (the
// undefined codes of ISO 32000-1 Annex D, table D.2, included).
std::optional<unsigned char> PDFDocEncodingCode(char32_t c);

// The bytes of a text string for UTF-16 text: PDFDocEncoding when it can hold every character,
// else FE FF followed by the UTF-16BE code units.
std::string PDFTextString(std::u16string_view text);

// The code point at text[at], a surrogate pair counting as one; length receives its code units.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t& length);
// A character for an error message: "x" (U+0078); a control character by its number only.
std::string CharacterName(char32_t c);

// A UTF-8 password as PDFDocEncoding bytes. TPDFException for text that is not UTF-8, and for a
// character PDFDocEncoding cannot hold, naming the character.
std::string PDFDocEncodedPassword(std::string_view utf8);

} // namespace dav
