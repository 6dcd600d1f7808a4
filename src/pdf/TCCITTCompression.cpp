/*
 * Encodes a 1-bit bitmap as CCITT fax data. Encode turns each bitmap row into one byte per pixel
 * (1 = black) and, depending on mode, codes it either as alternating runs or relative to the
 * previous row kept in m_reference. Codes are held as strings of '0' and '1'. PutCode turns each
 * into an integer, and PutBits packs it most significant bit first through m_accumulator into
 * m_buffer. The buffer is written to the stream once it reaches 4096 bytes, and Flush pads the
 * last byte and writes the rest.
 */
#include "pdf/TCCITTCompression.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"

#include <cstdlib>
#include <string_view>

namespace dav {

namespace {

// ITU-T T.4 tables 2 and 3: terminating codes for runs 0..63 and make-up codes for 64..1728, by
// colour, and the make-up codes for 1792..2560 shared by both colours.
constexpr std::string_view kWhiteTerminating[64] = {
        "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",
        "1111",     "10011",    "10100",    "00111",    "01000",    "001000",   "000011",
        "110100",   "110101",   "101010",   "101011",   "0100111",  "0001100",  "0001000",
        "0010111",  "0000011",  "0000100",  "0101000",  "0101011",  "0010011",  "0100100",
        "0011000",  "00000010", "00000011", "00011010", "00011011", "00010010", "00010011",
        "00010100", "00010101", "00010110", "00010111", "00101000", "00101001", "00101010",
        "00101011", "00101100", "00101101", "00000100", "00000101", "00001010", "00001011",
        "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
        "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011",
        "00110100"};
constexpr std::string_view kWhiteMakeUp[27] = {
        "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
        "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
        "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
        "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
constexpr std::string_view kBlackTerminating[64] = {
        "0000110111",   "010",          "11",           "10",           "011",
        "0011",         "0010",         "00011",        "000101",       "000100",
        "0000100",      "0000101",      "0000111",      "00000100",     "00000111",
        "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",
        "00001101000",  "00001101100",  "00000110111",  "00000101000",  "00000010111",
        "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
        "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
        "000011010011", "000011010100", "000011010101", "000011010110", "000011010111",
        "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
        "000001010101", "000001010110", "000001010111", "000001100100", "000001100101",
        "000001010010", "000001010011", "000000100100", "000000110111", "000000111000",
        "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
        "000000101100", "000001011010", "000001100110", "000001100111"};
constexpr std::string_view kBlackMakeUp[27] = {
        "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
        "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
        "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
        "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
        "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
        "0000001100100", "0000001100101"};
// Entry n codes a make-up run of 1792 + 64 * n. Entry 12 is the 2560 run that PutRun repeats for
// long runs.
constexpr std::string_view kExtendedMakeUp[13] = {
        "00000001000",
        "00000001100",
        "00000001101",
        "000000010010",
        "000000010011",
        "000000010100",
        "000000010101",
        "000000010110",
        "000000010111",
        "000000011100",
        "000000011101",
        "000000011110",
        "000000011111"};

constexpr std::string_view kPass = "0001";
constexpr std::string_view kHorizontal = "001";
// Vertical mode codes for a1 - b1 = -3 .. 3.
constexpr std::string_view kVertical[7] = {
        "0000010", "000010", "010", "1", "011", "000011", "0000011"};
constexpr std::string_view kEndOfLine = "000000000001";

// First changing element at or after start: a pixel whose colour differs from the one before
// it (an imaginary white pixel precedes the row); width when there is none.
int NextChange(const std::vector<uint8_t>& row, int start, int width)
{
    // A negative start, from a0 = -1 in two-dimensional coding, counts as 0. Example: for row 0 0
    // 1 1 0 and width 5, start 0 gives 2, start 3 gives 4 and start 5 gives 5.
    for (int p = start < 0 ? 0 : start; p < width; ++p) {
        const uint8_t before = p == 0 ? 0 : row[static_cast<size_t>(p - 1)];
        if (row[static_cast<size_t>(p)] != before) {
            return p;
        }
    }
    return width;
}

} // namespace

TCCITTCompression::TCCITTCompression(TStream& output, int mode, int width)
    : m_output(output)
    , m_mode(mode)
    , m_width(width)
    , m_reference(static_cast<size_t>(width), 0)
{
    m_buffer.reserve(4096);
}

void TCCITTCompression::PutBits(uint32_t code, int length)
{
    // Bits are taken from the top of code downward. m_freeBits counts the unused low bits of the
    // accumulator, so the first bit lands in bit 7. Example: code 0b101 of length 3 into an empty
    // byte sets bits 7 and 5 and leaves 5 bits free.
    for (int i = length - 1; i >= 0; --i) {
        --m_freeBits;
        if ((code >> i) & 1) {
            m_accumulator = static_cast<uint8_t>(m_accumulator | (1 << m_freeBits));
        }
        if (m_freeBits == 0) {
            m_buffer.push_back(m_accumulator);
            m_accumulator = 0;
            m_freeBits = 8;
        }
    }
    // The stream is only written between codes, once 4096 bytes or more have gathered. A partial
    // byte stays in the accumulator.
    if (m_buffer.size() >= 4096) {
        m_output.WriteBuffer(m_buffer.data(), static_cast<int64_t>(m_buffer.size()));
        m_buffer.clear();
    }
}

void TCCITTCompression::PutCode(std::string_view bits)
{
    uint32_t code = 0;
    for (const char c : bits) {
        // A '1' gives a 1 bit and any other character a 0. The longest code here has 13 bits, so
        // it fits in 32.
        code = code << 1 | static_cast<uint32_t>(c == '1');
    }
    PutBits(code, static_cast<int>(bits.size()));
}

void TCCITTCompression::PutRun(int run, bool black)
{
    // Runs of 2624 or more emit 2560 make-up codes until less than 2624 remains, so the rest needs
    // at most 40 * 64 plus a terminating code below 64. Example: a run of 6000 gives two 2560
    // codes, leaving 880. That then gives make-up 13 (832) and terminating code 48.
    while (run >= 2624) {
        PutCode(kExtendedMakeUp[12]);
        run -= 2560;
    }
    if (run >= 64) {
        const int makeUp = run / 64; // 1..40
        // Make-up counts 1 to 27 (64 to 1728) use the colour's own table; 28 to 40 (1792 to 2560)
        // use the shared table at index makeUp - 28.
        if (makeUp <= 27) {
            PutCode(black ? kBlackMakeUp[makeUp - 1] : kWhiteMakeUp[makeUp - 1]);
        } else {
            PutCode(kExtendedMakeUp[makeUp - 28]);
        }
        run -= makeUp * 64;
    }
    PutCode(black ? kBlackTerminating[run] : kWhiteTerminating[run]);
}

void TCCITTCompression::CodeRow1D(const std::vector<uint8_t>& row)
{
    int position = 0;
    bool black = false;
    while (position < m_width) {
        // The search starts one past position because position itself is a change. Example: row 0
        // 0 1 gives a white run of 2 and then a black run of 1. Row 1 1 0 gives a white run of 0,
        // a black run of 2 and a white run of 1.
        const int change = NextChange(row, position + 1, m_width);
        // The first run is white even when the row starts black (a white run of 0).
        const int end = (position == 0 && !black && row[0] != 0) ? 0 : change;
        PutRun(end - position, black);
        position = end;
        black = !black;
    }
}

void TCCITTCompression::CodeRow2D(const std::vector<uint8_t>& row)
{
    const std::vector<uint8_t>& ref = m_reference;
    // a0 starts at -1, an imaginary white position before the row, and color is the colour at a0.
    // b1 must be a change in the reference to the colour opposite color, so changes to the same
    // colour are skipped. b2 is the next change after b1.
    int a0 = -1;
    uint8_t color = 0;
    while (a0 < m_width) {
        const int a1 = NextChange(row, a0 + 1, m_width);
        int b1 = NextChange(ref, a0 + 1, m_width);
        while (b1 < m_width && ref[static_cast<size_t>(b1)] == color) {
            b1 = NextChange(ref, b1 + 1, m_width);
        }
        const int b2 = b1 < m_width ? NextChange(ref, b1 + 1, m_width) : m_width;
        // Pass mode: the reference run ends before the coding row changes. a0 moves to b2 and the
        // colour stays the same.
        if (b2 < a1) {
            PutCode(kPass);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            PutCode(kVertical[a1 - b1 + 3]);
            a0 = a1;
            color = static_cast<uint8_t>(color ^ 1);
        } else {
            // Horizontal mode: a run in the current colour up to a1, then a run in the other
            // colour up to a2. The colour flips twice, so it is unchanged at a2.
            const int a2 = a1 < m_width ? NextChange(row, a1 + 1, m_width) : m_width;
            PutCode(kHorizontal);
            // An a0 of -1 is counted as 0, so the first run starts at the row edge.
            PutRun(a1 - (a0 < 0 ? 0 : a0), color != 0);
            PutRun(a2 - a1, color == 0);
            a0 = a2;
        }
    }
}

void TCCITTCompression::Flush()
{
    // A partly filled byte is emitted with its low unused bits left 0.
    if (m_freeBits != 8) {
        m_buffer.push_back(m_accumulator);
        m_accumulator = 0;
        m_freeBits = 8;
    }
    if (!m_buffer.empty()) {
        m_output.WriteBuffer(m_buffer.data(), static_cast<int64_t>(m_buffer.size()));
        m_buffer.clear();
    }
}

void TCCITTCompression::Encode(const TPDFBitmap& bitmap, TStream* output, int mode)
{
    if (output == nullptr) {
        throw Exception("Not set output stream.");
    }
    if (bitmap.PixelFormat != TPDFPixelFormat::pf1bit) {
        throw Exception("Not b/w image.");
    }
    // Zero or negative sizes return before any coding, so not even the end-of-facsimile codes are
    // written.
    if (bitmap.Width <= 0 || bitmap.Height <= 0) {
        return;
    }
    TCCITTCompression coder(*output, mode, bitmap.Width);
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.Width));
    for (int y = 0; y < bitmap.Height; ++y) {
        const uint8_t* bits = bitmap.Row(y);
        // Pixel x is bit 7 - x % 8 of byte x / 8. For x = 10 that is byte 1, shifted right by 5.
        for (int x = 0; x < bitmap.Width; ++x) {
            // Inverted, so that a set bit is black.
            row[static_cast<size_t>(x)] =
                    static_cast<uint8_t>(((~bits[x >> 3]) >> (7 - (x & 7))) & 1);
        }
        // One-dimensional coding never reads m_reference, so the reference is left unchanged in
        // mode 0.
        if (mode == 0) {
            coder.CodeRow1D(row);
        } else {
            if (mode == 1) {
                coder.PutCode(kEndOfLine);
                coder.PutBits(0, 1);
            }
            coder.CodeRow2D(row);
            // Swapping makes the coded row the reference without a copy. The old reference buffer
            // is reused for the next row, whose every pixel the loop rewrites.
            coder.m_reference.swap(row);
            row.resize(static_cast<size_t>(bitmap.Width));
        }
    }
    if (mode == 2) {
        // The two end-of-line codes together end the Group 4 data after the last row.
        coder.PutCode(kEndOfLine);
        coder.PutCode(kEndOfLine);
    }
    // Needed after every mode, since PutBits writes only full buffers.
    coder.Flush();
}

} // namespace dav
