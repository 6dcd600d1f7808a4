#pragma once

// CCITT fax coding of 1-bit bitmaps (ITU-T T.4 and T.6). Mode 0: Group 3 one-dimensional, rows
// back to back without end-of-line codes; mode 1: Group 3 two-dimensional, each row after an
// end-of-line code and a 0 tag bit; mode 2: Group 4, ended by an end-of-facsimile-block. A 0 bit
// of the bitmap is black. Codes are packed most significant bit first; the last byte is padded
// with 0 bits.

#include "pdf/PDFBitmap.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dav {

class TStream;

class TCCITTCompression
{
public:
    // Exception "Not set output stream." without a stream, "Not b/w image." for a bitmap that is
    // not 1 bit per pixel. An empty bitmap writes nothing.
    static void Encode(const TPDFBitmap& bitmap, TStream* output, int mode);

private:
    TCCITTCompression(TStream& output, int mode, int width);
    void PutBits(uint32_t code, int length);
    void PutCode(std::string_view bits);
    void PutRun(int run, bool black);
    void CodeRow1D(const std::vector<uint8_t>& row);
    void CodeRow2D(const std::vector<uint8_t>& row);
    void Flush();

    TStream& m_output;
    int m_mode;
    int m_width;
    uint8_t m_accumulator = 0;
    int m_freeBits = 8;
    std::vector<uint8_t> m_reference;
    std::vector<uint8_t> m_buffer;
};

} // namespace dav
