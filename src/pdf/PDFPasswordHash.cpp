/*
 * Derives the AES-256 revision-6 values. PrepareAES256Password readies a password and
 * PDFPasswordHash runs the iterated hash. AES256Values combines hashes of both passwords with the
 * salts taken from random, then wraps the file key and the permissions with AES.
 */
#include "pdf/PDFPasswordHash.h"

#include "pdf/AES.h"
#include "pdf/PDFException.h"
#include "pdf/SASLprep.h"
#include "pdf/SHA2.h"

namespace dav {

std::string PrepareAES256Password(std::string_view utf8)
{
    std::string prepared = SASLprep(utf8);
    if (prepared.size() > 127) {
        // The cut counts bytes, so it may fall inside a multi-byte character.
        prepared.resize(127);
    }
    return prepared;
}

std::string PDFPasswordHash(
        std::string_view password, std::string_view salt, std::string_view userKey)
{
    std::string input(password);
    input += salt;
    input += userKey;
    std::string k = SHA2Digest(256, input);
    std::string k1;
    for (int round = 1;; ++round) {
        std::string unit(password);
        unit += k;
        unit += userKey;
        k1.clear();
        // The 64 copies make K1 a multiple of 64 bytes, so CBC without padding works on whole
        // 16-byte blocks. k is always at least 32 bytes, which supplies the AES-128 key and IV.
        k1.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i) {
            k1 += unit;
        }
        const std::string e =
                AESEncryptCBC(k.substr(0, 16), k.substr(16, 16), k1, TAESPadding::apNone);
        // The first 16 bytes as a big-endian number modulo 3: 256 is 1 modulo 3, so the sum of
        // the bytes has the same remainder.
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) {
            sum += static_cast<unsigned char>(e[i]);
        }
        static constexpr int kBits[3] = {256, 384, 512};
        k = SHA2Digest(kBits[sum % 3], e);
        // At least 64 rounds run. From then on the loop stops once the last byte of E is at most
        // round - 32; at round 64, for example, a last byte of 30 ends it.
        if (round >= 64 && static_cast<unsigned char>(e.back()) <= round - 32) {
            break;
        }
    }
    return k.substr(0, 32);
}

TPDFAES256Values AES256Values(
        std::string_view userPassword,
        std::string_view ownerPassword,
        std::string_view fileKey,
        int32_t permissions,
        std::string_view random)
{
    if (fileKey.size() != 32 || random.size() != 36) {
        throw TPDFException("AES-256: wrong key or salt size");
    }
    const std::string_view userValidationSalt = random.substr(0, 8);
    const std::string_view userKeySalt = random.substr(8, 8);
    const std::string_view ownerValidationSalt = random.substr(16, 8);
    const std::string_view ownerKeySalt = random.substr(24, 8);
    const std::string zeroVector(16, '\0');

    TPDFAES256Values values;
    values.U = PDFPasswordHash(userPassword, userValidationSalt, {});
    values.U += userValidationSalt;
    values.U += userKeySalt;
    values.UE = AESEncryptCBC(
            PDFPasswordHash(userPassword, userKeySalt, {}),
            zeroVector,
            fileKey,
            TAESPadding::apNone);
    // O hashes over the finished 48-byte U, so U must be complete first.
    values.O = PDFPasswordHash(ownerPassword, ownerValidationSalt, values.U);
    values.O += ownerValidationSalt;
    values.O += ownerKeySalt;
    values.OE = AESEncryptCBC(
            PDFPasswordHash(ownerPassword, ownerKeySalt, values.U),
            zeroVector,
            fileKey,
            TAESPadding::apNone);

    // Permission bits go low byte first: -4 gives FC FF FF FF. The 16-byte block is then encrypted
    // as a single ECB block.
    const auto p = static_cast<uint32_t>(permissions);
    std::string perms;
    for (int shift = 0; shift < 32; shift += 8) {
        perms += static_cast<char>((p >> shift) & 0xFF);
    }
    perms += std::string(4, '\xFF');
    perms += "Tadb";
    perms += random.substr(32, 4);
    values.Perms = AESEncryptECB(fileKey, perms);
    return values;
}

} // namespace dav
