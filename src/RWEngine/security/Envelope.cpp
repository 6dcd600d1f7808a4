/*
 * Writes and opens the secured envelope: a signature, a flags byte, two length-prefixed key
 * records when encrypted, then the payload. The payload is deflated, encrypted, or both, using the
 * fixed-length Blowfish stream under a random decimal data key. The full-access password opens the
 * full record to the preview-only password, which in turn opens the preview record to the data
 * key, so either password reaches the payload and the level granted records which one did. Keys
 * and passwords are held in TSecret, so they are zeroed when a function leaves, exceptions
 * included. WriteEnvelope builds every record before truncating the destination, and
 * OpenEnvelopeToStream decodes the whole archive into a temporary stream first.
 */
#include "RWEngine/security/Envelope.h"

#include "QvClasses/Exceptions.h"
#include "RWEngine/security/BlockCiphers.h"
#include "RWEngine/security/RawDeflate.h"
#include "RWEngine/security/TempStream.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace dav {

namespace {

// Three bytes with no terminator, compared with memcmp over exactly 3.
constexpr char kSignature[3] = {'R', 'W', 'S'};

[[noreturn]] void RaiseStreamError()
{
    throw ErwException("RWA stream error");
}

void WriteKeyRecord(TStream& stream, const std::string& record)
{
    // The size must fit one byte. A 246-byte text plus its length byte encrypts to (247 div 8 + 1)
    // * 8 = 248 bytes, while a 247-byte text would give 256.
    stream.WriteU8(static_cast<uint8_t>(record.size()));
    stream.WriteBytes(record);
}

// Clears a string that held a secret before it is freed.
void Forget(std::string& secret)
{
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) {
        p[i] = 0;
    }
    secret.clear();
}

struct TSecret
{
    std::string Text;

    // This runs on every exit, exceptions included, so a secret does not outlive the function
    // holding it.
    ~TSecret() { Forget(Text); }
};

// Data keys are 1 to 10 decimal digits. A wrong password "opens" a key record by chance about
// once in 8000 tries (the padding and the length byte happen to fit); the digits rule such a
// false key out, so it is reported as a wrong password rather than as damaged data.
bool IsDataKey(std::string_view key)
{
    // MakeDataKey's largest value, 2147483646, has 10 digits, so every genuine key passes.
    return !key.empty() && key.size() <= 10
           && key.find_first_not_of("0123456789") == std::string_view::npos;
}

bool OpensDataKey(std::string_view record, std::string_view password, std::string& key)
{
    return DecodeKeyRecord(record, password, key) && IsDataKey(key);
}

} // namespace

bool IsActionAllowed(const TrwRWASecurityRec& security, TrwSecuredAction action)
{
    // Viewing actions return at once. Every other listed action, and any value outside the list,
    // falls through to the level test, which denies any level other than unsecured or full access.
    switch (action) {
    case TrwSecuredAction::saView:
    case TrwSecuredAction::saPage:
    case TrwSecuredAction::saZoom:
    case TrwSecuredAction::saSearch:
        return true;
    case TrwSecuredAction::saPrint:
    case TrwSecuredAction::saPrinterSetup:
    case TrwSecuredAction::saSave:
    case TrwSecuredAction::saMark:
    case TrwSecuredAction::saChangeSecurity:
        break;
    }
    return security.Level == TrwRWASecurityRec::kUnsecured
           || security.Level == TrwRWASecurityRec::kFullAccess;
}

uint8_t ReadEnvelopeFlags(TStream& stream)
{
    const int64_t start = stream.GetPosition();
    char head[4] = {};
    int64_t got = 0;
    while (got < 4) {
        const int64_t n = stream.Read(head + got, 4 - got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    // The position is restored even when the stream was too short, so a failed probe leaves the
    // caller where it was.
    stream.SetPosition(start);
    if (got < 4 || std::memcmp(head, kSignature, 3) != 0) {
        return 0;
    }
    // A flags byte of 0 after a matching signature also answers 0, which callers treat as no
    // envelope.
    return static_cast<uint8_t>(head[3]);
}

std::string MakeDataKey()
{
    for (;;) {
        uint32_t value = 0;
        const ssize_t n = getrandom(&value, sizeof(value), 0);
        if (n < 0) {
            // An interrupted call is retried; other errors end in RaiseLastOSError.
            if (errno == EINTR) {
                continue;
            }
            RaiseLastOSError();
        }
        // A short read leaves value partly unfilled, so a new value is drawn.
        if (n != sizeof(value)) {
            continue;
        }
        // Rejecting the one value above the range keeps 0..2147483646 uniform.
        value &= 0x7FFFFFFFU;
        if (value != 0x7FFFFFFFU) {
            return std::to_string(value);
        }
    }
}

std::string EncodeKeyRecord(std::string_view text, std::string_view password)
{
    TSecret plain;
    plain.Text.reserve(text.size() + 1);
    // The key "1234567" is stored as the byte 7 followed by the seven digits: 8 bytes, which
    // encrypt to 16.
    plain.Text += static_cast<char>(static_cast<uint8_t>(text.size()));
    plain.Text += text;
    // An empty password makes the cipher constructor throw, so no record can be made under an
    // empty password.
    TBlowfishCipherFixed cipher(password);
    return cipher.EncryptString(plain.Text);
}

bool DecodeKeyRecord(std::string_view record, std::string_view password, std::string& text)
{
    TSecret plain;
    try {
        // Any cipher failure counts as not opening: an empty password, or a ragged or badly padded
        // record.
        TBlowfishCipherFixed cipher(password);
        plain.Text = cipher.DecryptString(record);
    } catch (const EBlockCipher&) {
        return false;
    }
    const std::string& t = plain.Text;
    // The first byte must equal the remaining length, and an empty text is refused too. So the
    // empty full record, written when there is no full password, never opens.
    if (t.size() <= 1 || t.size() != static_cast<size_t>(static_cast<uint8_t>(t[0])) + 1) {
        return false;
    }
    text.assign(t, 1);
    return true;
}

void WriteEnvelope(
        TStream& source,
        TStream& destination,
        std::string_view previewPassword,
        bool compress,
        std::string_view fullPassword)
{
    // A source that already holds an envelope is refused.
    if (ReadEnvelopeFlags(source) != 0) {
        RaiseStreamError();
    }
    const bool encrypt = !previewPassword.empty() || !fullPassword.empty();
    const auto flags =
            static_cast<uint8_t>((compress ? rwefCompressed : 0) | (encrypt ? rwefEncrypted : 0));
    if (flags == 0) {
        throw ErwException("An envelope needs a password or compression.");
    }

    // Everything that can fail on bad arguments happens before the destination is touched.
    std::string previewRecord;
    std::string fullRecord;
    TSecret dataKey;
    if (encrypt) {
        // Checked here because a longer preview password would not fit the full record's length
        // byte.
        if (previewPassword.size() > kMaxKeyRecordText) {
            throw ErwException(
                    Format("The preview-only password must not be longer than %s bytes.",
                           {std::to_string(kMaxKeyRecordText)}));
        }
        dataKey.Text = MakeDataKey();
        // An empty preview password throws here, while destination is still untouched. The full
        // record wraps the preview password, not the data key.
        previewRecord = EncodeKeyRecord(dataKey.Text, previewPassword);
        if (!fullPassword.empty()) {
            fullRecord = EncodeKeyRecord(previewPassword, fullPassword);
        }
    }

    std::unique_ptr<TStream> staged;
    TStream* payload = &source;
    // When both sides are the same stream, the payload is copied away first, because truncating
    // destination below would erase it.
    if (compress || &source == &destination) {
        staged = NewTempStream();
        if (compress) {
            RawDeflate(source, *staged);
        } else {
            staged->CopyRest(source);
        }
        staged->SetPosition(0);
        payload = staged.get();
    }

    // Truncation comes after staging and record building, so a failure above leaves destination as
    // it was.
    destination.SetSize(0);
    destination.SetPosition(0);
    destination.WriteBuffer(kSignature, 3);
    destination.WriteU8(flags);
    if (!encrypt) {
        destination.CopyRest(*payload);
        return;
    }
    WriteKeyRecord(destination, previewRecord);
    WriteKeyRecord(destination, fullRecord);
    TBlowfishCipherFixed cipher(dataKey.Text);
    // The payload is written with its plaintext length in front, which DecryptTo reads back when
    // opening.
    cipher.EncryptStream(*payload, destination);
}

std::unique_ptr<TStream> OpenEnvelopeToStream(
        TStream& source, std::string_view password, TrwRWASecurityRec& security)
{
    source.SetPosition(0);
    const uint8_t flags = ReadEnvelopeFlags(source);
    if (flags == 0) {
        RaiseStreamError();
    }
    // Skips the 3-byte signature and the flags byte.
    source.SetPosition(4);

    TrwRWASecurityRec result;
    result.Compressed = (flags & rwefCompressed) != 0;
    // An envelope that is not encrypted grants full access.
    result.Level = TrwRWASecurityRec::kFullAccess;
    TSecret dataKey;
    if ((flags & rwefEncrypted) != 0) {
        std::string previewRecord;
        std::string fullRecord;
        try {
            previewRecord = source.ReadBytes(source.ReadU8());
            fullRecord = source.ReadBytes(source.ReadU8());
        } catch (const EReadError&) {
            RaiseStreamError();
        }
        TSecret previewPassword;
        // Full access is tried first: the full record must open to a preview password, which must
        // in turn open the preview record. Only then is the same password tried at the preview
        // level.
        if (DecodeKeyRecord(fullRecord, password, previewPassword.Text)
            && OpensDataKey(previewRecord, previewPassword.Text, dataKey.Text)) {
            result.Level = TrwRWASecurityRec::kFullAccess;
            result.PreviewPassword = previewPassword.Text;
            result.FullPassword = password;
        } else if (OpensDataKey(previewRecord, password, dataKey.Text)) {
            result.Level = TrwRWASecurityRec::kPreviewOnly;
            result.PreviewPassword = password;
        } else {
            throw ErwException("Password is incorrect");
        }
    }

    auto archive = NewTempStream();
    TStream& out = *archive;
    auto writeOut = [&out](const uint8_t* data, size_t size) {
        out.WriteBuffer(data, static_cast<int64_t>(size));
    };
    // Decrypted pieces go straight into the inflater, so neither the plaintext nor the compressed
    // data is held whole; Finish is called after the last piece.
    if ((flags & rwefEncrypted) != 0) {
        TBlowfishCipherFixed cipher(dataKey.Text);
        if (result.Compressed) {
            TRawInflater inflater(writeOut);
            cipher.DecryptTo(source, [&inflater](const uint8_t* data, size_t size) {
                inflater.Write(data, size);
            });
            inflater.Finish();
        } else {
            cipher.DecryptTo(source, writeOut);
        }
    } else if (result.Compressed) {
        RawInflate(source, out);
    } else {
        out.CopyRest(source);
    }
    out.SetPosition(0);
    // security is assigned only after every step succeeded, so a failure leaves the caller's
    // record unchanged.
    security = std::move(result);
    return archive;
}

TrwRWASecurityRec OpenEnvelope(TStream& source, TStream& destination, std::string_view password)
{
    TrwRWASecurityRec security;
    auto archive = OpenEnvelopeToStream(source, password, security);
    // Clearing waits until the archive is fully decoded into its own stream, so source has been
    // read completely before it is emptied.
    if (&source == &destination) {
        destination.SetSize(0);
        destination.SetPosition(0);
    }
    destination.CopyRest(*archive);
    return security;
}

} // namespace dav
