// The automation server's preview host on a real X server (Xvfb, started by run-under-xvfb.sh):
// results handed over with an engine's window are shown inside it and the call returns at once;
// without a window they are shown modally until closed; the window is reused by the next call.

#include "PreviewTestSupport.h"
#include "QvClasses/DualStreamHolder.h"
#include "X11Support.h"
#include "app/PreviewHost.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

using namespace dav;
using namespace dav::test;

namespace {

TdaVivezevInfoRec ArchiveResult(const std::string& example)
{
    const std::string bytes = ExampleBytes(example);
    TdaVivezevInfoRec results;
    TrwRWAInfoRec& entry = results.Items.emplace_back();
    entry.Name = example;
    entry.Data = TCvDualStreamHolder::Create(true);
    entry.Data->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    entry.Data->SetPosition(0);
    return results;
}

TrwFormPreview* PreviewWindow()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<TrwFormPreview*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

class PreviewHostX11Test : public QObject
{
    Q_OBJECT

private slots:

    void initTestCase() { PreparePreviewEnvironment(); }

    void embeddedPreviewReturnsAtOnceInsideTheEngineWindow()
    {
        const xcb_window_t engine = CreateForeignWindow(40, 40, 720, 520);
        std::unique_ptr<app::IPreviewHost> host = app::CreatePreviewHost();

        bool done = false;
        host->ShowResults(ArchiveResult("tax-form.rwa"), engine, [&done] { done = true; });
        QVERIFY(done);
        TrwFormPreview* window = PreviewWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->AutomationMode);
        QVERIFY(window->Embedded());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(200);
        QCOMPARE(ParentOf(static_cast<xcb_window_t>(window->winId())), engine);
        QVERIFY(window->TaskbarButtonHidden());
        QVERIFY(window->Preview()->Page() != nullptr);
        const app::TrwBounds bounds = host->FormBounds();
        QCOMPARE(bounds.Width, 720);
        QCOMPARE(bounds.Height, 520);

        // Closing by the engine hides the window and drops the result; the window stays for reuse.
        host->ClosePreview();
        QVERIFY(window->isHidden());
        QVERIFY(window->Preview()->Page() == nullptr);

        // Without a window: modal and top-level until the user closes it, in the same window.
        bool closed = false;
        bool wasModal = false;
        QTimer::singleShot(400, window, [&] {
            wasModal = window->isVisible() && window->windowHandle()->parent() == nullptr
                       && window->windowModality() == Qt::ApplicationModal
                       && window->Preview()->Page() != nullptr;
            window->close();
        });
        host->ShowResults(ArchiveResult("images.rwa"), 0, [&closed] { closed = true; });
        QVERIFY(wasModal);
        QVERIFY(closed);
        QCOMPARE(PreviewWindow(), window);
        QVERIFY(window->isHidden());

        xcb_destroy_window(Connection(), engine);
        xcb_flush(Connection());
    }
};

QTEST_MAIN(PreviewHostX11Test)
#include "PreviewHostX11Test.moc"
