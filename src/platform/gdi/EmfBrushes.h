#pragma once

// The pattern brushes of enhanced metafiles: CREATEMONOBRUSH and CREATEDIBPATTERNBRUSHPT read
// into an 8 x 8 brush of the drawing surface, for the player and the PDF translator alike.

#include "QvClasses/ByteReader.h"
#include "QvClasses/DrawingSurfaceTypes.h"

#include <cstdint>
#include <optional>

namespace dav::gdi {

// The object-table slot a brush record names and the brush it makes; no brush when the record's
// bitmap is empty, which leaves the slot as it was.
struct TEmfPatternBrush
{
    uint32_t Index = 0;
    std::optional<TSurfaceBrush> Brush;
};

// A brush from a one-bit bitmap (MS-EMF 2.3.7.5), read from its slot field on: its 0 bits take
// the text colour and its 1 bits the background colour when it draws, whatever colour table it
// carries (gnuplot's carry none). Its top-left 8 x 8 dots repeat. A bitmap of more bits per dot
// makes an ordinary pattern brush. Raises EInvalidGraphic on malformed bitmaps.
TEmfPatternBrush ReadMonoBrush(TByteReader& r);

// A brush from a DIB (MS-EMF 2.3.7.8), read from its slot field on: its top-left 8 x 8 dots
// other than white are the pattern's set bits, in the colour of the first of them.
TEmfPatternBrush ReadDibPatternBrush(TByteReader& r);

} // namespace dav::gdi
