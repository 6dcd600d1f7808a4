/*
 * Checks that FastZlibCompress writes zlib streams that stock zlib inflates back to the input, and
 * that the PNG a raster encodes decodes to the same pixels. Cases builds inputs chosen for their
 * edge cases. Inflate undoes each stream with uncompress. The first test compares the bytes and,
 * for two of the cases, also bounds the compressed size.
 */
#include "GdiScenes.h"
#include "platform/gdi/FastDeflate.h"
#include "platform/gdi/PictureDecoder.h"
#include "platform/gdi/RasterSurface.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <utility>

namespace dav::gdi {
namespace {

// zlib, the peer, inflates what we deflated back to the very bytes.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z, size_t size)
{
    // The spare byte lets an output longer than expected show up: the length then exceeds size and
    // the comparison with the input fails.
    std::vector<uint8_t> out(size + 1);
    // uncompress reads the buffer capacity from length and writes back the number of bytes it
    // produced, which the resize keeps.
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, z.data(), static_cast<uLong>(z.size())), Z_OK);
    out.resize(length);
    return out;
}

struct TDeflateCase
{
    std::string Name;
    std::vector<uint8_t> Data;
};

std::vector<TDeflateCase> Cases()
{
    std::vector<TDeflateCase> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {42}});
    cases.push_back({"four bytes", {1, 2, 3, 4}});
    // 100000 equal bytes, which the test expects to shrink below 1000 bytes, so long
    // back-references must be used.
    cases.push_back({"a long run", std::vector<uint8_t>(100000, 0xFF)});
    // A fixed seed keeps the noise and the shuffle below the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(200000);
    for (uint8_t& b : noise) {
        b = static_cast<uint8_t>(random());
    }
    cases.push_back({"noise in several blocks", noise});
    // Frequencies like the Fibonacci numbers make optimal codes longer than DEFLATE's 15 bits.
    std::vector<uint8_t> skewed;
    // The exchange gives symbol k the count F(k+2): 1, 2, 3, 5, and so on. Symbol 23 appears 75025
    // times, and the input holds 196416 bytes.
    uint32_t a = 1, b = 1;
    for (uint8_t symbol = 0; symbol < 24; ++symbol) {
        skewed.insert(skewed.end(), a, symbol);
        b = std::exchange(a, a + b);
    }
    // Shuffling breaks the runs, so the bytes cannot collapse into back-references and the literal
    // frequencies stay skewed.
    std::shuffle(skewed.begin(), skewed.end(), random);
    cases.push_back({"skewed frequencies", skewed});
    // Scanlines of a report page.
    TRasterSurface raster(816, 1056);
    test::ReportPage(raster);
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < raster.Height(); ++y) {
        // Each row starts with a zero byte, the PNG filter type None, followed by R, G and B for
        // every pixel.
        rows.push_back(0);
        for (int32_t x = 0; x < raster.Width(); ++x) {
            const TColor c = raster.PixelColor(x, y);
            rows.insert(rows.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    cases.push_back({"report page", rows});
    return cases;
}

TEST(FastDeflate, ZlibInflatesEveryStreamToTheSameBytes)
{
    for (const TDeflateCase& c : Cases()) {
        const std::vector<uint8_t> z = FastZlibCompress(c.Data, 3);
        EXPECT_EQ(Inflate(z, c.Data.size()), c.Data) << c.Name;
        if (c.Name == "a long run") {
            EXPECT_LT(z.size(), 1000u);
        }
        if (c.Name == "report page") {
            // As small as zlib at its default level makes it, give or take a fifth.
            uLongf bound = compressBound(static_cast<uLong>(c.Data.size()));
            std::vector<uint8_t> reference(bound);
            ASSERT_EQ(compress(reference.data(), &bound, c.Data.data(), c.Data.size()), Z_OK);
            // For example, a reference of 50000 bytes allows up to 59999.
            EXPECT_LT(z.size(), bound * 6 / 5) << z.size() << " against " << bound;
        }
    }
}

// The PNG of a raster, decoded by libpng, gives back every pixel.
TEST(FastDeflate, PngOfARasterDecodesToItsPixels)
{
    TRasterSurface raster(301, 97);
    test::ReportPage(raster);
    // A solid green corner square gives a region whose colour differs from anything else on the
    // page.
    raster.FillSolidRect({0, 0, 40, 40}, RGB(10, 200, 30));
    const TSurfaceBitmap decoded = DecodePng(raster.EncodePng());
    ASSERT_EQ(decoded.Width, 301);
    ASSERT_EQ(decoded.Height, 97);
    for (int32_t y = 0; y < decoded.Height; ++y) {
        for (int32_t x = 0; x < decoded.Width; ++x) {
            // The decoded pixel is read as 0x..RRGGBB: red in bits 16 to 23, green in 8 to 15,
            // blue in 0 to 7.
            const uint32_t p = decoded.Pixel(x, y);
            ASSERT_EQ(
                    RGB(static_cast<uint8_t>(p >> 16),
                        static_cast<uint8_t>(p >> 8),
                        static_cast<uint8_t>(p)),
                    raster.PixelColor(x, y))
                    << x << "," << y;
        }
    }
}

} // namespace
} // namespace dav::gdi
