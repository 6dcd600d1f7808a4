// Text search: the page view's find dialog stepping through matches page by page, and the text
// view's own find.

#include "PreviewTestSupport.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/DualStreamHolder.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace dav;
using namespace dav::test;

namespace {

// Wraps the raw archive bytes in an in-memory dual stream and returns them as a result set with
// one item named "Search". This is the shape SetResults takes, so any byte string can be shown as
// a report.
TdaVivezevInfoRec OneResult(const std::string& bytes)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Rewinds to the start so the preview reads the archive from its first byte rather than from
    // where writing left the position.
    holder->SetPosition(0);
    TdaVivezevInfoRec info;
    TrwRWAInfoRec entry;
    entry.Name = "Search";
    entry.Data = holder;
    info.Items.push_back(entry);
    return info;
}

// Five pages: two matches of "total" on page 2, one on page 5, one on a hidden layer of page 4.
std::string SearchArchive()
{
    // Every page gets a "Page N" text, so each page has content that does not match "total". The
    // vector is zero-based, so pages[1] is page 2 and pages[4] is page 5.
    std::vector<TTestPage> pages(5);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].Texts.push_back({"Page " + std::to_string(i + 1), {96, 40, 300, 60}});
    }
    // Both page 2 texts contain "total", one as "Subtotal" and one in upper case. This makes the
    // search case-insensitive and substring-based, with the match at top 200 coming before the one
    // at top 900.
    pages[1].Texts.push_back({"Subtotal 12.00", {96, 200, 400, 220}});
    pages[1].Texts.push_back({"Grand TOTAL 99.00", {96, 900, 400, 920}});
    // The third field puts this text on layer 3.
    pages[3].Texts.push_back({"hidden total", {96, 300, 400, 320}, 3});
    pages[4].Texts.push_back({"Total of all", {96, 500, 400, 520}});
    // Layers 1 and 2 are shown, so layer 3 is not.
    return BuildArchive(pages, 0x06);
}

} // namespace

// Each test opens its own preview frame through Show. cleanup destroys the frame after every test,
// so dialogs and search positions never carry over from one test to the next.
class SearchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TrwOneRepPreview> m_frame;

    // Replaces any earlier frame, shows it at the given size and loads the bytes as the only
    // result. It then triggers actAsIs before returning.
    TrwOneRepPreview& Show(const std::string& bytes, QSize size = {900, 600})
    {
        m_frame = std::make_unique<TrwOneRepPreview>();
        m_frame->resize(size);
        m_frame->show();
        // A window that is never exposed only logs a warning, so the test still runs and any
        // failure shows up in its own checks.
        if (!QTest::qWaitForWindowExposed(m_frame.get())) {
            qWarning("not exposed");
        }
        m_frame->SetResults(OneResult(bytes));
        m_frame->actAsIs->trigger();
        return *m_frame;
    }

    // Types into the find dialog and presses Find Next.
    static void FindNext(TrwOneRepPreview& frame, const QString& text)
    {
        frame.FindDialog()->Edit->setText(text);
        QTest::mouseClick(frame.FindDialog()->btnFindNext, Qt::LeftButton);
    }

private slots:

    // Qt Test calls cleanup after each test function. Destroying the frame here also destroys its
    // find dialog.
    void cleanup() { m_frame.reset(); }

    void findNextStepsThroughPagesAndStops()
    {
        TrwOneRepPreview& frame = Show(SearchArchive());
        TdaVivezevPage& page = *frame.Page();
        // The search action opens the page view's find dialog. The checks below depend on that
        // dialog being the one FindNext types into.
        frame.actSearchText->trigger();
        QVERIFY(frame.FindDialog()->isVisible());

        // The first search starts from page 1. It stops at page 2's upper match (top 200) and
        // moves the page number label with it.
        FindNext(frame, QStringLiteral("total"));
        QCOMPARE(page.PageNum, 2);
        QCOMPARE(page.FoundText.Rect, (TRect{96, 200, 400, 220}));
        QCOMPARE(frame.PageNumberLabel()->text(), QStringLiteral("2 of 5"));
        // The same text pressed again continues after the last match instead of starting over. It
        // finds the lower match on the same page (top 900).
        FindNext(frame, QStringLiteral("total"));
        QCOMPARE(page.PageNum, 2);
        QCOMPARE(page.FoundText.Rect, (TRect{96, 900, 400, 920}));
        // The match near the bottom was scrolled into view, with the scroll bars' margins
        // around it.
        const QRect visible(
                QPoint(0, frame.ScrollBox()->verticalScrollBar()->value()),
                frame.ScrollBox()->viewport()->size());
        // The match rectangle is placed in the scroll area by the page widget's offset. Its size
        // is 304 × 20, from 400 − 96 and 920 − 900, and it is grown by the margin on every side.
        const int m = TrwOneRepPreview::kScrollBarMargin;
        // A zero margin would let the containment check pass without proving any margin is kept.
        QVERIFY(m > 0);
        QVERIFY(visible.contains(
                QRect(page.x() + 96, page.y() + 900, 304, 20).adjusted(-m, -m, m, m)));
        FindNext(frame, QStringLiteral("total"));
        QCOMPARE(page.PageNum, 5); // the hidden text of page 4 is skipped
        QCOMPARE(page.FoundText.Rect, (TRect{96, 500, 400, 520}));
        {
            // The script answers the next message box with Ok and records its text. Its scope ends
            // before the page check.
            TDialogScript script;
            script.Then(Answer(QMessageBox::Ok));
            FindNext(frame, QStringLiteral("total"));
            QCOMPARE(
                    script.Seen(),
                    QStringList{QStringLiteral("Information: Text \"total\" is not found")});
        }
        // A failed search leaves the view on the page of the last match.
        QCOMPARE(page.PageNum, 5);
    }

    // Starting from page 3 with text that is nowhere in the archive, the search shows one message
    // and then puts the view back on page 3.
    void notFoundReturnsToThePageOfTheStart()
    {
        TrwOneRepPreview& frame = Show(SearchArchive());
        frame.GoToPage(3);
        frame.actSearchText->trigger();
        TDialogScript script;
        script.Then(Answer(QMessageBox::Ok));
        FindNext(frame, QStringLiteral("Nowhere"));
        QCOMPARE(
                script.Seen(),
                QStringList{QStringLiteral("Information: Text \"Nowhere\" is not found")});
        QCOMPARE(frame.Page()->PageNum, 3);
        QCOMPARE(frame.PageNumberLabel()->text(), QStringLiteral("3 of 5"));
        // The search never wraps: from page 5, the matches of page 2 are not found.
        frame.GoToPage(5);
        TDialogScript last;
        // Two answers are queued but only one message may appear. The single message proves the
        // search from page 5 stops at the end and never shows a second box.
        last.Then(Answer(QMessageBox::Ok)).Then(Answer(QMessageBox::Ok));
        FindNext(frame, QStringLiteral("subtotal"));
        QCOMPARE(frame.Page()->PageNum, 5);
        QCOMPARE(last.Seen().size(), 1);
    }

    // A changed text restarts the search from the top of the current page. For example, "grand"
    // finds top 900, then "total" finds top 200 again rather than continuing past 900.
    void newTextOrAPressStartsAgainAtTheTop()
    {
        TrwOneRepPreview& frame = Show(SearchArchive());
        frame.GoToPage(2);
        frame.actSearchText->trigger();
        FindNext(frame, QStringLiteral("TOTAL"));
        QCOMPARE(frame.Page()->FoundText.Rect.Top, 200);
        FindNext(frame, QStringLiteral("grand"));
        QCOMPARE(frame.Page()->FoundText.Rect.Top, 900);
        FindNext(frame, QStringLiteral("total"));
        QCOMPARE(frame.Page()->FoundText.Rect.Top, 200);
        // A click on the page also resets the search, so the same text "total" starts over at top
        // 200 instead of moving on to 900.
        QTest::mouseClick(frame.Page(), Qt::LeftButton, Qt::NoModifier, {10, 10});
        FindNext(frame, QStringLiteral("total"));
        QCOMPARE(frame.Page()->FoundText.Rect.Top, 200);
    }

    // While the find dialog is open, the navigation actions are disabled so their keys go to the
    // dialog. Closing the dialog enables them again.
    void findDialogTakesTheNavigationKeys()
    {
        TrwOneRepPreview& frame = Show(SearchArchive());
        QVERIFY(frame.actDown->isEnabled());
        frame.actSearchText->trigger();
        for (QAction* action : frame.NavigationActions()) {
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
        // actNext stays enabled while the dialog is open, unlike the navigation actions.
        QVERIFY(frame.actNext->isEnabled());
        frame.FindDialog()->close();
        for (QAction* action : frame.NavigationActions()) {
            QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        }
        // Showing another result closes the dialog.
        frame.actSearchText->trigger();
        frame.SetResults(OneResult(NumberedPages(2)));
        QVERIFY(!frame.FindDialog()->isVisible());
    }

    // The searched text and the page's texts are folded by one rule, the user's locale's upper
    // case: under a Turkish locale "i" is the capital dotted I on both sides.
    void searchFoldsBothSidesAlike_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // Under locale upper casing, ß becomes SS, so "Hauptstraße" and "STRASSE" meet as
        // "HAUPTSTRASSE".
        QTest::newRow("sharp s") << "en_US"
                                 << "Hauptstraße 5"
                                 << "STRASSE" << true;
        QTest::newRow("sharp s typed") << "de_DE"
                                       << "HAUPTSTRASSE 5"
                                       << "straße" << true;
        QTest::newRow("e acute") << "fr_FR"
                                 << "Café total"
                                 << "CAFÉ" << true;
        QTest::newRow("dotted I, Turkish") << "tr_TR"
                                           << "istanbul"
                                           << "İSTANBUL" << true;
        QTest::newRow("i, Turkish") << "tr_TR"
                                    << "izmir"
                                    << "izmir" << true;
        // In Turkish, the upper case of "dis" is "DİS" with a dotted capital. That differs from
        // "DIS", so nothing is found.
        QTest::newRow("dotless I, Turkish") << "tr_TR"
                                            << "DIS"
                                            << "dis" << false;
        // In English, "istanbul" upper-cases to a plain "ISTANBUL", which differs from the dotted
        // "İSTANBUL", so nothing is found.
        QTest::newRow("dotted I, English") << "en_US"
                                           << "istanbul"
                                           << "İSTANBUL" << false;
        QTest::newRow("i, English") << "en_US"
                                    << "izmir"
                                    << "IZMIR" << true;
    }

    void searchFoldsBothSidesAlike()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        // The default locale is restored right after the search and before the QCOMPAREs. A
        // failing compare returns from the function, and would otherwise leave the changed locale
        // in place for later rows.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        std::vector<TTestPage> pages(2);
        pages[0].Texts.push_back({"Start", {96, 40, 300, 60}});
        // The UTF-8 row text goes through Utf8ToAnsi before being stored in the archive, so
        // accented letters are kept in that converted form.
        pages[1].Texts.push_back({Utf8ToAnsi(text.toStdString()), {96, 200, 500, 220}});
        TrwOneRepPreview& frame = Show(BuildArchive(pages));
        frame.actSearchText->trigger();
        TDialogScript script;
        // Only a failed search shows the not-found message. The answer is therefore queued only
        // then, and the last compare checks for one message or none.
        if (!found) {
            script.Then(Answer(QMessageBox::Ok));
        }
        FindNext(frame, query);
        QLocale::setDefault(before);
        QCOMPARE(frame.Page()->PageNum, found ? 2 : 1);
        // A negative FoundText.Position means no match is held.
        QCOMPARE(frame.Page()->FoundText.Position >= 0, found);
        QCOMPARE(script.Seen().size(), found ? 0 : 1);
    }

    // Plain text lines separated by CRLF open in the text view (rwRRTASCII). There, the search
    // action opens the text view's own dialog and leaves the page view's dialog hidden.
    void textViewHasItsOwnFind()
    {
        TrwOneRepPreview& frame = Show("alpha\r\nbeta total\r\ngamma TOTAL\r\n");
        QCOMPARE(frame.CurrentView(), rwRRTASCII);
        frame.actSearchText->trigger();
        TrwFindDialog* find = frame.TextView()->FindDialog();
        QVERIFY(find != nullptr && find->isVisible());
        QVERIFY(!frame.FindDialog()->isVisible());
        find->Edit->setText(QStringLiteral("total"));
        QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
        QCOMPARE(frame.TextView()->CaretLine(), 2);
        QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
        QCOMPARE(frame.TextView()->CaretLine(), 3);
        TDialogScript script;
        script.Then(Answer(QMessageBox::Ok));
        // After the last match there is nothing left to find, so exactly one message box appears.
        QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
        QCOMPARE(script.Seen().size(), 1);
    }
};

#include "SearchTest.moc"

// Expands to the test program's main for this test class.
DAV_PREVIEW_TEST_MAIN(SearchTest)
