#include "platform/gdi/RasterBlit.h"

#include "QvClasses/Rounding.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dav::gdi::raster {

std::vector<int32_t> SourceIndices(
        int32_t from,
        int32_t to,
        int32_t first,
        int32_t end,
        int32_t source,
        double scale,
        bool flip)
{
    std::vector<int32_t> indices(static_cast<size_t>(std::max(0, to - from)));
    for (int32_t x = from; x < to; ++x) {
        const int32_t offset = flip ? end - 1 - x : x - first;
        indices[static_cast<size_t>(x - from)] = source + FloorCoordinate((offset + 0.5) * scale);
    }
    return indices;
}

uint32_t Blend(uint32_t dst, uint32_t src)
{
    const uint32_t a = src >> 24;
    if (a == 255) {
        return src & 0xFFFFFF;
    }
    if (a == 0) {
        return dst;
    }
    auto ch = [&](int shift) {
        const uint32_t d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
        return std::min<uint32_t>(255, s + (d * (255 - a) + 127) / 255) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

namespace {

// For each byte, its eight bits from the highest as pixel masks: all ones for a set bit.
using TBitMasks = std::array<std::array<uint32_t, 8>, 256>;

const TBitMasks& BitMasks()
{
    static const TBitMasks s_masks = [] {
        TBitMasks masks{};
        for (size_t byte = 0; byte < 256; ++byte) {
            for (size_t k = 0; k < 8; ++k) {
                masks[byte][k] = ((byte >> (7 - k)) & 1) != 0 ? 0xFFFFFFFFu : 0u;
            }
        }
        return masks;
    }();
    return s_masks;
}

// Four pixels at once (SSE2 on x86-64, NEON on ARM).
using TPixels4 = uint32_t __attribute__((vector_size(16)));

template <TRasterOp Op>
void BlitMonoWith(const TMonoBlit& b, TRasterCanvas& impl)
{
    const TBitMasks& masks = BitMasks();
    const TMonoBitmap& bitmap = b.Bitmap;
    const TRect& d = b.Device;
    const bool unscaled = d.Width() == bitmap.Width && d.Height() == bitmap.Height;
    const double kx = static_cast<double>(bitmap.Width) / d.Width();
    const double ky = static_cast<double>(bitmap.Height) / d.Height();
    // Locals, not members: writes through the row pointers would make them reload every pixel.
    const uint32_t c0 = b.C0, c1 = b.C1, flip = b.C0 ^ b.C1;
    const bool clear0 = b.Clear0, clear1 = b.Clear1;
    // Bits that draw: all of them but the transparent value's.
    const uint8_t keep0 = b.Clear0 ? 0x00 : 0xFF;
    const uint8_t keep1 = b.Clear1 ? 0x00 : 0xFF;
    const int32_t y0 = std::max(b.Clip.Top, d.Top), y1 = std::min(b.Clip.Bottom, d.Bottom);
    const int32_t x0 = std::max(b.Clip.Left, d.Left), x1 = std::min(b.Clip.Right, d.Right);
    // Unscaled, the whole bytes of a row are those from the first pixel whose source column is a
    // multiple of 8 up to the last complete byte inside both the clip and the bitmap.
    const int32_t byteX0 = x0 + ((d.Left - x0) % 8 + 8) % 8;
    const int32_t byteX1 = byteX0 + (std::min(x1, d.Left + bitmap.Width) - byteX0) / 8 * 8;
    const bool wholeBytes = unscaled && byteX1 > byteX0;
    const std::vector<int32_t> columns =
            unscaled ? std::vector<int32_t>{}
                     : SourceIndices(x0, x1, d.Left, d.Right, 0, kx, false);

    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = unscaled ? y - d.Top : FloorCoordinate((y - d.Top + 0.5) * ky);
        if (sy < 0 || sy >= bitmap.Height) {
            continue;
        }
        const uint8_t* bits =
                bitmap.Bits.data() + static_cast<size_t>(sy) * static_cast<size_t>(bitmap.RowBytes);
        uint32_t* row = impl.Row(y);
        const auto pixelsFrom = [&](int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x) {
                const int32_t sx = unscaled ? x - d.Left : columns[static_cast<size_t>(x - x0)];
                if (sx < 0 || sx >= bitmap.Width) {
                    continue;
                }
                const bool bit = ((bits[sx >> 3] >> (7 - (sx & 7))) & 1) != 0;
                if (bit ? clear1 : clear0) {
                    continue;
                }
                row[x] = ApplyOp(row[x] & 0xFFFFFF, bit ? c1 : c0, Op);
            }
        };
        if (!wholeBytes) {
            pixelsFrom(x0, x1);
            continue;
        }
        pixelsFrom(x0, byteX0);
        // Eight pixels a byte chosen by masks, without a branch per pixel; bytes of transparent
        // bits only (most of a PCL raster page) are passed over at once.
        const uint8_t* source = bits + (byteX0 - d.Left) / 8;
        for (int32_t x = byteX0; x < byteX1; x += 8, ++source) {
            const uint8_t byte = *source;
            const auto draw = static_cast<uint8_t>((byte & keep1) | (~byte & keep0));
            if (draw == 0) {
                continue;
            }
            uint32_t* pixels = row + x;
            for (size_t half = 0; half < 8; half += 4) {
                TPixels4 old, isOne, drawn;
                std::memcpy(&old, pixels + half, sizeof old);
                std::memcpy(&isOne, masks[byte].data() + half, sizeof isOne);
                std::memcpy(&drawn, masks[draw].data() + half, sizeof drawn);
                const TPixels4 value = ApplyOp<TPixels4>(old & 0xFFFFFF, c0 ^ (flip & isOne), Op);
                const TPixels4 result = old ^ ((old ^ value) & drawn);
                std::memcpy(pixels + half, &result, sizeof result);
            }
        }
        pixelsFrom(byteX1, x1);
    }
}

} // namespace

void BlitMono(const TMonoBlit& b, TRasterOp op, TRasterCanvas& impl)
{
    switch (op) {
    case TRasterOp::ropCopy:
        return BlitMonoWith<TRasterOp::ropCopy>(b, impl);
    case TRasterOp::ropAnd:
        return BlitMonoWith<TRasterOp::ropAnd>(b, impl);
    case TRasterOp::ropPaint:
        return BlitMonoWith<TRasterOp::ropPaint>(b, impl);
    case TRasterOp::ropInvert:
        return BlitMonoWith<TRasterOp::ropInvert>(b, impl);
    case TRasterOp::ropDstInvert:
        return BlitMonoWith<TRasterOp::ropDstInvert>(b, impl);
    case TRasterOp::ropBlackness:
        return BlitMonoWith<TRasterOp::ropBlackness>(b, impl);
    case TRasterOp::ropWhiteness:
        return BlitMonoWith<TRasterOp::ropWhiteness>(b, impl);
    }
}

} // namespace dav::gdi::raster
