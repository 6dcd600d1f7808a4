/*
 * Sets up the keys of the standard security handler declared in the header and encrypts each
 * string or stream with them. Prepare must run first. It encodes both passwords and derives the O
 * value and the file key: MD5 and RC4 rounds for 40 and 128 bits, or random values for AES-256. It
 * also sets the active flag. UValue, ObjectKey, EncryptString and EncryptedSize then read that
 * state, and Reset drops it so EncryptString passes text through unchanged again. Wherever the
 * owner key is derived, an empty owner password is replaced by the user password.
 */
#include "pdf/TPDFSecurity.h"

#include "pdf/AES.h"
#include "pdf/MD5.h"
#include "pdf/PDFPasswordHash.h"
#include "pdf/PDFTextString.h"
#include "pdf/RC4.h"

#include <random>

namespace dav {

namespace {

// The password padding string of the standard security handler.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                        0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                        0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                        0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string PaddingString()
{
    // Built with an explicit length, because the table contains zero bytes at which a C-string
    // constructor would stop.
    return {reinterpret_cast<const char*>(kPadding), sizeof kPadding};
}

// XORs each key byte with i; a key byte 0x10 with i 3 gives 0x13. It serves the 19 extra RC4
// passes of the 128-bit revision.
std::string XorKey(const std::string& key, int i)
{
    std::string result = key;
    for (char& c : result) {
        c = static_cast<char>(c ^ i);
    }
    return result;
}

} // namespace

int32_t TPDFSecurity::PermissionFlags(TPDFCtiptoOptions options, TPDFKeyLength keyLength)
{
    // Revisions 3 and later know the finer permissions.
    const bool wide = keyLength != TPDFKeyLength::kl40;
    // Starts from a fixed base mask and adds the bit, or for any key length other than 40 bits the
    // bit pair, of each allowed option. kl40 with coPrint gives 0xFFFFFFC4; kl128 with coPrint
    // gives 0xFFFFF8C4.
    uint32_t flags = wide ? 0xFFFFF0C0u : 0xFFFFFFC0u;
    if (options & coPrint) {
        flags |= wide ? 0x804u : 0x4u;
    }
    if (options & coModifyStructure) {
        flags |= wide ? 0x408u : 0x8u;
    }
    if (options & coCopyInformation) {
        flags |= wide ? 0x210u : 0x10u;
    }
    if (options & coModifyAnnotation) {
        flags |= wide ? 0x120u : 0x20u;
    }
    return static_cast<int32_t>(flags);
}

std::string TPDFSecurity::PadPassword(std::string_view password)
{
    // A password longer than 32 bytes is cut. A shorter one is completed from the start of the
    // padding string: 5 bytes take 27 padding bytes, and an empty password gives the padding
    // string itself.
    std::string padded(password.substr(0, 32));
    padded += PaddingString().substr(0, 32 - padded.size());
    return padded;
}

std::string TPDFSecurity::EncodePassword(std::string_view password, TPDFKeyLength keyLength)
{
    return keyLength == TPDFKeyLength::kl256 ? PrepareAES256Password(password)
                                             : PDFDocEncodedPassword(password);
}

TPDFSecurity::TPDFSecurity() = default;

TPDFSecurity::~TPDFSecurity() = default;

void TPDFSecurity::Prepare(
        std::string_view ownerText,
        std::string_view userText,
        int32_t permissions,
        TPDFKeyLength keyLength,
        std::string_view fileId,
        uint32_t randomSeed)
{
    const std::string ownerPassword = EncodePassword(ownerText, keyLength);
    const std::string userPassword = EncodePassword(userText, keyLength);
    m_keyLength = keyLength;
    m_permissions = permissions;
    m_fileId = std::string(fileId);
    m_randomSeed = randomSeed;
    // The AES-256 branch makes a random 32-byte file key and 36 random bytes for AES256Values,
    // builds the cipher from the key and returns early. m_paddedUser is not set in this branch.
    if (keyLength == TPDFKeyLength::kl256) {
        m_key = RandomBytes(32);
        TPDFAES256Values values = AES256Values(
                userPassword,
                ownerPassword.empty() ? userPassword : ownerPassword,
                m_key,
                permissions,
                RandomBytes(36));
        m_o = std::move(values.O);
        m_u = std::move(values.U);
        m_oe = std::move(values.OE);
        m_ue = std::move(values.UE);
        m_perms = std::move(values.Perms);
        m_aes = std::make_unique<TAESStringCipher>(m_key);
        m_active = true;
        return;
    }
    const bool wide = keyLength == TPDFKeyLength::kl128;
    // 5 bytes of key for 40 bits, 16 for 128 bits.
    const size_t keySize = wide ? 16 : 5;
    m_paddedUser = PadPassword(userPassword);

    // The owner key is the MD5 of the padded owner password, hashed 50 more times for 128 bits,
    // then cut to keySize.
    std::string digest =
            TMD5::Digest(PadPassword(ownerPassword.empty() ? userPassword : ownerPassword));
    if (wide) {
        for (int i = 0; i < 50; ++i) {
            digest = TMD5::Digest(digest);
        }
    }
    const std::string ownerKey = digest.substr(0, keySize);
    // O is the padded user password under the owner key; for 128 bits it then passes through RC4
    // 19 more times, under keys XORed with 1 to 19.
    m_o = TRC4(ownerKey).Process(m_paddedUser);
    if (wide) {
        for (int i = 1; i <= 19; ++i) {
            m_o = TRC4(XorKey(ownerKey, i)).Process(m_o);
        }
    }

    // The file key hashes the padded user password, O, the permissions as four bytes with the low
    // byte first, and the file identifier. Permissions of -4 (0xFFFFFFFC) give the bytes FC FF FF
    // FF.
    TMD5 md5;
    md5.Update(m_paddedUser);
    md5.Update(m_o);
    const auto p = static_cast<uint32_t>(permissions);
    const char pBytes[4] = {
            static_cast<char>(p),
            static_cast<char>(p >> 8),
            static_cast<char>(p >> 16),
            static_cast<char>(p >> 24)};
    md5.Update(std::string_view(pBytes, 4));
    md5.Update(m_fileId);
    std::string key = md5.Final();
    if (wide) {
        for (int i = 0; i < 50; ++i) {
            key = TMD5::Digest(key);
        }
    }
    m_key = key.substr(0, keySize);
    m_active = true;
}

void TPDFSecurity::Reset()
{
    m_active = false;
    m_o.clear();
    m_key.clear();
    m_fileId.clear();
    m_paddedUser.clear();
    m_u.clear();
    m_ue.clear();
    m_oe.clear();
    m_perms.clear();
    m_aes.reset();
}

std::string TPDFSecurity::UValue()
{
    // AES-256 returns the U value that Prepare computed.
    if (m_keyLength == TPDFKeyLength::kl256) {
        return m_u;
    }
    if (m_keyLength == TPDFKeyLength::kl40) {
        return TRC4(m_key).Process(PaddingString());
    }
    // The 128-bit value is the 16-byte MD5 of the padding and the file identifier under the file
    // key, then 19 XOR-keyed RC4 passes. The 16 filler bytes below bring it to 32.
    std::string value = TRC4(m_key).Process(TMD5::Digest(PaddingString() + m_fileId));
    for (int i = 1; i <= 19; ++i) {
        value = TRC4(XorKey(m_key, i)).Process(value);
    }
    // Readers ignore the last 16 bytes; they come from a generator seeded by the document's clock
    // so that one input gives one file.
    std::minstd_rand random(m_randomSeed);
    for (int i = 0; i < 16; ++i) {
        // Each filler byte lies between 32 and 231.
        value += static_cast<char>(32 + random() % 200);
    }
    return value;
}

std::string TPDFSecurity::ObjectKey(int objectNumber) const
{
    // The object number goes in low byte first. A 5-byte key gives a 10-byte object key; a 16-byte
    // key is capped at 16.
    std::string data = m_key;
    const auto n = static_cast<uint32_t>(objectNumber);
    data += static_cast<char>(n);
    data += static_cast<char>(n >> 8);
    data += static_cast<char>(n >> 16);
    data += '\0';
    data += '\0';
    const std::string digest = TMD5::Digest(data);
    return digest.substr(0, m_key.size() + 5 > 16 ? 16 : m_key.size() + 5);
}

std::string TPDFSecurity::EncryptString(std::string_view text, int objectNumber) const
{
    // Inactive protection passes the text through. AES is checked before the empty test, so only
    // RC4 leaves an empty string empty.
    if (!m_active) {
        return std::string(text);
    }
    // AES encrypts empty strings too: a reader expects at least a vector and a padding block.
    if (m_aes) {
        return m_aes->Encrypt(text);
    }
    if (text.empty()) {
        return {};
    }
    return TRC4(ObjectKey(objectNumber)).Process(text);
}

size_t TPDFSecurity::EncryptedSize(size_t size) const
{
    // RC4, and an inactive handler, keep the size unchanged.
    return m_aes ? TAESStringCipher::EncryptedSize(size) : size;
}

} // namespace dav
