// The print dialog under the offscreen platform, over a private cupsd (Qt's print support reads
// the same queues as the printer object): the dialog is preset from GlobalPrinter's printer and
// job, and a confirmed dialog's choice comes back as the printer's selection, device mode and
// JobInfo; a cancelled one changes nothing and puts the check box back; printing to a file is not
// offered. And the viewer's window opens a result while the print server does not answer.

#include "CupsTestServer.h"
#include "FakePrintService.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "TestErrors.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwPrintDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dav {
namespace {

// The application of the test program, over the offscreen platform with folders of its own; it
// and its folders go when the program's tests are over.
class TApplication : public ::testing::Environment
{
public:
    void TearDown() override
    {
        delete QApplication::instance();
        if (!s_root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(s_root, ec);
        }
    }

    static void Ensure()
    {
        if (QApplication::instance() != nullptr) {
            return;
        }
        s_root = "/tmp/davprintdialogXXXXXX";
        if (mkdtemp(s_root.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const char* name : {"runtime", "config", "tmp"}) {
            std::filesystem::create_directories(s_root + "/" + name);
            std::filesystem::permissions(s_root + "/" + name, std::filesystem::perms::owner_all);
        }
        setenv("XDG_RUNTIME_DIR", (s_root + "/runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (s_root + "/config").c_str(), 1);
        setenv("TMPDIR", (s_root + "/tmp").c_str(), 1);
        static int argc = 1;
        static char name[] = "print_dialog_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }

private:
    static std::string s_root;
};

std::string TApplication::s_root;

[[maybe_unused]] ::testing::Environment* const kApplication =
        ::testing::AddGlobalTestEnvironment(new TApplication);

class PrintDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!test::TCupsTestServer::Unavailable().empty()) {
            return;
        }
        // The queues exist before Qt asks the server for them.
        s_server = new test::TCupsTestServer();
        s_server->AddQueue("test-pcl", "test-laser-pcl.ppd", true);
        s_server->AddQueue("test-color", "test-pwg-color.ppd");
        TApplication::Ensure();
    }

    static void TearDownTestSuite()
    {
        ResetGlobalPrinter();
        delete s_server;
    }

    void SetUp() override
    {
        const std::string why = test::TCupsTestServer::Unavailable();
        if (!why.empty()) {
            GTEST_SKIP() << "Skipped: " << why;
        }
        ResetGlobalPrinter();
    }

    static test::TCupsTestServer* s_server;
};

test::TCupsTestServer* PrintDialog::s_server = nullptr;

TEST_F(PrintDialog, PresetFromThePrinterAndTheJob)
{
    TrwPrinter& printer = GlobalPrinter();
    TrwPrintJobInfoRec& job = printer.JobInfo();
    job.FirstPage = 2;
    job.LastPage = 3;
    job.Copies = 2;
    job.PrintPCLAsGraphics = false;
    TrwPrintDialog dialog;
    QPrintDialog& qt = dialog.Prepare();
    EXPECT_EQ(dialog.Printer().printerName(), "test-pcl"); // the selected (default) printer
    EXPECT_EQ(dialog.Printer().printRange(), QPrinter::PageRange);
    EXPECT_EQ(qt.fromPage(), 2);
    EXPECT_EQ(qt.toPage(), 3);
    EXPECT_EQ(dialog.Printer().copyCount(), 2);
    EXPECT_TRUE(qt.testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(dialog.PclAsGraphics().isChecked());
    EXPECT_EQ(dialog.PclAsGraphics().text(), "Print PCL as Graphics");
    // The queue's A4, portrait, simplex.
    EXPECT_EQ(dialog.Printer().pageLayout().pageSize().id(), QPageSize::A4);
    EXPECT_EQ(dialog.Printer().pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(dialog.Printer().duplex(), QPrinter::DuplexNone);
}

TEST_F(PrintDialog, AConfirmedChoiceGoesToThePrinter)
{
    TrwPrinter& printer = GlobalPrinter();
    TrwPrintDialog dialog;
    dialog.Prepare();
    QPrinter& chosen = dialog.Printer();
    chosen.setPrinterName("test-pcl");
    chosen.setPageSize(QPageSize(QPageSize::Letter));
    chosen.setPageOrientation(QPageLayout::Landscape);
    chosen.setDuplex(QPrinter::DuplexLongSide);
    chosen.setPrintRange(QPrinter::PageRange);
    chosen.setFromTo(4, 7);
    chosen.setCopyCount(3);
    dialog.PclAsGraphics().setChecked(true);
    dialog.Apply();

    const TrwPrintJobInfoRec& job = printer.JobInfo();
    EXPECT_EQ(job.PrinterName, "test-pcl");
    EXPECT_EQ(job.FirstPage, 4);
    EXPECT_EQ(job.LastPage, 7);
    EXPECT_EQ(job.Copies, 3);
    EXPECT_TRUE(job.PrintPCLAsGraphics);
    const print::TDeviceMode& mode = *printer.GetPrinterInfo().DeviceMode;
    EXPECT_EQ(mode.PaperSize, 1); // Letter
    EXPECT_EQ(mode.Orientation, print::kOrientLandscape);
    EXPECT_EQ(mode.Duplex, print::kDuplexLongEdge);
    EXPECT_EQ(mode.Copies, 3);
    // What the dialog chose is what the printer was selected with.
    EXPECT_EQ(
            print::TDeviceMode::FromFixedPart(printer.SavedDeviceMode()).Duplex,
            print::kDuplexLongEdge);

    // Another printer, all pages.
    dialog.Prepare();
    dialog.Printer().setPrinterName("test-color");
    dialog.Printer().setPrintRange(QPrinter::AllPages);
    dialog.Apply();
    EXPECT_EQ(job.PrinterName, "test-color");
    EXPECT_EQ(job.FirstPage, 0);
    EXPECT_EQ(job.LastPage, 0);
    EXPECT_EQ(printer.Printers()[static_cast<size_t>(printer.PrinterIndex())], "test-color");
}

TEST_F(PrintDialog, ExecuteAnswersTheUsersChoice)
{
    TrwPrinter& printer = GlobalPrinter();
    printer.JobInfo().PrintPCLAsGraphics = true;
    TrwPrintDialog dialog;
    QTimer::singleShot(0, [&] {
        dialog.PclAsGraphics().setChecked(false);
        QApplication::activeModalWidget()->close(); // cancelled
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(dialog.PclAsGraphics().isChecked()); // back from JobInfo
    EXPECT_TRUE(printer.JobInfo().PrintPCLAsGraphics);

    QTimer::singleShot(0, [&] {
        dialog.PclAsGraphics().setChecked(false);
        static_cast<QDialog*>(QApplication::activeModalWidget())->accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_FALSE(printer.JobInfo().PrintPCLAsGraphics);
    EXPECT_EQ(printer.JobInfo().PrinterName, "test-pcl");
}

TEST_F(PrintDialog, PrintingToAFileIsNotOffered)
{
    // Qt's file output clears the printer's name: the job would go on paper to the default
    // printer. A PDF is what Save writes.
    GlobalPrinter().JobInfo().PrinterName = "test-color";
    TrwPrintDialog dialog;
    QStringList offered;
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        for (QComboBox* box : modal->findChildren<QComboBox*>()) {
            for (int i = 0; i < box->count(); ++i) {
                offered << box->itemText(i);
                if (box->itemText(i).contains("File")) {
                    box->setCurrentIndex(i); // what a user would choose
                    chosen = true;
                }
            }
        }
        static_cast<QDialog*>(modal)->accept();
    });
    std::string error;
    const bool confirmed = [&] {
        bool result = false;
        error = test::ErrorOf([&] { result = dialog.Execute(); });
        return result;
    }();
    EXPECT_TRUE(offered.contains("test-pcl")) << offered.join(", ").toStdString();
    EXPECT_FALSE(chosen) << offered.join(", ").toStdString();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(GlobalPrinter().JobInfo().PrinterName.empty());

    // A dialog that comes back with file output all the same is refused, not printed on paper.
    dialog.Prepare();
    dialog.Printer().setOutputFileName("/tmp/print-to-file.pdf");
    EXPECT_EQ(
            test::ErrorOf([&] { dialog.Apply(); }),
            "Printing to a file is not offered: Save writes the result as PDF");
}

TEST(ViewerWithAStalledPrintServer, OpensAResultWithoutWaiting)
{
    TApplication::Ensure();
    RegisterResultModelClasses();

    auto service = std::make_shared<test::TFakePrintService>();
    service->QueueList = {test::TFakePrintService::Laser("laser", true)};
    test::THeldLookups held(*service);
    ResetGlobalPrinter(service);
    {
        TrwOneRepPreview frame;
        frame.resize(900, 700);
        frame.OpenFile(std::string(DAV_SOURCE_DIR) + "/examples/payroll-register.rwa");
        ASSERT_NE(frame.Page(), nullptr);
        EXPECT_EQ(frame.Page()->PageNum, 1);
        frame.show();
        QApplication::processEvents();
        held.Release();
    }
    ResetGlobalPrinter(); // waits for the lookups in the background
    EXPECT_FALSE(held.Threads().empty());
    for (const std::thread::id& id : held.Threads()) {
        EXPECT_NE(id, std::this_thread::get_id()) << "a lookup on the window's thread";
    }
}

// Our tab is named after what it holds, so that no two tabs of the dialog share a name.
TEST_F(PrintDialog, ItsTabsHaveDistinctNames)
{
    TrwPrintDialog dialog;
    QPrintDialog& qt = dialog.Prepare();
    QStringList names;
    QTimer::singleShot(0, [&] {
        for (const QTabWidget* tabs : qt.findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                names << tabs->tabText(i).remove(QLatin1Char('&'));
            }
        }
        qt.reject();
    });
    qt.exec();
    EXPECT_TRUE(names.contains(QStringLiteral("PCL"))) << names.join(' ').toStdString();
    QStringList distinct = names;
    distinct.removeDuplicates();
    EXPECT_EQ(distinct, names) << names.join(' ').toStdString();
}

} // namespace
} // namespace dav
