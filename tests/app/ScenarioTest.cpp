// Scenarios: what people do with the program, start to end, on an X server (Xvfb, started by
// run-under-xvfb.sh) and a private session bus. An engine calls the automation server while
// each kind of dialog is open over its modal preview; results are marked, saved over, saved
// under another name and opened again; printing runs twice in one process; an engine's window
// goes away under the embedded preview; clients die in the middle of a call; descriptors never
// end; the viewer is stopped by signals.

#include "CupsTestServer.h"
#include "PreviewTestSupport.h"
#include "PwgPages.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "ScenarioSupport.h"
#include "TestPipe.h"
#include "TestStreams.h"
#include "X11Support.h"
#include "app/AutomationNames.h"
#include "preview/Dialogs.h"
#include "preview/SecurityDialogs.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusVariant>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace dav;
using namespace dav::test;

namespace {

constexpr int kPayrollPages = 7;
constexpr int kTaxPages = 2;
// A search through these takes long enough to be looked at while it runs.
constexpr int kManyPages = 200;
// Quick to print.
constexpr int kFewPages = 4;

std::string Example(const char* name)
{
    return std::string(DAV_SOURCE_DIR) + "/examples/" + name;
}

// The frame shows an archive of that many pages.
bool Shows(TAutomationScenario& s, int pages)
{
    TrwFormPreview* window = s.Window();
    return window != nullptr && window->isVisible() && s.Frame()->Page() != nullptr
           && s.Frame()->Page()->PageCount() == pages;
}

// The kinds of nested loop a handler of the preview runs, each opened and answered as a user
// does.
enum class TLoop
{
    Notes,
    Find,
    Password,
    Security,
    Progress,
    PrintDialog
};

} // namespace

Q_DECLARE_METATYPE(TLoop)

class ScenarioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TCupsTestServer> m_cups;
    std::string m_manyPages;
    std::string m_fewPages;
    std::string m_secured;

private slots:

    void initTestCase()
    {
        RegisterResultModelClasses();
        PrivateBus();
        // Long work shows its progress at once, so that its loop runs in every scenario.
        TBusyCursorIndicator::SetProgressDelay(0);
        m_manyPages = WriteTestFile("many-pages.rwa", NumberedPages(kManyPages));
        m_fewPages = WriteTestFile("few-pages.rwa", NumberedPages(kFewPages));
        TDialogScript none;
        m_secured = WriteTestFile("secured.rwa", [] {
            const std::string plain = ExampleBytes("tax-form.rwa");
            const std::string path = WriteTestFile("to-secure.rwa", plain);
            QProcess secure;
            const std::string full = WriteTestFile("full.pw", "full-pass");
            secure.start(
                    QStringLiteral(DAV_PROGRAM),
                    {QStringLiteral("--secure"),
                     QString::fromStdString(path),
                     QStringLiteral("-o"),
                     QString::fromStdString(TestRoot() + "/secured-out.rwa"),
                     QStringLiteral("--full-password-file"),
                     QString::fromStdString(full)});
            secure.waitForFinished(60000);
            return ReadTestFile(TestRoot() + "/secured-out.rwa");
        }());
        QVERIFY(ReadTestFile(m_secured).substr(0, 3) == "RWS");
        if (TCupsTestServer::Unavailable().empty()) {
            m_cups = std::make_unique<TCupsTestServer>();
            m_cups->AddQueue("scenario-color", "test-pwg-color.ppd", true);
            ResetGlobalPrinter();
        }
    }

    void cleanupTestCase()
    {
        ResetGlobalPrinter();
        m_cups.reset();
    }

    // An engine calls while a dialog (or the progress of long work) runs over its modal
    // preview: the call waits until the loop has ended, so what the dialog's handler holds is
    // still there when it goes on; then the call is answered.
    void callsWaitWhileANestedLoopRuns_data()
    {
        QTest::addColumn<TLoop>("loop");
        QTest::addColumn<bool>("replace");
        const std::pair<const char*, TLoop> loops[] = {
                {"notes", TLoop::Notes},
                {"find", TLoop::Find},
                {"password", TLoop::Password},
                {"security", TLoop::Security},
                {"progress", TLoop::Progress},
                {"print dialog", TLoop::PrintDialog}};
        for (const auto& [name, loop] : loops) {
            QTest::addRow("%s, then close", name) << loop << false;
            QTest::addRow("%s, then another result", name) << loop << true;
        }
    }

    void callsWaitWhileANestedLoopRuns()
    {
        QFETCH(TLoop, loop);
        QFETCH(bool, replace);
        if (loop == TLoop::PrintDialog && !m_cups) {
            QSKIP(qPrintable(QString::fromStdString(TCupsTestServer::Unavailable())));
        }
        const int firstPages = loop == TLoop::Find          ? kManyPages
                               : loop == TLoop::PrintDialog ? kFewPages
                                                            : kPayrollPages;
        const std::string first = loop == TLoop::Find          ? m_manyPages
                                  : loop == TLoop::PrintDialog ? m_fewPages
                                                               : Example("payroll-register.rwa");
        const int32_t jobBefore = GlobalPrinter().JobId();

        TAutomationScenario s;
        const TCall preview = s.Preview(first);
        TCall second;
        bool held = false;
        s.When(
                QStringLiteral("the result shows"),
                [&] { return Shows(s, firstPages); },
                [&] {
                    TrwOneRepPreview& frame = *s.Frame();
                    switch (loop) {
                    case TLoop::Notes:
                        frame.actAsIs->trigger();
                        frame.actMarking->trigger();
                        DragMark(*frame.Page(), {60, 60}, {260, 160});
                        break;
                    case TLoop::Find:
                        frame.actSearchText->trigger();
                        frame.FindDialog()->Edit->setText(QStringLiteral("nowhere"));
                        frame.FindDialog()->btnFindNext->click();
                        break;
                    case TLoop::Password:
                        frame.OpenByUser(m_secured);
                        break;
                    case TLoop::Security:
                        frame.actSecurity->trigger();
                        break;
                    case TLoop::Progress:
                        frame.SaveToFile(TestRoot() + "/exported.pdf");
                        break;
                    case TLoop::PrintDialog:
                        frame.actPrinterSetup->trigger();
                        break;
                    }
                });
        s.When(
                QStringLiteral("the nested loop runs"),
                [&] {
                    switch (loop) {
                    case TLoop::Notes:
                        return ModalDialog(QStringLiteral("Notes")) != nullptr;
                    case TLoop::Find:
                        // The progress of the search, or the message at its end when the search
                        // was too quick for a look in between.
                        return ShownProgress() != nullptr
                               || ModalDialog(QStringLiteral("Information")) != nullptr;
                    case TLoop::Progress:
                        return ShownProgress() != nullptr;
                    case TLoop::Password:
                        return ModalDialog(QStringLiteral("Access password")) != nullptr;
                    case TLoop::Security:
                        return ModalDialog(QStringLiteral("Report Security")) != nullptr;
                    case TLoop::PrintDialog:
                        return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())
                               != nullptr;
                    }
                    return false;
                },
                [&] {
                    second = replace ? s.Preview(Example("tax-form.rwa")) : s.Close();
                    // Time for the call to arrive and, were it not held, to be run.
                    Settle(300);
                    held = !second.Answered() && s.Frame()->Page() != nullptr
                           && s.Frame()->Page()->PageCount() == firstPages;
                    s.Note(QStringLiteral("loop answered"));
                    switch (loop) {
                    case TLoop::Notes:
                        AcceptInput(*ModalDialog(QStringLiteral("Notes")), QStringLiteral("seen"));
                        break;
                    case TLoop::Find:
                        if (QDialog* message = ModalDialog(QStringLiteral("Information"))) {
                            message->accept();
                        }
                        break;
                    case TLoop::Progress:
                        break; // the work goes on to its end
                    case TLoop::Password: {
                        auto& password = dynamic_cast<TrwPassword&>(
                                *ModalDialog(QStringLiteral("Access password")));
                        password.edPass->setText(QStringLiteral("full-pass"));
                        password.accept();
                        break;
                    }
                    case TLoop::Security: {
                        auto& security = dynamic_cast<TrwRWASecurity&>(
                                *ModalDialog(QStringLiteral("Report Security")));
                        security.chbCompression->setChecked(true);
                        security.accept();
                        break;
                    }
                    case TLoop::PrintDialog: {
                        auto* print =
                                qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                        print->printer()->setPrintRange(QPrinter::AllPages);
                        print->accept();
                        break;
                    }
                    }
                });
        if (loop == TLoop::Find) {
            s.When(
                    QStringLiteral("the search has reported"),
                    [] {
                        return ModalDialog(QStringLiteral("Information")) != nullptr
                               || (ShownProgress() == nullptr
                                   && QApplication::activeModalWidget() == nullptr);
                    },
                    [] {
                        if (QDialog* message = ModalDialog(QStringLiteral("Information"))) {
                            message->accept();
                        }
                    });
        }
        if (replace) {
            s.When(
                    QStringLiteral("the other result shows"),
                    [&] { return Shows(s, kTaxPages); },
                    [&] {
                        // It came after the loop: nothing the dialog did reached it.
                        QVERIFY(!s.Frame()->SecurityChanged());
                        QCOMPARE(s.Frame()->Security().Level, TrwRWASecurityRec::kUnsecured);
                        s.Close();
                    });
        }
        QVERIFY2(
                s.Run([&] { return preview.Answered() && second.Answered(); }, 120000),
                qPrintable(s.Failure()));
        QVERIFY2(held, qPrintable(s.Journal().join(QStringLiteral(" | "))));
        QVERIFY2(!preview.Failed(), qPrintable(preview.Error()));
        QVERIFY2(!second.Failed(), qPrintable(second.Error()));
        QVERIFY(s.Window()->isHidden());
        if (loop == TLoop::PrintDialog) {
            // The result that was shown when the dialog opened is what was printed.
            QVERIFY(GlobalPrinter().JobId() != jobBefore);
            const auto captured = m_cups->Captured(GlobalPrinter().JobId());
            QVERIFY2(captured.has_value(), m_cups->Log().c_str());
            QCOMPARE(ReadPwgPages(*captured).size(), size_t(kFewPages));
        }
    }

    // Open a result with marks, mark it, save it over itself, save it under another name, mark
    // again and save it compressed over that: each file holds every mark saved into it, and the
    // window names the file it shows.
    void markSaveOverSaveAsAndReopen()
    {
        const std::string m = WriteTestFile("m.rwa", ExampleBytes("payroll-register.rwa"));
        const std::string m2 = TestRoot() + "/m2.rwa";
        QCOMPARE(MarkCount(ResultInfo(m)), 3);
        TrwFormPreview window;
        TrwOneRepPreview& frame = *window.Preview();
        frame.OpenAllowed = true;
        window.setWindowState(Qt::WindowNoState);
        window.show();
        QVERIFY(frame.OpenByUser(m));
        const auto mark = [&](const QString& note) {
            TDialogScript script;
            script.Then(Input(note));
            frame.actAsIs->trigger();
            frame.actMarking->trigger();
            DragMark(*frame.Page(), {100, 300}, {300, 400});
            frame.actMarking->trigger();
            QCOMPARE(script.Seen().size(), 1);
        };

        mark(QStringLiteral("fourth"));
        frame.SaveToFile(m);
        QCOMPARE(MarkCount(ResultInfo(m)), 4);
        QVERIFY(!frame.DocumentModified());

        frame.SaveToFile(m2);
        QCOMPARE(MarkCount(ResultInfo(m2)), 4);
        QCOMPARE(frame.FileName(), m2);
        QVERIFY(window.windowTitle().endsWith(QString::fromStdString(m2) + QLatin1Char('"')));
        QVERIFY(!frame.DocumentModified());

        mark(QStringLiteral("fifth"));
        {
            TDialogScript script;
            script.Then(Security(
                    [](TrwRWASecurity& dialog) { dialog.chbCompression->setChecked(true); }));
            frame.actSecurity->trigger();
        }
        frame.SaveToFile(m2);
        QCOMPARE(ReadTestFile(m2).substr(0, 4), std::string("RWS\x01", 4));
        QCOMPARE(MarkCount(ResultInfo(m2)), 5);
        QCOMPARE(MarkCount(ResultInfo(m)), 4);
        {
            // Nothing is unsaved: closing asks nothing.
            TDialogScript none;
            frame.ClosePreview();
            QVERIFY(none.Seen().isEmpty());
        }

        // Opened again, it shows what was saved.
        QVERIFY(frame.OpenByUser(m2));
        QCOMPARE(frame.Page()->Header().Marks.Count(), size_t{5});
        QVERIFY(frame.Security().Compressed);

        // Saved over itself twice, the second time compressed: the mark stays.
        QVERIFY(frame.OpenByUser(m));
        mark(QStringLiteral("once more"));
        frame.SaveToFile(m);
        {
            TDialogScript script;
            script.Then(Security(
                    [](TrwRWASecurity& dialog) { dialog.chbCompression->setChecked(true); }));
            frame.actSecurity->trigger();
        }
        frame.SaveToFile(m);
        QCOMPARE(MarkCount(ResultInfo(m)), 5);
    }

    // Quick print twice, then Printer Setup and print again, in one process: every job has
    // every page and the shown result reads on from where it was.
    void printTwiceInOneProcess()
    {
        if (!m_cups) {
            QSKIP(qPrintable(QString::fromStdString(TCupsTestServer::Unavailable())));
        }
        TrwFormPreview window;
        TrwOneRepPreview& frame = *window.Preview();
        window.setWindowState(Qt::WindowNoState);
        window.show();
        frame.OpenFile(m_fewPages);
        frame.GoToPage(2);
        for (int i = 0; i < 2; ++i) {
            const int64_t position = frame.Stream()->GetPosition();
            const int32_t before = GlobalPrinter().JobId();
            frame.actPrint->trigger();
            QVERIFY(GlobalPrinter().JobId() != before);
            const auto captured = m_cups->Captured(GlobalPrinter().JobId());
            QVERIFY2(captured.has_value(), m_cups->Log().c_str());
            QCOMPARE(ReadPwgPages(*captured).size(), size_t(kFewPages));
            QCOMPARE(frame.Stream()->GetPosition(), position);
            frame.actNext->trigger();
        }
        TDialogScript script;
        script.Then([](QDialog& dialog) {
            auto& print = dynamic_cast<QPrintDialog&>(dialog);
            print.printer()->setPrintRange(QPrinter::PageRange);
            print.printer()->setFromTo(2, 3);
            return static_cast<int>(QDialog::Accepted);
        });
        frame.actPrinterSetup->trigger();
        const auto captured = m_cups->Captured(GlobalPrinter().JobId());
        QVERIFY2(captured.has_value(), m_cups->Log().c_str());
        QCOMPARE(ReadPwgPages(*captured).size(), size_t{2});
        QCOMPARE(frame.Page()->PageNum, 4);
    }

    // The engine's window goes away with the preview inside it; the next modal preview shows
    // as a window of its own, and the call returns when it is closed.
    void parentWindowDestroyed()
    {
        xcb_connection_t* c = Connection();
        const xcb_window_t engine = CreateForeignWindow(30, 30, 600, 400);

        TAutomationScenario s;
        const TCall embedded = s.Preview(Example("tax-form.rwa"), engine);
        TCall modal;
        s.When(
                QStringLiteral("shown inside the engine's window"),
                [&] { return embedded.Answered() && Shows(s, kTaxPages); },
                [&] {
                    QCOMPARE(ParentOf(static_cast<xcb_window_t>(s.Window()->winId())), engine);
                    xcb_destroy_window(c, engine);
                    xcb_flush(c);
                    Settle(200);
                    modal = s.Preview(Example("payroll-register.rwa"));
                });
        s.When(
                QStringLiteral("a top-level window shows the next result"),
                [&] {
                    if (!Shows(s, kPayrollPages)) {
                        return false;
                    }
                    const auto window = static_cast<xcb_window_t>(s.Window()->winId());
                    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                            c, xcb_get_window_attributes(c, window), nullptr);
                    const bool viewable = attributes != nullptr
                                          && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                    std::free(attributes);
                    return viewable && ParentOf(window) == RootWindow();
                },
                [&] { s.Close(); });
        QVERIFY2(s.Run([&] { return modal.Answered(); }), qPrintable(s.Failure()));
        QVERIFY2(!embedded.Failed() && !modal.Failed(), qPrintable(modal.Error()));
    }

    // A descriptor that never ends: a pipe whose writer stays open and silent, and the zero
    // device. The call waits for its stream off the window's thread; the client's other calls
    // are answered meanwhile (those that need order after it); the copy ends with the stream,
    // at the size limit or when the client goes.
    void descriptorThatNeverEnds()
    {
        const size_t before = StreamTempFileCount();
        {
            TAutomationScenario s;
            TPipe pipe;
            QVERIFY(pipe.Write("AB"));
            const TCall add = s.AddDescriptor(pipe.Reader(), 2);
            const TCall count = s.Count();
            const TCall version = s.QueryInfo();
            QVERIFY(s.Run([&] { return version.Answered(); }, 10000));
            Settle(200);
            QVERIFY(!add.Answered());
            QVERIFY(!count.Answered());
            QVERIFY(version.Value().value<QDBusVariant>().variant().toString().startsWith(
                    QStringLiteral("Version=")));
            pipe.CloseWriter();
            QVERIFY(s.Run([&] { return count.Answered(); }, 10000));
            QVERIFY2(!add.Failed(), qPrintable(add.Error()));
            QCOMPARE(count.Value().toInt(), 1);
        }
        {
            TAutomationScenario s;
            const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
            const TCall add = s.AddDescriptor(zero, 2);
            ::close(zero);
            const TCall version = s.QueryInfo();
            QVERIFY(s.Run([&] { return version.Answered(); }, 10000));
            QVERIFY(!add.Answered());
            // The client goes: the server is done and the copy stops, leaving no file.
            s.Disconnect();
            QVERIFY(s.Run([&] { return s.Finished(); }, 10000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(StreamTempFileCount(), before, 10000);
    }

    // A client dies while its call waits for the stream it passes: the server ends and leaves
    // no temporary file.
    void clientKilledMidCall()
    {
        const size_t before = StreamTempFileCount();
        TAutomationScenario s;
        TPipe pipe;
        QVERIFY(pipe.Write("partial"));
        QProcess client;
        const int reader = pipe.Reader();
        client.setChildProcessModifier([reader] { ::dup2(reader, 5); });
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(
                QStringLiteral("gdbus"),
                {QStringLiteral("call"),
                 QStringLiteral("--session"),
                 QStringLiteral("-d"),
                 s.ServerName(),
                 QStringLiteral("-o"),
                 QString::fromLatin1(app::kGroupPath),
                 QStringLiteral("-m"),
                 QString::fromLatin1(app::kGroupInterface) + QStringLiteral(".Add"),
                 QStringLiteral("5"),
                 QStringLiteral("{'FormatType': <2>}"),
                 QStringLiteral("{'Copies': <1>}")});
        QVERIFY(client.waitForStarted());
        QVERIFY(s.Run([&] { return StreamTempFileCount() > before; }, 20000));
        client.kill();
        client.waitForFinished();
        QVERIFY2(s.Run([&] { return s.Finished(); }, 10000), qPrintable(s.Failure()));
        QTRY_COMPARE_WITH_TIMEOUT(StreamTempFileCount(), before, 10000);
    }

    // A regular file that is cut short while it is shown: the page that is no longer there
    // shows the error, the server goes on.
    void fileTruncatedWhileShown()
    {
        const std::string path =
                WriteTestFile("shrinking.rwa", ExampleBytes("payroll-register.rwa"));
        TAutomationScenario s;
        const TCall preview = s.Preview(path);
        s.When(
                QStringLiteral("the result shows"),
                [&] { return Shows(s, kPayrollPages); },
                [&] {
                    QCOMPARE(::truncate(path.c_str(), 2000), 0);
                    s.Frame()->actLast->trigger();
                    QVERIFY(!s.Frame()->Page()->PageError().isEmpty());
                    s.Frame()->actFirst->trigger();
                    s.Close();
                });
        QVERIFY2(s.Run([&] { return preview.Answered(); }), qPrintable(s.Failure()));
        const TCall merge = s.MergeGroup();
        QVERIFY(s.Run([&] { return merge.Answered(); }));
    }

    // FormBounds put while the window is hidden: the next get answers what was put.
    void formBoundsPutWhileHidden()
    {
        TAutomationScenario s;
        const app::TrwBounds bounds{10, 20, 640, 480};
        const TCall put = s.SetFormBounds(bounds);
        const TCall get = s.FormBounds();
        QVERIFY(s.Run([&] { return get.Answered(); }));
        QVERIFY2(!put.Failed(), qPrintable(put.Error()));
        QCOMPARE(TAutomationScenario::BoundsOf(get), bounds);
    }

    // The viewer stopped by a signal removes its temporary folder.
    void viewerCleansUpOnSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void viewerCleansUpOnSignals()
    {
        QFETCH(int, signal);
        const std::string temp = TestRoot() + "/viewer-tmp";
        std::filesystem::remove_all(temp);
        std::filesystem::create_directory(temp);
        QProcess viewer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temp));
        // What the program registers at every start stays in the test's folder.
        environment.insert(
                QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(TestRoot() + "/data"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(TestRoot()));
        viewer.setProcessEnvironment(environment);
        viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        viewer.start(
                QStringLiteral(DAV_PROGRAM), {QString::fromStdString(Example("statement.xml"))});
        QVERIFY(viewer.waitForStarted());
        // The folder holds the XML view's file once the result shows.
        const auto shown = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(temp)) {
                if (entry.path().filename().string().rfind("CvDaVivezev", 0) == 0
                    && std::filesystem::exists(entry.path() / "Result.xml")) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
        ::kill(static_cast<pid_t>(viewer.processId()), signal);
        QVERIFY(viewer.waitForFinished(20000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QStringList left;
        for (const auto& entry : std::filesystem::directory_iterator(temp)) {
            if (entry.path().filename().string().rfind("CvDaVivezev", 0) == 0) {
                left << QString::fromStdString(entry.path().string());
            }
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

int main(int argc, char** argv)
{
    PreparePreviewEnvironment();
    QApplication app(argc, argv);
    ScenarioTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScenarioTest.moc"
