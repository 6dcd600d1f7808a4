// The windows and dialogs on a real X server (Xvfb, started by run-under-xvfb.sh), run at 1x and
// at 2x (QT_SCALE_FACTOR=2): the preview window opens within the screen's available area, and
// the dialogs show every caption whole.

#include "PreviewTestSupport.h"
#include "preview/SecurityDialogs.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace dav;
using namespace dav::test;

namespace {

QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The captions of a dialog's buttons and labels that are narrower than their text needs.
QStringList CutCaptions(QWidget& dialog)
{
    QStringList cut;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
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

class WindowTest : public QObject
{
    Q_OBJECT

private slots:

    void initTestCase()
    {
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
        QVERIFY2(
                Available().contains(window.geometry()),
                qPrintable(QStringLiteral("%1,%2 %3x%4")
                                   .arg(window.x())
                                   .arg(window.y())
                                   .arg(window.width())
                                   .arg(window.height())));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Available().contains(window.frameGeometry()));
        window.hide();

        // The modal window of the automation server too.
        QRect shown;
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
        for (int level : {0, 1, 2}) {
            security.SetLevel(level);
            security.show();
            QVERIFY(QTest::qWaitForWindowExposed(&security));
            const QStringList cut = CutCaptions(security);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
            QVERIFY(security.width() >= 354 && security.height() >= 195);
        }
        TrwPassword password;
        password.show();
        QVERIFY(QTest::qWaitForWindowExposed(&password));
        const QStringList cut = CutCaptions(password);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }
};

#include "WindowTest.moc"

DAV_PREVIEW_TEST_MAIN(WindowTest)
