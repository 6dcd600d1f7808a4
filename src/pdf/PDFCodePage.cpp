#include "pdf/PDFCodePage.h"

#include <iconv.h>
#include <map>
#include <mutex>
#include <string>

namespace dav {

namespace {

std::optional<std::array<uint16_t, 256>> Convert(int codePage)
{
    const std::string name = codePage == 437 ? "CP437" : "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::array<uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)
            && outLeft == sizeof out - 2) {
            table[static_cast<size_t>(b)] = static_cast<uint16_t>(
                    static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
        }
    }
    iconv_close(cd);
    return table;
}

} // namespace

std::optional<std::array<uint16_t, 256>> CodePageToUnicode(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::optional<std::array<uint16_t, 256>>> cache;
    const std::lock_guard lock(mutex);
    const auto found = cache.find(codePage);
    if (found != cache.end()) {
        return found->second;
    }
    return cache[codePage] = Convert(codePage);
}

int CodePageOfCharsetForEncoding(int charset)
{
    switch (charset) {
    case 128:
        return 932;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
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
    case 255:
        return 437;
    default:
        return 1252;
    }
}

int CodePageOfCharsetForSubset(int charset)
{
    switch (charset) {
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 238:
        return 1250;
    default:
        return 1252;
    }
}

} // namespace dav
