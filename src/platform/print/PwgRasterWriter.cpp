#include "platform/print/PwgRasterWriter.h"

#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace dav::print {

namespace {

// Byte offsets of the header fields (PWG 5102.4, section 4.3).
enum THeaderOffset : size_t
{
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

constexpr uint32_t kColorSpaceSGray = 18;
constexpr uint32_t kColorSpaceSRgb = 19;
constexpr size_t kStringField = 64;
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

uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(std::max(v, 0));
}

bool WhiteRow(const uint8_t* row, int32_t width)
{
    const auto* p = reinterpret_cast<const uint32_t*>(row);
    uint32_t all = 0xFFFFFF;
    for (int32_t x = 0; x < width; ++x) {
        all &= p[x];
    }
    return (all & 0xFFFFFF) == 0xFFFFFF;
}

void ToGray(const uint8_t* row, int32_t width, uint8_t* out)
{
    const auto* p = reinterpret_cast<const uint32_t*>(row);
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = p[x];
        out[x] = static_cast<uint8_t>(
                (((v >> 16) & 0xFF) * 77 + ((v >> 8) & 0xFF) * 150 + (v & 0xFF) * 29 + 128) >> 8);
    }
}

void ToRgb(const uint8_t* row, int32_t width, uint8_t* out)
{
    const auto* p = reinterpret_cast<const uint32_t*>(row);
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = p[x];
        out[3 * x] = static_cast<uint8_t>(v >> 16);
        out[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(v);
    }
}

template <size_t Bpp>
bool SamePixel(const uint8_t* a, const uint8_t* b)
{
    if constexpr (Bpp == 1) {
        return *a == *b;
    } else {
        return std::memcmp(a, b, Bpp) == 0;
    }
}

// One line as runs: 0..127 repeat the next pixel 1..128 times, 129..255 take 257 - n literal
// pixels (2..128); a lone pixel is a repeat of one.
template <size_t Bpp>
void EncodeRuns(const uint8_t* line, size_t pixels, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < pixels) {
        size_t j = i + 1;
        while (j < pixels && j - i < 128 && SamePixel<Bpp>(line + j * Bpp, line + i * Bpp)) {
            ++j;
        }
        if (j - i >= 2 || j == pixels) {
            out.push_back(static_cast<uint8_t>(j - i - 1));
            out.insert(out.end(), line + i * Bpp, line + (i + 1) * Bpp);
            i = j;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        j = i + 1;
        while (j < pixels && j - i < 128
               && !(j + 1 < pixels && SamePixel<Bpp>(line + j * Bpp, line + (j + 1) * Bpp))) {
            ++j;
        }
        if (j - i == 1) {
            out.push_back(0);
        } else {
            out.push_back(static_cast<uint8_t>(257 - (j - i)));
        }
        out.insert(out.end(), line + i * Bpp, line + j * Bpp);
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
    m_lineBytes = static_cast<size_t>(header.Width) * m_bpp;
    m_line.resize(m_lineBytes);
    m_pending.resize(m_lineBytes);
    m_white.assign(m_lineBytes, 0xFF);
    m_repeat = -1;
}

void TPwgRasterWriter::WriteRows(const uint8_t* pixels, int32_t stride, int32_t rows)
{
    if (!m_inPage || rows > m_rowsLeft) {
        throw EAssertionFailed("More raster rows than the page holds");
    }
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        if (WhiteRow(row, m_header.Width)) {
            TakeLine(m_white.data());
            continue;
        }
        if (m_bpp == 1) {
            ToGray(row, m_header.Width, m_line.data());
        } else {
            ToRgb(row, m_header.Width, m_line.data());
        }
        TakeLine(m_line.data());
    }
    m_rowsLeft -= rows;
}

void TPwgRasterWriter::WriteWhiteRows(int32_t rows)
{
    if (!m_inPage || rows > m_rowsLeft) {
        throw EAssertionFailed("More raster rows than the page holds");
    }
    for (int32_t y = 0; y < rows; ++y) {
        TakeLine(m_white.data());
    }
    m_rowsLeft -= rows;
}

void TPwgRasterWriter::EndPage()
{
    if (!m_inPage || m_rowsLeft != 0) {
        throw EAssertionFailed("A raster page ended before all its rows were written");
    }
    EmitPending();
    m_inPage = false;
    ++m_pages;
}

void TPwgRasterWriter::Finish()
{
    Flush();
}

void TPwgRasterWriter::TakeLine(const uint8_t* line)
{
    if (m_repeat >= 0 && m_repeat < 255 && std::memcmp(line, m_pending.data(), m_lineBytes) == 0) {
        ++m_repeat;
        return;
    }
    EmitPending();
    std::memcpy(m_pending.data(), line, m_lineBytes);
    m_repeat = 0;
}

void TPwgRasterWriter::EmitPending()
{
    if (m_repeat < 0) {
        return;
    }
    PutByte(static_cast<uint8_t>(m_repeat));
    EncodeLine(m_pending.data());
    m_repeat = -1;
}

void TPwgRasterWriter::EncodeLine(const uint8_t* line)
{
    const auto pixels = static_cast<size_t>(m_header.Width);
    if (m_bpp == 1) {
        EncodeRuns<1>(line, pixels, m_out);
    } else {
        EncodeRuns<3>(line, pixels, m_out);
    }
    if (m_out.size() >= kChunk) {
        Flush();
    }
}

void TPwgRasterWriter::Put(const uint8_t* bytes, size_t count)
{
    m_out.insert(m_out.end(), bytes, bytes + count);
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
        const size_t n = std::min(kChunk, m_out.size() - at);
        m_sink.Write({m_out.data() + at, n});
        at += n;
    }
    m_out.clear();
}

} // namespace dav::print
