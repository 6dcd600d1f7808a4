/*
 * Wraps OpenSSL's EVP encryption for the PDF writer. Encrypt checks the key, vector and padding
 * sizes, initialises a fresh context owned by TCipherContext, and Run does the update and final
 * passes into a string. TAESStringCipher keeps one context initialised once with its key and
 * changes only the vector on each call. Every OpenSSL failure becomes a TPDFException through
 * Fail.
 */
#include "pdf/AES.h"

#include "pdf/PDFException.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace dav {

namespace {

// All cipher failures share this one message.
[[noreturn]] void Fail()
{
    throw TPDFException("AES encryption failed");
}

class TCipherContext
{
public:
    TCipherContext()
        : m_context(EVP_CIPHER_CTX_new())
    {
        if (m_context == nullptr) {
            Fail();
        }
    }

    ~TCipherContext() { EVP_CIPHER_CTX_free(m_context); }

    TCipherContext(const TCipherContext&) = delete;
    TCipherContext& operator=(const TCipherContext&) = delete;

    EVP_CIPHER_CTX* Get() const { return m_context; }

private:
    EVP_CIPHER_CTX* m_context;
};

const unsigned char* Bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Encrypts data with a context whose cipher, key and vector are set, appending to out.
void Run(EVP_CIPHER_CTX* context, std::string_view data, std::string& out)
{
    // The 32-byte margin keeps the int size passed to OpenSSL and the sum written + last within
    // int, including the padding block.
    if (data.size() > static_cast<size_t>(INT_MAX) - 32) {
        Fail();
    }
    const size_t start = out.size();
    // Space for the data plus one full block, the most PKCS #7 padding can add: 20 bytes get 36
    // bytes of room and are trimmed below to 32.
    out.resize(start + data.size() + 16);
    auto* target = reinterpret_cast<unsigned char*>(out.data() + start);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(context, target, &written, Bytes(data), static_cast<int>(data.size()))
                != 1
        || EVP_EncryptFinal_ex(context, target + written, &last) != 1) {
        Fail();
    }
    out.resize(start + static_cast<size_t>(written + last));
}

std::string Encrypt(
        const EVP_CIPHER* cipher,
        std::string_view key,
        std::string_view iv,
        std::string_view data,
        TAESPadding padding)
{
    // The key must fit the chosen cipher: a 24-byte key selects AES-256 in AESEncryptCBC and then
    // fails here. An empty vector means none is passed, which is how ECB is called.
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher))
        || (!iv.empty() && iv.size() != 16)
        || (padding == TAESPadding::apNone && data.size() % 16 != 0)) {
        Fail();
    }
    const TCipherContext context;
    // Padding is switched explicitly, so apNone output has exactly the input's size.
    if (EVP_EncryptInit_ex(
                context.Get(), cipher, nullptr, Bytes(key), iv.empty() ? nullptr : Bytes(iv))
                != 1
        || EVP_CIPHER_CTX_set_padding(context.Get(), padding == TAESPadding::apPKCS7 ? 1 : 0)
                   != 1) {
        Fail();
    }
    std::string out;
    Run(context.Get(), data, out);
    return out;
}

} // namespace

std::string AESEncryptCBC(
        std::string_view key, std::string_view iv, std::string_view data, TAESPadding padding)
{
    // A 16-byte key selects AES-128; any other length selects AES-256 and must then be 32 bytes.
    return Encrypt(
            key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), key, iv, data, padding);
}

std::string AESEncryptECB(std::string_view key, std::string_view block)
{
    if (block.size() != 16) {
        Fail();
    }
    return Encrypt(EVP_aes_256_ecb(), key, {}, block, TAESPadding::apNone);
}

std::string RandomBytes(size_t count)
{
    std::string bytes(count, '\0');
    // The size is checked before the cast to int, so a count above INT_MAX is refused instead of
    // being truncated.
    if (count > static_cast<size_t>(INT_MAX)
        || RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count))
                   != 1) {
        throw TPDFException("The system's random generator failed");
    }
    return bytes;
}

struct TAESStringCipher::TContext
{
    TCipherContext Cipher;
};

TAESStringCipher::TAESStringCipher(std::string_view key)
    : m_context(std::make_unique<TContext>())
{
    // The vector is left unset here; each Encrypt call supplies a new one.
    if (key.size() != 32
        || EVP_EncryptInit_ex(
                   m_context->Cipher.Get(), EVP_aes_256_cbc(), nullptr, Bytes(key), nullptr)
                   != 1) {
        Fail();
    }
}

TAESStringCipher::~TAESStringCipher() = default;

std::string TAESStringCipher::Encrypt(std::string_view data)
{
    // The random vector is also the first 16 bytes of the result, and the ciphertext is appended
    // after it.
    std::string out = RandomBytes(16);
    // Only the vector changes: the key schedule stays.
    if (EVP_EncryptInit_ex(m_context->Cipher.Get(), nullptr, nullptr, nullptr, Bytes(out)) != 1) {
        Fail();
    }
    // The exact final size: 20 bytes give 16 + 2 * 16 = 48, and 32 bytes give 16 + 3 * 16 = 64,
    // because whole-block input still gets a full padding block.
    out.reserve(EncryptedSize(data.size()));
    Run(m_context->Cipher.Get(), data, out);
    return out;
}

} // namespace dav
