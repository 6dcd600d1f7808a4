#pragma once

// Small archives for the printing tests, written with the archive builder.

#include "RWEngine/model/ModelTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace dav::test {

struct TSection
{
    TSection(
            int32_t pages = 1,
            bool duplexing = false,
            std::string trayName = {},
            TrwPaperSize paperSize = TrwPaperSize::psLetter,
            TrwPaperOrientation orientation = TrwPaperOrientation::rpoPortrait,
            int32_t pixelsPerInch = 0)
        : Pages(pages)
        , Duplexing(duplexing)
        , TrayName(std::move(trayName))
        , PaperSize(paperSize)
        , Orientation(orientation)
        , PixelsPerInch(pixelsPerInch)
    {}

    int32_t Pages;
    bool Duplexing;
    std::string TrayName;
    TrwPaperSize PaperSize;
    TrwPaperOrientation Orientation;
    int32_t PixelsPerInch; // the repository's; 0: the header's
};

// One run of pages per section; each page has a black box whose width grows with the page
// number (page n: (40, 40) to (40 + 20 n, 140) in 96-dpi units) and its number as text. The
// header says headerPixelsPerInch.
std::string SectionsArchive(
        const std::vector<TSection>& sections, int32_t headerPixelsPerInch = 96);

// One page, a black 100 x 100 box on each of layers 0, 1 and 2 at x = 100, 300, 500 (y = 100);
// the header names layer 1 for the run.
std::string LayersArchive();

// Pages of a first-version archive: PCL texts in the soft font with ID 21002 (twice on page 1,
// once on page 2), a PCL image (a rule drawn by its PCL data), a frame and a text.
std::string FirstVersionPclArchive();

// The soft font download of the PCL texts: ESC * c 21002 D, then the font.
std::string PclFontData();

// Pages whose placements draw something on every band of the page: count pages.
std::string ManyPagesArchive(int32_t count);

} // namespace dav::test
