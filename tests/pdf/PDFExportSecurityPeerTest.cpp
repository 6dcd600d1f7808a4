// --export-pdf with encryption and signatures, checked by qpdf, poppler (pdfinfo, pdftoppm,
// pdfsig) and MuPDF; and the bad input of those options: each a clear error, a non-zero exit,
// and no output file (an existing one untouched).

#include "ExportCommand.h"
#include "SecurityPeers.h"
#include "SigningKeys.h"
#include "pdf/PDFTextString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace dav {
namespace {

namespace fs = std::filesystem;
using test::kExamples;
using test::Program;
using test::Q;

// Counts the entries directly inside folder, without recursing. The bad-input test uses it to show
// that a failed run left neither an output file nor any temporary file beside it.
size_t Entries(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Password and key files of the tests, written once per test into its folder.
class TSecrets
{
public:
    // Builds a key file in Keys protected by a non-ASCII password. It then writes each secret to
    // its own file in Dir with a trailing newline, so the program must drop that line end when
    // reading. "lodz" holds a character the tests expect to lack a PDFDocEncoding code, "bell"
    // ends in a control character, and "wrongkeypass" is the key password with its accents
    // removed.
    TSecrets()
        : Key(test::MakeKeyFile(Keys, "signer", "p12 \u00e9t\u00e9"))
    {
        Write("user", "p\u00e4ssw\u00f6rd");
        Write("owner", "\u00d6wner \u2013 \u20ac");
        Write("lodz", "\u0141\u00f3d\u017a");
        Write("bell", "bell\a");
        Write("keypass", Key.Password);
        Write("wrongkeypass", "p12 ete");
    }

    // Returns the path of a named secret file already quoted by Q, ready to follow an option on
    // the command line.
    std::string File(const std::string& name) const { return Q(Dir / name); }

    test::TTempDir Dir;
    test::TTempDir Keys; // key files and what openssl leaves beside them
    // Key is initialised from Keys in the constructor's initialiser list. Members are built in
    // declaration order, so Keys must stay declared before Key.
    test::TKeyFile Key;

private:
    void Write(const std::string& name, const std::string& secret)
    {
        test::WriteFile(Dir / name, secret + "\n");
    }
};

// One protected export: the options added to the command, the revision text qpdf must print, and
// how the password is handed to the readers.
struct TEncryptionCase
{
    std::string Options;
    std::string Revision; // qpdf's "R = n"
    // When true, the second password given to OpenWithPassword is converted with
    // PDFDocEncodedPassword, because RC4 (revision 2) passwords are PDFDocEncoded bytes rather
    // than UTF-8.
    bool Rc4;
};

// Covers four cases: a user password alone; user and owner passwords with explicit aes256 and a
// permission; rc4, which must give R = 2; and permissions with no password, which is still
// encrypted at R = 6 and opens with the empty password.
TEST(ExportSecurityCommand, ProtectedExportsAreAES256UnlessRC4IsAsked)
{
    const TSecrets secrets;
    const std::string user = "p\u00e4ssw\u00f6rd";
    const std::vector<TEncryptionCase> cases = {
            {"--user-password-file " + secrets.File("user"), "R = 6", false},
            {"--user-password-file " + secrets.File("user") + " --owner-password-file "
                     + secrets.File("owner") + " --encryption aes256 --permissions print",
             "R = 6",
             false},
            {"--user-password-file " + secrets.File("user") + " --encryption rc4", "R = 2", true},
            {"--permissions print,copy", "R = 6", false}};
    test::TTempDir dir;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TEncryptionCase& c = cases[i];
        SCOPED_TRACE(c.Options);
        const fs::path pdf = dir / ("protected-" + std::to_string(i) + ".pdf");
        const auto run =
                Program("--export-pdf " + Q(kExamples / "payroll-register.rwa") + " -o " + Q(pdf)
                        + " " + c.Options);
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        // The permissions-only case has no user password, so qpdf gets no --password option and
        // the readers get the empty string.
        const bool hasUser = c.Options.find("--user-password-file") != std::string::npos;
        const std::string password = hasUser ? user : "";
        const auto shown = test::RunCommand(
                "qpdf --show-encryption "
                + (password.empty() ? "" : test::Quoted("--password=" + password) + " ") + Q(pdf));
        EXPECT_NE(shown.Output.find(c.Revision), std::string::npos) << shown.Output;
        const auto opened = test::OpenWithPassword(
                dir, pdf.string(), password, c.Rc4 ? PDFDocEncodedPassword(password) : password);
        EXPECT_TRUE(test::OpenedByAll(opened)) << opened.Output;
        // A wrong password must be refused by every reader; this is only checked when a user
        // password was set.
        if (hasUser) {
            EXPECT_TRUE(test::OpenedByNone(test::OpenWithPassword(dir, pdf.string(), "x", "x")));
        }
    }
}

// Name labels the trace, Options are appended to an otherwise valid export command, and Message is
// a substring the output must contain.
struct TBadInput
{
    std::string Name;
    std::string Options;
    std::string Message;
};

TEST(ExportSecurityCommand, BadInputIsAClearErrorAndLeavesNoFile)
{
    const TSecrets secrets;
    const test::TTempDir keys;
    // The trailing arguments shape each bad key file: "-nokeys" gives a certificate without its
    // key, and a critical keyUsage of keyEncipherment alone gives a key not meant for signing.
    const test::TKeyFile noKey = test::MakeKeyFile(keys, "nokey", "pw", "", "rsa:2048", "-nokeys");
    const test::TKeyFile expired = test::MakeExpiredKeyFile(keys, "pw");
    const test::TKeyFile encipherment =
            test::MakeKeyFile(keys, "ke", "pw", "-addext keyUsage=critical,keyEncipherment");
    // If building any key file failed, the test prints the tool output and stops rather than
    // report misleading error messages.
    ASSERT_FALSE(noKey.Path.empty() || expired.Path.empty() || encipherment.Path.empty())
            << noKey.Output << expired.Output << encipherment.Output;
    // pw is the password of the three bad keys. text.p12 is plain text with a key-file name, to
    // reach the "not a PKCS #12" error.
    test::WriteFile(keys / "pw", "pw\n");
    test::WriteFile(keys / "text.p12", "no key file\n");
    const std::string keyPassword = " --sign-password-file " + secrets.File("keypass");
    const std::string pw = " --sign-password-file " + Q(keys / "pw");
    // "unreadable key file" passes the keys folder itself as the key, and "missing key password
    // file" names a file that is never written.
    const std::vector<TBadInput> cases = {
            {"unknown cipher",
             "--user-password-file " + secrets.File("user") + " --encryption des",
             "Unknown --encryption value 'des' (aes256, rc4)"},
            {"cipher without protection", "--encryption rc4", "--encryption needs"},
            {"RC4 password without PDFDocEncoding",
             "--user-password-file " + secrets.File("lodz") + " --encryption rc4",
             "The password character \"\u017a\" (U+017A) has no PDFDocEncoding code"},
            {"AES password with a control character",
             "--owner-password-file " + secrets.File("bell"),
             "The password character U+0007 is not allowed"},
            {"missing key file",
             "--sign " + Q(keys / "missing.p12") + pw,
             "Cannot open file \"" + (keys / "missing.p12").string() + "\""},
            {"unreadable key file", "--sign " + Q(keys.Path()) + pw, "Not a regular file"},
            {"not a key file", "--sign " + Q(keys / "text.p12") + pw, "is not a PKCS #12 key file"},
            {"wrong key password",
             "--sign " + Q(secrets.Key.Path) + " --sign-password-file "
                     + secrets.File("wrongkeypass"),
             "Wrong password for the key file"},
            {"certificate without private key",
             "--sign " + Q(noKey.Path) + pw,
             "holds a certificate without its private key"},
            {"expired certificate", "--sign " + Q(expired.Path) + pw, "expired on 2020-01-02"},
            {"key not for signing",
             "--sign " + Q(encipherment.Path) + pw,
             "is not meant for signing"},
            {"key without its password file",
             "--sign " + Q(secrets.Key.Path),
             "--sign needs --sign-password-file"},
            {"missing key password file",
             "--sign " + Q(secrets.Key.Path) + " --sign-password-file " + Q(keys / "none"),
             "Cannot open file"},
            {"signature texts without a key", "--sign-reason Audit", "need --sign KEY.p12"}};
    const test::TTempDir dir;
    const fs::path out = dir / "out.pdf";
    for (const TBadInput& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs twice. Over an existing out.pdf, the file must keep its "older" contents;
        // with no file present, none may appear.
        for (const bool existing : {true, false}) {
            if (existing) {
                test::WriteFile(out, "older");
            } else {
                fs::remove(out);
            }
            const auto run =
                    Program("--export-pdf " + Q(kExamples / "payroll-register.rwa") + " -o "
                            + Q(out) + " " + c.Options);
            EXPECT_NE(run.ExitCode, 0);
            EXPECT_NE(run.Output.find(c.Message), std::string::npos) << run.Output;
            // No password ever reaches the terminal.
            for (const char* secret : {"p\u00e4ssw\u00f6rd", "p12 \u00e9t\u00e9", "p12 ete"}) {
                EXPECT_EQ(run.Output.find(secret), std::string::npos) << run.Output;
            }
            if (existing) {
                EXPECT_EQ(test::ReadFile(out), "older");
            } else {
                EXPECT_FALSE(fs::exists(out));
            }
            // The folder holds at most out.pdf, so a count of 1 or 0 also catches temporary files
            // left next to it.
            EXPECT_EQ(Entries(dir.Path()), existing ? 1u : 0u);
        }
    }
}

TEST(ExportSecurityCommand, SignedExportsAreValidForPdfsigEncryptedOrNot)
{
    const TSecrets secrets;
    ASSERT_FALSE(secrets.Key.Path.empty()) << secrets.Key.Output;
    const test::TTempDir dir;
    // The reason and location are non-ASCII and single-quoted for the shell, so both must survive
    // being written into the signature and read back.
    const std::string sign = "--sign " + Q(secrets.Key.Path) + " --sign-password-file "
                             + secrets.File("keypass")
                             + " --sign-reason 'Payroll \u2013 March' --sign-location 'K\u00f6ln'"
                               " --sign-contact payroll@example.com --compress";
    // Both runs write the same signed.pdf, the encrypted run replacing the plain one.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const fs::path pdf = dir / "signed.pdf";
        const auto run = Program(
                "--export-pdf " + Q(kExamples / "payroll-register.rwa") + " -o " + Q(pdf) + " "
                + sign + (encrypted ? " --user-password-file " + secrets.File("user") : ""));
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const std::string password = encrypted ? "p\u00e4ssw\u00f6rd" : "";
        const auto sig = test::Pdfsig(pdf.string(), password);
        EXPECT_TRUE(test::SignatureValid(sig)) << sig.Output;
        EXPECT_TRUE(
                test::OpenedByAll(test::OpenWithPassword(dir, pdf.string(), password, password)));
        // A script reads V, the signature value of the first AcroForm field, and prints Reason and
        // Location joined by '|'. It checks that both decode to the same Unicode, including in the
        // encrypted file.
        const auto texts = test::MutoolScript(
                dir,
                "var v = doc.getTrailer().Root.AcroForm.Fields[0].V;\n"
                "print(v.Reason.asString() + '|' + v.Location.asString());\n",
                pdf.string(),
                password);
        EXPECT_NE(texts.Output.find("Payroll \u2013 March|K\u00f6ln"), std::string::npos)
                << texts.Output;

        // Flips bit 0x20 of the byte a third of the way in (byte 10000 of a 30000-byte file) and
        // saves a copy beside the original. pdfsig must no longer report that copy as valid.
        std::string bytes = test::ReadFile(pdf);
        const size_t at = bytes.size() / 3;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        test::WriteFile(dir / "changed.pdf", bytes);
        const auto broken = test::Pdfsig((dir / "changed.pdf").string(), password);
        EXPECT_EQ(broken.Output.find("Signature is Valid."), std::string::npos) << broken.Output;
    }
}

// Each expected text is searched as a substring. The two example lines end in "\n", so each must
// close its line in the help output.
TEST(ExportSecurityCommand, HelpListsTheOptionsWithAnExampleEach)
{
    const auto help = Program("--help");
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* text :
         {"[--encryption aes256|rc4]",
          "[--sign KEY.p12 --sign-password-file F [--sign-reason T] [--sign-location T] "
          "[--sign-contact T]]",
          "examples:",
          "  qvDAVivezev --export-pdf payroll.rwa -o payroll.pdf --user-password-file pw.txt "
          "--encryption aes256\n",
          "--sign issuer.p12 --sign-password-file p12pw.txt --sign-reason \"Payroll 2026\" "
          "--sign-location Berlin --sign-contact payroll@example.com\n"}) {
        EXPECT_NE(help.Output.find(text), std::string::npos) << text << "\n" << help.Output;
    }
}

} // namespace
} // namespace dav
