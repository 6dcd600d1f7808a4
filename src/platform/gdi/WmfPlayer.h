#pragma once

// Placeable Windows metafiles (MS-WMF with the 22-byte placeable header): played through the
// drawing surface interface into an enhanced metafile, so that the rest of the program handles
// one metafile format.

#include "QvClasses/DrawingSurface.h"

#include <span>

namespace dav::gdi {

// Records the WMF's drawing as an EMF whose logical units are pixels at 96 per inch over the
// placeable header's bounding box. Raises EInvalidGraphic("Metafile is not valid").
TMetafilePtr ConvertPlaceableWmf(std::span<const uint8_t> file);

// Plays WMF records (after the placeable header) onto a surface whose transform already maps
// the metafile's logical units; answers the number of records played.
uint32_t PlayWmfRecords(IDrawingSurface& target, std::span<const uint8_t> records);

} // namespace dav::gdi
