// qvDAVivezev --render-pcl FILE.pcl [--dpi D] -o OUT.png
// Renders the first page of a PCL file onto a white Letter page at D pixels per inch (300 when
// not given), with physical offsets 0 and the margins of the printer reset.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "app/Commands.h"
#include "platform/gdi/RasterSurface.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace dav::app {

int RenderPclCommand(TArguments& args)
{
    const auto output = args.TakeOption("-o");
    const auto dpiText = args.TakeOption("--dpi");
    const auto rest = args.Rest();
    if (!output || rest.size() != 1) {
        throw EInvalidArgument("--render-pcl needs one input file and -o OUT.png");
    }
    int32_t dpi = 300;
    if (dpiText) {
        size_t used = 0;
        try {
            dpi = std::stoi(*dpiText, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != dpiText->size() || dpi < 1 || dpi > 1200) {
            throw EInvalidArgument(Format("'%s' is not a valid resolution", {*dpiText}));
        }
    }
    std::ifstream in(rest[0], std::ios::binary);
    if (!in) {
        throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {rest[0], SystemErrorMessage(errno)}));
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TMemoryStream stream;
    stream.WriteBytes(bytes);

    TDeviceInfo device;
    device.Technology = TDeviceTechnology::dtRasterPrinter;
    device.PixelsPerInchX = dpi;
    device.PixelsPerInchY = dpi;
    device.Width = Round(8.5 * dpi);
    device.Height = Round(11.0 * dpi);
    device.PhysicalWidth = device.Width;
    device.PhysicalHeight = device.Height;
    gdi::TRasterSurface raster(device);
    TrwPCLCanvas canvas;
    canvas.SetStopAtFormFeed(true);
    canvas.PaintToCanvas(stream, raster, dpi, {0, 0});
    raster.SavePng(*output);
    return 0;
}

} // namespace dav::app
