/*
 * Reads a PWG raster document held in a string through libcups's raster reader, which pulls bytes
 * from the string by way of a read callback and a position kept in TReadState. Each header that
 * reads successfully is followed by exactly cupsHeight lines of cupsBytesPerLine bytes; a page is
 * kept only if every line arrives. Ink and InkBox then look only at the first byte of each pixel
 * of a kept page.
 */
#include "PwgPages.h"

#include <algorithm>
#include <cstring>

namespace dav::test {

namespace {

struct TReadState
{
    const std::string* Bytes;
    size_t At = 0;
};

// Copies up to length bytes from the current position and advances it; once the string is used up
// it returns 0, which the reader takes as the end of the data.
ssize_t ReadFromMemory(void* context, unsigned char* buffer, size_t length)
{
    auto& s = *static_cast<TReadState*>(context);
    const size_t n = std::min(length, s.Bytes->size() - s.At);
    std::memcpy(buffer, s.Bytes->data() + s.At, n);
    s.At += n;
    return static_cast<ssize_t>(n);
}

} // namespace

// step is the number of bytes per pixel: 1 for 8-bit grey and 3 for 24-bit sRGB, so only the first
// colour byte of each pixel is tested.
int64_t TPwgPage::Ink(uint8_t threshold) const
{
    const size_t step = Header.cupsBitsPerPixel / 8;
    int64_t ink = 0;
    for (size_t i = 0; i < Pixels.size(); i += step) {
        ink += Pixels[i] < threshold;
    }
    return ink;
}

std::vector<int32_t> TPwgPage::InkBox(uint8_t threshold) const
{
    const size_t step = Header.cupsBitsPerPixel / 8;
    // right becomes x + 1, which is at least 1, as soon as any pixel is dark, so right == 0 means
    // there was no ink at all.
    int32_t left = INT32_MAX, top = INT32_MAX, right = 0, bottom = 0;
    for (uint32_t y = 0; y < Header.cupsHeight; ++y) {
        const uint8_t* row = Pixels.data() + static_cast<size_t>(y) * Header.cupsBytesPerLine;
        for (uint32_t x = 0; x < Header.cupsWidth; ++x) {
            if (row[x * step] < threshold) {
                left = std::min<int32_t>(left, static_cast<int32_t>(x));
                top = std::min<int32_t>(top, static_cast<int32_t>(y));
                right = std::max<int32_t>(right, static_cast<int32_t>(x) + 1);
                bottom = std::max<int32_t>(bottom, static_cast<int32_t>(y) + 1);
            }
        }
    }
    if (right == 0) {
        return {0, 0, 0, 0};
    }
    return {left, top, right, bottom};
}

std::vector<TPwgPage> ReadPwgPages(const std::string& bytes)
{
    std::vector<TPwgPage> pages;
    TReadState state{&bytes};
    cups_raster_t* raster = cupsRasterOpenIO(&ReadFromMemory, &state, CUPS_RASTER_READ);
    if (raster == nullptr) {
        return pages;
    }
    TPwgPage page;
    // One TPwgPage is reused for every page; Pixels is filled with 0xFF before each page, and
    // pages.push_back stores a copy of it.
    while (cupsRasterReadHeader2(raster, &page.Header)) {
        const size_t line = page.Header.cupsBytesPerLine;
        page.Pixels.assign(line * page.Header.cupsHeight, 0xFF);
        bool complete = true;
        for (uint32_t y = 0; y < page.Header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, page.Pixels.data() + y * line, line) != line) {
                complete = false;
                break;
            }
        }
        // A short line ends the whole read, and the incomplete page is dropped.
        if (!complete) {
            break;
        }
        pages.push_back(page);
    }
    cupsRasterClose(raster);
    return pages;
}

} // namespace dav::test
