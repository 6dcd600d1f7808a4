/*
 * Turns the stored bytes of a picture into something a surface can draw. DecodePicture chooses the
 * decoder by the stored class name. BMP, ICO, JPEG and PNG data become bitmaps of 32-bit pixels;
 * the JPEG and PNG paths put alpha in the top byte. Enhanced metafiles are kept as their bytes
 * along with a pixel size, and placeable WMF data is handed to ConvertPlaceableWmf. Malformed data
 * throws EInvalidGraphic with a message that names the format.
 */
#include "platform/gdi/PictureDecoder.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Rounding.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/MetafileErrors.h"
#include "platform/gdi/WmfPlayer.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace dav::gdi {

namespace {

[[noreturn]] void InvalidBitmap()
{
    throw EInvalidGraphic("Bitmap image is not valid");
}

[[noreturn]] void InvalidIcon()
{
    throw EInvalidGraphic("Icon image is not valid");
}

// A 4-byte length, then that many bytes, which must be there.
std::span<const uint8_t> Counted(
        std::span<const uint8_t> bytes, bool countsItself, void (*invalid)())
{
    // When the length counts its own 4 bytes, 104 means 100 bytes follow, and a length of 4 or
    // less gives an empty span, meaning no picture. The reader calls invalid when fewer bytes
    // remain than the length asks for.
    TByteReader r(bytes, invalid);
    uint32_t n = r.U32();
    if (countsItself) {
        if (n <= 4) {
            return {};
        }
        n -= 4;
    }
    return r.Bytes(n);
}

} // namespace

TSurfaceBitmap DecodeBmp(std::span<const uint8_t> file)
{
    TByteReader r(file, &InvalidBitmap);
    // Only the 'BM' signature and the bits offset at byte 10 are read from the 14-byte file
    // header.
    if (r.U8() != 'B' || r.U8() != 'M') {
        InvalidBitmap();
    }
    r.Seek(10);
    const uint32_t offBits = r.U32();
    const auto rest = file.subspan(14);
    const size_t headerSize = DibHeaderSize(rest);
    if (headerSize > rest.size()) {
        InvalidBitmap();
    }
    std::span<const uint8_t> bits;
    // The stored offset is used only when it lies past both headers and inside the file; otherwise
    // the bits are taken to start right after the DIB header. With a 40-byte header, an offset of
    // 54 is accepted.
    if (offBits >= 14 + headerSize && offBits <= file.size()) {
        bits = file.subspan(offBits);
    } else {
        bits = rest.subspan(headerSize);
    }
    return DecodeDib(rest.first(headerSize), bits, TDibAlpha::daStraight);
}

TSurfaceBitmap DecodeIco(std::span<const uint8_t> file)
{
    TByteReader r(file, &InvalidIcon);
    if (r.U16() != 0) {
        InvalidIcon();
    }
    const uint16_t type = r.U16();
    const uint16_t count = r.U16();
    // Type 1 is an icon and type 2 a cursor. The count must leave room for a 16-byte directory
    // entry per image.
    if ((type != 1 && type != 2) || count == 0 || count > r.Remaining() / 16) {
        InvalidIcon();
    }
    // The largest image, with the most colours among equals.
    int best = -1;
    int64_t bestScore = -1;
    uint32_t bestSize = 0, bestOffset = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t w = r.U8(), h = r.U8();
        r.Skip(4);
        const uint32_t bpp = r.U16();
        const uint32_t size = r.U32();
        const uint32_t offset = r.U32();
        // A width or height byte of 0 means 256. Area dominates and bit depth breaks ties: 32×32
        // at 32 bpp scores 65568, while 48×48 at 8 bpp scores 147464 and wins. Entries that point
        // outside the file are skipped.
        const int64_t score = int64_t{(w ? w : 256) * (h ? h : 256)} * 64 + bpp;
        if (offset <= file.size() && size <= file.size() - offset && score > bestScore) {
            best = i;
            bestScore = score;
            bestSize = size;
            bestOffset = offset;
        }
    }
    if (best < 0) {
        InvalidIcon();
    }
    const auto image = file.subspan(bestOffset, bestSize);
    // Entries stored as PNG are recognised by the start of the PNG signature.
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N') {
        return DecodePng(image);
    }
    // A DIB of twice the height: the colour image, then a one-bit AND mask.
    try {
        TByteReader h(image, &InvalidIcon);
        if (h.U32() < 40) {
            InvalidIcon();
        }
        const int32_t width = h.I32();
        const int32_t height2 = h.I32();
        const int32_t height = height2 / 2;
        CheckPictureSize(width, height, "Icon image is not valid");
        const size_t headerSize = DibHeaderSize(image);
        if (headerSize < 40 || headerSize > image.size()) {
            InvalidIcon();
        }
        std::vector<uint8_t> header(
                image.begin(), image.begin() + static_cast<ptrdiff_t>(headerSize));
        const int32_t half = height;
        // The header's height field at offset 8 is overwritten with half the height, so DecodeDib
        // decodes only the colour rows.
        std::memcpy(&header[8], &half, 4);
        const auto bits = image.subspan(header.size());
        TSurfaceBitmap bitmap = DecodeDib(header, bits, TDibAlpha::daStraight);
        h.Seek(14);
        const uint16_t bpp = h.U16();
        // Rows are padded to 4 bytes: width 32 at 24 bpp gives a stride of 96 bytes, and the 1-bit
        // mask a stride of 4 bytes.
        const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
        const size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
        const size_t maskOffset = stride * static_cast<size_t>(height);
        // The mask is applied only when the colour image has no alpha of its own and all mask rows
        // are present. Mask rows run bottom-up like the colour rows, and a set bit zeroes the
        // pixel, making it transparent.
        if (!bitmap.HasAlpha
            && bits.size() >= maskOffset + maskStride * static_cast<size_t>(height)) {
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row =
                        bits.data() + maskOffset + maskStride * static_cast<size_t>(height - 1 - y);
                for (int32_t x = 0; x < width; ++x) {
                    if ((row[x / 8] >> (7 - x % 8)) & 1) {
                        bitmap
                                .Pixels[static_cast<size_t>(y) * static_cast<size_t>(width)
                                        + static_cast<size_t>(x)] = 0;
                        bitmap.HasAlpha = true;
                    }
                }
            }
        }
        return bitmap;
    } catch (const EInvalidGraphic&) {
        InvalidIcon();
    }
}

namespace {

struct TJpegError
{
    // Manager must stay the first member, because libjpeg hands back a pointer to it that is cast
    // to the whole struct.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    int Code = 0;
};

} // namespace

TSurfaceBitmap DecodeJpeg(std::span<const uint8_t> file)
{
    jpeg_decompress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.Manager);
    // libjpeg requires error_exit not to return, so it jumps back to the setjmp point carrying the
    // message code.
    error.Manager.error_exit = [](j_common_ptr c) {
        auto* e = reinterpret_cast<TJpegError*>(c->err);
        e->Code = c->err->msg_code;
        std::longjmp(e->Jump, 1);
    };
    // An empty handler keeps libjpeg warnings from being printed.
    error.Manager.output_message = [](j_common_ptr) {
    };
    TSurfaceBitmap bitmap;
    std::vector<uint8_t> row;
    // Nothing with a destructor may live between setjmp and the last libjpeg call.
    if (setjmp(error.Jump) != 0) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("JPEG error #" + std::to_string(error.Code));
    }
    jpeg_create_decompress(&info);
    // Caps libjpeg's working memory with the same limit as the decoded pixels.
    info.mem->max_memory_to_use = kMaxPictureBytes;
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Empty and oversized images are rejected before any pixels are allocated; the byte count is
    // computed in 64 bits.
    const bool tooLarge = info.image_width == 0 || info.image_height == 0
                          || info.image_width > kMaxPictureSide
                          || info.image_height > kMaxPictureSide
                          || int64_t{info.image_width} * info.image_height * 4 > kMaxPictureBytes;
    if (tooLarge) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("JPEG error #42");
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK sources are decoded as four CMYK components; everything else asks for RGB.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    bitmap.Width = static_cast<int32_t>(info.output_width);
    bitmap.Height = static_cast<int32_t>(info.output_height);
    bitmap.Pixels.resize(static_cast<size_t>(info.output_width) * info.output_height);
    row.resize(
            static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // y is read before jpeg_read_scanlines, because that call advances output_scanline.
        const size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        uint32_t* out = bitmap.Pixels.data() + y * info.output_width;
        for (size_t x = 0; x < info.output_width; ++x) {
            uint32_t r, g, b;
            if (cmyk) {
                // Adobe writes CMYK inverted.
                const uint32_t k = row[4 * x + 3];
                // Each channel is scaled by the stored K, so C = 255 with K = 128 gives 128.
                r = row[4 * x] * k / 255;
                g = row[4 * x + 1] * k / 255;
                b = row[4 * x + 2] * k / 255;
            } else if (info.output_components == 3) {
                r = row[3 * x];
                g = row[3 * x + 1];
                b = row[3 * x + 2];
            } else {
                r = g = b = row[x];
            }
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return bitmap;
}

TSurfaceBitmap DecodePng(std::span<const uint8_t> file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        throw EInvalidGraphic("PNG image is not valid");
    }
    try {
        // The size is checked before allocating, and the reader's state is freed if the check
        // throws.
        CheckPictureSize(image.width, image.height, "PNG image is not valid");
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_BGRA;
    TSurfaceBitmap bitmap;
    bitmap.Width = static_cast<int32_t>(image.width);
    bitmap.Height = static_cast<int32_t>(image.height);
    bitmap.Pixels.resize(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, bitmap.Pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw EInvalidGraphic("PNG image is not valid");
    }
    // Colour is premultiplied by alpha with rounding: a channel of 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100. Opaque pixels are untouched, and any other pixel sets HasAlpha.
    for (uint32_t& p : bitmap.Pixels) {
        const uint32_t a = p >> 24;
        if (a != 255) {
            bitmap.HasAlpha = true;
            auto ch = [&](int shift) {
                return (((p >> shift) & 0xFF) * a + 127) / 255 << shift;
            };
            p = (a << 24) | ch(16) | ch(8) | ch(0);
        }
    }
    return bitmap;
}

bool IsPlaceableWmf(std::span<const uint8_t> bytes)
{
    // Requires at least 22 bytes and the fixed four-byte key at the start.
    return bytes.size() >= 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6
           && bytes[3] == 0x9A;
}

TMetafilePtr DecodeMetafile(std::span<const uint8_t> file)
{
    if (IsEnhMetafile(file)) {
        const TEmfHeaderInfo h = ReadEmfHeader(file);
        auto mf = std::make_shared<TMetafile>();
        mf->Bytes.assign(file.begin(), file.end());
        // The frame (0.01 mm) at the screen's 96 pixels per inch; edges from the file are
        // subtracted in 64 bits.
        int64_t width = Round64((int64_t{h.Frame.Right} - h.Frame.Left) * 96.0 / 2540.0);
        int64_t height = Round64((int64_t{h.Frame.Bottom} - h.Frame.Top) * 96.0 / 2540.0);
        // A degenerate frame falls back to the inclusive size of Bounds, where right − left + 1
        // pixels wide.
        if (width <= 0 || height <= 0) {
            width = int64_t{h.Bounds.Right} - h.Bounds.Left + 1;
            height = int64_t{h.Bounds.Bottom} - h.Bounds.Top + 1;
        }
        if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
            InvalidMetafile();
        }
        mf->Width = static_cast<int32_t>(width);
        mf->Height = static_cast<int32_t>(height);
        mf->Bounds = h.Bounds;
        return mf;
    }
    if (IsPlaceableWmf(file)) {
        return ConvertPlaceableWmf(file);
    }
    InvalidMetafile();
}

// BMP, JPEG and metafile data carry a length prefix; icon and PNG data are taken as they are.
// Empty data or an unknown class name leaves the picture as default-constructed.
TSurfacePicture DecodePicture(std::string_view kind, std::span<const uint8_t> bytes)
{
    TSurfacePicture picture;
    if (kind == "TBitmap") {
        const auto file = Counted(bytes, false, &InvalidBitmap);
        if (!file.empty()) {
            picture.Kind = TPictureKind::pkBitmap;
            picture.Bitmap = std::make_shared<TSurfaceBitmap>(DecodeBmp(file));
        }
    } else if (kind == "TIcon") {
        if (!bytes.empty()) {
            picture.Kind = TPictureKind::pkIcon;
            picture.Bitmap = std::make_shared<TSurfaceBitmap>(DecodeIco(bytes));
        }
    } else if (kind == "TMetafile") {
        const auto file = Counted(bytes, true, &InvalidMetafile);
        if (!file.empty()) {
            picture.Kind = TPictureKind::pkMetafile;
            picture.Metafile = DecodeMetafile(file);
        }
    } else if (kind == "TJPEGImage") {
        // A lambda without captures converts to the function pointer Counted expects, so JPEG
        // length errors carry the same message as oversized JPEGs.
        const auto file = Counted(bytes, false, [] { throw EInvalidGraphic("JPEG error #42"); });
        if (!file.empty()) {
            picture.Kind = TPictureKind::pkJPEG;
            picture.Bitmap = std::make_shared<TSurfaceBitmap>(DecodeJpeg(file));
        }
    } else if (kind == "TPNGObject") {
        if (!bytes.empty()) {
            picture.Kind = TPictureKind::pkPNG;
            picture.Bitmap = std::make_shared<TSurfaceBitmap>(DecodePng(bytes));
        }
    }
    return picture;
}

} // namespace dav::gdi
