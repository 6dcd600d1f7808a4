/*
 * Loads a private key and its certificate from a PKCS #12 file with OpenSSL, checks that they suit
 * PDF signing, and makes the detached PKCS #7 signatures embedded in signed documents. FromPKCS12
 * parses the bytes, retrying with OpenSSL's legacy provider loaded. It then builds the key object,
 * runs Check, reads the signer's common name and sizes the signature room from one trial
 * signature. Sign wraps a given SHA-256 digest in signed attributes and signs them. OpenSSL
 * objects are held by TOwned pointers, whose deleter picks the matching free function by pointer
 * type. Failures are thrown as TPDFException naming the file or OpenSSL's reason.
 */
#include "pdf/TPDFSigningKey.h"

#include "QvClasses/ReplacingFile.h"
#include "pdf/PDFException.h"

#include <climits>
#include <ctime>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace dav {

namespace {

// unique_ptr calls the overload matching its pointer type. The stack and usage-list overloads free
// every element before the container.
struct TOpenSSLFree
{
    void operator()(PKCS12* p) const { PKCS12_free(p); }

    void operator()(X509* p) const { X509_free(p); }

    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }

    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }

    void operator()(EXTENDED_KEY_USAGE* p) const { sk_ASN1_OBJECT_pop_free(p, ASN1_OBJECT_free); }

    void operator()(PKCS7* p) const { PKCS7_free(p); }

    void operator()(ESS_SIGNING_CERT_V2* p) const { ESS_SIGNING_CERT_V2_free(p); }

    void operator()(ASN1_STRING* p) const { ASN1_STRING_free(p); }

    void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

template <typename T>
using TOwned = std::unique_ptr<T, TOpenSSLFree>;

// The reason OpenSSL gave for the last failure, and its error queue emptied.
std::string OpenSSLReason()
{
    // ERR_peek_last_error reads the newest code without removing it. Clearing the queue afterwards
    // keeps stale errors out of later reports. Without a reason string, the text falls back to
    // "unknown reason".
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : "unknown reason";
}

// "yyyy-mm-dd hh:mm:ss UTC"
std::string TimeText(const ASN1_TIME* time)
{
    // The formatted text is 23 characters, well within the 32-byte buffer.
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) {
        return "an unreadable date";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// Key files of older tools protect their certificates with RC2, which OpenSSL 3 keeps in its
// legacy provider: it is there while such a file is read, and gone again afterwards.
class TLegacyAlgorithms
{
public:
    // A null library context loads into the default context. Keeping fallbacks leaves the default
    // algorithms usable; a provider that fails to load leaves m_provider null, and the destructor
    // then does nothing.
    TLegacyAlgorithms()
        : m_provider(OSSL_PROVIDER_try_load(nullptr, "legacy", 1))
    {}

    ~TLegacyAlgorithms()
    {
        if (m_provider != nullptr) {
            OSSL_PROVIDER_unload(m_provider);
        }
    }

    TLegacyAlgorithms(const TLegacyAlgorithms&) = delete;
    TLegacyAlgorithms& operator=(const TLegacyAlgorithms&) = delete;

private:
    OSSL_PROVIDER* m_provider;
};

// Extended key usages that mean signing documents: e-mail protection (what S/MIME and CMS
// signers carry), document signing (RFC 9336), any purpose, and the document-signing usages of
// the two big PDF viewers' trust programmes.
bool MeantForDocuments(const X509* certificate)
{
    TOwned<EXTENDED_KEY_USAGE> usages(static_cast<EXTENDED_KEY_USAGE*>(
            X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    // A certificate without a readable extended key usage extension counts as not meant for
    // documents; Check calls this only when the extension is flagged present.
    if (!usages) {
        return false;
    }
    static constexpr const char* kDocumentSigning[] = {
            "1.3.6.1.5.5.7.3.36", "1.2.840.113583.1.1.5", "1.3.6.1.4.1.311.10.3.12"};
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), i);
        const int nid = OBJ_obj2nid(usage);
        if (nid == NID_email_protect || nid == NID_anyExtendedKeyUsage) {
            return true;
        }
        char oid[80];
        // Passing 1 asks for the dotted numeric form, which is what the table holds; an OID longer
        // than the buffer is truncated and matches nothing.
        OBJ_obj2txt(oid, sizeof oid, usage, 1);
        for (const char* known : kDocumentSigning) {
            if (std::string_view(oid) == known) {
                return true;
            }
        }
    }
    return false;
}

std::string CommonName(X509* certificate)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // Only the first common name entry of the subject is read; none, or a failed UTF-8 conversion,
    // gives an empty name.
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) {
        return {};
    }
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(
            &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0) {
        return {};
    }
    // The buffer ASN1_STRING_to_UTF8 allocated is freed when the function returns, after the
    // result string has copied it.
    const TOwned<unsigned char> owned(utf8);
    return {reinterpret_cast<const char*>(utf8), static_cast<size_t>(length)};
}

} // namespace

struct TPDFSigningKey::TKeys
{
    TOwned<EVP_PKEY> Key;
    TOwned<X509> Certificate;
    TOwned<STACK_OF(X509)> Chain;
};

TPDFSigningKey::TPDFSigningKey(std::unique_ptr<TKeys> keys, std::string name)
    : m_keys(std::move(keys))
    , m_name(std::move(name))
{}

TPDFSigningKey::~TPDFSigningKey() = default;

std::shared_ptr<const TPDFSigningKey> TPDFSigningKey::Load(
        const std::string& fileName, std::string_view password)
{
    // The whole file is read into memory, and its file name is the name used in every message.
    const std::unique_ptr<TStream> file = OpenFileForReading(fileName);
    return FromPKCS12(file->ReadBytes(file->GetSize()), password, fileName);
}

std::shared_ptr<const TPDFSigningKey> TPDFSigningKey::FromPKCS12(
        std::string_view bytes, std::string_view password, const std::string& name)
{
    // Clearing first means OpenSSLReason reports only errors from this load.
    ERR_clear_error();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_PKCS12 takes a long length, so input larger than LONG_MAX is never passed to it and is
    // reported as not a key file.
    TOwned<PKCS12> p12(
            bytes.size() <= static_cast<size_t>(LONG_MAX)
                    ? d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size()))
                    : nullptr);
    if (!p12) {
        ERR_clear_error();
        throw TPDFException("\"" + name + "\" is not a PKCS #12 key file");
    }
    // An empty password may stand for no password at all: the file's MAC tells which.
    const std::string text(password);
    const char* pass = text.c_str();
    // Without a MAC there is nothing to verify, and the password is used as given.
    if (PKCS12_mac_present(p12.get()) == 1
        && PKCS12_verify_mac(p12.get(), pass, static_cast<int>(text.size())) != 1) {
        // An empty password is retried as no password at all; if that verifies the MAC, a null
        // password is used for parsing.
        if (text.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1) {
            pass = nullptr;
        } else {
            ERR_clear_error();
            throw TPDFException("Wrong password for the key file \"" + name + "\"");
        }
    }
    auto keys = std::make_unique<TKeys>();
    // Each call resets all three holders, so a retry replaces, and frees, whatever a failed first
    // attempt returned.
    const auto parse = [&] {
        EVP_PKEY* key = nullptr;
        X509* certificate = nullptr;
        STACK_OF(X509)* chain = nullptr;
        const bool parsed = PKCS12_parse(p12.get(), pass, &key, &certificate, &chain) == 1;
        keys->Key.reset(key);
        keys->Certificate.reset(certificate);
        keys->Chain.reset(chain);
        return parsed;
    };
    if (!parse()) {
        ERR_clear_error();
        // The legacy provider stays loaded only for the second attempt and is unloaded when this
        // block ends.
        const TLegacyAlgorithms legacy;
        if (!parse()) {
            throw TPDFException("The key file \"" + name + "\" cannot be read: " + OpenSSLReason());
        }
    }
    if (!keys->Key) {
        // Certificates without a key of theirs come back as the chain.
        throw TPDFException(
                "The key file \"" + name + "\""
                + (keys->Certificate || sk_X509_num(keys->Chain.get()) > 0
                           ? " holds a certificate without its private key"
                           : " holds no private key"));
    }
    if (!keys->Certificate) {
        throw TPDFException(
                "The key file \"" + name + "\" holds no certificate for its private key");
    }
    // Check throws before the object is returned if the key is unfit.
    std::shared_ptr<TPDFSigningKey> result(new TPDFSigningKey(std::move(keys), name));
    result->Check();
    result->m_signerName = CommonName(result->m_keys->Certificate.get());
    // A trial signature proves that the key signs, and tells how much room signatures need (an
    // ECDSA signature varies by a few bytes).
    result->m_maxSignatureSize = result->Sign(std::string(32, '\0')).size() + 64;
    return result;
}

void TPDFSigningKey::CheckValidNow() const
{
    X509* certificate = m_keys->Certificate.get();
    // X509_cmp_current_time returns a negative value for a time already past and 0 on error. So a
    // notAfter at or before now, or unreadable, counts as expired, and a notBefore at or after
    // now, or unreadable, as not yet valid.
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        throw TPDFException(
                "The certificate in \"" + m_name + "\" expired on "
                + TimeText(X509_get0_notAfter(certificate)));
    }
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0) {
        throw TPDFException(
                "The certificate in \"" + m_name + "\" is not valid before "
                + TimeText(X509_get0_notBefore(certificate)));
    }
}

void TPDFSigningKey::Check() const
{
    X509* certificate = m_keys->Certificate.get();
    EVP_PKEY* key = m_keys->Key.get();
    // The order of the checks is: key matches certificate, validity period, key usage and then
    // extended key usage (each only when the extension is present), and last the key type.
    if (X509_check_private_key(certificate, key) != 1) {
        ERR_clear_error();
        throw TPDFException(
                "The private key in \"" + m_name + "\" does not belong to its certificate");
    }
    CheckValidNow();
    const uint32_t flags = X509_get_extension_flags(certificate);
    if ((flags & EXFLAG_KUSAGE) != 0
        && (X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
        throw TPDFException(
                "The certificate in \"" + m_name
                + "\" is not meant for signing (its key usage excludes digital signatures)");
    }
    if ((flags & EXFLAG_XKUSAGE) != 0 && !MeantForDocuments(certificate)) {
        throw TPDFException(
                "The certificate in \"" + m_name
                + "\" is not meant for signing documents (its extended key usage)");
    }
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA && EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) {
        throw TPDFException(
                "The key in \"" + m_name
                + "\" is of a kind PDF signatures do not use (RSA and EC keys are)");
    }
}

std::string TPDFSigningKey::Sign(std::string_view sha256Digest) const
{
    // The lambda returns the exception rather than throwing it, so each throw fail() reads
    // OpenSSL's reason at the point of failure.
    const auto fail = [] {
        return TPDFException("The signature could not be made: " + OpenSSLReason());
    };
    ERR_clear_error();
    X509* certificate = m_keys->Certificate.get();
    // Builds signed data with one SHA-256 signer and the certificate, followed by each certificate
    // of the chain.
    TOwned<PKCS7> p7(PKCS7_new());
    if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1
        || PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1) {
        throw fail();
    }
    PKCS7_SIGNER_INFO* signer =
            PKCS7_add_signature(p7.get(), certificate, m_keys->Key.get(), EVP_sha256());
    if (signer == nullptr || PKCS7_add_certificate(p7.get(), certificate) != 1) {
        throw fail();
    }
    for (int i = 0; i < sk_X509_num(m_keys->Chain.get()); ++i) {
        if (PKCS7_add_certificate(p7.get(), sk_X509_value(m_keys->Chain.get(), i)) != 1) {
            throw fail();
        }
    }
    // The signed attributes of PAdES B-B; PKCS7_SIGNER_INFO_sign signs them as they are, without
    // adding a signing time.
    TOwned<ESS_SIGNING_CERT_V2> signingCertificate(
            OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), certificate, nullptr, 0));
    unsigned char* der = nullptr;
    const int derLength =
            signingCertificate ? i2d_ESS_SIGNING_CERT_V2(signingCertificate.get(), &der) : -1;
    const TOwned<unsigned char> ownedDer(der);
    TOwned<ASN1_STRING> sequence(ASN1_STRING_new());
    if (derLength <= 0 || !sequence || ASN1_STRING_set(sequence.get(), der, derLength) != 1
        || PKCS7_add_attrib_content_type(signer, nullptr) != 1
        || PKCS7_add1_attrib_digest(
                   signer,
                   reinterpret_cast<const unsigned char*>(sha256Digest.data()),
                   static_cast<int>(sha256Digest.size()))
                   != 1
        || PKCS7_add_signed_attribute(
                   signer, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, sequence.get())
                   != 1) {
        throw fail();
    }
    // The attribute owns the sequence now.
    static_cast<void>(sequence.release());
    // Detached mode leaves the document bytes out of the signature, which carries only the digest
    // in its attributes.
    if (PKCS7_set_detached(p7.get(), 1) != 1 || PKCS7_SIGNER_INFO_sign(signer) != 1) {
        throw fail();
    }
    unsigned char* out = nullptr;
    // i2d_PKCS7 allocates the DER output, which owned frees after it has been copied into the
    // returned string.
    const int length = i2d_PKCS7(p7.get(), &out);
    if (length <= 0) {
        throw fail();
    }
    const TOwned<unsigned char> owned(out);
    return {reinterpret_cast<const char*>(out), static_cast<size_t>(length)};
}

} // namespace dav
