/*
 * Wraps OpenSSL's EVP digest interface. SHA2Digest hashes one buffer in a single call, with the
 * digest picked by bit size. TSHA256 keeps an EVP context open for hashing data given in pieces.
 * OpenSSL failures become TPDFException.
 */
#include "pdf/SHA2.h"

#include "pdf/PDFException.h"

#include <openssl/evp.h>

namespace dav {

namespace {

const EVP_MD* DigestOfSize(int bits)
{
    // Any size other than 256, 384 or 512 throws before any digest work starts.
    switch (bits) {
    case 256:
        return EVP_sha256();
    case 384:
        return EVP_sha384();
    case 512:
        return EVP_sha512();
    default:
        throw TPDFException("SHA-2: unknown digest size");
    }
}

} // namespace

std::string SHA2Digest(int bits, std::string_view data)
{
    const EVP_MD* md = DigestOfSize(bits);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, md, nullptr) != 1) {
        throw TPDFException("SHA-2 digest failed");
    }
    return {reinterpret_cast<const char*>(digest), size};
}

struct TSHA256::TContext
{
    TContext()
        : Context(EVP_MD_CTX_new())
    {
        if (Context == nullptr || EVP_DigestInit_ex(Context, EVP_sha256(), nullptr) != 1) {
            // The context is freed here because a throwing constructor never runs ~TContext.
            EVP_MD_CTX_free(Context);
            throw TPDFException("SHA-256 is not available");
        }
    }

    ~TContext() { EVP_MD_CTX_free(Context); }

    TContext(const TContext&) = delete;
    TContext& operator=(const TContext&) = delete;

    EVP_MD_CTX* Context;
};

TSHA256::TSHA256()
    : m_context(std::make_unique<TContext>())
{}

TSHA256::~TSHA256() = default;

void TSHA256::Update(const void* data, size_t size)
{
    // Zero-length updates are skipped without calling OpenSSL.
    if (size > 0 && EVP_DigestUpdate(m_context->Context, data, size) != 1) {
        throw TPDFException("SHA-256 digest failed");
    }
}

std::string TSHA256::Final()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Re-initialising straight after finalising is what lets the same object begin a new digest
    // after Final.
    if (EVP_DigestFinal_ex(m_context->Context, digest, &size) != 1
        || EVP_DigestInit_ex(m_context->Context, EVP_sha256(), nullptr) != 1) {
        throw TPDFException("SHA-256 digest failed");
    }
    return {reinterpret_cast<const char*>(digest), size};
}

} // namespace dav
