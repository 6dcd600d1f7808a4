#pragma once

// The standard security handler: revision 2 (40-bit RC4 key, /V 1) and revision 3 (128-bit key,
// /V 2, /Length 128) of PDF 1.3/1.4, key derivation by MD5, encryption by RC4 with a fresh key
// stream per string or stream, keyed by the object number (generation 0); and revision 6 of
// ISO 32000-2 (/V 5, AESV3): a random 256-bit file key, SHA-2 password hashes, AES-256-CBC with a
// random initialisation vector per string or stream.
//
// Passwords are UTF-8 text: PDFDocEncoding bytes for RC4, SASLprep'd UTF-8 for AES-256.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dav {

class TAESStringCipher;

enum class TPDFKeyLength
{
    kl40,
    kl128,
    kl256 // AES-256, revision 6
};

enum TPDFCriptoOption : unsigned
{
    coPrint = 1,
    coModifyStructure = 2,
    coCopyInformation = 4,
    coModifyAnnotation = 8
};

using TPDFCtiptoOptions = unsigned; // set of TPDFCriptoOption bits

class TPDFSecurity
{
public:
    static int32_t PermissionFlags(TPDFCtiptoOptions options, TPDFKeyLength keyLength);
    // The 32 padded bytes of a password: its first 32 bytes, completed from the padding string.
    static std::string PadPassword(std::string_view password);
    // The bytes the handler takes for a UTF-8 password; TPDFException, naming the character, for
    // one the key length's encoding cannot hold.
    static std::string EncodePassword(std::string_view password, TPDFKeyLength keyLength);

    TPDFSecurity();
    ~TPDFSecurity();
    TPDFSecurity(const TPDFSecurity&) = delete;
    TPDFSecurity& operator=(const TPDFSecurity&) = delete;

    // Computes the O value and the document key from UTF-8 passwords. fileId is the 16 binary
    // bytes of the file identifier; randomSeed seeds the filler bytes of the revision 3 U value.
    // AES-256 takes its file key, salts and vectors from the system's random generator.
    void Prepare(
            std::string_view ownerPassword,
            std::string_view userPassword,
            int32_t permissions,
            TPDFKeyLength keyLength,
            std::string_view fileId,
            uint32_t randomSeed);
    void Reset();

    bool Active() const { return m_active; }

    const std::string& OValue() const { return m_o; }

    const std::string& EncryptionKey() const { return m_key; }

    int32_t Permissions() const { return m_permissions; }

    TPDFKeyLength KeyLength() const { return m_keyLength; }

    std::string UValue();

    // Revision 6 only: the file key under the user's and the owner's key, and the permissions
    // under the file key.
    const std::string& UEValue() const { return m_ue; }

    const std::string& OEValue() const { return m_oe; }

    const std::string& PermsValue() const { return m_perms; }

    // RC4 key of one object: MD5 of the document key, three bytes of the object number and two
    // zero bytes of the generation, cut to key length + 5 bytes (at most 16).
    std::string ObjectKey(int objectNumber) const;
    // The text encrypted for the object; unchanged when protection is off, or the text is empty
    // and the cipher RC4.
    std::string EncryptString(std::string_view text, int objectNumber) const;
    // The size of size bytes once encrypted: AES adds an initialisation vector and padding.
    size_t EncryptedSize(size_t size) const;

private:
    bool m_active = false;
    TPDFKeyLength m_keyLength = TPDFKeyLength::kl40;
    int32_t m_permissions = 0;
    std::string m_o;
    std::string m_key;
    std::string m_fileId;
    std::string m_paddedUser;
    uint32_t m_randomSeed = 0;
    std::string m_u;
    std::string m_ue;
    std::string m_oe;
    std::string m_perms;
    std::unique_ptr<TAESStringCipher> m_aes;
};

} // namespace dav
