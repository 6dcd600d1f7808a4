// The screen page: marks made, edited and deleted with the mouse, the mark text window, the
// margin strips and the border, the search highlight, and drawing at device resolution.

#include "PreviewTestSupport.h"
#include "QvClasses/DualStreamHolder.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace dav;
using namespace dav::test;

namespace {

// Wraps raw archive bytes in a one-item result named "Page", rewinding the stream to position 0
// after writing so that whoever reads it starts at the first byte.
TdaVivezevInfoRec OneResult(const std::string& bytes)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    holder->SetPosition(0);
    TdaVivezevInfoRec info;
    TrwRWAInfoRec entry;
    entry.Name = "Page";
    entry.Data = holder;
    info.Items.push_back(entry);
    return info;
}

// Renders every mark in header order as "page:left,top,width,height 'text'", joined by single
// spaces, so one string comparison checks the marks' positions, texts and order together; a header
// without marks gives an empty string.
QString Marks(const TrwPrintHeader& header)
{
    QStringList list;
    for (size_t i = 0; i < header.Marks.Count(); ++i) {
        const TrwPrintMark& m = header.Marks.Mark(i);
        list << QStringLiteral("%1:%2,%3,%4,%5 '%6'")
                        .arg(m.PageNum)
                        .arg(m.Left)
                        .arg(m.Top)
                        .arg(m.Width)
                        .arg(m.Height)
                        .arg(QString::fromStdString(m.Text));
    }
    return list.join(QLatin1Char(' '));
}

// What the window system sends for a double click: press, release, double click, release.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    // The double-click event is built by hand and sent synchronously, so the page gets it between
    // the two releases, in the same order as a real double click.
    QMouseEvent dbl(
            QEvent::MouseButtonDblClick,
            QPointF(at),
            QPointF(widget->mapToGlobal(at)),
            Qt::LeftButton,
            Qt::LeftButton,
            Qt::NoModifier);
    QApplication::sendEvent(widget, &dbl);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// Moving to the midpoint and then to the end means the page sees at least two moves while the
// button is down before the release.
void Drag(QWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace

// Each test slot gets a fresh preview frame from Show and inspects the page it returns; cleanup
// destroys the frame afterwards.
class PageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TrwOneRepPreview> m_frame;

    // Replacing m_frame destroys any earlier frame, so a page reference from an earlier call must
    // not be used after this. A window that is never exposed only produces a warning, and the test
    // goes on. As Is is chosen before marking is switched on, and the sizes the other tests expect
    // assume As Is.
    TdaVivezevPage& Show(const std::string& archive, bool marking = true)
    {
        m_frame = std::make_unique<TrwOneRepPreview>();
        m_frame->resize(1100, 900);
        m_frame->show();
        if (!QTest::qWaitForWindowExposed(m_frame.get())) {
            qWarning("not exposed");
        }
        m_frame->SetResults(OneResult(archive));
        m_frame->actAsIs->trigger();
        if (marking) {
            m_frame->actMarking->trigger();
        }
        return *m_frame->Page();
    }

private slots:

    // Runs after every slot, so no window, menu or mark text window carries over into the next
    // test.
    void cleanup() { m_frame.reset(); }

    // Dragging up and to the left from (100,100) to (40,70) still gives a normalised mark: left
    // 40, top 70, width 100-40 = 60, height 100-70 = 30. The scripted dialog supplies the note.
    void dragCreatesAMarkWithItsNote()
    {
        TdaVivezevPage& page = Show(NumberedPages(2));
        QVERIFY(page.MarkingMode());
        QCOMPARE(page.cursor().shape(), Qt::PointingHandCursor);
        QSignalSpy changed(&page, &TdaVivezevPage::MarksModified);
        TDialogScript script;
        script.Then(Input(QStringLiteral("Check total")));
        Drag(&page, {100, 100}, {40, 70});
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("Notes: Text for the mark")});
        QCOMPARE(Marks(page.Header()), QStringLiteral("1:40,70,60,30 'Check total'"));
        QVERIFY(page.MarksChanged);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!page.Creating);
        QVERIFY(page.CurrentMark == nullptr);
        // The ellipse is drawn in the mark's colour.
        const QImage image = page.PageImage();
        const qreal r = image.devicePixelRatio();
        bool magenta = false;
        // Scans row y = 85, halfway between 70 and 100, and a slanted path at x = 70 with y
        // running from 70 to about 100. Every coordinate is multiplied by the device pixel ratio,
        // so the check reads device pixels.
        for (int x = 40; x < 100 && !magenta; ++x) {
            magenta = image.pixelColor(QPoint(int(x * r), int(85 * r))) == QColor(255, 0, 255)
                      || image.pixelColor(QPoint(int(70 * r), int(x * r / 2 + 50 * r)))
                                 == QColor(255, 0, 255);
        }
        QVERIFY(magenta);
        // Not marking: a drag makes nothing.
        m_frame->actMarking->trigger();
        QCOMPARE(page.cursor().shape(), Qt::ArrowCursor);
        Drag(&page, {300, 300}, {400, 400});
        QCOMPARE(page.Header().Marks.Count(), size_t{1});
    }

    // A drag only 4 pixels wide makes no mark and opens no dialog, even though it is 60 pixels
    // tall, yet MarksChanged is still set.
    void tinyDragMakesNoMarkButCountsAsAChange()
    {
        TdaVivezevPage& page = Show(NumberedPages(1));
        TDialogScript script;
        Drag(&page, {100, 100}, {104, 160});
        QCOMPARE(page.Header().Marks.Count(), size_t{0});
        QVERIFY(page.MarksChanged);
        QVERIFY(script.Seen().isEmpty());
    }

    void cancelledNoteLeavesAnEmptyTextAndNoHint()
    {
        TdaVivezevPage& page = Show(NumberedPages(1));
        {
            TDialogScript script;
            script.Then(Cancel());
            Drag(&page, {200, 200}, {300, 260});
        }
        // The mark stays with empty text: 200,200 to 300,260 gives width 100 and height 60.
        QCOMPARE(Marks(page.Header()), QStringLiteral("1:200,200,100,60 ''"));
        // Hovering over the centre of a mark with empty text must not open the mark text window.
        QTest::mouseMove(&page, {250, 230});
        QVERIFY(page.MarkTextWindow() == nullptr || !page.MarkTextWindow()->isVisible());
    }

    void hoverShowsTheMarkTextBelowTheMouse()
    {
        // Marks passed to BuildArchive are given as left, top, right, bottom; {100,100,300,200} is
        // stored as width 200 and height 100, as the later Marks strings show.
        TdaVivezevPage& page =
                Show(BuildArchive({{}}, 0, {{1, {100, 100, 300, 200}, "Check total"}}), false);
        QTest::mouseMove(&page, {150, 150});
        QLabel* window = page.MarkTextWindow();
        QVERIFY(window != nullptr && window->isVisible());
        QCOMPARE(window->text(), QStringLiteral("Check total"));
        const QPoint mouse = page.mapToGlobal(QPoint(150, 150));
        // (Within a pixel: a scaled screen rounds global positions.)
        QVERIFY(std::abs(window->geometry().top() - (mouse.y() + 20)) <= 1);
        QVERIFY(std::abs(window->geometry().center().x() - mouse.x()) <= 4);
        // Moving inside the same mark reuses the same label and moves it with the mouse; leaving
        // every mark removes it, so the page returns nullptr.
        QTest::mouseMove(&page, {200, 160});
        QCOMPARE(page.MarkTextWindow(), window);
        QVERIFY(std::abs(window->geometry().top() - (page.mapToGlobal(QPoint(200, 160)).y() + 20))
                <= 1);
        QTest::mouseMove(&page, {500, 500});
        QVERIFY(page.MarkTextWindow() == nullptr);
    }

    // The mark's text window looks like the platform's tool tips: their background and a frame
    // in their text colour, not the page view's grey.
    void markTextLooksLikeAToolTip()
    {
        TdaVivezevPage& page =
                Show(BuildArchive({{}}, 0, {{1, {100, 100, 300, 200}, "Check total"}}), false);
        QTest::mouseMove(&page, {150, 150});
        QLabel* window = page.MarkTextWindow();
        QVERIFY(window != nullptr && window->isVisible());
        const QImage shown = window->grab().toImage();
        const qreal r = shown.devicePixelRatio();
        const QPalette tips = QToolTip::palette();
        // The corner pixels belong to the frame and must be in the tool tip text colour. The pixel
        // two logical pixels inward is background, in the tool tip base colour.
        QCOMPARE(shown.pixelColor(0, 0), tips.color(QPalette::ToolTipText));
        QCOMPARE(
                shown.pixelColor(shown.width() - 1, shown.height() - 1),
                tips.color(QPalette::ToolTipText));
        QCOMPARE(shown.pixelColor(int(2 * r), int(2 * r)), tips.color(QPalette::ToolTipBase));
        // The background check only means something if the tool tip base colour differs from the
        // scroll box's window colour.
        QVERIFY(tips.color(QPalette::ToolTipBase)
                != m_frame->ScrollBox()->palette().color(QPalette::Window));
        // The text fits inside the frame.
        QVERIFY(window->width() >= window->sizeHint().width());
        QVERIFY(window->height() >= window->sizeHint().height());
    }

    void doubleClickEditsAMarkAndStartsNone()
    {
        TdaVivezevPage& page =
                Show(BuildArchive({{}}, 0, {{1, {100, 100, 300, 200}, "old"}}), true);
        TDialogScript script;
        // The script rejects the dialog unless "old" is proposed, so a wrong proposal leaves the
        // text unchanged and the comparison below fails.
        script.Then([](QDialog& dialog) {
            auto& input = dynamic_cast<QInputDialog&>(dialog);
            // The current text is proposed; blanks and control characters at the ends go.
            if (input.textValue() != QLatin1String("old")) {
                return static_cast<int>(QDialog::Rejected);
            }
            // The leading blanks and the trailing tab and blank must be stripped, leaving "new
            // text".
            input.setTextValue(QStringLiteral("  new text\t "));
            return static_cast<int>(QDialog::Accepted);
        });
        DoubleClick(&page, {150, 150});
        QCOMPARE(script.Seen(), QStringList{QStringLiteral("Notes: Text for the mark")});
        QCOMPARE(Marks(page.Header()), QStringLiteral("1:100,100,200,100 'new text'"));
        QVERIFY(page.MarksChanged);
        // AfterDblClick is clear again, so the press that began the double click leaves nothing
        // half-done.
        QVERIFY(!page.AfterDblClick);
        // Cancel keeps the text.
        TDialogScript cancel;
        cancel.Then(Cancel());
        DoubleClick(&page, {150, 150});
        QCOMPARE(Marks(page.Header()), QStringLiteral("1:100,100,200,100 'new text'"));
    }

    void rightClickMenuDeletesOrChangesAMark()
    {
        TdaVivezevPage& page =
                Show(BuildArchive(
                             {{}, {}},
                             0,
                             {{1, {100, 100, 300, 200}, "one"}, {2, {0, 0, 50, 50}, "two"}}),
                     false);
        // A right click away from every mark opens no menu; the click at (150,150) hits mark 1
        // only, because mark 2 is on page 2.
        QTest::mouseClick(&page, Qt::RightButton, Qt::NoModifier, {500, 500});
        QVERIFY(!page.MarkMenu()->isVisible());
        QTest::mouseClick(&page, Qt::RightButton, Qt::NoModifier, {150, 150});
        QVERIFY(page.MarkMenu()->isVisible());
        QStringList items;
        for (QAction* action : page.MarkMenu()->actions()) {
            items << action->objectName() + QLatin1Char('=') + action->text();
        }
        // The object names carry the mark number as they stand ("Deletemark1", "Changetext1");
        // action 1 changes the text, and action 0 deletes the mark.
        QCOMPARE(
                items.join(QLatin1Char(' ')),
                QStringLiteral("Deletemark1=Delete mark Changetext1=Change mark text"));
        {
            TDialogScript script;
            script.Then(Input(QStringLiteral("changed")));
            page.MarkMenu()->actions().at(1)->trigger();
        }
        QCOMPARE(
                Marks(page.Header()),
                QStringLiteral("1:100,100,200,100 'changed' 2:0,0,50,50 'two'"));
        page.MarkMenu()->hide();
        // A drag right after still makes a mark.
        m_frame->actMarking->trigger();
        {
            TDialogScript script;
            script.Then(Input(QStringLiteral("fresh")));
            Drag(&page, {400, 400}, {480, 460});
        }
        QCOMPARE(page.Header().Marks.Count(), size_t{3});
        m_frame->actMarking->trigger();

        // Clearing the flag first proves that the delete action itself sets MarksChanged.
        page.MarksChanged = false;
        QTest::mouseClick(&page, Qt::RightButton, Qt::NoModifier, {150, 150});
        page.MarkMenu()->actions().at(0)->trigger();
        page.MarkMenu()->hide();
        // Deleting the first mark leaves the other two in their previous order.
        QCOMPARE(Marks(page.Header()), QStringLiteral("2:0,0,50,50 'two' 1:400,400,80,60 'fresh'"));
        QVERIFY(page.MarksChanged);
    }

    void placeholderPrinterBlanksItsMargins()
    {
        // Without a printer the page assumes offsets of 100 and 150 dots at 600 dots per inch:
        // at As Is strips of 16 pixels left and right and 24 at the top and bottom.
        TTestPage black;
        black.Fill = clBlack;
        TdaVivezevPage& page = Show(BuildArchive({black}), false);
        QVERIFY(GlobalPrinter().IsPlaceholder());
        QCOMPARE(page.DpiX, 600);
        QCOMPARE(page.OffsetX, 100);
        QCOMPARE(page.OffsetY, 150);
        const QImage image = page.PageImage().convertToFormat(QImage::Format_RGB32);
        const qreal r = image.devicePixelRatio();
        auto at = [&](int x, int y) {
            return image.pixelColor(QPoint(int(x * r), int(y * r)));
        };
        // At 96 pixels per inch, 96 × 100 / 600 = 16 and 96 × 150 / 600 = 24. On the 816 by 1056
        // page, black therefore runs over x 16 to 799 and y 24 to 1031, with white outside.
        QCOMPARE(at(15, 500), QColor(Qt::white));
        QCOMPARE(at(16, 500), QColor(Qt::black));
        QCOMPARE(at(799, 500), QColor(Qt::black));
        QCOMPARE(at(800, 500), QColor(Qt::white));
        QCOMPARE(at(400, 23), QColor(Qt::white));
        QCOMPARE(at(400, 24), QColor(Qt::black));
        QCOMPARE(at(400, 1031), QColor(Qt::black));
        QCOMPARE(at(400, 1032), QColor(Qt::white));
    }

    void marginStripsAndBorder()
    {
        TTestPage black;
        black.Fill = clBlack;
        TdaVivezevPage& page = Show(BuildArchive({black}), false);
        // Half scale on a page resized to 408 × 528, which is 816 × 1056 halved.
        page.SetScale(0.5, 0.5);
        page.resize(408, 528);
        // A printer with offsets of 100 dots at 600 dots per inch: round(96 x 100 x 0.5 / 600)
        // = 8 pixels on the left and right, and as much at the top and bottom.
        page.DpiX = 600;
        page.DpiY = 600;
        page.OffsetX = 100;
        page.OffsetY = 100;
        // The page is redrawn so that the resolution and offsets assigned directly above are used.
        page.InvalidatePage();
        const QImage image = page.PageImage().convertToFormat(QImage::Format_RGB32);
        const qreal r = image.devicePixelRatio();
        auto at = [&](int x, int y) {
            return image.pixelColor(QPoint(int(x * r), int(y * r)));
        };
        // Pixel 0 and pixel 407 are the black border; white strips run up to 8 pixels in from each
        // edge, so x 401 and y 4 and 524 fall in the strips, while x 9 and 399 and y 9 are page
        // content.
        QCOMPARE(at(0, 200), QColor(Qt::black)); // border
        QCOMPARE(at(3, 200), QColor(Qt::white)); // strip
        QCOMPARE(at(7, 200), QColor(Qt::white));
        QCOMPARE(at(9, 200), QColor(Qt::black)); // page content
        QCOMPARE(at(399, 200), QColor(Qt::black));
        QCOMPARE(at(401, 200), QColor(Qt::white));
        QCOMPARE(at(407, 200), QColor(Qt::black)); // border
        QCOMPARE(at(200, 4), QColor(Qt::white));
        QCOMPARE(at(200, 9), QColor(Qt::black));
        QCOMPARE(at(200, 524), QColor(Qt::white));
    }

    void pageIsDrawnAtDeviceResolution()
    {
        TdaVivezevPage& page = Show(NumberedPages(1), false);
        const QImage image = page.PageImage();
        const qreal ratio = page.devicePixelRatioF();
        QCOMPARE(image.devicePixelRatio(), ratio);
        // The image holds ceil(816 × ratio) by ceil(1056 × ratio) device pixels, while the widget
        // keeps its logical size of 816 × 1056.
        QCOMPARE(image.size(), QSize(qCeil(816 * ratio), qCeil(1056 * ratio)));
        // As Is stays true size in logical pixels.
        QCOMPARE(page.size(), QSize(816, 1056));
        // The text is there (dark pixels where "Page 1" is placed).
        int dark = 0;
        // Counts pixels darker than grey 128 in the logical area x 96 to 200, y 96 to 120, scaled
        // to device pixels; more than 20 shows that the text was drawn.
        for (int y = int(96 * ratio); y < int(120 * ratio); ++y) {
            for (int x = int(96 * ratio); x < int(200 * ratio); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        QVERIFY(dark > 20);
    }

    void highlightInvertsTheFoundText()
    {
        TTestPage p;
        p.Texts.push_back({"Grand TOTAL", {100, 300, 300, 320}});
        TdaVivezevPage& page = Show(BuildArchive({p}), false);
        const QImage before = page.PageImage();
        QVERIFY(page.FindText(QStringLiteral("TOTAL")));
        QCOMPARE(page.FoundText.Rect, (TRect{100, 300, 300, 320}));
        // Invalidating the scaled rectangle of the found text makes the next page image include
        // the inverted highlight.
        page.InvalidateArea(page.ScaleRect(page.FoundText.Rect));
        const QImage after = page.PageImage();
        const qreal r = after.devicePixelRatio();
        // (290,305) lies inside the found text's rectangle (100 to 300 across, 300 to 320 down),
        // and it is white (grey 255) before the search and black (grey 0) after it.
        const QPoint inside(int(290 * r), int(305 * r));
        QCOMPARE(qGray(before.pixel(inside)), 255);
        QCOMPARE(qGray(after.pixel(inside)), 0);
        // A press on the page clears the highlight.
        QTest::mouseClick(&page, Qt::LeftButton, Qt::NoModifier, {600, 600});
        QVERIFY(page.FoundText.Text.empty());
        QCOMPARE(qGray(page.PageImage().pixel(inside)), 255);
    }
};

#include "PageTest.moc"

DAV_PREVIEW_TEST_MAIN(PageTest)
