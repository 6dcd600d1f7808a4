// Interprets arbitrary bytes as PCL onto the null surface, then measures them.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "platform/gdi/NullSurface.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dav::gdi::TNullSurface surface;
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    dav::TrwPCLCanvas canvas;
    try {
        canvas.PaintToCanvas(stream, surface, 600, {0, 0});
    } catch (const dav::Exception&) {
    }
    try {
        canvas.MeasureExtent(stream, surface, 300);
    } catch (const dav::Exception&) {
    }
    return 0;
}
