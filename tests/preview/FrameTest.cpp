// The preview frame: actions per view and access level, panels, results of a group, zoom
// arithmetic, navigation, settings, the text and XML views.

#include "FakePrintService.h"
#include "PreviewTestSupport.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "platform/settings/RegistrySettings.h"
#include "preview/PreviewTempFolder.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"
#include "preview/TrwXmlView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace dav;
using namespace dav::test;

namespace {

// Wraps raw bytes in a dual stream and rewinds it to position 0 after the write, so the frame
// reads the result from its first byte. Each entry below gets its own holder.
TComPtr<ICvDualStream> Holder(const std::string& bytes)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    holder->SetPosition(0);
    return holder;
}

// Builds a group of results with one entry per pair, in the order given. The list order is the
// order the report list shows.
TdaVivezevInfoRec Results(const std::vector<std::pair<std::string, std::string>>& entries)
{
    TdaVivezevInfoRec info;
    for (const auto& [name, bytes] : entries) {
        TrwRWAInfoRec entry;
        entry.Name = name;
        // An empty byte string leaves Data unset rather than attaching an empty stream. The group
        // test relies on this to get an entry that is listed as "(EMPTY)" and opens no stream.
        if (!bytes.empty()) {
            entry.Data = Holder(bytes);
        }
        info.Items.push_back(entry);
    }
    return info;
}

// Which of the named actions are enabled, as a text such as "Print+ Save- ...".
QString EnabledState(const std::vector<QAction*>& actions)
{
    // Each action gives its object name and "+" when enabled or "-" when not, joined by single
    // spaces. For example, an enabled actPrint and a disabled actSave give "actPrint+ actSave-".
    // The expected strings must list the actions in the same order as the vector passed in.
    QStringList parts;
    for (QAction* action : actions) {
        parts << action->objectName()
                         + (action->isEnabled() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char(' '));
}

// The archive's page 2 record made unreadable.
std::string BreakPage(std::string bytes, int32_t page)
{
    // Reads the archive header from a memory copy only to learn where the page's record starts.
    // The returned string is a modified copy of the input.
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
    TrwVirtualPage reader;
    reader.ReadHeader(stream);
    // PagesList is indexed from 0 while pages count from 1, so page 2 is element 1. Because at()
    // is used, a page beyond the list throws std::out_of_range instead of reading past the end.
    const uint32_t offset = reader.Header().PagesList.at(static_cast<size_t>(page) - 1);
    // Four bytes are replaced by four bytes, so the archive keeps its length and every other
    // offset in the header still points at its own record.
    bytes.replace(offset, 4, "XXXX");
    return bytes;
}

} // namespace

// Qt Test cases for TrwOneRepPreview. Each slot builds its own frame, and init() runs before every
// slot.
class FrameTest : public QObject
{
    Q_OBJECT

private:
    // The frame is shown and waited on until exposed, because the panel widths, toolbar edges and
    // scroll bar checks need a laid-out window. A frame that is not exposed only logs a warning,
    // so the test goes on and fails on its own comparisons.
    std::unique_ptr<TrwOneRepPreview> NewFrame(int width = 1000, int height = 700)
    {
        auto frame = std::make_unique<TrwOneRepPreview>();
        frame->resize(width, height);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get())) {
            qWarning("frame not exposed");
        }
        return frame;
    }

private slots:

    // Clears the stored fit mode before every slot. Without this, the "0" or "1" written by the
    // zoom and settings tests would set the checked mode of the next frame.
    void init() { WriteRegistryString(kSettingsSection, "PreviewPageFit", ""); }

    void actionsCarryCaptionsHintsAndShortcuts()
    {
        // Each row gives an action with its expected object name, caption, tooltip and shortcut.
        // An empty hint means the tooltip is not checked, and {} means no shortcut is expected.
        auto frame = NewFrame();

        struct TRow
        {
            QAction* Action;
            const char* Name;
            const char* Caption;
            const char* Hint;
            QKeySequence Shortcut;
        };

        const TRow rows[] = {
                {frame->actOpen, "actOpen", "Open", "Open From File", {}},
                {frame->actSave, "actSave", "Save", "Save To File", {}},
                {frame->actSecurity, "actSecurity", "Security", "Security Options", {}},
                {frame->actPrint, "actPrint", "Print", "Quick Print", {}},
                {frame->actPrinterSetup,
                 "actPrinterSetup",
                 "Printer Setup",
                 "Printing Property",
                 {}},
                {frame->actAsIs, "actAsIs", "As Is", "True Size", {}},
                {frame->actFitToWnd, "actFitToWnd", "Fit To Window", "Fit To Window", {}},
                {frame->actFitToWidth, "actFitToWidth", "Fit To Width", "Fit To Width", {}},
                {frame->actSearchText, "actSearchText", "Search", "Search", QKeySequence("Ctrl+F")},
                {frame->actMarking, "actMarking", "Marking", "Marking On/Off", {}},
                {frame->actFirst,
                 "actFirst",
                 "First Page",
                 "First Page",
                 QKeySequence("Ctrl+Home")},
                {frame->actPrev, "actPrev", "Previous Page", "Prev Page", QKeySequence("PgUp")},
                {frame->actNext, "actNext", "Next Page", "Next Page", QKeySequence("PgDown")},
                {frame->actLast, "actLast", "Last Page", "Last Page", QKeySequence("Ctrl+End")},
                {frame->actDown, "actDown", "actDown", "", QKeySequence("Down")},
                {frame->actUp, "actUp", "actUp", "", QKeySequence("Up")},
                {frame->actLeft, "actLeft", "actLeft", "", QKeySequence("Left")},
                {frame->actRight, "actRight", "actRight", "", QKeySequence("Right")},
                {frame->actHome, "actHome", "actHome", "", QKeySequence("Home")},
                {frame->actEnd, "actEnd", "actEnd", "", QKeySequence("End")},
                {frame->actCtrlLeft, "actCtrlLeft", "actCtrlLeft", "", QKeySequence("Ctrl+Left")},
                {frame->actCtrlRight,
                 "actCtrlRight",
                 "actCtrlRight",
                 "",
                 QKeySequence("Ctrl+Right")},
                {frame->actCtrlUp, "actCtrlUp", "actCtrlUp", "", QKeySequence("Ctrl+Up")},
                {frame->actCtrlDown, "actCtrlDown", "actCtrlDown", "", QKeySequence("Ctrl+Down")},
                {frame->actJumpToPage,
                 "actJumpToPage",
                 "actJumpToPage",
                 "",
                 QKeySequence("Ctrl+P")},
        };
        // Every row is checked against the object name, caption and shortcut. The shortcut
        // comparison also holds for rows expecting none.
        for (const TRow& row : rows) {
            QCOMPARE(row.Action->objectName(), QString::fromLatin1(row.Name));
            QCOMPARE(row.Action->text(), QString::fromLatin1(row.Caption));
            // Only rows with a non-empty hint have their tooltip compared, so the navigation rows'
            // tooltips stay unchecked.
            if (*row.Hint != '\0') {
                QCOMPARE(row.Action->toolTip(), QString::fromLatin1(row.Hint));
            }
            QCOMPARE(row.Action->shortcut(), row.Shortcut);
        }
        // The frame lists eleven navigation actions, and each one carries the category property
        // "Navigation".
        QCOMPARE(frame->NavigationActions().size(), size_t{11});
        for (QAction* action : frame->NavigationActions()) {
            QCOMPARE(action->property("category").toString(), QStringLiteral("Navigation"));
        }
        // The toolbar holds the buttons in the listed order, each with an icon and a name for
        // assistive tools.
        QStringList order;
        // Walks the toolbar entries in order. Separators become "|", and entries without an object
        // name are left out of the order string.
        for (QAction* action : frame->ToolBar()->actions()) {
            if (action->isSeparator()) {
                order << QStringLiteral("|");
            } else if (!action->objectName().isEmpty()) {
                order << action->objectName();
                // Every named toolbar action needs an icon. Its button's accessible name must
                // equal the action's caption.
                QVERIFY(!action->icon().isNull());
                QWidget* button = frame->ToolBar()->widgetForAction(action);
                QVERIFY(button != nullptr);
                QCOMPARE(button->accessibleName(), action->text());
            }
        }
        QCOMPARE(
                order.join(QLatin1Char(' ')),
                QStringLiteral("actOpen actSave actSecurity | actPrint actPrinterSetup | actAsIs "
                               "actFitToWnd actFitToWidth | actSearchText actMarking | actFirst "
                               "actPrev actNext actLast"));
        QCOMPARE(
                frame->PageNumberLabel()->toolTip(),
                QStringLiteral("Click to jump onto desired Page (Ctrl+P)"));
        // Every tool button and combo box anywhere in the frame must have an accessible name,
        // named widgets or not. The object name is printed when one is missing.
        for (QWidget* widget : frame->findChildren<QWidget*>()) {
            if (qobject_cast<QToolButton*>(widget) != nullptr
                || qobject_cast<QComboBox*>(widget) != nullptr) {
                QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
            }
        }
    }

    // A new frame has nothing loaded: the page panel is shown, the view is rwRRTRWA, and every
    // action is disabled, Open included.
    void createdFrameShowsNothingWithEverythingDisabled()
    {
        auto frame = NewFrame();
        QVERIFY(frame->minimumSize() == QSize(480, 230));
        QVERIFY(frame->PanelShown(frame->PagePanel()));
        QVERIFY(!frame->PanelShown(frame->TextPositionPanel()));
        QVERIFY(!frame->PanelShown(frame->ReportPanel()));
        QCOMPARE(frame->CurrentView(), rwRRTRWA);
        for (QAction* action : frame->actions()) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
        // The frame owns a temporary folder whose path contains "/CvDaVivezev".
        QVERIFY(frame->OwnsTempFolder());
        QVERIFY(std::filesystem::is_directory(PreviewTempFolder()));
        QVERIFY(QString::fromStdString(PreviewTempFolder())
                        .contains(QStringLiteral("/CvDaVivezev")));
        // Masking with group_all and getting none means the group has no read, write or execute
        // bit on the folder.
        QVERIFY((std::filesystem::status(PreviewTempFolder()).permissions()
                 & std::filesystem::perms::group_all)
                == std::filesystem::perms::none);
        // With OpenAllowed set, OpenFile with an empty name enables Open. Save stays off because
        // nothing is loaded.
        frame->OpenAllowed = true;
        frame->OpenFile({});
        QVERIFY(frame->actOpen->isEnabled());
        QVERIFY(!frame->actSave->isEnabled());
    }

    // A single result hides the report panel and opens at page 1. Three results show the panel and
    // list all of them.
    void groupOfOneHasNoReportListGroupOfThreeListsAll()
    {
        auto frame = NewFrame();
        frame->SetResults(Results({{"Only", NumberedPages(2)}}));
        QVERIFY(!frame->PanelShown(frame->ReportPanel()));
        QCOMPARE(frame->Page()->PageNum, 1);

        // The three entries are an archive, plain text and an entry without data.
        frame->SetResults(
                Results({{"First", NumberedPages(3)}, {"Second", "plain text"}, {"Third", ""}}));
        QVERIFY(frame->PanelShown(frame->ReportPanel()));
        QCOMPARE(frame->ReportList()->count(), 3);
        QCOMPARE(frame->ReportList()->itemText(0), QStringLiteral("First"));
        // The entry without data is listed with "(EMPTY)" after five spaces.
        QCOMPARE(frame->ReportList()->itemText(2), QStringLiteral("Third     (EMPTY)"));
        QCOMPARE(frame->ReportList()->maxVisibleItems(), 16);
        QCOMPARE(frame->CurrentView(), rwRRTRWA);
        // The shown result is the first one, and its three pages give "1 of 3".
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("1 of 3"));

        // Picking another result closes the shown one and shows it.
        frame->ReportList()->setCurrentIndex(1);
        // The activated signal is emitted by hand because Qt's setCurrentIndex only emits
        // currentIndexChanged. Choosing the text entry closes the archive, leaving no page view,
        // and switches to rwRRTASCII.
        emit frame->ReportList()->activated(1);
        QCOMPARE(frame->CurrentView(), rwRRTASCII);
        QVERIFY(frame->Page() == nullptr);
        // An entry without data shows nothing.
        frame->ReportList()->setCurrentIndex(2);
        // Choosing the entry without data leaves no stream, and Save stays disabled.
        emit frame->ReportList()->activated(2);
        QVERIFY(frame->Stream() == nullptr);
        QVERIFY(!frame->actSave->isEnabled());
    }

    // The toolbar's right end follows the last visible panel, within 16 pixels.
    void toolbarEndsAtItsLastVisiblePanel()
    {
        auto frame = NewFrame(1600, 700);
        // Maps a panel's right edge into frame coordinates so it can be compared with the toolbar
        // geometry.
        auto rightEdge = [&](QWidget* panel) {
            return panel->mapTo(frame.get(), QPoint(panel->width(), 0)).x();
        };
        // The three panels have fixed widths: 112, 206 and 284 pixels.
        QCOMPARE(frame->PagePanel()->width(), 112);
        QCOMPARE(frame->TextPositionPanel()->width(), 206);
        QCOMPARE(frame->ReportPanel()->width(), 284);
        frame->SetResults(Results({{"A", NumberedPages(1)}, {"B", "text"}}));
        // Pending events are processed so the panel visibility and toolbar layout from SetResults
        // are applied before measuring.
        QApplication::processEvents();
        // QRect::right() is the last pixel column, so adding 1 gives the exclusive edge, the same
        // kind of coordinate that rightEdge returns.
        const int toolbarRight = frame->ToolBar()->geometry().right() + 1;
        QVERIFY(frame->ReportPanel()->isVisible());
        QVERIFY(toolbarRight >= rightEdge(frame->ReportPanel()));
        QVERIFY(toolbarRight - rightEdge(frame->ReportPanel()) <= 16);

        // A single text result shows only the text position panel, and the toolbar shrinks to end
        // near it.
        frame->SetResults(Results({{"A", "text only"}}));
        QApplication::processEvents();
        QVERIFY(!frame->ReportPanel()->isVisible());
        QVERIFY(frame->TextPositionPanel()->isVisible());
        QVERIFY(!frame->PagePanel()->isVisible());
        const int narrower = frame->ToolBar()->geometry().right() + 1;
        QVERIFY(narrower >= rightEdge(frame->TextPositionPanel()));
        QVERIFY(narrower - rightEdge(frame->TextPositionPanel()) <= 16);
    }

    // Qt Test runs the slot once per row. The expected string lists the actions in the order the
    // slot passes them to EnabledState.
    void accessLevelsAndRestrictionDecideTheActions_data()
    {
        QTest::addColumn<bool>("securedMode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << false
                              << "actPrint+ actPrinterSetup+ actSave+ actSecurity+ actMarking+ "
                                 "actSearchText+ actNext+ actDown+";
        // With SecuredMode set, printing, printer setup, Save and Security turn off. Marking,
        // Search and the navigation actions stay on.
        QTest::newRow("restricted") << true
                                    << "actPrint- actPrinterSetup- actSave- actSecurity- "
                                       "actMarking+ actSearchText+ actNext+ actDown+";
    }

    void accessLevelsAndRestrictionDecideTheActions()
    {
        QFETCH(bool, securedMode);
        QFETCH(QString, expected);
        // A printer is installed, so that only the restriction can turn printing off.
        auto service = std::make_shared<TFakePrintService>();
        // A fake service with one colour queue makes a printer present.
        service->QueueList = {TFakePrintService::Colour("colour", true)};
        ResetGlobalPrinter(service);
        auto frame = NewFrame();
        TdaVivezevInfoRec info = Results({{"Secured", NumberedPages(3)}});
        // The restriction comes from the entry's SecuredMode, and the frame reports it through
        // Restricted().
        info.Items[0].SecuredMode = securedMode;
        // SetResults takes away what an opened file allowed.
        frame->OpenAllowed = true;
        // Open is enabled first so the test can show that SetResults takes it away again.
        frame->OpenFile({});
        QVERIFY(frame->actOpen->isEnabled());
        frame->SetResults(info);
        QCOMPARE(frame->Restricted(), securedMode);
        QCOMPARE(
                EnabledState(
                        {frame->actPrint,
                         frame->actPrinterSetup,
                         frame->actSave,
                         frame->actSecurity,
                         frame->actMarking,
                         frame->actSearchText,
                         frame->actNext,
                         frame->actDown}),
                expected);
        QVERIFY(!frame->OpenAllowed);
        QVERIFY(!frame->actOpen->isEnabled());
        // After this call no fake printer is installed any more. In the free case, SetResults then
        // turns printer setup off, and Print answers with an error box.
        ResetGlobalPrinter();
        // Only the free case is checked, because the restricted case already has Print disabled.
        if (!securedMode) {
            // Without a printer, printing says so.
            frame->SetResults(info);
            QVERIFY(!frame->actPrinterSetup->isEnabled());
            // The script answers the next dialog with Ok and records its text, so Print must raise
            // exactly one message.
            TDialogScript script;
            script.Then(Answer(QMessageBox::Ok));
            frame->actPrint->trigger();
            QCOMPARE(
                    script.Seen(),
                    QStringList{QStringLiteral(
                            "Error: Please set up a printer and restart the application")});
        }

        // A text result in SecuredMode may not be copied.
        info = Results({{"Text", "secret lines\r\nsecond"}});
        info.Items[0].SecuredMode = securedMode;
        // A text result follows the same flag. The text view's SecureMode must match it.
        frame->SetResults(info);
        QCOMPARE(frame->TextView()->SecureMode(), securedMode);
        frame->TextView()->selectAll();
        frame->TextView()->copy();
        // (The clipboard of the offscreen platform works within the process.)
        const QString copied = QApplication::clipboard()->text();
        // The copied text contains "secret" only when the result is not secured.
        QCOMPARE(copied.contains(QStringLiteral("secret")), !securedMode);
        // The clipboard is cleared so the copied text cannot reach later tests in the same
        // process.
        QApplication::clipboard()->clear();
    }

    void archiveOfNoPagesShowsAnEmptyPageView()
    {
        // An archive with no pages still gets a page view, but with a page count of 0 and an empty
        // page label. Navigation, zoom, jump, Save and Search stay disabled.
        auto frame = NewFrame();
        frame->SetResults(Results({{"Empty", BuildArchive({})}}));
        QCOMPARE(frame->CurrentView(), rwRRTRWA);
        QVERIFY(frame->Page() != nullptr);
        QCOMPARE(frame->Page()->PageCount(), 0);
        QCOMPARE(frame->PageNumberLabel()->text(), QString());
        for (QAction* action :
             {frame->actFirst,
              frame->actPrev,
              frame->actNext,
              frame->actLast,
              frame->actAsIs,
              frame->actJumpToPage,
              frame->actSave,
              frame->actSearchText}) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
    }

    void textResultShowsCaretPositionAndCharacterCode()
    {
        auto frame = NewFrame();
        // CRLF, a lone CR and a lone LF each end a line, so this text gives four blocks: "first",
        // "second", "third line" and "last".
        frame->SetResults(Results({{"Text", "first\r\nsecond\rthird line\nlast"}}));
        QCOMPARE(frame->CurrentView(), rwRRTASCII);
        QVERIFY(frame->TextView()->isVisible());
        QVERIFY(frame->PanelShown(frame->TextPositionPanel()));
        QVERIFY(!frame->PanelShown(frame->PagePanel()));
        QCOMPARE(frame->TextView()->blockCount(), 4);
        QCOMPARE(frame->TextView()->isReadOnly(), true);
        QVERIFY(frame->TextView()->GutterWidth() > 0);
        QVERIFY(frame->TextView()->cursorWidth() > 1); // a block caret

        frame->TextView()->SetCaret(3, 5);
        QCOMPARE(frame->PositionLabel()->text(), QStringLiteral("3 : 5"));
        QCOMPARE(frame->CharCodeLabel()->text(), QString::number('d'));
        // "third line" has 10 characters, so column 11 is past the end and no character code is
        // shown.
        frame->TextView()->SetCaret(3, 11);
        QCOMPARE(frame->PositionLabel()->text(), QStringLiteral("3 : 11"));
        QCOMPARE(frame->CharCodeLabel()->text(), QString());

        // In the text view, printing, page navigation, zoom and marking are off. Save, Security
        // and Search are on.
        QCOMPARE(
                EnabledState(
                        {frame->actPrint,
                         frame->actPrinterSetup,
                         frame->actFirst,
                         frame->actNext,
                         frame->actAsIs,
                         frame->actFitToWnd,
                         frame->actMarking,
                         frame->actDown,
                         frame->actJumpToPage,
                         frame->actSave,
                         frame->actSecurity,
                         frame->actSearchText}),
                QStringLiteral("actPrint- actPrinterSetup- actFirst- actNext- actAsIs- "
                               "actFitToWnd- actMarking- actDown- actJumpToPage- actSave+ "
                               "actSecurity+ actSearchText+"));
        // Closing shows the page panel again.
        frame->ClosePreview();
        // Closing the preview returns to the page panel and disables Save.
        QVERIFY(frame->PanelShown(frame->PagePanel()));
        QVERIFY(!frame->PanelShown(frame->TextPositionPanel()));
        QVERIFY(!frame->actSave->isEnabled());
    }

    void xmlResultIsShownFromItsFileInTheTemporaryFolder()
    {
        auto frame = NewFrame();
        const std::string xml =
                "<?xml version=\"1.0\"?><statement><total>12.50</total></statement>";
        // The XML is written to Result.xml in the temporary folder and shown from there as a tree.
        // The tree's first child row carries the total's text "12.50" in column 1.
        frame->SetResults(Results({{"Xml", xml}}));
        QCOMPARE(frame->CurrentView(), rwRRTXML);
        const std::string file = PreviewTempFolder() + "Result.xml";
        QCOMPARE(frame->XmlFile(), file);
        QCOMPARE(ReadTestFile(file), xml);
        QVERIFY(frame->XmlView()->ShowsTree());
        QCOMPARE(frame->XmlView()->Tree()->topLevelItem(0)->text(0), QStringLiteral("statement"));
        QCOMPARE(
                frame->XmlView()->Tree()->topLevelItem(0)->child(0)->text(1),
                QStringLiteral("12.50"));
        // For XML, Search and Security are off, Save is on, and neither the page panel nor the
        // text position panel is shown.
        QVERIFY(!frame->actSearchText->isEnabled());
        QVERIFY(!frame->actSecurity->isEnabled());
        QVERIFY(frame->actSave->isEnabled());
        QVERIFY(!frame->PanelShown(frame->PagePanel()));
        QVERIFY(!frame->PanelShown(frame->TextPositionPanel()));

        // Closing deletes the file, clears XmlFile and sets the view to about:blank.
        frame->ClosePreview();
        QVERIFY(!std::filesystem::exists(file));
        QVERIFY(frame->XmlFile().empty());
        QCOMPARE(frame->XmlView()->LocationURL(), QStringLiteral("about:blank"));

        // Not well formed: the raw text.
        frame->SetResults(Results({{"Bad", "<?xml version=\"1.0\"?><a><b></a>"}}));
        // An unmatched closing tag makes the XML not well formed, so no tree is shown.
        QVERIFY(!frame->XmlView()->ShowsTree());
        // Nested too deep for a tree: the raw text too.
        std::string deep = "<?xml version=\"1.0\"?>";
        // 300 elements nested inside each other are well formed, yet the view still shows the raw
        // text instead of a tree.
        for (int i = 0; i < 300; ++i) {
            deep += "<n>";
        }
        for (int i = 0; i < 300; ++i) {
            deep += "</n>";
        }
        frame->SetResults(Results({{"Deep", deep}}));
        QVERIFY(!frame->XmlView()->ShowsTree());
    }

    void zoomModesFollowTheirArithmetic()
    {
        auto frame = NewFrame();
        // The chrome is everything of the frame outside the scroll box. Adding it to 620 makes the
        // scroll box exactly 820 by 620.
        const int chrome = frame->height() - frame->ScrollBox()->height();
        frame->resize(820, 620 + chrome);
        QApplication::processEvents();
        QCOMPARE(frame->ScrollBox()->size(), QSize(820, 620));
        TTestPage page;
        page.Width = 800;
        page.Height = 1100;
        page.Texts.push_back({"Zoom", {10, 10, 200, 30}});
        // Two pages of 800 by 1100 give every fit mode a fixed size to work from.
        frame->SetResults(Results({{"Zoom", BuildArchive({page, page})}}));
        TdaVivezevPage& p = *frame->Page();

        // Fit To Window leaves a 10-pixel margin above and below, so the height is 620 - 20 = 600
        // and the scale is 600/1100, about 0.545. The width is round(800 * 0.545) = 436, centred
        // at x (820 - 436) / 2 = 192 and y 10, with no scroll bars.
        frame->actFitToWnd->trigger();
        QCOMPARE(p.ScaleX(), 600.0 / 1100.0);
        const int w = static_cast<int>(std::nearbyint(800 * 600.0 / 1100.0));
        QCOMPARE(p.geometry(), QRect((820 - w) / 2, 10, w, 600));
        QVERIFY(!frame->VertScrollBarShown() && !frame->HorzScrollBarShown());

        // As Is draws 800 by 1100, which is taller than 620, so the vertical bar shows. The page
        // is centred in the width left beside that bar.
        frame->actAsIs->trigger();
        QCOMPARE(p.ScaleX(), 1.0);
        QCOMPARE(p.size(), QSize(800, 1100));
        QVERIFY(frame->VertScrollBarShown());
        const int clientWidth = 820 - frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QCOMPARE(p.x(), (clientWidth - 800) / 2);

        frame->actFitToWidth->trigger();
        // Fit To Width takes 20 pixels of margin and the bar's width off 820. With a 16-pixel bar,
        // the scale is 784/800 = 0.98, and the page is then 1078 high, so the bar does show.
        const int bar = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // 800 wide at (820 - 20) / 800 is 1100 high: the vertical bar shows, so its width is
        // taken off.
        QCOMPARE(p.ScaleX(), (820.0 - 20 - bar) / 800.0);
        QVERIFY(frame->VertScrollBarShown());
        QCOMPARE(p.x(), (820 - bar - p.width()) / 2);

        // Resizing keeps the mode: Fit To Width recomputes.
        frame->resize(1020, 620 + chrome);
        QApplication::processEvents();
        QCOMPARE(p.ScaleX(), (1020.0 - 20 - bar) / 800.0);
    }

    void stepZoomPassesThroughTheFitModes()
    {
        auto frame = NewFrame(1000, 700);
        frame->SetResults(Results({{"Zoom", NumberedPages(2)}}));
        TdaVivezevPage& p = *frame->Page();
        frame->actAsIs->trigger();
        // Zooming in from As Is goes to a factor of 1.1 and leaves none of the three modes
        // checked. Zooming out again lands on 1.0 and checks As Is.
        frame->ZoomIn();
        QCOMPARE(frame->ZoomFactor(), 1.1);
        QVERIFY(frame->actAsIs->isChecked() == false && !frame->actFitToWnd->isChecked()
                && !frame->actFitToWidth->isChecked());
        frame->ZoomOut();
        QVERIFY(frame->actAsIs->isChecked());
        // Stepping down from As Is reaches the fit modes (both smaller than As Is here) in order.
        std::vector<QString> modes;
        // The loop takes at most 12 steps and stops once the factor is 0.2 or less. After each
        // step it records which mode is checked, and Fit To Window must turn up exactly once.
        for (int i = 0; i < 12 && frame->ZoomFactor() > 0.2; ++i) {
            frame->ZoomOut();
            modes.push_back(
                    frame->actFitToWidth->isChecked() ? QStringLiteral("width")
                    : frame->actFitToWnd->isChecked() ? QStringLiteral("window")
                                                      : QStringLiteral("step"));
        }
        QVERIFY(std::count(modes.begin(), modes.end(), QStringLiteral("window")) == 1);
        QVERIFY(p.ScaleX() > 0);
        // Ctrl+wheel zooms too.
        const double before = frame->ZoomFactor();
        // An angle delta of (0, 120) is one wheel notch away from the user. Sent with Ctrl to the
        // viewport, it must raise the zoom factor.
        QWheelEvent wheel(
                QPointF(50, 50),
                frame->ScrollBox()->viewport()->mapToGlobal(QPointF(50, 50)),
                QPoint(),
                QPoint(0, 120),
                Qt::NoButton,
                Qt::ControlModifier,
                Qt::NoScrollPhase,
                false);
        QApplication::sendEvent(frame->ScrollBox()->viewport(), &wheel);
        QVERIFY(frame->ZoomFactor() > before);
        // The mode last used is what is remembered; a step zoom counts as As Is.
        frame->ClosePreview();
        // The last zoom was a step, which is stored as "0", the same value as As Is.
        QCOMPARE(
                QString::fromStdString(ReadRegistryString(kSettingsSection, "PreviewPageFit", "")),
                QStringLiteral("0"));
    }

    void previewPageFitIsReadAtCreationAndWrittenAtClose()
    {
        // A stored "2" checks Fit To Width when the frame is created. Choosing Fit To Window and
        // closing stores "1", which the next frame reads as Fit To Window.
        WriteRegistryString(kSettingsSection, "PreviewPageFit", "2");
        {
            auto frame = NewFrame();
            QVERIFY(frame->actFitToWidth->isChecked());
            frame->SetResults(Results({{"Fit", NumberedPages(1)}}));
            frame->actFitToWnd->trigger();
            frame->ClosePreview();
        }
        QCOMPARE(
                QString::fromStdString(ReadRegistryString(kSettingsSection, "PreviewPageFit", "")),
                QStringLiteral("1"));
        // The file is the INI file of the key.
        const std::string ini = TestRoot() + "/config/Corvalant/Corvalant.ini";
        QVERIFY(ReadTestFile(ini).find("PreviewPageFit=1") != std::string::npos);
        QVERIFY(ReadTestFile(ini).find("[Settings]") != std::string::npos);
        auto frame = NewFrame();
        QVERIFY(frame->actFitToWnd->isChecked());
    }

    void navigationAndJumpToPage()
    {
        // On ten pages, Next twice goes from 1 to 3 and Previous back to 2. Next on the last page
        // and Previous on the first leave the page unchanged.
        auto frame = NewFrame();
        frame->SetResults(Results({{"Ten", NumberedPages(10)}}));
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("1 of 10"));
        frame->actNext->trigger();
        frame->actNext->trigger();
        QCOMPARE(frame->Page()->PageNum, 3);
        frame->actPrev->trigger();
        QCOMPARE(frame->Page()->PageNum, 2);
        frame->actLast->trigger();
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("10 of 10"));
        frame->actNext->trigger();
        QCOMPARE(frame->Page()->PageNum, 10);
        frame->actFirst->trigger();
        QCOMPARE(frame->Page()->PageNum, 1);
        frame->actPrev->trigger();
        QCOMPARE(frame->Page()->PageNum, 1);

        // The keys work while the page view has the focus.
        frame->Page()->setFocus();
        QTest::keyClick(frame->Page(), Qt::Key_PageDown);
        QCOMPARE(frame->Page()->PageNum, 2);
        QTest::keyClick(frame->Page(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(frame->Page()->PageNum, 10);

        {
            TDialogScript script;
            // The script enters 7 into the jump dialog and records its text, which must be "Jump
            // onto page: Page number".
            script.Then(InputNumber(7));
            frame->actJumpToPage->trigger();
            QCOMPARE(script.Seen(), QStringList{QStringLiteral("Jump onto page: Page number")});
        }
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("7 of 10"));
        {
            // The dialog keeps the number within 1..page count.
            TDialogScript script;
            // The handler rejects the dialog unless its range is 1 to 10 and it starts at the
            // current page, 7. The 42 it then enters is held to the maximum, so the page becomes
            // 10. Clicking the page label opens the same dialog.
            script.Then([](QDialog& dialog) {
                auto& input = dynamic_cast<QInputDialog&>(dialog);
                if (input.intMinimum() != 1 || input.intMaximum() != 10 || input.intValue() != 7) {
                    return static_cast<int>(QDialog::Rejected);
                }
                input.setIntValue(42);
                return static_cast<int>(QDialog::Accepted);
            });
            QTest::mouseClick(frame->PageNumberLabel(), Qt::LeftButton);
        }
        QCOMPARE(frame->Page()->PageNum, 10);
        {
            TDialogScript script;
            // Cancelling the dialog leaves the page where it was.
            script.Then(Cancel());
            frame->actJumpToPage->trigger();
        }
        QCOMPARE(frame->Page()->PageNum, 10);
    }

    void scrollActionsMoveOnlyVisibleScrollBars()
    {
        // At 900 by 500 in As Is, only the vertical bar shows. Each Down or Up moves it by 8, so
        // Down, Down, Up ends at 8.
        auto frame = NewFrame(900, 500);
        frame->SetResults(Results({{"Scroll", NumberedPages(2)}}));
        frame->actAsIs->trigger();
        QScrollBar* v = frame->ScrollBox()->verticalScrollBar();
        QScrollBar* h = frame->ScrollBox()->horizontalScrollBar();
        QVERIFY(frame->VertScrollBarShown());
        QVERIFY(!frame->HorzScrollBarShown());
        frame->actDown->trigger();
        QCOMPARE(v->value(), 8);
        frame->actDown->trigger();
        frame->actUp->trigger();
        QCOMPARE(v->value(), 8);
        frame->actEnd->trigger();
        QCOMPARE(v->value(), v->maximum());
        QVERIFY(v->maximum() > 0);
        // Ctrl+Up and Home go to 0, while Ctrl+Down and End go to the bar's maximum.
        frame->actCtrlUp->trigger();
        QCOMPARE(v->value(), 0);
        frame->actCtrlDown->trigger();
        QCOMPARE(v->value(), v->maximum());
        frame->actHome->trigger();
        QCOMPARE(v->value(), 0);
        // A new page starts at the top.
        frame->actEnd->trigger();
        // After End, moving to the next page resets the vertical bar to 0.
        frame->actNext->trigger();
        QCOMPARE(v->value(), 0);

        // A page wider than the view: the horizontal bar shows and moves.
        frame->resize(600, 500);
        QApplication::processEvents();
        QVERIFY(frame->HorzScrollBarShown());
        QVERIFY(h->maximum() > 16);
        frame->actRight->trigger();
        QCOMPARE(h->value(), 8);
        frame->actCtrlRight->trigger();
        QCOMPARE(h->value(), h->maximum());
        frame->actCtrlLeft->trigger();
        QCOMPARE(h->value(), 0);

        // Fitted to the window neither bar shows: even where the scroll box has a range (the
        // page area made larger than the view), the keys move nothing.
        frame->actFitToWnd->trigger();
        QVERIFY(!frame->HorzScrollBarShown() && !frame->VertScrollBarShown());
        // The page area is enlarged to 3000 by 3000 so both bars have a range. Because neither bar
        // counts as shown, each key must still leave both values at 0.
        frame->ScrollBox()->widget()->resize(3000, 3000);
        QApplication::processEvents();
        QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        for (QAction* action :
             {frame->actRight, frame->actCtrlRight, frame->actDown, frame->actEnd}) {
            action->trigger();
            QVERIFY2(h->value() == 0 && v->value() == 0, qPrintable(action->objectName()));
        }
    }

    // A broken trailer makes SetResults throw. Afterwards the frame has no page or stream, Next is
    // disabled, and a good result can still be shown.
    void damagedResultsLeaveTheFrameUsable()
    {
        auto frame = NewFrame();
        std::string archive = NumberedPages(3);
        // A trailer that points nowhere.
        archive.replace(archive.size() - 4, 4, std::string("\xF0\xFF\xFF\x0F", 4));
        QVERIFY_THROWS_EXCEPTION(std::exception, frame->SetResults(Results({{"Bad", archive}})));
        QVERIFY(frame->Page() == nullptr);
        QVERIFY(frame->Stream() == nullptr);
        QVERIFY(!frame->actNext->isEnabled());
        frame->SetResults(Results({{"Good", NumberedPages(2)}}));
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("1 of 2"));
    }

    void pageThatFailsShowsItsErrorAndTheOthersStayReachable()
    {
        auto frame = NewFrame();
        // Only page 2's record is unreadable. Page 1 opens with no error text.
        frame->SetResults(Results({{"Broken", BreakPage(NumberedPages(3), 2)}}));
        QVERIFY(frame->Page()->PageError().isEmpty());
        frame->actNext->trigger();
        QCOMPARE(frame->Page()->PageNum, 2);
        // Page 2 still becomes the current page and counts in the label, with its error text set.
        // Grabbing it still produces an image.
        QVERIFY(!frame->Page()->PageError().isEmpty());
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("2 of 3"));
        // The error is drawn where the page would be.
        const QImage shown = frame->Page()->grab().toImage();
        QVERIFY(!shown.isNull());
        // Page 3 reads normally after the failed page.
        frame->actNext->trigger();
        QCOMPARE(frame->Page()->PageNum, 3);
        QVERIFY(frame->Page()->PageError().isEmpty());
    }

    void droppedFileOpensLikeOpen()
    {
        // The drop carries the file as a local URL.
        auto frame = NewFrame();
        const std::string path = WriteTestFile("dropped.rwa", NumberedPages(4));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // Refused while Open is not allowed.
        QDragEnterEvent refused(
                QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &refused);
        // While Open is not allowed, entering the frame with a file drag is not accepted.
        QVERIFY(!refused.isAccepted());

        // After Open is allowed, the drag is accepted. Dropping emits FileOpened once, records the
        // path as FileName and opens page 1 of the file's 4 pages.
        frame->OpenAllowed = true;
        frame->OpenFile({});
        QSignalSpy opened(frame.get(), &TrwOneRepPreview::FileOpened);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame.get(), &drop);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(frame->FileName(), path);
        QCOMPARE(frame->PageNumberLabel()->text(), QStringLiteral("1 of 4"));
    }
};

#include "FrameTest.moc"

DAV_PREVIEW_TEST_MAIN(FrameTest)
