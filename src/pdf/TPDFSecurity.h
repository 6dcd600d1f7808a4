#pragma once

// The standard security handler of PDF 1.3/1.4: revision 2 (40-bit RC4 key, /V 1) and revision 3
// (128-bit key, /V 2, /Length 128). Key derivation by MD5, encryption by RC4 with a fresh key
// stream per string or stream, keyed by the object number (generation 0).

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

enum class TPDFKeyLength
{
    kl40,
    kl128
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

    // Computes the O value and the document key. fileId is the 16 binary bytes of the file
    // identifier; randomSeed seeds the filler bytes of the revision 3 U value.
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

    // RC4 key of one object: MD5 of the document key, three bytes of the object number and two
    // zero bytes of the generation, cut to key length + 5 bytes (at most 16).
    std::string ObjectKey(int objectNumber) const;
    // The text encrypted for the object; unchanged when protection is off or the text is empty.
    std::string EncryptString(std::string_view text, int objectNumber) const;

private:
    bool m_active = false;
    TPDFKeyLength m_keyLength = TPDFKeyLength::kl40;
    int32_t m_permissions = 0;
    std::string m_o;
    std::string m_key;
    std::string m_fileId;
    std::string m_paddedUser;
    uint32_t m_randomSeed = 0;
};

} // namespace dav
