#include "pdf/PDFCodePage.h"

#include "QvClasses/CodePage.h"

namespace dav {

int CodePageOfCharsetForEncoding(int charset)
{
    // The character sets' own code pages, but Hangul gets no encoding differences here, while
    // Vietnamese and OEM text do.
    switch (charset) {
    case 129:
        return 1252;
    case 163:
        return 1258;
    case 255:
        return 437;
    default:
        return charset >= 0 && charset <= 255 ? CharsetToCodePage(static_cast<uint8_t>(charset))
                                              : 1252;
    }
}

int CodePageOfCharsetForText(int charset)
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
    default:
        return CodePageOfCharsetForSubset(charset);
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
