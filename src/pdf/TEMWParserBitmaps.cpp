// Bitmaps of the metafile translator: the device-independent bitmaps of BITBLT, STRETCHBLT,
// STRETCHDIBITS and SETDIBITSTODEVICE, combined by the record's raster operation, registered with
// the document (two-colour black-and-white bitmaps as CCITT Group 4, others deflated or as JPEG)
// and placed on the page.
//
// A page has no destination pixels to combine with, so a raster operation is worked out as on
// white paper; the pixels it leaves unchanged whatever the destination (the white of a mask
// ANDed in, the black of one ORed in) are masked out, so what lies below still shows.

#include "QvClasses/DrawingSurface.h"
#include "pdf/PDFBitmap.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFImages.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfFields.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/MetafileErrors.h"

#include <algorithm>
#include <cmath>

namespace dav {

namespace {

constexpr TColor kWhite = 0xFFFFFF;

// A ternary raster operation (its truth table is bits 16..23 of the code) applied bitwise to
// pattern, source and destination colours.
TColor RasterOp(uint32_t rop, TColor pattern, TColor source, TColor destination)
{
    // Bit i of the truth table gives the result where pattern, source and destination take the
    // bits of i (4, 2, 1). SRCCOPY, 0x00CC0020, has table 0xCC with bits 2, 3, 6 and 7 set,
    // exactly those where i & 2 is set, so the result is the source.
    const uint32_t table = (rop >> 16) & 0xFF;
    const auto p = static_cast<uint32_t>(pattern), s = static_cast<uint32_t>(source),
               d = static_cast<uint32_t>(destination);
    uint32_t result = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if ((table >> i) & 1) {
            // Each set bit adds one product term, and the 24 colour bits are worked independently,
            // so one pass serves all three channels.
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        }
    }
    // The complemented terms set the top byte as well, so only the 24 colour bits are kept.
    return static_cast<TColor>(result & 0xFFFFFF);
}

// The operation leaves every destination as it is for this pattern and source.
bool KeepsDestination(uint32_t rop, TColor pattern, TColor source)
{
    // The colours are worked bit by bit, so if an all-zero and an all-one destination both come
    // back unchanged, every destination does.
    return RasterOp(rop, pattern, source, 0) == 0
           && RasterOp(rop, pattern, source, kWhite) == kWhite;
}

// A decoded pixel is alpha, red, green, blue from the high byte down; the alpha is dropped.
TColor PixelColor(uint32_t argb)
{
    return RGB(
            static_cast<uint8_t>(argb >> 16),
            static_cast<uint8_t>(argb >> 8),
            static_cast<uint8_t>(argb));
}

// The fields of a DIB header this file needs. Palette starts as black and white for a bitmap whose
// colour table cannot be read.
struct TDibInfo
{
    int64_t Width = 0;
    int64_t Height = 0; // negative for rows stored top-down
    int BitCount = 0;
    uint32_t Compression = 0;
    TColor Palette[2] = {0, kWhite};
};

// A 12-byte core header has 16-bit width and height and 3-byte palette entries. A header of 40
// bytes or more has signed 32-bit width and height and 4-byte entries. Any other size goes to the
// same handler the reader calls on an overrun.
TDibInfo ReadDibInfo(std::span<const uint8_t> header)
{
    TDibInfo info;
    TByteReader r(header, &gdi::RecordOverrun);
    const uint32_t size = r.U32();
    size_t paletteEntry = 4;
    if (size == 12) {
        info.Width = r.U16();
        info.Height = r.U16();
        // Planes.
        r.U16();
        info.BitCount = r.U16();
        paletteEntry = 3;
    } else if (size >= 40) {
        info.Width = r.I32();
        info.Height = r.I32();
        r.U16();
        info.BitCount = r.U16();
        info.Compression = r.U32();
    } else {
        gdi::RecordOverrun();
    }
    // The palette is read only for a 1-bit bitmap whose two entries lie inside the header bytes;
    // otherwise the default black and white stays.
    if (info.BitCount == 1 && r.Size() >= size + 2 * paletteEntry) {
        r.Seek(size);
        for (TColor& c : info.Palette) {
            const auto e = r.Bytes(paletteEntry);
            // Entries are stored blue, green, red.
            c = RGB(e[2], e[1], e[0]);
        }
    }
    return info;
}

} // namespace

// The destination of a bitmap record: its logical rectangle mapped (the bounds of the record
// are device pixels for some writers and logical units for others).
void TEMWParser::Destination(
        int32_t x,
        int32_t y,
        int32_t cx,
        int32_t cy,
        double& left,
        double& top,
        double& w,
        double& h) const
{
    // The far edge is summed in double, so a large position plus extent cannot overflow int32.
    const double x1 = MapX(x), x2 = MapX(static_cast<double>(x) + cx);
    const double y1 = MapY(y), y2 = MapY(static_cast<double>(y) + cy);
    // Taking the smaller corner and absolute sizes keeps w and h non-negative. This holds for
    // negative extents and for a mapping that flips an axis: x = 100 with cx = -50 gives left =
    // MapX(50).
    left = std::min(x1, x2);
    top = std::min(y1, y2);
    w = std::fabs(x2 - x1);
    h = std::fabs(y2 - y1);
}

// Used when there is no source bitmap; the brush colour stands for both pattern and source.
void TEMWParser::FillPattern(double x1, double y1, double x2, double y2, uint32_t rop)
{
    const TColor pattern = m_brush.Color;
    // Nothing would change, so no rectangle is filled.
    if (KeepsDestination(rop, pattern, pattern)) {
        m_page->NewPath();
        return;
    }
    m_page->Rectangle(x1, y1, x2, y2);
    // The colour is worked against white paper. DSTINVERT, table 0x55, is not DSTINVERT-kept
    // because black becomes white, so it fills black, the inverse of white.
    MakeFillColor(RasterOp(rop, pattern, pattern, kWhite));
    m_page->Fill();
}

bool TEMWParser::PlaceBitmap(
        TByteReader& r,
        uint32_t offBmi,
        uint32_t cbBmi,
        uint32_t offBits,
        uint32_t cbBits,
        TEMWSourceRect source,
        bool sourceFromBottom,
        uint32_t rop,
        double x,
        double y,
        double w,
        double h,
        int32_t startScan,
        int32_t scanCount)
{
    // Each size is checked against what remains after its offset, so no sum can overflow. False
    // lets BitBlt fall back to a pattern fill.
    if (cbBmi < 12 || offBmi > r.Size() || cbBmi > r.Size() - offBmi || offBits > r.Size()
        || cbBits > r.Size() - offBits) {
        return false;
    }
    r.Seek(offBmi);
    const auto headerBytes = r.Bytes(cbBmi);
    r.Seek(offBits);
    const auto bits = r.Bytes(cbBits);
    const TDibInfo info = ReadDibInfo(headerBytes);
    const int64_t fullHeight = info.Height < 0 ? -info.Height : info.Height;

    // Only the scan lines a SETDIBITSTODEVICE record carries are decoded.
    std::vector<uint8_t> header(headerBytes.begin(), headerBytes.end());
    int64_t bandTop = 0; // first row of the band, counted from the top of the whole bitmap
    int64_t bandRows = fullHeight;
    // Only SETDIBITSTODEVICE passes a scan count; it is -1 otherwise.
    if (scanCount >= 0) {
        bandRows = std::clamp<int64_t>(scanCount, 0, fullHeight);
        const int64_t start = std::clamp<int64_t>(startScan, 0, fullHeight - bandRows);
        // Start scans count from the bottom of a bottom-up bitmap. With height 100, start 20 and
        // 30 scans, bandTop is 100 - 20 - 30 = 50, so the band is rows 50 to 79 from the top.
        bandTop = info.Height < 0 ? start : fullHeight - start - bandRows;
        if (bandRows == 0) {
            return true;
        }
        const int64_t height = info.Height < 0 ? -bandRows : bandRows;
        // The height sits at byte 6 as 16 bits in a core header and at byte 8 as 32 bits
        // otherwise. The decoder then reads only the band's rows from the bits.
        if (header.size() == 12) {
            header[6] = static_cast<uint8_t>(height);
            header[7] = static_cast<uint8_t>(height >> 8);
        } else {
            for (int i = 0; i < 4; ++i) {
                header[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(height >> (8 * i));
            }
        }
    }
    TSurfaceBitmap dib;
    try {
        // Only an invalid graphic is caught; it counts as an unreadable bitmap.
        dib = gdi::DecodeDib(header, bits, gdi::TDibAlpha::daNone);
    } catch (const gdi::EInvalidGraphic&) {
        return false;
    }

    // The source part, in rows from the top; what lies outside the bitmap stays white.
    int64_t sourceLeft = source.X, sourceTop = source.Y;
    int64_t width = source.Width, height = source.Height;
    // A negative extent counts back from the origin: X = 10 with Width = -4 gives columns 6 to 9.
    if (width < 0) {
        sourceLeft += width;
        width = -width;
    }
    if (height < 0) {
        sourceTop += height;
        height = -height;
    }
    // An empty source draws nothing, but true stops a fallback fill.
    if (width <= 0 || height <= 0) {
        return true;
    }
    // An oversized source is reported unreadable.
    if (width > TPDFImage::kMaxSide || height > TPDFImage::kMaxSide
        || width * height > TPDFImage::kMaxPixels) {
        return false;
    }
    // For the DIB records a bottom-up bitmap's source y counts from the bottom. With fullHeight
    // 100, y 10 and height 20, the part starts 70 rows from the top.
    const int64_t top =
            sourceFromBottom && info.Height > 0 ? fullHeight - sourceTop - height : sourceTop;
    auto sourcePixel = [&](int64_t i, int64_t j, bool& inside) -> uint32_t {
        const int64_t sx = sourceLeft + i;
        // The decoded bitmap holds only the band, so rows are shifted by bandTop.
        const int64_t sy = top + j - bandTop;
        inside = sx >= 0 && sx < dib.Width && sy >= 0 && sy < dib.Height;
        // Outside pixels come back as opaque white, and inside is cleared.
        return inside ? dib.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0xFFFFFFFFu;
    };

    TPDFDocument& document = m_page->Document();
    const TColor pattern = m_brush.Color;
    const auto w32 = static_cast<int>(width), h32 = static_cast<int>(height);

    if (info.BitCount == 1) {
        // Two colours: what each becomes, and whether it leaves the page as it is.
        TColor result[2];
        bool keeps[2];
        for (int b = 0; b < 2; ++b) {
            // What each palette colour becomes on white paper, and whether it leaves the page
            // unchanged.
            result[b] = RasterOp(rop, pattern, info.Palette[b], kWhite);
            keeps[b] = KeepsDestination(rop, pattern, info.Palette[b]);
        }
        // Neither colour changes anything: nothing is placed.
        if (keeps[0] && keeps[1]) {
            return true;
        }
        TPDFImageSource image;
        image.Bitmap = TPDFBitmap::Make(w32, h32, TPDFPixelFormat::pf1bit);
        TPDFBitmap& mono = image.Bitmap;
        mono.Palette[0] = 0;
        mono.Palette[1] = kWhite;
        // The pixel value the decoder yields for palette entry 1; any other pixel is taken as
        // entry 0.
        const uint32_t one = 0xFF000000u | (uint32_t{GetRValue(info.Palette[1])} << 16)
                             | (uint32_t{GetGValue(info.Palette[1])} << 8)
                             | GetBValue(info.Palette[1]);
        // Results of exactly black and white, either way round, need only one bit per pixel.
        const bool blackAndWhite =
                (result[0] == 0 && result[1] == kWhite) || (result[0] == kWhite && result[1] == 0);
        // With one colour keeping the destination, the image becomes a stencil painted in the fill
        // colour.
        const bool stencil = keeps[0] || keeps[1];
        if (!stencil && !blackAndWhite) {
            // Two other colours: a colour image of them.
            image.Bitmap = TPDFBitmap::Make(w32, h32, TPDFPixelFormat::pf24bit);
            for (int j = 0; j < h32; ++j) {
                for (int i = 0; i < w32; ++i) {
                    bool inside = false;
                    const uint32_t p = sourcePixel(i, j, inside);
                    image.Bitmap.SetPixelColor(i, j, inside ? result[p == one ? 1 : 0] : kWhite);
                }
            }
            // The colour image keeps the raster results pixel by pixel; its encoding follows the
            // document's choice for metafile images.
            const int index = document.AddImage(image, document.EMFImageAsJpeg() ? 1 : 0);
            m_page->ShowImage(index, x, y, w, h, 0);
            return true;
        }
        for (int j = 0; j < h32; ++j) {
            uint8_t* row = mono.Row(j);
            for (int i = 0; i < w32; ++i) {
                bool inside = false;
                const uint32_t p = sourcePixel(i, j, inside);
                // Bit 1 is white: paper, or what a stencil leaves out (outside the bitmap too).
                const int index = p == one ? 1 : 0;
                // Outside pixels stay 1. A stencil leaves 1 where its colour keeps the page;
                // otherwise 1 marks a white result.
                const bool bit = !inside || (stencil ? keeps[index] : result[index] == kWhite);
                if (!bit) {
                    // Rows are packed most significant bit first: pixel 10 is bit 0x20 of byte 1.
                    row[i / 8] = static_cast<uint8_t>(row[i / 8] & ~(0x80 >> (i % 8)));
                }
            }
        }
        if (stencil) {
            const int index = document.AddImage(image, 4, kWhite, true);
            // The stencil paints the colour that does change the page. With SRCAND, table 0x88
            // (source AND destination), white keeps the page and black paints black.
            MakeFillColor(result[keeps[0] ? 1 : 0]);
            m_page->ShowImage(index, x, y, w, h, 0);
        } else {
            const int index = document.AddImage(image, 4);
            m_page->ShowImage(index, x, y, w, h, 0);
        }
        return true;
    }

    TPDFImageSource image;
    image.Bitmap = TPDFBitmap::Make(w32, h32, TPDFPixelFormat::pf24bit);
    // SRCCOPY copies pixels as they are and needs no mask.
    const bool copy = rop == static_cast<uint32_t>(gdi::TTernaryRop::SRCCOPY);
    TPDFImageSource mask;
    bool anyKept = false, allKept = true;
    if (!copy) {
        // Mask bits are cleared where a pixel is painted; kept pixels are left out.
        mask.Bitmap = TPDFBitmap::Make(w32, h32, TPDFPixelFormat::pf1bit);
        mask.Bitmap.Palette[0] = 0;
        mask.Bitmap.Palette[1] = kWhite;
    }
    for (int j = 0; j < h32; ++j) {
        for (int i = 0; i < w32; ++i) {
            bool inside = false;
            const TColor s = PixelColor(sourcePixel(i, j, inside));
            if (copy) {
                image.Bitmap.SetPixelColor(i, j, s);
                continue;
            }
            // A pixel that keeps the page is still written, but the mask leaves it out.
            const bool keep = KeepsDestination(rop, pattern, s);
            anyKept = anyKept || keep;
            allKept = allKept && keep;
            image.Bitmap.SetPixelColor(i, j, RasterOp(rop, pattern, s, kWhite));
            if (!keep) {
                mask.Bitmap.SetPixelColor(i, j, 0);
            }
        }
    }
    // Every pixel keeps the page, so nothing is placed.
    if (!copy && allKept) {
        return true;
    }
    int maskIndex = -1;
    // The mask is registered only when some pixel is left out; otherwise the image is placed
    // whole.
    if (anyKept) {
        maskIndex = document.AddImage(mask, 4, kWhite, true);
    }
    const int index =
            document.AddImage(image, document.EMFImageAsJpeg() ? 1 : 0, -1, false, maskIndex);
    m_page->ShowImage(index, x, y, w, h, 0);
    return true;
}

void TEMWParser::BitBlt(TByteReader& r, bool stretch)
{
    const gdi::TEmfBlt b = gdi::ReadEmfBlt(r, stretch);
    // An image cannot be placed inside a text object, so it is closed around the bitmap and
    // reopened for the text records that follow.
    const bool reopen = m_inText;
    if (reopen) {
        CloseTextObject();
    }
    bool drawn = false;
    // A record without a header has no source bitmap and is a pattern operation alone.
    if (b.CbBmi != 0) {
        // A source bitmap: placed like the other bitmap records.
        double x = 0, y = 0, w = 0, h = 0;
        Destination(b.XDest, b.YDest, b.CxDest, b.CyDest, x, y, w, h);
        drawn = PlaceBitmap(
                r,
                b.OffBmi,
                b.CbBmi,
                b.OffBits,
                b.CbBits,
                {b.XSrc, b.YSrc, b.CxSrc, b.CySrc},
                false,
                b.Rop,
                x,
                y,
                w,
                h);
    }
    // Without a bitmap, or with one that could not be read, the destination is filled with the
    // brush combined by the raster operation.
    if (!drawn) {
        if (b.CxDest != 0 && b.CyDest != 0) {
            FillPattern(
                    MapX(b.XDest),
                    MapY(b.YDest),
                    MapX(static_cast<double>(b.XDest) + b.CxDest),
                    MapY(static_cast<double>(b.YDest) + b.CyDest),
                    b.Rop);
        } else {
            m_page->NewPath();
        }
    }
    if (reopen) {
        OpenTextObject();
    }
}

void TEMWParser::StretchDIBits(TByteReader& r)
{
    // Four 32-bit bounds fields, not used.
    r.Skip(16); // bounds
    const int32_t xDest = r.I32(), yDest = r.I32();
    const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    r.U32(); // usage
    const uint32_t rop = r.U32();
    const int32_t cxDest = r.I32(), cyDest = r.I32();
    double x = 0, y = 0, w = 0, h = 0;
    Destination(xDest, yDest, cxDest, cyDest, x, y, w, h);
    // A bitmap that cannot be read leaves nothing behind here; there is no fallback fill.
    PlaceBitmap(
            r, offBmi, cbBmi, offBits, cbBits, {xSrc, ySrc, cxSrc, cySrc}, true, rop, x, y, w, h);
}

void TEMWParser::SetDIBitsToDevice(TByteReader& r)
{
    r.Skip(16); // bounds
    const int32_t xDest = r.I32(), yDest = r.I32();
    const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    r.U32(); // usage
    // Both values are capped at INT32_MAX so they stay non-negative as int32; the scan count
    // therefore always turns on band decoding.
    const auto startScan = static_cast<int32_t>(std::min<uint32_t>(r.U32(), INT32_MAX));
    const auto scans = static_cast<int32_t>(std::min<uint32_t>(r.U32(), INT32_MAX));
    // The record has no raster operation, so its pixels are copied. Only the origin is mapped; the
    // size is the source's pixel count times the scale factor.
    PlaceBitmap(
            r,
            offBmi,
            cbBmi,
            offBits,
            cbBits,
            {xSrc, ySrc, cxSrc, cySrc},
            true,
            static_cast<uint32_t>(gdi::TTernaryRop::SRCCOPY),
            MapX(xDest),
            MapY(yDest),
            cxSrc * m_scaleFactor,
            cySrc * m_scaleFactor,
            startScan,
            scans);
}

} // namespace dav
