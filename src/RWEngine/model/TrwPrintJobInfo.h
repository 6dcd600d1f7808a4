#pragma once

// The parameters of one print job, filled by the preview and the automation server and applied by
// the printing of a result. The page loader reads its Layers.

#include "RWEngine/model/ModelTypes.h"

#include <cstdint>
#include <string>

namespace dav {

enum TrwDuplexingMode : uint8_t
{
    rdmDefault = 0,
    rdmDuplex = 1,
    rdmSimplex = 2
};

struct TrwPrintJobInfoRec
{
    std::string PrintJobName = "Darura Vuvedi Report";
    // Display name of the printer; empty: the system default.
    std::string PrinterName;
    // Paper source name; empty: the result's own tray.
    std::string TrayName;
    // 0: the result's own output bin.
    int32_t OutBinNbr = 0;
    uint8_t DuplexingMode = rdmDefault;
    bool PrintPCLAsGraphics = true;
    // Added to the page origin, in printer pixels.
    int32_t PrinterVerticalOffset = 0;
    int32_t PrinterHorizontalOffset = 0;
    // 1-based; 0 and 0: all pages.
    int32_t FirstPage = 0;
    int32_t LastPage = 0;
    // Empty: the result's own layers.
    TrwLayers Layers = 0;
    int32_t Copies = 1;

    bool operator==(const TrwPrintJobInfoRec&) const = default;
};

} // namespace dav
