// Picture decoders against hostile bytes. Which decoder runs is chosen at build time; a
// decoded picture is also drawn onto a small raster so that drawing sees hostile pictures too.

#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/NullSurface.h"
#include "platform/gdi/PictureDecoder.h"
#include "platform/gdi/RasterSurface.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    try {
        dav::TSurfacePicture picture;
#if defined(DAV_FUZZ_BMP)
        picture.Bitmap = std::make_shared<dav::TSurfaceBitmap>(dav::gdi::DecodeBmp(bytes));
#elif defined(DAV_FUZZ_ICO)
        picture.Bitmap = std::make_shared<dav::TSurfaceBitmap>(dav::gdi::DecodeIco(bytes));
#elif defined(DAV_FUZZ_JPEG)
        picture.Bitmap = std::make_shared<dav::TSurfaceBitmap>(dav::gdi::DecodeJpeg(bytes));
#elif defined(DAV_FUZZ_PNG)
        picture.Bitmap = std::make_shared<dav::TSurfaceBitmap>(dav::gdi::DecodePng(bytes));
#elif defined(DAV_FUZZ_WMF)
        picture.Metafile = dav::gdi::DecodeMetafile(bytes);
#elif defined(DAV_FUZZ_EMF)
        dav::gdi::TNullSurface null;
        dav::gdi::PlayEnhMetafile(null, bytes, {});
        picture.Metafile = dav::gdi::DecodeMetafile(bytes);
#endif
        dav::gdi::TRasterSurface raster(64, 64);
        raster.DrawPicture({0, 0, 64, 64}, picture);
    } catch (const dav::Exception&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
