// PNG output of TRasterSurface (ISO/IEC 15948): 8-bit RGB, no interlace, every scanline with
// filter type 0, one IDAT chunk compressed by FastZlibCompress. Report pages are mostly runs of
// one colour, which the previous-pixel matches take at once; filters would only cost time here
// without making the file smaller.

#include "QvClasses/ReplacingFile.h"
#include "platform/gdi/FastDeflate.h"
#include "platform/gdi/RasterSurface.h"

#include <array>
#include <bit>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <string_view>

namespace dav::gdi {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kColourTypeRgb = 2;

void PutU32BE(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// A chunk: length, type, data, CRC-32 of type and data.
void PutChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data)
{
    PutU32BE(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutU32BE(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
}

} // namespace

std::vector<uint8_t> TRasterSurface::EncodePng()
{
    const auto width = static_cast<size_t>(Width());
    const auto height = static_cast<size_t>(Height());
    const uint8_t* pixels = Data();
    const size_t stride = static_cast<size_t>(Stride());
    // The scanlines as PNG filters them: a filter type byte, then R, G, B of each pixel.
    const size_t lineBytes = 1 + width * 3;
    const size_t rawBytes = lineBytes * height;
    // One byte more: each pixel is stored as four bytes, the fourth overwritten by the next.
    const std::unique_ptr<uint8_t[]> raw(new uint8_t[rawBytes + 1]);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* out = raw.get() + y * lineBytes;
        const auto* in = reinterpret_cast<const uint32_t*>(pixels + y * stride);
        *out++ = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // 0x00RRGGBB byte-swapped and shifted is R, G, B, 0 in memory.
            const auto put = [](uint8_t* at, uint32_t p) {
                const uint32_t rgb = __builtin_bswap32(p) >> 8;
                std::memcpy(at, &rgb, sizeof rgb);
            };
            size_t x = 0;
            for (; x + 4 <= width; x += 4, out += 12) {
                put(out, in[x]);
                put(out + 3, in[x + 1]);
                put(out + 6, in[x + 2]);
                put(out + 9, in[x + 3]);
            }
            for (; x < width; ++x, out += 3) {
                put(out, in[x]);
            }
        } else {
            for (size_t x = 0; x < width; ++x, out += 3) {
                out[0] = static_cast<uint8_t>(in[x] >> 16);
                out[1] = static_cast<uint8_t>(in[x] >> 8);
                out[2] = static_cast<uint8_t>(in[x]);
            }
        }
    }
    const std::vector<uint8_t> idat = FastZlibCompress({raw.get(), rawBytes}, 3);

    std::vector<uint8_t> png(kPngSignature.begin(), kPngSignature.end());
    png.reserve(idat.size() + 64);
    std::vector<uint8_t> ihdr;
    PutU32BE(ihdr, static_cast<uint32_t>(width));
    PutU32BE(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8, RGB, deflate, adaptive filtering method 0, no interlace.
    ihdr.insert(ihdr.end(), {8, kColourTypeRgb, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});
    return png;
}

void TRasterSurface::SavePng(const std::string& path)
{
    const std::vector<uint8_t> bytes = EncodePng();
    TReplacingFile file(path);
    file.Stream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.Commit();
}

} // namespace dav::gdi
