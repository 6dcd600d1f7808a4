/*
 * Checks the automation layer piece by piece, without a bus. It covers how variant records become
 * integers, strings, layer masks and print job settings. It covers the report result group: its
 * format follows its entries, and its merge joins RWA archives by their copies or joins ASCII
 * texts. It also covers the version query, how print job copies are named and kept, and how start
 * switches are parsed. Group tests build in-memory streams with StreamOf and Archive and read
 * results back with Bytes and PageCount.
 */
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "TestErrors.h"
#include "TestFiles.h"
#include "app/AutomationRecords.h"
#include "app/PrintJobCopy.h"
#include "app/StartMode.h"
#include "app/TdaVivezevApp.h"
#include "app/TrwReportResultGroup.h"
#include "archive-builder/Examples.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dav::app {
namespace {

using test::ErrorOf;

// The error MergeGroup raises whenever the group's format is neither RWA nor ASCII, which includes
// an empty group and a group whose entries mix formats.
constexpr char kMergeMessage[] = "Group merge operation supports only RWA and ASCII formats";

// ---- record conversions ----------------------------------------------------------------------

TEST(AutomationRecords, IntegersFromEveryVariantKind)
{
    struct TCase
    {
        QVariant Value;
        int32_t Expected;
    };

    // Hex text is accepted with a "$" or "0x" prefix ("$1F" is 31, "0x10" is 16) and leading
    // blanks are skipped. Halves round to the even neighbour: "2.5" and 2.5 give 2, while "3.5"
    // gives 4. A true bool gives -1.
    const TCase cases[] = {
            {QVariant(), 0},
            {QVariant(7), 7},
            {QVariant(uint(9)), 9},
            {QVariant(qlonglong(-5)), -5},
            {QVariant(QString("12")), 12},
            {QVariant(QString("  -3")), -3},
            {QVariant(QString("$1F")), 31},
            {QVariant(QString("0x10")), 16},
            {QVariant(QString("2.5")), 2},
            {QVariant(QString("3.5")), 4},
            {QVariant(2.5), 2},
            {QVariant(true), -1},
            {QVariant(uchar(200)), 200},
    };
    for (const TCase& c : cases) {
        // The variant's text is streamed with the failure so a failing case names its input.
        EXPECT_EQ(VariantToInteger(c.Value), c.Expected) << c.Value.toString().toStdString();
    }
}

TEST(AutomationRecords, TextsThatAreNoNumbersFail)
{
    EXPECT_EQ(ErrorOf([] { VariantToInteger(QString("a")); }), "'a' is not a valid integer value");
    // 1 << 40 is 1099511627776, beyond the int32 range, so even a numeric variant fails, and the
    // message quotes the value as text.
    EXPECT_EQ(
            ErrorOf([] { VariantToInteger(QVariant(qlonglong(1) << 40)); }),
            "'1099511627776' is not a valid integer value");
    // Only the fact that a string list fails is checked, not the wording of the error.
    EXPECT_NE(ErrorOf([] { VariantToInteger(QVariant(QStringList{"1"})); }), "");
}

TEST(AutomationRecords, StringsFromVariants)
{
    EXPECT_EQ(VariantToString(QVariant()), "");
    EXPECT_EQ(VariantToString(QVariant(42)), "42");
    EXPECT_EQ(VariantToString(QVariant(1.5)), "1.5");
    // UTF-8 on the bus, the ANSI code page inside.
    EXPECT_EQ(VariantToString(QVariant(QString::fromUtf8("M\xC3\xBCller"))), "M\xFCller");
}

TEST(AutomationRecords, Layers)
{
    // Each listed number sets that bit: 0, 2 and 5 give 1 + 4 + 32 = 37, which is 0b100101.
    EXPECT_EQ(LayersFromText("0,2,5"), 0b100101u);
    EXPECT_EQ(LayersFromText(""), 0u);
    // A number past bit 31 is dropped without an error, so "1,40" keeps only bit 1; a non-number
    // still fails with VariantToInteger's message.
    EXPECT_EQ(LayersFromText("1,40"), 0b10u);
    EXPECT_EQ(LayersFromText("31"), 0x80000000u);
    EXPECT_EQ(ErrorOf([] { LayersFromText("1,a"); }), "'a' is not a valid integer value");
}

TEST(AutomationRecords, PrintJobInfo)
{
    // Numbers may arrive as text ("3" for OutBinNbr) and are converted like VariantToInteger's
    // inputs. The test expects DuplexingMode 0x101 to yield rdmDuplex together with
    // PrintPCLAsGraphics set.
    const TrwPrintJobInfoRec job = ConvertPrintJobInfo({
            {"PrintJobName", "Payroll"},
            {"PrinterName", "test-pcl"},
            {"TrayName", "Tray2"},
            {"OutBinNbr", "3"},
            {"DuplexingMode", 0x101},
            {"PrinterVerticalOffset", -4},
            {"PrinterHorizontalOffset", 50},
            {"FirstPage", 2},
            {"LastPage", 3},
            {"Layers", "0,2"},
            {"Copies", 2},
    });
    EXPECT_EQ(job.PrintJobName, "Payroll");
    EXPECT_EQ(job.PrinterName, "test-pcl");
    EXPECT_EQ(job.TrayName, "Tray2");
    EXPECT_EQ(job.OutBinNbr, 3);
    EXPECT_EQ(job.DuplexingMode, rdmDuplex);
    EXPECT_TRUE(job.PrintPCLAsGraphics);
    EXPECT_EQ(job.PrinterVerticalOffset, -4);
    EXPECT_EQ(job.PrinterHorizontalOffset, 50);
    EXPECT_EQ(job.FirstPage, 2);
    EXPECT_EQ(job.LastPage, 3);
    EXPECT_EQ(job.Layers, 0b101u);
    EXPECT_EQ(job.Copies, 2);

    // Missing fields are empty VARIANTs.
    const TrwPrintJobInfoRec empty = ConvertPrintJobInfo({});
    EXPECT_EQ(empty.PrintJobName, "");
    EXPECT_EQ(empty.Copies, 0);
    // PrintPCLAsGraphics is set even for the empty record, so it is set here without any
    // DuplexingMode.
    EXPECT_TRUE(empty.PrintPCLAsGraphics);

    // A field name the record does not know is an error even beside valid fields, and a bad value
    // fails with the integer message.
    EXPECT_EQ(
            ErrorOf([] {
                ConvertPrintJobInfo({{"Copies", 1}, {"Copys", 2}});
            }),
            "TrwPrintJobInfo has no field \"Copys\"");
    EXPECT_EQ(
            ErrorOf([] {
                ConvertPrintJobInfo({{"FirstPage", "one"}});
            }),
            "'one' is not a valid integer value");
}

// ---- the group -------------------------------------------------------------------------------

TComPtr<IStream> StreamOf(std::string_view bytes)
{
    // The holder gets the bytes and is rewound, so whoever reads it starts at the first byte.
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    holder->SetPosition(0);
    return holder->AsIStream();
}

std::string Archive(int32_t pages)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    // An archive with the given page count; the other three arguments are the same for every test.
    BuildTypicalArchive(holder->GetStream(), pages, 2, 3, 2);
    const int64_t size = holder->GetSize();
    // The whole archive is read back from position 0 into a string, which StreamOf can turn into a
    // stream again.
    std::string bytes(static_cast<size_t>(size), '\0');
    holder->SetPosition(0);
    holder->ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    return bytes;
}

QVariantMap ResultInfo(int format, const char* name = "r")
{
    return {{"Name", name}, {"FormatType", format}};
}

QVariantMap Job(int copies)
{
    return {{"Copies", copies}};
}

// Counts the pages of a merged archive by reading the virtual page header from the holder's
// stream.
int32_t PageCount(ICvDualStream& holder)
{
    TrwVirtualPage page;
    page.ReadHeader(holder.GetStream());
    return page.PageCount();
}

std::string Bytes(ICvDualStream& holder)
{
    // Rewinds first, so the result is the whole content whatever the current position; afterwards
    // the position is at the end.
    std::string bytes(static_cast<size_t>(holder.GetSize()), '\0');
    holder.SetPosition(0);
    holder.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

class GroupTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test. gtest builds the fixture anew for every test, so
    // each test starts with an empty m_group.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    TrwReportResultGroup m_group;
};

TEST_F(GroupTest, FormatFollowsTheEntries)
{
    // Two RWA entries give RWA. One entry of another format makes the group Unknown, and it stays
    // Unknown after more RWA entries until Clear resets it.
    m_group.Add(StreamOf("a"), ResultInfo(rwRRTRWA), Job(1));
    m_group.Add(StreamOf("b"), ResultInfo(rwRRTRWA), Job(1));
    EXPECT_EQ(m_group.GroupFormat(), rwRRTRWA);
    m_group.Add(StreamOf("c"), ResultInfo(rwRRTASCII), Job(1));
    EXPECT_EQ(m_group.GroupFormat(), rwRRTUnknown);
    m_group.Add(StreamOf("d"), ResultInfo(rwRRTRWA), Job(1));
    EXPECT_EQ(m_group.GroupFormat(), rwRRTUnknown);
    EXPECT_EQ(m_group.Count(), 4);
    m_group.Clear();
    EXPECT_EQ(m_group.Count(), 0);
    EXPECT_EQ(m_group.GroupFormat(), rwRRTUnknown);
    // The low byte of the format counts.
    m_group.Add(StreamOf("e"), ResultInfo(0x100 + rwRRTASCII), Job(1));
    EXPECT_EQ(m_group.GroupFormat(), rwRRTASCII);
}

TEST_F(GroupTest, EntryKeepsWhatItWasGiven)
{
    m_group.Add(
            StreamOf("x"),
            {{"Name", "Payroll"},
             {"FormatType", 2},
             {"SecuredMode", true},
             {"PreviewPwd", 12},
             {"PrintPwd", "p"}},
            {{"Copies", 3}, {"TrayName", "Tray1"}});
    // Numbers given for text fields are kept as text (PreviewPwd 12 becomes "12"), and Data holds
    // the bytes of the stream that was passed in.
    const TrwRWAInfoRec& entry = m_group.Items().at(0);
    EXPECT_EQ(entry.Name, "Payroll");
    EXPECT_TRUE(entry.SecuredMode);
    EXPECT_EQ(entry.PreviewPwd, "12");
    EXPECT_EQ(entry.PrintPwd, "p");
    EXPECT_EQ(entry.PrintJobInfo.Copies, 3);
    EXPECT_EQ(entry.PrintJobInfo.TrayName, "Tray1");
    ASSERT_TRUE(entry.Data);
    EXPECT_EQ(Bytes(*entry.Data), "x");
}

TEST_F(GroupTest, BadPrintJobKeepsTheEntryWithEmptySettings)
{
    m_group.Add(StreamOf("AB"), ResultInfo(rwRRTASCII), Job(1));
    // Add appends the entry before the print job record fails, and only then throws.
    EXPECT_EQ(
            ErrorOf([&] {
                m_group.Add(StreamOf("CD"), ResultInfo(rwRRTRWA, "bad"), {{"Layers", "a"}});
            }),
            "'a' is not a valid integer value");
    ASSERT_EQ(m_group.Count(), 2);
    // Not counted for the format, and its settings are empty.
    EXPECT_EQ(m_group.GroupFormat(), rwRRTASCII);
    EXPECT_EQ(m_group.Items()[1].Name, "bad");
    EXPECT_EQ(m_group.Items()[1].PrintJobInfo, EmptyPrintJobInfo());
    // A bad result record appends nothing.
    EXPECT_NE(ErrorOf([&] { m_group.Add(StreamOf("EF"), {{"Nmae", "x"}}, Job(1)); }), "");
    EXPECT_EQ(m_group.Count(), 2);
    // A null stream is refused with the COM-style message, and nothing is appended.
    EXPECT_EQ(ErrorOf([&] { m_group.Add({}, ResultInfo(2), Job(1)); }), "Interface not supported");
}

TEST_F(GroupTest, MergesArchivesWithTheirCopies)
{
    const std::string two = Archive(2);
    const std::string three = Archive(3);

    struct TCase
    {
        int FirstCopies;
        int SecondCopies;
        int32_t Pages; // 0: no result
    };

    // Pages follow the copies. Copies of 1 and 1 give 2 + 3 = 5. Copies of 1 and 0 give 2, because
    // an entry with no copies is left out. Copies of 2 and 1 give 2·2 + 3 = 7. Copies of 0 and 0
    // give no stream at all.
    for (const TCase& c : {TCase{1, 1, 5}, TCase{1, 0, 2}, TCase{2, 1, 7}, TCase{0, 0, 0}}) {
        m_group.Clear();
        m_group.Add(StreamOf(two), ResultInfo(rwRRTRWA), Job(c.FirstCopies));
        m_group.Add(StreamOf(three), ResultInfo(rwRRTRWA), Job(c.SecondCopies));
        TComPtr<ICvDualStream> merged = MergeGroup(m_group);
        if (c.Pages == 0) {
            EXPECT_FALSE(merged);
            continue;
        }
        ASSERT_TRUE(merged);
        // Positioned at its end.
        EXPECT_EQ(merged->GetPosition(), merged->GetSize());
        EXPECT_EQ(PageCount(*merged), c.Pages) << c.FirstCopies << " " << c.SecondCopies;
    }
    // The group is unchanged by merging.
    EXPECT_EQ(m_group.Count(), 2);
}

TEST_F(GroupTest, JoinsTexts)
{
    // Text entries are joined once each whatever their copies: 0 and 5 copies still give "AB" +
    // "CD", and the result stays positioned at its end, 4.
    m_group.Add(StreamOf("AB"), ResultInfo(rwRRTASCII), Job(0));
    m_group.Add(StreamOf("CD"), ResultInfo(rwRRTASCII), Job(5));
    TComPtr<ICvDualStream> merged = MergeGroup(m_group);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetPosition(), 4);
    EXPECT_EQ(Bytes(*merged), "ABCD");
}

TEST_F(GroupTest, RefusesOtherFormats)
{
    // Refused for an empty group, for mixed ASCII and RWA entries, again after Clear, and for a
    // single XML entry.
    EXPECT_EQ(ErrorOf([&] { MergeGroup(m_group); }), kMergeMessage);
    m_group.Add(StreamOf("AB"), ResultInfo(rwRRTASCII), Job(1));
    m_group.Add(StreamOf(Archive(2)), ResultInfo(rwRRTRWA), Job(1));
    EXPECT_EQ(ErrorOf([&] { MergeGroup(m_group); }), kMergeMessage);
    m_group.Clear();
    EXPECT_EQ(ErrorOf([&] { MergeGroup(m_group); }), kMergeMessage);
    m_group.Add(StreamOf("<?xml?>"), ResultInfo(rwRRTXML), Job(1));
    EXPECT_EQ(ErrorOf([&] { MergeGroup(m_group); }), kMergeMessage);
}

TEST_F(GroupTest, AnEntryThatIsNoArchiveFailsTheMerge)
{
    m_group.Add(StreamOf(Archive(2)), ResultInfo(rwRRTRWA), Job(1));
    m_group.Add(StreamOf("plain text, no archive"), ResultInfo(rwRRTRWA), Job(1));
    // One entry that does not parse as an archive fails the whole merge; only the fact that it
    // fails is checked.
    EXPECT_NE(ErrorOf([&] { MergeGroup(m_group); }), "");
    // The entries' streams are where they were.
    EXPECT_EQ(m_group.Items()[1].Data->GetPosition(), 0);
}

// ---- the application object ------------------------------------------------------------------

TEST(TdaVivezevApp, QueryInfo)
{
    // The key matches without regard to case, and the answer is "Version=" followed by the project
    // version and ".0". An unknown key gives an empty string.
    EXPECT_EQ(TdaVivezevApp::QueryInfo("VERSION"), "Version=" DAV_PROJECT_VERSION ".0");
    EXPECT_EQ(TdaVivezevApp::QueryInfo("version"), "Version=" DAV_PROJECT_VERSION ".0");
    EXPECT_EQ(TdaVivezevApp::QueryInfo("Name"), "");
}

// ---- copies of print jobs --------------------------------------------------------------------

TEST(PrintJobCopy, NameHasNoMinutes)
{
    // The name holds the two-digit year, the month, the day, the hour and the second, but not the
    // minute. tm_year 124 counts from 1900 and gives "24"; tm_mon 2 counts from 0 and gives "03";
    // then come "15", "14" and "07". These are followed by the first number padded to three digits
    // ("123", "005") and the second number unpadded ("4711", "0").
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(PrintJobCopyName(t, 123, 4711), "24031514071234711.rwa");
    EXPECT_EQ(
            PrintJobCopyName(t, 5, 0),
            "2403151407005"
            "0.rwa");
}

TEST(PrintJobCopy, KeepsTheWholeStreamWhenTheFolderExists)
{
    test::TTempDir dir;
    // The folder does not exist yet, and the first KeepPrintJobCopy call must not create it.
    const std::string folder = dir.Path("jobs/");
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer("0123456789", 10);
    holder->SetPosition(3);

    KeepPrintJobCopy(*holder, folder);
    EXPECT_FALSE(std::filesystem::exists(folder));

    std::filesystem::create_directory(folder);
    // Once the folder exists, each call writes one more file holding the whole stream from offset
    // 0, although the position is 3, and then puts the position back to 3.
    KeepPrintJobCopy(*holder, folder);
    KeepPrintJobCopy(*holder, folder);
    EXPECT_EQ(holder->GetPosition(), 3);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".rwa");
        EXPECT_EQ(test::ReadFile(entry.path().string()), "0123456789");
    }
    EXPECT_EQ(files, 2);
}

// ---- start modes -----------------------------------------------------------------------------

TEST(StartMode, Switches)
{
    struct TCase
    {
        std::vector<std::string> Params;
        TStartMode Mode;
        bool NoError;
    };

    // Switches start with "-" or "/" and match without regard to case. "--regserver" and
    // "-Embeddings" are not switches, so they mean a stand-alone start, as a file path does. The
    // cases expect NoError only for "/RegServer noerror"; "-UnregServer NOERROR" leaves it false.
    const TCase cases[] = {
            {{}, TStartMode::StandAlone, false},
            {{"/home/u/a.rwa"}, TStartMode::StandAlone, false},
            {{"-Embedding"}, TStartMode::Automation, false},
            {{"/AUTOMATION"}, TStartMode::Automation, false},
            {{"-regserver"}, TStartMode::RegServer, false},
            {{"/RegServer", "noerror"}, TStartMode::RegServer, true},
            {{"-UnregServer", "NOERROR"}, TStartMode::UnregServer, false},
            {{"--regserver"}, TStartMode::StandAlone, false},
            {{"-Embeddings"}, TStartMode::StandAlone, false},
    };
    for (const TCase& c : cases) {
        const TStartOptions options = ParseStartMode(c.Params);
        EXPECT_EQ(options.Mode, c.Mode) << (c.Params.empty() ? "" : c.Params[0]);
        EXPECT_EQ(options.NoError, c.NoError);
    }
}

} // namespace
} // namespace dav::app
