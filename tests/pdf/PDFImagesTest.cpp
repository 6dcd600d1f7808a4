/*
 * Tests the CCITT fax encoder and the image objects a TPDFDocument writes. Small helpers build
 * 1-bit patterns and run the encoder into a memory stream, so its output bytes can be matched
 * exactly. The round-trip and placement tests finish a whole document, save it to a temporary
 * directory and check it with qpdf and the pdfimages tool. The test expects the encoder's refusals
 * as the plain Exception class and the document's own checks as TPDFException.
 */
#include "PDFTestDocument.h"
#include "pdf/PDFException.h"
#include "pdf/Pipeline.h"
#include "pdf/TCCITTCompression.h"
#include "pdf/TPDFImages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dav {
namespace {

// Wraps a bitmap in an image source and leaves the other fields, such as Kind, at their defaults;
// the mask test changes Kind afterwards to get JPEG and invalid sources.
TPDFImageSource BitmapSource(const TPDFBitmap& bitmap)
{
    TPDFImageSource source;
    source.Bitmap = bitmap;
    return source;
}

// A 1-bit test pattern: stripes, a diagonal and a solid block, with long runs.
TPDFBitmap Pattern(int width, int height)
{
    TPDFBitmap bitmap = TPDFBitmap::Make(width, height, TPDFPixelFormat::pf1bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each term gives the encoder a different case: the (x/7 + y/5) % 3 term makes short
            // alternating runs, x == y a one-pixel diagonal, the 150–180 block a long black run
            // below row 20, and row 3 a single black run from x = 3 to the edge.
            const bool black = (x / 7 + y / 5) % 3 == 0 || x == y || (x > 150 && x < 180 && y > 20)
                               || (y == 3 && x > 2);
            bitmap.SetPixelColor(x, y, black ? clBlack : clWhite);
        }
    }
    return bitmap;
}

std::string Encode(const TPDFBitmap& bitmap, int mode)
{
    TMemoryStream out;
    TCCITTCompression::Encode(bitmap, &out, mode);
    // Encode leaves the stream positioned at its end, so the stream is rewound before all
    // GetSize() bytes are read back.
    out.SetPosition(0);
    return out.ReadBytes(out.GetSize());
}

TEST(TCCITTCompression, RowStartingBlackBeginsWithAWhiteRunOfZero)
{
    // A coded row starts with a white run, so a black first pixel is preceded by a white run of
    // length 0; black 1 and white 7 then fill the 8 columns.
    TPDFBitmap bitmap = TPDFBitmap::Make(8, 1, TPDFPixelFormat::pf1bit);
    bitmap.SetPixelColor(0, 0, clBlack);
    // White 0 "00110101", black 1 "010", white 7 "1111", padding.
    EXPECT_EQ(Encode(bitmap, 0), std::string("\x35\x5E", 2));
}

TEST(TCCITTCompression, WhiteRunOf2624UsesTwoMakeUpCodes)
{
    // 2624 = 2560 + 64, so the run needs the 2560 make-up code, then the 64 make-up code, then a
    // terminating white 0 because nothing remains.
    const TPDFBitmap bitmap = TPDFBitmap::Make(2624, 1, TPDFPixelFormat::pf1bit);
    // "000000011111" (2560), "11011" (64), "00110101" (0).
    EXPECT_EQ(Encode(bitmap, 0), std::string("\x01\xFD\x9A\x80", 4));
}

TEST(TCCITTCompression, RefusesWithThePlainExceptionClass)
{
    // The TPDFException handler comes first, so the test fails if the encoder raises that class;
    // only the plain Exception with the expected message passes, both for a 24-bit bitmap and for
    // a null stream.
    const TPDFBitmap colour = TPDFBitmap::Make(4, 4, TPDFPixelFormat::pf24bit);
    TMemoryStream out;
    try {
        TCCITTCompression::Encode(colour, &out, 2);
        FAIL();
    } catch (const TPDFException&) {
        FAIL() << "plain class expected";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Not b/w image.");
    }
    try {
        TCCITTCompression::Encode(Pattern(4, 4), nullptr, 2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Not set output stream.");
    }
    // An empty bitmap is not an error: with no rows there are no bytes at all.
    EXPECT_EQ(Encode(TPDFBitmap::Make(0, 0, TPDFPixelFormat::pf1bit), 2), "");
}

// Reads a raw PBM (P4) file as 0 (white) / 1 (black) pixels.
std::vector<std::vector<int>> ReadPbm(const std::string& data)
{
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // The header is read as whitespace-separated tokens, so get() has to skip the single
    // whitespace byte before the raster begins.
    in.get();
    std::vector<std::vector<int>> pixels(
            static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width)));
    // Rows are padded to whole bytes, with the first pixel in the high bit: for width 203 a row
    // takes 26 bytes, and x = 9 reads byte 1 shifted right by 6.
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        std::string row(static_cast<size_t>(rowBytes), '\0');
        in.read(row.data(), rowBytes);
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                    (static_cast<uint8_t>(row[static_cast<size_t>(x / 8)]) >> (7 - x % 8)) & 1;
        }
    }
    return pixels;
}

class PDFCCITTRoundTrip : public testing::TestWithParam<int>
{};

TEST_P(PDFCCITTRoundTrip, PopplerDecodesTheSamePixels)
{
    // kind is the AddImage compression argument; each instantiated value must produce the CCITT
    // filter, with the DecodeParms entry at the same index of parms (K 0, 1 or -1) plus the 203 ×
    // 47 size.
    const int kind = GetParam();
    const TPDFBitmap bitmap = Pattern(203, 47);
    test::TMemoryDocument doc;
    doc.Document.BeginDoc();
    const int index = doc.Document.AddImage(BitmapSource(bitmap), kind);
    doc.Page().ShowImagePt(index, 10, 10, 203, 47, 0);
    const std::string bytes = doc.Finish();
    // Indexed directly by kind; entries 0 and 1 are never selected by the values instantiated
    // below.
    static const char* parms[] = {
            "",
            "",
            "/DecodeParms [<</K 0 /Columns 203 /Rows 47>>]",
            "/DecodeParms [<</K 1 /Columns 203 /Rows 47>>]",
            "/DecodeParms [<</K -1 /Columns 203 /Rows 47>>]"};
    EXPECT_NE(bytes.find(std::string("/Filter [/CCITTFaxDecode]\r\n/Length ")), std::string::npos);
    EXPECT_NE(bytes.find(parms[kind]), std::string::npos);
    EXPECT_NE(bytes.find("/ProcSet [/PDF /ImageB ]"), std::string::npos);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    // pdfimages decodes independently and writes the 1-bit image as img-000.pbm; ReadPbm turns it
    // into 0/1 rows, where 1 means black, as in the comparison below.
    const auto extract = test::RunCommand("pdfimages " + path + " " + (dir / "img").string());
    ASSERT_EQ(extract.ExitCode, 0) << extract.Output;
    const auto pixels = ReadPbm(test::ReadFile(dir / "img-000.pbm"));
    ASSERT_EQ(pixels.size(), 47u);
    // Every mismatch counts, so all 203 × 47 pixels must agree.
    int differences = 0;
    for (int y = 0; y < 47; ++y) {
        for (int x = 0; x < 203; ++x) {
            const int black = bitmap.PixelColor(x, y) == clBlack ? 1 : 0;
            differences += pixels[static_cast<size_t>(y)][static_cast<size_t>(x)] != black;
        }
    }
    EXPECT_EQ(differences, 0);
}

// Runs the round trip once for each CCITT kind.
INSTANTIATE_TEST_SUITE_P(Kinds, PDFCCITTRoundTrip, testing::Values(2, 3, 4));

TEST(TPDFImage, DeflatedImageHoldsRgbSamplesWithoutPadding)
{
    TPDFBitmap bitmap = TPDFBitmap::Make(3, 1, TPDFPixelFormat::pf24bit);
    bitmap.SetPixelColor(0, 0, RGB(1, 2, 3));
    bitmap.SetPixelColor(1, 0, RGB(4, 5, 6));
    bitmap.SetPixelColor(2, 0, RGB(7, 8, 9));
    // A null document is enough to build an image on its own; the -1, false, -1 arguments sit
    // where AddImage in the mask test takes the key colour, the mask flag and the mask index.
    TPDFImage image(nullptr, BitmapSource(bitmap), 0, -1, false, -1, 0);
    TMemoryStream& data = image.Data();
    const std::string deflated(
            static_cast<const char*>(data.Memory()), static_cast<size_t>(data.GetSize()));
    // Three RGB pixels inflate to exactly nine bytes, so the stored samples carry no row padding
    // or extra channel, and each pixel's channels are written in R, G, B order.
    EXPECT_EQ(Inflate(deflated), std::string("\1\2\3\4\5\6\7\x08\x09", 9));
    EXPECT_EQ(image.Name(), "Im0");
    EXPECT_EQ(image.BitsPerComponent(), 8);
}

TEST(TPDFImage, ImagesAreWrittenOnceBeforeTheirFirstPage)
{
    test::TMemoryDocument doc;
    doc.Document.BeginDoc();
    TPDFBitmap colour = TPDFBitmap::Make(16, 8, TPDFPixelFormat::pf24bit);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            colour.SetPixelColor(
                    x, y, RGB(static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 32), 200));
        }
    }
    // Kind 0 stores the image deflated and kind 1 stores it as JPEG, as the DCTDecode checks show;
    // the second image is added but never shown.
    const int placed = doc.Document.AddImage(BitmapSource(colour), 0);
    const int unused = doc.Document.AddImage(BitmapSource(colour), 1);
    doc.Page().ShowImage(placed, 0, 0, 160, 80, 0);
    doc.Document.NewPage();
    doc.Page().ShowImage(placed, 10, 10, 16, 8, 30);
    // Added after the second page began, and placed on that page.
    const int jpeg = doc.Document.AddImage(BitmapSource(colour), 1);
    doc.Page().ShowImage(jpeg, 100, 100, 16, 8, 0);
    const std::string bytes = doc.Finish();
    const size_t im0 = bytes.find("/Im0 ");
    ASSERT_NE(im0, std::string::npos);
    // stoi reads the image's object number, which follows "/Im0 " in the page resources.
    const int imageNumber = std::stoi(bytes.substr(im0 + 5));
    const std::vector<int> order = test::ObjectOrder(bytes);
    const auto position = [&](int n) {
        return std::find(order.begin(), order.end(), n) - order.begin();
    };
    // The image object must come before object 2 in file order and occur only once, although two
    // pages draw it.
    EXPECT_LT(position(imageNumber), position(2));
    EXPECT_EQ(std::count(order.begin(), order.end(), imageNumber), 1);
    EXPECT_NE(bytes.find("/Filter /DCTDecode"), std::string::npos);
    EXPECT_NE(bytes.find("/ProcSet [/PDF /ImageC ]"), std::string::npos);
    // The placement at y 10 with height 8 lands at 842 − 10 − 8 = 824 points from the bottom,
    // because device y runs down from the page top.
    EXPECT_NE(bytes.find("q\r\n1 0 0 1 10 824 cm\r\n"), std::string::npos);
    // The image no page uses is written at the end, after the catalog.
    const size_t im1 = bytes.find("/Im1 ");
    // No resource names the unused image, yet its stream is written: the last DCTDecode filter is
    // found after the catalog.
    EXPECT_EQ(im1, std::string::npos);
    const size_t catalog = bytes.find("/Type /Catalog");
    const size_t unusedAt = bytes.rfind("/Filter /DCTDecode");
    EXPECT_GT(unusedAt, catalog);
    EXPECT_EQ(unused, 1);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path)));
    const auto list = test::RunCommand("pdfimages -list " + path);
    EXPECT_NE(list.Output.find("jpeg"), std::string::npos) << list.Output;
    // The deflated samples come back unchanged.
    test::RunCommand("pdfimages -f 1 -l 1 " + path + " " + (dir / "c").string());
    // Only page 1 is extracted, so c-000.ppm holds the deflated image; its samples are the last 16
    // × 8 × 3 bytes, after the PPM header.
    const std::string ppm = test::ReadFile(dir / "c-000.ppm");
    ASSERT_GE(ppm.size(), 16u * 8 * 3);
    const std::string samples = ppm.substr(ppm.size() - 16 * 8 * 3);
    // Pixel (1, 1) is sample 1 × 16 + 1 = 17 in row order, and the loop above coloured it (16, 32,
    // 200).
    EXPECT_EQ(static_cast<uint8_t>(samples[3 * 17]), 16);
    EXPECT_EQ(static_cast<uint8_t>(samples[3 * 17 + 1]), 32);
    EXPECT_EQ(static_cast<uint8_t>(samples[3 * 17 + 2]), 200);
}

TEST(TPDFImage, MaskImagesAndTheirMessages)
{
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    d.BeginDoc();
    TPDFBitmap picture = TPDFBitmap::Make(4, 4, TPDFPixelFormat::pf24bit);
    picture.SetPixelColor(1, 1, clFuchsia);
    // Builds a mask image from the picture with fuchsia as the key colour; masked then refers to
    // it by index, which adds /Mask to its dictionary.
    const int mask = d.AddImage(BitmapSource(picture), 0, clFuchsia, true, -1);
    const int plain = d.AddImage(BitmapSource(picture), 0);
    const int masked = d.AddImage(BitmapSource(picture), 0, -1, false, mask);
    doc.Page().ShowImagePt(masked, 0, 0, 40, 40, 0);
    const auto message = [&](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const TPDFException& e) {
            return e.what();
        } catch (const Exception& e) {
            return std::string("plain: ") + e.what();
        }
        return "";
    };
    TPDFImageSource jpeg = BitmapSource(picture);
    jpeg.Kind = TPDFImageSourceKind::Jpeg;
    TPDFImageSource other;
    other.Kind = TPDFImageSourceKind::Other;
    // The refused calls are a mask image that names a mask, index 99 past the three images, a mask
    // index pointing at a non-mask image, mask creation from JPEG, an Other source, kind 4 on a
    // JPEG source, and kind 2 on a colour bitmap, whose encoder error keeps its plain class.
    EXPECT_EQ(
            message([&] { d.AddImage(BitmapSource(picture), 0, -1, true, mask); }),
            "SMaskImageCannotHaveMask");
    EXPECT_EQ(
            message([&] { d.AddImage(BitmapSource(picture), 0, -1, false, 99); }),
            "SUnknowMaskImageOutOfBound");
    EXPECT_EQ(
            message([&] { d.AddImage(BitmapSource(picture), 0, -1, false, plain); }),
            "SMaskImageNotMarkedAsMaskImage");
    EXPECT_EQ(
            message([&] { d.AddImage(jpeg, 0, -1, true, -1); }),
            "SCreateMaskAvailableOnlyForBitmapImages");
    EXPECT_EQ(message([&] { d.AddImage(other, 0); }), "SNotValidImage");
    EXPECT_EQ(message([&] { d.AddImage(jpeg, 4); }), "CCITT compression work only for bitmap");
    EXPECT_EQ(message([&] { d.AddImage(BitmapSource(picture), 2); }), "plain: Not b/w image.");
    TPDFBitmap huge;
    // Describes a 100000 × 100000 1-bit bitmap with 12500-byte rows (100000 / 8), which AddImage
    // rejects with its own message.
    huge.Width = 100000;
    huge.Height = 100000;
    huge.PixelFormat = TPDFPixelFormat::pf1bit;
    huge.Stride = 12500;
    EXPECT_EQ(message([&] { d.AddImage(BitmapSource(huge), 4); }), "Image too large or malformed");
    // None of the failed calls leaves an image behind, so only mask, plain and masked remain.
    EXPECT_EQ(d.Images().Count(), 3u);

    const std::string bytes = doc.Finish();
    // The mask is written as a 1-bit gray image flagged /ImageMask.
    EXPECT_NE(
            bytes.find("/ColorSpace /DeviceGray\r\n/BitsPerComponent 1\r\n/Width 4\r\n/Height "
                       "4\r\n/ImageMask true\r\n"),
            std::string::npos);
    EXPECT_NE(bytes.find("/Mask "), std::string::npos);
    test::TTempDir dir;
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(test::Save(dir, bytes))));
}

} // namespace
} // namespace dav
