/*
 * Maps Unicode text to PDF text-string bytes. PDFDocEncodingCode gives a character's one-byte
 * code, and PDFTextString uses it when every UTF-16 unit has one; otherwise it writes UTF-16BE
 * with a byte-order mark. PDFDocEncodedPassword turns a UTF-8 password into those codes and names
 * the first character that has none, using CodePointAt and CharacterName.
 */
#include "pdf/PDFTextString.h"

#include "QvClasses/CodePage.h"
#include "pdf/PDFException.h"

#include <cstdio>

namespace dav {

namespace {

// Unicode of the PDFDocEncoding codes 0x18..0x1F and 0x80..0x9E (ISO 32000-1, table D.2); the
// codes 0x7F, 0x9F and 0xAD are undefined, 0xA0 is the euro sign and the rest of 0xA1..0xFF is
// Latin-1.
constexpr char32_t kAccents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kHighCodes[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                     0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                     0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                     0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

} // namespace

std::optional<unsigned char> PDFDocEncodingCode(char32_t c)
{
    // U+00A0 and U+00AD get no code: 0xA0 holds the euro sign and 0xAD is undefined.
    if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E)
        || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) {
        return static_cast<unsigned char>(c);
    }
    if (c == 0x20AC) {
        return 0xA0;
    }
    for (unsigned char i = 0; i < 8; ++i) {
        if (kAccents[i] == c) {
            // The table position gives the code: U+02DA sits at index 6, giving 0x1E; U+2122 is at
            // index 18 of kHighCodes, giving 0x92.
            return static_cast<unsigned char>(0x18 + i);
        }
    }
    for (unsigned char i = 0; i < 31; ++i) {
        if (kHighCodes[i] == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string PDFTextString(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    bool encodable = true;
    for (const char16_t unit : text) {
        // Surrogates have no code: text beyond the BMP goes as UTF-16.
        const auto code = PDFDocEncodingCode(unit);
        if (!code) {
            encodable = false;
            break;
        }
        bytes += static_cast<char>(*code);
    }
    if (encodable) {
        return bytes;
    }
    // A single unit without a code switches the whole text: U+03A9 gives FE FF 03 A9, while "Ä"
    // alone stays the single byte C4. Empty text returns empty bytes.
    bytes.assign("\xFE\xFF");
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

char32_t CodePointAt(std::u16string_view text, size_t at, size_t& length)
{
    const char16_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00
        && text[at + 1] <= 0xDFFF) {
        length = 2;
        // at must lie inside text. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a
        // lone surrogate comes back as itself with length 1.
        return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
    }
    length = 1;
    return unit;
}

std::string CharacterName(char32_t c)
{
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    // Control characters and surrogates print only their number; others are quoted in UTF-8, as
    // "Ω" (U+03A9). %04X widens to five digits above U+FFFF.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF)) {
        return number;
    }
    std::u16string units;
    if (c >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units += static_cast<char16_t>(c);
    }
    return "\"" + Utf16ToUtf8(units) + "\" (" + number + ")";
}

std::string PDFDocEncodedPassword(std::string_view utf8)
{
    const std::u16string text = Utf8ToUtf16(utf8);
    // Malformed UTF-8 comes back changed (as U+FFFD).
    if (Utf16ToUtf8(text) != utf8) {
        throw TPDFException("The password is not UTF-8 text");
    }
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        size_t length = 0;
        const char32_t c = CodePointAt(text, i, length);
        // No code lies above U+FFFF, so a surrogate pair always throws at its first unit.
        const auto code = PDFDocEncodingCode(c);
        if (!code) {
            throw TPDFException(
                    "The password character " + CharacterName(c)
                    + " has no PDFDocEncoding code, which RC4 encryption needs: choose AES-256 "
                      "encryption or another password");
        }
        bytes += static_cast<char>(*code);
    }
    return bytes;
}

} // namespace dav
