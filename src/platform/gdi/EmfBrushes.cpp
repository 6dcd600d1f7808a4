/*
 * Builds 8x8 pattern brushes from the bitmap fields of metafile brush records. Both readers take
 * the same fields through ReadFields and find the header and the bits at offsets into the record
 * that the reader holds. ReadMonoBrush gives a one-bit uncompressed DIB a black and white table
 * and marks its black pixels. Other DIBs, and DIB pattern brushes, go through PatternOf, which
 * marks non-white pixels and takes its colour from the first one.
 */
#include "platform/gdi/EmfBrushes.h"

#include "platform/gdi/Dib.h"
#include "platform/gdi/MetafileErrors.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dav::gdi {

namespace {

struct TBitmapFields
{
    uint32_t Index = 0;
    uint32_t OffBmi = 0, CbBmi = 0, OffBits = 0, CbBits = 0;
};

// Reads the index, skips usage, then reads offset and size of the header and of the bits, in
// record order.
TBitmapFields ReadFields(TByteReader& r)
{
    TBitmapFields f;
    f.Index = r.U32();
    r.U32(); // usage
    f.OffBmi = r.U32();
    f.CbBmi = r.U32();
    f.OffBits = r.U32();
    f.CbBits = r.U32();
    return f;
}

bool Fits(const TByteReader& r, uint32_t offset, uint32_t size)
{
    // The check subtracts instead of adding, so offset + size cannot wrap around in 32 bits.
    return offset <= r.Size() && size <= r.Size() - offset;
}

// The bitmap header of a one-bit DIB with a black and white colour table in place of its own,
// so that black dots are its 0 bits; empty for another DIB.
std::vector<uint8_t> OneBitHeader(TByteReader& r, uint32_t offBmi, uint32_t cbBmi)
{
    if (!Fits(r, offBmi, cbBmi) || cbBmi < 12) {
        return {};
    }
    r.Seek(offBmi);
    const auto bmi = r.Bytes(cbBmi);
    TByteReader h(bmi, &RecordOverrun);
    const uint32_t size = h.U32();
    if (size == 12) {
        // BITMAPCOREHEADER: RGB triples.
        h.Seek(10);
        if (h.U16() != 1) {
            return {};
        }
        // For a core header, its own RGB triples are replaced by black followed by white.
        std::vector<uint8_t> header(bmi.begin(), bmi.begin() + 12);
        header.insert(header.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});
        return header;
    }
    if (size < 40 || size > cbBmi) {
        return {};
    }
    h.Seek(14);
    const uint16_t bitCount = h.U16();
    const uint32_t compression = h.U32();
    if (bitCount != 1 || compression != 0) {
        return {};
    }
    std::vector<uint8_t> header(bmi.begin(), bmi.begin() + 40);
    std::fill(header.begin() + 32, header.begin() + 36, uint8_t{0}); // colours used: 2
    // The size field is rewritten to 40, so V4/V5 fields beyond the first 40 bytes are dropped,
    // and the black and white quads follow directly.
    std::copy_n(std::array<uint8_t, 4>{40, 0, 0, 0}.begin(), 4, header.begin());
    header.insert(header.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
    return header;
}

TEmfPatternBrush PatternOf(TByteReader& r, const TBitmapFields& f)
{
    TEmfPatternBrush result{f.Index, TSurfaceBrush{}};
    // When there is no header, the offsets fall outside the record, or the image is empty, the
    // brush keeps its default style.
    if (f.CbBmi == 0 || !Fits(r, f.OffBmi, f.CbBmi) || !Fits(r, f.OffBits, f.CbBits)) {
        return result;
    }
    r.Seek(f.OffBmi);
    const auto header = r.Bytes(f.CbBmi);
    r.Seek(f.OffBits);
    const TSurfaceBitmap bitmap = DecodeDib(header, r.Bytes(f.CbBits));
    if (bitmap.Width <= 0 || bitmap.Height <= 0) {
        return result;
    }
    TSurfaceBrush& brush = *result.Brush;
    brush.Style = TBrushStyle::bsPattern;
    bool found = false;
    // The bitmap is tiled over 8x8, e.g. a 2x2 image repeats four times, and bit 0x80 >> x marks a
    // non-white pixel.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t p = bitmap.Pixel(x % bitmap.Width, y % bitmap.Height);
            if ((p & 0xFFFFFF) != 0xFFFFFF) {
                brush.Pattern[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
                if (!found) {
                    brush.Color =
                            RGB(static_cast<uint8_t>(p >> 16),
                                static_cast<uint8_t>(p >> 8),
                                static_cast<uint8_t>(p));
                    found = true;
                }
            }
        }
    }
    return result;
}

} // namespace

TEmfPatternBrush ReadMonoBrush(TByteReader& r)
{
    const TBitmapFields f = ReadFields(r);
    const std::vector<uint8_t> header = OneBitHeader(r, f.OffBmi, f.CbBmi);
    if (header.empty()) {
        return PatternOf(r, f);
    }
    TEmfPatternBrush result{f.Index, TSurfaceBrush{}};
    if (!Fits(r, f.OffBits, f.CbBits)) {
        return result;
    }
    r.Seek(f.OffBits);
    const TSurfaceBitmap bitmap = DecodeDib(header, r.Bytes(f.CbBits));
    if (bitmap.Width <= 0 || bitmap.Height <= 0) {
        // An empty decoded image yields no brush at all, rather than a default one.
        return {f.Index, std::nullopt};
    }
    TSurfaceBrush& brush = *result.Brush;
    brush.Style = TBrushStyle::bsMonoPattern;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // Because of the substituted table, 0 bits decode as black, so each set pattern bit
            // stands for a 0 bit of the source.
            if ((bitmap.Pixel(x % bitmap.Width, y % bitmap.Height) & 0xFFFFFF) == 0) {
                brush.Pattern[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
            }
        }
    }
    return result;
}

TEmfPatternBrush ReadDibPatternBrush(TByteReader& r)
{
    return PatternOf(r, ReadFields(r));
}

} // namespace dav::gdi
