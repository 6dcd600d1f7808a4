#include "PDFTestDocument.h"
#include "pdf/PDFFormat.h"
#include "pdf/RC4.h"
#include "pdf/TPDFSecurity.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

TEST(TPDFSecurity, PermissionFlagsFollowTheTable)
{
    EXPECT_EQ(TPDFSecurity::PermissionFlags(0, TPDFKeyLength::kl40), -64);
    EXPECT_EQ(TPDFSecurity::PermissionFlags(coPrint | coCopyInformation, TPDFKeyLength::kl40), -44);
    EXPECT_EQ(TPDFSecurity::PermissionFlags(0, TPDFKeyLength::kl128), -3904);
    EXPECT_EQ(
            TPDFSecurity::PermissionFlags(
                    coPrint | coModifyStructure | coCopyInformation | coModifyAnnotation,
                    TPDFKeyLength::kl128),
            static_cast<int32_t>(0xFFFFFFFCu));
}

TEST(TPDFSecurity, LongPasswordsCountByTheirFirst32Bytes)
{
    const std::string long33 = std::string(32, 'p') + "x";
    EXPECT_EQ(TPDFSecurity::PadPassword(long33), std::string(32, 'p'));
    EXPECT_EQ(TPDFSecurity::PadPassword("").size(), 32u);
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
    EXPECT_EQ(s.EncryptString("same text", 9), s.EncryptString("same text", 9));
    EXPECT_NE(s.EncryptString("same text", 9), s.EncryptString("same text", 10));
    EXPECT_EQ(s.EncryptString("", 9), "");
    EXPECT_EQ(s.ObjectKey(9).size(), 10u);
    EXPECT_EQ(TRC4(s.ObjectKey(9)).Process(s.EncryptString("same text", 9)), "same text");
    TPDFSecurity off;
    EXPECT_EQ(off.EncryptString("plain", 3), "plain");
}

struct TProtectionCase
{
    TPDFKeyLength keyLength;
    TPDFCtiptoOptions options;
    const char* owner;
    const char* user;
    const char* pdfinfo; // expected permissions text
};

void PrintTo(const TProtectionCase& c, std::ostream* os)
{
    *os << (c.keyLength == TPDFKeyLength::kl40 ? "40-bit" : "128-bit");
}

class PDFProtection : public testing::TestWithParam<TProtectionCase>
{};

TEST_P(PDFProtection, PeersOpenTheFileAndReportThePermissions)
{
    const TProtectionCase& c = GetParam();
    test::TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    d.SetProtectionEnabled(true);
    d.SetProtectionKeyLength(c.keyLength);
    d.SetProtectionOptions(c.options);
    d.SetOwnerPassword(c.owner);
    d.SetUserPassword(c.user);
    d.SetCompression(TCompressionType::ctFlate);
    d.DocumentInfo().Title = "Secret (title)\n";
    d.BeginDoc();
    TPDFPage& page = doc.Page();
    page.SetActiveFont("Helvetica", 0, 0, 12);
    page.BeginText();
    page.TextShowPt("Protected words", 72, 700, 0);
    page.EndText();
    const std::string bytes = doc.Finish();
    EXPECT_EQ(bytes.find("Secret"), std::string::npos);
    EXPECT_NE(
            bytes.find(
                    c.keyLength == TPDFKeyLength::kl40
                            ? "/Filter /Standard\r\n/V 1\r\n/R 2\r\n/P "
                            : "/Filter /Standard\r\n/V 2\r\n/R 3\r\n/Length 128\r\n/P "),
            std::string::npos);

    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const std::string opener = std::string(c.user).empty() ? "" : c.user;
    const auto userCheck = test::QpdfCheck(path, opener);
    EXPECT_TRUE(test::QpdfOk(userCheck)) << userCheck.Output;
    if (std::string(c.owner).size() > 0) {
        const auto ownerCheck = test::QpdfCheck(path, c.owner);
        EXPECT_TRUE(test::QpdfOk(ownerCheck)) << ownerCheck.Output;
        EXPECT_EQ(test::RunCommand("qpdf --check --password=wrong-one " + path).ExitCode, 2);
    }
    const std::string passwordArg = opener.empty() ? "" : "-upw " + opener + " ";
    const auto info = test::RunCommand("pdfinfo " + passwordArg + path);
    EXPECT_NE(info.Output.find(c.pdfinfo), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Title:           Secret (title)"), std::string::npos)
            << info.Output;
    const auto text = test::RunCommand("pdftotext " + passwordArg + path + " -");
    EXPECT_NE(text.Output.find("Protected words"), std::string::npos) << text.Output;
}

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

} // namespace
} // namespace dav
