/*
 * Turns rows of 32-bit pixels into PCL raster output. InkBits dithers each row to one bit per
 * pixel. AddBand collects inked rows into blocks and trims the byte columns that no row of the
 * block inks. Flush writes each block as placement commands followed by one PackBits-packed
 * transfer per row. A block stays open across rows and closes after kGapRows blank rows or at the
 * end of the band, so nothing is left pending between AddBand calls.
 */
#include "RWEngine/print/TrwPclRaster.h"

#include <algorithm>

namespace dav {

namespace {

// Blank rows that end a block: a new block costs about as much as this many blank rows.
constexpr int32_t kGapRows = 4;

// 8 x 8 ordered dither (Bayer), thresholds 2..254 for greys 0..255.
constexpr uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},
        {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},
        {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},
        {63, 31, 55, 23, 61, 29, 53, 21}};

struct TThresholds
{
    uint8_t Value[8][8];

    constexpr TThresholds()
        : Value()
    {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                Value[y][x] = static_cast<uint8_t>(kBayer[y][x] * 4 + 2);
            }
        }
    }
};

constexpr TThresholds kThresholds;

void Put(std::string& out, std::string_view text)
{
    out.append(text);
}

void PutCommand(std::string& out, std::string_view prefix, int64_t value, char terminator)
{
    out.append(prefix);
    out.append(std::to_string(value));
    out.push_back(terminator);
}

} // namespace

// A run of three or more equal bytes, or a pair that ends the row, becomes a two-byte repeat.
// Anything else is copied as literals, up to where the next run of three starts or 128 bytes.
// Example: 5 5 5 5 7 gives 253 5 (257 - 4), then 0 7.
void AppendPackBits(std::span<const uint8_t> row, std::string& out)
{
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) {
            ++run;
        }
        // A pair inside the row goes out as literals, because a repeat would cost the same two
        // bytes.
        if (run >= 3 || (run == 2 && i + run == n)) {
            out.push_back(static_cast<char>(static_cast<uint8_t>(257 - run)));
            out.push_back(static_cast<char>(row[i]));
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three.
        size_t j = i;
        while (j < n && j - i < 128) {
            if (j + 2 < n && row[j] == row[j + 1] && row[j] == row[j + 2]) {
                break;
            }
            ++j;
        }
        out.push_back(static_cast<char>(j - i - 1));
        out.append(reinterpret_cast<const char*>(row.data() + i), j - i);
        i = j;
    }
}

// A byte whose pixels are all white is written as 0 without converting any pixel. Otherwise each
// non-white pixel is turned to grey, with weights 77, 150 and 29 that sum to 256, plus 128 to
// round. The pixel is inked when its grey is below the threshold for its column and row y mod 8. A
// grey of 128 inks the 32 of 64 cells whose threshold exceeds 128, which is half the area. Black
// (0) always inks, since the lowest threshold is 2.
void InkBits(const uint32_t* pixels, int32_t width, int32_t y, uint8_t* bits)
{
    const uint8_t* t = kThresholds.Value[y & 7];
    const int32_t bytes = (width + 7) / 8;
    for (int32_t b = 0; b < bytes; ++b) {
        uint8_t v = 0;
        const int32_t x0 = b * 8;
        // The last byte of a row whose width is not a multiple of 8 covers fewer pixels, and its
        // low bits stay 0.
        const int32_t count = std::min(8, width - x0);
        // Only the low 24 bits are compared, so the top byte of a pixel never affects whiteness.
        uint32_t all = 0xFFFFFF;
        for (int32_t k = 0; k < count; ++k) {
            all &= pixels[x0 + k];
        }
        if ((all & 0xFFFFFF) == 0xFFFFFF) {
            bits[b] = 0;
            continue;
        }
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t p = pixels[x0 + k];
            if ((p & 0xFFFFFF) == 0xFFFFFF) {
                continue;
            }
            const uint32_t grey =
                    (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29 + 128)
                    >> 8;
            if (grey < t[(x0 + k) & 7]) {
                v |= static_cast<uint8_t>(0x80 >> k);
            }
        }
        bits[b] = v;
    }
}

TrwPclRaster::TrwPclRaster(std::string& out, int32_t resolution)
    : m_out(out)
    , m_resolution(resolution)
{}

// Example with kGapRows 4: the rows ink, blank, blank, ink form one block, and the two blank rows
// are stored as zero bytes. If ink is followed by four blank rows, the block closes at the fourth,
// and those blank rows are never sent.
void TrwPclRaster::AddBand(const uint8_t* pixels, int32_t stride, const TRect& region)
{
    const int32_t width = region.Width();
    const auto bytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> bits(bytes);
    m_left = region.Left;
    for (int32_t r = 0; r < region.Height(); ++r) {
        const auto* row =
                reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(r) * stride);
        InkBits(row, width, region.Top + r, bits.data());
        const auto first = std::find_if(bits.begin(), bits.end(), [](uint8_t b) { return b != 0; });
        if (first == bits.end()) {
            // Blank rows before any ink are skipped outright; m_gap counts only the blanks inside
            // an open block.
            if (!m_rows.empty() && ++m_gap >= kGapRows) {
                Flush();
            }
            continue;
        }
        const auto last =
                std::find_if(bits.rbegin(), bits.rend(), [](uint8_t b) { return b != 0; });
        const auto f = static_cast<size_t>(first - bits.begin());
        // rend() - last counts the bytes up to and including the last inked one. With the last ink
        // at byte 6 it is 7, so l is 6.
        const auto l = static_cast<size_t>(bits.rend() - last) - 1;
        if (m_rows.empty()) {
            m_blockTop = region.Top + r;
            m_first = f;
            m_last = l;
        } else {
            // Pending blank rows are stored only once ink follows them. Every stored row keeps the
            // full band width, so Flush can cut the same span out of each row.
            for (; m_gap > 0; --m_gap) {
                m_rows.emplace_back(bytes, 0);
            }
            m_first = std::min(m_first, f);
            m_last = std::max(m_last, l);
        }
        m_gap = 0;
        m_rows.push_back(bits);
    }
    // Closes the block at the band's end; blank rows still counted in m_gap are dropped.
    Flush();
}

// X is the sheet position of the block's first kept byte: with m_left 0 and m_first 3, it is 24
// dots. Each row is packed on its own, and the transfer command before it carries that row's
// packed length.
void TrwPclRaster::Flush()
{
    if (m_rows.empty()) {
        m_gap = 0;
        return;
    }
    PutCommand(m_out, "\x1b*p", m_left + static_cast<int64_t>(m_first) * 8, 'X');
    PutCommand(m_out, "\x1b*p", m_blockTop, 'Y');
    PutCommand(m_out, "\x1b*t", m_resolution, 'R');
    Put(m_out, "\x1b*r1A\x1b*b2M");
    std::string packed;
    for (const std::vector<uint8_t>& row : m_rows) {
        packed.clear();
        AppendPackBits(std::span(row).subspan(m_first, m_last - m_first + 1), packed);
        PutCommand(m_out, "\x1b*b", static_cast<int64_t>(packed.size()), 'W');
        m_out.append(packed);
    }
    Put(m_out, "\x1b*rB");
    m_rows.clear();
    m_gap = 0;
}

} // namespace dav
