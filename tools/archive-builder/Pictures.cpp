// Picture files made in code for archives and their stored layout in a picture holder.

#include "QvClasses/Exceptions.h"
#include "archive-builder/TrwArchiveBuilder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace dav {

namespace {

// Writes the low 16 bits low byte first and drops the rest: 0x1234 gives bytes 0x34, 0x12.
void PutU16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so 0x11223344 is written as 44 33 22 11.
void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// A one-byte count followed by the characters; the count is only the low byte of the size, so
// names must stay within 255 characters.
std::string ShortString(std::string_view s)
{
    std::string out(1, static_cast<char>(s.size()));
    out.append(s);
    return out;
}

// Runs before any buffer is sized, so both makers never allocate from a zero, negative or
// oversized dimension.
void CheckSize(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > 4096 || height > 4096) {
        throw ERangeError("Picture size out of range");
    }
}

} // namespace

// The holder layout is the class name "TBitmap" as a counted string, a 32-bit byte count, then the
// whole BMP file.
std::string BitmapPictureData(std::string_view bmpFile)
{
    std::string out = ShortString("TBitmap");
    PutU32(out, static_cast<uint32_t>(bmpFile.size()));
    out.append(bmpFile);
    return out;
}

// Unlike the bitmap layout, no byte count follows the class name; the PNG file bytes come straight
// after it.
std::string PngPictureData(std::string_view pngFile)
{
    std::string out = ShortString("TPNGObject");
    out.append(pngFile);
    return out;
}

std::string MakeBmpFile(int32_t width, int32_t height, TPixelFunction pixel)
{
    CheckSize(width, height);
    // Each row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const auto stride = static_cast<uint32_t>((width * 3 + 3) & ~3);
    const uint32_t imageSize = stride * static_cast<uint32_t>(height);
    // A 14-byte file header plus a 40-byte info header, so the pixels start at offset 54.
    constexpr uint32_t kHeaders = 14 + 40;
    std::string out;
    out.reserve(kHeaders + imageSize);
    // File header.
    out += "BM";
    // The total file size, followed by a zero reserved field and the pixel offset.
    PutU32(out, kHeaders + imageSize);
    PutU32(out, 0);
    PutU32(out, kHeaders);
    // Info header: bottom-up rows, 24 bits per pixel, no compression, 96 dots per inch.
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 3780);
    PutU32(out, 3780);
    // Zero colours used and zero important: a 24-bit image carries no palette.
    PutU32(out, 0);
    PutU32(out, 0);
    // A positive height means bottom-up storage, so the last row goes first while pixel still sees
    // y counted from the top.
    for (int32_t y = height - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int32_t x = 0; x < width; ++x) {
            // pixel answers 0xRRGGBB, and BMP stores each pixel as blue, green, red.
            const uint32_t rgb = pixel(x, y);
            out.push_back(static_cast<char>(rgb & 0xFF));
            out.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            out.push_back(static_cast<char>((rgb >> 16) & 0xFF));
        }
        // Zero-fills the row up to the stride.
        out.resize(rowStart + stride, '\0');
    }
    return out;
}

namespace {

// libpng's write callback: each chunk is appended to the std::string that EncodePng registers as
// the I/O pointer.
void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Output goes straight into a string, so there is nothing to flush.
void FlushPng(png_structp) {}

// libpng reports errors by jumping back into this frame, so it holds plain values only. Answers
// false after such an error.
[[gnu::noinline]] bool EncodePng(
        png_structp png,
        png_infop info,
        png_uint_32 width,
        png_uint_32 height,
        png_bytepp rows,
        std::string* out)
{
    // setjmp answers nonzero only when libpng jumps back here after an error.
    if (setjmp(png_jmpbuf(png))) { // NOLINT(cert-err52-cpp)
        return false;
    }
    png_set_write_fn(png, out, &AppendPng, &FlushPng);
    png_set_IHDR(
            png,
            info,
            width,
            height,
            8,
            PNG_COLOR_TYPE_RGB,
            PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
    // Fixed settings keep the file identical from run to run.
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_write_image(png, rows);
    // Writes the closing chunk; nullptr means no extra end information.
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::string MakePngFile(int32_t width, int32_t height, TPixelFunction pixel)
{
    CheckSize(width, height);
    // One buffer, top row first, 3 bytes per pixel in red, green, blue order with no padding:
    // width 5 gives 15 bytes per row.
    std::vector<png_byte> rows(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t rgb = pixel(x, y);
            const size_t at =
                    (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))
                    * 3;
            rows[at] = static_cast<png_byte>((rgb >> 16) & 0xFF);
            rows[at + 1] = static_cast<png_byte>((rgb >> 8) & 0xFF);
            rows[at + 2] = static_cast<png_byte>(rgb & 0xFF);
        }
    }
    // png_write_image takes one pointer per row into that buffer.
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rowPointers[static_cast<size_t>(y)] =
                rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct can only be made once the write struct exists.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Releases whichever of the two structs was created before throwing.
        png_destroy_write_struct(&png, &info);
        throw EOutOfMemory("Out of memory");
    }
    const bool written = EncodePng(
            png,
            info,
            static_cast<png_uint_32>(width),
            static_cast<png_uint_32>(height),
            rowPointers.data(),
            &out);
    // Both structs are released on success and failure alike, before any exception leaves the
    // function.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw EWriteError("PNG encoding failed");
    }
    return out;
}

} // namespace dav
