#pragma once

// A signing key with its certificate, read from a PKCS #12 file through OpenSSL, and the CMS
// signatures made with it for PDF signatures of the PAdES baseline B-B level (ETSI EN 319 142-1):
// detached SignedData over a SHA-256 digest, signed attributes content type, message digest and
// signing certificate v2, and no signing-time attribute (the claimed time is the signature
// dictionary's /M).
//
// Every check happens when the key is loaded, so a document never starts with a key that cannot
// sign: the file must be PKCS #12, the password right, the certificate and its private key
// present and matching, the certificate valid now and meant for signing (key usage digital
// signature or non-repudiation; an extended key usage, when given, for e-mail protection,
// document signing or any purpose), the key RSA or EC.

#include <memory>
#include <string>
#include <string_view>

namespace dav {

class TPDFSigningKey
{
public:
    // Reads the key file. EFOpenError when it cannot be opened; TPDFException for every failed
    // check above, naming the file (never the password).
    static std::shared_ptr<const TPDFSigningKey> Load(
            const std::string& fileName, std::string_view password);
    // The same for the bytes of a PKCS #12 file; name stands for the file in messages.
    static std::shared_ptr<const TPDFSigningKey> FromPKCS12(
            std::string_view bytes, std::string_view password, const std::string& name);

    ~TPDFSigningKey();
    TPDFSigningKey(const TPDFSigningKey&) = delete;
    TPDFSigningKey& operator=(const TPDFSigningKey&) = delete;

    // TPDFException when the certificate is not valid at this moment.
    void CheckValidNow() const;

    // The common name of the certificate's subject, UTF-8.
    const std::string& SignerName() const { return m_signerName; }

    // The DER of a detached CMS SignedData whose content has the given SHA-256 digest.
    std::string Sign(std::string_view sha256Digest) const;

    // An upper bound of the size of every signature Sign makes.
    size_t MaxSignatureSize() const { return m_maxSignatureSize; }

private:
    struct TKeys;
    TPDFSigningKey(std::unique_ptr<TKeys> keys, std::string name);
    void Check() const;

    std::unique_ptr<TKeys> m_keys;
    std::string m_name;
    std::string m_signerName;
    size_t m_maxSignatureSize = 0;
};

} // namespace dav
