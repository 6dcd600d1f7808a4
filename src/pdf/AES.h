#pragma once

// AES (FIPS 197) through OpenSSL's libcrypto, in the forms PDF's security handlers use, and the
// strong random bytes their keys, salts and initialisation vectors come from.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dav {

enum class TAESPadding
{
    apNone, // the data is a whole number of 16-byte blocks
    apPKCS7
};

// CBC encryption with a 16- or 32-byte key and a 16-byte initialisation vector.
std::string AESEncryptCBC(
        std::string_view key, std::string_view iv, std::string_view data, TAESPadding padding);
// ECB encryption of one 16-byte block with a 32-byte key.
std::string AESEncryptECB(std::string_view key, std::string_view block);
// Bytes from the system's cryptographic random generator.
std::string RandomBytes(size_t count);

// AES-256-CBC of strings and streams under the AESV3 crypt filter: a fresh random initialisation
// vector, then the data with PKCS #7 padding. One key schedule serves every call.
class TAESStringCipher
{
public:
    explicit TAESStringCipher(std::string_view key);
    ~TAESStringCipher();
    TAESStringCipher(const TAESStringCipher&) = delete;
    TAESStringCipher& operator=(const TAESStringCipher&) = delete;

    std::string Encrypt(std::string_view data);

    static size_t EncryptedSize(size_t size) { return 16 + (size / 16 + 1) * 16; }

private:
    struct TContext;
    std::unique_ptr<TContext> m_context;
};

} // namespace dav
