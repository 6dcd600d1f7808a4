#pragma once

// Drawn content as PCL 5 raster graphics: pixels become ink by an ordered dither of their grey,
// and the ink goes out in blocks that leave blank rows and columns out, each block placed with
// ESC * p # X / # Y and sent with compression method 2 (TIFF PackBits, PCL 5 Technical Reference,
// "Raster Graphics"). Every row of a block has the same length, as a printer expects.

#include "QvClasses/Types.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dav {

// One row as PackBits: 0..127 take n + 1 literal bytes, 129..255 repeat the next byte 257 - n
// times.
void AppendPackBits(std::span<const uint8_t> row, std::string& out);

// Ink bits (1 = ink, most significant bit first) of width pixels of row y; pixels are 0x00RRGGBB.
void InkBits(const uint32_t* pixels, int32_t width, int32_t y, uint8_t* bits);

class TrwPclRaster
{
public:
    // PCL units and raster resolution are both resolution dots per inch.
    TrwPclRaster(std::string& out, int32_t resolution);

    // The ink of a band: rows of pixels covering region of the sheet (region.Left a multiple
    // of 8). Blocks never reach across bands, so memory stays one band's.
    void AddBand(const uint8_t* pixels, int32_t stride, const TRect& region);

private:
    void Flush();

    std::string& m_out;
    int32_t m_resolution;
    // The open block: its rows' bits from byte m_first to m_last (inclusive) of the band's rows.
    std::vector<std::vector<uint8_t>> m_rows;
    int32_t m_blockTop = 0;
    int32_t m_left = 0; // sheet x of the band's byte 0
    size_t m_first = 0;
    size_t m_last = 0;
    int32_t m_gap = 0;
};

} // namespace dav
