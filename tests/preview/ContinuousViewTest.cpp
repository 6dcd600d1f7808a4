// The continuous page layout, the page image cache and the continuous view on the offscreen
// platform: pages stacked with a gap, scrolling through a page into the next, the current page,
// zooming about a point, and the view's pixels against the page drawn on its own.

#include "PreviewTestSupport.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/TrwContinuousLayout.h"
#include "preview/TrwContinuousView.h"
#include "preview/TrwDocumentSearch.h"
#include "preview/TrwPageImageCache.h"

#include <QAccessible>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <memory>
#include <random>

using namespace dav;
using namespace dav::test;

namespace {

// Letter is 816 by 1056 units at 96 units per inch. At zoom 1 this is 816 by 1056 rows of content,
// as the layout test shows. Landscape swaps the two sides.
constexpr TrwPageExtent kLetter{816, 1056, 96};
constexpr TrwPageExtent kLandscape{1056, 816, 96};

// A shown view over an archive file: of the pages, or a file given by its path.
struct TShownView
{
    // Builds an archive from the pages, writes it to continuous.rwa and shows a 600 by 400 view
    // over it unless another size is given.
    explicit TShownView(const std::vector<TTestPage>& pages, QSize size = {600, 400})
        : TShownView(WriteTestFile("continuous.rwa", BuildArchive(pages)), size)
    {}

    // Members are declared path, stream, view, so the view is destroyed before the stream it
    // reads. The destructor also detaches the document before either goes.
    TShownView(const std::string& path, QSize size)
        : Path(path)
        , Stream(std::make_unique<TCvFileStream>(Path, fmOpenRead))
    {
        View.resize(size);
        View.SetDocument(Stream.get());
        View.show();
        // Waiting for exposure gives the viewport its real size before any test reads the layout
        // or scroll positions.
        QVERIFY(QTest::qWaitForWindowExposed(&View));
    }

    ~TShownView() { View.SetDocument(nullptr); }

    // The content row at the top of the viewport.
    int Top() const { return View.verticalScrollBar()->value(); }

    void Wheel(
            int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {300, 200})
    {
        // Each notch is 120 units of angle delta. A negative count scrolls down, so Wheel(-1)
        // raises Top.
        QWheelEvent event(
                at,
                View.viewport()->mapToGlobal(at),
                QPoint(),
                QPoint(0, 120 * notches),
                Qt::NoButton,
                modifiers,
                Qt::NoScrollPhase,
                false);
        // The event goes to the viewport, because a scroll area takes wheel and mouse input
        // through its viewport.
        QApplication::sendEvent(View.viewport(), &event);
    }

    std::string Path;
    std::unique_ptr<TStream> Stream;
    TrwContinuousView View;
};

const std::string kPayroll = DAV_SOURCE_DIR "/examples/payroll-register.rwa";

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // Press and release report the left button as the one that changed, while a move reports none.
    // The buttons argument carries what is held down.
    QMouseEvent event(
            type,
            QPointF(at),
            QPointF(widget->mapToGlobal(at)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            buttons,
            Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

std::vector<TTestPage> Numbered(int count)
{
    // Each page gets one text, "Page n", with its box starting at (96, 96) in page units. The view
    // test later looks for ink at that spot.
    std::vector<TTestPage> pages(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        pages[static_cast<size_t>(n)].Texts.push_back(
                {"Page " + std::to_string(n + 1), {96, 96, 400, 120}});
    }
    return pages;
}

} // namespace

class ContinuousViewTest : public QObject
{
    Q_OBJECT

private slots:

    void LayoutStacksPagesWithAGapCentredAcross()
    {
        TrwContinuousLayout layout;
        // With the viewport 1000 wide, a letter page is centred at (1000 - 816) / 2 = 92, below a
        // top margin of 10. The content height is 10 + 3 * 1056 + 2 gaps of 10 + 10 = 3208.
        layout.SetViewportWidth(1000);
        layout.Reset(3, kLetter);
        QCOMPARE(layout.PageRect(1), QRect(92, 10, 816, 1056));
        QCOMPARE(layout.PageRect(2).top(), 10 + 1056 + TrwContinuousLayout::kPageGap);
        QCOMPARE(layout.ContentSize(), QSize(1000, 10 + 3 * 1056 + 2 * 10 + 10));

        // Page 2 turns out to be landscape: the pages below move up by the difference, and the
        // content is as wide as the widest page.
        QCOMPARE(layout.SetExtent(2, kLandscape), 816 - 1056);
        QCOMPARE(layout.PageRect(3).top(), 10 + 1056 + 10 + 816 + 10);
        // The widest page is now 1056, wider than the viewport, so the content takes that width.
        // Page 1 is centred within it at (1056 - 816) / 2 = 120, and page 2 starts at 0.
        QCOMPARE(layout.ContentSize().width(), 1056);
        QCOMPARE(layout.PageRect(1).left(), (1056 - 816) / 2);
        QCOMPARE(layout.PageRect(2).left(), 0);
        QVERIFY(layout.ExtentKnown(2));
        QVERIFY(!layout.ExtentKnown(3));
        QCOMPARE(layout.SetExtent(2, kLandscape), 0);

        // Zoom, and a page of 300 units per inch at its true size.
        layout.SetExtent(3, {2550, 3300, 300});
        layout.SetZoom(1.5);
        QCOMPARE(layout.Scale(3), 1.5 * 96 / 300);
        QCOMPARE(layout.PageRect(3).size(), QSize(1224, 1584));
        QCOMPARE(layout.PageRect(1).size(), QSize(1224, 1584));
    }

    void LayoutFindsThePageAtARowAndInTheGaps()
    {
        TrwContinuousLayout layout;
        layout.SetViewportWidth(900);
        layout.Reset(4, kLetter);
        layout.SetExtent(3, kLandscape);

        struct TCase
        {
            int Y;
            int32_t Page;
        };

        // Page 1 ends at row 1066. Rows 1066 to 1075 are the gap, and page 2 starts at 1076.
        const int bottom1 = 10 + 1056;
        // Rows above the content count as page 1, and rows past the end count as the last page.
        const TCase cases[] = {
                {-50, 1},
                {0, 1},           // in the margin above the first page
                {bottom1 - 1, 1}, // its last row
                {bottom1, 2},     // the gap belongs to the page below
                {bottom1 + 9, 2},
                {bottom1 + 10, 2},
                {layout.PageRect(3).top() + 5, 3},
                {layout.PageRect(4).bottom(), 4},
                {1 << 30, 4},
        };
        for (const TCase& c : cases) {
            QCOMPARE(layout.PageAt(c.Y), c.Page);
        }
        // In view: the gap rows alone meet no page.
        QCOMPARE(
                layout.VisiblePages(QRect(0, bottom1, 900, 5)),
                (std::pair<int32_t, int32_t>(0, -1)));
        // Rows 500 to 1199 reach page 2 at 1076. The next rect ends at row 1069, inside the gap,
        // so it meets only page 1. A rect that meets no page gives (0, -1).
        QCOMPARE(layout.VisiblePages(QRect(0, 500, 900, 700)), (std::pair<int32_t, int32_t>(1, 2)));
        QCOMPARE(layout.VisiblePages(QRect(0, 500, 900, 570)), (std::pair<int32_t, int32_t>(1, 1)));

        // Ten thousand pages: the binary search agrees with walking the pages.
        TrwContinuousLayout big;
        big.SetViewportWidth(900);
        big.Reset(10000, kLetter);
        // A fixed seed keeps the 500 sampled rows the same on every run. Every 97th page is made
        // landscape so the page heights vary.
        std::mt19937 random(7);
        for (int32_t p = 1; p <= 10000; p += 97) {
            big.SetExtent(p, kLandscape);
        }
        for (int i = 0; i < 500; ++i) {
            const int y =
                    static_cast<int>(random() % static_cast<unsigned>(big.ContentSize().height()));
            int32_t walked = big.PageCount();
            // The walk takes the first page whose bottom edge lies below y, which gives gap rows
            // to the page below, as PageAt does. It falls back to the last page.
            for (int32_t p = 1; p <= big.PageCount(); ++p) {
                if (y < big.PageRect(p).top() + big.PageRect(p).height()) {
                    walked = p;
                    break;
                }
            }
            QCOMPARE(big.PageAt(y), walked);
        }
    }

    void LayoutMapsPagePointsBothWays()
    {
        TrwContinuousLayout layout;
        layout.SetViewportWidth(700);
        layout.Reset(3, kLetter);
        layout.SetExtent(2, {2550, 3300, 300});
        // A zoom that is no whole number on a 300-unit page gives a scale of 1.37 * 96 / 300 =
        // 0.4384. The round trip must come back to within 1e-9 unit.
        layout.SetZoom(1.37);
        const TrwPagePoint point{2, QPointF(100.5, 2000.25)};
        const QPointF content = layout.ToContent(point);
        const auto back = layout.ToPage(content);
        QVERIFY(back.has_value());
        QCOMPARE(back->Page, 2);
        QVERIFY(std::abs(back->Units.x() - 100.5) < 1e-9);
        QVERIFY(std::abs(back->Units.y() - 2000.25) < 1e-9);
        // Nothing in the gap or beside a page; the nearest page point is clamped into it.
        const QRect r1 = layout.PageRect(1);
        QVERIFY(!layout.ToPage(QPointF(r1.center().x(), r1.bottom() + 3)).has_value());
        // x = -500 is clamped to the page's left edge, 0. The point is 137 rows below page 1's
        // top, and page 1 has 96 units per inch, so its scale is the zoom: 137 / 1.37 = 100 units.
        const TrwPagePoint nearest = layout.NearestPagePoint(QPointF(-500, r1.top() + 137));
        QCOMPARE(nearest.Page, 1);
        QCOMPARE(nearest.Units.x(), 0.0);
        QVERIFY(std::abs(nearest.Units.y() - 137 / 1.37) < 1e-9);
    }

    void CacheGivesUpTheLeastRecentlyUsedBeyondItsLimit()
    {
        // Entries are inserted as key, value and byte size, and Bytes sums the sizes. The limit
        // here is 100 bytes.
        TrwPageImageCache<int> cache(100, 2);
        cache.Insert(1, 10, 40);
        cache.Insert(2, 20, 40);
        QVERIFY(cache.Find(1) != nullptr); // 1 is now the most recent
        // 40 + 40 + 40 = 120 passes 100. Entry 2 is the least recently used since Find touched 1,
        // so it goes, leaving 80 bytes.
        cache.Insert(3, 30, 40);           // 120 bytes: 2 goes
        QCOMPARE(cache.Count(), size_t(2));
        QVERIFY(cache.Peek(2) == nullptr);
        QCOMPARE(*cache.Peek(1), 10);
        QCOMPARE(cache.Bytes(), size_t(80));
        // The most recent entries stay even when they alone pass the limit.
        cache.Insert(4, 40, 500);
        QCOMPARE(cache.Count(), size_t(2));
        QVERIFY(cache.Peek(4) != nullptr && cache.Peek(3) != nullptr);
        // Resize changes an entry's size in place: 500 + 10 = 510. Removing 4 leaves 10.
        cache.Resize(3, 10);
        QCOMPARE(cache.Bytes(), size_t(510));
        cache.Remove(4);
        QCOMPARE(cache.Bytes(), size_t(10));
        cache.Clear();
        QCOMPARE(cache.Count(), size_t(0));
    }

    void TheWheelScrollsThroughAPageIntoTheNext()
    {
        TShownView shown(Numbered(3));
        QCOMPARE(shown.View.CurrentPage(), 1);
        QSignalSpy changes(&shown.View, &TrwContinuousView::CurrentPageChanged);
        const QRect page2 = shown.View.Layout().PageRect(2);
        int before = shown.Top();
        // The loop is capped at 200 notches. Each notch must move Top on, so a view that stops at
        // the bottom of a page fails here instead of looping.
        for (int i = 0; i < 200 && shown.View.CurrentPage() == 1; ++i) {
            shown.Wheel(-1);
            QVERIFY(shown.Top() > before); // never stuck at the bottom of a page
            before = shown.Top();
        }
        QCOMPARE(shown.View.CurrentPage(), 2);
        // The gap rows belong to the page below, so page 2 is current once the top row reaches its
        // gap.
        QVERIFY(shown.Top() >= page2.top() - TrwContinuousLayout::kPageGap);
        // Exactly one change signal is expected, carrying the new page number, 2.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().toInt(), 2);
    }

    void KeysScrollByLinesAndScreens()
    {
        TShownView shown(Numbered(3));
        QWidget* v = shown.View.viewport();
        // A screen step is the viewport height less one line, so one line of the last screen stays
        // in view.
        const int screen = v->height() - TrwContinuousView::kLineStep;

        struct TCase
        {
            int Key;
            Qt::KeyboardModifiers Modifiers;
            int Delta;
        };

        const TCase cases[] = {
                {Qt::Key_Down, Qt::NoModifier, TrwContinuousView::kLineStep},
                {Qt::Key_PageDown, Qt::NoModifier, screen},
                {Qt::Key_Space, Qt::NoModifier, screen},
                {Qt::Key_Space, Qt::ShiftModifier, -screen},
                {Qt::Key_Up, Qt::NoModifier, -TrwContinuousView::kLineStep},
                {Qt::Key_PageUp, Qt::NoModifier, -screen},
        };
        // Page 1 spans rows 10 to 1065. Starting at 900, no step in the table is clamped at the
        // top or the bottom, and the steps add up to zero.
        shown.View.verticalScrollBar()->setValue(900); // near the bottom of page 1
        for (const TCase& c : cases) {
            const int before = shown.Top();
            QTest::keyClick(&shown.View, static_cast<Qt::Key>(c.Key), c.Modifiers);
            QCOMPARE(shown.Top() - before, c.Delta);
        }
        // Page Down from the bottom of page 1 goes on into page 2.
        shown.View.verticalScrollBar()->setValue(900);
        // Page Down from 900 moves the top row past 1076 into page 2. End and Home then reach the
        // last and the first page.
        QTest::keyClick(&shown.View, Qt::Key_PageDown);
        QCOMPARE(shown.View.CurrentPage(), 2);
        QTest::keyClick(&shown.View, Qt::Key_End);
        QCOMPARE(shown.View.CurrentPage(), 3);
        QTest::keyClick(&shown.View, Qt::Key_Home);
        QCOMPARE(shown.View.CurrentPage(), 1);
    }

    // The screen against the page drawn on its own by the raster backend at the same scale,
    // across the boundary of two pages.
    void TheViewShowsThePagesAsTheyDraw()
    {
        TShownView shown(Numbered(2), {900, 500});
        shown.View.GoToPage(1);
        // With the viewport 500 rows high, rows 800 to 1299 hold the end of page 1, the gap and
        // the start of page 2.
        shown.View.verticalScrollBar()->setValue(800); // the end of page 1 and the start of 2
        shown.View.DrawVisibleNow();
        const QImage screen =
                shown.View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // device turns logical pixels into device pixels for high-DPI screens, rounding to the
        // nearest.
        const qreal ratio = shown.View.viewport()->devicePixelRatioF();
        auto device = [ratio](int v) {
            return static_cast<int>(std::lround(v * ratio));
        };

        // A fresh stream per page: the header is read before the page is loaded from the same
        // stream. The page's scale is just the pixel ratio, since the view is at zoom 1 with 96
        // units per inch.
        TCvFileStream stream(shown.Path, fmOpenRead);
        for (int32_t n : {1, 2}) {
            TrwVirtualPage page;
            page.ReadHeader(stream);
            page.LoadPage(n, stream);
            page.SetScale(ratio, ratio);
            gdi::TRasterSurface raster(device(816), device(1056));
            page.SetCanvas(&raster);
            page.Paint();
            page.SetCanvas(nullptr);
            // The page rect moved into viewport coordinates by the scroll offset, so it lines up
            // with the grabbed screen.
            const QRect r = shown.View.Layout().PageRect(n).translated(0, -shown.Top());
            // The content between the printer's margins (16 and 24 pixels at 96 per inch
            // without a printer), where the page view blanks nothing.
            int compared = 0;
            // The loop keeps 30 rows and 20 columns inside the page rect, stays within the
            // screen's rows, and samples every third column.
            for (int y = std::max(device(r.top() + 30), 0);
                 y < std::min(device(r.bottom() - 30), screen.height());
                 ++y) {
                for (int x = device(r.left() + 20); x < device(r.right() - 20); x += 3) {
                    const QRgb s = screen.pixel(x, y) & 0xFFFFFF;
                    const TColor c = raster.PixelColor(x - device(r.left()), y - device(r.top()));
                    // TColor keeps red in its low byte and blue in the third, as the shifts show.
                    const QRgb d = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF;
                    if (s != d) {
                        QFAIL(qPrintable(
                                QStringLiteral("page %1 differs at %2,%3").arg(n).arg(x).arg(y)));
                    }
                    ++compared;
                }
            }
            // More than 1000 samples per page proves each page really overlapped the compared
            // area.
            QVERIFY(compared > 1000);
        }
        // Between the pages the grey of the scroll area shows.
        const int gap = shown.View.Layout().PageRect(1).bottom() + 4 - shown.Top();
        QCOMPARE(
                screen.pixelColor(device(450), device(gap)),
                shown.View.palette().color(QPalette::Disabled, QPalette::WindowText));
        // Page 2's text is where it is drawn: "Page 2" has ink near (96, 96).
        const QRect page2 = shown.View.Layout().PageRect(2).translated(0, -shown.Top());
        bool ink = false;
        // Scans from (96, 96) to (140, 112) on page 2 for any pixel darker than mid-grey.
        for (int y = device(page2.top() + 96); y < device(page2.top() + 112) && y < screen.height();
             ++y) {
            for (int x = device(page2.left() + 96); x < device(page2.left() + 140); ++x) {
                ink = ink || qGray(screen.pixel(x, y)) < 128;
            }
        }
        QVERIFY(ink);
    }

    // The payroll register (bands, frames, dotted rules, texts of three fonts) at a zoom that
    // is no whole number: every band of the page image joins the next without a seam.
    void BandsOfThePageImageJoinWithoutSeams()
    {
        const std::string path = DAV_SOURCE_DIR "/examples/payroll-register.rwa";
        TCvFileStream stream(path, fmOpenRead);
        TrwContinuousView view;
        view.resize(1200, 1500);
        view.SetDocument(&stream);
        view.SetZoom(1.37);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.DrawVisibleNow();
        const QImage screen =
                view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = view.viewport()->devicePixelRatioF();

        TrwVirtualPage page;
        page.ReadHeader(stream);
        page.Header().Marks.Clear(); // the views draw marks over the page images
        page.LoadPage(1, stream);
        const double scale = 1.37 * ratio;
        page.SetScale(scale, scale);
        const QRect r = view.Layout().PageRect(1).translated(0, -view.verticalScrollBar()->value());
        // The raster is the page rect in device pixels, rounded up.
        gdi::TRasterSurface raster(
                static_cast<int32_t>(std::ceil(r.width() * ratio)),
                static_cast<int32_t>(std::ceil(r.height() * ratio)));
        page.SetCanvas(&raster);
        page.Paint();
        page.SetCanvas(nullptr);
        int differing = 0;
        int compared = 0;
        // 40 rows off the top and 30 columns off each side stay clear of the page edges. bottom
        // keeps to the rows both the raster and the screen hold, then trims the same 40 rows.
        const int top = static_cast<int>(40 * ratio);
        const int bottom =
                std::min<int>(raster.Height(), screen.height() - static_cast<int>(r.top() * ratio))
                - top;
        // The compared height must cross more than three bands, so band joins are really tested.
        QVERIFY(bottom > 3 * TrwContinuousView::kBandRows);
        for (int y = top; y < bottom; ++y) {
            for (int x = static_cast<int>(30 * ratio); x < raster.Width() - 30 * ratio; ++x) {
                const TColor c = raster.PixelColor(x, y);
                const QRgb expected = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF;
                const QRgb got = screen.pixel(
                                         static_cast<int>(r.left() * ratio) + x,
                                         static_cast<int>(r.top() * ratio) + y)
                                 & 0xFFFFFF;
                differing += got != expected ? 1 : 0;
                ++compared;
            }
        }
        QCOMPARE(differing, 0);
        // Over half a million pixels shows the comparison covered a large part of the page.
        QVERIFY(compared > 500000);
        view.SetDocument(nullptr);
    }

    void ZoomAboutAPointKeepsItWithinAPixel()
    {
        TShownView shown(Numbered(3), {700, 500});
        shown.View.verticalScrollBar()->setValue(300);
        int checked = 0;
        for (QPoint at : {QPoint(350, 250), QPoint(120, 40), QPoint(600, 480)}) {
            // Zooms in, further in, out below 1 and back to 1. At each step the page point under
            // the cursor must stay within one pixel of the cursor.
            for (double zoom : {2.0, 3.0, 1.25, 0.5, 1.0}) {
                const auto point = shown.View.PagePointAt(at);
                if (!point) {
                    // Beside a narrow page or in a gap: nothing of a page to keep there.
                    shown.View.SetZoom(zoom, at);
                    continue;
                }
                ++checked;
                shown.View.SetZoom(zoom, at);
                QCOMPARE(shown.View.Zoom(), zoom);
                const QPointF now = shown.View.ViewportPoint(*point);
                // Across, the point can stay only while the pages are wider than the view.
                if (shown.View.Layout().ContentSize().width() > shown.View.viewport()->width()) {
                    QVERIFY2(
                            std::abs(now.x() - at.x()) <= 1.0,
                            qPrintable(QString::number(now.x())));
                }
                // Vertically, the point can stay only while the scroll position is not clamped at
                // 0 or at the maximum.
                if (shown.View.verticalScrollBar()->value() > 0
                    && shown.View.verticalScrollBar()->value()
                               < shown.View.verticalScrollBar()->maximum()) {
                    QVERIFY2(
                            std::abs(now.y() - at.y()) <= 1.0,
                            qPrintable(QString::number(now.y())));
                }
            }
        }
        // At least 10 of the 15 point and zoom pairs must land on a page.
        QVERIFY(checked >= 10);
        // Ctrl+wheel asks the owner for a step about the cursor instead of scrolling.
        QSignalSpy steps(&shown.View, &TrwContinuousView::ZoomStepRequested);
        const int top = shown.Top();
        // One notch up with Ctrl is expected to emit a single step request, with true and the
        // cursor point. The scroll position stays put.
        shown.Wheel(1, Qt::ControlModifier, QPoint(200, 100));
        QCOMPARE(steps.count(), 1);
        QCOMPARE(steps.first().at(0).toBool(), true);
        QCOMPARE(steps.first().at(1).toPoint(), QPoint(200, 100));
        QCOMPARE(shown.Top(), top);
    }

    // The sizes of pages not read yet are learnt as they come into view; a landscape page above
    // the view does not move what is shown.
    void PagesOfAnotherSizeAreLearntWithoutMovingTheView()
    {
        std::vector<TTestPage> pages = Numbered(4);
        // Page 2 is landscape, but the view learns this only once that page is read.
        pages[1].Width = 1056;
        pages[1].Height = 816;
        TShownView shown(pages, {700, 500});
        QVERIFY(!shown.View.Layout().ExtentKnown(2));
        shown.View.GoToPage(4);
        QCOMPARE(shown.View.CurrentPage(), 4);
        const QRect page4 = shown.View.Layout().PageRect(4);
        // Going to page 4 puts its top one margin below the viewport's top.
        QCOMPARE(page4.top() - shown.Top(), TrwContinuousLayout::kMargin);
        // Up into page 2, which is landscape.
        const auto pointAtTop = shown.View.PagePointAt(QPoint(350, 20));
        QVERIFY(pointAtTop.has_value());
        // Paging up brings page 2 into view, and its true extent is learnt then.
        while (!shown.View.Layout().ExtentKnown(2)) {
            QTest::keyClick(&shown.View, Qt::Key_PageUp);
        }
        QCOMPARE(shown.View.Layout().Extent(2), kLandscape);
        QCOMPARE(shown.View.Layout().PageRect(2).size(), QSize(1056, 816));
        // Page 3 is where it was relative to the view's content below page 2.
        QCOMPARE(
                shown.View.Layout().PageRect(3).top(),
                shown.View.Layout().PageRect(2).bottom() + 1 + TrwContinuousLayout::kPageGap);
    }

    void OverlayIsCalledForEveryPageInView()
    {
        TShownView shown(Numbered(3), {600, 400});
        std::vector<std::pair<int32_t, QRect>> seen;
        double scale = 0;
        // The overlay gets the painter, the page number, the page rect in viewport coordinates and
        // the page's scale.
        shown.View.SetOverlay([&](QPainter& painter, int32_t page, const QRect& rect, double s) {
            seen.emplace_back(page, rect);
            scale = s;
            painter.fillRect(QRect(rect.topLeft() + QPoint(200, 200), QSize(10, 10)), Qt::red);
        });
        // Page 2's top is 100 rows below the viewport's top, so pages 1 and 2 are both in view.
        shown.View.verticalScrollBar()->setValue(shown.View.Layout().PageRect(2).top() - 100);
        // Calls made while scrolling are dropped, so only the synchronous repaint below is
        // counted.
        seen.clear();
        shown.View.viewport()->repaint();
        QCOMPARE(seen.size(), size_t(2));
        QCOMPARE(seen[0].first, 1);
        QCOMPARE(seen[1].first, 2);
        QCOMPARE(seen[1].second.top(), 100);
        // Letter at 96 units per inch and zoom 1 gives a scale of 1.
        QCOMPARE(scale, 1.0);
        const QImage screen = shown.View.viewport()->grab().toImage();
        const qreal ratio = shown.View.viewport()->devicePixelRatioF();
        // The red square drawn 200 to 210 from page 2's corner is sampled at its middle, 205,
        // converted to device pixels.
        QCOMPARE(
                screen.pixelColor(
                        QPointF(QPointF(seen[1].second.left() + 205, 100 + 205) * ratio).toPoint()),
                QColor(Qt::red));
    }

    // Dragging in text selection mode from page 1 into page 2 takes the characters under the
    // rectangle on both pages, in reading order.
    void DraggingSelectsTheCharactersUnderTheRectangleOnEveryPage()
    {
        std::vector<TTestPage> pages(2);
        // Page 1's two texts share a line near the bottom. On page 2, "Carried over" is near the
        // top and "Not in it" lies below the drag.
        pages[0].Texts = {{"Total due", {100, 900, 400, 916}}, {"12.50", {500, 900, 700, 916}}};
        pages[1].Texts = {
                {"Carried over", {100, 40, 400, 56}}, {"Not in it", {100, 400, 400, 416}}};
        TShownView shown(pages, {800, 600});
        shown.View.SetTextSelectMode(true);
        shown.View.verticalScrollBar()->setValue(shown.View.Layout().PageRect(1).top() + 850);
        QSignalSpy changed(&shown.View, &TrwContinuousView::SelectionChanged);
        // The drag runs from page 1's point (90, 895) to page 2's point (750, 60), in page units
        // turned into viewport points.
        const QPoint origin1 = shown.View.ViewportPoint({1, QPointF(90, 895)}).toPoint();
        const QPoint end2 = shown.View.ViewportPoint({2, QPointF(750, 60)}).toPoint();
        QWidget* v = shown.View.viewport();
        SendMouse(v, QEvent::MouseButtonPress, origin1, Qt::LeftButton);
        SendMouse(v, QEvent::MouseMove, (origin1 + end2) / 2, Qt::LeftButton);
        SendMouse(v, QEvent::MouseMove, end2, Qt::LeftButton);
        SendMouse(v, QEvent::MouseButtonRelease, end2, Qt::NoButton);
        QVERIFY(shown.View.HasSelection());
        // Texts on one line are joined by a tab and lines by a newline, page 1 before page 2. "Not
        // in it" at y 400 stays outside the rectangle.
        QCOMPARE(shown.View.SelectedText(), QStringLiteral("Total due\t12.50\nCarried over"));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().first().toBool(), true);

        // Part of a word: only the characters under the rectangle.
        const TrwTextRun& total = shown.View.PageText(1).Runs().at(0);
        const double s = shown.View.Layout().Scale(1);
        const QRect r1 = shown.View.Layout().PageRect(1);
        // The rectangle runs from just inside character box 1 to just inside box 3 of "Total due",
        // in content coordinates, so only characters 1 to 3 are taken.
        shown.View.SelectInContent(QRect(
                QPoint(r1.left() + total.Boxes[1].Left + 1, r1.top() + total.Bounds.Top + 2),
                QPoint(r1.left() + total.Boxes[3].Right - 2, r1.top() + total.Bounds.Top + 4)));
        QCOMPARE(shown.View.SelectedText(), QStringLiteral("ota"));
        QVERIFY(std::abs(total.Bounds.Top - 900 * s) <= 1);
        // Selected text is marked in the highlight colour.
        shown.View.verticalScrollBar()->setValue(r1.top() + 850);
        const QImage marked = v->grab().toImage();
        // The middle of character box 2 is turned back into page units by dividing by s. y = 903
        // lies inside the run's rows, 900 to 916.
        const QPointF middle =
                shown.View.ViewportPoint({1, QPointF((total.Boxes[2].Left + 1) / s, 903)});
        const QColor seen = marked.pixelColor((middle * v->devicePixelRatioF()).toPoint());
        QVERIFY2(seen != QColor(Qt::white), qPrintable(seen.name()));

        // A click without dragging clears it.
        SendMouse(v, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        SendMouse(v, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
        QVERIFY(!shown.View.HasSelection());
        QCOMPARE(changed.last().first().toBool(), false);
    }

    // Ctrl+A and Ctrl+C put the current page's text on the clipboard in reading order, unless
    // the result is secured.
    void SelectAllAndCopyPutThePageTextOnTheClipboard()
    {
        TShownView shown(kPayroll, {900, 700});
        TrwContinuousView& view = shown.View;
        view.setFocus();
        QClipboard* clipboard = QGuiApplication::clipboard();
        // "before" shows whether a copy reached the clipboard.
        clipboard->setText(QStringLiteral("before"));
        // With copying not allowed, Ctrl+A still selects, but neither Ctrl+C nor CopySelection
        // changes the clipboard.
        view.SetCopyAllowed(false);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(view.HasSelection());
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("before"));
        QVERIFY(!view.CopySelection());

        view.SetCopyAllowed(true);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        const QString copied = clipboard->text();
        // The copied text holds page 1 only: the title line first, then cells joined by tabs. Page
        // 2's footer is absent.
        QVERIFY(copied.startsWith(QStringLiteral("Payroll Register\n")));
        const int anna = copied.indexOf(QStringLiteral("\nE10400\tM\u00FCller, Anna\t"));
        QVERIFY(anna > 0);
        QVERIFY(copied.contains(QStringLiteral("Page 1 of 7")));
        QVERIFY(!copied.contains(QStringLiteral("Page 2 of 7")));
        // The page at the top is the one selected.
        view.GoToPage(2);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(view.SelectedText().contains(QStringLiteral("Page 2 of 7")));
        // Detaching the document also drops the selection.
        view.SetDocument(nullptr);
        QVERIFY(!view.HasSelection());
    }

    // A search hit shows its matched characters inverted, not the whole placement, and is
    // scrolled into view on its page.
    void AHitShowsItsMatchedCharactersInverted()
    {
        TShownView shown(kPayroll, {900, 600});
        TrwContinuousView& view = shown.View;
        TCvFileStream searched(kPayroll, fmOpenRead);
        TrwDocumentSearch search;
        search.Open(searched);
        search.SetQuery(QStringLiteral("m\u00FCller"));
        TrwDocumentSearch::TStep step = search.Next(3, -1);
        // The found hit is on page 3 or later.
        QVERIFY(step.Hit.Page >= 3);
        view.DrawVisibleNow();
        view.ShowHit(step.Hit);
        // Passes when the hit's page is current or the last page in view reaches it.
        QCOMPARE(
                view.CurrentPage() == step.Hit.Page
                        || view.Layout().VisiblePages(QRect(view.horizontalScrollBar()->value(),
                                                            view.verticalScrollBar()->value(),
                                                            view.viewport()->width(),
                                                            view.viewport()->height()))
                                           .second
                                   >= step.Hit.Page,
                true);
        const auto rects = view.HitRects();
        QCOMPARE(rects.size(), size_t(1));
        const QRect hit = rects.front();
        // A single hit rect in viewport coordinates, lying wholly inside the viewport.
        QVERIFY(view.viewport()->rect().contains(hit));
        // "Müller" is narrower than its cell of 176 units.
        const double s = view.Layout().Scale(step.Hit.Page);
        // The rect must be narrower than half of 176 units and wider than 20 units, both at the
        // page's scale.
        QVERIFY(hit.width() < 0.5 * 176 * s);
        QVERIFY(hit.width() > 20 * s);

        // Inverted: the pixels in the hit are the complements of those drawn without it.
        view.DrawVisibleNow();
        const qreal ratio = view.viewport()->devicePixelRatioF();
        const QImage withHit =
                view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // An empty hit clears the display, so the two grabs differ only by the hit.
        view.ShowHit({});
        const QImage plain =
                view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int inverted = 0;
        for (int y = hit.top(); y <= hit.bottom(); ++y) {
            for (int x = hit.left(); x <= hit.right(); ++x) {
                const QPoint d = (QPointF(x, y) * ratio).toPoint();
                // A pixel counts when its low 24 bits are the bitwise complement of the plain
                // pixel. At least nine tenths of the rect must be.
                inverted += (withHit.pixel(d) & 0xFFFFFF) == (~plain.pixel(d) & 0xFFFFFF) ? 1 : 0;
            }
        }
        QVERIFY(inverted >= hit.width() * hit.height() * 9 / 10);
        // Just beside the matched characters nothing changed.
        const QPoint beside = (QPointF(hit.right() + 3, hit.center().y()) * ratio).toPoint();
        // Three pixels right of the rect, the screen must be the same in both grabs.
        QCOMPARE(withHit.pixel(beside), plain.pixel(beside));
        view.SetDocument(nullptr);
    }

    void AScreenReaderReadsThePagesTextInReadingOrder()
    {
        TShownView shown(kPayroll, {900, 600});
        TrwContinuousView& view = shown.View;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Document);
        QVERIFY(accessible->state().readOnly);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        // The text interface gives the text of the page in view, starting with the title line.
        const QString all = text->text(0, text->characterCount());
        QVERIFY(all.startsWith(QStringLiteral("Payroll Register\n")));
        QVERIFY(all.indexOf(QStringLiteral("M\u00FCller, Anna"))
                > all.indexOf(QStringLiteral("Payroll Register")));
        QCOMPARE(text->text(0, 7), QStringLiteral("Payroll"));
        // Scrolled to page 5, it reads page 5.
        view.GoToPage(5);
        QVERIFY(text->text(0, text->characterCount()).contains(QStringLiteral("Page 5 of 7")));
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
        view.SetDocument(nullptr);
    }

    void NoDocumentShowsNothingAndCachesStayBounded()
    {
        TrwContinuousView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // With no document there are no pages and the current page is 0. Going to a page, paging
        // down and repainting must all work without failing.
        QCOMPARE(view.PageCount(), 0);
        QCOMPARE(view.CurrentPage(), 0);
        view.GoToPage(3);
        QTest::keyClick(&view, Qt::Key_PageDown);
        view.viewport()->repaint();

        TShownView shown(Numbered(40), {600, 400});
        // 130 Page Downs on 40 pages are more than enough to reach the end, and the last page
        // stays current.
        for (int i = 0; i < 130; ++i) {
            QTest::keyClick(&shown.View, Qt::Key_PageDown);
            shown.View.viewport()->repaint();
        }
        QCOMPARE(shown.View.CurrentPage(), 40);
        // After every page has been shown, the image cache stays within kCacheBytes. Detaching the
        // document empties it.
        QVERIFY(shown.View.CachedBytes() <= TrwContinuousView::kCacheBytes);
        shown.View.SetDocument(nullptr);
        QCOMPARE(shown.View.CachedPages(), size_t(0));
    }
};

// The .moc include below it is needed because the Q_OBJECT class is declared in this .cpp file.
DAV_PREVIEW_TEST_MAIN(ContinuousViewTest)
#include "ContinuousViewTest.moc"
