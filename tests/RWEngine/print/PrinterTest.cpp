// The printer object over a print service in memory: the printer list and selections, the
// device mode, raw PCL operations and their bytes in the job, the placeholder printer, and the
// messages of misuse.

#include "FakePrintService.h"
#include "QvClasses/DrawingSurface.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/TrwPrinter.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dav {
namespace {

using test::ErrorOf;
using test::TFakePrintService;

// Each test gets a fresh fake print service with two queues, "laser" then "colour". The true
// argument marks "colour" as the server's default, which is why reading the index without a
// selection gives 1.
class Printer : public ::testing::Test
{
protected:
    Printer()
    {
        m_service->QueueList = {
                TFakePrintService::Laser("laser"), TFakePrintService::Colour("colour", true)};
    }

    // The document of the service's last job.
    std::string LastJob() const { return m_service->Jobs.back()->Bytes; }

    // Shared, so every TrwPrinter built in a test and the test itself see one service. Edits to
    // QueueList reach printers constructed after them, and the printers' jobs are read back from
    // Jobs.
    std::shared_ptr<TFakePrintService> m_service = std::make_shared<TFakePrintService>();
};

TEST_F(Printer, ListsQueuesAndSelectsTheDefault)
{
    TrwPrinter printer(m_service);
    // The names follow the service's queue order, so index 0 is "laser" throughout these tests.
    ASSERT_EQ(printer.Printers(), (std::vector<std::string>{"laser", "colour"}));
    EXPECT_EQ(printer.PrinterDevice(0).Driver, "Test Laser PCL 5e");
    EXPECT_EQ(printer.PrinterDevice(0).Port, "capture:/dev/null");
    EXPECT_EQ(printer.PrinterIndex(), 1); // reading selects the server's default
    EXPECT_FALSE(printer.PCLPrinterSelected());

    // Only the printer constructed after this edit is checked against it.
    m_service->QueueList[1].Queue.IsDefault = false;
    TrwPrinter noDefault(m_service);
    EXPECT_EQ(noDefault.PrinterIndex(), 0); // without a default: the first printer

    // Two is one past the last of the two queues, and -2 shows that negative indexes are checked
    // as well.
    EXPECT_EQ(ErrorOf([&] { printer.SetPrinterIndex(2); }), "Printer index out of range");
    EXPECT_EQ(ErrorOf([&] { printer.SetPrinterIndex(-2); }), "Printer index out of range");
}

TEST_F(Printer, SelectionReadsTheDriverSettings)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(0);
    EXPECT_TRUE(printer.PCLPrinterSelected());
    EXPECT_FALSE(printer.RawPCLDisabled());
    // The laser queue's driver reports four bins, each with a name and a number, 256 for the
    // first.
    ASSERT_EQ(printer.Bins().size(), 4u);
    EXPECT_EQ(printer.Bins()[0].Name, "Tray 1 (Multipurpose)");
    EXPECT_EQ(printer.Bins()[0].Number, 256);
    EXPECT_EQ(printer.Bins()[3].Name, "Manual Feed");
    const TrwPrinterCapabilities caps = printer.Capabilities();
    EXPECT_TRUE(caps.Duplex);
    EXPECT_TRUE(caps.Copies);
    EXPECT_TRUE(caps.Orientation);
    EXPECT_FALSE(caps.Collation);
    // The saved device mode is decoded from its fixed part to check the name, paper and duplex
    // that the selection read from the queue.
    const auto saved = print::TDeviceMode::FromFixedPart(printer.SavedDeviceMode());
    EXPECT_EQ(saved.DeviceName, "laser");
    EXPECT_EQ(saved.PaperSize, 9); // the queue's A4
    EXPECT_EQ(saved.Duplex, print::kDuplexSimplex);
    EXPECT_EQ(printer.Orientation(), TrwPaperOrientation::rpoPortrait);

    // A4 at 300 dpi with the queue's margins.
    const TDeviceInfo caps300 = printer.DeviceCaps();
    EXPECT_EQ(caps300.PixelsPerInchX, 300);
    // 210 mm at 300 dpi is 210 / 25.4 * 300 = 2480.3 pixels, and 297 mm gives 3507.9, so both
    // sides round to the nearest pixel: 2480 and 3508.
    EXPECT_EQ(caps300.PhysicalWidth, 2480); // the A4 asked for, 210 mm
    EXPECT_EQ(caps300.PhysicalHeight, 3508);
    EXPECT_EQ(caps300.PhysicalOffsetX, 75);
    EXPECT_EQ(caps300.PhysicalOffsetY, 150);
    // 2480 - 150 is the physical width less 75 pixels on each side, matching PhysicalOffsetX.
    EXPECT_EQ(caps300.Width, 2480 - 150);

    // Landscape: the page's left edge is the paper's bottom, its top the paper's left edge.
    printer.SetOrientation(TrwPaperOrientation::rpoLandscape);
    const TDeviceInfo turned = printer.DeviceCaps();
    EXPECT_EQ(turned.PhysicalWidth, 3508);
    EXPECT_EQ(turned.PhysicalHeight, 2480);
    // Width, height and both offsets trade places with their portrait values.
    EXPECT_EQ(turned.PhysicalOffsetX, 150);
    EXPECT_EQ(turned.PhysicalOffsetY, 75);
    EXPECT_EQ(printer.Orientation(), TrwPaperOrientation::rpoLandscape);
}

TEST_F(Printer, SelectingAnUnknownDeviceAddsAnEntry)
{
    TrwPrinter printer(m_service);
    // Name, driver and port all match the listed laser queue, so its entry is selected and nothing
    // is added.
    printer.SelectPrinter("laser", "Test Laser PCL 5e", "capture:/dev/null", std::nullopt);
    EXPECT_EQ(printer.PrinterIndex(), 0);
    // The same device on another port is another entry.
    printer.SelectPrinter("laser", "Test Laser PCL 5e", "usb://x", std::nullopt);
    // Only the port differs, so a third entry is appended and named "<queue> on <port>".
    EXPECT_EQ(printer.PrinterIndex(), 2);
    EXPECT_EQ(printer.Printers()[2], "laser on usb://x");

    // The selection fails, yet the entry it appended stays at index 3 with the driver given.
    EXPECT_EQ(
            ErrorOf([&] { printer.SelectPrinter("nowhere", "Some PCL driver", "lpt1", {}); }),
            "The printer \"nowhere\" does not exist");
    ASSERT_EQ(printer.Printers().size(), 4u);
    EXPECT_EQ(printer.Printers()[3], "nowhere on lpt1");
    EXPECT_EQ(printer.PrinterDevice(3).Driver, "Some PCL driver");
    // A failed selection leaves no printer selected; reading the index selects the default.
    EXPECT_EQ(printer.PrinterIndex(), 1);
}

// Raw PCL needs both a driver with " PCL" in its name and the graphics setting off; failing either
// one disables it.
TEST_F(Printer, RawPclFollowsTheDriverAndTheGraphicsSetting)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(0);
    EXPECT_FALSE(printer.RawPCLDisabled());
    printer.SetPCLAsGraphics(true);
    EXPECT_TRUE(printer.RawPCLDisabled());
    printer.SetPCLAsGraphics(false);
    EXPECT_FALSE(printer.RawPCLDisabled());
    printer.SetPrinterIndex(1); // no " PCL" in its driver
    printer.SetPCLAsGraphics(false);
    EXPECT_TRUE(printer.RawPCLDisabled());

    // With raw PCL off nothing is sent and nothing is counted.
    printer.BeginDoc();
    printer.StartPrinterPage();
    // With raw PCL disabled, DefineMacro answers -1 and DownloadFont an empty ID, and neither is
    // remembered afterwards.
    EXPECT_EQ(printer.DefineMacro("data"), -1);
    EXPECT_EQ(printer.DownloadFont("\x1b*c21002Dfont"), "");
    EXPECT_FALSE(printer.MacroDefined(0));
    EXPECT_FALSE(printer.FontLoaded("21002"));
    printer.EndDoc();
    // Without raw PCL the colour queue's job goes out as PWG raster, and the font bytes are not in
    // it.
    EXPECT_EQ(m_service->Jobs.back()->Request.Format, print::kFormatPwgRaster);
    EXPECT_EQ(LastJob().find("font"), std::string::npos);
}

TEST_F(Printer, RawPclGoesIntoTheJobAndItsFontsAndMacrosAreDeletedAtTheEnd)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(0);
    printer.BeginDoc();
    // The job exists as soon as BeginDoc returns, already marked raw for the PCL queue.
    EXPECT_EQ(m_service->Jobs.back()->Request.Format, print::kFormatRaw);
    printer.StartPrinterPage();
    // Within a job, macro IDs are handed out from 1 in the order of definition.
    EXPECT_EQ(printer.DefineMacro("MACRO1"), 1);
    EXPECT_EQ(printer.DefineMacro("MACRO2"), 2);
    EXPECT_TRUE(printer.MacroDefined(2));
    EXPECT_FALSE(printer.MacroDefined(3));
    printer.CallMacro(2);
    // DownloadFont answers the font ID written in the download's leading escape sequence, 21002
    // and 21003 here, and remembers it as loaded.
    EXPECT_EQ(printer.DownloadFont("\x1b*c21002Dfont-a"), "21002");
    EXPECT_EQ(printer.DownloadFont("\x1b*c21003Dfont-b"), "21003");
    EXPECT_TRUE(printer.FontLoaded("21003"));
    // The rectangle's left and top, 120 and 340, become the text's position in the expected bytes
    // below, after the font selection and the extra escape.
    printer.PrintPCLText("21002", "\x1b&k2G", {120, 340, 500, 400}, "TEXT");
    // 32768 bytes is exactly two pieces of 16384; the next test checks that split.
    const std::string big(32768, 'x');
    printer.PassThrough(big);
    printer.PassThrough("");
    printer.EndDoc();
    EXPECT_TRUE(m_service->Jobs.back()->Finished);

    const std::string job = LastJob();
    // In order: the two macro definitions, the call of macro 2, both downloads as given, the text
    // with its font selection, escape and position, the pass-through block, then the font and
    // macro deletions, the form feed and the reset that end the job.
    const std::string expected = "\x1b&f1Y\x1b&f0X\x1b&f4XMACRO1\x1b&f1s\x1b&f1X\x1b&f9X"
                                 "\x1b&f2Y\x1b&f0X\x1b&f4XMACRO2\x1b&f1s\x1b&f1X\x1b&f9X"
                                 "\x1b&f2Y\x1b&f3X"
                                 "\x1b*c21002Dfont-a\x1b*c21003Dfont-b"
                                 "\x1b(21002X\x1b&k2G\x1b*p120X\x1b*p340YTEXT"
                                 + big
                                 + "\x1b*c21002D\x1b*c2F\x1b*c21003D\x1b*c2F\x1b&f7X\x1b*c1F"
                                   "\f\x1b"
                                   "E";
    // Only the tail is compared, because the job opens with setup bytes before the first macro;
    // its first two bytes are the reset.
    ASSERT_GE(job.size(), expected.size());
    EXPECT_EQ(job.substr(job.size() - expected.size()), expected);
    EXPECT_EQ(
            job.substr(0, 2),
            "\x1b"
            "E");

    // The next job numbers its macros from 1 again and downloads afresh.
    printer.BeginDoc();
    // After the new BeginDoc, nothing downloaded in the last job counts as loaded, and macro IDs
    // restart at 1.
    printer.StartPrinterPage();
    EXPECT_FALSE(printer.FontLoaded("21002"));
    EXPECT_EQ(printer.DefineMacro("M"), 1);
    printer.EndDoc();
}

// The job's writes as strings.
std::vector<std::string> WritesOf(const test::TFakeJob& job)
{
    // Cuts Bytes into consecutive pieces by the sizes in Writes, one piece per write. For Writes
    // {3, 2} over "abcde" the pieces are "abc" and "de".
    std::vector<std::string> writes;
    size_t at = 0;
    for (size_t n : job.Writes) {
        writes.push_back(job.Bytes.substr(at, n));
        at += n;
    }
    return writes;
}

// Pass-through blocks are cut into writes of at most 16384 bytes. 32768 gives two full pieces,
// 16385 gives 16384 and one byte, and 20000 gives 16384 and 3616.
TEST_F(Printer, PassThroughSendsPiecesOfSixteenKilobytes)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(0);
    printer.BeginDoc();
    printer.StartPrinterPage();
    printer.PassThrough(std::string(32768, 'x'));
    printer.PassThrough("");
    printer.PassThrough(std::string(16385, 'y'));
    printer.EndPrinterPage();
    printer.PassThrough(std::string(20000, 'z')); // between pages
    printer.EndDoc();

    const std::vector<std::string> writes = WritesOf(*m_service->Jobs.back());
    // Earlier writes hold the job's setup, so the check starts at the first full piece of x.
    const auto x = std::find(writes.begin(), writes.end(), std::string(16384, 'x'));
    ASSERT_NE(x, writes.end());
    // At least six writes, counting this one, are needed before x[5] is read.
    ASSERT_GE(writes.end() - x, 6);
    EXPECT_EQ(x[1], std::string(16384, 'x'));
    EXPECT_EQ(x[2], std::string(16384, 'y')); // nothing for the empty block
    EXPECT_EQ(x[3], "y");
    // The page's end comes as a write of its own, ending in a form feed.
    EXPECT_EQ(x[4].back(), '\f'); // the end of the page
    EXPECT_EQ(x[5], std::string(16384, 'z'));
    ASSERT_GE(writes.end() - x, 7);
    EXPECT_EQ(x[6], std::string(20000 - 16384, 'z'));
}

TEST_F(Printer, CopiesOfTheDeviceModeReachTheJob)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(1);
    // The device mode is changed in place through the printer's info, and BeginDoc picks up the
    // changed copies.
    print::TDeviceMode& mode = *printer.GetPrinterInfo().DeviceMode;
    mode.Copies = 3;
    printer.BeginDoc();
    printer.EndDoc();
    EXPECT_EQ(m_service->Jobs.back()->Request.Copies, 3); // the server makes the copies

    printer.SetPrinterIndex(0); // raw PCL: the job asks the printer for its copies
    printer.GetPrinterInfo().DeviceMode->Copies = 2;
    printer.BeginDoc();
    printer.StartPrinterPage();
    printer.EndDoc();
    // The request keeps 1, while the 2 appears in the job's first seven bytes, right after the
    // reset.
    EXPECT_EQ(m_service->Jobs.back()->Request.Copies, 1);
    EXPECT_EQ(
            LastJob().substr(0, 7),
            "\x1b"
            "E\x1b&l2X");
}

TEST_F(Printer, MisuseIsReported)
{
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(1);
    // Page, document and canvas calls made before BeginDoc all fail with one message.
    EXPECT_EQ(ErrorOf([&] { printer.StartPrinterPage(); }), "Printer is not currently printing");
    EXPECT_EQ(ErrorOf([&] { printer.EndDoc(); }), "Printer is not currently printing");
    EXPECT_EQ(
            ErrorOf([&] {
                printer.Canvas().Rectangle({0, 0, 10, 10});
            }),
            "Printer is not currently printing");
    EXPECT_EQ(ErrorOf([&] { printer.CanvasSurface(); }), "Printer is not currently printing");
    printer.BeginDoc();
    // While a job is open, the document cannot be begun again, nor can the printer or the PCL
    // setting be changed.
    EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "Printing in progress");
    EXPECT_EQ(ErrorOf([&] { printer.SetPrinterIndex(0); }), "Printing in progress");
    EXPECT_EQ(ErrorOf([&] { printer.SetPCLAsGraphics(true); }), "Printing in progress");
    EXPECT_EQ(ErrorOf([&] { printer.SelectPrinter("laser", "", "", {}); }), "Printing in progress");
    EXPECT_EQ(printer.State(), TrwPrinterState::psHandleDC);
    printer.EndDoc();
    // The printer is selected again with the job's device mode.
    EXPECT_EQ(printer.State(), TrwPrinterState::psNoHandle);

    // A 256-byte queue name passes construction and selection; only GetPrinterInfo reports the
    // copy failure.
    m_service->QueueList[1].Queue.Name = std::string(256, 'n');
    TrwPrinter longName(m_service);
    longName.SetPrinterIndex(1);
    EXPECT_EQ(
            ErrorOf([&] { longName.GetPrinterInfo(); }),
            "Cannot perform string copy operation. Allocated buffer is too small.");
}

TEST_F(Printer, AQueueThatRefusesTheFormatFailsBeginDoc)
{
    m_service->QueueList[1].Details.DocumentFormats = {"application/pdf"};
    TrwPrinter printer(m_service);
    printer.SetPrinterIndex(1);
    // The colour queue's job needs PWG raster, so a queue that lists only PDF makes BeginDoc fail
    // and leaves the printer not printing.
    EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "The printer does not accept image/pwg-raster");
    EXPECT_FALSE(printer.Printing());
}

TEST_F(Printer, PlaceholderWithoutPrinters)
{
    // A service with no queues makes the global printer a placeholder.
    ResetGlobalPrinter(std::make_shared<TFakePrintService>());
    TrwPrinter& printer = GlobalPrinter();
    EXPECT_TRUE(printer.IsPlaceholder());
    EXPECT_TRUE(printer.Printers().empty());
    // Selecting on the placeholder is ignored, and the index reads -1.
    printer.SetPrinterIndex(0);
    EXPECT_EQ(printer.PrinterIndex(), -1);
    EXPECT_EQ(
            ErrorOf([&] { printer.Orientation(); }), "Operation not supported on selected printer");
    printer.SetOrientation(TrwPaperOrientation::rpoLandscape); // cannot be set: nothing happens
    EXPECT_EQ(ErrorOf([&] { printer.BeginDoc(); }), "Printer selected is not valid");

    TrwVirtualPage page;
    page.SetScale(2, 2);
    // Against the placeholder the page takes 600 dpi and offsets of 100 and 150, and its scale
    // goes back to 1 although 2 was set.
    page.PrepareForPrinter();
    EXPECT_EQ(page.DpiX, 600);
    EXPECT_EQ(page.DpiY, 600);
    EXPECT_EQ(page.OffsetX, 100);
    EXPECT_EQ(page.OffsetY, 150);
    EXPECT_EQ(page.ScaleX(), 1.0);
    // Reset again, so the global printer built for this test does not carry into later tests.
    ResetGlobalPrinter();
}

// A landscape page turns the global printer to landscape before its values are read. The 300 dpi
// and the swapped offsets, 150 and 75, match the landscape values in
// SelectionReadsTheDriverSettings.
TEST_F(Printer, PrepareForPrinterTurnsThePrinterToThePage)
{
    ResetGlobalPrinter(m_service);
    TrwPrinter& printer = GlobalPrinter();
    printer.SetPrinterIndex(0);
    TrwVirtualPage page;
    page.PageOrientation = TrwPaperOrientation::rpoLandscape;
    page.PrepareForPrinter();
    EXPECT_EQ(printer.Orientation(), TrwPaperOrientation::rpoLandscape);
    EXPECT_EQ(page.DpiX, 300);
    EXPECT_EQ(page.OffsetX, 150);
    EXPECT_EQ(page.OffsetY, 75);
    ResetGlobalPrinter();
}

} // namespace
} // namespace dav
