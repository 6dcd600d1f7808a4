// The find bar's keys and texts, and the search over all pages behind its "n of m": the hits of
// the payroll register counted against the placements, stepping with wrapping, case folding and
// the matched characters.

#include "PreviewTestSupport.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "preview/TrwDocumentSearch.h"
#include "preview/TrwFindBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace dav;
using namespace dav::test;

namespace {

const std::string kPayroll = DAV_SOURCE_DIR "/examples/payroll-register.rwa";

// Visible text placements of all pages holding a text (8-bit, either case as given), counted
// by reading every page: the peer of the search's count.
int PlacementsHolding(const std::string& path, const std::vector<std::string>& forms)
{
    TCvFileStream stream(path, fmOpenRead);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    int count = 0;
    for (int32_t n = 1; n <= page.PageCount(); ++n) {
        page.LoadPage(n, stream);
        TStream& data = page.PageData();
        data.SetPosition(0);
        while (data.GetPosition() < data.GetSize()) {
            TrwPrintObject* object = page.Repository().Object(data.ReadU16());
            object->ReadPlacement(data);
            auto* text = dynamic_cast<TrwPrintText*>(object);
            if (text == nullptr || !object->Visible()) {
                continue;
            }
            for (const std::string& form : forms) {
                if (text->Text.find(form) != std::string::npos) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

// Types text that need not be ASCII, one key event per character.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class FindBarTest : public QObject
{
    Q_OBJECT

private slots:

    void EnterAndF3FindNextShiftFindsPreviousEscCloses()
    {
        QWidget window;
        auto* bar = new TrwFindBar(&window);
        window.resize(700, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!bar->isVisible());
        bar->Open();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->Edit()->hasFocus());

        QSignalSpy next(bar, &TrwFindBar::FindNext);
        QSignalSpy previous(bar, &TrwFindBar::FindPrevious);
        QSignalSpy changed(bar, &TrwFindBar::TextChanged);
        QSignalSpy closed(bar, &TrwFindBar::Closed);
        // Nothing is searched for an empty text.
        QTest::keyClick(bar->Edit(), Qt::Key_Return);
        QCOMPARE(next.count(), 0);

        Type(bar->Edit(), QStringLiteral("Müller"));
        QCOMPARE(changed.count(), 6);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("Müller"));

        struct TCase
        {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
            bool Forward;
        };

        const TCase cases[] = {
                {Qt::Key_Return, Qt::NoModifier, true},
                {Qt::Key_Enter, Qt::KeypadModifier, true},
                {Qt::Key_F3, Qt::NoModifier, true},
                {Qt::Key_Return, Qt::ShiftModifier, false},
                {Qt::Key_F3, Qt::ShiftModifier, false},
        };
        for (const TCase& c : cases) {
            const int n = next.count();
            const int p = previous.count();
            QTest::keyClick(bar->Edit(), c.Key, c.Modifiers);
            QCOMPARE(next.count(), n + (c.Forward ? 1 : 0));
            QCOMPARE(previous.count(), p + (c.Forward ? 0 : 1));
        }
        QCOMPARE(next.last().first().toString(), QStringLiteral("Müller"));
        // The buttons do the same.
        bar->NextButton()->click();
        bar->PreviousButton()->click();
        QCOMPARE(next.count(), 4);
        QCOMPARE(previous.count(), 3);

        QTest::keyClick(bar->Edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(closed.count(), 1);
        // Open again: the text is kept and selected, ready to be typed over.
        bar->Open();
        QCOMPARE(bar->Edit()->selectedText(), QStringLiteral("Müller"));
    }

    void ItShowsTheCountTheWrapAndNotFound()
    {
        TrwFindBar bar;
        bar.ShowCount(QStringLiteral("3 of 7"));
        QCOMPARE(bar.CountLabel()->text(), QStringLiteral("3 of 7"));
        bar.ShowWrapped(true);
        QCOMPARE(
                bar.NoticeLabel()->text(),
                QStringLiteral("Reached the end of the result, continued from the start"));
        bar.ShowWrapped(false);
        QCOMPARE(
                bar.NoticeLabel()->text(),
                QStringLiteral("Reached the start of the result, continued from the end"));
        // A new count clears the notice; typing clears both.
        bar.ShowCount(QStringLiteral("4 of 7"));
        QVERIFY(bar.NoticeLabel()->text().isEmpty());
        bar.ShowNotFound(QStringLiteral("total"));
        QCOMPARE(bar.CountLabel()->text(), QStringLiteral("Text \"total\" is not found"));
        bar.show();
        QTest::keyClicks(bar.Edit(), QStringLiteral("x"));
        QVERIFY(bar.CountLabel()->text().isEmpty());
        QVERIFY(!bar.Edit()->accessibleName().isEmpty());
        QVERIFY(!bar.CountLabel()->accessibleName().isEmpty());
    }

    void FoldedMatchesMapToTheCharactersOfTheText()
    {
        using TMatches = std::vector<std::pair<size_t, size_t>>;

        struct TCase
        {
            QString Text;
            QString Query;
            TMatches Expected;
        };

        const TCase cases[] = {
                {QStringLiteral("Grand TOTAL"), QStringLiteral("total"), {{6, 5}}},
                {QStringLiteral("Müller, MÜLLER"), QStringLiteral("müller"), {{0, 6}, {8, 6}}},
                {QStringLiteral("École école"), QStringLiteral("ÉCOLE"), {{0, 5}, {6, 5}}},
                {QStringLiteral("aaaa"), QStringLiteral("aa"), {{0, 2}, {2, 2}}},
                {QStringLiteral("Σίσυφος ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφοσ"), {{0, 7}, {8, 7}}},
                // A character beyond the basic plane (two units) folds to its small letter.
                {QString::fromUtf8("x\xF0\x90\x90\x80y"),
                 QString::fromUtf8("\xF0\x90\x90\xA8"),
                 {{1, 2}}},
                {QStringLiteral("none here"), QStringLiteral("total"), {}},
                {QStringLiteral("anything"), QString(), {}},
        };
        for (const TCase& c : cases) {
            QCOMPARE(FindFolded(c.Text, c.Query.toCaseFolded()), c.Expected);
        }
        // Positions carry over from the folded text because folding keeps every character's
        // length: checked for all of Unicode, so a library that folded otherwise is noticed.
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const QString one = QString::fromUcs4(&c, 1);
            if (one.toCaseFolded().size() != one.size()) {
                QFAIL(qPrintable(
                        QStringLiteral("U+%1 folds to another length").arg(uint(c), 0, 16)));
            }
        }
    }

    // The count of the payroll register's hits is the number of placements holding the text on
    // all pages; stepping visits them in order and wraps with notice.
    void ThePayrollsHitsAreItsPlacementsInOrderAndWrap()
    {
        const int expected = PlacementsHolding(kPayroll, {"M\xFCller", "M\xDCLLER", "m\xFCller"});
        QVERIFY(expected >= 3);

        TCvFileStream stream(kPayroll, fmOpenRead);
        TrwDocumentSearch search;
        search.Open(stream);
        search.SetQuery(QStringLiteral("mÜller"));
        QVERIFY(search.Scan(std::chrono::seconds(10)));
        QCOMPARE(search.HitCount(), expected);

        // Forward from the start: 1 of m ... m of m, then the first again, wrapped.
        TrwDocumentSearch::TStep step = search.Next(1, -1);
        std::vector<std::pair<int32_t, int64_t>> seen;
        for (int i = 1; i <= expected; ++i) {
            QVERIFY(step.Hit.Page > 0);
            QVERIFY(!step.Wrapped);
            QCOMPARE(search.Ordinal(step.Hit), i);
            QCOMPARE(search.CountText(step.Hit), QStringLiteral("%1 of %2").arg(i).arg(expected));
            seen.emplace_back(step.Hit.Page, step.Hit.Position);
            QCOMPARE(step.Hit.Matches.size(), size_t(1));
            QCOMPARE(step.Hit.Matches[0].second, size_t(6));
            step = search.Next(step.Hit.Page, step.Hit.Position);
        }
        QVERIFY(step.Wrapped);
        QCOMPARE(search.Ordinal(step.Hit), 1);
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        // Back from the first: the last, wrapped; then the one before it.
        step = search.Previous(step.Hit.Page, step.Hit.Position);
        QVERIFY(step.Wrapped);
        QCOMPARE(search.Ordinal(step.Hit), expected);
        step = search.Previous(step.Hit.Page, step.Hit.Position);
        QVERIFY(!step.Wrapped);
        QCOMPARE(search.Ordinal(step.Hit), expected - 1);

        // From the middle of the result: the first hit on or after page 2.
        step = search.Next(2, -1);
        QVERIFY(step.Hit.Page >= 2);
        // Text that is nowhere: no hit, no wrap.
        search.SetQuery(QStringLiteral("no such text"));
        step = search.Next(3, -1);
        QCOMPARE(step.Hit.Page, 0);
        QVERIFY(!step.Wrapped);
        QCOMPARE(search.HitCount(), 0);
        QVERIFY(search.Complete());
    }

    void HiddenLayersAreNotSearchedAndCountsGrowPageByPage()
    {
        std::vector<TTestPage> pages(30);
        for (size_t i = 0; i < pages.size(); ++i) {
            pages[i].Texts.push_back({"Total " + std::to_string(i), {96, 96, 400, 120}});
            pages[i].Texts.push_back({"total hidden", {96, 200, 400, 220}, 3});
        }
        const std::string path = WriteTestFile("layers.rwa", BuildArchive(pages, 0x01));
        TCvFileStream stream(path, fmOpenRead);
        TrwDocumentSearch search;
        search.Open(stream);
        search.SetQuery(QStringLiteral("TOTAL"));
        // A step reads only as far as it must: the count is not known yet.
        TrwDocumentSearch::TStep step = search.Next(5, -1);
        QCOMPARE(step.Hit.Page, 5);
        QVERIFY(!search.Complete());
        QCOMPARE(search.Ordinal(step.Hit), 0);
        QVERIFY(search.CountText(step.Hit).endsWith(QStringLiteral("+ found")));
        QVERIFY(search.Scan(std::chrono::seconds(10)));
        QCOMPARE(search.HitCount(), 30); // the hidden layer's placements are not hits
        QCOMPARE(search.CountText(step.Hit), QStringLiteral("5 of 30"));
        // Closed, the search has no pages and finds nothing.
        search.Close();
        QCOMPARE(search.PageCount(), 0);
        QCOMPARE(search.Next(1, -1).Hit.Page, 0);
    }
};

DAV_PREVIEW_TEST_MAIN(FindBarTest)
#include "FindBarTest.moc"
