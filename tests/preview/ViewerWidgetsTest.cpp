// The zoom box, the recent files and the Help menu's dialogs on the offscreen platform.

#include "PreviewTestSupport.h"
#include "QvClasses/BasicUtils.h"
#include "platform/settings/RegistrySettings.h"
#include "preview/TrwFileWatcher.h"
#include "preview/TrwHelpDialogs.h"
#include "preview/TrwRecentFiles.h"
#include "preview/TrwZoomBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>

#include <cstdio>

using namespace dav;
using namespace dav::test;

namespace {

// A failing QVERIFY here returns only from this helper. The QFile closes when it goes out of scope
// at return, so the bytes are on disk before the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    QVERIFY(file.open(mode));
    file.write(bytes);
}

} // namespace

class ViewerWidgetsTest : public QObject
{
    Q_OBJECT

private slots:

    // ParseZoomPercent accepts a number with optional spaces and "%", divides it by 100 and clamps
    // it to 0.1–4.0. For example, "5" gives 0.1 and "1000" gives 4.0. Text that is not a finite
    // number gives no value.
    void ZoomPercentagesAreReadAndKeptInRange()
    {
        struct TCase
        {
            QString Text;
            std::optional<double> Zoom;
        };

        const TCase cases[] = {
                {QStringLiteral("150"), 1.5},
                {QStringLiteral("150%"), 1.5},
                {QStringLiteral(" 87.5 % "), 0.875},
                {QStringLiteral("10"), 0.1},
                {QStringLiteral("400%"), 4.0},
                {QStringLiteral("5"), 0.1},    // below 10%: 10%
                {QStringLiteral("1000"), 4.0}, // beyond 400%: 400%
                {QStringLiteral("-20"), 0.1},
                {QStringLiteral("abc"), std::nullopt},
                {QStringLiteral("1e999"), std::nullopt},
                {QString(), std::nullopt},
                {QStringLiteral("%"), std::nullopt},
        };
        for (const TCase& c : cases) {
            QCOMPARE(ParseZoomPercent(c.Text), c.Zoom);
        }
        // ZoomPercentText rounds to a whole percent: 2.306 is 230.6 %, shown as "231%".
        QCOMPARE(ZoomPercentText(2.306), QStringLiteral("231%"));
        QCOMPARE(ZoomPercentText(0.33), QStringLiteral("33%"));
    }

    void TheZoomBoxShowsTheZoomAndOffersStepsAndTyping()
    {
        TrwZoomBox box;
        box.SetSteps({0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0});
        // Of the eight steps, 0.05 and 8.0 fall outside 10%–400%, which leaves six entries from
        // "10%" to "400%".
        QCOMPARE(box.count(), 6); // 5% and 800% are beyond the box's range
        QCOMPARE(box.itemText(0), QStringLiteral("10%"));
        QCOMPARE(box.itemText(5), QStringLiteral("400%"));
        // A zoom that is not in the list is still shown as its rounded text.
        box.SetZoom(2.306);
        QCOMPARE(box.currentText(), QStringLiteral("231%"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QSignalSpy chosen(&box, &TrwZoomBox::ZoomChosen);
        // Selecting all first makes the typed digits replace the shown text instead of being
        // appended to it.
        box.lineEdit()->selectAll();
        QTest::keyClicks(box.lineEdit(), QStringLiteral("250"));
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().first().toDouble(), 2.5);
        QCOMPARE(box.currentText(), QStringLiteral("250%"));
        QCOMPARE(box.Zoom(), 2.5);

        // Not a number: nothing is asked and the box shows the zoom again.
        box.lineEdit()->selectAll();
        QTest::keyClicks(box.lineEdit(), QStringLiteral("big"));
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        // Text that does not parse emits nothing, so the count stays at 1.
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("250%"));

        // A step from the list gives its exact zoom.
        box.SetSteps({0.33, 1.0});
        // Emitting activated for index 0 picks the step 0.33. The exact value is passed on, while
        // the text shows it rounded to "33%".
        box.activated(0);
        QCOMPARE(chosen.last().first().toDouble(), 0.33);
        QCOMPARE(box.currentText(), QStringLiteral("33%"));
        // Showing a zoom asks for nothing.
        box.SetZoom(1.0);
        // Two emissions so far, from the typed 250 and the step 0.33. SetZoom adds none.
        QCOMPARE(chosen.count(), 2);
        QVERIFY(!box.accessibleName().isEmpty());
        QVERIFY(!box.accessibleDescription().isEmpty());
    }

    // The list is stored in settings that outlive the object, so the test clears it first. Adding
    // twelve files keeps the newest ten: file12 comes first and file3 last, while file1 and file2
    // are dropped.
    void RecentFilesKeepTheTenNewestAndAreRemembered()
    {
        const QString root = QString::fromStdString(TestRoot());
        {
            TrwRecentFiles recent;
            recent.Clear();
            for (int i = 1; i <= 12; ++i) {
                recent.Add(root + QStringLiteral("/file%1.rwa").arg(i));
            }
            QCOMPARE(recent.Files().size(), TrwRecentFiles::kMaxFiles);
            QCOMPARE(recent.Files().first(), root + QStringLiteral("/file12.rwa"));
            QCOMPARE(recent.Files().last(), root + QStringLiteral("/file3.rwa"));
            // Opened again: to the top, not twice; a relative name is made absolute.
            recent.Add(root + QStringLiteral("/file5.rwa"));
            QCOMPARE(recent.Files().first(), root + QStringLiteral("/file5.rwa"));
            QCOMPARE(recent.Files().count(root + QStringLiteral("/file5.rwa")), 1);
            QDir::setCurrent(root);
            recent.Add(QStringLiteral("M\u00FCller & S\u00F6hne.rwa"));
            QCOMPARE(
                    recent.Files().first(), root + QStringLiteral("/M\u00FCller & S\u00F6hne.rwa"));
            // Moving file5 to the top keeps the size at ten. The new relative name then pushes out
            // the oldest entry, so the size is still ten.
            QCOMPARE(recent.Files().size(), 10);
            recent.Remove(root + QStringLiteral("/file12.rwa"));
            QCOMPARE(recent.Files().size(), 9);
        }
        // The next start reads them back in order.
        TrwRecentFiles again;
        // A fresh object reads the stored list back, with the same nine entries in the same order.
        QCOMPARE(again.Files().size(), 9);
        QCOMPARE(again.Files().first(), root + QStringLiteral("/M\u00FCller & S\u00F6hne.rwa"));
        QCOMPARE(again.Files().at(1), root + QStringLiteral("/file5.rwa"));
        // Stored entries are numbered from 1, so File2 holds the second entry, file5.
        QCOMPARE(
                QString::fromStdString(ReadRegistryString("RecentFiles", "File2", "")),
                root + QStringLiteral("/file5.rwa"));
    }

    // Menu items run newest first with an "&N" accelerator. The "&" in a file name is doubled so
    // it shows literally, while the tooltip keeps the full path as added.
    void TheRecentFilesMenuOpensAFileAndClears()
    {
        TrwRecentFiles recent;
        recent.Clear();
        recent.Add(QStringLiteral("/tmp/a&b.rwa"));
        recent.Add(QStringLiteral("/tmp/second.rwa"));
        QMenu menu;
        recent.AttachMenu(&menu);
        QList<QAction*> items = menu.actions();
        QCOMPARE(items.size(), 4); // two files, a separator, Clear
        QCOMPARE(items[0]->text(), QStringLiteral("&1 second.rwa"));
        QCOMPARE(items[1]->text(), QStringLiteral("&2 a&&b.rwa"));
        QCOMPARE(items[1]->toolTip(), QStringLiteral("/tmp/a&b.rwa"));
        QSignalSpy chosen(&recent, &TrwRecentFiles::FileChosen);
        items[1]->trigger();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("/tmp/a&b.rwa"));
        // Clear from the menu itself; the menu, filled again as it opens, says there are none.
        items[3]->trigger();
        QVERIFY(recent.Files().isEmpty());
        // aboutToShow refills the menu. With no files, it holds one disabled item.
        emit menu.aboutToShow();
        QCOMPARE(menu.actions().size(), 1);
        QVERIFY(!menu.actions().first()->isEnabled());
        // A fresh object finds nothing, so the clear reached the stored settings.
        QCOMPARE(TrwRecentFiles().Files().size(), 0);
    }

    // Written in place, replaced by a rename, written again: each change is told once it
    // settled; the viewer's own save and a deleted file are not changes to load.
    void AChangedFileIsToldOnceItSettles()
    {
        const QString root = QString::fromStdString(TestRoot());
        const QString path = root + QStringLiteral("/watched.rwa");
        // The file is written before watching starts, so its first content is the baseline.
        // Waiting two settle periods shows that no change is reported for it.
        WriteFile(path, "one", QIODevice::WriteOnly);
        TrwFileWatcher watcher;
        QSignalSpy changed(&watcher, &TrwFileWatcher::Changed);
        watcher.Watch(path);
        QCOMPARE(watcher.Path(), path);
        QTest::qWait(TrwFileWatcher::kSettleMs * 2);
        QCOMPARE(changed.count(), 0);

        WriteFile(path, "two", QIODevice::Append);
        // QTRY_COMPARE_WITH_TIMEOUT polls for up to 5000 ms, which allows for the settle delay.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
        QCOMPARE(changed.last().first().toString(), path);

        const QString temporary = root + QStringLiteral("/watched.rwa.new");
        WriteFile(temporary, "three, longer", QIODevice::WriteOnly);
        // std::rename replaces the watched file with a new one. The watcher must still report this
        // and then follow the new file.
        QVERIFY(std::rename(
                        QFile::encodeName(temporary).constData(),
                        QFile::encodeName(path).constData())
                == 0);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);

        // The file that replaced it is watched in turn.
        WriteFile(path, "four", QIODevice::Append);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 5000);

        // Saved by the viewer itself.
        WriteFile(path, "mine", QIODevice::WriteOnly | QIODevice::Truncate);
        // Rebaseline takes the viewer's own write as the new baseline, so no change is reported
        // for it.
        watcher.Rebaseline();
        QTest::qWait(TrwFileWatcher::kSettleMs * 4);
        QCOMPARE(changed.count(), 3);

        // Deleting the file reports nothing. Creating it again later counts as a change.
        QVERIFY(QFile::remove(path));
        QTest::qWait(TrwFileWatcher::kSettleMs * 4);
        QCOMPARE(changed.count(), 3);
        // Back again: a change.
        WriteFile(path, "five", QIODevice::WriteOnly);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, 5000);
        // After Stop, writes to the file report nothing.
        watcher.Stop();
        WriteFile(path, "six", QIODevice::Append);
        QTest::qWait(TrwFileWatcher::kSettleMs * 4);
        QCOMPARE(changed.count(), 4);
    }

    void TheKeysListNamesEachActionWithItsKeys()
    {
        QAction find(QStringLiteral("&Search"));
        find.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
        find.setToolTip(QStringLiteral("Search"));
        QAction down(QStringLiteral("actDown"));
        down.setShortcuts({QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_J)});
        down.setProperty("keysDescription", QStringLiteral("Scroll down"));
        QAction noKey(QStringLiteral("Open"));
        // The action with no shortcut is left out, and the others keep their given order.
        const auto entries = KeyEntries({&find, &noKey, &down});
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].What, QStringLiteral("Search"));
        QCOMPARE(
                entries[0].Keys,
                QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText));
        // The keysDescription property supplies the name here, rather than the action's text
        // "actDown".
        QCOMPARE(entries[1].What, QStringLiteral("Scroll down"));
        // Several shortcuts of one action are joined with ", ".
        QVERIFY(entries[1].Keys.contains(QStringLiteral(", ")));

        TrwKeysDialog dialog(entries);
        QCOMPARE(dialog.Table()->rowCount(), 2);
        QCOMPARE(dialog.Table()->item(1, 0)->text(), QStringLiteral("Scroll down"));
        QCOMPARE(dialog.Table()->item(0, 1)->text(), entries[0].Keys);

        // ShowKeyInToolTip appends the native shortcut text in parentheses.
        ShowKeyInToolTip(find);
        QCOMPARE(
                find.toolTip(),
                QStringLiteral("Search (%1)")
                        .arg(QKeySequence(Qt::CTRL | Qt::Key_F)
                                     .toString(QKeySequence::NativeText)));
        // Without a shortcut, the tooltip stays as it was.
        ShowKeyInToolTip(noKey);
        QCOMPARE(noKey.toolTip(), QStringLiteral("Open"));
    }

    // The About text must name the program, its version, each listed library and the Qt version in
    // use at run time, taken from qVersion.
    void AboutNamesTheVersionAndTheLibraries()
    {
        TrwAboutDialog about;
        const QString text = about.Text();
        QVERIFY(text.contains(QStringLiteral("DA Vivezev")));
        QVERIFY(text.contains(
                QStringLiteral("Version ") + QString::fromStdString(ProgramVersionText())));
        for (const char* library :
             {"Qt", "Cairo", "FreeType", "Fontconfig", "libpng", "zlib", "CUPS"}) {
            QVERIFY2(text.contains(QString::fromLatin1(library)), library);
        }
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        QCOMPARE(about.windowTitle(), QStringLiteral("About DA Vivezev"));
    }
};

DAV_PREVIEW_TEST_MAIN(ViewerWidgetsTest)
#include "ViewerWidgetsTest.moc"
