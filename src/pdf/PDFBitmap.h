#pragma once

// The images the PDF writer accepts: a device-independent bitmap (1 bit per pixel with a two-entry
// palette, or 24/32 bits per pixel in B, G, R(, A) byte order, rows top to bottom) or a JPEG
// picture, which is held decoded with a flag saying it came from a greyscale JPEG.

#include "QvClasses/Types.h"

#include <cstdint>
#include <vector>

namespace dav {

enum class TPDFPixelFormat
{
    pf1bit,
    pf24bit,
    pf32bit
};

struct TPDFBitmap
{
    int Width = 0;
    int Height = 0;
    TPDFPixelFormat PixelFormat = TPDFPixelFormat::pf24bit;
    int Stride = 0; // bytes per row, at least the packed row size
    std::vector<uint8_t> Pixels;
    TColor Palette[2] = {clBlack, clWhite}; // for pf1bit: colours of bit values 0 and 1
    TColor TransparentColor = clNone;       // the bitmap's own transparent colour

    static TPDFBitmap Make(int width, int height, TPDFPixelFormat format);
    int BitsPerPixel() const;

    const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }

    uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }

    TColor PixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, TColor color);
};

enum class TPDFImageSourceKind
{
    Bitmap,
    Jpeg,
    Other
};

// What AddImage receives. A Jpeg source carries its decoded pixels in Bitmap (24 bits).
struct TPDFImageSource
{
    TPDFImageSourceKind Kind = TPDFImageSourceKind::Bitmap;
    TPDFBitmap Bitmap;
    bool JpegGreyscale = false;
};

} // namespace dav
