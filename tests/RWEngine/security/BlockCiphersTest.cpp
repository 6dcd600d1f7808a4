/*
 * Checks the Blowfish block cipher and its padded and length-prefixed forms. Single blocks are
 * checked against published vectors, and longer data against the openssl command line; each 32-bit
 * half is converted between the vectors' big-endian order and the cipher's little-endian order. A
 * probe subclass exposes how the base class lengthens short keys. String encryption pads to whole
 * blocks and checks the padding when decrypting. TBlowfishCipherFixed's stream form instead writes
 * the plaintext length as an 8-byte prefix and refuses lengths its ciphertext cannot hold.
 */
#include "QvClasses/MemoryStream.h"
#include "RWEngine/security/BlockCiphers.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

using test::Contents;
using test::FromHex;
using test::Load;
using test::RandomBytes;
using test::SwapHalves;
using test::ToHex;

// Encrypts whole blocks given with big-endian halves, as the published vectors write them.
std::string EncryptBigEndian(std::string_view key, std::string_view plain)
{
    // plain must be a whole number of 8-byte blocks. The halves are converted before and after, so
    // the result reads in the vectors' order.
    TBlowfishCipher cipher(key);
    std::string block = SwapHalves(std::string(plain));
    for (size_t i = 0; i < block.size(); i += 8) {
        cipher.EncryptBlock(reinterpret_cast<uint8_t*>(block.data() + i));
    }
    return SwapHalves(block);
}

// One vector as hex text: an 8-byte key, a plaintext block and the ciphertext expected for it.
struct TVector
{
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// From the published Blowfish ECB test set.
const TVector kVectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
};

TEST(BlowfishCipher, PublishedVectors)
{
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.Key);
        const std::string key = FromHex(v.Key);
        // Each vector is checked in both directions; decryption uses a fresh cipher built from the
        // same key.
        EXPECT_EQ(ToHex(EncryptBigEndian(key, FromHex(v.Plain))), v.Cipher);

        TBlowfishCipher cipher(key);
        std::string block = SwapHalves(FromHex(v.Cipher));
        cipher.DecryptBlock(reinterpret_cast<uint8_t*>(block.data()));
        EXPECT_EQ(ToHex(SwapHalves(block)), v.Plain);
    }
}

TEST(BlowfishCipher, HalvesAreLittleEndian)
{
    // The word form and the byte form of one block agree when the halves are read little-endian.
    TBlowfishCipher cipher(FromHex("FEDCBA9876543210"));
    // The word form takes the vector's plaintext as two numbers. The byte form below writes each
    // half's bytes reversed, 01234567 as 67452301, and its result comes back reversed the same
    // way, 0ACEAB0F as 0FABCE0A.
    uint32_t left = 0x01234567;
    uint32_t right = 0x89ABCDEF;
    cipher.EncryptBlock(left, right);
    EXPECT_EQ(left, 0x0ACEAB0FU);
    EXPECT_EQ(right, 0xC6A0A28DU);
    std::string block = FromHex("67452301EFCDAB89");
    cipher.EncryptBlock(reinterpret_cast<uint8_t*>(block.data()));
    EXPECT_EQ(ToHex(block), "0FABCE0A8DA2A0C6");
}

TEST(BlowfishCipher, AgreesWithOpenSsl)
{
    if (!test::HaveProgram("openssl")) {
        GTEST_SKIP() << "openssl is not installed";
    }
    test::TTempDir dir;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // openssl takes a 16-byte key for this cipher; ours uses the key bytes as given.
        const std::string key = RandomBytes(16, seed);
        // Lengths of 4096 + 8 * seed, 4104 for seed 1, are whole blocks, as -nopad requires; the
        // offset seed keeps the plaintext apart from the key.
        const std::string plain = RandomBytes(4096 + 8 * seed, seed + 100);
        test::WriteFile(dir.Path("plain"), plain);
        // ECB takes no IV, the key is passed raw in hex, and openssl's errors go to a file that is
        // shown if the command fails.
        const int rc = test::Run(
                "openssl enc -bf-ecb -provider legacy -provider default -nopad -K " + ToHex(key)
                + " -in " + dir.Path("plain") + " -out " + dir.Path("cipher") + " 2>"
                + dir.Path("err"));
        ASSERT_EQ(rc, 0) << test::ReadFile(dir.Path("err"));
        EXPECT_EQ(ToHex(EncryptBigEndian(key, plain)), ToHex(test::ReadFile(dir.Path("cipher"))));
    }
}

// Exposes the key bytes that the base class prepares from the key text.
class TKeyProbe : public T64BitBlockCipher
{
public:
    explicit TKeyProbe(std::string_view key)
        : T64BitBlockCipher(key, 8)
        , Key(KeyBytes())
    {}

    using T64BitBlockCipher::DecryptBlock;
    using T64BitBlockCipher::EncryptBlock;

    // The block methods do nothing; they exist only so the probe is concrete and its key can be
    // read.
    void EncryptBlock(uint32_t&, uint32_t&) const override {}

    void DecryptBlock(uint32_t&, uint32_t&) const override {}

    std::string Key;
};

TEST(BlockCipher, ShortKeysAreDoubled)
{
    // Keys shorter than 8 bytes are doubled until they reach at least 8: "abc" goes 3, 6, 12 and
    // "a" goes 1, 2, 4, 8. Keys of 8 or more bytes, 60 included, stay as given.
    EXPECT_EQ(TKeyProbe("abc").Key, "abcabcabcabc");
    EXPECT_EQ(TKeyProbe("a").Key, "aaaaaaaa");
    EXPECT_EQ(TKeyProbe("1234567").Key, "12345671234567");
    EXPECT_EQ(TKeyProbe("12345678").Key, "12345678");
    EXPECT_EQ(TKeyProbe(std::string(60, 'k')).Key, std::string(60, 'k'));
    // Blowfish cycles through the key bytes, so "abc" and its doubling are one key, and a
    // different 8-byte key is not.
    const std::string plain = "some plaintext";
    EXPECT_EQ(
            TBlowfishCipher("abc").EncryptString(plain),
            TBlowfishCipher("abcabcabcabc").EncryptString(plain));
    EXPECT_NE(
            TBlowfishCipher("abc").EncryptString(plain),
            TBlowfishCipher("abcabcab").EncryptString(plain));
}

TEST(BlowfishCipher, EmptyKeyFails)
{
    try {
        // The empty key is refused while the cipher is constructed, so reaching FAIL means no
        // exception was thrown.
        TBlowfishCipher cipher("");
        FAIL() << "no error";
    } catch (const EBlockCipher& e) {
        EXPECT_STREQ(e.what(), "Key must not be empty.");
    }
}

TEST(BlowfishCipher, StringPadding)
{
    TBlowfishCipher cipher("password");

    struct TCase
    {
        size_t Length;
        size_t CipherLength;
    };

    // A string of L bytes encrypts to (L / 8 + 1) * 8 bytes: 7 gives 8, 8 gives 16, and 248 gives
    // 256. A whole block of padding is added when L is already a multiple of 8.
    for (const auto& c :
         {TCase{0, 8},
          TCase{1, 8},
          TCase{7, 8},
          TCase{8, 16},
          TCase{9, 16},
          TCase{246, 248},
          TCase{247, 248},
          TCase{248, 256}}) {
        SCOPED_TRACE(c.Length);
        const std::string plain = RandomBytes(c.Length, 7);
        const std::string encrypted = cipher.EncryptString(plain);
        ASSERT_EQ(encrypted.size(), c.CipherLength);
        EXPECT_EQ(cipher.DecryptString(encrypted), plain);
        // The last block ends in p bytes of value p.
        std::string last = encrypted.substr(encrypted.size() - 8);
        // In ECB the last block decrypts on its own, exposing the padding that DecryptString
        // strips.
        cipher.DecryptBlock(reinterpret_cast<uint8_t*>(last.data()));
        // For L = 8 the pad is 8, a full block of bytes of value 8; for L = 9 it is 7.
        const size_t pad = 8 - c.Length % 8;
        EXPECT_EQ(last.substr(8 - pad), std::string(pad, static_cast<char>(pad)));
    }
}

TEST(BlowfishCipher, DecryptStringRejectsBadInput)
{
    TBlowfishCipher cipher("password");
    // The empty string is refused with the same message as 7 and 12 bytes.
    for (const std::string& bad : {std::string(), std::string(7, 'x'), std::string(12, 'x')}) {
        try {
            cipher.DecryptString(bad);
            FAIL() << "no error for length " << bad.size();
        } catch (const EBlockCipher& e) {
            EXPECT_STREQ(e.what(), "Ciphertext is not a multiple of 8 bytes.");
        }
    }
    // A last byte that is no pad count of 1..8.
    for (const char pad : {'\0', '\x09', '\xFF'}) {
        std::string block(8, pad);
        // Each block decrypts to eight bytes of 0, 9 or 255, so its last byte is no pad count and
        // DecryptString throws.
        cipher.EncryptBlock(reinterpret_cast<uint8_t*>(block.data()));
        EXPECT_THROW(cipher.DecryptString(block), EBlockCipher);
    }
}

TEST(BlowfishCipherFixed, StreamCarriesLength)
{
    TBlowfishCipherFixed cipher("data key");
    for (const size_t length : {0, 1, 7, 8, 4087, 4088, 4095, 4096, 4097, 12345}) {
        SCOPED_TRACE(length);
        const std::string plain = RandomBytes(length, static_cast<uint32_t>(length));
        TMemoryStream source;
        Load(source, plain);
        TMemoryStream encrypted;
        cipher.EncryptStream(source, encrypted);
        // The 8-byte length comes first, then (L / 8 + 1) * 8 cipher bytes. So 0 gives 16 bytes in
        // all, 4088 gives 8 + 4096, and 4097 gives 8 + 4104.
        ASSERT_EQ(encrypted.GetSize(), static_cast<int64_t>(8 + (length / 8 + 1) * 8));
        encrypted.SetPosition(0);
        // The prefix holds the plaintext length as written, without encryption.
        EXPECT_EQ(encrypted.ReadI64(), static_cast<int64_t>(length));
        // The blocks are those of the string form, except for the filler of the final block.
        const std::string blocks = Contents(encrypted).substr(8);
        EXPECT_EQ(
                blocks.substr(0, length / 8 * 8),
                cipher.EncryptString(plain).substr(0, length / 8 * 8));

        encrypted.SetPosition(0);
        TMemoryStream decrypted;
        cipher.DecryptStream(encrypted, decrypted);
        // Decryption uses the prefix to cut the filler off the final block.
        EXPECT_EQ(Contents(decrypted), plain);
    }
}

TEST(BlowfishCipherFixed, StreamFromPositionToEnd)
{
    TBlowfishCipherFixed cipher("data key");
    TMemoryStream source;
    Load(source, "headerPAYLOAD");
    // Encryption starts at the source's position, so only "PAYLOAD" is encrypted, and it is
    // written after the "xy" already in the destination.
    source.SetPosition(6);
    TMemoryStream encrypted;
    encrypted.WriteBytes("xy");
    cipher.EncryptStream(source, encrypted);
    encrypted.SetPosition(2);
    // The destination is cut at the end of the plaintext.
    TMemoryStream decrypted;
    Load(decrypted, std::string(100, 'z'));
    // Output overwrites from position 3 and keeps the three z's before it. The 90 z's beyond the
    // seven plaintext bytes are dropped.
    decrypted.SetPosition(3);
    cipher.DecryptStream(encrypted, decrypted);
    EXPECT_EQ(Contents(decrypted), "zzzPAYLOAD");
}

TEST(BlowfishCipherFixed, DecryptStreamRejectsBadLengths)
{
    TBlowfishCipherFixed cipher("data key");
    // Builds a source of an 8-byte length followed by cipherBytes bytes of filler.
    auto withLength = [](int64_t length, size_t cipherBytes) {
        TMemoryStream s;
        s.WriteI64(length);
        s.WriteBytes(std::string(cipherBytes, 'c'));
        return Contents(s);
    };
    // A source too short for the prefix, one with no block at all, one with 12 bytes and one with
    // 7 bytes all get the length message, and nothing is written.
    for (const std::string& bad :
         {std::string(),
          std::string(5, 'c'),
          withLength(0, 0),
          withLength(3, 12),
          withLength(3, 7)}) {
        SCOPED_TRACE(bad.size());
        TMemoryStream source;
        Load(source, bad);
        TMemoryStream destination;
        try {
            cipher.DecryptStream(source, destination);
            FAIL() << "no error";
        } catch (const EBlockCipher& e) {
            EXPECT_STREQ(e.what(), "Ciphertext length is not a multiple of 8.");
        }
        EXPECT_EQ(destination.GetSize(), 0);
    }
    // A stated length beyond the ciphertext (a huge one too) is refused before any output.
    for (const int64_t length : {int64_t{17}, int64_t{-1}, int64_t{1} << 40}) {
        TMemoryStream source;
        Load(source, withLength(length, 16));
        TMemoryStream destination;
        // A length of 17 needs (17 / 8 + 1) * 8 = 24 cipher bytes, but only 16 follow; -1 and 2^40
        // are refused the same way.
        EXPECT_THROW(cipher.DecryptStream(source, destination), EBlockCipher);
        EXPECT_EQ(destination.GetSize(), 0);
    }
}

TEST(BlowfishCipher, PaddedStreamRoundTrip)
{
    // The plain cipher's stream form pads like the string form and checks the padding.
    TBlowfishCipher cipher("stream key");
    for (const size_t length : {0, 5, 8, 4096, 5000}) {
        const std::string plain = RandomBytes(length, 3);
        TMemoryStream source;
        Load(source, plain);
        TMemoryStream encrypted;
        cipher.EncryptStream(source, encrypted);
        // The plain cipher's stream output has no length prefix and equals the string form byte
        // for byte.
        EXPECT_EQ(Contents(encrypted), cipher.EncryptString(plain));
        encrypted.SetPosition(0);
        TMemoryStream decrypted;
        cipher.DecryptStream(encrypted, decrypted);
        EXPECT_EQ(Contents(decrypted), plain);
    }
}

} // namespace
} // namespace dav
