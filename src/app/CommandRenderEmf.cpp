// qvDAVivezev --render-emf FILE.emf [--dpi D] -o OUT.png
// Plays an enhanced metafile onto a white raster covering its frame at D pixels per inch.

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "app/Commands.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/RasterSurface.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace dav::app {

// Reads the whole metafile, sizes the raster from the header's frame at the chosen resolution,
// then plays the records through a transform that maps reference-device pixels to raster pixels
// with the frame's corner at the origin.
int RenderEmfCommand(TArguments& args)
{
    const auto output = args.TakeOption("-o");
    const auto dpiText = args.TakeOption("--dpi");
    const auto rest = args.Rest();
    if (!output || rest.size() != 1) {
        throw EInvalidArgument("--render-emf needs one input file and -o OUT.png");
    }
    // Without --dpi the raster uses 96 pixels per inch; a given value must parse completely and
    // lie in 1..2400.
    double dpi = 96;
    if (dpiText) {
        try {
            size_t used = 0;
            dpi = std::stod(*dpiText, &used);
            if (used != dpiText->size()) {
                throw std::invalid_argument("");
            }
        } catch (const std::exception&) {
            throw EInvalidArgument(Format("'%s' is not a valid resolution", {*dpiText}));
        }
        if (!(dpi >= 1 && dpi <= 2400)) {
            throw EInvalidArgument(Format("'%s' is not a valid resolution", {*dpiText}));
        }
    }
    std::ifstream in(rest[0], std::ios::binary);
    if (!in) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s",
                                 {rest[0], SystemErrorMessage(errno)}));
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const gdi::TEmfHeaderInfo header = gdi::ReadEmfHeader(bytes);
    const TRect& frame = header.Frame;
    // The frame is in hundredths of a millimetre, 2540 to the inch: a frame 21000 wide at 96 dpi
    // gives Round(793.7) = 794 pixels.
    const int32_t width = Round((frame.Right - frame.Left) * dpi / 2540.0);
    const int32_t height = Round((frame.Bottom - frame.Top) * dpi / 2540.0);
    // Empty rasters, or ones too large at four bytes a pixel, are rejected before any memory is
    // taken.
    if (width < 1 || height < 1 || width > 30000 || height > 30000
        || int64_t{width} * height * 4 > gdi::kMaxPictureBytes) {
        throw gdi::EInvalidGraphic("Metafile is not valid");
    }
    // The reference device's pixels per millimetre, from the header.
    double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
    // Without usable device and millimetre sizes the reference device is taken as 96 dpi.
    if (header.Device.cx > 0 && header.Device.cy > 0 && header.Millimeters.cx > 0
        && header.Millimeters.cy > 0) {
        pxPerMmX = static_cast<double>(header.Device.cx) / header.Millimeters.cx;
        pxPerMmY = static_cast<double>(header.Device.cy) / header.Millimeters.cy;
    }
    // sx turns reference pixels into raster pixels: at 192 dpi with a 96 dpi reference, sx = 7.56
    // / 3.78 = 2.
    const double sx = dpi / 25.4 / pxPerMmX;
    const double sy = dpi / 25.4 / pxPerMmY;
    gdi::TRasterSurface raster(width, height, Round(dpi), Round(dpi));
    // The offset converts the frame's corner from hundredths of a millimetre to reference pixels,
    // then to raster pixels, and moves it to 0,0.
    gdi::PlayEnhMetafile(raster, bytes,
                         {sx, 0, 0, sy, -frame.Left / 100.0 * pxPerMmX * sx,
                          -frame.Top / 100.0 * pxPerMmY * sy});
    raster.SavePng(*output);
    return 0;
}

} // namespace dav::app
