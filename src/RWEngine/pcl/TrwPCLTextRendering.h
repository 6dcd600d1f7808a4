#pragma once

// A PCL text object drawn for the screen or a PDF: its soft font download, the font selected by
// ID, and the text, measured and recorded at 600 dpi into a metafile of the text's size.

#include "QvClasses/DrawingSurfaceFactory.h"

#include <string>
#include <string_view>

namespace dav {

// The stream that draws a PCL text, in two parts whose concatenation is what the interpreter
// runs.
struct TrwPCLTextStream
{
    static constexpr std::string_view kDefaultFontID = "21002";

    // The font data, preceded by ESC*c21002D when it does not start with ESC*c, then the font
    // selected by its ID and made permanent.
    std::string FontPart;
    // The font selected for printing, then the text.
    std::string TextPart;

    // The ID is the font data's bytes between ESC*c and its first "D", or 21002.
    static TrwPCLTextStream Build(std::string_view fontData, std::string_view text);

    std::string Whole() const { return FontPart + TextPart; }
};

// The text at 600 dpi, without margins, in a metafile as large as the text's extent, measured
// and recorded with surfaces of the factory. The font part is interpreted once per process
// (TrwSoftFontDownloads) when it only downloads fonts.
TMetafile RenderPCLText(
        IDrawingSurfaceFactory& surfaces, std::string_view fontData, std::string_view text);

} // namespace dav
