/*
 * Checks that DecodePicture turns a kind name and its stored bytes into a TSurfacePicture of the
 * right kind, size and pixels, and that it raises EInvalidGraphic on malformed or oversized input.
 * Helper functions build each input byte by byte: little-endian writers, a BMP file wrapped around
 * EncodeDib32 output, a 32-bit length prefix and a small JPEG encoded with libjpeg. In these tests
 * bitmaps, JPEGs and metafiles carry the length prefix, while PNG and icon bytes are passed bare.
 */
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/PictureDecoder.h"
#include "platform/gdi/RasterSurface.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>

namespace dav::gdi {
namespace {

// Appends x least significant byte first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// A 3 x 2 bitmap of six distinct opaque colours, built afresh on each call so a test can compare a
// decoded result against a new copy.
TSurfaceBitmap Sample()
{
    TSurfaceBitmap b;
    b.Width = 3;
    b.Height = 2;
    b.Pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    return b;
}

std::vector<uint8_t> BmpFile(const TSurfaceBitmap& b)
{
    // A BMP file is the 14-byte file header ('BM', total size, a zero reserved word and the offset
    // of the pixel bits) followed by the DIB header and bits from EncodeDib32.
    std::vector<uint8_t> header, bits, file{'B', 'M'};
    EncodeDib32(b, {0, 0, b.Width, b.Height}, false, header, bits);
    Put32(file, static_cast<uint32_t>(14 + header.size() + bits.size()));
    Put32(file, 0);
    // The bits start right after both headers, at 14 plus the DIB header's size.
    Put32(file, static_cast<uint32_t>(14 + header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), bits.begin(), bits.end());
    return file;
}

// Prefixes bytes with their 32-bit length; with countsItself the length also counts the 4 prefix
// bytes, so 8 payload bytes give a prefix of 12, the form the metafile tests pass.
std::vector<uint8_t> Counted(const std::vector<uint8_t>& bytes, bool countsItself = false)
{
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(bytes.size() + (countsItself ? 4 : 0)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Encodes a 16 x 8 RGB JPEG at quality 95 in memory, with every pixel set to (200, 30, 30).
std::vector<uint8_t> JpegFile()
{
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(16 * 3);
    for (int i = 0; i < 16; ++i) {
        row[static_cast<size_t>(i) * 3] = 200;
        row[static_cast<size_t>(i) * 3 + 1] = 30;
        row[static_cast<size_t>(i) * 3 + 2] = 30;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // jpeg_mem_dest allocated the output buffer, so the bytes are copied out first and the buffer
    // is released with std::free once the compressor is destroyed.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

TEST(PictureDecoder, BitmapRoundTrip)
{
    // A bitmap is passed with a length prefix that does not count itself.
    const TSurfacePicture p = DecodePicture("TBitmap", Counted(BmpFile(Sample())));
    ASSERT_EQ(p.Kind, TPictureKind::pkBitmap);
    EXPECT_EQ(p.Width(), 3);
    EXPECT_EQ(p.Height(), 2);
    EXPECT_EQ(p.Bitmap->Pixels, Sample().Pixels);
}

TEST(PictureDecoder, PngAndJpeg)
{
    TRasterSurface s(4, 3);
    s.FillSolidRect({0, 0, 2, 3}, RGB(255, 0, 0));
    const auto png = s.EncodePng();
    // PNG bytes go in without a length prefix; the left two columns were filled red and the rest
    // left white, so (0,0) is opaque red and (3,2) white.
    const TSurfacePicture p = DecodePicture("TPNGObject", png);
    ASSERT_EQ(p.Kind, TPictureKind::pkPNG);
    EXPECT_EQ(p.Bitmap->Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(p.Bitmap->Pixel(3, 2), 0xFFFFFFFFu);
    const TSurfacePicture j = DecodePicture("TJPEGImage", Counted(JpegFile()));
    ASSERT_EQ(j.Kind, TPictureKind::pkJPEG);
    EXPECT_EQ(j.Width(), 16);
    EXPECT_EQ(j.Height(), 8);
    const uint32_t px = j.Bitmap->Pixel(5, 5);
    // JPEG is lossy, so red and blue are checked against 200 and 30 within 6 rather than exactly.
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 200, 6);
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 30, 6);
}

TEST(PictureDecoder, IconWithAndMask)
{
    // A 2 x 2 icon, 32 bpp without alpha, whose AND mask clears the first pixel.
    std::vector<uint8_t> ico;
    // Icon directory: reserved 0, type 1, one entry.
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    std::vector<uint8_t> header, bits;
    TSurfaceBitmap b;
    b.Width = 2;
    b.Height = 2;
    b.Pixels = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
    EncodeDib32(b, {0, 0, 2, 2}, false, header, bits);
    const int32_t doubled = 4;
    // Bytes 8 to 11 of the DIB header hold the height; an icon's header gives twice the image
    // height, 4 for 2 rows, because the AND mask rows follow the colour rows.
    std::memcpy(&header[8], &doubled, 4);
    // Each mask row is padded to 4 bytes; 0x80 sets the leftmost bit of the top row, the pixel
    // (0,0) that must come out as 0.
    const std::vector<uint8_t> mask = {0, 0, 0, 0, 0x80, 0, 0, 0}; // bottom row, then top row
    const uint32_t size = static_cast<uint32_t>(header.size() + bits.size() + mask.size());
    // Directory entry: width 2, height 2, colour count 0, reserved, then planes 1, 32 bits per
    // pixel, the image size and offset 22, which is 6 directory bytes plus 16 entry bytes.
    ico.insert(ico.end(), {2, 2, 0, 0});
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, size);
    Put32(ico, 22);
    ico.insert(ico.end(), header.begin(), header.end());
    ico.insert(ico.end(), bits.begin(), bits.end());
    ico.insert(ico.end(), mask.begin(), mask.end());
    const TSurfacePicture p = DecodePicture("TIcon", ico);
    ASSERT_EQ(p.Kind, TPictureKind::pkIcon);
    EXPECT_EQ(p.Bitmap->Pixel(0, 0), 0u);
    EXPECT_EQ(p.Bitmap->Pixel(1, 0), 0xFF445566u);
    // The mask becomes alpha, so the result has an alpha channel even though the source pixels
    // declared none.
    EXPECT_TRUE(p.Bitmap->HasAlpha);
}

TEST(PictureDecoder, EnhancedAndPlaceableMetafiles)
{
    TEmfRecorder recorder(50, 20);
    recorder.FillSolidRect({0, 0, 10, 10}, clBlack);
    const TMetafilePtr mf = recorder.Finish();
    // Metafile bytes use a length prefix that counts itself; the decoded size is the recorder's 50
    // x 20.
    const TSurfacePicture p = DecodePicture("TMetafile", Counted(mf->Bytes, true));
    ASSERT_EQ(p.Kind, TPictureKind::pkMetafile);
    EXPECT_EQ(p.Width(), 50);
    EXPECT_EQ(p.Height(), 20);
    // A prefix with no payload decodes to an empty picture rather than raising.
    EXPECT_TRUE(DecodePicture("TMetafile", Counted({}, true)).Empty());

    // A placeable WMF of 1440 units per inch, box 0..1440 x 0..720: one black rectangle.
    std::vector<uint8_t> wmf;
    // Placeable header: the 32-bit key, a zero handle, the box as left, top, right and bottom,
    // 1440 units per inch, a reserved 32-bit zero and a zero checksum.
    Put32(wmf, 0x9AC6CDD7u);
    Put16(wmf, 0);
    for (uint16_t v : {0, 0, 1440, 720, 1440}) {
        Put16(wmf, v);
    }
    Put32(wmf, 0);
    Put16(wmf, 0);
    // META header: type 1, 9 words, version 0x300, size, 1 object, max record, 0.
    for (uint16_t v : {1, 9, 0x300, 0, 0, 1, 0, 0, 0}) {
        Put16(wmf, v);
    }
    // A record's size counts 16-bit words: 2 for the size itself, 1 for the function and one per
    // parameter, so the rectangle record is 3 + 4 = 7.
    const auto record = [&](uint16_t function, std::vector<uint16_t> params) {
        Put32(wmf, static_cast<uint32_t>(3 + params.size()));
        Put16(wmf, function);
        for (uint16_t v : params) {
            Put16(wmf, v);
        }
    };
    record(0x02FC, {0, 0, 0, 0}); // black solid brush
    record(0x012D, {0});
    record(0x041B, {720, 720, 0, 0}); // rectangle 0,0 - 720,720
    // A function of 0 with no parameters ends the record list.
    record(0, {});
    const TSurfacePicture w = DecodePicture("TMetafile", Counted(wmf, true));
    ASSERT_EQ(w.Kind, TPictureKind::pkMetafile);
    // 1440 by 720 units at 1440 per inch is 1 by 0.5 inch, which decodes to 96 by 48 pixels, so 96
    // pixels per inch.
    EXPECT_EQ(w.Width(), 96);
    EXPECT_EQ(w.Height(), 48);
    TRasterSurface s(96, 48);
    s.DrawPicture({0, 0, 96, 48}, w);
    // The 720-unit square maps to x 0 to 47, half the width, so (10,10) is black and (60,10) is
    // still white.
    EXPECT_EQ(s.PixelColor(10, 10), clBlack);
    EXPECT_EQ(s.PixelColor(60, 10), clWhite);
}

TEST(PictureDecoder, UnknownKindIsEmptyAndBadBytesRaise)
{
    // An unrecognised kind gives an empty picture instead of raising, whatever its bytes.
    EXPECT_TRUE(DecodePicture("TGIFImage", std::vector<uint8_t>{1, 2, 3}).Empty());

    // Each case pairs a malformed input of one kind with the exact message its EInvalidGraphic
    // must carry; the second bitmap case claims 9 bytes but supplies one, and the icon directory
    // lists zero entries.
    struct TCase
    {
        const char* Kind;
        std::vector<uint8_t> Bytes;
        const char* Message;
    } cases[] = {
            {"TBitmap", Counted({'B', 'M', 1, 2}), "Bitmap image is not valid"},
            {"TBitmap", {9, 0, 0, 0, 'B'}, "Bitmap image is not valid"},
            {"TIcon", {0, 0, 1, 0, 0, 0}, "Icon image is not valid"},
            {"TMetafile", Counted({1, 2, 3, 4, 5, 6, 7, 8}, true), "Metafile is not valid"},
            {"TPNGObject", {0x89, 'P', 'N', 'G', 0, 0}, "PNG image is not valid"},
    };

    for (const TCase& c : cases) {
        try {
            DecodePicture(c.Kind, c.Bytes);
            // Reached only when the decode did not raise.
            ADD_FAILURE() << c.Kind;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Kind;
        }
    }
    // A JPEG start marker followed by a malformed marker must raise too; here only the exception
    // type is checked.
    EXPECT_THROW(DecodePicture("TJPEGImage", Counted({0xFF, 0xD8, 0xFF, 0})), EInvalidGraphic);
}

TEST(PictureDecoder, AbsurdDimensionsAreRefusedBeforeAllocating)
{
    TSurfaceBitmap b = Sample();
    std::vector<uint8_t> file = BmpFile(b);
    const int32_t huge = 100000;
    // Offset 14 + 4 is the width field of the DIB header that follows the 14-byte file header; a
    // width of 100000 must be refused.
    std::memcpy(&file[14 + 4], &huge, 4);
    EXPECT_THROW(DecodePicture("TBitmap", Counted(file)), EInvalidGraphic);
    const int32_t wide = 29000;
    std::memcpy(&file[14 + 4], &wide, 4);
    // 29000 by 29000 is 841,000,000 pixels; each side is smaller than the refused width above, yet
    // the whole size must still raise.
    std::memcpy(&file[14 + 8], &wide, 4);
    EXPECT_THROW(DecodePicture("TBitmap", Counted(file)), EInvalidGraphic);
}

} // namespace
} // namespace dav::gdi
