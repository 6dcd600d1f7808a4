/*
 * Tests the writer's standard security handler and its text encodings, first by computing values
 * directly and then by writing protected documents and having qpdf, poppler's pdfinfo and
 * pdftotext, and MuPDF's mutool open them. ProtectedDocument builds the one-page document most
 * tests share; the key it can hand back, read right after BeginDoc, is compared with the key qpdf
 * derives. RC4 cases at 40 and 128 bits and AES-256 cases are table-driven, each row giving the
 * passwords, the granted options and the permission text pdfinfo must print. Password and
 * text-string conversions are checked on their own, including which characters are refused and how
 * the refusal names them. The information test switches the process-wide ANSI code page for each
 * case and restores it afterwards.
 */
#include "PDFTestDocument.h"
#include "QvClasses/CodePage.h"
#include "SecurityPeers.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/PDFPasswordHash.h"
#include "pdf/PDFTextString.h"
#include "pdf/RC4.h"
#include "pdf/SASLprep.h"
#include "pdf/TPDFSecurity.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

TEST(TPDFSecurity, PermissionFlagsFollowTheTable)
{
    // -64 sets every bit but the six lowest; granting print and copy adds their bits of value 4
    // and 16, so -64 + 4 + 16 = -44.
    EXPECT_EQ(TPDFSecurity::PermissionFlags(0, TPDFKeyLength::kl40), -64);
    EXPECT_EQ(TPDFSecurity::PermissionFlags(coPrint | coCopyInformation, TPDFKeyLength::kl40), -44);
    // At 128 bits the four bits of values 256 to 2048 also count as permissions, so with none
    // granted they are cleared too: -64 - 3840 = -3904.
    EXPECT_EQ(TPDFSecurity::PermissionFlags(0, TPDFKeyLength::kl128), -3904);
    // With all four options granted at 128 bits, every bit is set except the two lowest, which are
    // zero in every result here.
    EXPECT_EQ(
            TPDFSecurity::PermissionFlags(
                    coPrint | coModifyStructure | coCopyInformation | coModifyAnnotation,
                    TPDFKeyLength::kl128),
            static_cast<int32_t>(0xFFFFFFFCu));
}

TEST(TPDFSecurity, LongPasswordsCountByTheirFirst32Bytes)
{
    // One byte past the 32-byte limit; PadPassword keeps only the first 32, and an empty password
    // is padded out to the full 32.
    const std::string long33 = std::string(32, 'p') + "x";
    EXPECT_EQ(TPDFSecurity::PadPassword(long33), std::string(32, 'p'));
    EXPECT_EQ(TPDFSecurity::PadPassword("").size(), 32u);
    // Both handlers get the same user password, permissions and 16-byte identifier, so equal O
    // values and keys show that the 33rd byte of the owner password is ignored.
    TPDFSecurity a, b;
    a.Prepare(long33, "u", -64, TPDFKeyLength::kl40, std::string(16, '\1'), 1);
    b.Prepare(std::string(32, 'p'), "u", -64, TPDFKeyLength::kl40, std::string(16, '\1'), 1);
    EXPECT_EQ(a.OValue(), b.OValue());
    EXPECT_EQ(a.EncryptionKey(), b.EncryptionKey());
}

TEST(TPDFSecurity, StringsOfOneObjectRestartTheKeyStream)
{
    TPDFSecurity s;
    s.Prepare("owner", "user", -64, TPDFKeyLength::kl40, std::string(16, '\7'), 1);
    // Each call starts the RC4 stream afresh from the object's key, so the same text in the same
    // object encrypts the same; another object number gives another key and other bytes.
    EXPECT_EQ(s.EncryptString("same text", 9), s.EncryptString("same text", 9));
    EXPECT_NE(s.EncryptString("same text", 9), s.EncryptString("same text", 10));
    EXPECT_EQ(s.EncryptString("", 9), "");
    // The object key is the 5-byte file key of 40-bit RC4 plus 3 bytes of object number and 2 of
    // generation, hence 10 bytes.
    EXPECT_EQ(s.ObjectKey(9).size(), 10u);
    // Decrypting with plain RC4 under that key restores the text, so EncryptString applies nothing
    // beyond the key stream.
    EXPECT_EQ(TRC4(s.ObjectKey(9)).Process(s.EncryptString("same text", 9)), "same text");
    // A handler that was never prepared passes strings through unchanged.
    TPDFSecurity off;
    EXPECT_EQ(off.EncryptString("plain", 3), "plain");
}

// A one-page document with a title and a line of text, protected as asked; fileKey, when
// given, receives the document's key.
std::string ProtectedDocument(
        TPDFKeyLength keyLength,
        TPDFCtiptoOptions options,
        const std::string& owner,
        const std::string& user,
        std::string* fileKey = nullptr)
{
    // The title holds parentheses and a newline, which a PDF string must escape, and its word
    // Secret lets callers check that it never appears in the clear.
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    d.SetProtectionEnabled(true);
    d.SetProtectionKeyLength(keyLength);
    d.SetProtectionOptions(options);
    d.SetOwnerPassword(owner);
    d.SetUserPassword(user);
    d.SetCompression(TCompressionType::ctFlate);
    d.DocumentInfo().Title = "Secret (title)\n";
    d.BeginDoc();
    // The key is read between BeginDoc and Finish, because each BeginDoc gives the document a new
    // key, as TwoDocumentsInTurnGetTheirOwnKeys shows.
    if (fileKey != nullptr) {
        *fileKey = d.Security().EncryptionKey();
    }
    TPDFPage& page = doc.Page();
    page.SetActiveFont("Helvetica", 0, 0, 12);
    page.BeginText();
    page.TextShowPt("Protected words", 72, 700, 0);
    page.EndText();
    return doc.Finish();
}

// A row of the RC4 protection table; an empty owner or user string means that password is not set.
struct TProtectionCase
{
    TPDFKeyLength keyLength;
    TPDFCtiptoOptions options;
    const char* owner;
    const char* user;
    const char* pdfinfo; // expected permissions text
};

// gtest prints a failing row through this; only the key length is shown, and the row index in the
// test name tells rows apart.
void PrintTo(const TProtectionCase& c, std::ostream* os)
{
    *os << (c.keyLength == TPDFKeyLength::kl40 ? "40-bit" : "128-bit");
}

class PDFProtection : public testing::TestWithParam<TProtectionCase>
{};

TEST_P(PDFProtection, PeersOpenTheFileAndReportThePermissions)
{
    const TProtectionCase& c = GetParam();
    const std::string bytes = ProtectedDocument(c.keyLength, c.options, c.owner, c.user);
    // The title carries Secret, so finding it anywhere would mean the info dictionary was written
    // unencrypted.
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);
    // 40-bit keys must give the revision-2 dictionary, and 128-bit keys revision 3 with an
    // explicit /Length, each written in exactly this key order with CRLF line ends up to /P.
    EXPECT_NE(
            bytes.find(
                    c.keyLength == TPDFKeyLength::kl40
                            ? "/Filter /Standard\r\n/V 1\r\n/R 2\r\n/P "
                            : "/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P "),
            std::string::npos);

    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    // With an empty user password readers open the file without asking, so no password argument is
    // passed then.
    const std::string opener = std::string(c.user).empty() ? "" : c.user;
    const auto userCheck = test::QpdfCheck(path, opener);
    EXPECT_TRUE(test::QpdfOk(userCheck)) << userCheck.Output;
    // Rows without an owner password skip the owner and wrong-password checks; exit code 2 is
    // qpdf's code for errors, here failing to open with a wrong password.
    if (std::string(c.owner).size() > 0) {
        const auto ownerCheck = test::QpdfCheck(path, c.owner);
        EXPECT_TRUE(test::QpdfOk(ownerCheck)) << ownerCheck.Output;
        EXPECT_EQ(test::RunCommand("qpdf --check --password=wrong-one " + path).ExitCode, 2);
    }
    const std::string passwordArg = opener.empty() ? "" : "-upw " + opener + " ";
    // pdfinfo, given the user password, must report exactly the permissions the row grants, and
    // the decrypted title.
    const auto info = test::RunCommand("pdfinfo " + passwordArg + path);
    EXPECT_NE(info.Output.find(c.pdfinfo), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Title:           Secret (title)"), std::string::npos)
            << info.Output;
    // pdftotext writes to standard output because of the '-', so the decrypted page text can be
    // searched in Output.
    const auto text = test::RunCommand("pdftotext " + passwordArg + path + " -");
    EXPECT_NE(text.Output.find("Protected words"), std::string::npos) << text.Output;
}

// The rows cover both key lengths with and without passwords; each test is named by its key length
// and row index, for example Key128_3 for the last row.
INSTANTIATE_TEST_SUITE_P(
        Table,
        PDFProtection,
        testing::Values(
                TProtectionCase{
                        TPDFKeyLength::kl40,
                        coPrint | coCopyInformation,
                        "owner",
                        "user",
                        "print:yes copy:yes change:no addNotes:no"},
                TProtectionCase{
                        TPDFKeyLength::kl40, 0, "", "", "print:no copy:no change:no addNotes:no"},
                TProtectionCase{
                        TPDFKeyLength::kl128,
                        coModifyStructure | coModifyAnnotation,
                        "Owner-128",
                        "reader",
                        "print:no copy:no change:yes addNotes:yes"},
                TProtectionCase{
                        TPDFKeyLength::kl128,
                        coPrint,
                        "o",
                        "",
                        "print:yes copy:no change:no addNotes:no"}),
        [](const testing::TestParamInfo<TProtectionCase>& param) {
            return std::string(param.param.keyLength == TPDFKeyLength::kl40 ? "Key40_" : "Key128_")
                   + std::to_string(param.index);
        });

// ----- Text strings and passwords -------------------------------------------------------------

// The message of the TPDFException that f raises, or "" when it raises none.
template <typename F>
std::string PDFError(F f)
{
    // Only TPDFException is caught; any other exception leaves the lambda and fails the test.
    try {
        f();
    } catch (const TPDFException& e) {
        return e.what();
    }
    return {};
}

// Builds the expected UTF-16BE form: the FE FF byte-order mark, then each code unit high byte
// first. So u"A" gives FE FF 00 41, and a surrogate pair stays two units.
std::string Utf16BE(std::u16string_view text)
{
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// Characters that PDFDocEncoding has become its single bytes; a single character it lacks sends
// the whole string to UTF-16BE.
TEST(PDFTextString, PDFDocEncodingWhereItHoldsTheTextElseUTF16)
{
    // The first rows stay single-byte, including tab, CR and LF. The fallbacks are the no-break
    // space, whose Latin-1 code 0xA0 is the euro here, the soft hyphen, Cyrillic, a character
    // beyond the BMP written as a surrogate pair, and a bell control. The empty string stays
    // empty, without a byte-order mark.
    const struct
    {
        std::u16string Text;
        std::string Bytes;
    } cases[] = {
            {u"M\u00fcller \u2013 Q4 \u20ac", "M\xFCller \x85 Q4 \xA0"},
            {u"\u0152 \u017d \u2122 \u2022 \u2026 \u0141\u0142",
             "\x96 \x99 \x92 \x80 \x83 \x95\x9B"},
            {u"\u02c7\u02dc tab\tline\r\n", "\x19\x1F tab\tline\r\n"},
            {u"Q4\u00a02026", Utf16BE(u"Q4\u00a02026")},         // no-break space
            {u"soft\u00adhyphen", Utf16BE(u"soft\u00adhyphen")}, // undefined code 0xAD
            {u"\u041e\u0442\u0447\u0451\u0442", Utf16BE(u"\u041e\u0442\u0447\u0451\u0442")},
            {u"\U0001F511", "\xFE\xFF\xD8\x3D\xDD\x11"},
            {u"bell\u0007", Utf16BE(u"bell\u0007")},
            {u"", ""}};

    for (const auto& c : cases) {
        // The text is printed as UTF-8 on failure so the row can be found.
        EXPECT_EQ(PDFTextString(c.Text), c.Bytes) << Utf16ToUtf8(c.Text);
    }
}

// Characters that PDFDocEncoding holds map to its bytes; a refusal names the character it cannot
// hold and its code point, or reports input that is not UTF-8.
TEST(PDFDocEncodedPassword, LatinPasswordsBecomePDFDocEncodingOthersAreRefusedByName)
{
    // ä and ö keep their Latin-1 values, while the euro, the en dash and Œ take PDFDocEncoding's
    // own codes.
    EXPECT_EQ(PDFDocEncodedPassword("p\u00e4ssw\u00f6rd"), "p\xE4ssw\xF6rd");
    EXPECT_EQ(PDFDocEncodedPassword("\u20acuro\u2013\u0152"), "\xA0uro\x85\x96");
    EXPECT_EQ(PDFDocEncodedPassword(""), "");

    // In the first row Ł and ó are held, so only ź is named; the bell control is named by its code
    // point alone, and FF FE is not valid UTF-8.
    const struct
    {
        std::string Password;
        std::string Named;
    } refused[] = {
            {"\u0141\u00f3d\u017a", "\"\u017a\" (U+017A)"},
            {"key\U0001F511", "\"\U0001F511\" (U+1F511)"},
            {"bell\a", "character U+0007 "},
            {"\xFF\xFE", "not UTF-8"}};

    for (const auto& c : refused) {
        // Each refusal must raise a TPDFException whose message contains the named part.
        const std::string message = PDFError([&] { PDFDocEncodedPassword(c.Password); });
        EXPECT_NE(message.find(c.Named), std::string::npos) << message;
    }
}

// Characters mapped to nothing disappear and compatibility characters are NFKC-normalized;
// prohibited controls and mixed-direction strings are refused with messages that say why.
TEST(SASLprep, TheExamplesOfRFC4013)
{
    EXPECT_EQ(SASLprep("I\u00adX"), "IX");
    EXPECT_EQ(SASLprep("user"), "user");
    EXPECT_EQ(SASLprep("USER"), "USER");
    EXPECT_EQ(SASLprep("\u00aa"), "a");
    EXPECT_EQ(SASLprep("\u2168"), "IX");
    // The bell control is prohibited; an Arabic letter followed by a European digit breaks the
    // bidirectional rule.
    EXPECT_NE(PDFError([] { SASLprep("\u0007"); }).find("U+0007"), std::string::npos);
    EXPECT_NE(PDFError([] { SASLprep("\u0627\u0031"); }).find("right-to-left"), std::string::npos);
    // Non-ASCII spaces become spaces; composed and decomposed forms meet.
    EXPECT_EQ(SASLprep("a\u00a0b"), "a b");
    // An a followed by a combining diaeresis normalizes to the single composed ä.
    EXPECT_EQ(SASLprep("a\u0308"), "\u00e4");
    // A lone UTF-8 lead byte with no continuation byte is reported as not UTF-8.
    EXPECT_NE(PDFError([] { SASLprep("\xC3"); }).find("not UTF-8"), std::string::npos);
    // The handler takes at most 127 bytes.
    EXPECT_EQ(PrepareAES256Password(std::string(200, 'k')), std::string(127, 'k'));
}

// ----- AES-256 -----------------------------------------------------------------------------------

struct TAESCase
{
    // A row of the AES-256 table; Name becomes the test name, and Owner or User may be empty.
    const char* Name;
    const char* Owner;
    const char* User;
    TPDFCtiptoOptions Options;
    const char* Pdfinfo;  // pdfinfo's summary for the user
    const char* Printing; // qpdf's line for high-resolution printing
};

void PrintTo(const TAESCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PDFAES256Protection : public testing::TestWithParam<TAESCase>
{};

TEST_P(PDFAES256Protection, EveryReaderOpensItWithEitherPasswordAndNoneWithAWrongOne)
{
    const TAESCase& c = GetParam();
    std::string fileKey;
    const std::string bytes =
            ProtectedDocument(TPDFKeyLength::kl256, c.Options, c.Owner, c.User, &fileKey);
    // rfind from position 0 can match only at the start, so this checks the header and its
    // version.
    EXPECT_EQ(bytes.rfind("%PDF-1.7\r\n", 0), 0u);
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);
    EXPECT_EQ(bytes.find("Protected words"), std::string::npos);

    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const std::string user = c.User;
    // Without an owner password, the user password is used in its place for the owner checks
    // below.
    const std::string owner = *c.Owner != '\0' ? c.Owner : c.User;
    // qpdf prints the handler revision, the methods and the file key it derives from the user
    // password; that key must equal, in hex, the key the writer chose.
    const auto shown = test::RunCommand(
            "qpdf --show-encryption --show-encryption-key " + test::Quoted("--password=" + user)
            + " " + test::Quoted(path));
    // The printing line depends on whether the row grants coPrint.
    for (const std::string& line :
         {std::string("R = 6"),
          std::string("stream encryption method: AESv3"),
          std::string("string encryption method: AESv3"),
          std::string(c.Printing),
          "Encryption key = " + ToHex(fileKey)}) {
        EXPECT_NE(shown.Output.find(line), std::string::npos) << line << "\n" << shown.Output;
    }

    // Each reader must open the file with the user password, and again with the owner password
    // given through -opw.
    const test::TOpenedBy byUser = test::OpenWithPassword(dir, path, user, user);
    EXPECT_TRUE(test::OpenedByAll(byUser)) << byUser.Output;
    const test::TOpenedBy byOwner = test::OpenWithPassword(dir, path, owner, owner, "-opw");
    EXPECT_TRUE(test::OpenedByAll(byOwner)) << byOwner.Output;
    // With an empty user password anyone can open the file, so a wrong password is tried only when
    // a user password is set.
    if (!user.empty()) {
        const test::TOpenedBy wrong = test::OpenWithPassword(dir, path, "wrong", "wrong");
        EXPECT_TRUE(test::OpenedByNone(wrong)) << wrong.Output;
    }

    const std::string upw = user.empty() ? "" : "-upw " + test::Quoted(user) + " ";
    const auto info = test::RunCommand("pdfinfo " + upw + test::Quoted(path));
    EXPECT_NE(info.Output.find(std::string(c.Pdfinfo) + " algorithm:AES-256"), std::string::npos)
            << info.Output;
    EXPECT_NE(info.Output.find("Title:           Secret (title)"), std::string::npos)
            << info.Output;
    const auto text = test::RunCommand("pdftotext " + upw + test::Quoted(path) + " -");
    EXPECT_NE(text.Output.find("Protected words"), std::string::npos) << text.Output;
    // MuPDF must decrypt the title too, and name the handler as V5 R6 with 256-bit AES.
    const auto mutool = test::MutoolMetadata(dir, path, user);
    EXPECT_NE(mutool.Output.find("Title=Secret (title)"), std::string::npos) << mutool.Output;
    EXPECT_NE(mutool.Output.find("encryption=Standard V5 R6 256-bit AES"), std::string::npos)
            << mutool.Output;
}

// Rows: Latin owner and user passwords, an owner-only file, a user-only file in Cyrillic, and
// passwords beyond the BMP, each granting different options.
INSTANTIATE_TEST_SUITE_P(
        Table,
        PDFAES256Protection,
        testing::Values(
                TAESCase{
                        "Umlauts",
                        "\u00d6wner-Schl\u00fcssel",
                        "p\u00e4ssw\u00f6rd",
                        coPrint | coCopyInformation,
                        "print:yes copy:yes change:no addNotes:no",
                        "print high resolution: allowed"},
                TAESCase{
                        "NoUserPassword",
                        "owner",
                        "",
                        coModifyStructure | coModifyAnnotation,
                        "print:no copy:no change:yes addNotes:yes",
                        "print high resolution: not allowed"},
                TAESCase{
                        "UserOnlyCyrillic",
                        "",
                        "\u041f\u0430\u0440\u043e\u043b\u044c-\u00fc",
                        0,
                        "print:no copy:no change:no addNotes:no",
                        "print high resolution: not allowed"},
                TAESCase{
                        "BeyondTheBMP",
                        "\U0001F511 owner",
                        "user \u20ac",
                        coPrint,
                        "print:yes copy:no change:no addNotes:no",
                        "print high resolution: allowed"}),
        [](const testing::TestParamInfo<TAESCase>& param) { return param.param.Name; });

// One document object writes two files in turn; the second BeginDoc must make a new 32-byte key
// rather than keep the first file's key.
TEST(PDFAES256Protection, TwoDocumentsInTurnGetTheirOwnKeys)
{
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    d.SetProtectionEnabled(true);
    d.SetProtectionKeyLength(TPDFKeyLength::kl256);
    d.SetUserPassword("same");
    d.BeginDoc();
    const std::string first = d.Security().EncryptionKey();
    doc.Finish();
    // Emptying the output makes Finish return only the second file.
    doc.Output.SetSize(0);
    d.BeginDoc();
    EXPECT_EQ(d.Security().EncryptionKey().size(), 32u);
    EXPECT_NE(d.Security().EncryptionKey(), first);
    test::TTempDir dir;
    const std::string path = test::Save(dir, doc.Finish());
    // The second file must still open in every reader with the shared user password, so its key
    // matches its own encryption dictionary.
    EXPECT_TRUE(test::OpenedByAll(test::OpenWithPassword(dir, path, "same", "same")));
}

// ----- RC4 passwords beyond ASCII -------------------------------------------------------------

class PDFRC4Passwords : public testing::TestWithParam<TPDFKeyLength>
{};

// Names the RC4 instances by key length in the test names.
std::string KeyLengthName(const testing::TestParamInfo<TPDFKeyLength>& param)
{
    return param.param == TPDFKeyLength::kl40 ? "Key40" : "Key128";
}

TEST_P(PDFRC4Passwords, LatinPasswordsOpenTheFileInEveryReader)
{
    // Both passwords lie outside ASCII but inside PDFDocEncoding: Ö, en dash, euro, ä and ö.
    const std::string owner = "\u00d6wner\u2013\u20ac";
    const std::string user = "p\u00e4ssw\u00f6rd";
    const std::string bytes = ProtectedDocument(GetParam(), coPrint, owner, user);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    // poppler takes the password's bytes as given: a user types them in PDFDocEncoding.
    const auto byUser = test::OpenWithPassword(dir, path, user, PDFDocEncodedPassword(user));
    EXPECT_TRUE(test::OpenedByAll(byUser)) << byUser.Output;
    const auto byOwner =
            test::OpenWithPassword(dir, path, owner, PDFDocEncodedPassword(owner), "-opw");
    EXPECT_TRUE(test::OpenedByAll(byOwner)) << byOwner.Output;
    // "passwort" is close to the user password but must open in no reader.
    const auto wrong = test::OpenWithPassword(dir, path, "passwort", "passwort");
    EXPECT_TRUE(test::OpenedByNone(wrong)) << wrong.Output;
}

TEST_P(PDFRC4Passwords, APasswordPDFDocEncodingCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    // RC4 handlers take PDFDocEncoding passwords, so ź, which that encoding lacks, must stop
    // BeginDoc before anything is written.
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    d.SetProtectionEnabled(true);
    d.SetProtectionKeyLength(GetParam());
    d.SetOwnerPassword("owner");
    d.SetUserPassword("\u0141\u00f3d\u017a");
    const std::string message = PDFError([&] { d.BeginDoc(); });
    EXPECT_NE(message.find("\"\u017a\" (U+017A)"), std::string::npos) << message;
    // After the refusal the document is not active and the output is still empty.
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(doc.Output.GetSize(), 0);
    // CheckProtection reports the same refusal without starting a document.
    EXPECT_EQ(PDFError([&] { d.CheckProtection(); }), message);
    // AES-256 takes any Unicode password.
    d.SetProtectionKeyLength(TPDFKeyLength::kl256);
    EXPECT_EQ(PDFError([&] { d.CheckProtection(); }), "");
}

INSTANTIATE_TEST_SUITE_P(
        KeyLengths,
        PDFRC4Passwords,
        testing::Values(TPDFKeyLength::kl40, TPDFKeyLength::kl128),
        KeyLengthName);

// ----- Information texts ------------------------------------------------------------------------

struct TInfoCase
{
    // Title holds the bytes in CodePage, Shown the UTF-8 a reader must display, and Utf16 whether
    // the unencrypted file must hold the title as UTF-16BE rather than PDFDocEncoding.
    int CodePage;
    std::string Title; // in the code page
    std::string Shown; // UTF-8
    bool Utf16;
};

TEST(PDFDocumentInformation, TextsReachReadersAsWrittenEncryptedOrNot)
{
    // The no-break space row and the Cyrillic row cannot be held in PDFDocEncoding and must be
    // written as UTF-16BE; the other two map to it.
    const TInfoCase cases[] = {
            {1252, "M\xFCller \x96 Q4 \x80", "M\u00fcller \u2013 Q4 \u20ac", false},
            {1252, "\x8C \x8E \x99", "\u0152 \u017d \u2122", false},
            {1252,
             "Q4\xA0"
             "2026",
             "Q4\u00a02026",
             true},
            {1251,
             "\xCE\xF2\xF7\xB8\xF2 \x96 \x88",
             "\u041e\u0442\u0447\u0451\u0442 \u2013 \u20ac",
             true}};
    // The process's code page is saved so it can be restored after each document, before any
    // expectation runs.
    const int codePage = AnsiCodePage();
    test::TTempDir dir;
    // Each row is written unencrypted, with 40-bit RC4 and with AES-256, all without passwords, so
    // the readers open the files without asking.
    for (const auto keyLength :
         {std::optional<TPDFKeyLength>(),
          std::optional(TPDFKeyLength::kl40),
          std::optional(TPDFKeyLength::kl256)}) {
        for (const TInfoCase& c : cases) {
            // The code page is changed only while the document converts its info texts; nothing
            // between here and the restore can return early.
            SetAnsiCodePage(c.CodePage);
            test::TMemoryDocument doc;
            TPDFDocument& d = doc.Document;
            d.DocumentInfo().Title = c.Title;
            d.DocumentInfo().Author = c.Title;
            if (keyLength) {
                d.SetProtectionEnabled(true);
                d.SetProtectionKeyLength(*keyLength);
            }
            d.BeginDoc();
            const std::string bytes = doc.Finish();
            SetAnsiCodePage(codePage);
            // The title's bytes can be checked only in the unencrypted file; encrypted files are
            // checked through the readers alone.
            if (!keyLength) {
                const std::string title = c.Utf16 ? Utf16BE(Utf8ToUtf16(c.Shown))
                                                  : PDFTextString(Utf8ToUtf16(c.Shown));
                EXPECT_NE(bytes.find("/Title (" + EscapePDFString(title) + ")"), std::string::npos)
                        << c.Shown;
            }
            // Every case saves to out.pdf in the same directory, overwriting the previous file.
            const std::string path = test::Save(dir, bytes);
            const auto info = test::RunCommand("pdfinfo " + test::Quoted(path));
            EXPECT_NE(info.Output.find("Title:           " + c.Shown + "\n"), std::string::npos)
                    << info.Output;
            EXPECT_NE(info.Output.find("Author:          " + c.Shown + "\n"), std::string::npos)
                    << info.Output;
            const auto mutool = test::MutoolMetadata(dir, path);
            EXPECT_NE(mutool.Output.find("Title=" + c.Shown + "\n"), std::string::npos)
                    << mutool.Output;
            EXPECT_NE(mutool.Output.find("Author=" + c.Shown + "\n"), std::string::npos)
                    << mutool.Output;
        }
    }
}

} // namespace
} // namespace dav
