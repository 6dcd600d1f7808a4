// Printing from the preview through a private cupsd: Quick print sends the shown result with the
// marks of the page view, and Printer Setup prints the range chosen in the print dialog.

#include "CupsTestServer.h"
#include "PreviewTestSupport.h"
#include "PwgPages.h"
#include "QvClasses/DualStreamHolder.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

#include <memory>

using namespace dav;
using namespace dav::test;

namespace {

TdaVivezevInfoRec OneResult(const std::string& name, const std::string& bytes)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    holder->SetPosition(0);
    TdaVivezevInfoRec info;
    TrwRWAInfoRec entry;
    entry.Name = name;
    entry.Data = holder;
    info.Items.push_back(entry);
    return info;
}

// Pixels of a page that are clearly magenta (the marks' colour).
int64_t Magenta(const TPwgPage& page)
{
    const uint32_t channels = page.Header.cupsBitsPerPixel / 8;
    if (channels < 3) {
        return 0;
    }
    int64_t count = 0;
    for (size_t i = 0; i + 2 < page.Pixels.size(); i += channels) {
        count +=
                page.Pixels[i] > 200 && page.Pixels[i + 1] < 60 && page.Pixels[i + 2] > 200 ? 1 : 0;
    }
    return count;
}

} // namespace

class PrintTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TCupsTestServer> m_server;

private slots:

    void initTestCase()
    {
        const std::string why = TCupsTestServer::Unavailable();
        if (!why.empty()) {
            QSKIP(qPrintable(QStringLiteral("Skipped: ") + QString::fromStdString(why)));
        }
        m_server = std::make_unique<TCupsTestServer>();
        m_server->AddQueue("test-color", "test-pwg-color.ppd", true);
        ResetGlobalPrinter();
    }

    void cleanupTestCase()
    {
        ResetGlobalPrinter();
        m_server.reset();
    }

    void quickPrintSendsTheShownResultWithItsMarks()
    {
        TrwOneRepPreview frame;
        frame.resize(900, 700);
        frame.show();
        frame.SetResults(OneResult("Monthly report", NumberedPages(2)));
        QVERIFY(!GlobalPrinter().IsPlaceholder());
        QVERIFY(frame.actPrint->isEnabled());
        QVERIFY(frame.actPrinterSetup->isEnabled());
        // A mark on page 1, drawn on the printout only there.
        frame.Page()->AddMark(200, 300, 300, 200, "check", 1);
        // The stream is read from elsewhere for the printout; the shown result's reading
        // position is put back.
        frame.Stream()->SetPosition(123);
        frame.actPrint->trigger();
        QCOMPARE(frame.Stream()->GetPosition(), int64_t{123});
        QCOMPARE(GlobalPrinter().JobInfo().PrintJobName, std::string("Monthly report"));
        const auto captured = m_server->Captured(GlobalPrinter().JobId());
        QVERIFY2(captured.has_value(), m_server->Log().c_str());
        const std::vector<TPwgPage> pages = ReadPwgPages(*captured);
        QCOMPARE(pages.size(), size_t{2});
        QVERIFY(pages[0].Ink() > 0);
        QVERIFY(Magenta(pages[0]) > 100);
        QCOMPARE(Magenta(pages[1]), int64_t{0});
        // The shown page is where it was.
        QCOMPARE(frame.Page()->PageNum, 1);
    }

    void printerSetupPrintsTheChosenRange()
    {
        TrwOneRepPreview frame;
        frame.resize(900, 700);
        frame.show();
        frame.SetResults(OneResult("Three", NumberedPages(3)));
        TDialogScript script;
        bool bounded = false;
        script.Then([&](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            bounded = print.minPage() == 1 && print.maxPage() == 3;
            print.printer()->setPrintRange(QPrinter::PageRange);
            print.printer()->setFromTo(2, 3);
            return static_cast<int>(QDialog::Accepted);
        });
        const int32_t before = GlobalPrinter().JobId();
        frame.actPrinterSetup->trigger();
        QVERIFY(bounded);
        QVERIFY(GlobalPrinter().JobId() != before);
        const auto captured = m_server->Captured(GlobalPrinter().JobId());
        QVERIFY2(captured.has_value(), m_server->Log().c_str());
        QCOMPARE(ReadPwgPages(*captured).size(), size_t{2});
        // A cancelled dialog prints nothing.
        const int32_t last = GlobalPrinter().JobId();
        TDialogScript cancel;
        cancel.Then(Cancel());
        frame.actPrinterSetup->trigger();
        QCOMPARE(GlobalPrinter().JobId(), last);
    }
};

#include "PrintTest.moc"

DAV_PREVIEW_TEST_MAIN(PrintTest)
