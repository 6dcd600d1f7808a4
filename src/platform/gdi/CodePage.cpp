/*
 * Converts text between Windows code pages, UTF-16 and UTF-8. Code page 1252 is converted in both
 * directions through a built-in table. Other code pages go through iconv by way of Convert, using
 * the encoding name from IconvName, and fall back to 1252 when iconv cannot open that name. UTF-8
 * and UTF-16 are converted by hand, and malformed sequences become U+FFFD. CharsetToCodePage picks
 * the code page that a font character set's strings are converted with.
 */
#include "platform/gdi/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace dav::gdi {

namespace {

// Code page 1252 bytes 0x80..0x9F; the rest are Latin-1.
constexpr char16_t kCp1252High[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Gives the iconv encoding name of a code page. The four East Asian pages and 65001 have explicit
// names; any other number becomes "CP" plus the number, e.g. 1251 gives "CP1251".
std::string IconvName(uint32_t codePage)
{
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 65001:
        return "UTF-8";
    default:
        return "CP" + std::to_string(codePage);
    }
}

// Converts with iconv, replacing what does not convert; false when iconv lacks the code page.
bool Convert(
        const std::string& from,
        const std::string& to,
        std::string_view in,
        size_t unitSize,
        std::string& out,
        std::string_view replacement)
{
    // iconv_open takes the target before the source. A failed open returns (iconv_t)-1, which is
    // reported as false so that callers can retry as code page 1252.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    out.clear();
    // Four output bytes per input byte, plus 16, usually covers a conversion in one pass. When it
    // does not, iconv stops with E2BIG once the buffer is full, and the loop appends the buffer
    // and calls again from where it stopped.
    std::vector<char> buffer(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Whatever iconv produced before an error is appended first, so the converted prefix is
        // kept.
        out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // Invalid or incomplete input: replace one unit and go on.
            out.append(replacement);
            // unitSize is 1 for byte input and 2 for UTF-16LE input, so one bad byte or one bad
            // code unit is skipped. min stops the skip at the end of an incomplete trailing
            // sequence.
            const size_t skip = std::min(unitSize, srcLeft);
            src += skip;
            srcLeft -= skip;
            // A call with null buffers resets iconv's conversion state before it resumes after the
            // skipped unit.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return true;
}

} // namespace

uint32_t CharsetToCodePage(uint8_t charset)
{
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 1252;
    }
}

std::u16string CodePageToUtf16(std::string_view bytes, uint32_t codePage)
{
    std::u16string result;
    // Bytes below 0x80 and from 0xA0 up keep their value (e.g. 0xE9 gives U+00E9). Bytes
    // 0x80..0x9F are looked up in kCp1252High.
    if (codePage == 1252) {
        result.reserve(bytes.size());
        for (char c : bytes) {
            const auto b = static_cast<uint8_t>(c);
            result.push_back(
                    b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
        }
        return result;
    }
    std::string out;
    // Each byte that iconv rejects adds one UTF-16LE replacement unit. If iconv does not know the
    // code page, the bytes are read as 1252 instead.
    if (!Convert(IconvName(codePage), "UTF-16LE", bytes, 1, out, std::string_view("\xFD\xFF", 2))) {
        return CodePageToUtf16(bytes, 1252);
    }
    // The UTF-16LE bytes are combined low byte first, e.g. 0x41 0x00 gives u'A'. An odd trailing
    // byte is dropped by the division.
    result.resize(out.size() / 2);
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(
                static_cast<uint8_t>(out[2 * i]) | (static_cast<uint8_t>(out[2 * i + 1]) << 8));
    }
    return result;
}

std::string Utf16ToCodePage(std::u16string_view text, uint32_t codePage)
{
    std::string result;
    if (codePage == 1252) {
        for (char16_t c : text) {
            // Characters with the same value in 1252 are copied as they are. Any other character
            // is searched for in the 0x80..0x9F table, where U+FFFD entries never match, so a
            // character with no entry becomes '?'.
            if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
                result.push_back(static_cast<char>(c));
                continue;
            }
            char out = '?';
            for (int i = 0; i < 32; ++i) {
                if (kCp1252High[i] == c && c != 0xFFFD) {
                    out = static_cast<char>(0x80 + i);
                }
            }
            result.push_back(out);
        }
        return result;
    }
    std::string in;
    // The text is serialised low byte first to match the "UTF-16LE" source encoding given to
    // iconv.
    in.reserve(text.size() * 2);
    for (char16_t c : text) {
        in.push_back(static_cast<char>(c & 0xFF));
        in.push_back(static_cast<char>(c >> 8));
    }
    // Each unconvertible code unit skips two input bytes and adds one '?'.
    if (!Convert("UTF-16LE", IconvName(codePage), in, 2, result, "?")) {
        return Utf16ToCodePage(text, 1252);
    }
    return result;
}

// Combines a high surrogate with a following low surrogate into one code point, e.g. D83D DE00
// gives 0x1F600 and the four bytes F0 9F 98 80. A lone surrogate is encoded as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The lead byte fixes the sequence length, and its payload is b & (0x7F >> len), e.g. mask 0x0F
// for len 3. Each continuation byte then adds six bits. Stray continuation bytes and lead bytes
// from 0xF8 up become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        char32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence that runs past the end consumes only its lead byte, which yields one
            // U+FFFD.
            if (i + len > text.size()) {
                c = 0xFFFD;
                len = 1;
            } else {
                c = b & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    const auto n = static_cast<uint8_t>(text[i + k]);
                    if ((n & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        // Setting len = k resumes at the byte that broke the sequence, so that
                        // byte is read again as a possible lead byte.
                        len = k;
                        break;
                    }
                    c = (c << 6) | (n & 0x3F);
                }
            }
        }
        i += len;
        // Code points above U+FFFF become a surrogate pair, e.g. 0x1F600 gives D83D DE00. Values
        // from 0x110000 up, reachable from four-byte leads, become U+FFFD.
        if (c >= 0x10000 && c < 0x110000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(c < 0x110000 ? static_cast<char16_t>(c) : u'\xFFFD');
        }
    }
    return out;
}

} // namespace dav::gdi
