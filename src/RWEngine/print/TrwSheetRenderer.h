#pragma once

// TrwSheetRenderer: draws the recorded pieces of a page onto a raster, one region of the sheet at
// a time, so that printing needs memory for one band of a page and never for the whole sheet.
// The raster is kept from region to region and only grows.

#include "RWEngine/print/TrwSheet.h"

#include <memory>
#include <span>

namespace dav {

namespace gdi {
class TRasterSurface;
}

class TrwSheetRenderer
{
public:
    TrwSheetRenderer();
    ~TrwSheetRenderer();

    struct TPixels
    {
        const uint8_t* Data = nullptr; // 0x00RRGGBB, 32 bits per pixel; the top byte is undefined
        int32_t Stride = 0;            // bytes from row to row
    };

    // The drawings within region (sheet pixels, in the page's orientation) on white; the pixels
    // stay valid until the next call.
    TPixels Render(
            const TrwSheetSetup& sheet,
            std::span<const TMetafilePtr> drawings,
            const TRect& region);

    // Rows of a band width pixels wide: a multiple of 8 (hatch patterns stay in phase) whose
    // pixels take at most about 8 MB.
    static int32_t BandRows(int32_t width);

    // The part of the sheet a drawing can touch: its bounds moved by the printable area's offset
    // and clipped to the sheet; empty when it touches nothing.
    static TRect SheetBounds(const TrwSheetSetup& sheet, const TMetafile& drawing);

private:
    std::unique_ptr<gdi::TRasterSurface> m_raster;
};

} // namespace dav
