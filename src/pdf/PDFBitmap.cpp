/*
 * Creates and reads device-independent bitmaps. Make checks the size, derives a row stride and
 * fills the pixel buffer. The pixel accessors find a row through Row and then pick bits or bytes
 * according to the pixel format.
 */
#include "pdf/PDFBitmap.h"

#include "pdf/PDFException.h"

namespace dav {

TPDFBitmap TPDFBitmap::Make(int width, int height, TPDFPixelFormat format)
{
    if (width < 0 || height < 0 || width > 65535 || height > 65535) {
        throw TPDFException("SNotValidImage");
    }
    TPDFBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.PixelFormat = format;
    const int bits = bitmap.BitsPerPixel();
    // Rows are padded to whole 32-bit words: a 10-pixel 24-bit row needs 240 bits, (240 + 31) / 32
    // = 8 words, so 32 bytes.
    bitmap.Stride = (width * bits + 31) / 32 * 4;
    // Every byte starts at 0xFF, so 24/32-bit pixels start white and 1-bit pixels all start with
    // Palette[1].
    bitmap.Pixels.assign(
            static_cast<size_t>(bitmap.Stride) * static_cast<size_t>(height),
            format == TPDFPixelFormat::pf1bit ? 0xFF : 0xFF);
    return bitmap;
}

int TPDFBitmap::BitsPerPixel() const
{
    switch (PixelFormat) {
    case TPDFPixelFormat::pf1bit:
        return 1;
    case TPDFPixelFormat::pf24bit:
        return 24;
    case TPDFPixelFormat::pf32bit:
        return 32;
    }
    return 24;
}

TColor TPDFBitmap::PixelColor(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (PixelFormat) {
    case TPDFPixelFormat::pf1bit:
        // The leftmost pixel is the byte's top bit: x = 10 reads byte 1, at bit 5 counted from the
        // right.
        return Palette[(row[x / 8] >> (7 - x % 8)) & 1];
    case TPDFPixelFormat::pf24bit:
        return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    case TPDFPixelFormat::pf32bit:
        return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    }
    return clBlack;
}

void TPDFBitmap::SetPixelColor(int x, int y, TColor color)
{
    uint8_t* row = Row(y);
    switch (PixelFormat) {
    case TPDFPixelFormat::pf1bit: {
        const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
        // Only a colour equal to Palette[1] in its low 24 bits sets the bit; every other colour
        // becomes bit 0, and the fourth byte of a 32-bit pixel is left as it is.
        if ((color & 0xFFFFFF) == (Palette[1] & 0xFFFFFF)) {
            row[x / 8] = static_cast<uint8_t>(row[x / 8] | mask);
        } else {
            row[x / 8] = static_cast<uint8_t>(row[x / 8] & ~mask);
        }
        break;
    }
    case TPDFPixelFormat::pf24bit:
    case TPDFPixelFormat::pf32bit: {
        const int step = PixelFormat == TPDFPixelFormat::pf24bit ? 3 : 4;
        row[x * step] = GetBValue(color);
        row[x * step + 1] = GetGValue(color);
        row[x * step + 2] = GetRValue(color);
        break;
    }
    }
}

} // namespace dav
