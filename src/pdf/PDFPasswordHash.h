#pragma once

// Key derivation of the AES-256 security handler, revision 6 (ISO 32000-2, 7.6.4.3.3 and
// 7.6.4.4.7 to 7.6.4.4.9): the password hash of algorithm 2.B over SHA-256/384/512 and AES-128,
// and the values of the encryption dictionary that let a reader check a password and recover
// the file key.

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

// A password as the handler takes it: UTF-8 after SASLprep, cut to its first 127 bytes.
// TPDFException as SASLprep raises it.
std::string PrepareAES256Password(std::string_view utf8);

// Algorithm 2.B: the 32-byte hash of a prepared password, an 8-byte salt and the user key (the
// 48 bytes of U for the owner's values, empty for the user's).
std::string PDFPasswordHash(
        std::string_view password, std::string_view salt, std::string_view userKey);

struct TPDFAES256Values
{
    std::string U;     // 48 bytes: hash, validation salt, key salt
    std::string UE;    // 32 bytes: the file key under the user's key
    std::string O;     // 48 bytes, over U
    std::string OE;    // 32 bytes: the file key under the owner's key
    std::string Perms; // 16 bytes: the permissions under the file key
};

// The dictionary values for a 32-byte file key and prepared passwords. random holds 36 bytes:
// the user validation and key salts, the owner validation and key salts (8 bytes each), and 4
// filler bytes of Perms. Metadata is encrypted.
TPDFAES256Values AES256Values(
        std::string_view userPassword,
        std::string_view ownerPassword,
        std::string_view fileKey,
        int32_t permissions,
        std::string_view random);

} // namespace dav
