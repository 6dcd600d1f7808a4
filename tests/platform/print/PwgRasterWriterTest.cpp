// Our PWG raster read back by CUPS's own raster reader: headers field by field and every pixel,
// for grey and colour pages whose rows exercise line repeats, long runs, literal runs and lone
// pixels.

#include "PwgPages.h"
#include "platform/print/PwgRasterWriter.h"

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace dav::print {
namespace {

// Collects every written byte and the size of each Write call, so a test can check both the stream
// and how it was chunked.
class TMemorySink final : public IByteSink
{
public:
    void Write(std::span<const uint8_t> bytes) override
    {
        Writes.push_back(bytes.size());
        Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> Bytes;
    std::vector<size_t> Writes;
};

// Copies the collected bytes into a string for the PWG reader helper.
std::string Bytes(const TMemorySink& sink)
{
    return {sink.Bytes.begin(), sink.Bytes.end()};
}

// A page of 0x00RRGGBB pixels, the raster backend's layout.
struct TPixels
{
    int32_t Width;
    int32_t Height;
    std::vector<uint32_t> Data;

    // Fills Data row by row through f, w pixels per row.
    TPixels(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& f)
        : Width(w)
        , Height(h)
        , Data(static_cast<size_t>(w) * h)
    {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // The top byte is undefined in the backend's pixels: it must not matter.
                Data[static_cast<size_t>(y) * w + x] = f(x, y) | ((x * 7u + y) << 24);
            }
        }
    }
};

// Rows: white (many, repeated past the 256-line limit), black, alternating, a run longer than
// 128, a lone dark pixel at the end, a rainbow of literals, then white again.
uint32_t Pattern(int32_t x, int32_t y)
{
    // Only rows 300..339 carry patterns; rows 0..299 and 340..599 are white, so each white block
    // runs for more than 256 lines.
    if (y < 300 || y >= 340) {
        return 0xFFFFFF;
    }
    // Each pattern repeats every 8 rows, so each kind of row appears 5 times in the 40-row band.
    switch (y % 8) {
    case 0:
        return 0x000000;
    case 1:
        return (x % 2) != 0 ? 0x000000 : 0xFFFFFF;
    case 2:
        return x < 200 ? 0x336699 : 0xFFFFFF;
    case 3:
        // A single dark pixel in the last column, x 399 of 400.
        return x == 399 ? 0x102030 : 0xFFFFFF;
    case 4:
        return static_cast<uint32_t>((x * 2654435761u) & 0xFFFFFF);
    case 5:
        return x == 0 ? 0xFF0000 : 0x00FF00;
    default:
        return 0xFFFFFF;
    }
}

uint8_t Gray(uint32_t v)
{
    // The weights 77 + 150 + 29 sum to 256, and adding 128 before the shift by 8 rounds to
    // nearest, so white gives (255 * 256 + 128) >> 8 = 255.
    return static_cast<uint8_t>(
            (((v >> 16) & 0xFF) * 77 + ((v >> 8) & 0xFF) * 150 + (v & 0xFF) * 29 + 128) >> 8);
}

TPwgPageHeader Header(bool color)
{
    TPwgPageHeader h;
    h.Width = 400;
    h.Height = 600;
    h.ResolutionX = 300;
    h.ResolutionY = 200;
    // Page size is in points, unlike the width and height in pixels.
    h.PageWidthPoints = 96;
    h.PageLengthPoints = 216;
    h.PageSizeName = "custom_small";
    h.Color = color;
    // The colour flag also switches duplex, media position, manual feed and orientation, so the
    // two pages differ in each of these header fields.
    h.Duplex = color;
    h.Tumble = false;
    h.MediaPosition = color ? 3 : 0;
    h.ManualFeed = !color;
    h.Orientation = color ? 1 : 0;
    h.NumCopies = 2;
    return h;
}

TEST(PwgRasterWriter, CupsReadsBackHeadersAndPixels)
{
    const TPixels pixels(400, 600, &Pattern);
    TMemorySink sink;
    TPwgRasterWriter writer(sink);
    for (bool color : {false, true}) {
        writer.BeginPage(Header(color));
        // In uneven pieces, and part of it as known white rows.
        writer.WriteWhiteRows(100);
        const auto* data = reinterpret_cast<const uint8_t*>(pixels.Data.data());
        const int32_t stride = pixels.Width * 4;
        // 100 white rows, then 237 and 263 rows from the pixel array: 600 rows in all, with the
        // split at row 337 falling inside the patterned band.
        writer.WriteRows(data + 100 * stride, stride, 237);
        writer.WriteRows(data + 337 * stride, stride, 263);
        writer.EndPage();
    }
    writer.Finish();
    EXPECT_EQ(writer.PagesWritten(), 2);
    for (size_t n : sink.Writes) {
        // No single Write to the sink may exceed kChunk bytes.
        EXPECT_LE(n, TPwgRasterWriter::kChunk);
    }

    const std::vector<test::TPwgPage> pages = test::ReadPwgPages(Bytes(sink));
    ASSERT_EQ(pages.size(), 2u);
    for (bool color : {false, true}) {
        const test::TPwgPage& page = pages[color ? 1 : 0];
        const cups_page_header2_t& h = page.Header;
        EXPECT_EQ(h.cupsWidth, 400u);
        EXPECT_EQ(h.cupsHeight, 600u);
        EXPECT_EQ(h.HWResolution[0], 300u);
        EXPECT_EQ(h.HWResolution[1], 200u);
        EXPECT_EQ(h.PageSize[0], 96u);
        EXPECT_EQ(h.PageSize[1], 216u);
        EXPECT_STREQ(h.cupsPageSizeName, "custom_small");
        EXPECT_EQ(h.cupsBitsPerColor, 8u);
        EXPECT_EQ(h.cupsBitsPerPixel, color ? 24u : 8u);
        // Colour takes 3 bytes per pixel, so 400 * 3 = 1200; grey takes 1 byte, so 400.
        EXPECT_EQ(h.cupsBytesPerLine, color ? 1200u : 400u);
        EXPECT_EQ(h.cupsColorSpace, color ? CUPS_CSPACE_SRGB : CUPS_CSPACE_SW);
        EXPECT_EQ(h.cupsNumColors, color ? 3u : 1u);
        EXPECT_EQ(h.Duplex, color ? CUPS_TRUE : CUPS_FALSE);
        EXPECT_EQ(h.Tumble, CUPS_FALSE);
        EXPECT_EQ(h.MediaPosition, color ? 3u : 0u);
        EXPECT_EQ(h.ManualFeed, color ? CUPS_FALSE : CUPS_TRUE);
        // Orientation 1 reads back as CUPS_ORIENT_90.
        EXPECT_EQ(h.Orientation, color ? CUPS_ORIENT_90 : CUPS_ORIENT_0);
        EXPECT_EQ(h.NumCopies, 2u);
        int32_t wrong = 0;
        for (int32_t y = 0; y < 600; ++y) {
            const uint8_t* line = page.Pixels.data() + static_cast<size_t>(y) * h.cupsBytesPerLine;
            for (int32_t x = 0; x < 400; ++x) {
                // Pattern gives each pixel without the junk top byte, so a match shows the writer
                // ignored that byte.
                const uint32_t v = Pattern(x, y);
                if (color) {
                    wrong += line[3 * x] != ((v >> 16) & 0xFF)
                             || line[3 * x + 1] != ((v >> 8) & 0xFF)
                             || line[3 * x + 2] != (v & 0xFF);
                } else {
                    // Grey pages must hold exactly Gray of the pattern colour, with the same
                    // weights and rounding.
                    wrong += line[x] != Gray(v);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << (color ? "colour" : "grey");
    }
}

TEST(PwgRasterWriter, GreyOfPrimaries)
{
    EXPECT_EQ(Gray(0x000000), 0);
    EXPECT_EQ(Gray(0xFFFFFF), 255);
    // A 3 x 1 row of pure red, green and blue.
    const TPixels pixels(3, 1, [](int32_t x, int32_t) {
        return std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}[static_cast<size_t>(x)];
    });
    TMemorySink sink;
    TPwgRasterWriter writer(sink);
    TPwgPageHeader h = Header(false);
    h.Width = 3;
    h.Height = 1;
    writer.BeginPage(h);
    // Stride 12 is 3 pixels of 4 bytes.
    writer.WriteRows(reinterpret_cast<const uint8_t*>(pixels.Data.data()), 12, 1);
    writer.EndPage();
    writer.Finish();
    const std::vector<test::TPwgPage> pages = test::ReadPwgPages(Bytes(sink));
    ASSERT_EQ(pages.size(), 1u);
    const uint8_t* line = pages[0].Pixels.data();
    // Red gives (255 * 77 + 128) >> 8 = 77; green gives 38378 >> 8 = 149 and blue 7523 >> 8 = 29.
    EXPECT_EQ(line[0], 77);  // red
    EXPECT_EQ(line[1], 149); // green
    EXPECT_EQ(line[2], 29);  // blue
}

TEST(PwgRasterWriter, RowCountIsEnforced)
{
    TMemorySink sink;
    TPwgRasterWriter writer(sink);
    TPwgPageHeader h = Header(false);
    writer.BeginPage(h);
    // One row short of the header's 600.
    writer.WriteWhiteRows(599);
    // EndPage refuses a page whose rows fall short of its Height.
    EXPECT_THROW(writer.EndPage(), EAssertionFailed);
    // Two more rows would make 601, past the page's 600, so they are refused as well.
    EXPECT_THROW(writer.WriteWhiteRows(2), EAssertionFailed);
    h.Width = 0;
    TPwgRasterWriter other(sink);
    // A zero width is refused as soon as the page begins, here on a new writer.
    EXPECT_THROW(other.BeginPage(h), EInvalidArgument);
}

} // namespace
} // namespace dav::print
