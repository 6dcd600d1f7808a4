#pragma once

// The secured envelope around an archive: "RWS", a flags byte (1 compressed, 2 encrypted), for
// encrypted envelopes two key records, then the payload. The payload is the archive, deflated
// when compressed, then encrypted under a random data key. The preview key record holds the data
// key under the preview-only password; the full key record holds the preview-only password under
// the full-access password (empty when there is none).

#include "QvClasses/Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dav {

constexpr uint8_t rwefCompressed = 1;
constexpr uint8_t rwefEncrypted = 2;

// The longest text a key record can carry: its encrypted form must fit a length byte.
constexpr size_t kMaxKeyRecordText = 246;

// What opening a result gave, kept with the open result and used when it is saved again.
struct TrwRWASecurityRec
{
    static constexpr uint8_t kUnsecured = 0;
    static constexpr uint8_t kPreviewOnly = 1;
    static constexpr uint8_t kFullAccess = 2;

    uint8_t Level = kUnsecured;
    bool Compressed = false;
    std::string PreviewPassword;
    std::string FullPassword; // empty at the preview-only level
};

// The things a viewer may be asked to do with an open result.
enum class TrwSecuredAction
{
    saView,
    saPage,
    saZoom,
    saSearch,
    saPrint,
    saPrinterSetup,
    saSave,
    saMark,
    saChangeSecurity
};

// Preview-only results may be viewed, paged, zoomed and searched; everything else needs full
// access or an unsecured result. A level the program does not know counts as preview-only.
bool IsActionAllowed(const TrwRWASecurityRec& security, TrwSecuredAction action);

// The flags byte of an envelope at the stream's position, or 0 when the stream holds no envelope
// there (also when it is too short). The position is left unchanged.
uint8_t ReadEnvelopeFlags(TStream& stream);

// A data key: a uniformly random integer from 0 to 2147483646 in decimal, from the kernel's
// cryptographically strong source.
std::string MakeDataKey();

// The key record of text under password: the byte (length of text) and text, encrypted as a
// string with a cipher keyed by password.
std::string EncodeKeyRecord(std::string_view text, std::string_view password);
// Whether password opens record; on success text is what the record carries. Never raises.
bool DecodeKeyRecord(std::string_view record, std::string_view password, std::string& text);

// Writes the archive from source's position to its end into an envelope that replaces the
// contents of destination. Encryption is used when either password is given, and then the
// preview password must not be empty; without a password compress must be set (an envelope with
// flags 0 is no envelope). Source and destination may be the same stream.
void WriteEnvelope(
        TStream& source,
        TStream& destination,
        std::string_view previewPassword,
        bool compress,
        std::string_view fullPassword);

// Opens the envelope that source holds from its start and writes the archive at destination's
// position. When source and destination are the same stream it is cleared first. A failure
// writes nothing to destination.
TrwRWASecurityRec OpenEnvelope(TStream& source, TStream& destination, std::string_view password);

// As OpenEnvelope, answering the archive in a new temporary stream positioned at its start.
std::unique_ptr<TStream> OpenEnvelopeToStream(
        TStream& source, std::string_view password, TrwRWASecurityRec& security);

} // namespace dav
