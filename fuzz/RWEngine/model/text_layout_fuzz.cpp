// Lays out and draws hostile texts and digit nets on a surface that only measures, then asks
// where each character went: the first byte chooses alignment, layout and word wrap, the second
// the scale; the rest is the text, a zero byte, then the digit-net lines. Every character placed
// must be the character of the text at its index.

#include "QvClasses/Exceptions.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwFont.h"
#include "platform/gdi/NullSurface.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static const double kScales[] = {0.5, 1.0, 1.5, 6.25, 0.01, 12.5, 2.0, 0.75};
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t zero = rest.find('\0');
    dav::TrwFont font;
    font.SetName("Arial");
    font.SetSize(1 + data[1] % 40);
    dav::gdi::TNullSurface canvas;
    dav::TrwTextDrawRequest request;
    request.Canvas = &canvas;
    request.Font = &font;
    request.Scale = kScales[(data[1] >> 5) & 7];
    request.Alignment = data[0] % 3;
    request.Layout = (data[0] / 3) % 3;
    request.WordWrap = (data[0] & 0x80) != 0;
    request.Color = (data[0] & 0x40) != 0 ? dav::clNone : dav::clWhite;
    request.Text = rest.substr(0, zero);
    if (zero != std::string::npos) {
        request.DigitNet = rest.substr(zero + 1);
    }
    request.Rect = {-5, 3, 40 + data[0], 60};
    try {
        dav::DrawLayoutText(request);
        const dav::TrwTextGeometry geometry = dav::LayoutTextGeometry(request);
        const std::u16string chars = dav::LayoutCharacters(request.Text, font);
        for (const dav::TrwTextCharBox& c : geometry.Chars) {
            if (c.Index >= chars.size() || chars[c.Index] != c.Char || c.Box.Right < c.Box.Left) {
                __builtin_trap();
            }
        }
    } catch (const dav::EConvertError&) {
        // a bad digit-net line
    }
    return 0;
}
