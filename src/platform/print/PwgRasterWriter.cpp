/*
 * Streams PWG raster pages to an IByteSink. BeginPage writes the sync word once, then each page's
 * big-endian header. Every row goes through TakeLine, which holds one pending line and counts how
 * many following rows equal it. When a different row arrives or the page ends, EmitPending writes
 * the repeat byte and the line's runs. Bytes gather in m_out and go to the sink once it reaches
 * kChunk, and on Finish. Rows borrowed from the caller are copied into m_kept at the end of
 * WriteRows, because the pending line must outlive the caller's buffer.
 */
#include "platform/print/PwgRasterWriter.h"

#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace dav::print {

namespace {

// Byte offsets of the header fields (PWG 5102.4, section 4.3).
enum THeaderOffset : size_t
{
    // Offsets into the 1796-byte header; each numeric field is a 4-byte big-endian word, and the
    // two-word fields (resolution, page size) put their second word at +4.
    hoMediaType = 128,
    hoDuplex = 272,
    hoHWResolution = 276,
    hoManualFeed = 320,
    hoMediaPosition = 324,
    hoNumCopies = 340,
    hoOrientation = 344,
    hoPageSize = 352,
    hoTumble = 368,
    hoWidth = 372,
    hoHeight = 376,
    hoBitsPerColor = 384,
    hoBitsPerPixel = 388,
    hoBytesPerLine = 392,
    hoColorOrder = 396,
    hoColorSpace = 400,
    hoNumColors = 420,
    hoTotalPageCount = 452,
    hoCrossFeedTransform = 456,
    hoFeedTransform = 460,
    hoImageBoxLeft = 464,
    hoImageBoxTop = 468,
    hoImageBoxRight = 472,
    hoImageBoxBottom = 476,
    hoPageSizeName = 1732
};

// Colour-space codes written at hoColorSpace, choosing one grey channel or three sRGB channels.
constexpr uint32_t kColorSpaceSGray = 18;
constexpr uint32_t kColorSpaceSRgb = 19;
// String fields are 64 bytes; at most 63 are copied, so the zero-filled header keeps a terminating
// zero.
constexpr size_t kStringField = 64;
// Upper bound on a page's Width and Height in pixels, checked in BeginPage.
constexpr int32_t kMaxSide = 100000;

void PutU32(std::vector<uint8_t>& h, size_t at, uint32_t v)
{
    h[at] = static_cast<uint8_t>(v >> 24);
    h[at + 1] = static_cast<uint8_t>(v >> 16);
    h[at + 2] = static_cast<uint8_t>(v >> 8);
    h[at + 3] = static_cast<uint8_t>(v);
}

void PutString(std::vector<uint8_t>& h, size_t at, const std::string& s)
{
    std::memcpy(h.data() + at, s.data(), std::min(s.size(), kStringField - 1));
}

// Negative values are written as 0 instead of wrapping to a huge unsigned number.
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(std::max(v, 0));
}

// Rows are compared and scanned 64 pixels at a time, so that the inner loops need no branch.
constexpr size_t kChunkPixels = 64;

// Whether count pixels from row are all white; whole chunks take a loop the compiler vectorises.
bool AllWhite(const uint32_t* row, size_t count)
{
    size_t x = 0;
    for (; x + kChunkPixels <= count; x += kChunkPixels) {
        uint32_t all = 0xFFFFFF;
        for (size_t i = 0; i < kChunkPixels; ++i) {
            all &= row[x + i];
        }
        // The top byte of each pixel is ignored: only the low 24 bits must all be set for white.
        if ((all & 0xFFFFFF) != 0xFFFFFF) {
            return false;
        }
    }
    uint32_t all = 0xFFFFFF;
    for (; x < count; ++x) {
        all &= row[x];
    }
    return (all & 0xFFFFFF) == 0xFFFFFF;
}

bool SameRow(const uint32_t* a, const uint32_t* b, size_t count)
{
    size_t x = 0;
    for (; x + kChunkPixels <= count; x += kChunkPixels) {
        uint32_t diff = 0;
        for (size_t i = 0; i < kChunkPixels; ++i) {
            diff |= a[x + i] ^ b[x + i];
        }
        // XOR leaves the differing bits; the mask drops the unused top byte.
        if ((diff & 0xFFFFFF) != 0) {
            return false;
        }
    }
    uint32_t diff = 0;
    for (; x < count; ++x) {
        diff |= a[x] ^ b[x];
    }
    return (diff & 0xFFFFFF) == 0;
}

// The end of the white pixels from start: 16 at a time, then one by one.
size_t WhiteEnd(const uint32_t* row, size_t start, size_t count)
{
    size_t x = start;
    // Returns count when white reaches the end of the line, otherwise the index of the first
    // non-white pixel.
    while (x + 16 <= count && AllWhite(row + x, 16)) {
        x += 16;
    }
    while (x < count && (row[x] & 0xFFFFFF) == 0xFFFFFF) {
        ++x;
    }
    return x;
}

template <bool Color>
void PutPixel(uint32_t v, std::vector<uint8_t>& out)
{
    if constexpr (Color) {
        out.push_back(static_cast<uint8_t>(v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        // Integer luma whose weights sum to 256 (77+150+29), plus 128 to round; e.g. pure red
        // 0xFF0000 gives (255*77+128)>>8 = 77.
        out.push_back(static_cast<uint8_t>(
                (((v >> 16) & 0xFF) * 77 + ((v >> 8) & 0xFF) * 150 + (v & 0xFF) * 29 + 128) >> 8));
    }
}

// One line of the backend's pixels as runs: 0..127 repeat the next pixel 1..128 times, 129..255
// take 257 - n literal pixels (2..128); a lone pixel is a repeat of one. Pixels are converted as
// they are written, once per run.
template <bool Color>
void EncodeRuns(const uint32_t* row, size_t pixels, std::vector<uint8_t>& out)
{
    auto rgb = [row](size_t k) {
        return row[k] & 0xFFFFFF;
    };
    size_t i = 0;
    while (i < pixels) {
        const uint32_t v = rgb(i);
        if (v == 0xFFFFFF) {
            // Most of a page is white: its runs are found 16 pixels at a time.
            const size_t end = WhiteEnd(row, i, pixels);
            // A single white pixel falls through to the general run search below.
            if (end - i >= 2) {
                while (i < end) {
                    // Runs longer than 128 are split; e.g. 300 white pixels give count bytes 127,
                    // 127, 43.
                    const size_t n = std::min<size_t>(end - i, 128);
                    out.push_back(static_cast<uint8_t>(n - 1));
                    PutPixel<Color>(v, out);
                    i += n;
                }
                continue;
            }
        }
        size_t j = i + 1;
        while (j < pixels && j - i < 128 && rgb(j) == v) {
            ++j;
        }
        // The j == pixels case makes a lone last pixel a repeat of one instead of starting a
        // literal of one.
        if (j - i >= 2 || j == pixels) {
            out.push_back(static_cast<uint8_t>(j - i - 1));
            PutPixel<Color>(v, out);
            i = j;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        j = i + 1;
        // The literal stops before a pixel that equals its successor, so that pair can begin a
        // repeat run. It also stops at 128 pixels or at the end of the line.
        while (j < pixels && j - i < 128 && !(j + 1 < pixels && rgb(j) == rgb(j + 1))) {
            ++j;
        }
        // e.g. 3 literal pixels give count byte 254. One pixel can end up here when the next two
        // match, and it is written as a repeat of one with byte 0.
        out.push_back(j - i == 1 ? 0 : static_cast<uint8_t>(257 - (j - i)));
        for (size_t k = i; k < j; ++k) {
            PutPixel<Color>(rgb(k), out);
        }
        i = j;
    }
}

} // namespace

TPwgRasterWriter::TPwgRasterWriter(IByteSink& sink)
    : m_sink(sink)
{
    m_out.reserve(kChunk);
}

std::vector<uint8_t> TPwgRasterWriter::EncodeHeader(const TPwgPageHeader& header)
{
    // Zero-filled, so every field not set below stays 0.
    std::vector<uint8_t> h(kPwgHeaderSize, 0);
    const uint32_t bpp = header.Color ? 24 : 8;
    PutString(h, hoMediaType, header.MediaType);
    PutU32(h, hoDuplex, header.Duplex ? 1 : 0);
    PutU32(h, hoHWResolution, U(header.ResolutionX));
    PutU32(h, hoHWResolution + 4, U(header.ResolutionY));
    PutU32(h, hoManualFeed, header.ManualFeed ? 1 : 0);
    PutU32(h, hoMediaPosition, U(header.MediaPosition));
    PutU32(h, hoNumCopies, U(header.NumCopies));
    PutU32(h, hoOrientation, U(header.Orientation));
    PutU32(h, hoPageSize, U(header.PageWidthPoints));
    PutU32(h, hoPageSize + 4, U(header.PageLengthPoints));
    PutU32(h, hoTumble, header.Tumble ? 1 : 0);
    PutU32(h, hoWidth, U(header.Width));
    PutU32(h, hoHeight, U(header.Height));
    PutU32(h, hoBitsPerColor, 8);
    PutU32(h, hoBitsPerPixel, bpp);
    // e.g. a colour page 2480 pixels wide gives 2480 * 3 = 7440 bytes per line.
    PutU32(h, hoBytesPerLine, U(header.Width) * (bpp / 8));
    PutU32(h, hoColorOrder, 0); // chunky
    PutU32(h, hoColorSpace, header.Color ? kColorSpaceSRgb : kColorSpaceSGray);
    PutU32(h, hoNumColors, header.Color ? 3 : 1);
    PutU32(h, hoTotalPageCount, 0); // not known while streaming
    PutU32(h, hoCrossFeedTransform, 1);
    PutU32(h, hoFeedTransform, 1);
    PutU32(h, hoImageBoxLeft, 0);
    PutU32(h, hoImageBoxTop, 0);
    PutU32(h, hoImageBoxRight, U(header.Width));
    PutU32(h, hoImageBoxBottom, U(header.Height));
    PutString(h, hoPageSizeName, header.PageSizeName);
    return h;
}

void TPwgRasterWriter::BeginPage(const TPwgPageHeader& header)
{
    if (m_inPage) {
        throw EAssertionFailed("A raster page is already open");
    }
    if (header.Width < 1 || header.Height < 1 || header.Width > kMaxSide
        || header.Height > kMaxSide) {
        throw EInvalidArgument("Invalid raster page size");
    }
    // Only the first page's header is preceded by the sync word.
    if (!m_syncWritten) {
        Put(reinterpret_cast<const uint8_t*>("RaS2"), 4);
        m_syncWritten = true;
    }
    const std::vector<uint8_t> h = EncodeHeader(header);
    Put(h.data(), h.size());
    m_header = header;
    m_inPage = true;
    m_rowsLeft = header.Height;
    m_bpp = header.Color ? 3 : 1;
    // A writer-owned all-white line: white rows point at it, so consecutive white rows match by
    // pointer in TakeLine without a pixel scan.
    m_white.assign(static_cast<size_t>(header.Width), 0xFFFFFF);
    // Storage KeepPending copies a borrowed pending line into.
    m_kept.resize(static_cast<size_t>(header.Width));
    m_pending = nullptr;
    m_repeat = -1;
}

void TPwgRasterWriter::WriteRows(const uint8_t* pixels, int32_t stride, int32_t rows)
{
    if (!m_inPage || rows > m_rowsLeft) {
        throw EAssertionFailed("More raster rows than the page holds");
    }
    for (int32_t y = 0; y < rows; ++y) {
        const auto* row =
                reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
        // All-white rows are swapped for m_white, so a run of them repeats by pointer equality and
        // needs no copy afterwards.
        TakeLine(AllWhite(row, static_cast<size_t>(m_header.Width)) ? m_white.data() : row);
    }
    m_rowsLeft -= rows;
    // The pending line may still point into pixels, which the caller may reuse after this returns.
    KeepPending();
}

void TPwgRasterWriter::WriteWhiteRows(int32_t rows)
{
    if (!m_inPage || rows > m_rowsLeft) {
        throw EAssertionFailed("More raster rows than the page holds");
    }
    for (int32_t y = 0; y < rows; ++y) {
        // m_white belongs to the writer, so no KeepPending is needed after these rows.
        TakeLine(m_white.data());
    }
    m_rowsLeft -= rows;
}

void TPwgRasterWriter::EndPage()
{
    if (!m_inPage || m_rowsLeft != 0) {
        throw EAssertionFailed("A raster page ended before all its rows were written");
    }
    // The page's last line is written here, so line repeats never carry over into the next page.
    EmitPending();
    m_inPage = false;
    ++m_pages;
}

void TPwgRasterWriter::Finish()
{
    // Sends only m_out; a pending line of an open page is not emitted, so this belongs after
    // EndPage.
    Flush();
}

void TPwgRasterWriter::TakeLine(const uint32_t* line)
{
    // The repeat byte holds at most 255, so the 256th identical row starts a new line record.
    // Pointer equality skips the comparison for m_white and m_kept.
    if (m_repeat >= 0 && m_repeat < 255
        && (line == m_pending || SameRow(line, m_pending, static_cast<size_t>(m_header.Width)))) {
        ++m_repeat;
        return;
    }
    // A line is written only once a different row arrives, because its repeat count is not known
    // before then.
    EmitPending();
    m_pending = line;
    m_repeat = 0;
}

void TPwgRasterWriter::KeepPending()
{
    // The caller's rows go away: the pending line is kept as a copy.
    if (m_repeat >= 0 && m_pending != m_white.data() && m_pending != m_kept.data()) {
        std::copy(m_pending, m_pending + m_header.Width, m_kept.begin());
        m_pending = m_kept.data();
    }
}

void TPwgRasterWriter::EmitPending()
{
    if (m_repeat < 0) {
        return;
    }
    // A line record is the repeat byte (extra copies of this line) followed by the runs of the
    // line's pixels.
    PutByte(static_cast<uint8_t>(m_repeat));
    const auto width = static_cast<size_t>(m_header.Width);
    if (m_bpp == 1) {
        EncodeRuns<false>(m_pending, width, m_out);
    } else {
        EncodeRuns<true>(m_pending, width, m_out);
    }
    m_repeat = -1;
    if (m_out.size() >= kChunk) {
        Flush();
    }
}

void TPwgRasterWriter::Put(const uint8_t* bytes, size_t count)
{
    m_out.insert(m_out.end(), bytes, bytes + count);
    // PutByte does not flush, because the line's runs follow at once; EmitPending checks the size
    // after them.
    if (m_out.size() >= kChunk) {
        Flush();
    }
}

void TPwgRasterWriter::PutByte(uint8_t b)
{
    m_out.push_back(b);
}

void TPwgRasterWriter::Flush()
{
    size_t at = 0;
    while (at < m_out.size()) {
        // A buffer that grew past kChunk through a header or a long encoded line is cut into
        // pieces of at most kChunk.
        const size_t n = std::min(kChunk, m_out.size() - at);
        m_sink.Write({m_out.data() + at, n});
        at += n;
    }
    m_out.clear();
}

} // namespace dav::print
