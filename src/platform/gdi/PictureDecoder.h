#pragma once

// Decoding the pictures stored in result archives. A picture holder's data is a class name
// followed by the picture bytes of that kind:
//   "TBitmap"    4-byte length n, then n bytes of a BMP file
//   "TIcon"      an ICO file, to the end of the data
//   "TMetafile"  4-byte length n counting itself (n <= 4: empty), then an enhanced metafile or a
//                placeable Windows metafile
//   "TJPEGImage" 4-byte length n, then n bytes of a JPEG file
//   "TPNGObject" a PNG file, to the end of the data
// Another class name gives an empty picture. Bytes the kind cannot load raise EInvalidGraphic
// with the kind's message. Pictures above 30,000 pixels on a side or 500 MB of pixels are
// refused before anything is allocated.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "platform/gdi/Dib.h"

#include <span>
#include <string_view>

namespace dav::gdi {

TSurfacePicture DecodePicture(std::string_view kind, std::span<const uint8_t> bytes);

// The single decoders, over whole files.
TSurfaceBitmap DecodeBmp(std::span<const uint8_t> file);
TSurfaceBitmap DecodeIco(std::span<const uint8_t> file);
TSurfaceBitmap DecodeJpeg(std::span<const uint8_t> file);
TSurfaceBitmap DecodePng(std::span<const uint8_t> file);
// An enhanced metafile, or a placeable Windows metafile converted to one.
TMetafilePtr DecodeMetafile(std::span<const uint8_t> file);

// Whether bytes start with a placeable Windows metafile header.
bool IsPlaceableWmf(std::span<const uint8_t> bytes);

} // namespace dav::gdi
