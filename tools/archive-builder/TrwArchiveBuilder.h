#pragma once

// TrwArchiveBuilder: writes an archive the way the report engine does. Pages are written one after
// another as they are finished; the print objects their placements use are collected in one
// repository, which is written after the run of pages that uses it. Finish writes the header
// (page and repository offsets, one layer set, tray and output bin per repository, marks) and the
// trailer.
//
// Objects are shared as the engine shares them: a placement names a sample object, and the
// repository's object with the same shared attributes (SameAs) is used, or a copy of the sample
// is added. Styles are samples registered once; their repository object is looked up once per
// run, which keeps writing many similar pages fast.

#include "QvClasses/Types.h"
#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/TrwPrintObject.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

class TStream;

struct TrwPageSetup
{
    int32_t Width = 816; // page units (96 per inch unless the run says otherwise)
    int32_t Height = 1056;
    TrwPaperSize PageSize = TrwPaperSize::psLetter;
    TrwPaperOrientation PageOrientation = TrwPaperOrientation::rpoPortrait;
    bool Duplexing = false;
};

// What the header records for the repository of one run of pages.
struct TrwRunSettings
{
    uint8_t Layers = 0; // layers 0..7 made visible for the run (bit k = layer k); 0: none named
    std::string TrayName;
    int32_t OutBin = 0;
    int32_t PixelsPerInch = 0; // 0: the header's value applies
};

class TrwArchiveBuilder
{
public:
    // Records are written at the stream's current positions; offsets are absolute.
    explicit TrwArchiveBuilder(TStream& stream);
    ~TrwArchiveBuilder();
    TrwArchiveBuilder(const TrwArchiveBuilder&) = delete;
    TrwArchiveBuilder& operator=(const TrwArchiveBuilder&) = delete;

    // ReportType, Version and PixelsPerInch may be set before Finish; the lists are the builder's.
    TrwPrintHeader& Header() { return m_page.Header(); }

    // Starts a page; an open page is ended first.
    void BeginPage(const TrwPageSetup& setup = {});

    // Places the repository's object equal to sample (added when there is none) at r. Texts and
    // PCL texts carry text (cut to the 65535 bytes an entry holds); other objects ignore it.
    TrwPrintObject& Place(const TrwPrintObject& sample, const TRect& r, std::string_view text = {});

    // A copy of sample to place many times; the handle stays valid for the builder's life.
    using TStyle = size_t;
    TStyle AddStyle(const TrwPrintObject& sample);
    TrwPrintObject& Place(TStyle style, const TRect& r, std::string_view text = {});

    // Writes the page record of the open page.
    void EndPage();

    // Writes the repository of the pages written since the last run ended, with its settings.
    // Without such pages nothing is written.
    void EndRun(const TrwRunSettings& settings = {});

    // A mark on page pageNum (from 1; 0: the last page begun).
    void AddMark(
            int32_t pageNum,
            int16_t left,
            int16_t top,
            int16_t width,
            int16_t height,
            const std::string& text);

    // Ends the open page and run, then writes the header and the trailer.
    void Finish();

    // Pages written or open so far.
    int32_t PageCount() const;

    // Objects of the repository being collected.
    size_t RepositoryCount() { return m_page.Repository().Count(); }

private:
    uint32_t Offset();

    TStream& m_stream;
    TrwVirtualPage m_page;
    bool m_pageOpen = false;
    bool m_finished = false;
    size_t m_pendingPages = 0;
    int64_t m_pageDataRoom = 4096;
    std::vector<std::unique_ptr<TrwPrintObject>> m_styles;
    std::vector<TrwPrintObject*> m_resolved; // per style, for the current run
    std::vector<TrwRunSettings> m_runs;
};

// Picture bytes as a picture holder stores them: the kind's name as a short string, then the
// picture in the kind's layout.
std::string BitmapPictureData(std::string_view bmpFile);
std::string PngPictureData(std::string_view pngFile);

// Small pictures made in code: 24-bit Windows bitmaps and 8-bit RGB PNG files. pixel(x, y)
// answers 0x00RRGGBB.
using TPixelFunction = std::function<uint32_t(int32_t x, int32_t y)>;
std::string MakeBmpFile(int32_t width, int32_t height, TPixelFunction pixel);
std::string MakePngFile(int32_t width, int32_t height, TPixelFunction pixel);

} // namespace dav
