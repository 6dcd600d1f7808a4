// Key files and passwords from outside: the first byte gives the length of a password, the rest
// is read as a PKCS #12 key file opened with it (and, when it loads, signs a digest); the
// password also goes through the encodings of both ciphers and the text-string encoder.

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "pdf/PDFTextString.h"
#include "pdf/TPDFSecurity.h"
#include "pdf/TPDFSigningKey.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t passwordSize = std::min<size_t>(data[0], size - 1);
    const std::string password(reinterpret_cast<const char*>(data + 1), passwordSize);
    const std::string file(
            reinterpret_cast<const char*>(data + 1 + passwordSize), size - 1 - passwordSize);
    for (const auto keyLength : {dav::TPDFKeyLength::kl40, dav::TPDFKeyLength::kl256}) {
        try {
            const std::string encoded = dav::TPDFSecurity::EncodePassword(password, keyLength);
            if (keyLength == dav::TPDFKeyLength::kl256 && encoded.size() > 127) {
                abort();
            }
        } catch (const dav::Exception&) {
        }
    }
    const std::string text = dav::PDFTextString(dav::Utf8ToUtf16(password));
    if (text.size() < password.size() / 3) {
        abort();
    }
    try {
        const auto key = dav::TPDFSigningKey::FromPKCS12(file, password, "fuzz.p12");
        if (key->Sign(std::string(32, '\0')).size() > key->MaxSignatureSize()) {
            abort();
        }
    } catch (const dav::Exception&) {
    }
    return 0;
}
