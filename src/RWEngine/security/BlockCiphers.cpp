/*
 * Implements electronic-codebook block encryption with pad-count padding over strings and streams,
 * and a Blowfish cipher on top of it. TBlockCipher keeps the key text, the block size and the
 * chunked stream loops, which reach the cipher through the virtual EncryptBlocks and
 * DecryptBlocks. T64BitBlockCipher maps an 8-byte block to two little-endian 32-bit halves and
 * adds string encryption. TBlowfishCipher expands the key in its constructor and then wipes the
 * key text, so KeyBytes answers empty afterwards. TBlowfishCipherFixed writes the plaintext length
 * ahead of the ciphertext and decrypts exactly that many bytes.
 */
#include "RWEngine/security/BlockCiphers.h"

#include "QvClasses/Stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dav {

namespace {

// P-array (18 words) followed by the four S-boxes (256 words each).
constexpr uint32_t kPiWords[] = {
#include "RWEngine/security/BlowfishPiDigits.inc"
};
// The constructor copies 18 + 1024 words out of this table; the assertion keeps those copies
// inside it.
static_assert(std::size(kPiWords) == 18 + 4 * 256);

std::string IntText(int value)
{
    return std::to_string(value);
}

// Reads until count bytes arrived or the stream ended; answers the bytes read.
size_t ReadUpTo(TStream& stream, uint8_t* buffer, size_t count)
{
    // Read may return fewer bytes than asked, so this loops; a result of 0 or below is taken as
    // the end.
    size_t done = 0;
    while (done < count) {
        const int64_t n = stream.Read(buffer + done, static_cast<int64_t>(count - done));
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

uint32_t LoadLE(const uint8_t* p)
{
    // Bytes 01 02 03 04 load as 0x04030201; StoreLE writes a word back in the same byte order.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
           | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Clears memory that held key material in a way the optimiser keeps.
void SecureZero(void* data, size_t size)
{
    volatile auto* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

[[noreturn]] void RaiseStreamLength(int blockSize)
{
    throw EBlockCipher(Format("Ciphertext length is not a multiple of %s.", {IntText(blockSize)}));
}

[[noreturn]] void RaiseBadPadding()
{
    throw EBlockCipher("Ciphertext padding is invalid.");
}

} // namespace

// ---- TBlockCipher ------------------------------------------------------------------------------

TBlockCipher::TBlockCipher(std::string_view key, int blockSize, int minKeyLength)
    : m_blockSize(blockSize)
    , m_minKeyLength(minKeyLength)
    , m_key(key)
{
    if (m_key.empty()) {
        throw EBlockCipher("Key must not be empty.");
    }
    // The key doubles rather than being topped up: "abc" with a minimum of 8 becomes "abcabc",
    // then "abcabcabcabc", 12 bytes.
    while (m_key.size() < static_cast<size_t>(minKeyLength)) {
        m_key += m_key;
    }
    if (m_key.size() < static_cast<size_t>(minKeyLength)) {
        throw EBlockCipher(Format("Key must be at least %s bytes long.", {IntText(minKeyLength)}));
    }
}

TBlockCipher::~TBlockCipher()
{
    WipeKeyBytes();
}

void TBlockCipher::WipeKeyBytes()
{
    // The bytes are zeroed before clear, since clear alone leaves them in the buffer.
    SecureZero(m_key.data(), m_key.size());
    m_key.clear();
}

void TBlockCipher::EncryptBlocks(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Block i starts i * block size bytes in, so data must hold count whole blocks.
        EncryptBlock(data + i * static_cast<size_t>(m_blockSize));
    }
}

void TBlockCipher::DecryptBlocks(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        DecryptBlock(data + i * static_cast<size_t>(m_blockSize));
    }
}

void TBlockCipher::EncryptStream(TStream& source, TStream& destination)
{
    const auto bs = static_cast<size_t>(m_blockSize);
    // The largest multiple of the block size not above 4096, and at least one block: 4096 for
    // 8-byte blocks.
    const size_t chunk = std::max<size_t>(bs, 4096 / bs * bs);
    // One block spare past the chunk, so the padding of a final read that nearly fills a chunk
    // still fits.
    std::vector<uint8_t> buffer(chunk + bs);
    for (;;) {
        const size_t n = ReadUpTo(source, buffer.data(), chunk);
        // A full chunk says nothing about the end, so it is encrypted unpadded and the source is
        // read again. A source of exactly 4096 bytes therefore ends with a read of 0 and a block
        // of pure padding.
        if (n == chunk) {
            EncryptBlocks(buffer.data(), chunk / bs);
            destination.WriteBuffer(buffer.data(), static_cast<int64_t>(chunk));
            continue;
        }
        const size_t whole = n / bs * bs;
        // With n = 13 and 8-byte blocks, whole = 8 and pad = 3: bytes 13..15 become 3 and two
        // blocks are written. n = 0 gives one block of eight 8s.
        const auto pad = static_cast<uint8_t>(bs - (n - whole));
        std::fill(
                buffer.begin() + static_cast<ptrdiff_t>(n),
                buffer.begin() + static_cast<ptrdiff_t>(whole + bs),
                pad);
        EncryptBlocks(buffer.data(), whole / bs + 1);
        destination.WriteBuffer(buffer.data(), static_cast<int64_t>(whole + bs));
        return;
    }
}

void TBlockCipher::DecryptStream(TStream& source, TStream& destination)
{
    const auto bs = static_cast<size_t>(m_blockSize);
    const int64_t rest = source.GetSize() - source.GetPosition();
    // Empty or ragged input is refused before anything is written to destination.
    if (rest <= 0 || rest % m_blockSize != 0) {
        RaiseStreamLength(m_blockSize);
    }
    const size_t chunk = std::max<size_t>(bs, 4096 / bs * bs);
    std::vector<uint8_t> buffer(chunk);
    auto left = static_cast<uint64_t>(rest);
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk));
        source.ReadBuffer(buffer.data(), static_cast<int64_t>(n));
        DecryptBlocks(buffer.data(), n / bs);
        left -= n;
        size_t keep = n;
        // Only the last piece carries the padding. Every piece is a nonzero multiple of the block
        // size, so keep cannot drop below zero; a final 16 bytes ending in 3 write 13.
        if (left == 0) {
            const uint8_t pad = buffer[n - 1];
            if (pad < 1 || pad > bs) {
                RaiseBadPadding();
            }
            keep -= pad;
        }
        destination.WriteBuffer(buffer.data(), static_cast<int64_t>(keep));
    }
}

// ---- T64BitBlockCipher -------------------------------------------------------------------------

void T64BitBlockCipher::EncryptBlock(uint8_t* block)
{
    // Bytes 0..3 form the left half and 4..7 the right, each little-endian, and are written back
    // the same way.
    uint32_t left = LoadLE(block);
    uint32_t right = LoadLE(block + 4);
    EncryptBlock(left, right);
    StoreLE(block, left);
    StoreLE(block + 4, right);
}

void T64BitBlockCipher::DecryptBlock(uint8_t* block)
{
    uint32_t left = LoadLE(block);
    uint32_t right = LoadLE(block + 4);
    DecryptBlock(left, right);
    StoreLE(block, left);
    StoreLE(block + 4, right);
}

std::string T64BitBlockCipher::EncryptString(std::string_view plain)
{
    const size_t n = plain.size();
    // n = 5 gives whole = 0, an 8-byte result and pad 3; n = 8 gives 16 bytes, ending in a full
    // block of eight 8s.
    const size_t whole = n / kBlockSize * kBlockSize;
    std::string out(whole + kBlockSize, '\0');
    std::memcpy(out.data(), plain.data(), n);
    const auto pad = static_cast<char>(kBlockSize - (n - whole));
    std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), pad);
    EncryptBlocks(reinterpret_cast<uint8_t*>(out.data()), out.size() / kBlockSize);
    return out;
}

std::string T64BitBlockCipher::DecryptString(std::string_view cipher)
{
    // An empty or ragged text cannot end in a pad byte, so it is refused before decrypting.
    if (cipher.empty() || cipher.size() % kBlockSize != 0) {
        throw EBlockCipher(
                Format("Ciphertext is not a multiple of %s bytes.", {IntText(kBlockSize)}));
    }
    std::string out(cipher);
    DecryptBlocks(reinterpret_cast<uint8_t*>(out.data()), out.size() / kBlockSize);
    const auto pad = static_cast<uint8_t>(out.back());
    // The last byte says how many bytes to drop; outside 1..8 it cannot be padding.
    if (pad < 1 || pad > kBlockSize) {
        RaiseBadPadding();
    }
    out.resize(out.size() - pad);
    return out;
}

// ---- TBlowfishCipher ---------------------------------------------------------------------------

TBlowfishCipher::TBlowfishCipher(std::string_view key)
    : T64BitBlockCipher(key, kMinKeyLength)
{
    // The P-array takes the table's first 18 words, then each S-box takes the next 256, in order.
    const uint32_t* pi = kPiWords;
    std::copy(pi, pi + 18, m_p.begin());
    pi += 18;
    for (auto& box : m_s) {
        std::copy(pi, pi + 256, box.begin());
        pi += 256;
    }

    // The key bytes are taken cyclically, four to a word, first byte most significant.
    const std::string& k = KeyBytes();
    size_t j = 0;
    for (auto& p : m_p) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            // The key "ABCDEFGH" makes the first word 0x41424344. j wraps modulo the key length,
            // so in a 9-byte key the ninth byte is followed by the first.
            word = (word << 8) | static_cast<uint8_t>(k[j]);
            j = (j + 1) % k.size();
        }
        p ^= word;
    }
    // The key text is no longer needed once it is folded into the P-array.
    WipeKeyBytes();

    // A zero block is encrypted again and again, each result replacing the next pair of entries: 9
    // + 512 encryptions. Later encryptions already use the entries replaced before them, so the
    // order P-array, then S-boxes, must stay.
    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < m_p.size(); i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (size_t i = 0; i < box.size(); i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

TBlowfishCipher::~TBlowfishCipher()
{
    // The tables are derived from the key, so they are cleared like it.
    SecureZero(m_p.data(), sizeof(m_p));
    SecureZero(m_s.data(), sizeof(m_s));
}

void TBlowfishCipher::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
#pragma GCC unroll 8
    // Eight passes of two half-rounds make the 16 rounds; entries 16 and 17 then whiten the
    // halves, which leave swapped.
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[static_cast<size_t>(i)];
        r ^= F(l);
        r ^= m_p[static_cast<size_t>(i) + 1];
        l ^= F(r);
    }
    l ^= m_p[16];
    r ^= m_p[17];
    left = r;
    right = l;
}

void TBlowfishCipher::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
#pragma GCC unroll 8
    // The same rounds with the P-array taken from 17 down to 2, then 1 and 0, undo EncryptBlock.
    for (int i = 17; i > 1; i -= 2) {
        l ^= m_p[static_cast<size_t>(i)];
        r ^= F(l);
        r ^= m_p[static_cast<size_t>(i) - 1];
        l ^= F(r);
    }
    l ^= m_p[1];
    r ^= m_p[0];
    left = r;
    right = l;
}

void TBlowfishCipher::EncryptBlocks(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i, data += kBlockSize) {
        uint32_t left = LoadLE(data);
        uint32_t right = LoadLE(data + 4);
        // The qualified call is bound statically, so the loop avoids the per-block virtual calls
        // of the base class's default.
        TBlowfishCipher::EncryptBlock(left, right);
        StoreLE(data, left);
        StoreLE(data + 4, right);
    }
}

void TBlowfishCipher::DecryptBlocks(uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i, data += kBlockSize) {
        uint32_t left = LoadLE(data);
        uint32_t right = LoadLE(data + 4);
        TBlowfishCipher::DecryptBlock(left, right);
        StoreLE(data, left);
        StoreLE(data + 4, right);
    }
}

// ---- TBlowfishCipherFixed ----------------------------------------------------------------------

void TBlowfishCipherFixed::EncryptStream(TStream& source, TStream& destination)
{
    // The length is measured from the stream's size, not counted while reading; a position past
    // the end counts as 0.
    const int64_t length = std::max<int64_t>(0, source.GetSize() - source.GetPosition());
    destination.WriteI64(length);
    std::vector<uint8_t> buffer(kChunkSize + kBlockSize);
    int64_t left = length;
    while (left >= kChunkSize) {
        source.ReadBuffer(buffer.data(), kChunkSize);
        EncryptBlocks(buffer.data(), kChunkSize / kBlockSize);
        destination.WriteBuffer(buffer.data(), kChunkSize);
        left -= kChunkSize;
    }
    const auto n = static_cast<size_t>(left);
    source.ReadBuffer(buffer.data(), left);
    const size_t whole = n / kBlockSize * kBlockSize;
    // L = 4100 writes one 4096-byte chunk, then 4 bytes plus pad 4 as one block: 8 + 4096 + 8
    // bytes in all.
    const auto pad = static_cast<uint8_t>(kBlockSize - (n - whole));
    std::fill(
            buffer.begin() + static_cast<ptrdiff_t>(n),
            buffer.begin() + static_cast<ptrdiff_t>(whole + kBlockSize),
            pad);
    EncryptBlocks(buffer.data(), whole / kBlockSize + 1);
    destination.WriteBuffer(buffer.data(), static_cast<int64_t>(whole + kBlockSize));
}

void TBlowfishCipherFixed::DecryptTo(TStream& source, const TPlainSink& sink)
{
    const int64_t rest = source.GetSize() - source.GetPosition();
    // Fewer than 8 bytes cannot hold the length.
    if (rest < 8) {
        RaiseStreamLength(kBlockSize);
    }
    // A negative stored length becomes a huge unsigned value, which the length check below
    // rejects.
    const auto length = static_cast<uint64_t>(source.ReadI64());
    const auto cipherLength = static_cast<uint64_t>(rest - 8);
    if (cipherLength == 0 || cipherLength % kBlockSize != 0) {
        RaiseStreamLength(kBlockSize);
    }
    // The writer always stores more ciphertext than plaintext; a larger length cannot be met.
    if (length > cipherLength) {
        throw EBlockCipher("Ciphertext is shorter than its stated plaintext length.");
    }
    std::vector<uint8_t> buffer(kChunkSize);
    uint64_t left = length;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunkSize));
        // Each piece is rounded up to whole blocks, and want never exceeds kChunkSize, so the read
        // fits the buffer. L = 13 reads and decrypts 16 bytes but hands 13 to sink.
        const size_t blocks = (want + kBlockSize - 1) / kBlockSize;
        source.ReadBuffer(buffer.data(), static_cast<int64_t>(blocks * kBlockSize));
        DecryptBlocks(buffer.data(), blocks);
        sink(buffer.data(), want);
        left -= want;
    }
}

void TBlowfishCipherFixed::DecryptStream(TStream& source, TStream& destination)
{
    DecryptTo(source, [&destination](const uint8_t* data, size_t size) {
        destination.WriteBuffer(data, static_cast<int64_t>(size));
    });
    // Cutting at the end drops whatever destination held beyond the new plaintext.
    const int64_t end = destination.GetPosition();
    if (destination.GetSize() > end) {
        destination.SetSize(end);
    }
}

} // namespace dav
