/*
 * Checks the envelope that seals an archive. It consists of the "RWS" magic, a flags byte, then,
 * when encrypted, two key records each preceded by a one-byte length, and finally the payload. The
 * preview record holds a random decimal data key under the preview password, and the full record
 * holds the preview password under the full password. The payload is the archive, deflated when
 * compressed, then under the data key in TBlowfishCipherFixed's length-prefixed form. Opening
 * yields the archive and a security record of level, compression and known passwords; refusals
 * leave the destination's bytes untouched, and Python's zlib checks the deflate stream
 * independently.
 */
#include "QvClasses/MemoryStream.h"
#include "RWEngine/security/BlockCiphers.h"
#include "RWEngine/security/Envelope.h"
#include "TestErrors.h"
#include "TestStreams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace dav {
namespace {

using test::Contents;
using test::ErrorOf;
using test::Load;
using test::RandomBytes;

// A stand-in archive: text that compresses well followed by noise that does not.
std::string SampleArchive(size_t noise = 5000)
{
    // Starts with archive-like bytes, then 400 numbered report lines that deflate well, then noise
    // from a fixed seed.
    std::string archive = "TPF0\x10TrwPrintRepository";
    for (int i = 0; i < 400; ++i) {
        archive += "TrwPrintText line " + std::to_string(i) + " of the report\n";
    }
    return archive + RandomBytes(noise, 11);
}

// Seals archive from its start into a new memory stream and returns the envelope's bytes.
std::string Seal(
        std::string_view archive, std::string_view preview, bool compress, std::string_view full)
{
    TMemoryStream source;
    Load(source, archive);
    TMemoryStream envelope;
    WriteEnvelope(source, envelope, preview, compress, full);
    return Contents(envelope);
}

TEST(KeyRecord, ThreeDigitDataKey)
{
    // "123" becomes a length byte of 3 followed by the text, 4 bytes, which the string encryption
    // pads to one 8-byte block.
    const std::string record = EncodeKeyRecord("123", "secret");
    ASSERT_EQ(record.size(), 8U);
    EXPECT_EQ(
            TBlowfishCipher("secret").DecryptString(record),
            "\x03"
            "123");
    std::string text;
    ASSERT_TRUE(DecodeKeyRecord(record, "secret", text));
    EXPECT_EQ(text, "123");
    // ((m + 1) div 8 + 1) * 8 bytes for a text of m bytes.
    EXPECT_EQ(EncodeKeyRecord(std::string(7, 'x'), "k").size(), 16U);
    EXPECT_EQ(EncodeKeyRecord(std::string(246, 'x'), "k").size(), 248U);
}

TEST(KeyRecord, OnlyTheRightPasswordOpens)
{
    const std::string record = EncodeKeyRecord("1804289383", "right");
    std::string text = "unchanged";
    // Each failure leaves text as it was: a wrong or empty password, an empty record, and a record
    // shorter than one block.
    EXPECT_FALSE(DecodeKeyRecord(record, "wrong", text));
    EXPECT_FALSE(DecodeKeyRecord(record, "", text));
    EXPECT_FALSE(DecodeKeyRecord("", "right", text));
    EXPECT_FALSE(DecodeKeyRecord(record.substr(0, 7), "right", text));
    EXPECT_EQ(text, "unchanged");

    // Well padded, but the length byte does not fit, or there is no text at all.
    TBlowfishCipher cipher("right");
    // These decrypt with valid padding but hold no fitting text: a length of 5 with 2 bytes behind
    // it, a length of 0, and nothing at all.
    EXPECT_FALSE(DecodeKeyRecord(
            cipher.EncryptString("\x05"
                                 "ab"),
            "right",
            text));
    EXPECT_FALSE(DecodeKeyRecord(cipher.EncryptString(std::string(1, '\0')), "right", text));
    EXPECT_FALSE(DecodeKeyRecord(cipher.EncryptString(""), "right", text));
}

TEST(DataKey, DecimalWithinRange)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // Each of fifty draws must be decimal, with 1 to 10 digits, no leading zero unless the key
        // is "0", and at most 2147483646. More than 45 distinct keys shows that they vary.
        const std::string key = MakeDataKey();
        ASSERT_GE(key.size(), 1U);
        ASSERT_LE(key.size(), 10U);
        ASSERT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
        ASSERT_TRUE(key == "0" || key[0] != '0') << key;
        ASSERT_LE(std::stoll(key), 2147483646LL);
        seen.insert(key);
    }
    EXPECT_GT(seen.size(), 45U);
}

// One row of the access table: how the envelope is sealed, the password it is opened with, and
// what the security record must report.
struct TAccessCase
{
    const char* Name;
    const char* Preview;
    const char* Full;
    bool Compress;
    const char* OpenWith;
    // Expected: the level, or -1 for "Password is incorrect".
    int Level;
    const char* PreviewKnown;
    const char* FullKnown;
};

// Level 2 comes from the full password, from one password used for both, or from no encryption at
// all, where any password opens. Level 1 comes from the preview password, and then the full
// password stays unknown.
const TAccessCase kAccessCases[] = {
        {"one password", "same", "same", false, "same", 2, "same", "same"},
        {"one password, compressed", "same", "same", true, "same", 2, "same", "same"},
        {"two passwords, full", "view", "full", false, "full", 2, "view", "full"},
        {"two passwords, preview", "view", "full", true, "view", 1, "view", ""},
        {"two passwords, other", "view", "full", false, "other", -1, "", ""},
        {"two passwords, empty", "view", "full", false, "", -1, "", ""},
        {"preview only", "view", "", false, "view", 1, "view", ""},
        {"preview only, compressed", "view", "", true, "view", 1, "view", ""},
        {"preview only, other", "view", "", true, "full", -1, "", ""},
        {"compressed, no password", "", "", true, "", 2, "", ""},
        {"compressed, any password", "", "", true, "anything", 2, "", ""},
        {"short passwords", "ab", "c", false, "c", 2, "ab", "c"},
        {"long passwords",
         "0123456789abcdefghij",
         "a password of more than fifty-six bytes"
         " that the key schedule still cycles through",
         true,
         "0123456789abcdefghij",
         1,
         "0123456789abcdefghij",
         ""},
};

TEST(Envelope, AccessLevels)
{
    const std::string archive = SampleArchive();
    for (const auto& c : kAccessCases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream envelope;
        Load(envelope, Seal(archive, c.Preview, c.Compress, c.Full));
        TMemoryStream opened;
        // A refused password must leave the destination empty.
        if (c.Level < 0) {
            EXPECT_EQ(
                    ErrorOf([&] { OpenEnvelope(envelope, opened, c.OpenWith); }),
                    "Password is incorrect");
            EXPECT_EQ(opened.GetSize(), 0);
            continue;
        }
        const TrwRWASecurityRec security = OpenEnvelope(envelope, opened, c.OpenWith);
        EXPECT_EQ(Contents(opened), archive);
        EXPECT_EQ(security.Level, c.Level);
        EXPECT_EQ(security.Compressed, c.Compress);
        EXPECT_EQ(security.PreviewPassword, c.PreviewKnown);
        EXPECT_EQ(security.FullPassword, c.FullKnown);
    }
}

TEST(Envelope, Layout)
{
    const std::string archive = "TPF0 archive bytes";
    const std::string sealed = Seal(archive, "view", false, "full");
    // Flags 2 here: encrypted, not compressed.
    ASSERT_EQ(sealed.substr(0, 4), "RWS\x02");
    // Each key record is preceded by its length in one byte, so a record can be at most 255 bytes
    // long.
    const auto len1 = static_cast<uint8_t>(sealed[4]);
    const std::string previewRecord = sealed.substr(5, len1);
    const auto len2 = static_cast<uint8_t>(sealed[5 + len1]);
    const std::string fullRecord = sealed.substr(6 + len1, len2);
    std::string key;
    ASSERT_TRUE(DecodeKeyRecord(previewRecord, "view", key));
    // The data key's record follows the size rule of any key record: ((m + 1) div 8 + 1) * 8.
    EXPECT_EQ(len1, (key.size() + 1) / 8 * 8 + 8);
    std::string preview;
    ASSERT_TRUE(DecodeKeyRecord(fullRecord, "full", preview));
    // The full record reveals the preview password, which fits one block, so its length byte is 8.
    EXPECT_EQ(preview, "view");
    EXPECT_EQ(len2, 8);

    // The payload: the length, then the archive under the data key.
    TMemoryStream payload;
    Load(payload, sealed.substr(6 + len1 + len2));
    // 8 bytes of length, plus the 18-byte archive padded to 24.
    EXPECT_EQ(payload.GetSize(), 8 + 24);
    TMemoryStream plain;
    TBlowfishCipherFixed(key).DecryptStream(payload, plain);
    EXPECT_EQ(Contents(plain), archive);

    // Without a full-access password the full key record is empty.
    const std::string previewOnly = Seal(archive, "view", true, "");
    // Flags 3: encrypted and compressed. The full record's length byte is 0, and no record follows
    // it.
    EXPECT_EQ(previewOnly.substr(0, 4), "RWS\x03");
    EXPECT_EQ(previewOnly[5 + static_cast<uint8_t>(previewOnly[4])], '\0');

    // Every envelope has its own data key.
    EXPECT_NE(
            Seal(archive, "view", false, "full").substr(5 + len1 + 1), sealed.substr(5 + len1 + 1));
}

TEST(Envelope, PayloadOf4088Bytes)
{
    const std::string archive = RandomBytes(4088, 5);
    const std::string sealed = Seal(archive, "p", false, "");
    const size_t len1 = static_cast<uint8_t>(sealed[4]);
    // 4088 bytes fill 511 blocks exactly, so the payload is an 8-byte length and 4096 cipher
    // bytes, including one block of padding. The empty full record costs only its length byte.
    EXPECT_EQ(sealed.size(), 4 + 1 + len1 + 1 + 8 + 4096);
    TMemoryStream envelope;
    Load(envelope, sealed);
    TMemoryStream opened;
    OpenEnvelope(envelope, opened, "p");
    EXPECT_EQ(opened.GetSize(), 4088);
    EXPECT_EQ(Contents(opened), archive);
}

TEST(Envelope, WriterRefusals)
{
    const std::string archive = SampleArchive(10);

    struct TCase
    {
        const char* Name;
        std::string Source;
        std::string Preview;
        bool Compress;
        std::string Full;
        const char* Message;
    };

    // An existing envelope, encrypted or only compressed, is refused as a source. So is a request
    // with neither password nor compression, and a full password without a preview one, which
    // fails with the cipher's empty-key message.
    const TCase cases[] = {
            {"envelope again", Seal(archive, "", true, ""), "", true, "", "RWA stream error"},
            {"encrypted envelope again",
             Seal(archive, "a", false, "b"),
             "x",
             false,
             "",
             "RWA stream error"},
            {"nothing to do",
             archive,
             "",
             false,
             "",
             "An envelope needs a password or compression."},
            {"full password alone", archive, "", true, "full", "Key must not be empty."},
            {"preview password too long",
             archive,
             std::string(247, 'p'),
             false,
             "",
             "The preview-only password must not be longer than 246 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream source;
        Load(source, c.Source);
        TMemoryStream destination;
        Load(destination, "previous contents");
        EXPECT_EQ(
                ErrorOf([&] { WriteEnvelope(source, destination, c.Preview, c.Compress, c.Full); }),
                c.Message);
        // A refusal writes nothing, so the destination keeps its earlier bytes.
        EXPECT_EQ(Contents(destination), "previous contents");
    }
    // The longest preview password that fits a key record.
    const std::string longest(246, 'p');
    TMemoryStream envelope;
    Load(envelope, Seal(archive, longest, false, "full"));
    TMemoryStream opened;
    // 246 bytes give a 248-byte record, which fits, and the full password reveals the whole
    // preview password. At 247 the record would be ((247 + 1) div 8 + 1) * 8 = 256, one past what
    // its length byte can hold.
    EXPECT_EQ(OpenEnvelope(envelope, opened, longest).Level, 1);
    EXPECT_EQ(OpenEnvelope(envelope, opened, "full").PreviewPassword, longest);
}

TEST(Envelope, SourceFromItsPosition)
{
    TMemoryStream source;
    Load(source, "skipped|TPF0 the archive");
    // Position 8 skips "skipped|", and only the bytes from there on are sealed.
    source.SetPosition(8);
    TMemoryStream envelope;
    WriteEnvelope(source, envelope, "", true, "");
    TMemoryStream opened;
    OpenEnvelope(envelope, opened, "");
    EXPECT_EQ(Contents(opened), "TPF0 the archive");
}

TEST(Envelope, SameStreamBothWays)
{
    const std::string archive = SampleArchive();
    TMemoryStream stream;
    Load(stream, archive);
    // One stream may be both source and destination. ReadEnvelopeFlags then finds an envelope at
    // its start, and opening in place leaves exactly the archive.
    WriteEnvelope(stream, stream, "view", true, "full");
    stream.SetPosition(0);
    EXPECT_EQ(ReadEnvelopeFlags(stream), 3);
    const TrwRWASecurityRec security = OpenEnvelope(stream, stream, "full");
    EXPECT_EQ(security.Level, 2);
    EXPECT_EQ(Contents(stream), archive);

    Load(stream, archive);
    WriteEnvelope(stream, stream, "", true, "");
    // The compressed-only envelope also opens in place, with the empty password.
    OpenEnvelope(stream, stream, "");
    EXPECT_EQ(Contents(stream), archive);
}

TEST(Envelope, EmptyPayloadsStayEmpty)
{
    // Flags without the compressed and encrypted bits: the payload is the rest of the stream.
    TMemoryStream envelope;
    Load(envelope, "RWS\x04");
    TMemoryStream opened;
    OpenEnvelope(envelope, opened, "");
    // An envelope with nothing after its flags opens to nothing, not to its own four bytes.
    EXPECT_EQ(Contents(opened), "") << "not the envelope's own header";
    Load(envelope, "RWS\x04TPF0");
    OpenEnvelope(envelope, opened, "");
    EXPECT_EQ(Contents(opened), "TPF0");

    // Wrapping a stream positioned at its end wraps nothing, also in place.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "stored");
        TMemoryStream stream;
        Load(stream, SampleArchive(100));
        // From its end position the source offers no bytes, so in both modes the envelope opens to
        // an empty archive.
        stream.SetPosition(stream.GetSize());
        WriteEnvelope(stream, stream, "view", compress, "");
        TMemoryStream back;
        OpenEnvelope(stream, back, "view");
        EXPECT_EQ(Contents(back), "");
    }
}

TEST(Envelope, OpenToStream)
{
    const std::string archive = SampleArchive();
    TMemoryStream envelope;
    Load(envelope, Seal(archive, "view", true, ""));
    TrwRWASecurityRec security;
    // The archive comes back in a new stream rewound to 0, and security is filled through the
    // reference.
    auto opened = OpenEnvelopeToStream(envelope, "view", security);
    EXPECT_EQ(security.Level, 1);
    EXPECT_EQ(opened->GetPosition(), 0);
    EXPECT_EQ(opened->ReadBytes(opened->GetSize()), archive);
}

TEST(Envelope, ReaderRefusals)
{
    const std::string archive = SampleArchive(100);
    const std::string sealed = Seal(archive, "view", true, "full");
    const std::string compressedOnly = Seal(archive, "", true, "");
    std::string badPayload = compressedOnly;
    badPayload[4] = '\xFF'; // the first byte of the deflate stream: an invalid block type
    // The data key is random, so its record may be 8 or 16 bytes long.
    const size_t len1 = static_cast<uint8_t>(sealed[4]);
    // The magic, the preview length byte and record, the full length byte, and the 8-byte full
    // record holding "view".
    const size_t headerSize = 4 + 1 + len1 + 1 + 8;
    // A stated plaintext length beyond the ciphertext.
    std::string longLength = sealed;
    // Overwrites one byte inside the payload's 8-byte length field.
    longLength[headerSize + 6] = '\x01';

    struct TCase
    {
        const char* Name;
        std::string Source;
        const char* Message;
    };

    // Missing, short or zero-flagged headers and cut records give the stream error. A payload of
    // no blocks or of partial blocks gives the cipher's length error, and faulty deflate data
    // gives the compression error.
    const TCase cases[] = {
            {"empty", "", "RWA stream error"},
            {"short", "RWS", "RWA stream error"},
            {"flags 0", std::string("RWS\0TPF0", 8), "RWA stream error"},
            {"plain archive", archive, "RWA stream error"},
            {"no key records", "RWS\x02", "RWA stream error"},
            {"preview record cut short", sealed.substr(0, 10), "RWA stream error"},
            {"full record cut short", sealed.substr(0, headerSize - 4), "RWA stream error"},
            {"no payload",
             sealed.substr(0, headerSize),
             "Ciphertext length is not a multiple of 8."},
            {"payload cut",
             sealed.substr(0, sealed.size() - 3),
             "Ciphertext length is not a multiple of 8."},
            {"corrupt deflate", badPayload, "Compressed data is corrupt."},
            {"truncated deflate",
             compressedOnly.substr(0, compressedOnly.size() / 2),
             "Compressed data is corrupt."},
            {"length beyond the ciphertext",
             longLength,
             "Ciphertext is shorter than its stated plaintext length."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream source;
        Load(source, c.Source);
        TMemoryStream destination;
        Load(destination, "previous contents");
        destination.SetPosition(destination.GetSize());
        // The destination is positioned after its earlier bytes; every refusal must leave those
        // bytes unchanged and add none.
        EXPECT_EQ(ErrorOf([&] { OpenEnvelope(source, destination, "full"); }), c.Message);
        EXPECT_EQ(Contents(destination), "previous contents");
    }
}

TEST(Envelope, ChanceOpeningIsAWrongPassword)
{
    // "guess913" happens to open this key record, giving a text that is no data key.
    const std::string record = EncodeKeyRecord("1804289383", "view");
    std::string text;
    ASSERT_TRUE(DecodeKeyRecord(record, "guess913", text));
    // The record decodes to some other text, so DecodeKeyRecord alone cannot tell that this
    // password is wrong.
    ASSERT_NE(text, "1804289383");

    TMemoryStream envelope;
    // Built by hand: flags 2, the preview record under "view", an empty full record, then the
    // archive under the data key.
    envelope.WriteBytes("RWS\x02");
    envelope.WriteU8(static_cast<uint8_t>(record.size()));
    envelope.WriteBytes(record);
    envelope.WriteU8(0);
    TMemoryStream archive;
    Load(archive, "TPF0 archive");
    TBlowfishCipherFixed("1804289383").EncryptStream(archive, envelope);

    TMemoryStream opened;
    EXPECT_EQ(
            ErrorOf([&] { OpenEnvelope(envelope, opened, "guess913"); }), "Password is incorrect");
    EXPECT_EQ(opened.GetSize(), 0);
    EXPECT_EQ(OpenEnvelope(envelope, opened, "view").Level, 1);
    EXPECT_EQ(Contents(opened), "TPF0 archive");
}

TEST(Envelope, FlagsTest)
{
    TMemoryStream stream;
    for (const auto& [bytes, flags] : std::initializer_list<std::pair<std::string, int>>{
                 {"", 0},
                 {"RWS", 0},
                 {"RWS\x01", 1},
                 {"RWS\x03xyz", 3},
                 {"RWT\x01", 0},
                 {std::string("RWS\0", 4), 0}}) {
        Load(stream, bytes);
        // Any bytes other than "RWS" followed by a nonzero flags byte give 0, and the position is
        // back at 0 after each read.
        EXPECT_EQ(ReadEnvelopeFlags(stream), flags) << bytes;
        EXPECT_EQ(stream.GetPosition(), 0);
    }
}

TEST(SecurityRec, AccessLevels)
{
    using A = TrwSecuredAction;
    // Viewing actions are allowed at every level. The restricted ones are allowed only at level 0
    // or 2, so level 1 and level 7 refuse them.
    const A viewing[] = {A::saView, A::saPage, A::saZoom, A::saSearch};
    const A restricted[] = {
            A::saPrint, A::saPrinterSetup, A::saSave, A::saMark, A::saChangeSecurity};
    for (const uint8_t level : {0, 1, 2, 7}) {
        TrwRWASecurityRec security;
        security.Level = level;
        for (const A action : viewing) {
            EXPECT_TRUE(IsActionAllowed(security, action));
        }
        for (const A action : restricted) {
            EXPECT_EQ(IsActionAllowed(security, action), level == 0 || level == 2)
                    << int(level) << " " << int(action);
        }
    }
}

// ---- checks by an independent inflater and deflater ----------------------------------------

const char* kInflate = "import sys, zlib; d = open(sys.argv[1], 'rb').read(); "
                       "open(sys.argv[2], 'wb').write(zlib.decompress(d, -15))";
// Level 9 with -15 window bits makes Python write a raw deflate stream with no zlib header or
// checksum, the form kInflate reads back with -15.
const char* kDeflate = "import sys, zlib; c = zlib.compressobj(9, zlib.DEFLATED, -15); "
                       "d = open(sys.argv[1], 'rb').read(); "
                       "open(sys.argv[2], 'wb').write(c.compress(d) + c.flush())";

TEST(Envelope, PythonInflatesOurPayload)
{
    if (!test::HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    test::TTempDir dir;
    const std::string archive = SampleArchive(200000);

    // Compressed only: the payload follows the flags byte.
    const std::string sealed = Seal(archive, "", true, "");
    // A compressed-only envelope starts with "RWS" and the flags byte, so everything after its
    // first four bytes is the raw deflate stream.
    test::WriteFile(dir.Path("payload"), sealed.substr(4));
    ASSERT_EQ(
            test::Run(
                    std::string("python3 -c \"") + kInflate + "\" " + dir.Path("payload") + " "
                    + dir.Path("plain")),
            0);
    // Compared with EXPECT_TRUE, so a failure does not print the whole long archive.
    EXPECT_TRUE(test::ReadFile(dir.Path("plain")) == archive);
    // The text lines shrink enough for the envelope to be smaller than the archive despite the
    // noise.
    EXPECT_LT(sealed.size(), archive.size());

    // Compressed and encrypted: decrypt with the data key, then inflate independently.
    const std::string both = Seal(archive, "view", true, "");
    const size_t len1 = static_cast<uint8_t>(both[4]);
    std::string key;
    ASSERT_TRUE(DecodeKeyRecord(both.substr(5, len1), "view", key));
    TMemoryStream payload;
    Load(payload, both.substr(6 + len1));
    TMemoryStream deflated;
    // The fixed cipher strips the length prefix and the filler, leaving only the deflate stream.
    TBlowfishCipherFixed(key).DecryptStream(payload, deflated);
    test::WriteFile(dir.Path("payload2"), Contents(deflated));
    ASSERT_EQ(
            test::Run(
                    std::string("python3 -c \"") + kInflate + "\" " + dir.Path("payload2") + " "
                    + dir.Path("plain2")),
            0);
    EXPECT_TRUE(test::ReadFile(dir.Path("plain2")) == archive);
}

TEST(Envelope, OpensPayloadDeflatedByPython)
{
    if (!test::HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    test::TTempDir dir;
    const std::string archive = SampleArchive(70000);
    test::WriteFile(dir.Path("plain"), archive);
    ASSERT_EQ(
            test::Run(
                    std::string("python3 -c \"") + kDeflate + "\" " + dir.Path("plain") + " "
                    + dir.Path("deflated")),
            0);
    const std::string deflated = test::ReadFile(dir.Path("deflated"));

    // Unencrypted, and encrypted by hand with a data key under a preview password.
    TMemoryStream envelope;
    // Flags 1, compressed only: opening with no password gives full access.
    Load(envelope, "RWS\x01" + deflated);
    TMemoryStream opened;
    EXPECT_EQ(OpenEnvelope(envelope, opened, "").Level, 2);
    EXPECT_TRUE(Contents(opened) == archive);

    TMemoryStream handMade;
    handMade.WriteBytes("RWS\x03");
    // Any decimal text can serve as a data key here; "42" goes into the preview record under
    // "view", and the full record is left empty.
    const std::string record = EncodeKeyRecord("42", "view");
    handMade.WriteU8(static_cast<uint8_t>(record.size()));
    handMade.WriteBytes(record);
    handMade.WriteU8(0);
    TMemoryStream payload;
    Load(payload, deflated);
    TBlowfishCipherFixed("42").EncryptStream(payload, handMade);
    TMemoryStream opened2;
    // Level 1, with compression reported, and the stream Python deflated inflates back to the
    // archive.
    const TrwRWASecurityRec security = OpenEnvelope(handMade, opened2, "view");
    EXPECT_EQ(security.Level, 1);
    EXPECT_TRUE(security.Compressed);
    EXPECT_TRUE(Contents(opened2) == archive);
}

} // namespace
} // namespace dav
