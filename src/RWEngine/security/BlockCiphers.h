#pragma once

// Block ciphers of the secured archive envelope. TBlowfishCipher is the 16-round cipher with the
// pi-derived P-array and S-boxes; a block's two 32-bit halves are read and written little-endian
// (bytes 0..3 the left half, 4..7 the right), which is what the envelope format stores.
// TBlowfishCipherFixed is the variant whose stream operations carry the plaintext length.

#include "QvClasses/Exceptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dav {

class TStream;

// Any failure of a cipher: bad key, bad ciphertext length, bad padding.
class EBlockCipher : public ErwException
{
public:
    using ErwException::ErwException;
};

class TBlockCipher
{
public:
    TBlockCipher(const TBlockCipher&) = delete;
    TBlockCipher& operator=(const TBlockCipher&) = delete;
    virtual ~TBlockCipher();

    int BlockSize() const { return m_blockSize; }

    int MinKeyLength() const { return m_minKeyLength; }

    // Electronic-codebook encryption from source's position to its end. The final block is
    // padded with p bytes of value p (1..block size), so a whole block of padding follows a
    // plaintext that ends on a block boundary.
    virtual void EncryptStream(TStream& source, TStream& destination);
    // The reverse of EncryptStream; the padding is checked and dropped.
    virtual void DecryptStream(TStream& source, TStream& destination);

    // One block of BlockSize() bytes, in place.
    virtual void EncryptBlock(uint8_t* block) = 0;
    virtual void DecryptBlock(uint8_t* block) = 0;

protected:
    // key is the key text: empty fails, shorter than minKeyLength is repeated until it is long
    // enough. KeyBytes() answers the resulting key.
    TBlockCipher(std::string_view key, int blockSize, int minKeyLength);

    const std::string& KeyBytes() const { return m_key; }

    // count whole blocks in place; the defaults call EncryptBlock / DecryptBlock per block.
    virtual void EncryptBlocks(uint8_t* data, size_t count);
    virtual void DecryptBlocks(uint8_t* data, size_t count);

    // Forgets the key text once the subclass has expanded it.
    void WipeKeyBytes();

private:
    int m_blockSize;
    int m_minKeyLength;
    std::string m_key;
};

class T64BitBlockCipher : public TBlockCipher
{
public:
    static constexpr int kBlockSize = 8;

    // Electronic-codebook mode with the padding of EncryptStream: the result has
    // (n div 8 + 1) * 8 bytes for a text of n bytes.
    std::string EncryptString(std::string_view plain);
    // s must be a positive multiple of 8 bytes long, and its last byte a pad count of 1..8.
    std::string DecryptString(std::string_view cipher);

    // One block given as its two halves.
    virtual void EncryptBlock(uint32_t& left, uint32_t& right) const = 0;
    virtual void DecryptBlock(uint32_t& left, uint32_t& right) const = 0;

    void EncryptBlock(uint8_t* block) override;
    void DecryptBlock(uint8_t* block) override;

protected:
    T64BitBlockCipher(std::string_view key, int minKeyLength)
        : TBlockCipher(key, kBlockSize, minKeyLength)
    {}
};

class TBlowfishCipher : public T64BitBlockCipher
{
public:
    static constexpr int kMinKeyLength = 8;
    static constexpr int kMaxKeyLength = 56;

    explicit TBlowfishCipher(std::string_view key);
    ~TBlowfishCipher() override;

    using T64BitBlockCipher::DecryptBlock;
    using T64BitBlockCipher::EncryptBlock;
    void EncryptBlock(uint32_t& left, uint32_t& right) const override;
    void DecryptBlock(uint32_t& left, uint32_t& right) const override;

protected:
    void EncryptBlocks(uint8_t* data, size_t count) override;
    void DecryptBlocks(uint8_t* data, size_t count) override;

private:
    uint32_t F(uint32_t x) const
    {
        return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF])
               + m_s[3][x & 0xFF];
    }

    std::array<uint32_t, 18> m_p{};
    std::array<std::array<uint32_t, 256>, 4> m_s{};
};

// Receives plaintext pieces from TBlowfishCipherFixed::DecryptTo.
using TPlainSink = std::function<void(const uint8_t* data, size_t size)>;

class TBlowfishCipherFixed : public TBlowfishCipher
{
public:
    static constexpr int kChunkSize = 4096;

    using TBlowfishCipher::TBlowfishCipher;

    // Writes the plaintext length L (8 bytes, little-endian), then ((L div 8) + 1) * 8 bytes of
    // ciphertext; the last byte of the final block is the pad count 8 - (L mod 8).
    void EncryptStream(TStream& source, TStream& destination) override;
    // Writes exactly L bytes to destination at its position and cuts it there.
    void DecryptStream(TStream& source, TStream& destination) override;
    // As DecryptStream, handing the plaintext to sink in pieces of at most kChunkSize bytes.
    void DecryptTo(TStream& source, const TPlainSink& sink);
};

} // namespace dav
