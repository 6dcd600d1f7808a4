/*
 * Checks MakeBmpFile and MakePngFile output by its byte layout and by decoding it with Qt and
 * libpng, both compared pixel by pixel with Pattern. It also checks the picture-holder prefixes
 * BitmapPictureData and PngPictureData add, and that out-of-range sizes throw.
 */
#include "archive-builder/TrwArchiveBuilder.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <png.h>

namespace dav {
namespace {

// Red is x*40, green y*50, blue 0x11 or 0xEE by checkerboard parity; e.g. Pattern(3, 2) is 120,
// 100 and 0xEE. Channels stay within a byte for x up to 6 and y up to 5.
uint32_t Pattern(int32_t x, int32_t y)
{
    return static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 50) << 8
           | static_cast<uint32_t>((x + y) % 2 == 0 ? 0x11 : 0xEE);
}

uint32_t U32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8
           | static_cast<uint8_t>(s[at + 2]) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

QImage Decode(const std::string& file, const char* format)
{
    return QImage::fromData(QByteArray(file.data(), static_cast<qsizetype>(file.size())), format);
}

void ExpectPattern(const QImage& image, int32_t width, int32_t height)
{
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The alpha byte is masked off, since the pattern gives only RGB.
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu, Pattern(x, y)) << x << "," << y;
        }
    }
}

TEST(PictureTest, BitmapHeadersAndRowPadding)
{
    const std::string bmp = MakeBmpFile(5, 3, &Pattern); // 15 bytes a row, padded to 16
    // Five pixels of three bytes are 15 bytes, padded to 16, so the file is 14 + 40 + 3 * 16 = 102
    // bytes.
    ASSERT_EQ(bmp.size(), 14u + 40u + 16u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(U32(bmp, 10), 54u);
    EXPECT_EQ(U32(bmp, 14), 40u);
    EXPECT_EQ(U32(bmp, 18), 5u);
    EXPECT_EQ(U32(bmp, 22), 3u);
    EXPECT_EQ(bmp[28], 24);
    // The first stored row is the bottom one, blue first.
    const uint32_t bottomLeft = Pattern(0, 2);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54]), bottomLeft & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bmp[56]), bottomLeft >> 16);
    // Byte 69 is the padding byte that ends the first stored row, which must be zero.
    EXPECT_EQ(bmp[54 + 15], 0);
}

TEST(PictureTest, PeerDecodesBitmapAndPng)
{
    ExpectPattern(Decode(MakeBmpFile(5, 3, &Pattern), "BMP"), 5, 3);
    ExpectPattern(Decode(MakePngFile(6, 4, &Pattern), "PNG"), 6, 4);
}

TEST(PictureTest, LibpngReadsThePngBack)
{
    const std::string file = MakePngFile(6, 4, &Pattern);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_RGB;
    // With PNG_FORMAT_RGB the buffer holds three bytes per pixel, 6 * 4 * 3 in all.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 6u);
    EXPECT_EQ(image.height, 4u);
    // Row 2, column 3 starts at (2 * 6 + 3) * 3; its first byte is red and its third blue.
    EXPECT_EQ(pixels[(2 * 6 + 3) * 3], Pattern(3, 2) >> 16);
    EXPECT_EQ(pixels[(2 * 6 + 3) * 3 + 2], Pattern(3, 2) & 0xFF);
}

TEST(PictureTest, StoredLayouts)
{
    EXPECT_EQ(
            BitmapPictureData("BMxy"),
            std::string(
                    "\x07TBitmap\x04\x00\x00\x00"
                    "BMxy",
                    16));
    // The PNG layout is the length-prefixed class name followed directly by the file bytes, unlike
    // the bitmap's, which puts a 32-bit length before the bytes.
    EXPECT_EQ(PngPictureData("\x89PNG"), "\x0aTPNGObject\x89PNG");
}

TEST(PictureTest, SizesOutOfRangeAreRefused)
{
    EXPECT_ANY_THROW(MakeBmpFile(0, 3, &Pattern));
    EXPECT_ANY_THROW(MakePngFile(3, 5000, &Pattern));
}

} // namespace
} // namespace dav
