// The windows and dialogs on a real X server (Xvfb, started by run-under-xvfb.sh), run at 1x and
// at 2x (QT_SCALE_FACTOR=2): the preview window opens within the screen's available area, and
// the dialogs show every caption whole.

#include "PreviewTestSupport.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "preview/SecurityDialogs.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace dav;
using namespace dav::test;

namespace {

// Returned in logical pixels, the units widget geometry uses, so at QT_SCALE_FACTOR=2 a screen
// 1920 device pixels wide reports 960.
QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// With DAV_SCREENSHOTS naming a folder, what a check looked at is kept there for people to see
// (name-1x.png, name-2x.png).
void Keep(const QImage& image, const char* name)
{
    // When the variable is unset or empty, nothing is saved, so the checks run the same without
    // it.
    const QByteArray folder = qgetenv("DAV_SCREENSHOTS");
    if (!folder.isEmpty()) {
        // The first arg fills %1 and %2, the second fills %3 with the pixel ratio: folder shots
        // and name viewer at 2x give shots/viewer-2x.png.
        image.save(QStringLiteral("%1/%2-%3x.png")
                           .arg(QString::fromLocal8Bit(folder), QString::fromLatin1(name))
                           .arg(QGuiApplication::primaryScreen()->devicePixelRatio()));
    }
}

// What the screen shows where widget is.
QImage OnScreen(const QWidget& widget)
{
    // mapToGlobal gives the widget's top-left on the screen. grabWindow(0, ...) reads that
    // rectangle of the whole screen in logical units and returns an image in device pixels, so at
    // 2x a 100x20 widget yields 200x40 pixels.
    const QRect r(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    return QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage();
}

// The captions of a dialog's buttons and labels that are narrower than their text needs.
QStringList CutCaptions(QWidget& dialog)
{
    QStringList cut;
    // findChildren searches recursively, so captions of nested child widgets count too.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        QString text;
        // Buttons are tried before labels; any other widget keeps an empty text and is skipped.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
        // Hidden widgets are skipped. minimumSizeHint is the width the caption needs, so a button
        // 40 wide whose hint is 52 adds "OK (40 of 52)".
        if (!text.isEmpty() && widget->isVisible()
            && widget->width() < widget->minimumSizeHint().width()) {
            cut << QStringLiteral("%1 (%2 of %3)")
                            .arg(text)
                            .arg(widget->width())
                            .arg(widget->minimumSizeHint().width());
        }
    }
    return cut;
}

} // namespace

// QtTest runs initTestCase first, then each private slot as a test in declaration order.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:

    void initTestCase()
    {
        // Logs the screen's full and available size and its pixel ratio, so a failing geometry
        // check can be read against the server it ran on.
        qInfo("screen %dx%d, available %dx%d at scale %g",
              QGuiApplication::primaryScreen()->geometry().width(),
              QGuiApplication::primaryScreen()->geometry().height(),
              Available().width(),
              Available().height(),
              QGuiApplication::primaryScreen()->devicePixelRatio());
    }

    void firstWindowOpensWithinTheScreen()
    {
        TrwFormPreview window;
        // Checked before show, so this is the position and size the window gives itself on
        // construction; the message prints them on failure.
        QVERIFY2(
                Available().contains(window.geometry()),
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                                   .arg(window.x())
                                   .arg(window.y())
                                   .arg(window.width())
                                   .arg(window.height())));
        window.Preview()->OpenFile(DAV_SOURCE_DIR "/examples/payroll-register.rwa");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // frameGeometry includes the window manager's decorations, so the title bar must stay
        // inside the available area as well.
        QVERIFY(Available().contains(window.frameGeometry()));
        // Lets the page paint before the whole screen is kept as a picture.
        QTest::qWait(300);
        Keep(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "viewer");
        // Hidden again before the automation run shows the same window.
        window.hide();

        // The modal window of the automation server too.
        QRect shown;
        // The timer fires while ShowPreview(0) below runs: it records the frame the modal window
        // got and closes it. shown stays empty if the call returns without running events for 300
        // ms.
        QTimer::singleShot(300, &window, [&] {
            shown = window.frameGeometry();
            window.close();
        });
        window.AutomationMode = true;
        window.ShowPreview(0);
        QVERIFY(!shown.isEmpty());
        QVERIFY(Available().contains(shown));
    }

    void securityDialogsShowTheirWholeCaptions()
    {
        TrwRWASecurity security;
        // The same dialog is checked at levels 0, 1 and 2, each after a fresh show, so every
        // level's captions are measured as laid out.
        for (int level : {0, 1, 2}) {
            security.SetLevel(level);
            security.show();
            QVERIFY(QTest::qWaitForWindowExposed(&security));
            const QStringList cut = CutCaptions(security);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
            QVERIFY(security.width() >= 354 && security.height() >= 195);
        }
        // Gives the last level time to paint before its picture is kept.
        QTest::qWait(200);
        Keep(OnScreen(security), "security");
        TrwPassword password;
        password.show();
        QVERIFY(QTest::qWaitForWindowExposed(&password));
        const QStringList cut = CutCaptions(password);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }

    // On the screen, a mark's text shows framed on the tool tips' background, apart from the
    // page and the page view's grey.
    void markTextStandsOutOnTheScreen()
    {
        TrwFormPreview window;
        window.setWindowState(Qt::WindowNoState);
        window.Preview()->OpenFile(DAV_SOURCE_DIR "/examples/payroll-register.rwa");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TdaVivezevPage& page = *window.Preview()->Page();
        const TrwPrintMark& mark = page.Header().Marks.Mark(0);
        // The result is used as page-widget coordinates for the mouse. For a rectangle of 100..300
        // by 40..60, the centre below is (200, 50).
        const TRect r = page.ScaleRect(
                {mark.Left, mark.Top, mark.Left + mark.Width, mark.Top + mark.Height});
        const QPoint inside((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        // The centre must lie in the part of the page the scroll box shows, or the hover would
        // test nothing on screen.
        QVERIFY(page.visibleRegion().contains(inside));
        QTest::mouseMove(&page, inside);
        // QTRY_VERIFY polls while events run, because the text window appears only after the page
        // handles the move.
        QTRY_VERIFY(page.MarkTextWindow() != nullptr);
        QLabel* hint = page.MarkTextWindow();
        QVERIFY(QTest::qWaitForWindowExposed(hint));
        QTest::qWait(200);
        const QImage shown = OnScreen(*hint);
        const QPalette tips = QToolTip::palette();
        // The outermost pixel is the frame, drawn in the tool tips' text colour.
        QCOMPARE(shown.pixelColor(0, 0), tips.color(QPalette::ToolTipText));
        const qreal ratio = shown.devicePixelRatio();
        // Two logical pixels in, scaled by the image's pixel ratio, reads the background: device
        // pixel (2,2) at 1x, (4,4) at 2x.
        QCOMPARE(
                shown.pixelColor(int(2 * ratio), int(2 * ratio)),
                tips.color(QPalette::ToolTipBase));
        // Widens the kept picture by 120 on each side, 80 above and 40 below, so the page around
        // the hint shows too.
        const QRect around = hint->geometry().adjusted(-120, -80, 120, 40);
        Keep(QGuiApplication::primaryScreen()
                     ->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                     .toImage(),
             "mark-text");
    }
};

#include "WindowTest.moc"

DAV_PREVIEW_TEST_MAIN(WindowTest)
