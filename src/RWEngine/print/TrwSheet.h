#pragma once

// What one page of a print job is: how its sheet side is set up (resolution, paper, orientation,
// duplex, paper source) and what was drawn and sent raw on it, in order.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "platform/print/PrintService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dav {

struct TrwSheetSetup
{
    // Resolution, printable size, sheet size and the printable area's offset on the sheet, in
    // device pixels and in the page's orientation (landscape: the long side across).
    TDeviceInfo Device;
    bool Landscape = false;
    // The paper, portrait, in hundredths of a millimetre.
    print::TPrintMedia Media;
    // The device mode's paper size code (0: none of the table).
    int16_t PaperCode = 0;
    // The device mode's duplex value: 1 simplex, 2 long edge, 3 short edge.
    int16_t Duplex = 1;
    std::optional<print::TPaperSource> Source;
    bool Color = false;
};

// One piece of a page: a recorded drawing (device units of the printable area, at the device's
// resolution) or bytes for the printer as they are.
struct TrwPageItem
{
    TMetafilePtr Drawing;
    std::string Raw;
};

struct TrwRecordedPage
{
    TrwSheetSetup Sheet;
    std::vector<TrwPageItem> Items;
};

} // namespace dav
