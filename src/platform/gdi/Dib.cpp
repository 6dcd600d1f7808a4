/*
 * Reads and writes device-independent bitmaps. DecodeDib parses either header form and checks the
 * picture limits. It then builds a palette or channel masks and expands run-length or uncompressed
 * rows into a top-down TSurfaceBitmap of ARGB pixels, premultiplying alpha when the data carries
 * it. DibHeaderSize tells callers where the bits start after header, colour table and masks.
 * EncodeDib32 and EncodeDibMono write a 40-byte header through InfoHeader, followed by bottom-up
 * rows.
 */
#include "platform/gdi/Dib.h"

#include "QvClasses/ByteReader.h"

#include <algorithm>

namespace dav::gdi {

namespace {

// Serves both as TByteReader's overrun handler and as the handler for every format error, so each
// failure raises the same message.
[[noreturn]] void Invalid()
{
    throw EInvalidGraphic("Bitmap image is not valid");
}

// Scales each channel by a/255 with rounding, e.g. a=128 and r=255 give (255*128+127)/255 = 128.
// Opaque pixels skip the arithmetic.
uint32_t Premultiply(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    if (a == 255) {
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

// Writes a little-endian BITMAPINFOHEADER with one plane, no compression and zero important
// colours. A positive height makes the rows bottom-up.
void InfoHeader(
        std::vector<uint8_t>& h,
        int32_t w,
        int32_t height,
        uint16_t bpp,
        uint32_t imageSize,
        uint32_t colours)
{
    PutU32(h, 40);
    PutU32(h, static_cast<uint32_t>(w));
    PutU32(h, static_cast<uint32_t>(height));
    h.push_back(1);
    h.push_back(0);
    h.push_back(static_cast<uint8_t>(bpp));
    h.push_back(0);
    PutU32(h, 0); // BI_RGB
    PutU32(h, imageSize);
    PutU32(h, 3780); // 96 dpi in pixels per metre
    PutU32(h, 3780);
    PutU32(h, colours);
    PutU32(h, 0);
}

struct TMaskShift
{
    uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    // Shift is the position of the lowest set bit and Bits the length of the run of set bits from
    // there, e.g. 0x03E0 gives Shift 5 and Bits 5. Set bits above a gap are ignored.
    explicit TMaskShift(uint32_t m = 0)
        : Mask(m)
    {
        if (m == 0) {
            return;
        }
        while (((m >> Shift) & 1) == 0) {
            ++Shift;
        }
        while (Shift + Bits < 32 && ((m >> (Shift + Bits)) & 1) != 0) {
            ++Bits;
        }
    }

    uint32_t Get(uint32_t v) const
    {
        if (Mask == 0 || Bits == 0) {
            return 0;
        }
        const uint32_t x = (v & Mask) >> Shift;
        // Channels of 8 bits or more keep their top 8 bits. Narrower channels are scaled to 0..255
        // with rounding, e.g. a 5-bit 16 gives (16*255+15)/31 = 132.
        if (Bits >= 8) {
            return x >> (Bits - 8);
        }
        const uint32_t max = (1u << Bits) - 1;
        return (x * 255 + max / 2) / max;
    }
};

} // namespace

void CheckPictureSize(int64_t width, int64_t height, const char* message)
{
    // The product is taken in 64 bits, so w x h x 4 bytes of ARGB cannot overflow before it is
    // compared with the limit.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide
        || width * height * 4 > kMaxPictureBytes) {
        throw EInvalidGraphic(message);
    }
}

void EncodeDib32(
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        bool keepAlpha,
        std::vector<uint8_t>& header,
        std::vector<uint8_t>& bits)
{
    const int32_t w = src.Width();
    const int32_t h = src.Height();
    header.clear();
    bits.clear();
    InfoHeader(header, w, h, 32, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4, 0);
    bits.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Rows go from the bottom of src upward; pixels outside the bitmap become opaque white.
    for (int32_t y = src.Bottom - 1; y >= src.Top; --y) {
        for (int32_t x = src.Left; x < src.Right; ++x) {
            uint32_t p = 0xFFFFFFFFu;
            if (x >= 0 && y >= 0 && x < bitmap.Width && y < bitmap.Height) {
                p = bitmap.Pixel(x, y);
            }
            const uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Without keepAlpha, the missing coverage is added as white, e.g. a=0 and r=0 give
            // r=255. The alpha byte is then written as 0.
            if (!keepAlpha && a != 255) {
                r += 255 - a;
                g += 255 - a;
                b += 255 - a;
            }
            bits.push_back(static_cast<uint8_t>(b));
            bits.push_back(static_cast<uint8_t>(g));
            bits.push_back(static_cast<uint8_t>(r));
            bits.push_back(static_cast<uint8_t>(keepAlpha ? a : 0));
        }
    }
}

void EncodeDibMono(
        const TMonoBitmap& bitmap, std::vector<uint8_t>& header, std::vector<uint8_t>& bits)
{
    const int32_t w = bitmap.Width;
    const int32_t h = bitmap.Height;
    // Rows are padded to whole 32-bit words: 1..32 pixels take 4 bytes and 33 take 8.
    const size_t stride = static_cast<size_t>((w + 31) / 32 * 4);
    header.clear();
    bits.assign(stride * static_cast<size_t>(h), 0);
    InfoHeader(header, w, h, 1, static_cast<uint32_t>(bits.size()), 2);
    for (TColor c : bitmap.Colors) {
        const TColor rgb = ColorToRGB(c);
        header.push_back(GetBValue(rgb));
        header.push_back(GetGValue(rgb));
        header.push_back(GetRValue(rgb));
        header.push_back(0);
    }
    for (int32_t y = 0; y < h; ++y) {
        // The source rows are top-down, so row y is stored at h-1-y. Bytes beyond min(RowBytes,
        // stride) stay zero.
        const size_t row = static_cast<size_t>(h - 1 - y) * stride;
        const size_t n = std::min(static_cast<size_t>(bitmap.RowBytes), stride);
        for (size_t i = 0; i < n; ++i) {
            bits[row + i] =
                    bitmap.Bits[static_cast<size_t>(y) * static_cast<size_t>(bitmap.RowBytes) + i];
        }
    }
}

// A 12-byte core header has its bit count at offset 10 and 3-byte table entries, e.g. 8 bpp gives
// 12 + 256*3 = 780.
size_t DibHeaderSize(std::span<const uint8_t> header)
{
    TByteReader r(header, &Invalid);
    const uint32_t size = r.U32();
    if (size == 12) {
        r.Seek(10);
        const uint16_t bpp = r.U16();
        return 12 + (bpp <= 8 ? (size_t{1} << bpp) * 3 : 0);
    }
    if (size < 40) {
        Invalid();
    }
    r.Seek(14);
    const uint16_t bpp = r.U16();
    const uint32_t compression = r.U32();
    r.Seek(32);
    uint32_t used = r.U32();
    size_t table = 0;
    // The table holds colours-used entries, or all 2^bpp when that count is zero or too large,
    // e.g. 4 bpp with 0 used gives 40 + 16*4 = 104. Above 8 bpp, a count up to 256 still reserves
    // entries.
    if (bpp <= 8) {
        const uint32_t max = 1u << bpp;
        table = (used == 0 || used > max ? max : used) * 4;
    } else if (used > 0 && used <= 256) {
        table = used * 4;
    }
    // BI_BITFIELDS after a plain 40-byte header adds its three 4-byte masks.
    if (compression == 3 && size == 40) {
        table += 12;
    }
    return size + table;
}

TSurfaceBitmap DecodeDib(
        std::span<const uint8_t> header, std::span<const uint8_t> bits, TDibAlpha alphaMode)
{
    TByteReader r(header, &Invalid);
    const uint32_t headerSize = r.U32();
    int64_t width = 0, height = 0;
    uint16_t bpp = 0;
    uint32_t compression = 0;
    uint32_t used = 0;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        width = r.U16();
        height = static_cast<int16_t>(r.U16());
        r.U16();
        bpp = r.U16();
        paletteEntry = 3;
    } else if (headerSize >= 40) {
        width = r.I32();
        height = r.I32();
        r.U16();
        bpp = r.U16();
        compression = r.U32();
        r.Seek(32);
        used = r.U32();
    } else {
        Invalid();
    }
    // A negative height marks top-down rows; its magnitude is the row count.
    const bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    CheckPictureSize(width, height, "Bitmap image is not valid");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        Invalid();
    }
    // Masks: inside a V4/V5 header, or after a 40-byte header for BI_BITFIELDS.
    TMaskShift red, green, blue, alpha;
    // The default masks are 5-5-5 at 16 bpp and 8-8-8 at 32 bpp. The top byte is read as alpha
    // only when alphaMode is not daNone.
    if (bpp == 16) {
        red = TMaskShift(0x7C00);
        green = TMaskShift(0x03E0);
        blue = TMaskShift(0x001F);
    } else if (bpp == 32) {
        red = TMaskShift(0xFF0000);
        green = TMaskShift(0xFF00);
        blue = TMaskShift(0xFF);
        if (alphaMode != TDibAlpha::daNone) {
            alpha = TMaskShift(0xFF000000u);
        }
    }
    // Compressions 3 and 6 read their masks from offset 40, and read an alpha mask too for headers
    // of 56 bytes or more or for compression 6. Otherwise only uncompressed data, RLE8 at 8 bpp
    // and RLE4 at 4 bpp pass.
    if (compression == 3 || compression == 6) {
        r.Seek(40);
        red = TMaskShift(r.U32());
        green = TMaskShift(r.U32());
        blue = TMaskShift(r.U32());
        if (headerSize >= 56 || compression == 6) {
            alpha = TMaskShift(r.U32());
        }
    } else if (
            compression != 0 && !(compression == 1 && bpp == 8)
            && !(compression == 2 && bpp == 4)) {
        Invalid();
    }
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        const size_t max = size_t{1} << bpp;
        size_t count = used == 0 || used > max ? max : used;
        // The entry count is capped by the bytes present. Entries that are missing stay opaque
        // black, so every index below 2^bpp is valid.
        r.Seek(headerSize + (compression == 3 && headerSize == 40 ? 12 : 0));
        count = std::min(count, r.Remaining() / paletteEntry);
        palette.assign(max, 0xFF000000u);
        for (size_t i = 0; i < count; ++i) {
            const auto e = r.Bytes(paletteEntry);
            palette[i] = 0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
        }
    }
    TSurfaceBitmap out;
    out.Width = static_cast<int32_t>(width);
    out.Height = static_cast<int32_t>(height);
    const auto w = static_cast<size_t>(width);
    const auto h = static_cast<size_t>(height);
    auto rowOf = [&](size_t y) {
        return topDown ? y : h - 1 - y;
    };

    if (compression == 1 || compression == 2) {
        // Run-length encoded rows; pixels not written stay the first palette colour.
        out.Pixels.assign(w * h, palette[0]);
        size_t x = 0, y = 0, i = 0;
        // Positions outside the image still advance x but are dropped, and the index is masked to
        // the palette size.
        auto put = [&](uint32_t index) {
            if (x < w && y < h) {
                out.Pixels[rowOf(y) * w + x] = palette[index & (palette.size() - 1)];
            }
            ++x;
        };
        // Each record is a count and a value. A count above 0 repeats v, or alternates its nibbles
        // for RLE4. Count 0 is an escape: 0 ends the line, 1 ends the bitmap, 2 moves by the next
        // two bytes, and 3 or more copies that many literal pixels.
        while (i + 1 < bits.size() && y < h) {
            const uint8_t n = bits[i], v = bits[i + 1];
            i += 2;
            if (n > 0) {
                for (uint32_t k = 0; k < n; ++k) {
                    put(compression == 1 ? v : ((k & 1) ? v & 0x0F : v >> 4));
                }
            } else if (v == 0) {
                x = 0;
                ++y;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (i + 1 >= bits.size()) {
                    break;
                }
                x += bits[i];
                y += bits[i + 1];
                i += 2;
            } else {
                const size_t bytes = compression == 1 ? v : (v + 1u) / 2;
                if (i + bytes > bits.size()) {
                    break;
                }
                for (uint32_t k = 0; k < v; ++k) {
                    put(compression == 1
                                ? bits[i + k]
                                : ((k & 1) ? bits[i + k / 2] & 0x0F : bits[i + k / 2] >> 4));
                }
                // Literal data is padded to an even byte count, e.g. 3 RLE8 bytes advance 4.
                i += (bytes + 1) & ~size_t{1};
            }
        }
        return out;
    }

    // Rows are padded to 4 bytes, e.g. width 5 at 24 bpp gives (120+31)/32*4 = 16.
    const size_t stride = (w * bpp + 31) / 32 * 4;
    if (bits.size() / stride < h) {
        // Short pixel data: what is missing stays white, as a truncated file shows.
        if (bits.size() < stride) {
            Invalid();
        }
    }
    out.Pixels.assign(w * h, 0xFFFFFFFFu);
    bool anyAlpha = false;
    const size_t rows = std::min(h, bits.size() / stride);
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* row = bits.data() + y * stride;
        uint32_t* dst = out.Pixels.data() + (topDown ? y : h - 1 - y) * w;
        for (size_t x = 0; x < w; ++x) {
            uint32_t p = 0;
            switch (bpp) {
            case 1:
                // One-bit pixels are read most significant bit first, and four-bit pixels high
                // nibble first.
                p = palette[(row[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                p = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
                break;
            case 8:
                p = palette[row[x]];
                break;
            case 24:
                p = 0xFF000000u | (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8)
                    | row[3 * x];
                break;
            case 16:
            case 32: {
                const uint32_t v = bpp == 16
                                           ? uint32_t{row[2 * x]} | (uint32_t{row[2 * x + 1]} << 8)
                                           : uint32_t{row[4 * x]} | (uint32_t{row[4 * x + 1]} << 8)
                                                     | (uint32_t{row[4 * x + 2]} << 16)
                                                     | (uint32_t{row[4 * x + 3]} << 24);
                const uint32_t a = alpha.Mask ? alpha.Get(v) : 255;
                if (a != 255) {
                    anyAlpha = true;
                }
                p = (a << 24) | (red.Get(v) << 16) | (green.Get(v) << 8) | blue.Get(v);
                break;
            }
            }
            dst[x] = p;
        }
    }
    // If every alpha byte is zero, the image is made opaque. Otherwise premultiplied input is
    // clamped, straight input is premultiplied, and HasAlpha is set.
    if (anyAlpha) {
        // An all-zero alpha channel means the bytes were padding.
        bool allZero = true;
        for (uint32_t p : out.Pixels) {
            if ((p >> 24) != 0) {
                allZero = false;
                break;
            }
        }
        for (uint32_t& p : out.Pixels) {
            if (allZero) {
                p |= 0xFF000000u;
            } else if (alphaMode == TDibAlpha::daPremultiplied) {
                // Clamp colour channels to alpha, as premultiplied values must be.
                const uint32_t a = p >> 24;
                p = (a << 24) | (std::min((p >> 16) & 0xFF, a) << 16)
                    | (std::min((p >> 8) & 0xFF, a) << 8) | std::min(p & 0xFF, a);
            } else {
                p = Premultiply(p >> 24, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        }
        out.HasAlpha = !allZero;
    }
    return out;
}

} // namespace dav::gdi
