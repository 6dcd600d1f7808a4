/*
 * Turns a PCL font download and a text into a metafile. Build splits the drawing stream into a
 * font part and a text part. RenderPCLText runs only the text part when the download cache holds
 * fonts for the font part, and the whole stream otherwise. It then measures the result at 600 dpi
 * and paints it into a metafile of that extent.
 */
#include "RWEngine/pcl/TrwPCLTextRendering.h"

#include "QvClasses/MemoryStream.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "RWEngine/pcl/TrwSoftFontDownloads.h"

namespace dav {

namespace {

constexpr int32_t kResolution = 600;

} // namespace

TrwPCLTextStream TrwPCLTextStream::Build(std::string_view fontData, std::string_view text)
{
    TrwPCLTextStream stream;
    std::string_view id = kDefaultFontID;
    // Example: font data starting ESC*c7D gives ID "7". If no 'D' follows position 3, the ID is
    // everything after ESC*c.
    if (fontData.substr(0, 3) != "\x1B*c") {
        stream.FontPart = "\x1B*c" + std::string(id) + "D";
    } else {
        const size_t d = fontData.find('D', 3);
        id = fontData.substr(3, d == std::string_view::npos ? std::string_view::npos : d - 3);
    }
    stream.FontPart.append(fontData);
    stream.FontPart.append("\x1B*c").append(id).append("D\x1B*c5F");
    stream.TextPart.append("\x1B(").append(id).append("X").append(text);
    return stream;
}

TMetafile RenderPCLText(
        IDrawingSurfaceFactory& surfaces, std::string_view fontData, std::string_view text)
{
    const TrwPCLTextStream parts = TrwPCLTextStream::Build(fontData, text);
    TrwPCLCanvas pcl(surfaces);
    pcl.SetNoMargins(true);
    TMemoryStream stream;
    // A null result means the font part must run together with the text, which is what the else
    // branch does.
    if (const auto fonts = TrwSoftFontDownloads::Find(parts.FontPart)) {
        pcl.SoftFonts().Share(*fonts);
        stream.WriteBytes(parts.TextPart);
    } else {
        stream.WriteBytes(parts.Whole());
    }
    const std::unique_ptr<IDrawingSurface> measure =
            surfaces.MeasuringSurface({TDeviceTechnology::dtMetafile, kResolution, kResolution});
    // The extent is measured first because the metafile's size and the start point both derive
    // from it.
    const TRect extent = pcl.MeasureExtent(stream, *measure, kResolution);
    TMetafile rendering;
    rendering.Width = extent.Right - extent.Left;
    rendering.Height = extent.Bottom - extent.Top;
    // Fonts turned a quarter (1, 3) start at the right; others, and undefined orientations, at
    // the left.
    const uint8_t orientation = pcl.SoftFont() ? pcl.SoftFont()->Orientation() : 0;
    const TPoint start = orientation == 1 || orientation == 3
                                 ? TPoint{rendering.Width, rendering.Height}
                                 : TPoint{0, rendering.Height};
    pcl.PaintToMetafile(stream, rendering, kResolution, start);
    return rendering;
}

} // namespace dav
