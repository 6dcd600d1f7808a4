// PrintResult on a print service in memory: the sides a job prints (duplex sections, blank backs),
// what the page headers carry (paper, tray, duplex, orientation), offsets, layers, page ranges,
// marks, the raw PCL of first-version archives, and failures of archive and server.

#include "FakePrintService.h"
#include "PrintTestArchives.h"
#include "PwgPages.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/ProcessLock.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/PrintResult.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace dav {
namespace {

using test::ErrorOf;
using test::TFakePrintService;
using test::TPwgPage;
using test::TSection;

// Ink pixels of the raster row at page y (96-dpi units) of a 300-dpi page.
int32_t InkOnRow(const TPwgPage& page, int32_t y96)
{
    // Converts the 96-dpi unit to a 300-dpi raster row by multiplying before dividing, so only the
    // final result is truncated: y96 = 90 gives 27000 / 96 = 281.
    const auto y = static_cast<uint32_t>(y96 * 300 / 96);
    // This is the number of bytes per pixel. Only the first byte of each pixel is tested, so on a
    // multi-byte colour page only the first channel decides ink.
    const size_t step = page.Header.cupsBitsPerPixel / 8;
    const uint8_t* row = page.Pixels.data() + y * page.Header.cupsBytesPerLine;
    int32_t ink = 0;
    for (uint32_t x = 0; x < page.Header.cupsWidth; ++x) {
        // A byte below 128 counts as ink. The comparison yields 0 or 1, so each dark pixel adds
        // exactly one.
        ink += row[x * step] < 128;
    }
    return ink;
}

// How often what occurs in text.
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Searching again from at + 1, not from past the match, also counts overlapping matches: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The page number a SectionsArchive page shows: its box is 20 n units (62.5 n pixels) wide.
int32_t PageShown(const TPwgPage& page)
{
    // Row 90 falls inside the box, which spans 40 to 140, and above the page's text at 200.
    // Dividing the ink by 62.5 and adding 0.5 rounds to the nearest page number, so page 3's box
    // of about 187 pixels reads as 3. A blank side reads as 0.
    return static_cast<int32_t>(InkOnRow(page, 90) / 62.5 + 0.5);
}

// Each test gets its own fake service with two queues, "laser" (built with true) and "colour", and
// installs it as the global printer. Tests that change QueueList must call ResetGlobalPrinter
// again before the change is seen.
class PrintResultTest : public ::testing::Test
{
protected:
    // Registers the result model classes once for the whole suite, before any archive is read.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    PrintResultTest()
    {
        m_service->QueueList = {
                TFakePrintService::Laser("laser", true), TFakePrintService::Colour("colour")};
        ResetGlobalPrinter(m_service);
    }

    // Resets the global printer when each test ends, so queues and settings a test chose cannot
    // reach the next test.
    ~PrintResultTest() override { ResetGlobalPrinter(); }

    // Prints archive with job and answers the last job's document.
    std::string Print(const std::string& archive, TrwPrintJobInfoRec job)
    {
        // The stream is rewound after writing, so PrintResult reads the archive from its first
        // byte.
        TMemoryStream stream;
        stream.WriteBytes(archive);
        stream.SetPosition(0);
        PrintResult(stream, nullptr, &job);
        // Answers the empty string only when the service holds no job at all. If an earlier step
        // in the same test left a job, that job's bytes come back even when this print started
        // none.
        return m_service->Jobs.empty() ? std::string() : m_service->Jobs.back()->Bytes;
    }

    std::vector<TPwgPage> PrintPages(const std::string& archive, const TrwPrintJobInfoRec& job)
    {
        return test::ReadPwgPages(Print(archive, job));
    }

    // The baseline job: the laser queue, the given duplex mode, and PCL drawn as graphics. The
    // output therefore arrives as PWG raster pages that ReadPwgPages can decode.
    static TrwPrintJobInfoRec Job(uint8_t duplex = rdmDefault)
    {
        TrwPrintJobInfoRec job;
        job.PrinterName = "laser";
        job.DuplexingMode = duplex;
        job.PrintPCLAsGraphics = true;
        return job;
    }

    // Shared with the global printer, so the test sees each job it receives in Jobs and can
    // reshape QueueList or failure settings between prints.
    std::shared_ptr<TFakePrintService> m_service = std::make_shared<TFakePrintService>();
};

// The sections have 3 and 2 pages. In duplex the second section must begin on a front side, so a
// blank back follows page 3, giving six sides that read 1, 2, 3, blank, 4, 5.
TEST_F(PrintResultTest, DuplexSectionsStartOnFrontSides)
{
    const std::string archive = test::SectionsArchive({{3}, {2}});
    const auto duplex = PrintPages(archive, Job(rdmDuplex));
    ASSERT_EQ(duplex.size(), 6u);
    const std::vector<int32_t> shown{1, 2, 3, 0, 4, 5};
    for (size_t i = 0; i < duplex.size(); ++i) {
        EXPECT_EQ(PageShown(duplex[i]), shown[i]) << "side " << i + 1;
        EXPECT_EQ(duplex[i].Header.Duplex, CUPS_TRUE) << "side " << i + 1;
        EXPECT_EQ(duplex[i].Header.Tumble, CUPS_FALSE);
    }
    // The inserted back carries no ink anywhere, not merely no box on the sampled row.
    EXPECT_EQ(duplex[3].Ink(), 0);

    // Simplex wins over the pages' own duplexing flag.
    const std::string flagged = test::SectionsArchive({{3, true}, {2, true}});
    // An explicit simplex mode yields five sides despite the flag. With rdmDefault the flag alone
    // brings back the sixth, blank side.
    const auto simplex = PrintPages(flagged, Job(rdmSimplex));
    ASSERT_EQ(simplex.size(), 5u);
    for (size_t i = 0; i < simplex.size(); ++i) {
        EXPECT_EQ(PageShown(simplex[i]), static_cast<int32_t>(i) + 1);
        EXPECT_EQ(simplex[i].Header.Duplex, CUPS_FALSE);
    }
    // The pages' flag alone asks for duplex.
    EXPECT_EQ(PrintPages(flagged, Job(rdmDefault)).size(), 6u);
    // A printer without duplex prints five simplex sides even when asked.
    TrwPrintJobInfoRec colour = Job(rdmDuplex);
    // The colour queue lacks duplex, so rdmDuplex falls back to five one-sided sides with no blank
    // insert.
    colour.PrinterName = "colour";
    const auto plain = PrintPages(archive, colour);
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_EQ(plain[3].Header.Duplex, CUPS_FALSE);
}

TEST_F(PrintResultTest, AJobLeavesTheDriverDefaultsAsTheyWere)
{
    const std::string archive = test::SectionsArchive({{1}});
    // Duplex then simplex on the same printer each get what they ask, showing the first job's
    // choice is not left on the driver.
    EXPECT_EQ(PrintPages(archive, Job(rdmDuplex))[0].Header.Duplex, CUPS_TRUE);
    EXPECT_EQ(PrintPages(archive, Job(rdmSimplex))[0].Header.Duplex, CUPS_FALSE);
    // A driver that defaults to duplex keeps it, whatever the job asks.
    m_service->QueueList[0].Details.DefaultSides = print::TSides::sdTwoSidedLongEdge;
    // The queue now reports two-sided long edge as its default, and that default outlasts a
    // simplex request.
    ResetGlobalPrinter(m_service);
    EXPECT_EQ(PrintPages(archive, Job(rdmSimplex))[0].Header.Duplex, CUPS_TRUE);
}

TEST_F(PrintResultTest, TraysMapToMediaPositions)
{
    struct TCase
    {
        const char* ArchiveTray;
        const char* JobTray;
        uint32_t MediaPosition;
        bool ManualFeed;
    };

    // A tray named by the job takes precedence over the archive's tray, matched regardless of
    // case. An empty job tray falls back to the archive's run, and manual feed has no position of
    // its own.
    const TCase cases[] = {
            {"Tray 3 Letterhead", "", 1, false},
            {"Tray 3 Letterhead", "tray 1 (MULTIPURPOSE)", 3, false},
            {"", "Manual Feed", 0, true},
            {"Tray 1 (Multipurpose)", "Nowhere", 0, false}, // unknown: the source stays
    };
    for (const TCase& c : cases) {
        // Resetting before each case keeps a tray chosen by the previous case from carrying over.
        ResetGlobalPrinter(m_service);
        TrwPrintJobInfoRec job = Job();
        job.TrayName = c.JobTray;
        const auto pages = PrintPages(test::SectionsArchive({{1, false, c.ArchiveTray}}), job);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].Header.MediaPosition, c.MediaPosition) << c.ArchiveTray << c.JobTray;
        EXPECT_EQ(pages[0].Header.ManualFeed, c.ManualFeed ? CUPS_TRUE : CUPS_FALSE);
    }
}

TEST_F(PrintResultTest, PaperAndOrientation)
{
    // A custom size prints on letter: 612 x 792 points is 8.5 x 11 inches, and at 300 dpi that is
    // 2550 x 3300 pixels.
    const auto custom =
            PrintPages(test::SectionsArchive({{1, false, "", TrwPaperSize::psCustom}}), Job());
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].Header.PageSize[0], 612u);
    EXPECT_EQ(custom[0].Header.PageSize[1], 792u);
    EXPECT_EQ(custom[0].Header.cupsWidth, 2550u);
    EXPECT_EQ(custom[0].Header.cupsHeight, 3300u);
    // The device mode asked for 215.9 x 279.4 mm, and keeps it after the job.
    const print::TDeviceMode& mode = *GlobalPrinter().GetPrinterInfo().DeviceMode;
    // kPaperUser marks a user-defined size, whose dimensions sit in PaperWidth and PaperLength in
    // tenths of a millimetre.
    EXPECT_EQ(mode.PaperSize, print::kPaperUser);
    EXPECT_EQ(mode.PaperWidth, 2159);
    EXPECT_EQ(mode.PaperLength, 2794);

    const auto a4 = PrintPages(test::SectionsArchive({{1, false, "", TrwPaperSize::psA4}}), Job());
    // A4 comes out as 595 x 842 points, its 210 x 297 mm rounded to whole points.
    EXPECT_EQ(a4[0].Header.PageSize[0], 595u);
    EXPECT_EQ(a4[0].Header.PageSize[1], 842u);

    // Landscape: the raster is the sheet as it is fed, the content turned onto it.
    const auto turned = PrintPages(
            test::SectionsArchive(
                    {{1, false, "", TrwPaperSize::psLetter, TrwPaperOrientation::rpoLandscape}}),
            Job());
    ASSERT_EQ(turned.size(), 1u);
    // The turn is recorded as CUPS_ORIENT_90, while width and height stay the portrait sheet's
    // 2550 x 3300.
    EXPECT_EQ(turned[0].Header.Orientation, CUPS_ORIENT_90);
    EXPECT_EQ(turned[0].Header.cupsWidth, 2550u);
    EXPECT_EQ(turned[0].Header.cupsHeight, 3300u);
    // The box at the landscape page's top left lands at the sheet's bottom left.
    const std::vector<int32_t> box = turned[0].InkBox();
    // InkBox answers left, top, right and bottom, as the offsets test shows. The landscape top
    // margin becomes the sheet's left edge, 40 * 300 / 96 = 125 pixels.
    EXPECT_EQ(box[0], 125);        // 40 units from the top
    EXPECT_EQ(box[3], 3300 - 125); // 40 units from the left
}

TEST_F(PrintResultTest, OffsetsMoveTheInk)
{
    const std::string archive = test::SectionsArchive({{1}});
    const std::vector<int32_t> plain = PrintPages(archive, Job())[0].InkBox();
    TrwPrintJobInfoRec job = Job();
    // Offsets are in raster pixels: 50 shifts both the left and right edges right by 50, and -20
    // lifts the top by 20.
    job.PrinterHorizontalOffset = 50;
    job.PrinterVerticalOffset = -20;
    const std::vector<int32_t> moved = PrintPages(archive, job)[0].InkBox();
    EXPECT_EQ(moved[0], plain[0] + 50);
    EXPECT_EQ(moved[2], plain[2] + 50);
    EXPECT_EQ(moved[1], plain[1] - 20);
    EXPECT_EQ(plain[0], 125); // page (40, 40) is 125 pixels from the sheet's corner
    EXPECT_EQ(plain[1], 125);
}

TEST_F(PrintResultTest, LayersSelectWhatIsPrinted)
{
    const std::string archive = test::LayersArchive();
    auto boxes = [](const TPwgPage& page) {
        // Which of the three boxes (x = 100, 300, 500 units) have ink.
        std::string seen;
        // Rows and columns use the same 96-to-300 scaling: x = 150, 350, 550 give pixels 468,
        // 1093, 1718, all at the box centres.
        for (int32_t x : {150, 350, 550}) {
            // Row 150 lies inside all three boxes, which span 100 to 200; 45000 / 96 truncates to
            // 468.
            const auto y = 150u * 300 / 96;
            const auto px = static_cast<uint32_t>(x * 300 / 96);
            // Indexing by px alone reads one byte per pixel.
            seen += page.Pixels[y * page.Header.cupsBytesPerLine + px] < 128 ? '1' : '0';
        }
        return seen;
    };
    EXPECT_EQ(boxes(PrintPages(archive, Job())[0]), "110"); // layer 0 and the header's layer 1
    TrwPrintJobInfoRec job = Job();
    // Layers is a bit mask. Setting bit 2 adds the third box to the two layers printed anyway.
    job.Layers = 1u << 2;
    EXPECT_EQ(boxes(PrintPages(archive, job)[0]), "111");
}

TEST_F(PrintResultTest, PageRanges)
{
    const std::string archive = test::SectionsArchive({{3}, {2}});
    TrwPrintJobInfoRec job = Job();
    // A first page after the last is an empty range, and no job is started rather than an empty
    // one sent.
    job.FirstPage = 2;
    job.LastPage = 1;
    Print(archive, job);
    EXPECT_TRUE(m_service->Jobs.empty()); // no job at all

    job.FirstPage = 3;
    job.LastPage = 0;
    EXPECT_EQ(PrintPages(archive, job).size(), 5u); // both needed for a range: all pages

    job.FirstPage = 2;
    // Pages 2 to 4 span both sections. With no duplex no blank side is inserted, so three sides
    // read 2, 3, 4.
    job.LastPage = 4;
    const auto range = PrintPages(archive, job);
    ASSERT_EQ(range.size(), 3u);
    EXPECT_EQ(PageShown(range[0]), 2);
    EXPECT_EQ(PageShown(range[2]), 4);
}

TEST_F(PrintResultTest, WhatCannotBePrintedWhollyStartsNoJob)
{
    struct TCase
    {
        std::string Archive;
        int32_t FirstPage;
        int32_t LastPage;
        const char* Error;
    };

    // Each case fails before a job is sent: a range reaching past the 2-page result or below page
    // 1, a zero or negative resolution in the header, and a negative one on a run, reported for
    // its page.
    const TCase cases[] = {
            {test::SectionsArchive({{2}}),
             2,
             9,
             "Pages 2 to 9 are not all in the result: it has 2 page(s)"},
            {test::SectionsArchive({{2}}),
             -1,
             1,
             "Pages -1 to 1 are not all in the result: it has 2 page(s)"},
            {test::SectionsArchive({{1}}, 0),
             0,
             0,
             "The result declares 0 pixels per inch; it cannot be printed"},
            {test::SectionsArchive({{1}}, -96),
             0,
             0,
             "The result declares -96 pixels per inch; it cannot be printed"},
            {test::SectionsArchive(
                     {{1,
                       false,
                       "",
                       TrwPaperSize::psLetter,
                       TrwPaperOrientation::rpoPortrait,
                       -50}}),
             0,
             0,
             "Page 1 declares -50 pixels per inch; it cannot be printed"},
    };
    for (const TCase& c : cases) {
        TrwPrintJobInfoRec job = Job();
        job.FirstPage = c.FirstPage;
        job.LastPage = c.LastPage;
        // Counting jobs before each case shows the failed print added none. Printing() being false
        // shows the printer was not left mid-job.
        const size_t jobs = m_service->Jobs.size();
        EXPECT_EQ(ErrorOf([&] { Print(c.Archive, job); }), c.Error);
        EXPECT_EQ(m_service->Jobs.size(), jobs) << c.Error;
        EXPECT_FALSE(GlobalPrinter().Printing());
    }
}

TEST_F(PrintResultTest, ASecondJobOnAOneSidedPrinterStaysOneSided)
{
    // The viewer and the automation server print many jobs in one process.
    const std::string archive = test::SectionsArchive({{3}, {2}});
    TrwPrintJobInfoRec job = Job(rdmDuplex);
    job.PrinterName = "colour";
    // Two runs on the same one-sided queue show the first job leaves no duplex capability behind
    // for the second.
    for (int run = 1; run <= 2; ++run) {
        const auto sides = PrintPages(archive, job);
        ASSERT_EQ(sides.size(), 5u) << "job " << run;
        for (size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(PageShown(sides[i]), static_cast<int32_t>(i) + 1) << "job " << run;
            EXPECT_EQ(sides[i].Header.Duplex, CUPS_FALSE) << "job " << run;
        }
        // The request itself is one-sided, not only the raster headers.
        EXPECT_EQ(m_service->Jobs.back()->Request.Sides, print::TSides::sdOneSided);
        EXPECT_FALSE(GlobalPrinter().Capabilities().Duplex) << "after job " << run;
    }
}

TEST_F(PrintResultTest, ADriverThatDefaultsToDuplexGetsNoBlankBackSides)
{
    // With duplex as the driver default, sections are not padded with blank backs. Both the
    // default mode and an explicit duplex give five sides, all flagged duplex.
    m_service->QueueList[0].Details.DefaultSides = print::TSides::sdTwoSidedLongEdge;
    ResetGlobalPrinter(m_service);
    for (const uint8_t mode : {rdmDefault, rdmDuplex}) {
        const auto sides = PrintPages(test::SectionsArchive({{3}, {2}}), Job(mode));
        ASSERT_EQ(sides.size(), 5u) << int(mode);
        for (size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(PageShown(sides[i]), static_cast<int32_t>(i) + 1);
            EXPECT_EQ(sides[i].Header.Duplex, CUPS_TRUE);
        }
    }
}

TEST_F(PrintResultTest, TheDefaultPrinterKeepsWhatWasSetOnItAsANamedOneDoes)
{
    const std::string archive = test::SectionsArchive({{1}});
    // Empty, unknown and differently cased names all land on the default laser queue. Copies set
    // on the device mode after ApplyPrintJob are sent with that job.
    for (const char* name : {"", "nowhere", "laser", "LASER"}) {
        ResetGlobalPrinter(m_service);
        TrwPrintJobInfoRec job = Job();
        job.PrinterName = name;
        // ApplyPrintJob selects the printer first, so the device mode edited next is the one this
        // job uses.
        ApplyPrintJob(&job);
        print::TDeviceMode& mode = *GlobalPrinter().GetPrinterInfo().DeviceMode;
        mode.Fields |= print::dmCopies;
        mode.Copies = 3;
        Print(archive, job);
        EXPECT_EQ(m_service->Jobs.back()->Request.Queue, "laser") << name;
        EXPECT_EQ(m_service->Jobs.back()->Request.Copies, 3) << name;
    }
}

TEST_F(PrintResultTest, TheFirstSheetsSetupGoesAsJobAttributes)
{
    // Request attributes follow the first sheet. Duplex gives two-sided long edge, letter gives
    // its media name at 21590 x 27940 hundredths of a millimetre, and the tray name gives the
    // media source.
    TrwPrintJobInfoRec job = Job(rdmDuplex);
    job.TrayName = "Tray 3 Letterhead";
    job.PrintJobName = "Payroll";
    Print(test::SectionsArchive({{2, false, "", TrwPaperSize::psLetter}}), job);
    const print::TPrintJobRequest& laser = m_service->Jobs.back()->Request;
    EXPECT_EQ(laser.Title, "Payroll");
    EXPECT_EQ(laser.Sides, print::TSides::sdTwoSidedLongEdge);
    EXPECT_EQ(laser.Media.Name, "na_letter_8.5x11in"); // not the queue's A4
    EXPECT_EQ(laser.Media.Width, 21590);
    EXPECT_EQ(laser.Media.Length, 27940);
    EXPECT_EQ(laser.MediaSource, "tray-3");
    EXPECT_TRUE(laser.Monochrome);

    job = Job(rdmSimplex);
    job.PrinterName = "colour";
    // A4 is 21000 x 29700 hundredths of a millimetre. The colour queue gets no media source and is
    // not monochrome.
    Print(test::SectionsArchive({{1, false, "", TrwPaperSize::psA4}}), job);
    const print::TPrintJobRequest& colour = m_service->Jobs.back()->Request;
    EXPECT_EQ(colour.Sides, print::TSides::sdOneSided);
    EXPECT_EQ(colour.Media.Width, 21000);
    EXPECT_EQ(colour.Media.Length, 29700);
    EXPECT_EQ(colour.MediaSource, "");
    EXPECT_FALSE(colour.Monochrome);
}

TEST_F(PrintResultTest, RawPclBlankBackSidesCarryAWhiteDot)
{
    // The exact sequence expected on a blank back side in raw PCL output.
    const std::string dot = "\x1b*c1a1b1P\f";
    TrwPrintJobInfoRec job = Job(rdmDuplex);
    job.PrintPCLAsGraphics = false;
    const std::string archive = test::SectionsArchive({{3}, {2}});
    // Sections of 3 and 2 pages need one blank back, after page 3, so the sequence appears exactly
    // once. A simplex job needs none.
    const std::string duplex = Print(archive, job);
    EXPECT_EQ(m_service->Jobs.back()->Request.Format, print::kFormatRaw);
    EXPECT_EQ(Occurrences(duplex, dot), 1u); // the back of page 3
    EXPECT_EQ(Occurrences(duplex, "\x1b&l1S"), 1u);
    job.DuplexingMode = rdmSimplex;
    EXPECT_EQ(Occurrences(Print(archive, job), dot), 0u);
}

TEST_F(PrintResultTest, AWindowNeverWaitsForThePrintServer)
{
    // Lookups on the fake service are held until Release, so the test can act while the printer is
    // still unknown.
    test::THeldLookups held(*m_service);
    ResetGlobalPrinter(m_service);
    StartPrinterLookup();

    // What a window does while it opens a result of a group.
    GlobalJobInfo().PrintPCLAsGraphics = false;
    // ApplyPrintJob and the job-info edits below must return at once and be kept, even though no
    // printer is ready yet.
    TrwPrintJobInfoRec entry = Job();
    entry.PrinterName = "colour";
    entry.PrintJobName = "Group entry";
    ApplyPrintJob(&entry);
    GlobalJobInfo().Copies = 2;
    EXPECT_EQ(GlobalPrinterIfReady(), nullptr);
    TrwVirtualPage page;
    page.PrepareForPrinter();
    // Before the lookup answers, pages are laid out at 600 dpi; afterwards the chosen queue's 300
    // applies.
    EXPECT_EQ(page.DpiX, 600); // laid out for the placeholder meanwhile
    EXPECT_EQ(GlobalJobInfo().PrintJobName, "Group entry");

    held.Release();
    // GlobalPrinter now waits for the released lookup. Each recorded lookup must have run on a
    // thread other than this one.
    TrwPrinter& printer = GlobalPrinter();
    EXPECT_FALSE(held.Threads().empty());
    for (const std::thread::id& id : held.Threads()) {
        EXPECT_NE(id, std::this_thread::get_id()) << "a lookup on the window's thread";
    }
    // The printer chosen and the job edits made while the lookup was pending are all applied once
    // it finishes.
    EXPECT_EQ(printer.Printers()[static_cast<size_t>(printer.PrinterIndex())], "colour");
    EXPECT_EQ(printer.JobInfo().PrintJobName, "Group entry");
    EXPECT_EQ(printer.JobInfo().Copies, 2);
    page.PrepareForPrinter();
    EXPECT_EQ(page.DpiX, 300); // the colour printer's

    // Printing waits for the printer and selects as the record says.
    m_service->BeforeLookup = nullptr;
    Print(test::SectionsArchive({{1}}), entry);
    EXPECT_EQ(m_service->Jobs.back()->Request.Queue, "colour");
}

TEST_F(PrintResultTest, MarksOfAPageOnThatPageOnly)
{
    const std::string archive = test::SectionsArchive({{3}});
    TrwPrintMarks marks;
    TrwPrintMark& mark = marks.AddMark();
    // The mark with PageNum 2 lands on the second of three pages only.
    mark.PageNum = 2;
    mark.Left = 500;
    mark.Top = 500;
    mark.Width = 100;
    mark.Height = 60;
    TMemoryStream stream;
    stream.WriteBytes(archive);
    TrwPrintJobInfoRec job = Job();
    // markInk reads each pixel as three bytes, so the job goes to the colour queue.
    job.PrinterName = "colour";
    PrintResult(stream, &marks, &job);
    const auto pages = test::ReadPwgPages(m_service->Jobs.back()->Bytes);
    ASSERT_EQ(pages.size(), 3u);
    auto markInk = [](const TPwgPage& page) {
        int32_t magenta = 0;
        for (size_t i = 0; i < page.Pixels.size(); i += 3) {
            // A pixel counts as mark colour when red and blue are above 200 and green is below 60.
            // Black ink and white paper never meet this.
            magenta += page.Pixels[i] > 200 && page.Pixels[i + 1] < 60 && page.Pixels[i + 2] > 200;
        }
        return magenta;
    };
    EXPECT_EQ(markInk(pages[0]), 0);
    EXPECT_GT(markInk(pages[1]), 100);
    EXPECT_EQ(markInk(pages[2]), 0);
}

TEST_F(PrintResultTest, UnknownPrinterNamesPrintOnTheDefault)
{
    // The default moves to the colour queue, so names that match no queue are expected there.
    m_service->QueueList[1].Queue.IsDefault = true;
    m_service->QueueList[0].Queue.IsDefault = false;
    ResetGlobalPrinter(m_service);
    for (const char* name : {"", "nowhere"}) {
        TrwPrintJobInfoRec job = Job();
        job.PrinterName = name;
        Print(test::SectionsArchive({{1}}), job);
        EXPECT_EQ(m_service->Jobs.back()->Request.Queue, "colour") << name;
    }
    TrwPrintJobInfoRec job = Job();
    job.PrinterName = "LASER"; // names compare without regard to case
    job.PrintJobName = "Payroll";
    Print(test::SectionsArchive({{1}}), job);
    EXPECT_EQ(m_service->Jobs.back()->Request.Queue, "laser");
    EXPECT_EQ(m_service->Jobs.back()->Request.Title, "Payroll");
}

TEST_F(PrintResultTest, WithoutPrinterNothingPrints)
{
    // A service with no queues fails with a setup message even without job info.
    ResetGlobalPrinter(std::make_shared<TFakePrintService>());
    TMemoryStream stream;
    stream.WriteBytes(test::SectionsArchive({{1}}));
    EXPECT_EQ(
            ErrorOf([&] { PrintResult(stream, nullptr, nullptr); }),
            "Please set up a printer and restart the application");
}

TEST_F(PrintResultTest, AServerFailureCancelsTheJobAndReleasesTheLock)
{
    // The fake server stops accepting after 20000 bytes, partway through the ten pages, as printed
    // < 10 confirms.
    m_service->FailAfterBytes = 20000;
    TrwPrintJobInfoRec job = Job();
    const std::string archive = test::ManyPagesArchive(10);
    int32_t printed = 0;
    bool finished = false;
    TrwPrintProgress progress;
    progress.Printed = [&](int32_t, int32_t done, int32_t) {
        printed = done;
    };
    progress.Finished = [&] {
        finished = true;
    };
    TMemoryStream stream;
    stream.WriteBytes(archive);
    EXPECT_EQ(
            ErrorOf([&] { PrintResult(stream, nullptr, &job, progress); }),
            "The print server stopped receiving the job");
    // Even on failure, Finished runs, the job is cancelled rather than finished, and the printer
    // is no longer printing.
    EXPECT_TRUE(finished);
    EXPECT_LT(printed, 10);
    EXPECT_TRUE(m_service->Jobs.back()->Cancelled);
    EXPECT_FALSE(m_service->Jobs.back()->Finished);
    EXPECT_FALSE(GlobalPrinter().Printing());
    // Another thread can take the lock: the job let it go.
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    std::unique_lock<std::recursive_mutex> lock(ProcessLock(), std::try_to_lock);
                    return lock.owns_lock();
                }).get());

    // -1 turns failure off. The same archive then prints all ten pages, so nothing of the failed
    // job lingers.
    m_service->FailAfterBytes = -1;
    EXPECT_EQ(PrintPages(archive, job).size(), 10u);
}

TEST_F(PrintResultTest, FirstVersionPclGoesRawToAPclPrinter)
{
    const std::string archive = test::FirstVersionPclArchive();
    TrwPrintJobInfoRec job = Job();
    job.PrintPCLAsGraphics = false;
    const std::string pcl = Print(archive, job);
    // With PCL not drawn as graphics and a queue that takes PCL, the job is sent raw.
    EXPECT_EQ(m_service->Jobs.back()->Request.Format, print::kFormatRaw);
    const std::string font = test::PclFontData();
    auto count = [&](const std::string& what) {
        return Occurrences(pcl, what);
    };
    EXPECT_EQ(count(font), 1u);                               // downloaded once for the job
    EXPECT_EQ(count("\x1b&f1Y\x1b&f0X\x1b&f4X\x1b&l0E"), 1u); // the form as macro 1
    EXPECT_EQ(count("\x1b*v0O\x1b&f1Y\x1b&f3X"), 1u);
    // Placements scale to 300-dpi dots: x = 96 units gives 300, y = 480 gives 1500, and y = 600
    // gives 1875.
    EXPECT_EQ(count("\x1b(21002X\x1b*p300X\x1b*p1500YPCL TEXT ONE"), 1u);
    EXPECT_EQ(count("\x1b(21002X\x1b*p300X\x1b*p1875YPCL TEXT TWO"), 1u);
    EXPECT_EQ(count("\x1b(21002X\x1b*p300X\x1b*p1500YPAGE TWO"), 1u);
    // The raw job must end with exactly this sequence after its last page.
    const std::string end = "\x1b*c21002D\x1b*c2F\x1b&f7X\x1b*c1F\f\x1b"
                            "E";
    EXPECT_EQ(pcl.substr(pcl.size() - end.size()), end);
    // The drawn content went as raster graphics.
    EXPECT_GE(count("\x1b*r1A\x1b*b2M"), 2u);

    // As graphics, or on a printer without PCL, the same pages are drawn.
    job.PrintPCLAsGraphics = true;
    // Drawn as graphics, both pages come back as PWG raster.
    const auto drawn = test::ReadPwgPages(Print(archive, job));
    ASSERT_EQ(drawn.size(), 2u);
    int32_t textInk = 0;
    // Rows 480 to 519 cover the first PCL text, which is placed at 480 to 500.
    for (int32_t y = 480; y < 520; ++y) {
        textInk += InkOnRow(drawn[0], y);
    }
    EXPECT_GT(textInk, 200);                 // the PCL text
    // Row 292 is just past 3 inches (288 units), inside the 0.1-inch rule that reaches 297.6.
    EXPECT_GT(InkOnRow(drawn[0], 292), 500); // the form's rule, 3 inches down
    job.PrinterName = "colour";
    job.PrintPCLAsGraphics = false;
    // On the colour queue, PrintPCLAsGraphics false still yields PWG raster.
    EXPECT_EQ(test::ReadPwgPages(Print(archive, job)).size(), 2u);
    EXPECT_EQ(m_service->Jobs.back()->Request.Format, print::kFormatPwgRaster);
}

} // namespace
} // namespace dav
