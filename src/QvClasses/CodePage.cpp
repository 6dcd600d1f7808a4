/*
 * Converts between code pages, UTF-16 and UTF-8. Each code page gets its tables built once through
 * iconv and cached. Single-byte pages then convert by table lookup, and multi-byte pages call
 * iconv on every conversion. The ANSI functions use the table set in g_ansi, which is 1252 unless
 * SetAnsiCodePage chose another. UTF-8 conversion is hand-coded and goes through UTF-16.
 */
#include "QvClasses/CodePage.h"

#include "QvClasses/Exceptions.h"

#include <array>
#include <bitset>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace dav {

namespace {

// A single-byte code page as two tables; multi-byte code pages go through iconv on each call.
struct TCodePageTables
{
    int CodePage = 0;
    bool SingleByte = false;
    std::array<char16_t, 256> ToUnicode{};
    std::bitset<256> Defined; // bytes the code page maps to a character of their own
    // Built only for single-byte pages; it maps a unit back to its lowest byte.
    std::unordered_map<char16_t, char> FromUnicode;
};

// E.g. 65001 gives UTF-8, 850 and 932 give CP850 and CP932, and 1252 gives WINDOWS-1252.
std::string IconvName(int codePage)
{
    if (codePage == 65001) {
        return "UTF-8";
    }
    // OEM code pages (437, 850...) have no WINDOWS- name.
    if (codePage < 1000 || codePage == 932 || codePage == 936 || codePage == 949
        || codePage == 950) {
        return "CP" + std::to_string(codePage);
    }
    return "WINDOWS-" + std::to_string(codePage);
}

struct TIconv
{
    explicit TIconv(const std::string& to, const std::string& from)
        : Handle(iconv_open(to.c_str(), from.c_str()))
    {}

    ~TIconv()
    {
        if (Valid()) {
            iconv_close(Handle);
        }
    }

    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // iconv_open signals failure with the handle value -1.
    bool Valid() const { return Handle != reinterpret_cast<iconv_t>(-1); }

    iconv_t Handle;
};

// Converts as much as iconv can; an input unit it refuses is replaced by replacement and skipped.
std::string Convert(
        const std::string& to,
        const std::string& from,
        std::string_view input,
        size_t unitSize,
        std::string_view replacement)
{
    TIconv cd(to, from);
    if (!cd.Valid()) {
        throw EConvertError(Format("No conversion from %s to %s", {from, to}));
    }
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    // Each pass converts into a 1024-byte buffer and appends the result; E2BIG only means that
    // buffer filled, so the loop simply goes on.
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd.Handle, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        // Any other failure, a sequence iconv rejects or one cut off at the end, costs one unit:
        // unitSize is 1 for byte input and 2 for UTF-16LE input.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(replacement);
            const size_t skip = std::min(unitSize, inLeft);
            in += skip;
            inLeft -= skip;
            // Resets the converter's shift state so the skipped unit leaves nothing half-read
            // behind.
            iconv(cd.Handle, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::unique_ptr<TCodePageTables> BuildTables(int codePage)
{
    auto tables = std::make_unique<TCodePageTables>();
    tables->CodePage = codePage;
    TIconv cd("UTF-16LE", IconvName(codePage));
    if (!cd.Valid()) {
        throw EInvalidArgument(Format("Code page %s is not supported", {std::to_string(codePage)}));
    }
    tables->SingleByte = true;
    for (int b = 0; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8];
        char* inPtr = in;
        size_t inLeft = 1;
        char* outPtr = out;
        size_t outLeft = sizeof(out);
        // The state is reset before every byte so that each byte is tried on its own.
        iconv(cd.Handle, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd.Handle, &inPtr, &inLeft, &outPtr, &outLeft);
        char16_t unit = static_cast<char16_t>(b); // undefined byte: the C1 control of that value
        // Only a byte that becomes exactly one UTF-16 unit counts as defined; any other byte keeps
        // its own value as the unit.
        if (rc != static_cast<size_t>(-1) && outPtr - out == 2) {
            unit = static_cast<char16_t>(
                    static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
            tables->Defined.set(static_cast<size_t>(b));
        } else if (rc == static_cast<size_t>(-1) && errno == EINVAL) {
            tables->SingleByte = false; // a lead byte: multi-byte code page
        }
        tables->ToUnicode[static_cast<size_t>(b)] = unit;
    }
    if (tables->SingleByte) {
        // Going down from 255 lets the lowest byte win when two bytes map to the same unit.
        for (int b = 255; b >= 0; --b) {
            tables->FromUnicode[tables->ToUnicode[static_cast<size_t>(b)]] = static_cast<char>(b);
        }
    }
    return tables;
}

std::mutex g_mutex;
std::shared_ptr<const TCodePageTables> g_ansi;
std::map<int, std::shared_ptr<const TCodePageTables>> g_cache;

std::shared_ptr<const TCodePageTables> TablesOf(int codePage)
{
    std::lock_guard lock(g_mutex);
    // operator[] inserts an empty entry; if BuildTables throws, the entry stays empty and the next
    // call tries again. Building happens under the lock, so each code page is built once.
    auto& tables = g_cache[codePage];
    if (!tables) {
        tables = BuildTables(codePage);
    }
    return tables;
}

std::shared_ptr<const TCodePageTables> Tables()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_ansi) {
            return g_ansi;
        }
    }
    auto tables = TablesOf(1252);
    std::lock_guard lock(g_mutex);
    // Another thread, or SetAnsiCodePage, may have set g_ansi in the meantime; that value is kept.
    if (!g_ansi) {
        g_ansi = tables;
    }
    return g_ansi;
}

std::u16string ToUtf16(const TCodePageTables& tables, std::string_view bytes)
{
    if (tables.SingleByte) {
        std::u16string out(bytes.size(), u'\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            out[i] = tables.ToUnicode[static_cast<uint8_t>(bytes[i])];
        }
        return out;
    }
    const std::string utf16 =
            Convert("UTF-16LE", IconvName(tables.CodePage), bytes, 1, std::string("?\0", 2));
    // Pairs of bytes become units, low byte first.
    std::u16string out(utf16.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(
                static_cast<uint8_t>(utf16[2 * i]) | (static_cast<uint8_t>(utf16[2 * i + 1]) << 8));
    }
    return out;
}

std::string FromUtf16(const TCodePageTables& tables, std::u16string_view text)
{
    if (tables.SingleByte) {
        // Each unit maps to one byte; a unit missing from FromUnicode stays '?'.
        std::string out(text.size(), '?');
        for (size_t i = 0; i < text.size(); ++i) {
            const auto found = tables.FromUnicode.find(text[i]);
            if (found != tables.FromUnicode.end()) {
                out[i] = found->second;
            }
        }
        return out;
    }
    // Units are written as UTF-16LE bytes for iconv.
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return Convert(IconvName(tables.CodePage), "UTF-16LE", bytes, 2, "?");
}

} // namespace

int AnsiCodePage()
{
    return Tables()->CodePage;
}

void SetAnsiCodePage(int codePage)
{
    // The tables are built or fetched before taking the lock, since TablesOf locks too; a failure
    // leaves the current code page in place.
    std::shared_ptr<const TCodePageTables> tables = TablesOf(codePage);
    std::lock_guard lock(g_mutex);
    g_ansi = std::move(tables);
}

std::u16string AnsiToUtf16(std::string_view ansi)
{
    return ToUtf16(*Tables(), ansi);
}

std::string Utf16ToAnsi(std::u16string_view text)
{
    return FromUtf16(*Tables(), text);
}

std::u16string CodePageToUtf16(std::string_view bytes, int codePage)
{
    return ToUtf16(*TablesOf(codePage), bytes);
}

std::string Utf16ToCodePage(std::u16string_view text, int codePage)
{
    return FromUtf16(*TablesOf(codePage), text);
}

std::optional<std::array<char16_t, 256>> CodePageByteTable(int codePage)
{
    std::shared_ptr<const TCodePageTables> tables;
    try {
        // Only an unsupported code page becomes nothing; other errors pass on.
        tables = TablesOf(codePage);
    } catch (const EInvalidArgument&) {
        return std::nullopt;
    }
    std::array<char16_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) {
        // Lead bytes and undefined bytes are not in Defined, so they give 0 instead of their
        // fallback unit.
        table[b] = tables->Defined[b] ? tables->ToUnicode[b] : u'\0';
    }
    return table;
}

int CharsetToCodePage(uint8_t charset)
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

std::string AnsiToUtf8(std::string_view ansi)
{
    return Utf16ToUtf8(AnsiToUtf16(ansi));
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    return Utf16ToAnsi(Utf8ToUtf16(utf8));
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // Code points below 0x80 take 1 byte, below 0x800 take 2, below 0x10000 take 3, and the
        // rest take 4; U+FFFD becomes EF BF BD.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<uint8_t>(utf8[i]);
        int extra = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1Fu;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0Fu;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07u;
            minimum = 0x10000;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The last continuation byte must lie inside the input, so a cut-off sequence fails here.
        bool valid = i + static_cast<size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto b = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (b & 0x3Fu);
            }
        }
        // Overlong forms, values above U+10FFFF and encoded surrogates are rejected. Only the lead
        // byte is skipped, so C0 80 gives two U+FFFD: C0 fails as overlong, then 80 fails as a
        // lead byte.
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // Split into a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives D800 + 0x3D = D83D and
        // DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

} // namespace dav
