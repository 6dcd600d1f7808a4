// Seals arbitrary archives with arbitrary options and opens them again: the archive and the
// access level must come back unchanged.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/security/Envelope.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    // Input layout: bit 0 of byte 0 selects compression. Bytes 1 and 2 give preview and full
    // password lengths of 0 to 11 (e.g. 25 % 12 = 1). Those two passwords follow, and the
    // remainder is the archive.
    const bool compress = (data[0] & 1) != 0;
    const size_t previewLength = data[1] % 12;
    const size_t fullLength = data[2] % 12;
    data += 3;
    size -= 3;
    if (previewLength + fullLength > size) {
        return 0;
    }
    const std::string preview(reinterpret_cast<const char*>(data), previewLength);
    const std::string full(reinterpret_cast<const char*>(data + previewLength), fullLength);
    data += previewLength + fullLength;
    size -= previewLength + fullLength;
    // An archive that looks like an envelope cannot be sealed; skip those.
    if (size >= 4 && std::memcmp(data, "RWS", 3) == 0 && data[3] != 0) {
        return 0;
    }
    // These combinations are skipped: an empty preview password together with a full password, or
    // with compression off.
    if (preview.empty() && (!full.empty() || !compress)) {
        return 0;
    }

    dav::TMemoryStream archive;
    archive.WriteBuffer(data, static_cast<int64_t>(size));
    archive.SetPosition(0);
    dav::TMemoryStream envelope;
    dav::WriteEnvelope(archive, envelope, preview, compress, full);

    // Opens with the full password when one was given, otherwise with the preview password.
    const std::string& opener = full.empty() ? preview : full;
    dav::TMemoryStream opened;
    const dav::TrwRWASecurityRec security = dav::OpenEnvelope(envelope, opened, opener);
    const bool encrypted = !preview.empty();
    // Expected level: 2 when the envelope is unencrypted or has a full password, and 1 when only a
    // preview password exists.
    const int level = !encrypted || !full.empty() ? 2 : 1;
    if (opened.GetSize() != static_cast<int64_t>(size)
        || (size > 0 && std::memcmp(opened.Memory(), archive.Memory(), size) != 0)
        || security.Level != level || security.Compressed != compress) {
        std::abort();
    }
    return 0;
}
