/*
 * Builds inputs for the PCL interpreter tests. Paint and StreamOf wrap PCL text in a
 * TMemoryStream. Header, FontDownload, CharDownload and SolidBits assemble soft-font downloads as
 * raw bytes, with every multi-byte field written high byte first. The spec structs carry defaults,
 * so a test names only the fields it changes.
 */
#pragma once

// Helpers for the interpreter's tests: running PCL text on a canvas and building soft-font
// downloads byte by byte.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "RecordingSurface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dav::test {

// Heap-allocated stream holding the given bytes, for calls that take a stream directly, such as
// MeasureExtent.
inline std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes)
{
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBytes(bytes);
    return stream;
}

// Resolution defaults to 300 dpi and the start point to the origin. The canvas is taken by
// reference, so fonts and state it gathers carry over into the next Paint on it.
inline void Paint(
        TrwPCLCanvas& canvas,
        IDrawingSurface& surface,
        const std::string& pcl,
        int32_t resolution = 300,
        TPoint start = {})
{
    TMemoryStream stream;
    stream.WriteBytes(pcl);
    canvas.PaintToCanvas(stream, surface, resolution, start);
}

// High byte first, keeping only the low 16 bits: 300 gives 0x01 then 0x2C.
inline void PutBE16(std::string& out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// At 300 dpi the default pitch of 120 quarter-dots advances a fixed-pitch glyph 30 dots. Cell
// width 20 is the advance the tests see for a missing code.
struct THeaderSpec
{
    int DescriptorSize = 64;
    int Baseline = 24;
    int CellWidth = 20;
    int CellHeight = 32;
    int Orientation = 0;
    int Spacing = 1;
    int SymbolSet = 277; // 8U
    int Pitch = 120;
    int Height = 200;
    int Style = 0;
    int StrokeWeight = 0;
    int Typeface = 4;
};

// A bitmap font header of 64 bytes with the given fields.
inline std::string Header(const THeaderSpec& h)
{
    // Bytes not set below stay zero.
    std::string out(64, '\0');
    out[0] = static_cast<char>(h.DescriptorSize >> 8);
    out[1] = static_cast<char>(h.DescriptorSize & 0xFF);
    const auto put16 = [&out](size_t at, int v) {
        out[at] = static_cast<char>((v >> 8) & 0xFF);
        out[at + 1] = static_cast<char>(v & 0xFF);
    };
    put16(6, h.Baseline);
    put16(8, h.CellWidth);
    put16(10, h.CellHeight);
    out[12] = static_cast<char>(h.Orientation);
    out[13] = static_cast<char>(h.Spacing);
    put16(14, h.SymbolSet);
    put16(16, h.Pitch);
    put16(18, h.Height);
    // Style is split: its high byte goes at offset 4 and its low byte at 23. Typeface is written
    // low byte first, at 25 then 26.
    out[4] = static_cast<char>(h.Style >> 8);
    out[23] = static_cast<char>(h.Style & 0xFF);
    out[24] = static_cast<char>(h.StrokeWeight);
    out[25] = static_cast<char>(h.Typeface & 0xFF);
    out[26] = static_cast<char>(h.Typeface >> 8);
    return out;
}

// ESC*c#D and ESC)s#W with the header.
inline std::string FontDownload(int id, const THeaderSpec& h)
{
    const std::string header = Header(h);
    // The W count is the header size, 64, so the interpreter reads the header as download data
    // rather than as text.
    return "\033*c" + std::to_string(id) + "D\033)s" + std::to_string(header.size()) + "W" + header;
}

// The default code 65 is 'A'. Class 1 carries plain rows, and the tests use class 2 for
// row-compressed data.
struct TCharSpec
{
    int Code = 65;
    int Class = 1;
    int Orientation = 0;
    int Left = 0;
    int Top = 10;
    int Width = 8;
    int Height = 10;
    int DeltaX = 40;
    std::string Bits; // raster data as downloaded
};

// ESC*c#E and ESC(s#W with a format 4 descriptor.
inline std::string CharDownload(const TCharSpec& c)
{
    // Six single bytes (format 4, continuation 0, descriptor size, class, orientation, reserved)
    // are followed by five big-endian words. The raster bytes come after that, and the W count
    // covers both.
    std::string d;
    d += '\4';
    d += '\0';
    d += '\16';
    d += static_cast<char>(c.Class);
    d += static_cast<char>(c.Orientation);
    d += '\0';
    PutBE16(d, c.Left);
    PutBE16(d, c.Top);
    PutBE16(d, c.Width);
    PutBE16(d, c.Height);
    PutBE16(d, c.DeltaX);
    d += c.Bits;
    return "\033*c" + std::to_string(c.Code) + "E\033(s" + std::to_string(d.size()) + "W" + d;
}

// A solid character: every bit of width x height set.
inline std::string SolidBits(int width, int height)
{
    // Bytes per row, rounded up: width 10 gives 2. The last byte of a row keeps only the leftover
    // high bits: with 2 remaining, 0xFF << 6 masked to one byte is 0xC0.
    const int b = (width + 7) / 8;
    std::string bits;
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < b; ++i) {
            const int remaining = width - i * 8;
            bits += static_cast<char>(remaining >= 8 ? 0xFF : (0xFF << (8 - remaining)) & 0xFF);
        }
    }
    return bits;
}

} // namespace dav::test
