// Printing through a real cupsd of our own (a private configuration, a private socket, the
// capture backend): the queues as the print service reads them, jobs from the program's --print
// read back byte by byte (PWG raster with CUPS's raster reader, PCL with our own interpreter) with
// the job attributes the server took, a driverless queue in front of an IPP printer reached
// through a server on a loopback port, and the faults: no server, no queue, a queue that refuses
// the format, a printer removed, a server stopped or held still in the middle of a job, and a
// server that accepts connections and never answers.

#include "CupsIppPrinter.h"
#include "CupsStalledServer.h"
#include "CupsTestServer.h"
#include "PrintTestArchives.h"
#include "PwgPages.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/PrintResult.h"
#include "TestErrors.h"
#include "TestFiles.h"
#include "platform/gdi/PictureDecoder.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/print/PrintService.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn is handed this process's environment, so variables the tests set with setenv
// beforehand, such as CUPS_SERVER and TMPDIR, reach the program.
extern char** environ;

namespace dav {
namespace {

namespace fs = std::filesystem;
using test::TCupsTestServer;
using test::TPwgPage;

// What one run of the program left behind, filled by RunProgram after the child has been reaped.
struct TRun
{
    // Stays -1 when the spawn fails or the child ends by a signal, including the SIGKILL sent on
    // timeout.
    int Exit = -1;
    std::string Out;
    std::string Err;
    // Wall time from just before the spawn until the child is reaped, so time spent in the
    // whileRunning callback counts too.
    double Seconds = 0;
};

// Runs the program with args; its output goes to files in dir. Killed after timeout seconds.
TRun RunProgram(
        const std::vector<std::string>& args,
        const test::TTempDir& dir,
        double timeout = 120,
        const std::function<void(pid_t)>& whileRunning = {})
{
    // Output goes to files rather than pipes, so there is no pipe buffer that the parent would
    // have to drain while it only polls for the exit; both files are read once the child is gone.
    const std::string out = dir.Path("out.txt");
    const std::string err = dir.Path("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are opened in the child; O_TRUNC makes a later run in the same directory
    // replace the earlier run's output.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv[0] is the program path itself, and the caller's arguments follow it.
    std::vector<std::string> argv{DAV_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // posix_spawn wants mutable char pointers ending in a null entry; they point into argv's
    // strings, which live until the function returns.
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    TRun run;
    // On a failed spawn the default TRun comes back: Exit -1, empty Out and Err, Seconds 0.
    if (posix_spawn(&pid, DAV_PROGRAM, &actions, nullptr, raw.data(), environ) != 0) {
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The callback runs on this thread before polling starts, so polling and the timeout check
    // begin only after it returns, while the deadline still counts from start.
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    // Polls every 10 ms. Once timeout seconds have passed, the child is killed and reaped with a
    // blocking wait, so status reports a signal and Exit ends as -1.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeout)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Out and Err are read even after a kill, so whatever the program wrote before that is still
    // available to the assertions' messages.
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = test::ReadFile(out);
    run.Err = test::ReadFile(err);
    return run;
}

// The job id the program reports ("... as job N").
int32_t JobIdOf(const TRun& run)
{
    // rfind takes the last "as job " in stdout, and stoi reads the digits after its 7 characters;
    // for "printed as job 12\n" the result is 12. With no match it answers 0, which callers reject
    // through EXPECT_GT(id, 0).
    const size_t at = run.Out.rfind("as job ");
    return at == std::string::npos ? 0 : std::stoi(run.Out.substr(at + 7));
}

// Our PCL interpreter draws a page: it models neither printer macros nor a duplex unit, so the
// macro commands (ESC & f) and the sides command (ESC & l # S) are taken out first; a macro that
// is defined and then called at once draws what its body draws. Data of commands that carry data
// (ESC ... # W) is passed over untouched.
std::string WithoutMacrosAndSides(const std::string& pcl)
{
    // Bytes outside escape sequences are copied as they are; each sequence is either copied whole
    // or dropped whole.
    std::string out;
    size_t i = 0;
    while (i < pcl.size()) {
        // Only ESC followed by a byte from 33 to 47 ('!' to '/') opens a parameterised command;
        // two-byte commands such as ESC E fall through here and are copied byte by byte.
        if (pcl[i] != '\x1b' || i + 1 >= pcl.size() || pcl[i + 1] < 33 || pcl[i + 1] > 47) {
            out += pcl[i++];
            continue;
        }
        const size_t start = i;
        const char param = pcl[i + 1];
        i += 2;
        char group = 0;
        // A group character is taken only if it is in the lowercase range 96 to 126, so
        // "\x1b*p300X" has group 'p' while "\x1b(7X" has none and its "7X" is read as value and
        // terminator.
        if (i < pcl.size() && pcl[i] >= 96 && pcl[i] <= 126) {
            group = pcl[i++];
        }
        // Every ESC & f command is a macro command; the sides check below can also set drop for
        // ESC & l, and dropping applies to the whole combined sequence, so "\x1b&l0o1S" loses its
        // orientation part as well.
        bool drop = param == '&' && group == 'f';
        size_t data = 0;
        while (i < pcl.size()) {
            const size_t valueStart = i;
            // A value is any run of digits, signs and points; it may be empty, as in "\x1b&fX".
            while (i < pcl.size()
                   && (std::isdigit(static_cast<unsigned char>(pcl[i])) != 0 || pcl[i] == '+'
                       || pcl[i] == '-' || pcl[i] == '.')) {
                ++i;
            }
            // A sequence cut off at the end of the data stops the scan; whatever part of it was
            // read is still copied unless it was marked to drop.
            if (i >= pcl.size()) {
                break;
            }
            const char terminator = pcl[i++];
            // The value excludes the terminator, so for "\x1b*b12W" the value is "12".
            const std::string value = pcl.substr(valueStart, i - 1 - valueStart);
            if (param == '&' && group == 'l' && (terminator == 'S' || terminator == 's')) {
                drop = true;
            }
            if (terminator == 'W' || terminator == 'w') {
                // An empty value before W counts as 0 data bytes; the sizes of several W parts in
                // one combined sequence add up.
                data += value.empty() ? 0 : std::stoul(value);
            }
            // A lowercase terminator chains another parameter onto the same command; an uppercase
            // one ends the sequence.
            if (terminator < 'a' || terminator > 'z') {
                break;
            }
        }
        if (!drop) {
            out += pcl.substr(start, i - start);
        }
        // The data bytes are copied untouched even when the command itself is dropped, and i jumps
        // past them, so an ESC inside raster or font data is never parsed; substr clamps at the
        // end of the data, and the loop then ends.
        out += pcl.substr(i, data);
        i += data;
    }
    return out;
}

// The first page of a PCL job as our interpreter draws it on a Letter sheet at dpi.
std::vector<uint8_t> InterpretFirstPage(const std::string& pcl, int32_t dpi)
{
    // Only the first page is drawn; the raster's size and resolution are chosen to line up with
    // the PWG page that the graphics route produced at the same dpi.
    TMemoryStream stream;
    stream.WriteBytes(WithoutMacrosAndSides(pcl));
    TDeviceInfo device;
    device.Technology = TDeviceTechnology::dtRasterPrinter;
    device.PixelsPerInchX = dpi;
    device.PixelsPerInchY = dpi;
    // A Letter sheet of 8.5 by 11 inches: at 600 dpi that is 5100 by 6600 pixels, physical size
    // equal to the printable size.
    device.Width = device.PhysicalWidth = dpi * 17 / 2;
    device.Height = device.PhysicalHeight = dpi * 11;
    gdi::TRasterSurface raster(device);
    TrwPCLCanvas canvas;
    // Interpretation stops at the first form feed, so later pages never draw over the first.
    canvas.SetStopAtFormFeed(true);
    canvas.PaintToCanvas(stream, raster, dpi, {0, 0});
    // One byte per pixel, 1 for ink and 0 for paper, in rows of device.Width.
    std::vector<uint8_t> ink(static_cast<size_t>(device.Width) * device.Height);
    const uint8_t* data = raster.Data();
    for (int32_t y = 0; y < device.Height; ++y) {
        // Rows are Stride bytes apart and are read as 32-bit pixels with red, green and blue in
        // bits 16–23, 8–15 and 0–7.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * raster.Stride());
        for (int32_t x = 0; x < device.Width; ++x) {
            const uint32_t p = row[x];
            // The weights 77, 150 and 29 add up to 256, so the shift by 8 yields 0–255: white
            // gives 255 and no ink, while pure red gives 255*77>>8 = 76, which is under 128 and
            // counts as ink.
            const uint32_t grey =
                    (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 150 + (p & 0xFF) * 29) >> 8;
            ink[static_cast<size_t>(y) * device.Width + x] = grey < 128;
        }
    }
    return ink;
}

// The graphics route's grey as ink the way a monochrome printer gets it: the standard 8 x 8
// ordered dither (Bayer), thresholds centred in their 1/64 steps, aligned to the sheet.
bool DitheredInk(uint8_t grey, size_t x, size_t y)
{
    static constexpr uint8_t kBayer[8][8] = {
            {0, 32, 8, 40, 2, 34, 10, 42},
            {48, 16, 56, 24, 50, 18, 58, 26},
            {12, 44, 4, 36, 14, 46, 6, 38},
            {60, 28, 52, 20, 62, 30, 54, 22},
            {3, 35, 11, 43, 1, 33, 9, 41},
            {51, 19, 59, 27, 49, 17, 57, 25},
            {15, 47, 7, 39, 13, 45, 5, 37},
            {63, 31, 55, 23, 61, 29, 53, 21}};
    // Cell values k from 0 to 63 give thresholds 4k+2, from 2 to 254: grey 0 is ink in every cell,
    // grey 255 in none, and grey 128 is ink where k is at least 32, in half the cells. The x and y
    // counted from the sheet's corner keep the pattern aligned to the sheet.
    return grey < kBayer[y % 8][x % 8] * 4 + 2;
}

// Two scores from 0 to 1; the ink score shows differences that the mostly blank sheet hides in the
// pixel score.
struct TAgreement
{
    // For example, with 1,000 pixels, 10 inked by ours, 12 by the other page and 8 by both, 6
    // pixels differ and Pixels is 0.994.
    double Pixels = 0; // share of all pixels alike
    // Counts only pixels inked on either page: in the same example 8 of 14, about 0.571; with no
    // ink anywhere it is 1.
    double Ink = 0;    // alike among the pixels that have ink in either
};

// Our interpreter's page against the graphics route's grey page, pixel by pixel.
TAgreement Agreement(const std::vector<uint8_t>& ink, const TPwgPage& page)
{
    // Both images must have one entry per pixel in the same row layout; the PWG header's width
    // maps an index back to x and y for the dither.
    int64_t same = 0, inkEither = 0, inkBoth = 0;
    const size_t width = page.Header.cupsWidth;
    for (size_t i = 0; i < ink.size(); ++i) {
        const bool a = ink[i] != 0;
        // page.Pixels is read as one grey byte per pixel, which is what the monochrome PCL queue's
        // raster holds.
        const bool b = DitheredInk(page.Pixels[i], i % width, i / width);
        same += a == b;
        inkEither += a || b;
        inkBoth += a && b;
    }
    return {static_cast<double>(same) / static_cast<double>(ink.size()),
            inkEither == 0 ? 1 : static_cast<double>(inkBoth) / static_cast<double>(inkEither)};
}

class CupsPrint : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test prints an archive in this process through
    // PrintResult.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    // Each test gets its own server with two queues, so jobs, captured files and removed queues
    // never carry over from one test to the next.
    void SetUp() override
    {
        // An empty reason means a private cupsd can be run here; otherwise the test is skipped
        // rather than failed.
        const std::string why = TCupsTestServer::Unavailable();
        if (!why.empty()) {
            GTEST_SKIP() << "Skipped: " << why;
        }
        m_server = std::make_unique<TCupsTestServer>();
        // The third argument makes test-pcl the default queue, as TheServiceReadsTheQueues checks
        // through IsDefault.
        m_server->AddQueue("test-pcl", "test-laser-pcl.ppd", true);
        m_server->AddQueue("test-color", "test-pwg-color.ppd");
        // The process-wide printer is rebuilt so in-process printing sees this test's server and
        // not a state left by an earlier test.
        ResetGlobalPrinter();
    }

    void TearDown() override { ResetGlobalPrinter(); }

    // Writes the archive bytes into the test's temporary directory and returns the path to hand to
    // --print.
    std::string Archive(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.Path(name);
        test::WriteFile(path, bytes);
        return path;
    }

    // Prints with the program and answers the captured document.
    std::string PrintCaptured(const std::vector<std::string>& args)
    {
        // EXPECT rather than ASSERT: after a failure the empty string comes back, and the caller's
        // check of the page count then fails with these messages already logged.
        const TRun run = RunProgram(args, m_dir);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        const int32_t id = JobIdOf(run);
        EXPECT_GT(id, 0) << run.Out << run.Err;
        const auto captured = m_server->Captured(id);
        EXPECT_TRUE(captured.has_value()) << m_server->Log();
        return captured.value_or("");
    }

    // The copies and options the server gave the backend of job id (after Captured(id)).
    std::string CapturedOptions(int32_t id) const
    {
        // The backend writes a job-<id>.opts file next to the captured document; it holds the
        // copies and driver options as text.
        return test::ReadFile(m_server->CaptureDir() + "/job-" + std::to_string(id) + ".opts");
    }

    test::TTempDir m_dir;
    std::unique_ptr<TCupsTestServer> m_server;
};

TEST_F(CupsPrint, TheServiceReadsTheQueues)
{
    auto service = print::CupsPrintService();
    const std::vector<print::TPrintQueue> queues = service->Queues();
    ASSERT_EQ(queues.size(), 2u);
    // The order in which the server lists queues is not fixed, so the PCL queue is picked by name.
    const print::TPrintQueue& pcl = queues[0].Name == "test-pcl" ? queues[0] : queues[1];
    EXPECT_EQ(pcl.MakeAndModel, "Test Laser PCL 5e");
    EXPECT_EQ(pcl.DeviceUri, "capture:" + m_server->CaptureDir());
    EXPECT_TRUE(pcl.IsDefault);

    const print::TPrintQueueDetails d = service->Details("test-pcl");
    ASSERT_EQ(d.Sources.size(), 4u);
    EXPECT_EQ(d.Sources[0].Name, "Tray 1 (Multipurpose)");
    EXPECT_EQ(d.Sources[0].MediaPosition, 3);
    EXPECT_EQ(d.Sources[2].Name, "Tray 3 Letterhead");
    EXPECT_EQ(d.Sources[2].MediaPosition, 1);
    EXPECT_TRUE(d.Sources[3].ManualFeed);
    EXPECT_EQ(d.DefaultSource, "Tray2");
    EXPECT_EQ(d.DefaultResolution, (print::TPrintResolution{600, 600}));
    EXPECT_EQ(d.Resolutions.size(), 2u);
    EXPECT_TRUE(d.DuplexSupported);
    EXPECT_EQ(d.DefaultSides, print::TSides::sdOneSided);
    EXPECT_FALSE(d.Color);
    EXPECT_EQ(d.DefaultMedia, "iso_a4_210x297mm");
    const print::TPrintMedia* a4 = d.FindMedia("iso_a4_210x297mm");
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->Left, 635);
    EXPECT_EQ(a4->Top, 1270);
    EXPECT_TRUE(d.Accepts(print::kFormatPwgRaster));
    EXPECT_TRUE(d.Accepts(print::kFormatRaw));
    EXPECT_EQ(d.OutputBins, (std::vector<std::string>{"Upper Bin", "Lower Bin"}));

    const print::TPrintQueueDetails colour = service->Details("test-color");
    EXPECT_TRUE(colour.Color);
    EXPECT_FALSE(colour.DuplexSupported);
    EXPECT_EQ(colour.DefaultResolution, (print::TPrintResolution{300, 300}));
    EXPECT_TRUE(colour.Sources.empty());
    EXPECT_THROW(service->Details("nowhere"), print::EPrintService);

    // The command line is run as a separate process against the same server, which it reaches
    // through the environment it inherits.
    const TRun list = RunProgram({"--list-printers"}, m_dir);
    EXPECT_EQ(list.Exit, 0) << list.Err;
    EXPECT_NE(list.Out.find("test-pcl (default)\n  driver: Test Laser PCL 5e\n"), std::string::npos)
            << list.Out;
    EXPECT_NE(
            list.Out.find("  trays: Tray 1 (Multipurpose) [256], Tray 2 [257], Tray 3 Letterhead "
                          "[258], Manual Feed [259]\n"),
            std::string::npos)
            << list.Out;
    EXPECT_NE(list.Out.find("test-color\n  driver: Test Colour Raster\n"), std::string::npos);
}

// Two sections of 3 and 2 pages: duplex gives 6 sides because the first section gets a blank back,
// side 4, so the second starts on a new sheet; simplex gives exactly the 5 pages.
TEST_F(CupsPrint, DuplexSectionsAndSimplexSides)
{
    const std::string archive = Archive("sections.rwa", test::SectionsArchive({{3}, {2}}));
    const auto duplex = test::ReadPwgPages(PrintCaptured(
            {"--print", archive, "--printer", "test-pcl", "--duplex", "--pcl-as-graphics"}));
    ASSERT_EQ(duplex.size(), 6u);
    for (size_t i = 0; i < duplex.size(); ++i) {
        EXPECT_EQ(duplex[i].Header.Duplex, CUPS_TRUE) << i;
        EXPECT_EQ(duplex[i].Header.HWResolution[0], 600u);
        // Only the fourth side, index 3, may be blank; every other side must carry ink.
        EXPECT_EQ(duplex[i].Ink() == 0, i == 3) << "side " << i + 1;
    }
    const auto simplex = test::ReadPwgPages(PrintCaptured(
            {"--print", archive, "--printer", "test-pcl", "--simplex", "--pcl-as-graphics"}));
    ASSERT_EQ(simplex.size(), 5u);
    for (const TPwgPage& page : simplex) {
        EXPECT_EQ(page.Header.Duplex, CUPS_FALSE);
        EXPECT_GT(page.Ink(), 0);
    }
}

TEST_F(CupsPrint, TraysPaperOffsetsLayersAndRanges)
{
    const auto tray = test::ReadPwgPages(PrintCaptured(
            {"--print",
             Archive("tray.rwa", test::SectionsArchive({{1}})),
             "--tray",
             "Tray 3 Letterhead",
             "--pcl-as-graphics"}));
    ASSERT_EQ(tray.size(), 1u);
    // The tray named "Tray 3 Letterhead" is the source with MediaPosition 1 in the queue details
    // read above.
    EXPECT_EQ(tray[0].Header.MediaPosition, 1u);

    const auto layers = test::ReadPwgPages(PrintCaptured(
            {"--print",
             Archive("layers.rwa", test::LayersArchive()),
             "--layers",
             "2",
             "--printer",
             "test-color"}));
    ASSERT_EQ(layers.size(), 1u);
    // At the colour queue's 300 dpi, 600 units end at 600*300/96 = 1875 pixels, the units being 96
    // to the inch.
    EXPECT_EQ(layers[0].InkBox()[2], 600 * 300 / 96); // the box of layer 2 ends at 600 units

    // A page range that holds no page submits no job.
    const size_t before = m_server->CapturedFiles().size();
    // The range 2-1 holds no page, so the program must fail before it creates a job.
    const TRun none = RunProgram(
            {"--print", Archive("range.rwa", test::SectionsArchive({{3}})), "--pages", "2-1"},
            m_dir);
    EXPECT_NE(none.Exit, 0);
    EXPECT_NE(none.Err.find("nothing to print"), std::string::npos) << none.Err;
    // Gives a job that was wrongly submitted time to reach the capture directory before the files
    // are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_server->CapturedFiles().size(), before);

    // Through the API: a custom page and the job's offsets.
    TMemoryStream stream;
    stream.WriteBytes(test::SectionsArchive({{1, false, "", TrwPaperSize::psCustom}}));
    TrwPrintJobInfoRec job;
    job.PrinterName = "test-pcl";
    job.PrinterHorizontalOffset = 50;
    // In-process printing goes through the global printer, so the job id is read back from
    // GlobalPrinter rather than from program output.
    PrintResult(stream, nullptr, &job);
    const auto custom =
            test::ReadPwgPages(m_server->Captured(GlobalPrinter().JobId()).value_or(""));
    ASSERT_EQ(custom.size(), 1u);
    // PWG page sizes are in points: 612 by 792 is 8.5 by 11 inches at 72 per inch.
    EXPECT_EQ(custom[0].Header.PageSize[0], 612u); // 215.9 mm
    EXPECT_EQ(custom[0].Header.PageSize[1], 792u); // 279.4 mm
    // 40 units at 96 per inch are 40*600/96 = 250 pixels at 600 dpi, and the horizontal offset
    // adds its 50 pixels.
    EXPECT_EQ(custom[0].InkBox()[0], 250 + 50);    // 40 units at 600 dpi, moved 50 pixels
}

TEST_F(CupsPrint, RawPclIsOursAndDrawsTheSamePage)
{
    const std::string archive = Archive("v1.rwa", test::FirstVersionPclArchive());
    const std::string pcl =
            PrintCaptured({"--print", archive, "--printer", "test-pcl", "--raw-pcl"});
    const std::string font = test::PclFontData();
    EXPECT_NE(pcl.find(font), std::string::npos);
    // Equal first and last positions mean the font data appears exactly once in the job.
    EXPECT_EQ(pcl.find(font), pcl.rfind(font)); // downloaded once
    EXPECT_NE(pcl.find("\x1b&f1Y\x1b&f0X\x1b&f4X"), std::string::npos);
    EXPECT_NE(pcl.find("\x1b*v0O\x1b&f1Y\x1b&f3X"), std::string::npos);
    // The raw job has to end exactly with this sequence, which closes with a form feed and ESC E.
    const std::string end = "\x1b*c21002D\x1b*c2F\x1b&f7X\x1b*c1F\f\x1b"
                            "E";
    ASSERT_GT(pcl.size(), end.size());
    EXPECT_EQ(pcl.substr(pcl.size() - end.size()), end);

    const auto graphics =
            test::ReadPwgPages(PrintCaptured({"--print", archive, "--printer", "test-pcl"}));
    ASSERT_EQ(graphics.size(), 2u);
    // Our interpreter's drawing of the raw PCL is compared with the graphics route's first page at
    // the same 600 dpi; only the pixel score is asserted, and both scores are printed to the log.
    const TAgreement a = Agreement(InterpretFirstPage(pcl, 600), graphics[0]);
    std::printf(
            "first-version page: pixels alike %.4f%%, ink alike %.2f%%\n",
            a.Pixels * 100,
            a.Ink * 100);
    EXPECT_GE(a.Pixels, 0.995);

    // The payroll example's first page, all drawn content: raster graphics of our own.
    const std::string payroll = std::string(DAV_SOURCE_DIR) + "/examples/payroll-register.rwa";
    const std::string raw = PrintCaptured({"--print", payroll, "--pages", "1-1", "--raw-pcl"});
    const auto drawn = test::ReadPwgPages(
            PrintCaptured({"--print", payroll, "--pages", "1-1", "--pcl-as-graphics"}));
    ASSERT_EQ(drawn.size(), 1u);
    const TAgreement p = Agreement(InterpretFirstPage(raw, 600), drawn[0]);
    std::printf(
            "payroll page: pixels alike %.4f%%, ink alike %.2f%%\n", p.Pixels * 100, p.Ink * 100);
    EXPECT_GE(p.Pixels, 0.995);
}

// The colour queue's raster must match the program's own PNG rendering of the same page at 300 dpi
// pixel for pixel.
TEST_F(CupsPrint, PwgRasterEqualsTheRenderedPage)
{
    const std::string payroll = std::string(DAV_SOURCE_DIR) + "/examples/payroll-register.rwa";
    const auto pages = test::ReadPwgPages(
            PrintCaptured({"--print", payroll, "--pages", "2-2", "--printer", "test-color"}));
    ASSERT_EQ(pages.size(), 1u);
    const TPwgPage& page = pages[0];
    EXPECT_EQ(page.Header.cupsColorSpace, CUPS_CSPACE_SRGB);
    ASSERT_EQ(page.Header.HWResolution[0], 300u);

    const std::string png = m_dir.Path("page2.png");
    const TRun render =
            RunProgram({"--render", payroll, "--page", "2", "--dpi", "300", "-o", png}, m_dir);
    ASSERT_EQ(render.Exit, 0) << render.Err;
    const std::string bytes = test::ReadFile(png);
    const TSurfaceBitmap image =
            gdi::DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    // Both images must have the same size before they are compared, or the index arithmetic below
    // would leave the page.
    ASSERT_EQ(static_cast<uint32_t>(image.Width), page.Header.cupsWidth);
    ASSERT_EQ(static_cast<uint32_t>(image.Height), page.Header.cupsHeight);
    int64_t differing = 0;
    for (int32_t y = 0; y < image.Height; ++y) {
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint32_t p = image.Pixel(x, y);
            // The raster has three sRGB bytes per pixel, with rows cupsBytesPerLine apart; the PNG
            // pixel holds the same channels in bits 16–23, 8–15 and 0–7.
            const uint8_t* q = page.Pixels.data() + y * page.Header.cupsBytesPerLine + x * 3;
            differing +=
                    q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF);
        }
    }
    EXPECT_EQ(differing, 0);
    // An exact match of two blank pages would prove nothing, so the page must carry real content.
    EXPECT_GT(page.Ink(), 10000);
}

TEST_F(CupsPrint, WithoutServerOrQueueThereIsNoPrinter)
{
    const std::string archive = Archive("one.rwa", test::SectionsArchive({{1}}));
    // With both queues gone the server is still up: the program must report that no printer is set
    // up, not that the server cannot be reached.
    m_server->RemoveQueue("test-pcl");
    m_server->RemoveQueue("test-color");
    const TRun noQueue = RunProgram({"--print", archive}, m_dir);
    EXPECT_EQ(noQueue.Exit, 1);
    EXPECT_NE(
            noQueue.Err.find("Please set up a printer and restart the application"),
            std::string::npos)
            << noQueue.Err;

    // Listing with no queues is not an error: exit 0, with the notice written to stderr.
    const TRun none = RunProgram({"--list-printers"}, m_dir);
    EXPECT_EQ(none.Exit, 0);
    EXPECT_NE(none.Err.find("No printer is set up."), std::string::npos);

    // A server that is not there is an error, not a machine without printers.
    m_server->Stop();
    const TRun noServer = RunProgram({"--print", archive}, m_dir);
    EXPECT_EQ(noServer.Exit, 1);
    EXPECT_NE(
            noServer.Err.find("qvDAVivezev: The print server cannot be reached"), std::string::npos)
            << noServer.Err;
    EXPECT_LT(noServer.Seconds, 10);
    const TRun list = RunProgram({"--list-printers"}, m_dir);
    EXPECT_EQ(list.Exit, 1);
    EXPECT_NE(list.Err.find("qvDAVivezev: The print server cannot be reached"), std::string::npos)
            << list.Err;
    // Rebuilt without a reachable server, the global printer becomes a placeholder that carries a
    // reason.
    ResetGlobalPrinter();
    EXPECT_TRUE(GlobalPrinter().IsPlaceholder());
    EXPECT_NE(GlobalPrinter().UnavailableReason(), "");
}

TEST_F(CupsPrint, PclPrintersGetGraphicsThroughTheirDriverUnlessRawIsAsked)
{
    // A colour laser whose driver speaks PCL 6: pictures keep their colours.
    m_server->AddQueue("test-pcl6", "test-color-pcl6.ppd");
    const std::string images = std::string(DAV_SOURCE_DIR) + "/examples/images.rwa";
    const auto pages = test::ReadPwgPages(
            PrintCaptured({"--print", images, "--pages", "1-1", "--printer", "test-pcl6"}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Header.cupsColorSpace, CUPS_CSPACE_SRGB);
    int64_t colour = 0;
    // Three bytes per pixel; a pixel whose highest and lowest channels differ by more than 60
    // counts as coloured.
    for (size_t i = 0; i + 2 < pages[0].Pixels.size(); i += 3) {
        const int r = pages[0].Pixels[i], g = pages[0].Pixels[i + 1], b = pages[0].Pixels[i + 2];
        colour += std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
    EXPECT_GT(colour, 10000);

    const std::string raw = PrintCaptured(
            {"--print", images, "--pages", "1-1", "--printer", "test-pcl6", "--raw-pcl"});
    // A raw PCL job starts with ESC E.
    EXPECT_EQ(
            raw.substr(0, 2),
            "\x1b"
            "E");
    // Asking for raw PCL and for graphics together is rejected with exit code 2.
    const TRun both = RunProgram({"--print", images, "--raw-pcl", "--pcl-as-graphics"}, m_dir);
    EXPECT_EQ(both.Exit, 2);
}

// The same options must arrive whether the default queue is used or the queue is named, here in
// capitals.
TEST_F(CupsPrint, CopiesDuplexAndTrayReachTheDefaultPrinterAsANamedOne)
{
    const std::string archive = Archive("two.rwa", test::SectionsArchive({{2}}));
    for (const std::vector<std::string>& printer :
         {std::vector<std::string>{}, std::vector<std::string>{"--printer", "TEST-PCL"}}) {
        std::vector<std::string> args{
                "--print", archive, "--copies", "3", "--duplex", "--tray", "Tray 3 Letterhead"};
        args.insert(args.end(), printer.begin(), printer.end());
        const TRun run = RunProgram(args, m_dir);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        // The program reports the queue under its server spelling, so the capitalised name was
        // matched case-insensitively.
        EXPECT_NE(run.Out.find("on \"test-pcl\""), std::string::npos) << run.Out;
        const int32_t id = JobIdOf(run);
        const auto pages = test::ReadPwgPages(m_server->Captured(id).value_or(""));
        ASSERT_EQ(pages.size(), 2u);
        for (const TPwgPage& page : pages) {
            EXPECT_EQ(page.Header.Duplex, CUPS_TRUE);
            EXPECT_EQ(page.Header.MediaPosition, 1u);
        }
        // The job attributes, as the server turned them into the driver's options.
        const std::string options = CapturedOptions(id);
        // "copies=3 " keeps its trailing space so that a value such as 30 does not match.
        for (const char* option :
             {"copies=3 ", "Duplex=DuplexNoTumble", "InputSlot=Tray3", "PageSize=Letter"}) {
            EXPECT_NE(options.find(option), std::string::npos) << option << " in " << options;
        }
    }
}

TEST_F(CupsPrint, ADriverlessPrinterBehindAServerOnALoopbackPort)
{
    const std::string why = test::TCupsIppPrinter::Unavailable();
    if (!why.empty()) {
        GTEST_SKIP() << "Skipped: " << why;
    }
    test::TCupsIppPrinter ipp;
    // The first server is destroyed before the second is built, so only one of them is running at
    // a time.
    m_server.reset();
    m_server = std::make_unique<TCupsTestServer>(true);
    m_server->AddDriverlessQueue("ipp-eve", ipp.Uri());
    // The server may still be reading what the printer can do.
    const auto service = print::CupsPrintService();
    // Up to 100 tries, 100 ms apart, about 10 seconds in all; errors meanwhile are ignored, and
    // the test goes on after the last try whatever the queue reports.
    for (int tries = 0; tries < 100; ++tries) {
        try {
            const print::TPrintQueueDetails details = service->Details("ipp-eve");
            if (details.DuplexSupported && !details.Sources.empty()) {
                break;
            }
        } catch (const print::EPrintService&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string archive = Archive("sections.rwa", test::SectionsArchive({{3}, {2}}));

    // As a user whose print server is another host.
    setenv("CUPS_SERVER", m_server->TcpServer().c_str(), 1);
    const TRun run = RunProgram(
            {"--print",
             archive,
             "--printer",
             "ipp-eve",
             "--duplex",
             "--copies",
             "2",
             "--tray",
             "Manual"},
            m_dir);
    // Restored before the ASSERT, so a failed run does not leave later code in this process
    // pointed at the TCP address.
    setenv("CUPS_SERVER", m_server->Socket().c_str(), 1);
    ASSERT_EQ(run.Exit, 0) << run.Err << m_server->Log();

    // The printer makes no copies itself (copies-supported 1-1): the server sends the job twice.
    const auto jobs = ipp.Jobs(2);
    ASSERT_EQ(jobs.size(), 2u) << ipp.Log() << m_server->Log();
    for (const test::TCupsIppPrinter::TJob& job : jobs) {
        auto attribute = [&](const std::string& name) {
            const auto at = job.Attributes.find(name);
            return at == job.Attributes.end() ? std::string() : at->second;
        };
        EXPECT_EQ(attribute("sides"), "two-sided-long-edge");
        EXPECT_NE(
                attribute("media-col").find("media-size={x-dimension=21590 y-dimension=27940}"),
                std::string::npos)
                << attribute("media-col");
        EXPECT_NE(attribute("media-col").find("media-source=manual"), std::string::npos)
                << attribute("media-col");
        EXPECT_EQ(attribute("print-color-mode"), "monochrome");
        // The job name is the same whatever the archive file is called.
        EXPECT_EQ(attribute("job-name"), "Darura Vuvedi Report");
        EXPECT_EQ(attribute("document-format-supplied"), "image/pwg-raster");
        const auto sides = test::ReadPwgPages(job.Document);
        ASSERT_EQ(sides.size(), 6u);
        for (size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(sides[i].Header.Duplex, CUPS_TRUE) << i;
            // Each copy carries the same six sides as the duplex job printed through the PCL
            // queue, with only side 4 blank.
            EXPECT_EQ(sides[i].Ink() == 0, i == 3) << "side " << i + 1;
        }
    }
}

// A print service that counts the queue descriptions asked of it.
class TCountingService final : public print::IPrintService
{
public:
    // Wraps another service and forwards every call to it; only Details calls are counted.
    explicit TCountingService(std::shared_ptr<print::IPrintService> inner)
        : m_inner(std::move(inner))
    {}

    std::vector<print::TPrintQueue> Queues() override { return m_inner->Queues(); }

    print::TPrintQueueDetails Details(const std::string& queue) override
    {
        // Counted before forwarding, so a call that throws is counted too.
        ++DetailsAsked;
        return m_inner->Details(queue);
    }

    std::unique_ptr<print::IPrintJob> CreateJob(const print::TPrintJobRequest& request) override
    {
        return m_inner->CreateJob(request);
    }

    // Atomic so the progress callback can read it while a job is printing, whichever thread
    // reports that progress.
    std::atomic<int> DetailsAsked{0};

private:
    std::shared_ptr<print::IPrintService> m_inner;
};

// The short bound shows up in the expected message as "within 2 s".
TEST_F(CupsPrint, AServerHeldStillMidJobFailsItWithinTheBound)
{
    // Short bounds keep the test short; the program's own bounds work the same way.
    auto service = std::make_shared<TCountingService>(print::CupsPrintService({2, 2, 1}));
    // PrintResult uses the global printer, so installing the counting service there puts every
    // queue description it asks for on the counter.
    ResetGlobalPrinter(service);
    TMemoryStream stream;
    stream.WriteBytes(test::ManyPagesArchive(50));
    TrwPrintJobInfoRec job;
    job.PrinterName = "test-pcl";
    int described = -1;
    TrwPrintProgress progress;
    // After the second page the server is paused, and the number of descriptions asked so far is
    // recorded as the baseline.
    progress.Printed = [&](int32_t, int32_t done, int32_t) {
        if (done == 2) {
            m_server->Pause();
            described = service->DetailsAsked;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    const std::string error = test::ErrorOf([&] { PrintResult(stream, nullptr, &job, progress); });
    const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Resumed before the checks, so a failed expectation does not leave the server paused for the
    // fixture's teardown.
    m_server->Resume();
    std::printf("held server: \"%s\" after %.1f s\n", error.c_str(), seconds);
    EXPECT_EQ(error, "The print server stopped receiving the job: no answer within 2 s");
    EXPECT_LT(seconds, 30);
    // Nothing asked the server again after the failure.
    EXPECT_EQ(service->DetailsAsked, described);
    EXPECT_FALSE(GlobalPrinter().Printing());
}

TEST(CupsStalledServer, LookupsEndWithAnErrorWithinTheirBound)
{
    test::TCupsStalledServer stalled;
    // A 1-second bound, so each of the three lookups must end with an error well within 5 seconds.
    auto service = print::CupsPrintService({1, 1, 1});
    auto seconds = [](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("stalled server, 1 s bound: answered after %.2f s\n", s);
        return s;
    };
    std::string error;
    EXPECT_LT(seconds([&] { error = test::ErrorOf([&] { service->Queues(); }); }), 5);
    EXPECT_EQ(error, "The print server did not list its printers: no answer within 1 s");
    EXPECT_LT(seconds([&] { error = test::ErrorOf([&] { service->Details("laser"); }); }), 5);
    EXPECT_EQ(
            error, "The print server did not describe the printer \"laser\": no answer within 1 s");
    print::TPrintJobRequest request;
    request.Queue = "laser";
    request.Format = print::kFormatPwgRaster;
    EXPECT_LT(seconds([&] { error = test::ErrorOf([&] { service->CreateJob(request); }); }), 5);
    EXPECT_NE(error.find("no answer within 1 s"), std::string::npos) << error;
    // Rebuilding the global printer lists the queues first, so the placeholder's reason is the
    // listing error with this service's bound.
    ResetGlobalPrinter(service);
    EXPECT_TRUE(GlobalPrinter().IsPlaceholder());
    EXPECT_EQ(
            GlobalPrinter().UnavailableReason(),
            "The print server did not list its printers: no answer within 1 s");
    // Back to the default service so no later test inherits the stalled one.
    ResetGlobalPrinter();

    // The program with its own bound: an error within 10 seconds, not "no printers" after a minute.
    test::TTempDir dir;
    // The program uses its own bound, which the message gives as 6 s, instead of the test's 1
    // second.
    const TRun list = RunProgram({"--list-printers"}, dir);
    std::printf(
            "--list-printers against a stalled server: exit %d after %.1f s: %s",
            list.Exit,
            list.Seconds,
            list.Err.c_str());
    EXPECT_EQ(list.Exit, 1);
    EXPECT_NE(
            list.Err.find("qvDAVivezev: The print server did not list its printers: no answer "
                          "within 6 s"),
            std::string::npos)
            << list.Err;
    EXPECT_LT(list.Seconds, 10);
    // A positive count shows that the calls reached the stalled server and did not fail on
    // connecting.
    EXPECT_GT(stalled.Accepted(), 0);
}

TEST_F(CupsPrint, AQueueThatRefusesTheFormat)
{
    m_server->AddQueue("test-pdf", "test-pdf-only.ppd");
    // The queue accepts only another format, so the program must name the PWG raster type that it
    // refused.
    const TRun run = RunProgram(
            {"--print", Archive("one.rwa", test::SectionsArchive({{1}})), "--printer", "test-pdf"},
            m_dir);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find("does not accept documents of type image/pwg-raster"), std::string::npos)
            << run.Err;
    // An unknown queue name has its own message, distinct from there being no printer at all.
    const TRun unknown = RunProgram(
            {"--print", Archive("two.rwa", test::SectionsArchive({{1}})), "--printer", "nowhere"},
            m_dir);
    EXPECT_EQ(unknown.Exit, 1);
    EXPECT_NE(unknown.Err.find("There is no printer \"nowhere\""), std::string::npos);
}

// Waits until the server holds a job, lets a few pages go to it and calls stop while the
// program is still printing.
void StopMidJob(pid_t program, const std::function<void()>& stop)
{
    // Waits at most 60 seconds for the server to hold a job; after that the fault is made anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        cups_job_t* jobs = nullptr;
        // On the test's fresh server any job at all, finished or not, means the program's job has
        // been created; the list is freed immediately because only its count matters.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        if (count > 0 || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A short wait lets some pages reach the server before the fault.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Held still while the fault is made: on a busy machine the program could otherwise send the
    // rest of the job while the server is being stopped or the queue removed.
    kill(program, SIGSTOP);
    int status = 0;
    // A nonzero result means the program already ended, and reaping it here makes the fault
    // impossible, so stop is not called and the assertion below reports it.
    const pid_t ended = waitpid(program, &status, WNOHANG);
    if (ended == 0) {
        stop();
    }
    // Continued before the ASSERT can return, so the program is never left stopped while
    // RunProgram waits for it.
    kill(program, SIGCONT);
    ASSERT_EQ(ended, 0) << "the job ended before the fault";
}

TEST_F(CupsPrint, AServerStoppedMidJob)
{
    const std::string archive = Archive("fifty.rwa", test::ManyPagesArchive(50));
    const std::string tmp = m_dir.Path("tmp");
    fs::create_directory(tmp);
    // TMPDIR is set before the spawn so the program's temporary files go to a directory the test
    // can inspect; after the failure it has to be empty.
    setenv("TMPDIR", tmp.c_str(), 1);
    const TRun run = RunProgram(
            {"--print", archive, "--printer", "test-pcl", "--pcl-as-graphics"},
            m_dir,
            120,
            [&](pid_t pid) { StopMidJob(pid, [&] { m_server->Stop(); }); });
    // Unset again so later runs use the usual temporary directory.
    unsetenv("TMPDIR");
    EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
    EXPECT_NE(
            run.Err.find("qvDAVivezev: The print server stopped receiving the job"),
            std::string::npos)
            << run.Err;
    EXPECT_LT(run.Seconds, 60);
    EXPECT_TRUE(fs::is_empty(tmp));
    std::printf("stopped server: %s", run.Err.c_str());

    // Started again, the server may recover and print what it had received before it stopped
    // (its own doing: the program could not reach it to cancel), but never the whole job.
    m_server->Start();
    // Gives a restarted server time to finish whatever it had received before its files are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const std::string& name : m_server->CapturedFiles()) {
        const std::string bytes = test::ReadFile(m_server->CaptureDir() + "/" + name);
        EXPECT_LT(test::ReadPwgPages(bytes).size(), 50u) << name;
    }
}

TEST_F(CupsPrint, APrinterRemovedMidJob)
{
    const std::string archive = Archive("fifty.rwa", test::ManyPagesArchive(50));
    // Same job as before, but the queue is removed instead of the server being stopped; the
    // message only has to start with the print-server wording.
    const TRun run = RunProgram(
            {"--print", archive, "--printer", "test-pcl", "--pcl-as-graphics"},
            m_dir,
            120,
            [&](pid_t pid) { StopMidJob(pid, [&] { m_server->RemoveQueue("test-pcl"); }); });
    EXPECT_EQ(run.Exit, 1) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("qvDAVivezev: The print server "), std::string::npos) << run.Err;
    EXPECT_LT(run.Seconds, 60);
    std::printf("removed printer: %s", run.Err.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A queue removed mid-job leaves no captured document at all, not even a partial one.
    EXPECT_TRUE(m_server->CapturedFiles().empty());
}

} // namespace
} // namespace dav
