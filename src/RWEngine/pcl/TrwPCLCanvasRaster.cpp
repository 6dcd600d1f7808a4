// Rectangle fills and raster graphics of TrwPCLCanvas (PCL 5 raster graphics: ESC * t # R,
// ESC * r # A, ESC * b # M, ESC * b # W, ESC * r B, compression methods 0, 1 and 2).

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <algorithm>
#include <array>

namespace dav {

// Builds the brush for the pattern and stores it as the fill brush and pen before the Drawing
// check, so a measuring run and any later fill with a pattern outside 0 to 5 still reuse it. The
// rectangle starts at the cursor's device position and spans the current rectangle width and
// height in pixels.
void TrwPCLCanvas::FillRectangle(int pattern)
{
    TSurfaceBrush brush = m_fillBrush;
    TPenMode mode = m_fillPen.Mode;
    switch (pattern) {
    case 0:
        brush = {clBlack, TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmCopy;
        break;
    case 1:
        brush = {clWhite, TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmCopy;
        break;
    case 2: {
        // Shading treats m_areaFillId as a percentage of black: 25 gives Round(63.75) = 64 and a
        // grey of 191, and mask mode combines it with what is already drawn rather than copying
        // over it.
        const auto g = static_cast<uint8_t>(255 - Round(m_areaFillId * 255.0 / 100.0));
        brush = {RGB(g, g, g), TBrushStyle::bsSolid, {}};
        mode = TPenMode::pmMask;
        break;
    }
    case 3: {
        static constexpr std::array<TBrushStyle, 7> kHatches{
                TBrushStyle::bsClear,
                TBrushStyle::bsHorizontal,
                TBrushStyle::bsVertical,
                TBrushStyle::bsFDiagonal,
                TBrushStyle::bsBDiagonal,
                TBrushStyle::bsCross,
                TBrushStyle::bsDiagCross};
        // Hatch IDs 0 to 6 index the table, with 0 giving a clear brush; any other ID raises.
        if (m_areaFillId < 0 || m_areaFillId >= static_cast<int32_t>(kHatches.size())) {
            RaiseWrongParameters();
        }
        brush = {clBlack, kHatches[static_cast<size_t>(m_areaFillId)], {}};
        mode = TPenMode::pmMask;
        break;
    }
    case 4:
    case 5:
        RaiseWrongParameters();
    // Other patterns keep the previous brush and pen mode unchanged.
    default:
        break;
    }
    m_fillBrush = brush;
    m_fillPen = {brush.Color, 1, TPenStyle::psSolid, mode};
    if (!Drawing()) {
        return;
    }
    const int32_t left = DeviceX(m_cursorX);
    const int32_t top = DeviceY(m_cursorY);
    m_target->SetPen(m_fillPen);
    m_target->SetBrush(m_fillBrush);
    m_target->SetBkMode(TBkMode::bkTransparent);
    m_target->Rectangle({left, top, left + m_rectWidth, top + m_rectHeight});
}

// Decodes one transferred row with the current compression method, appends it to Buffer and
// records its end in RowEnds. Bytes beyond kMaxRasterRowBytes in a row are dropped silently, while
// a whole image over kMaxRasterBytes raises.
void TrwPCLCanvas::AppendRasterRow(std::span<const uint8_t> data)
{
    std::vector<uint8_t>& buffer = m_raster.Buffer;
    const size_t rowStart = buffer.size();
    const auto rowFull = [&] {
        return buffer.size() - rowStart >= kMaxRasterRowBytes;
    };
    // Repeats are cut to the room left in the current row, so a long run cannot push the row past
    // its cap.
    const auto put = [&](uint8_t value, size_t count) {
        count = std::min(count, kMaxRasterRowBytes - (buffer.size() - rowStart));
        buffer.insert(buffer.end(), count, value);
    };
    switch (m_raster.CompressionMethod) {
    case 0:
        buffer.insert(
                buffer.end(),
                data.begin(),
                data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), kMaxRasterRowBytes)));
        break;
    // Byte pairs of count and value, with the value written count + 1 times: {2, 0xAA} gives three
    // 0xAA bytes. A lone trailing byte is ignored.
    case 1:
        for (size_t i = 0; i + 1 < data.size() && !rowFull(); i += 2) {
            put(data[i + 1], static_cast<size_t>(data[i]) + 1);
        }
        break;
    // A control byte below 0x80 is followed by c + 1 literal bytes, cut to what remains. From 0x80
    // up, the next byte is repeated 257 - c times, so 0xFE gives three copies. A repeat control
    // with no value byte after it is ignored.
    case 2:
        for (size_t i = 0; i < data.size() && !rowFull();) {
            const uint8_t c = data[i++];
            if (c & 0x80) {
                if (i < data.size()) {
                    put(data[i++], static_cast<size_t>(256 - c) + 1);
                }
            } else {
                const size_t count = std::min<size_t>(static_cast<size_t>(c) + 1, data.size() - i);
                for (size_t k = 0; k < count && !rowFull(); ++k) {
                    buffer.push_back(data[i + k]);
                }
                i += count;
            }
        }
        break;
    // CmdCompression keeps methods 3 to 5 as given, so rows sent with them end here with an error.
    default:
        throw ErwException("Unknown graphic compression method");
    }
    // The end is recorded even for an empty row, so it still counts as a row and later becomes a
    // row of zeros.
    m_raster.RowEnds.push_back(buffer.size());
    m_raster.ByteCount = static_cast<int64_t>(buffer.size());
    ++m_raster.RowCount;
    if (buffer.size() > kMaxRasterBytes) {
        throw ErwException("Raster image too large");
    }
}

// Draws the collected rows as one bitmap at the cursor, scaled from the raster resolution to the
// canvas resolution. The cursor is not moved.
void TrwPCLCanvas::EndRasterImage()
{
    // The destructor clears the image and Active on every exit, whether the image is drawn,
    // skipped while measuring, or rejected by the size check.
    struct TRelease
    {
        TrwRasterGraphicRec& Raster;

        ~TRelease()
        {
            Raster.Buffer = {};
            Raster.RowEnds = {};
            Raster.ByteCount = 0;
            Raster.RowCount = 0;
            Raster.Active = false;
        }
    } release{m_raster};

    const size_t rows = m_raster.RowEnds.size();
    // Rows may arrive with their trailing zero bytes left out; bytes not sent are zero, so every
    // row is padded to the longest one.
    size_t rowBytes = 0;
    size_t previous = 0;
    for (const size_t end : m_raster.RowEnds) {
        rowBytes = std::max(rowBytes, end - previous);
        previous = end;
    }
    if (rows == 0 || rowBytes == 0) {
        return;
    }
    // Padding can make the bitmap larger than the bytes received, so the padded size is checked
    // again.
    if (rows * rowBytes > kMaxRasterBytes) {
        throw ErwException("Raster image too large");
    }
    // Two-byte rows at the default 75 dpi on a 96 dpi canvas are 16 pixels wide and 16 * 96 / 75 =
    // 20.48, so 20 pixels.
    const double rasterResolution = m_raster.Resolution > 0 ? m_raster.Resolution : 75;
    const int32_t pixelWidth = static_cast<int32_t>(rowBytes * 8);
    const int32_t left = DeviceX(m_cursorX);
    const int32_t top = DeviceY(m_cursorY);
    const TRect dest{
            left,
            top,
            left + ClampRound(pixelWidth * m_resolution / rasterResolution),
            top + ClampRound(static_cast<double>(rows) * m_resolution / rasterResolution)};
    if (!Drawing()) {
        return;
    }
    TMonoBitmap bitmap;
    bitmap.Width = pixelWidth;
    bitmap.Height = static_cast<int32_t>(rows);
    bitmap.RowBytes = static_cast<int32_t>(rowBytes);
    // PCL bits are inverted so that a set bit becomes index 0, which is black. The 0xFF padding is
    // index 1, which is white, the same as zero bytes that were never sent.
    bitmap.Bits.assign(rows * rowBytes, 0xFF);
    bitmap.Colors = {clBlack, clWhite};
    previous = 0;
    for (size_t y = 0; y < rows; ++y) {
        const size_t end = m_raster.RowEnds[y];
        uint8_t* out = bitmap.Bits.data() + y * rowBytes;
        for (size_t i = previous; i < end; ++i) {
            *out++ = static_cast<uint8_t>(~m_raster.Buffer[i]);
        }
        previous = end;
    }
    m_target->DrawMonoBitmap(dest, bitmap, clWhite);
}

// Ignored while an image is open. Any value of 0 or less raises.
void TrwPCLCanvas::CmdRasterResolution()
{
    if (m_raster.Active) {
        return;
    }
    const int32_t resolution = IntParam();
    if (resolution <= 0) {
        RaiseWrongParameters();
    }
    m_raster.Resolution = resolution;
}

// A second start while an image is open changes nothing. Otherwise any rows left from before are
// discarded.
void TrwPCLCanvas::CmdRasterStart()
{
    if (m_raster.Active) {
        return;
    }
    m_raster.StartAtCursor = IntParam() == 1;
    m_raster.Buffer.clear();
    m_raster.RowEnds.clear();
    m_raster.ByteCount = 0;
    m_raster.RowCount = 0;
    m_raster.Active = true;
}

void TrwPCLCanvas::CmdCompression()
{
    const int32_t method = IntParam();
    // Values outside 1 to 5 fall back to method 0 rather than raising.
    m_raster.CompressionMethod = method >= 1 && method <= 5 ? static_cast<uint8_t>(method) : 0;
}

void TrwPCLCanvas::CmdRasterRow()
{
    // The parameter is the number of data bytes that follow. Rows are decoded even without a
    // start, and the next start clears them.
    AppendRasterRow(TakeData(IntParam()));
}

void TrwPCLCanvas::CmdRasterEnd()
{
    // An end without an open image does nothing.
    if (m_raster.Active) {
        EndRasterImage();
    }
}

void TrwPCLCanvas::CmdRasterPresentation()
{
    if (m_raster.Active) {
        return;
    }
    const int32_t mode = IntParam();
    if (mode != 0 && mode != 3) {
        RaiseWrongParameters();
    }
    m_raster.PresentationMode = mode == 3;
}

void TrwPCLCanvas::CmdRasterColor()
{
    const int32_t n = IntParam();
    // -3 is stored as a uint8_t, so it reads back as 253.
    if (n != 1 && n != 3 && n != -3) {
        RaiseWrongParameters();
    }
    m_raster.SimpleColor = static_cast<uint8_t>(n);
}

} // namespace dav
