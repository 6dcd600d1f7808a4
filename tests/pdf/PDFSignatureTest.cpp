// Signed documents checked by poppler's pdfsig and OpenSSL, with keys made by openssl as users
// make them; and the key files a signature must refuse.

#include "PDFTestDocument.h"
#include "SecurityPeers.h"
#include "SigningKeys.h"
#include "pdf/PDFException.h"
#include "pdf/TPDFSigningKey.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dav {
namespace {

// One RSA key for the tests of this file, made once.
const test::TKeyFile& RsaKey()
{
    // Both are static, so the directory and the key file made in it live until the program ends,
    // and openssl makes this key only once for all tests; the password contains a space and a
    // non-ASCII character.
    static const test::TTempDir dir;
    static const test::TKeyFile key = test::MakeKeyFile(dir, "rsa", "p12 s\u00e9cret");
    return key;
}

// A row of the signing table: Encryption is empty for an unprotected file, OnePass goes to
// SetOnePass, and KeyType is the openssl key spec, where rsa:2048 reuses the shared key.
struct TSignedCase
{
    const char* Name;
    std::optional<TPDFKeyLength> Encryption;
    bool OnePass;
    const char* KeyType;
};

void PrintTo(const TSignedCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A document of two pages with text, signed with the key.
std::string SignedDocument(
        const std::shared_ptr<const TPDFSigningKey>& key,
        const TSignedCase& c,
        const TPDFSignatureInfo& info)
{
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    // Protected rows use the user password "reader", which the test passes to the peers; the
    // signature is set before BeginDoc.
    d.SetOnePass(c.OnePass);
    d.SetCompression(TCompressionType::ctFlate);
    if (c.Encryption) {
        d.SetProtectionEnabled(true);
        d.SetProtectionKeyLength(*c.Encryption);
        d.SetUserPassword("reader");
        d.SetOwnerPassword("owner");
        d.SetProtectionOptions(coPrint);
    }
    d.SetSignature(key, info);
    d.BeginDoc();
    for (int n = 1; n <= 2; ++n) {
        // BeginDoc already provides the first page, so NewPage starts only the second.
        if (n > 1) {
            d.NewPage();
        }
        TPDFPage& page = doc.Page();
        page.SetActiveFont("Helvetica", 0, 0, 12);
        page.BeginText();
        page.TextShowPt("Signed page " + std::to_string(n), 72, 700, 0);
        page.EndText();
    }
    return doc.Finish();
}

// The DER of the signature in /Contents, its zero padding dropped.
std::string SignatureBytes(const std::string& pdf)
{
    // 11 is the length of "/Contents <"; the hex up to the next '>' is turned into bytes two
    // digits at a time.
    const size_t start = pdf.find("/Contents <");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = pdf.find('>', start);
    std::string hex = pdf.substr(start + 11, end - start - 11);
    std::string der;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // DER says how long it is: a SEQUENCE with a long-form length.
    if (der.size() > 4 && static_cast<unsigned char>(der[1]) >= 0x81) {
        // A length byte of 0x81 or more is the long form, and its low 7 bits count the length
        // bytes. For 30 82 05 A1 that is 2 bytes and length 0x05A1 = 1441, so 2 + 2 + 1441 = 1445
        // bytes are kept and the zeros after them are dropped.
        const int lengthBytes = static_cast<unsigned char>(der[1]) & 0x7F;
        size_t length = 0;
        for (int i = 0; i < lengthBytes; ++i) {
            length = length * 256 + static_cast<unsigned char>(der[2 + static_cast<size_t>(i)]);
        }
        der.resize(std::min(der.size(), 2 + static_cast<size_t>(lengthBytes) + length));
    }
    return der;
}

class PDFSignature : public testing::TestWithParam<TSignedCase>
{};

TEST_P(PDFSignature, PdfsigFindsTheWholeDocumentSignedAndOneChangedByteBreaksIt)
{
    const TSignedCase& c = GetParam();
    test::TTempDir dir;
    // Only rsa:2048 reuses the shared key; the other kinds make a new file with password pw in
    // this test's directory.
    const test::TKeyFile keyFile = std::string(c.KeyType) == "rsa:2048"
                                           ? RsaKey()
                                           : test::MakeKeyFile(dir, "key", "pw", "", c.KeyType);
    // An empty path means openssl could not make the key, and its output says why.
    ASSERT_FALSE(keyFile.Path.empty()) << keyFile.Output;
    const auto key = TPDFSigningKey::Load(keyFile.Path, keyFile.Password);
    EXPECT_EQ(key->SignerName(), "Test Signer");
    TPDFSignatureInfo info;
    info.Reason = "Payroll \u2013 March";
    info.Location = "K\u00f6ln";
    info.ContactInfo = "payroll@example.com";
    const std::string pdf = SignedDocument(key, c, info);
    const std::string path = test::Save(dir, pdf);
    // Matches the user password that SignedDocument sets on protected rows.
    const std::string password = c.Encryption ? "reader" : "";

    const auto sig = test::Pdfsig(path, password);
    EXPECT_TRUE(test::SignatureValid(sig)) << sig.Output;
    EXPECT_NE(sig.Output.find("Signature Type: ETSI.CAdES.detached"), std::string::npos)
            << sig.Output;
    EXPECT_NE(sig.Output.find("Signer Certificate Common Name: Test Signer"), std::string::npos)
            << sig.Output;
    EXPECT_EQ(pdf.rfind("%PDF-1.7\r\n", 0), 0u);
    const auto opened = test::OpenWithPassword(dir, path, password, password);
    EXPECT_TRUE(test::OpenedByAll(opened)) << opened.Output;
    // The texts of the signature, as MuPDF decodes them.
    const auto texts = test::MutoolScript(
            dir,
            "var v = doc.getTrailer().Root.AcroForm.Fields[0].V;\n"
            "print(v.SubFilter + '|' + v.Reason.asString() + '|' + v.Location.asString() + '|'\n"
            "      + v.ContactInfo.asString());\n",
            path,
            password);
    EXPECT_NE(
            texts.Output.find(
                    "ETSI.CAdES.detached|Payroll \u2013 March|K\u00f6ln|payroll@example.com"),
            std::string::npos)
            << texts.Output;

    // PAdES B-B: content type, message digest and signing certificate v2 signed; no signing
    // time in the signature (the dictionary's /M holds it).
    test::WriteFile(dir / "signature.der", SignatureBytes(pdf));
    // openssl parses the extracted DER and prints its structure, where the signed attributes are
    // looked up by name; eContent ABSENT means the signature is detached.
    const auto cms = test::RunCommand(
            "openssl cms -cmsout -print -inform DER -in "
            + test::Quoted((dir / "signature.der").string()));
    ASSERT_EQ(cms.ExitCode, 0) << cms.Output;
    for (const char* attribute :
         {"contentType", "messageDigest", "id-smime-aa-signingCertificateV2"}) {
        EXPECT_NE(cms.Output.find(attribute), std::string::npos) << attribute << "\n" << cms.Output;
    }
    EXPECT_EQ(cms.Output.find("signingTime"), std::string::npos) << cms.Output;
    EXPECT_NE(cms.Output.find("eContent: <ABSENT>"), std::string::npos) << cms.Output;

    // One byte changed anywhere but in the signature itself breaks it: in the first page's
    // content and in the trailer after the signature.
    for (const size_t at : {pdf.find("stream\r\n") + 10, pdf.rfind("startxref") - 3}) {
        // Flipping the lowest bit keeps the file's length and layout, so pdfsig must still find
        // and check the signature but not call it valid. The first offset is two bytes into the
        // first stream's data; the second is three bytes before the last startxref.
        std::string changed = pdf;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        const std::string changedPath = test::Save(dir, changed, "changed.pdf");
        const auto broken = test::Pdfsig(changedPath, password);
        EXPECT_NE(broken.Output.find("Signature Validation:"), std::string::npos) << broken.Output;
        EXPECT_EQ(broken.Output.find("Signature is Valid."), std::string::npos) << at << "\n"
                                                                                << broken.Output;
    }
}

// The rows pair two-pass and one-pass writing, RSA and P-256 EC keys, and no protection, AES-256
// and 40-bit RC4.
INSTANTIATE_TEST_SUITE_P(
        Table,
        PDFSignature,
        testing::Values(
                TSignedCase{"Plain", std::nullopt, false, "rsa:2048"},
                TSignedCase{"OnePass", std::nullopt, true, "rsa:2048"},
                TSignedCase{"ECKey", std::nullopt, true, "ec -pkeyopt ec_paramgen_curve:P-256"},
                TSignedCase{"AES256", TPDFKeyLength::kl256, true, "rsa:2048"},
                TSignedCase{"RC4", TPDFKeyLength::kl40, false, "rsa:2048"}),
        [](const testing::TestParamInfo<TSignedCase>& param) { return param.param.Name; });

// One document object with one key writes two signed files; size and position are reset so each
// file starts at offset 0, and each file must verify and pass qpdf's check.
TEST(PDFSignature, OneDocumentObjectSignsFileAfterFile)
{
    const auto key = TPDFSigningKey::Load(RsaKey().Path, RsaKey().Password);
    test::TMemoryDocument doc;
    doc.Document.SetSignature(key);
    test::TTempDir dir;
    for (int i = 0; i < 2; ++i) {
        doc.Output.SetSize(0);
        doc.Output.SetPosition(0);
        doc.Document.BeginDoc();
        const std::string path = test::Save(dir, doc.Finish(), std::to_string(i) + ".pdf");
        const auto sig = test::Pdfsig(path);
        EXPECT_TRUE(test::SignatureValid(sig)) << i << "\n" << sig.Output;
        EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path))) << i;
    }
}

// ----- Key files that cannot sign ---------------------------------------------------------------

template <typename F>
std::string ErrorOf(F f)
{
    // Catches any std::exception and answers its message, or "" when f throws none.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Each key file either loads or fails with a message that names the reason and the file's path but
// never contains the password given.
TEST(TPDFSigningKey, KeyFilesThatCannotSignAreRefusedWithTheReason)
{
    test::TTempDir dir;
    const std::string password = "k\u00e9y-pass";

    struct TCase
    {
        const char* Name;
        test::TKeyFile File;
        std::string Given; // the password given
        std::string Error; // "" when the key loads
    };

    // Plain text for the "text" row; the file of the "missing" row is never made.
    test::WriteFile(dir / "text.p12", "not a key file at all");
    // The keys that load include a PKCS #12 file made with openssl's -legacy option and one
    // restricted to digital signatures; the wrong-password row gives the real password without its
    // last character.
    const std::vector<TCase> cases = {
            {"rsa", test::MakeKeyFile(dir, "rsa", password), password, ""},
            {"legacy",
             test::MakeKeyFile(dir, "legacy", password, "", "rsa:2048", "-legacy"),
             password,
             ""},
            {"digital signature usage",
             test::MakeKeyFile(dir, "ds", password, "-addext keyUsage=critical,digitalSignature"),
             password,
             ""},
            {"missing",
             {(dir / "missing.p12").string(), password, ""},
             password,
             "Cannot open file"},
            {"text",
             {(dir / "text.p12").string(), password, ""},
             password,
             "is not a PKCS #12 key file"},
            {"wrong password",
             test::MakeKeyFile(dir, "wrong", password),
             "k\u00e9y-pas",
             "Wrong password for the key file"},
            {"no private key",
             test::MakeKeyFile(dir, "nokey", password, "", "rsa:2048", "-nokeys"),
             password,
             "holds a certificate without its private key"},
            {"expired",
             test::MakeExpiredKeyFile(dir, password),
             password,
             "expired on 2020-01-02 00:00:00 UTC"},
            {"encipherment only",
             test::MakeKeyFile(dir, "ke", password, "-addext keyUsage=critical,keyEncipherment"),
             password,
             "is not meant for signing (its key usage"},
            {"server certificate",
             test::MakeKeyFile(dir, "tls", password, "-addext extendedKeyUsage=serverAuth"),
             password,
             "is not meant for signing documents"},
            {"ed25519",
             test::MakeKeyFile(dir, "ed", password, "", "ed25519"),
             password,
             "is of a kind PDF signatures do not use"},
    };
    for (const TCase& c : cases) {
        // SCOPED_TRACE adds the row's name to every failure inside the loop.
        SCOPED_TRACE(c.Name);
        // ASSERT ends the whole test if openssl could not make a key file.
        ASSERT_FALSE(c.File.Path.empty()) << c.File.Output;
        const std::string error = ErrorOf([&] { TPDFSigningKey::Load(c.File.Path, c.Given); });
        if (c.Error.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
            EXPECT_NE(error.find(c.File.Path), std::string::npos) << error;
            // The given password must not appear in the message, even when it is the wrong one.
            EXPECT_EQ(error.find(c.Given), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace dav
