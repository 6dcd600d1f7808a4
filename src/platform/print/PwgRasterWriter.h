#pragma once

// TPwgRasterWriter: PWG raster (PWG 5102.4) for the print server, written page by page as the
// rows arrive, so that a job never has to be held in memory. A page is the whole sheet in its
// feed orientation; pixels are 8-bit grey (sgray_8) or 24-bit sRGB (srgb_8), compressed per row
// with the format's line repeat and PackBits-like runs.
//
// Call order: BeginPage, exactly Height rows (WriteRows / WriteWhiteRows), EndPage; repeat;
// Finish. The sync word goes out with the first page. Output goes to the sink in pieces of at
// most kChunk bytes.

#include "platform/print/PrintService.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav::print {

// The header fields we set; every other field of the 1796-byte header is zero.
struct TPwgPageHeader
{
    int32_t Width = 0;  // pixels
    int32_t Height = 0; // pixels
    int32_t ResolutionX = 0;
    int32_t ResolutionY = 0;
    int32_t PageWidthPoints = 0; // the sheet, 1/72 inch
    int32_t PageLengthPoints = 0;
    std::string PageSizeName; // self-describing media name
    std::string MediaType;
    bool Color = false;
    bool Duplex = false;
    bool Tumble = false;
    int32_t MediaPosition = 0;
    bool ManualFeed = false;
    // 0 portrait, 1 landscape (the image is already turned onto the sheet).
    int32_t Orientation = 0;
    int32_t NumCopies = 1;
};

inline constexpr size_t kPwgHeaderSize = 1796;

class TPwgRasterWriter
{
public:
    static constexpr size_t kChunk = 64 * 1024;

    explicit TPwgRasterWriter(IByteSink& sink);

    void BeginPage(const TPwgPageHeader& header);
    // rows rows of the raster backend's pixels (0x00RRGGBB, 32 bits each, the top byte ignored),
    // each Width pixels long, stride bytes apart.
    void WriteRows(const uint8_t* pixels, int32_t stride, int32_t rows);
    void WriteWhiteRows(int32_t rows);
    void EndPage();
    // Sends what is buffered.
    void Finish();

    int32_t PagesWritten() const { return m_pages; }

    // The header as it goes out (big-endian), for tests.
    static std::vector<uint8_t> EncodeHeader(const TPwgPageHeader& header);

private:
    void Put(const uint8_t* bytes, size_t count);
    void PutByte(uint8_t b);
    void Flush();
    // A line of the backend's pixels; it must stay valid until the next call of WriteRows ends.
    void TakeLine(const uint32_t* line);
    void KeepPending();
    void EmitPending();

    IByteSink& m_sink;
    std::vector<uint8_t> m_out;
    bool m_syncWritten = false;
    bool m_inPage = false;
    int32_t m_pages = 0;
    TPwgPageHeader m_header;
    int32_t m_rowsLeft = 0;
    size_t m_bpp = 1;
    std::vector<uint32_t> m_white;
    std::vector<uint32_t> m_kept;
    // The line waiting for its repeat count, and how many times it repeats; -1: none.
    const uint32_t* m_pending = nullptr;
    int32_t m_repeat = -1;
};

} // namespace dav::print
