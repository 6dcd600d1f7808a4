#pragma once

// The pages of a PWG raster document as CUPS's own raster reader gives them: each page's header
// and its pixels (one byte per pixel for grey, three for sRGB).

#include <cups/raster.h>

#include <string>
#include <vector>

namespace dav::test {

struct TPwgPage
{
    cups_page_header2_t Header;
    std::vector<uint8_t> Pixels; // cupsBytesPerLine x cupsHeight

    // Pixels darker than threshold (on the first colour of each pixel).
    int64_t Ink(uint8_t threshold = 128) const;
    // The bounding box of those pixels: left, top, right, bottom (exclusive); all 0 without ink.
    std::vector<int32_t> InkBox(uint8_t threshold = 128) const;
};

// Every page; a document the reader rejects gives the pages before the failure.
std::vector<TPwgPage> ReadPwgPages(const std::string& bytes);

} // namespace dav::test
