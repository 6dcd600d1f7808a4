// The preview on a real X server (Xvfb, started by run-under-xvfb.sh): the page view at As Is
// and at a step zoom shows the page exactly as the batch renderer draws it, the window lives inside
// a foreign X11 window, and the viewer opens a file given on the command line.

#include "PreviewTestSupport.h"
#include "X11Support.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using namespace dav;
using namespace dav::test;

namespace {

// The names (WM_NAME) of the top-level windows.
QStringList TopLevelNames()
{
    xcb_connection_t* c = Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    QStringList names;
    if (tree == nullptr) {
        return names;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
                c,
                xcb_get_property(
                        c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr);
        if (name != nullptr) {
            names << QString::fromUtf8(
                    static_cast<const char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name));
            std::free(name);
        }
    }
    std::free(tree);
    return names;
}

bool HasSkipTaskbar(xcb_window_t window)
{
    xcb_connection_t* c = Connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    };
    const xcb_atom_t skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
            nullptr);
    bool found = false;
    if (reply != nullptr) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            found = found || atoms[i] == skip;
        }
        std::free(reply);
    }
    return found;
}

} // namespace

class X11Test : public QObject
{
    Q_OBJECT

private slots:

    void pageViewShowsWhatTheRendererDraws_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("scale");
        // As Is is what the viewer opens at; a step zoom below it scales pens, dashes and text
        // by a fraction. Both are exact in binary, so the renderer gets the very same scale.
        QTest::newRow("as is") << 1.0 << QStringLiteral("1");
        QTest::newRow("step 0.75") << 0.75 << QStringLiteral("0.75");
    }

    void pageViewShowsWhatTheRendererDraws()
    {
        QFETCH(double, zoom);
        QFETCH(QString, scale);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QString example = QStringLiteral(DAV_SOURCE_DIR "/examples/payroll-register.rwa");
        const QString rendered = QString::fromStdString(TestRoot()) + QStringLiteral("/page1-")
                                 + scale + QStringLiteral(".png");
        QProcess render;
        render.start(
                QStringLiteral(DAV_PROGRAM),
                {QStringLiteral("--render"),
                 example,
                 QStringLiteral("--page"),
                 QStringLiteral("1"),
                 QStringLiteral("--scale"),
                 scale,
                 QStringLiteral("-o"),
                 rendered});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        const QImage expected = QImage(rendered).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());

        TrwFormPreview window;
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(0, 0, 1200, 1000);
        window.Preview()->OpenFile(example.toStdString());
        window.Preview()->actAsIs->trigger();
        for (int i = 0; i < 10 && window.Preview()->ZoomFactor() > zoom; ++i) {
            window.Preview()->actZoomOut->trigger();
        }
        QCOMPARE(window.Preview()->ZoomFactor(), zoom);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        TdaVivezevPage* page = window.Preview()->Page();
        QCOMPARE(page->size(), expected.size());

        // The part of the page the scroll box shows, grabbed from the screen.
        QWidget* viewport = window.Preview()->ScrollBox()->viewport();
        const QRect visible = QRect(page->mapFrom(viewport, QPoint(0, 0)), viewport->size())
                                      .intersected(page->rect());
        QVERIFY(visible.width() > 600 && visible.height() > 600);
        const QPoint origin = page->mapToGlobal(visible.topLeft());
        const QImage screen =
                QGuiApplication::primaryScreen()
                        ->grabWindow(0, origin.x(), origin.y(), visible.width(), visible.height())
                        .toImage()
                        .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), visible.size());
        // Every pixel in all three channels, except the page's one-pixel frame, which only the
        // page view draws.
        const QRect inner = page->rect().adjusted(1, 1, -1, -1);
        qint64 compared = 0;
        qint64 differing = 0;
        qint64 inked = 0;
        qint64 coloured = 0;
        QPoint firstDifference(-1, -1);
        for (int y = 0; y < visible.height(); ++y) {
            for (int x = 0; x < visible.width(); ++x) {
                const QPoint at(visible.x() + x, visible.y() + y);
                if (!inner.contains(at)) {
                    continue;
                }
                const QRgb want = expected.pixel(at) & 0xFFFFFF;
                const QRgb got = screen.pixel(x, y) & 0xFFFFFF;
                ++compared;
                if (want != got) {
                    if (differing++ == 0) {
                        firstDifference = at;
                    }
                }
                inked += qGray(want) < 128 ? 1 : 0;
                coloured += qRed(want) != qGreen(want) || qGreen(want) != qBlue(want) ? 1 : 0;
            }
        }
        qInfo("%lld of %lld pixels differ, the first at %d,%d",
              differing,
              compared,
              firstDifference.x(),
              firstDifference.y());
        QVERIFY(inked > 1000);    // the compared part holds text and lines
        QVERIFY(coloured > 1000); // and coloured areas, so swapped channels would show
        QCOMPARE(differing, qint64{0});
    }

    void embeddedInAForeignWindow()
    {
        xcb_connection_t* c = Connection();
        const xcb_window_t foreign = CreateForeignWindow(50, 50, 700, 500);

        TrwFormPreview window;
        window.AutomationMode = true;
        window.Preview()->OpenFile(DAV_SOURCE_DIR "/examples/tax-form.rwa");
        const auto started = std::chrono::steady_clock::now();
        window.ShowPreview(foreign);
        // It returns at once, inside the foreign window, without a taskbar entry.
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(5));
        QVERIFY(window.Embedded());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(200);
        QCOMPARE(ParentOf(static_cast<xcb_window_t>(window.winId())), foreign);
        QCOMPARE(window.size(), QSize(700, 500));
        QVERIFY(window.TaskbarButtonHidden());
        QVERIFY(HasSkipTaskbar(static_cast<xcb_window_t>(window.winId())));
        // What the foreign window shows is the preview: the grey page view behind a white page.
        const QImage inside = QGuiApplication::primaryScreen()->grabWindow(foreign).toImage();
        const QPoint pageSpot = window.Preview()->Page()->mapTo(&window, QPoint(20, 20));
        QCOMPARE(QColor(inside.pixel(pageSpot)), QColor(Qt::white));
        const QPoint greySpot = window.Preview()->ScrollBox()->mapTo(&window, QPoint(2, 2));
        QVERIFY(QColor(inside.pixel(greySpot)) != QColor(Qt::white));

        // An id that names no window: a modal top-level window instead, until it is closed.
        QTimer::singleShot(500, &window, [&window] {
            QVERIFY(window.isVisible());
            QVERIFY(window.windowHandle()->parent() == nullptr);
            QVERIFY(window.windowModality() == Qt::ApplicationModal);
            QVERIFY(!window.TaskbarButtonHidden());
            window.close();
        });
        window.ShowPreview(0x7FFFFFF0);
        QVERIFY(!window.Embedded());
        // Closing in automation mode only hides the window, and closes its result.
        QVERIFY(window.isHidden());
        QVERIFY(window.Preview()->Page() == nullptr);
        QVERIFY(window.TaskbarButtonHidden());
        xcb_destroy_window(c, foreign);
        xcb_flush(c);
    }

    void viewerOpensTheFileNamedOnItsCommandLine()
    {
        const QString example = QStringLiteral(DAV_SOURCE_DIR "/examples/images.rwa");
        QProcess viewer;
        viewer.setProcessChannelMode(QProcess::ForwardedChannels);
        viewer.start(QStringLiteral(DAV_PROGRAM), {example});
        QVERIFY(viewer.waitForStarted());
        const QString caption = QStringLiteral("ZI Vedovo Rovezid \"%1\"").arg(example);
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            QTest::qWait(100);
            shown = TopLevelNames().contains(caption);
        }
        viewer.terminate();
        viewer.waitForFinished(10000);
        QVERIFY2(shown, qPrintable(TopLevelNames().join(QLatin1String(", "))));
    }
};

#include "X11Test.moc"

DAV_PREVIEW_TEST_MAIN(X11Test)
