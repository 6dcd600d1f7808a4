#pragma once

// Device-independent bitmaps (BITMAPINFOHEADER or BITMAPCOREHEADER, colour table, pixel rows):
// the pixel format of BMP files and of the bitmap records of metafiles.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "QvClasses/Exceptions.h"

#include <cstdint>
#include <span>
#include <vector>

namespace dav::gdi {

// Decoding errors of pictures; the messages are the ones users see.
class EInvalidGraphic : public Exception
{
public:
    using Exception::Exception;
};

// Picture size limits: a side above kMaxPictureSide or more than kMaxPictureBytes of pixels is
// refused before any allocation.
inline constexpr int64_t kMaxPictureSide = 30000;
inline constexpr int64_t kMaxPictureBytes = 500ll * 1024 * 1024;

// Raises EInvalidGraphic(message) when a w x h picture is refused.
void CheckPictureSize(int64_t width, int64_t height, const char* message);

// Encodes pixels src of a bitmap as a 32-bit bottom-up DIB: header (40 bytes) and bits. With
// keepAlpha the alpha channel is kept (premultiplied, as ALPHABLEND wants); otherwise pixels
// are composed onto white.
void EncodeDib32(
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        bool keepAlpha,
        std::vector<uint8_t>& header,
        std::vector<uint8_t>& bits);

// Encodes a one-bit bitmap: header with its two-colour table, and bits.
void EncodeDibMono(
        const TMonoBitmap& bitmap, std::vector<uint8_t>& header, std::vector<uint8_t>& bits);

// Decodes a DIB from its header (with colour table and masks) and its pixel bits; 1, 4, 8, 16,
// 24 and 32 bits per pixel, BI_RGB, BI_BITFIELDS, BI_RLE8 and BI_RLE4. How a 32-bit DIB's
// fourth byte is read is given by alpha (an all-zero channel always means no alpha). Raises
// EInvalidGraphic("Bitmap image is not valid") on malformed data.
enum class TDibAlpha : uint8_t
{
    daNone,
    daStraight,
    daPremultiplied
};

TSurfaceBitmap DecodeDib(
        std::span<const uint8_t> header,
        std::span<const uint8_t> bits,
        TDibAlpha alpha = TDibAlpha::daNone);

// Answers the size of the header with colour table and masks that precedes the bits.
size_t DibHeaderSize(std::span<const uint8_t> header);

} // namespace dav::gdi
