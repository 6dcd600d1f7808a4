// Opening and saving results by name, the security and password dialogs, and the preview's
// temporary folder.

#include "PreviewTestSupport.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/security/Envelope.h"
#include "platform/settings/RegistrySettings.h"
#include "preview/Dialogs.h"
#include "preview/PreviewTempFolder.h"
#include "preview/SecurityDialogs.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dav;
using namespace dav::test;

namespace {

// Builds a secured envelope around plain bytes in memory. The plain bytes go into a source stream,
// WriteEnvelope writes the envelope into a second stream, and the whole target is returned as a
// string. The helper takes the preview password, then the full password, then the compress flag.
// WriteEnvelope takes them in a different order: preview, compress, full.
std::string Envelope(
        const std::string& plain,
        const std::string& preview,
        const std::string& full,
        bool compress = false)
{
    TMemoryStream source;
    source.WriteBytes(plain);
    // Rewinds the source so WriteEnvelope reads the plain bytes from their first byte rather than
    // from where the write stopped.
    source.SetPosition(0);
    TMemoryStream target;
    WriteEnvelope(source, target, preview, compress, full);
    // The string is built from a pointer and a length, so zero bytes inside the envelope are kept
    // instead of ending the string.
    return {static_cast<const char*>(target.Memory()), static_cast<size_t>(target.GetSize())};
}

// Opens an envelope made by Envelope with the given password and returns the bytes it holds. The
// security record that OpenEnvelope reports (level, compression) goes into the caller's variable,
// so a test can check both the content and the access level.
std::string Unwrap(
        const std::string& envelope, const std::string& password, TrwRWASecurityRec& security)
{
    TMemoryStream source;
    source.WriteBytes(envelope);
    source.SetPosition(0);
    TMemoryStream target;
    // The record comes from OpenEnvelope's return value; the unwrapped bytes land in the target
    // stream.
    security = OpenEnvelope(source, target, password);
    return {static_cast<const char*>(target.Memory()), static_cast<size_t>(target.GetSize())};
}

// Counts the marks stored in an archive by reading only the header of a virtual page from it.
// Tests use this to see how many marks a saved file carries without opening it in a window.
size_t MarkCount(const std::string& archive)
{
    TMemoryStream stream;
    stream.WriteBytes(archive);
    stream.SetPosition(0);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    return page.Header().Marks.Count();
}

// Turns each carriage return into a line feed. Message texts are written here with \r separators;
// the dialog texts that the scripts record, which the tests compare them with, use \n.
QString Message(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Returns the inode number of a path, or 0 when stat fails. Comparing inodes before and after a
// save shows whether the save replaced the file or rewrote it in place.
ino_t Inode(const std::string& path)
{
    struct stat info
    {};

    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Qt Test case for opening and saving preview results. Each private slot is one test function, and
// cleanup runs after every one of them. m_window owns the window that Window() creates, so each
// test starts from a new window and cleanup can destroy it.
class FilesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TrwFormPreview> m_window;

    // Creates a new form preview and returns its preview frame. Converting old formats and opening
    // are both allowed before the empty OpenFile call. The window is resized to 1000 by 800 and
    // shown, so mouse coordinates used later fall on the page widget. The returned reference lives
    // only until the next Window() call or cleanup.
    TrwOneRepPreview& Window()
    {
        // Assigning a new window destroys any window an earlier call made, together with its
        // frame.
        m_window = std::make_unique<TrwFormPreview>();
        m_window->Preview()->ConvertOldFormat = true;
        m_window->Preview()->OpenAllowed = true;
        m_window->Preview()->OpenFile({});
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1000, 800);
        m_window->show();
        // A window that is never exposed only logs a warning, and the test goes on.
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qWarning("not exposed");
        }
        return *m_window->Preview();
    }

    // Adds a mark by dragging in marking mode.
    static void AddMark(TrwOneRepPreview& frame, const QString& note)
    {
        // The input answer is queued before the drag, because releasing the mouse in marking mode
        // brings up the dialog that asks for the mark's note.
        TDialogScript script;
        script.Then(Input(note));
        // actMarking is triggered twice, once before the drag and once after the release, to enter
        // marking mode and leave it again. The drag runs from (50, 50) to (150, 120) in
        // page-widget pixels.
        frame.actAsIs->trigger();
        frame.actMarking->trigger();
        TdaVivezevPage* page = frame.Page();
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, {50, 50});
        QTest::mouseMove(page, {150, 120});
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, {150, 120});
        frame.actMarking->trigger();
    }

private slots:

    // Runs after every test function. It drops the modal handler and destroys the window. It also
    // empties the PdfEncryption setting, so a cipher chosen by one PDF data row does not carry
    // over into later tests.
    void cleanup()
    {
        SetModalHandler({});
        m_window.reset();
        WriteRegistryString(kSettingsSection, "PdfEncryption", "");
    }

    // Opens a plain three-page archive through the Open action and checks the file dialog's
    // filters and default suffix. It then checks the state the frame takes from the file: name,
    // security level, page count, window caption and proposed save name.
    void openDialogOpensAPlainArchive()
    {
        TrwOneRepPreview& frame = Window();
        const std::string path = WriteTestFile("plain.rwa", NumberedPages(3));
        TDialogScript script;
        script.Then([&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            if (files.nameFilters().join(QLatin1Char('|'))
                        != QLatin1String("DaruraVuvedi Results (*.rwa)|Text Files (*.txt)|XML "
                                         "Files(*.xml)")
                || files.defaultSuffix() != QLatin1String("rwa")) {
                // On a filter mismatch the dialog is rejected, so the open never happens and the
                // later comparisons on file name and pages fail.
                return static_cast<int>(QDialog::Rejected);
            }
            return ChooseFile(QString::fromStdString(path))(dialog);
        });
        frame.actOpen->trigger();
        // Seen lists each dialog shown, as caption and text, in the order they came up.
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("Open Darura Vuvedi result file: ")});
        QCOMPARE(frame.FileName(), path);
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kUnsecured);
        QCOMPARE(frame.Page()->PageCount(), 3);
        QCOMPARE(
                m_window->windowTitle(),
                QStringLiteral("ZI Vedovo Rovezid \"%1\"").arg(QString::fromStdString(path)));
        // The opened path becomes the name the next save proposes.
        QCOMPARE(frame.SaveFileName, QString::fromStdString(path));

        // Save proposes that name with the archive and PDF filter.
        TDialogScript save;
        bool proposed = false;
        // The save dialog is only inspected and then rejected, so nothing is written. proposed
        // stays false unless the filters, the selected filter and the no-confirm option all match.
        save.Then([&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            proposed = files.nameFilters().join(QLatin1Char('|'))
                               == QLatin1String("DaruraVuvedi Result File (*.rwa)|PDF File (*.pdf)")
                       && files.selectedNameFilter()
                                  == QLatin1String("DaruraVuvedi Result File (*.rwa)")
                       && files.testOption(QFileDialog::DontConfirmOverwrite);
            return static_cast<int>(QDialog::Rejected);
        });
        frame.actSave->trigger();
        QVERIFY(proposed);
        QCOMPARE(save.Seen(), QStringList{QStringLiteral("Save Darura Vuvedi result file: ")});
    }

    // With OpenOnShow set, showing the window brings up the Open dialog by itself. This test uses
    // a window on the stack instead of Window().
    void openOnShowBringsUpTheOpenDialog()
    {
        const std::string path = WriteTestFile("on-show.rwa", NumberedPages(2));
        TDialogScript script;
        script.Then(ChooseFile(QString::fromStdString(path)));
        TrwFormPreview window;
        window.Preview()->OpenAllowed = true;
        window.Preview()->OpenFile({});
        window.OpenOnShow = true;
        window.setWindowState(Qt::WindowNoState);
        window.show();
        // QTRY_COMPARE keeps the event loop running until the dialog has come up, because the
        // dialog appears after show returns.
        QTRY_COMPARE(script.Seen().size(), 1);
        QCOMPARE(script.Seen()[0], QStringLiteral("Open Darura Vuvedi result file: "));
        QCOMPARE(window.Preview()->FileName(), path);
        QCOMPARE(
                window.windowTitle(),
                QStringLiteral("ZI Vedovo Rovezid \"%1\"").arg(QString::fromStdString(path)));
        // Cancelled: the caption stays.
        TDialogScript cancel;
        // A second Open is cancelled; the file already shown and the caption naming it must stay.
        cancel.Then(Cancel());
        window.Preview()->actOpen->trigger();
        QCOMPARE(window.Preview()->FileName(), path);
        QVERIFY(window.windowTitle().contains(QStringLiteral("on-show.rwa")));
    }

    // Failed opens, first on a missing file and then on a damaged archive, must show one error box
    // each. After each one the window must be left with no document, Open still enabled and the
    // caption unchanged, and a later good file must still open.
    void failedOpensReportAndLeaveTheWindowUsable()
    {
        TrwOneRepPreview& frame = Window();
        const QString caption = m_window->windowTitle();
        const std::string missing = TestRoot() + "/missing.rwa";
        TDialogScript script;
        script.Then(Answer(QMessageBox::Ok));
        // OpenByUser returns false on failure and reports it in a message box, which the script
        // answers with Ok.
        QVERIFY(!frame.OpenByUser(missing));
        QVERIFY(script.Seen().value(0).startsWith(QStringLiteral("Error: Cannot open file \"%1\". ")
                                                          .arg(QString::fromStdString(missing))));
        QVERIFY(frame.Stream() == nullptr);
        QVERIFY(frame.FileName().empty());
        QVERIFY(frame.actOpen->isEnabled());
        QCOMPARE(m_window->windowTitle(), caption);

        // A damaged archive: its error, nothing shown.
        std::string archive = NumberedPages(2);
        // The last ten bytes are replaced with four other bytes, so the archive no longer ends the
        // way it was written.
        archive.resize(archive.size() - 10);
        archive += std::string("\x01\x00\x00\x00", 4);
        const std::string damaged = WriteTestFile("damaged.rwa", archive);
        TDialogScript second;
        second.Then(Answer(QMessageBox::Ok));
        QVERIFY(!frame.OpenByUser(damaged));
        QCOMPARE(second.Seen().size(), 1);
        QVERIFY(second.Seen()[0].startsWith(QStringLiteral("Error: ")));
        // Nothing was shown before, so after the failure there is no page and Save stays disabled.
        QVERIFY(frame.Page() == nullptr);
        QVERIFY(frame.actOpen->isEnabled());
        QVERIFY(!frame.actSave->isEnabled());

        // The next open works.
        QVERIFY(frame.OpenByUser(WriteTestFile("fine.rwa", NumberedPages(2))));
        QCOMPARE(frame.Page()->PageCount(), 2);
    }

    // Each row gives the password typed, the security level expected (-1 for a denied open) and
    // the expected state of six actions, written as object name plus + or -. An empty password
    // means the prompt is cancelled.
    void securedFilesOpenAtTheirPasswordsLevel_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("actions");
        // Full access enables every action. The preview password disables printing, saving,
        // security and marking, but keeps search and paging.
        QTest::newRow("full") << "full-pass" << 2
                              << "actPrint+ actSave+ actSecurity+ actMarking+ actSearchText+ "
                                 "actNext+";
        QTest::newRow("preview") << "view-pass" << 1
                                 << "actPrint- actSave- actSecurity- actMarking- actSearchText+ "
                                    "actNext+";
        QTest::newRow("wrong") << "nothing" << -1 << "";
        QTest::newRow("cancelled") << "" << -1 << "";
    }

    void securedFilesOpenAtTheirPasswordsLevel()
    {
        QFETCH(QString, password);
        QFETCH(int, level);
        QFETCH(QString, actions);
        TrwOneRepPreview& frame = Window();
        // A compressed envelope with view-pass as the preview password and full-pass as the full
        // one.
        const std::string path = WriteTestFile(
                "secured.rwa", Envelope(NumberedPages(3), "view-pass", "full-pass", true));
        TDialogScript script;
        // The password prompt is answered either by cancelling it or by typing the row's password.
        script.Then(password.isEmpty() ? Cancel() : Password(password));
        // A denied open brings up an error box after the prompt, which also needs an answer.
        if (level < 0) {
            script.Then(Answer(QMessageBox::Ok));
        }
        const bool opened = frame.OpenByUser(path);
        QCOMPARE(script.Seen().value(0), QStringLiteral("Access password: Please input password"));
        if (level < 0) {
            QVERIFY(!opened);
            QCOMPARE(
                    script.Seen().value(1),
                    QStringLiteral("Error: Access denied\nFile: %1")
                            .arg(QString::fromStdString(path)));
            QVERIFY(frame.Stream() == nullptr);
            // A denied open leaves the frame without a stream and at the unsecured level, not at
            // any level from the attempt.
            QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kUnsecured);
            return;
        }
        QVERIFY(opened);
        // The level is compared as an int because the data column holds the enum's numeric value:
        // 2 for full, 1 for preview.
        QCOMPARE(int(frame.Security().Level), level);
        QVERIFY(frame.Security().Compressed);
        QStringList state;
        // Builds a line such as "actPrint- actSave- ... actNext+" from each action's object name
        // and enabled state, to match the row's actions column.
        for (QAction* a :
             {frame.actPrint,
              frame.actSave,
              frame.actSecurity,
              frame.actMarking,
              frame.actSearchText,
              frame.actNext}) {
            state << a->objectName() + (a->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
        }
        QCOMPARE(state.join(QLatin1Char(' ')), actions);
        QCOMPARE(frame.Page()->PageCount(), 3);
        if (level == 1) {
            // Preview only: no mark menu and no editing of marks.
            frame.Page()->AddMark(10, 10, 100, 100, "seen", 1);
            TDialogScript none;
            QTest::mouseClick(frame.Page(), Qt::RightButton, Qt::NoModifier, {50, 50});
            QVERIFY(!frame.Page()->MarkMenu()->isVisible());
            // The double click is built by hand and sent with sendEvent, so the page handles it at
            // once, before the check that no dialog came up.
            QMouseEvent dbl(
                    QEvent::MouseButtonDblClick,
                    QPointF(50, 50),
                    QPointF(frame.Page()->mapToGlobal(QPoint(50, 50))),
                    Qt::LeftButton,
                    Qt::LeftButton,
                    Qt::NoModifier);
            QApplication::sendEvent(frame.Page(), &dbl);
            // The script none has no steps. Any dialog the right click or the double click brought
            // up would appear in its Seen list.
            QVERIFY(none.Seen().isEmpty());
            // A result that may not be printed is not exported either, silently.
            const std::string pdf = TestRoot() + "/preview-only.pdf";
            // At preview level, saving to a PDF name shows nothing and writes no file.
            frame.SaveToFile(pdf);
            QVERIFY(none.Seen().isEmpty());
            QVERIFY(!std::filesystem::exists(pdf));
        }
    }

    // An envelope cut short by 13 bytes is refused even with the right password. Only the first
    // line of the error is compared, because the line after it names the file.
    void truncatedEnvelopeIsDenied()
    {
        TrwOneRepPreview& frame = Window();
        std::string envelope = Envelope(NumberedPages(3), "pw", "pw");
        envelope.resize(envelope.size() - 13);
        const std::string path = WriteTestFile("truncated.rwa", envelope);
        TDialogScript script;
        script.Then(Password(QStringLiteral("pw"))).Then(Answer(QMessageBox::Ok));
        QVERIFY(!frame.OpenByUser(path));
        QCOMPARE(
                script.Seen().value(1).section(QLatin1Char('\n'), 0, 0),
                QStringLiteral("Error: Access denied"));
    }

    // A legacy archive brings up a conversion question. No leaves the file untouched and opens
    // nothing; Yes converts the file in place and opens its two pages. A legacy file that cannot
    // be converted shows an error after the Yes and keeps its bytes.
    void legacyArchivesAreConvertedOnRequest()
    {
        TrwOneRepPreview& frame = Window();
        const std::string legacy = BuildLegacyArchive({{"first", "page"}, {"second"}});
        const std::string path = WriteTestFile("legacy.rwa", legacy);
        const QString question = Message(
                "Selected DA vivezev file is in old format!\rDo you want to convert it into new "
                "preview format?");
        {
            TDialogScript script;
            script.Then(Answer(QMessageBox::No));
            QVERIFY(!frame.OpenByUser(path));
            // Declining is not an error: the question is the only dialog shown.
            QCOMPARE(script.Seen(), QStringList{QStringLiteral("Confirm: ") + question});
            QCOMPARE(ReadTestFile(path), legacy);
            QVERIFY(frame.Stream() == nullptr);
        }
        {
            TDialogScript script;
            script.Then(Answer(QMessageBox::Yes));
            QVERIFY(frame.OpenByUser(path));
            QCOMPARE(frame.Page()->PageCount(), 2);
            // The file on disk changed, which shows that the conversion wrote back into the opened
            // file.
            QVERIFY(ReadTestFile(path) != legacy);
        }
        // A legacy file that cannot be converted stays as it was.
        const std::string broken = BuildLegacyArchive({{"only"}}, true);
        const std::string brokenPath = WriteTestFile("broken-legacy.rwa", broken);
        TDialogScript script;
        script.Then(Answer(QMessageBox::Yes)).Then(Answer(QMessageBox::Ok));
        QVERIFY(!frame.OpenByUser(brokenPath));
        QVERIFY(script.Seen().value(1).startsWith(
                QStringLiteral("Error: ") + Message("Cannot to convert DA vivezev file!\r")));
        QCOMPARE(ReadTestFile(brokenPath), broken);
    }

    // Saving an archive. With no changes the save is a byte copy. Saving over the opened file
    // replaces it and stores the marks. Saving under another name makes that file the document.
    // Closing with unsaved marks asks and saves into the current document.
    void archiveSavesCopyTheBytesAndStoreMarks()
    {
        TrwOneRepPreview& frame = Window();
        const std::string original = NumberedPages(3);
        const std::string path = WriteTestFile("marks.rwa", original);
        QVERIFY(frame.OpenByUser(path));

        // Unchanged: a byte copy, and the shown file stays the document.
        const std::string copy = TestRoot() + "/copy.rwa";
        // No mark has been made yet, so the copy must match the original byte for byte.
        frame.SaveToFile(copy);
        QCOMPARE(ReadTestFile(copy), original);

        AddMark(frame, QStringLiteral("note"));
        QVERIFY(frame.Page()->MarksChanged);
        QVERIFY(frame.DocumentModified());

        // Over the opened file: a new file takes its place (with the old one's permissions), the
        // frame reads the new one, and nothing is unsaved.
        ::chmod(path.c_str(), 0640);
        const ino_t before = Inode(path);
        frame.SaveToFile(path);
        QVERIFY(Inode(path) != before);

        struct stat info
        {};

        QCOMPARE(::stat(path.c_str(), &info), 0);
        // Masking with 0777 compares only the permission bits and leaves out the file-type bits of
        // st_mode.
        QCOMPARE(info.st_mode & 0777, 0640u);
        QCOMPARE(MarkCount(ReadTestFile(path)), size_t{1});
        QVERIFY(!frame.Page()->MarksChanged);
        QVERIFY(!frame.DocumentModified());
        // Still readable while shown, and nothing is left beside it.
        frame.actNext->trigger();
        QCOMPARE(frame.Page()->PageNum, 2);
        QVERIFY(frame.Page()->PageError().isEmpty());
        // rfind with position 0 tests whether a name starts with ".marks.rwa". No file of that
        // kind may be left in the test folder after the save.
        for (const auto& entry : std::filesystem::directory_iterator(TestRoot())) {
            QVERIFY2(
                    entry.path().filename().string().rfind(".marks.rwa", 0) != 0,
                    entry.path().c_str());
        }

        // Saved twice: under another name the file holds the mark saved before (the document is
        // the saved file now), and that file becomes the document, named in the window.
        const std::string other = TestRoot() + "/other.rwa";
        frame.SaveToFile(other);
        QCOMPARE(MarkCount(ReadTestFile(other)), size_t{1});
        // The first 200 bytes of the new file are compared with the original's, so the leading
        // part is unchanged while the header now carries the mark.
        QCOMPARE(ReadTestFile(other).substr(0, 200), original.substr(0, 200));
        QCOMPARE(frame.FileName(), other);
        QVERIFY(m_window->windowTitle().contains(QStringLiteral("other.rwa")));

        // Closing with a changed mark asks, and Yes saves into the document.
        AddMark(frame, QStringLiteral("second"));
        TDialogScript script;
        script.Then(Answer(QMessageBox::Yes));
        frame.ClosePreview();
        QCOMPARE(
                script.Seen(),
                QStringList{QStringLiteral("Confirm: Do you want to save changes?")});
        // The Yes answer wrote the second mark into other.rwa, the current document. The earlier
        // marks.rwa keeps its single mark.
        QCOMPARE(MarkCount(ReadTestFile(other)), size_t{2});
        QCOMPARE(MarkCount(ReadTestFile(path)), size_t{1});
    }

    // The question on closing comes only when the document differs from its file.
    void closingAsksOnlyAboutRealChanges()
    {
        // Closing must ask only when the document differs from its file. Three cases are checked:
        // a mark drawn and deleted again, a document saved under a new name, and compression
        // switched on and back off.
        TrwOneRepPreview& frame = Window();
        const std::string path = WriteTestFile("unchanged.rwa", NumberedPages(2));
        QVERIFY(frame.OpenByUser(path));
        // A mark drawn and deleted again.
        AddMark(frame, QStringLiteral("gone again"));
        QVERIFY(frame.DocumentModified());
        // Selects the first mark before deleting it, because DeleteMark acts on CurrentMark.
        frame.Page()->CurrentMark = &frame.Page()->Header().Marks.Mark(0);
        frame.Page()->DeleteMark();
        QVERIFY(frame.Page()->MarksChanged);
        // MarksChanged stays set after the delete, yet DocumentModified is false. Whether to ask
        // on closing is judged by what differs from the file, not by that flag.
        QVERIFY(!frame.DocumentModified());
        {
            TDialogScript none;
            frame.ClosePreview();
            QVERIFY2(none.Seen().isEmpty(), qPrintable(none.Seen().join(QLatin1Char('|'))));
        }
        // Saved to a file of its own with Save To File: the window names that file, and closing
        // asks nothing.
        QVERIFY(frame.OpenByUser(path));
        AddMark(frame, QStringLiteral("kept"));
        const std::string saved = TestRoot() + "/saved-as.rwa";
        {
            TDialogScript script;
            // Filter index 1 is the archive filter, so the document is saved to saved-as.rwa with
            // its new mark.
            script.Then(ChooseFile(QString::fromStdString(saved), 1));
            frame.actSave->trigger();
        }
        QCOMPARE(
                m_window->windowTitle(),
                QStringLiteral("ZI Vedovo Rovezid \"%1\"").arg(QString::fromStdString(saved)));
        QCOMPARE(MarkCount(ReadTestFile(saved)), size_t{1});
        {
            TDialogScript none;
            frame.ClosePreview();
            QVERIFY2(none.Seen().isEmpty(), qPrintable(none.Seen().join(QLatin1Char('|'))));
        }
        // Protection changed and changed back: nothing to save either.
        QVERIFY(frame.OpenByUser(path));
        // Compression is switched on and then off through the security dialog. The document counts
        // as modified after the first pass and not after the second.
        for (bool compress : {true, false}) {
            TDialogScript script;
            script.Then(Security([compress](TrwRWASecurity& dialog) {
                dialog.chbCompression->setChecked(compress);
            }));
            frame.actSecurity->trigger();
            QCOMPARE(frame.DocumentModified(), compress);
        }
        TDialogScript none;
        frame.ClosePreview();
        QVERIFY(none.Seen().isEmpty());
    }

    // Opening a file that fails leaves the shown result as it was, and says which file failed.
    void failedOpenKeepsTheShownResult()
    {
        // Opens a seven-page example and moves to page 3, then tries three opens that fail: a
        // truncated copy, an envelope with the wrong password and a missing file. After each one
        // the file name, page, page label, caption and Save action must be unchanged.
        TrwOneRepPreview& frame = Window();
        const std::string payroll =
                WriteTestFile("payroll.rwa", ExampleBytes("payroll-register.rwa"));
        QVERIFY(frame.OpenByUser(payroll));
        m_window->UpdateCaption();
        const QString caption = m_window->windowTitle();
        frame.GoToPage(3);
        std::string damaged = ExampleBytes("payroll-register.rwa");
        // Cutting 300 bytes from the end makes the copy unreadable.
        damaged.resize(damaged.size() - 300);
        const std::string damagedPath = WriteTestFile("damaged-payroll.rwa", damaged);
        const std::string wrong = WriteTestFile(
                "secured-other.rwa", Envelope(NumberedPages(2), "view-pass", "full-pass", true));

        // One failing open: the path to try, and an optional dialog step answered before the error
        // box, such as the password prompt.
        struct TCase
        {
            std::string Path;
            TDialogScript::TStep Before;
        };

        for (const TCase& c :
             {TCase{damagedPath, nullptr},
              TCase{wrong, Password(QStringLiteral("not it"))},
              TCase{TestRoot() + "/no-such.rwa", nullptr}}) {
            TDialogScript script;
            if (c.Before) {
                script.Then(c.Before);
            }
            script.Then(Answer(QMessageBox::Ok));
            QVERIFY(!frame.OpenByUser(c.Path));
            // The error box is the last dialog in each case. In the wrong-password case the
            // password prompt comes before it.
            const QString message = script.Seen().constLast();
            QVERIFY2(message.startsWith(QStringLiteral("Error: ")), qPrintable(message));
            QVERIFY2(message.contains(QString::fromStdString(c.Path)), qPrintable(message));
            QCOMPARE(frame.FileName(), payroll);
            QCOMPARE(frame.Page()->PageNum, 3);
            // The label shows the current page and the page count of the example: 3 of 7.
            QCOMPARE(frame.PageNumberLabel()->text(), QStringLiteral("3 of 7"));
            QCOMPARE(m_window->windowTitle(), caption);
            QVERIFY(frame.actSave->isEnabled());
        }
        // The spec's own text stays the first line: a damaged archive's stream error.
        TDialogScript script;
        script.Then(Answer(QMessageBox::Ok));
        QVERIFY(!frame.OpenByUser(damagedPath));
        // The full error text is the stream's own message, then a line naming the file.
        QCOMPARE(
                script.Seen().value(0),
                QStringLiteral("Error: Stream read error\nFile: %1")
                        .arg(QString::fromStdString(damagedPath)));
        // The shown result still reads its pages.
        frame.actNext->trigger();
        // Moving on from page 3 reaches page 4 without a page error, so the failed opens did not
        // disturb the shown document's stream.
        QCOMPARE(frame.Page()->PageNum, 4);
        QVERIFY(frame.Page()->PageError().isEmpty());
    }

    // A save into a folder that does not exist throws. It must leave the marks unsaved and the
    // stream where it was, so closing still asks once; answering No saves nothing.
    void failedSaveKeepsTheChangesPending()
    {
        TrwOneRepPreview& frame = Window();
        const std::string path = WriteTestFile("pending.rwa", NumberedPages(1));
        QVERIFY(frame.OpenByUser(path));
        AddMark(frame, QStringLiteral("keep"));
        // The stream position is taken before the failing save, to check that the save puts it
        // back.
        const int64_t position = frame.Stream()->GetPosition();
        QVERIFY_THROWS_EXCEPTION(
                std::exception, frame.SaveToFile(TestRoot() + "/no/such/folder/x.rwa"));
        QVERIFY(frame.Page()->MarksChanged);
        QCOMPARE(frame.Stream()->GetPosition(), position);
        TDialogScript script;
        script.Then(Answer(QMessageBox::No));
        frame.ClosePreview();
        QCOMPARE(script.Seen().size(), 1);
    }

    // Saving an opened text file. A text file opened without security and saved under the archive
    // filter asks about compression and writes a compressed envelope. A secured text document
    // saved under a text name asks again and writes the plain bytes.
    void textSavesAskAboutSecurity()
    {
        TrwOneRepPreview& frame = Window();
        const std::string text = "line one\r\nline two\r\n";
        const std::string path = WriteTestFile("report.txt", text);
        QVERIFY(frame.OpenByUser(path));
        QCOMPARE(frame.CurrentView(), rwRRTASCII);

        // Level 0 and the archive filter: the compression question, then a compressed envelope.
        const std::string target = TestRoot() + "/text-as.rwa";
        {
            TDialogScript script;
            script.Then([&](QDialog& dialog) {
                auto& files = dynamic_cast<QFileDialog&>(dialog);
                // Proposed: the text filter (level 0), the opened name.
                if (files.selectedNameFilter() != QLatin1String("Text File (*.txt)")) {
                    return static_cast<int>(QDialog::Rejected);
                }
                // The name ends in .txt but filter 1 is chosen. The extension follows the filter,
                // so the file written is text-as.rwa, the target read below.
                return ChooseFile(QString::fromStdString(TestRoot() + "/text-as.txt"), 1)(dialog);
            });
            // Yes answers the question that only compression will be applied.
            script.Then(Answer(QMessageBox::Yes));
            frame.actSave->trigger();
            QCOMPARE(
                    script.Seen().value(1),
                    QStringLiteral("Confirm: ")
                            + Message("File doesn't have security set up. Only compression will "
                                      "be applyed.\rContinue?"));
        }
        const std::string saved = ReadTestFile(target);
        // The saved file starts with a fixed four-byte envelope prefix, and unwrapping it with an
        // empty password gives back the text byte for byte.
        QCOMPARE(saved.substr(0, 4), std::string("RWS\x01", 4));
        TrwRWASecurityRec security;
        QCOMPARE(Unwrap(saved, "", security), text);
        // The save leaves the shown document at the unsecured level; only the written file is
        // wrapped.
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kUnsecured);

        // The envelope opens again as the text it holds, at full access.
        QVERIFY(frame.OpenByUser(target));
        QCOMPARE(frame.CurrentView(), rwRRTASCII);
        // Reopening the envelope gives full access. The text view shows the CRLF line ends as
        // plain line feeds.
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kFullAccess);
        QCOMPARE(frame.TextView()->toPlainText(), QStringLiteral("line one\nline two\n"));

        // Secured and a text name: the question, then the plain text; the result stays secured.
        {
            TDialogScript script;
            // Filter 2 is the text filter here, and the name keeps its .txt extension.
            script.Then(ChooseFile(QString::fromStdString(TestRoot() + "/plain-again.txt"), 2));
            script.Then(Answer(QMessageBox::Yes));
            frame.actSave->trigger();
            QCOMPARE(
                    script.Seen().value(1),
                    QStringLiteral("Confirm: ")
                            + Message("Text files are unsecure, but this file is stored in secure "
                                      "RWA format.\rDo you want to save this secured RWA file as "
                                      "a raw text(ASCII) file?"));
        }
        // The plain save writes the original bytes, CRLF line ends included.
        QCOMPARE(ReadTestFile(TestRoot() + "/plain-again.txt"), text);
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kFullAccess);
    }

    // A saved name takes the extension of the chosen filter. AdjustSaveExtension is also driven
    // directly with a hand-made filter list.
    void savedNamesTakeTheSelectedFiltersExtension()
    {
        TrwOneRepPreview& frame = Window();
        QVERIFY(frame.OpenByUser(WriteTestFile("ext.rwa", NumberedPages(1))));
        TDialogScript script;
        // Name summary.txt with filter 1, the archive filter: only summary.rwa is written.
        script.Then(ChooseFile(QString::fromStdString(TestRoot() + "/summary.txt"), 1));
        frame.actSave->trigger();
        QVERIFY(std::filesystem::exists(TestRoot() + "/summary.rwa"));
        QVERIFY(!std::filesystem::exists(TestRoot() + "/summary.txt"));

        // SaveFilter holds description and pattern pairs separated by bars, and SaveFilterIndex
        // counts the filters from 1. Index 2 here selects the pdf pattern.
        frame.SaveFilter = QStringLiteral("A (*.rwa)|*.rwa|B (*.pdf)|*.pdf");
        frame.SaveFileName = QStringLiteral("/x/y.tar.gz");
        frame.SaveFilterIndex = 2;
        frame.AdjustSaveExtension();
        // Only the last extension is replaced: y.tar.gz becomes y.tar.pdf.
        QCOMPARE(frame.SaveFileName, QStringLiteral("/x/y.tar.pdf"));
        frame.SaveFileName = QStringLiteral("/x.d/name");
        frame.SaveFilterIndex = 1;
        frame.AdjustSaveExtension();
        // The dot in the folder name x.d is not taken as an extension, so .rwa is appended to
        // name.
        QCOMPARE(frame.SaveFileName, QStringLiteral("/x.d/name.rwa"));
    }

    // An opened XML result is saved as an exact copy of its bytes.
    void xmlIsSavedAsItsBytes()
    {
        TrwOneRepPreview& frame = Window();
        const std::string xml = ExampleBytes("statement.xml");
        QVERIFY(frame.OpenByUser(WriteTestFile("statement.xml", xml)));
        QCOMPARE(frame.CurrentView(), rwRRTXML);
        TDialogScript script;
        script.Then(ChooseFile(QString::fromStdString(TestRoot() + "/saved.xml")));
        frame.actSave->trigger();
        QCOMPARE(ReadTestFile(TestRoot() + "/saved.xml"), xml);
    }

    void pdfExportsAreReadByThePeers_data()
    {
        QTest::addColumn<QString>("viewPassword");
        QTest::addColumn<QString>("fullPassword");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("cipherSetting"); // Settings/PdfEncryption
        QTest::addColumn<QString>("revision");      // what qpdf reports, for protected files
        // Equal passwords allow printing and copying; different ones neither, and the preview
        // password opens the document. The file is 40-bit RC4 unless the setting asks for
        // AES-256.
        QTest::newRow("unsecured") << QString() << QString() << QStringLiteral("print:yes copy:yes")
                                   << QString() << QString();
        QTest::newRow("two passwords")
                << QStringLiteral("view-pass") << QStringLiteral("full-pass")
                << QStringLiteral("print:no copy:no") << QString() << QStringLiteral("R = 2");
        // Non-ASCII passwords, with the setting asking for AES-256. qpdf is expected to report
        // revision 6 for this file.
        QTest::newRow("AES-256 by the setting, passwords beyond ASCII")
                << QStringLiteral("v\u00efew-p\u00e4ss") << QStringLiteral("f\u00fcll-p\u00e4ss")
                << QStringLiteral("print:no copy:no") << QStringLiteral("aes256")
                << QStringLiteral("R = 6");
    }

    void pdfExportsAreReadByThePeers()
    {
        QFETCH(QString, viewPassword);
        QFETCH(QString, fullPassword);
        QFETCH(QString, permissions);
        QFETCH(QString, cipherSetting);
        QFETCH(QString, revision);
        // The cipher setting is written before the window exists, so the export reads the row's
        // value.
        WriteRegistryString(kSettingsSection, "PdfEncryption", cipherSetting.toStdString());
        TrwOneRepPreview& frame = Window();
        const std::string pages = NumberedPages(2);
        if (fullPassword.isEmpty()) {
            QVERIFY(frame.OpenByUser(WriteTestFile("topdf.rwa", pages)));
        } else {
            TDialogScript script;
            script.Then(Password(fullPassword));
            // The passwords are turned from UTF-8 into the code page before they go into the
            // envelope. At the prompt the full password is typed as Unicode text.
            QVERIFY(frame.OpenByUser(WriteTestFile(
                    "topdf.rwa",
                    Envelope(
                            pages,
                            Utf8ToAnsi(viewPassword.toStdString()),
                            Utf8ToAnsi(fullPassword.toStdString()),
                            true))));
        }
        // A mark is added directly through the page before the export.
        frame.Page()->AddMark(96, 300, 300, 60, "Checked", 1);
        const QString pdf = QString::fromStdString(TestRoot() + "/exported.pdf");
        {
            TDialogScript script;
            // Filter index 2 is the PDF filter, so the save goes through the PDF export.
            script.Then(ChooseFile(pdf, 2));
            frame.actSave->trigger();
        }
        // Runs an external program and waits up to 60 seconds. Returns its exit code and its
        // standard output as text.
        const auto run = [](const QString& program, const QStringList& arguments) {
            QProcess process;
            process.start(program, arguments);
            process.waitForFinished(60000);
            return std::pair(
                    process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
        };
        // pdfinfo gets the preview password with -upw only when the row has one; an unsecured
        // export needs none.
        QStringList password;
        if (!viewPassword.isEmpty()) {
            password << QStringLiteral("-upw") << viewPassword;
        }
        // qpdf --check must accept the file when given the preview password, which is empty for
        // the unsecured row.
        const auto [checked, checkOutput] =
                run(QStringLiteral("qpdf"),
                    QStringList{
                            QStringLiteral("--check"),
                            QStringLiteral("--password=") + viewPassword,
                            pdf});
        QVERIFY2(checked == 0, qPrintable(checkOutput));
        if (!revision.isEmpty()) {
            // With the full password, qpdf's encryption report must name the revision that the row
            // expects.
            const QString shown = run(QStringLiteral("qpdf"),
                                      {QStringLiteral("--show-encryption"),
                                       QStringLiteral("--password=") + fullPassword,
                                       pdf})
                                          .second;
            QVERIFY2(shown.contains(revision), qPrintable(shown));
        }
        const QString info = run(QStringLiteral("pdfinfo"), password + QStringList{pdf}).second;
        // Each expected pdfinfo line is anchored at both ends in multiline mode. " +" absorbs
        // pdfinfo's column padding, and the title must equal the exported path, escaped so its
        // characters match literally.
        for (const QString& line :
             {QStringLiteral("Creator: +DA Vivezev"),
              QStringLiteral("Subject: +RW Report"),
              QStringLiteral("Title: +") + QRegularExpression::escape(pdf),
              QStringLiteral("Pages: +2")}) {
            QVERIFY2(
                    info.contains(QRegularExpression(
                            QLatin1Char('^') + line + QLatin1Char('$'),
                            QRegularExpression::MultilineOption)),
                    qPrintable(line + QLatin1Char('\n') + info));
        }
        QVERIFY2(info.contains(permissions), qPrintable(info));
        if (!viewPassword.isEmpty()) {
            // Without a password, pdfinfo must fail on a protected export.
            QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).first != 0);
        }
        // The shown result goes on from where it was.
        QCOMPARE(frame.Page()->PageNum, 1);
    }

    // Setting one password through the Security action marks the document as changed and raises it
    // to full access, but writes nothing. Closing with Yes then saves a password envelope that
    // opens with that password. A cancelled Security dialog changes nothing.
    void securityActionSecuresTheNextSave()
    {
        TrwOneRepPreview& frame = Window();
        const std::string original = NumberedPages(2);
        const std::string path = WriteTestFile("tosecure.rwa", original);
        QVERIFY(frame.OpenByUser(path));
        {
            TDialogScript script;
            script.Then(Security([](TrwRWASecurity& dialog) {
                dialog.rbOnePassword->click();
                dialog.edtFullAccess->setText(QStringLiteral("secret"));
                // setModified makes the filled-in text count as typed by the user, as if entered
                // in the edit.
                dialog.edtFullAccess->setModified(true);
            }));
            // Choosing a password brings up a confirmation prompt, answered with the same text.
            script.Then(Password(QStringLiteral("secret")));
            frame.actSecurity->trigger();
            QCOMPARE(
                    script.Seen().value(1),
                    QStringLiteral("Confirm Password: Full Access Password"));
        }
        QVERIFY(frame.SecurityChanged());
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kFullAccess);
        // Nothing is written until a save; closing asks.
        QCOMPARE(ReadTestFile(path), original);
        TDialogScript script;
        script.Then(Answer(QMessageBox::Yes));
        frame.ClosePreview();
        const std::string saved = ReadTestFile(path);
        // The written file starts with a four-byte envelope prefix that differs from the one of
        // the compression-only save above.
        QCOMPARE(saved.substr(0, 4), std::string("RWS\x02", 4));
        TrwRWASecurityRec security;
        QCOMPARE(Unwrap(saved, "secret", security), original);
        QCOMPARE(security.Level, TrwRWASecurityRec::kFullAccess);

        // A cancelled dialog changes nothing.
        QVERIFY(frame.OpenByUser(WriteTestFile("cancel.rwa", original)));
        TDialogScript cancel;
        cancel.Then(Cancel());
        frame.actSecurity->trigger();
        QVERIFY(!frame.SecurityChanged());
        QCOMPARE(frame.Security().Level, TrwRWASecurityRec::kUnsecured);
    }

    // Drives EditSecurity and AskPassword directly, checking the dialog's initial state, labels
    // and level rules. It returns true only when the user accepts a change, and it updates the
    // passwords and the compression flag it is passed by reference.
    void securityDialogLevelLogic()
    {
        // No passwords: Unsecured, both edits disabled and empty.
        {
            std::string preview;
            std::string full;
            bool compressed = false;
            TDialogScript script;
            bool checked = false;
            // The first dialog is inspected and then rejected, so EditSecurity returns false and
            // the empty values stay as they were.
            script.Then([&](QDialog& dialog) {
                auto& s = dynamic_cast<TrwRWASecurity&>(dialog);
                checked = s.rbUnsecured->isChecked() && !s.edtFullAccess->isEnabled()
                          && !s.edtPreviewAccess->isEnabled() && s.edtFullAccess->text().isEmpty()
                          && s.windowTitle() == QLatin1String("Report Security")
                          && s.rgLevel->title() == QLatin1String("Security Level")
                          && s.rgPasswd->title() == QLatin1String("Specify Password")
                          && s.evLabel2->text() == QLatin1String("Full Acces Password")
                          && s.evLabel1->text() == QLatin1String("Preview Only Password")
                          && s.rbOnePassword->text() == QLatin1String("One password")
                          && s.rbTwoPasswords->text() == QLatin1String("Two passwords")
                          && s.chbCompression->text() == QLatin1String("Compression");
                return static_cast<int>(QDialog::Rejected);
            });
            QVERIFY(!EditSecurity(preview, full, compressed));
            QVERIFY(checked);
        }
        // One password, confirmed: both passwords equal, changed.
        {
            std::string preview;
            std::string full;
            bool compressed = false;
            TDialogScript script;
            script.Then(Security([](TrwRWASecurity& s) {
                s.rbOnePassword->click();
                QTest::keyClicks(s.edtFullAccess, QStringLiteral("abc"));
            }));
            // The confirmation prompt gets the same password, so both outputs become "abc".
            script.Then(Password(QStringLiteral("abc")));
            QVERIFY(EditSecurity(preview, full, compressed));
            QCOMPARE(full, std::string("abc"));
            QCOMPARE(preview, std::string("abc"));
        }
        // Confirmed differently: the message, and the dialog stays open.
        {
            std::string preview;
            std::string full;
            bool compressed = false;
            TDialogScript script;
            script.Then(Security([](TrwRWASecurity& s) {
                s.rbOnePassword->click();
                QTest::keyClicks(s.edtFullAccess, QStringLiteral("abc"));
            }));
            // The confirmation differs by one letter. An error box follows, and EditSecurity
            // returns false with the passwords left empty.
            script.Then(Password(QStringLiteral("abd"))).Then(Answer(QMessageBox::Ok));
            QVERIFY(!EditSecurity(preview, full, compressed));
            QCOMPARE(
                    script.Seen().value(2),
                    QStringLiteral("Error: Full Access Password is not confirmed"));
            QVERIFY(full.empty());
        }
        // Two passwords: 20 asterisks each; OK without typing keeps them, unchanged.
        {
            // Starting from existing passwords "p" and "f" with compression on. The dialog shows
            // each password as 20 asterisks and never shows the real text.
            std::string preview = "p";
            std::string full = "f";
            bool compressed = true;
            TDialogScript script;
            bool stars = false;
            script.Then(Security([&](TrwRWASecurity& s) {
                stars = s.rbTwoPasswords->isChecked()
                        && s.edtFullAccess->text() == QString(20, QLatin1Char('*'))
                        && s.edtPreviewAccess->text() == QString(20, QLatin1Char('*'))
                        && s.chbCompression->isChecked();
            }));
            // Accepting without touching anything counts as no change, so the call returns false
            // and both passwords keep their values.
            QVERIFY(!EditSecurity(preview, full, compressed));
            QVERIFY(stars);
            QCOMPARE(preview, std::string("p"));
            QCOMPARE(full, std::string("f"));
            // Switched to one password: the preview-only password becomes the full one.
            TDialogScript one;
            one.Then(Security([](TrwRWASecurity& s) { s.rbOnePassword->click(); }));
            // Moving from two passwords to one copies the full password "f" into the preview
            // password.
            QVERIFY(EditSecurity(preview, full, compressed));
            QCOMPARE(preview, std::string("f"));
            QCOMPARE(full, std::string("f"));
            // Unsecured clears both, changed even with compression left alone.
            TDialogScript none;
            none.Then(Security([](TrwRWASecurity& s) { s.rbUnsecured->click(); }));
            QVERIFY(EditSecurity(preview, full, compressed));
            // Choosing Unsecured empties both passwords and reports a change, while compression
            // stays on as it was.
            QVERIFY(preview.empty() && full.empty() && compressed);
        }
        // Empty passwords are refused with their messages; more than 20 characters cannot be typed.
        {
            std::string preview;
            std::string full;
            bool compressed = false;
            TDialogScript script;
            int typed = 0;
            script.Then(Security([&](TrwRWASecurity& s) {
                s.rbTwoPasswords->click();
                // 25 digits are typed, but only 20 stay in the edit.
                QTest::keyClicks(s.edtPreviewAccess, QStringLiteral("0123456789012345678901234"));
                typed = int(s.edtPreviewAccess->text().size());
            }));
            script.Then(Answer(QMessageBox::Ok));
            // With the full password empty, its error comes first, even though the preview edit
            // was filled.
            QVERIFY(!EditSecurity(preview, full, compressed));
            QCOMPARE(typed, 20);
            QCOMPARE(
                    script.Seen().value(1), QStringLiteral("Error: Full Access Password is empty"));

            TDialogScript second;
            second.Then(Security([&](TrwRWASecurity& s) {
                s.rbTwoPasswords->click();
                QTest::keyClicks(s.edtFullAccess, QStringLiteral("x"));
            }));
            second.Then(Answer(QMessageBox::Ok));
            QVERIFY(!EditSecurity(preview, full, compressed));
            // With only the full password typed, the preview password's own error comes up
            // instead.
            QCOMPARE(second.Seen().value(1), QStringLiteral("Error: Preview Password is empty"));
        }
        // The password dialog: its caption, label, and a masked bold edit.
        {
            TDialogScript script;
            bool looks = false;
            script.Then([&](QDialog& dialog) {
                auto& p = dynamic_cast<TrwPassword&>(dialog);
                looks = p.edPass->echoMode() == QLineEdit::Password && p.edPass->font().bold()
                        && p.btnOK->isDefault();
                return Password(QStringLiteral("typed"))(dialog);
            });
            // AskPassword returns the typed text as a std::string. The label recorded here has a
            // capital P, unlike the prompt recorded when a secured file is opened.
            QCOMPARE(AskPassword({}, {}), std::string("typed"));
            QVERIFY(looks);
            QCOMPARE(
                    script.Seen().value(0),
                    QStringLiteral("Access password: Please input Password"));
        }
    }

    // Stale preview folders are removed. Two folders, each with a Result.xml and an owner.lock,
    // are made under a test temp folder. RemoveStalePreviewFolders returns how many folders it
    // removed: 1 while the second folder's lock is held, then 1 again for that folder once the
    // lock is released.
    void leftoverTemporaryFoldersAreRemoved()
    {
        const std::string temp = TestRoot() + "/tmp/";
        // A folder whose process ended (its lock file is not held) and one that is in use.
        const std::string stale = temp + "CvDaVivezev01_02_03_04_05_06";
        const std::string live = temp + "CvDaVivezev01_02_03_04_05_07";
        for (const std::string& folder : {stale, live}) {
            std::filesystem::create_directory(folder);
            WriteTestFile(
                    "tmp/" + std::filesystem::path(folder).filename().string() + "/Result.xml",
                    "x");
        }
        WriteTestFile("tmp/CvDaVivezev01_02_03_04_05_06/owner.lock", "");
        WriteTestFile("tmp/CvDaVivezev01_02_03_04_05_07/owner.lock", "");
        // Opening the live folder's lock file and taking an exclusive, non-blocking flock on it
        // stands for a process that still uses that folder.
        const int fd = ::open((live + "/owner.lock").c_str(), O_RDWR);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(RemoveStalePreviewFolders(temp), 1);
        QVERIFY(!std::filesystem::exists(stale));
        QVERIFY(std::filesystem::exists(live));
        ::close(fd);
        QCOMPARE(RemoveStalePreviewFolders(temp), 1);
        QVERIFY(!std::filesystem::exists(live));
        // The name follows month, day, two-digit year, hour, minute and second.
        std::tm t{};
        t.tm_mon = 2;
        t.tm_mday = 4;
        t.tm_year = 124;
        t.tm_hour = 13;
        t.tm_min = 5;
        t.tm_sec = 9;
        QCOMPARE(
                QString::fromStdString(PreviewTempFolderName(t)),
                QStringLiteral("CvDaVivezev03_04_24_13_05_09"));
    }
};

#include "FilesTest.moc"

// Expands to the test program's main function for this test class.
DAV_PREVIEW_TEST_MAIN(FilesTest)
