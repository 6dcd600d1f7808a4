// The thumbnail panel on the offscreen platform: lazy drawing of only the thumbnails in view, a
// long archive, the memory limit, the current page and going to a page by a click.

#include "PreviewTestSupport.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/TrwThumbnailPanel.h"

#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

using namespace dav;
using namespace dav::test;

namespace {

// Runs the event loop until the panel has drawn what it waits for.
void DrawAll(TrwThumbnailPanel& panel)
{
    // The list asks for thumbnails as it paints; they are drawn on the following turns.
    for (int i = 0; i < 2000; ++i) {
        QApplication::processEvents();
        if (!panel.Drawing()) {
            QApplication::processEvents();
            if (!panel.Drawing()) {
                return;
            }
        }
    }
}

// The rows of the list that are on the screen.
std::vector<int32_t> PagesInView(TrwThumbnailPanel& panel)
{
    std::vector<int32_t> pages;
    QListView* view = panel.View();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->visualRect(view->model()->index(row, 0)).intersects(view->viewport()->rect())) {
            pages.push_back(row + 1);
        }
    }
    return pages;
}

// A panel of a given height shown with the archive of a file.
struct TShownPanel
{
    TShownPanel(const std::string& path, int height)
        : Stream(path, fmOpenRead)
    {
        Panel.resize(200, height);
        Panel.show();
        Panel.SetDocument(&Stream);
    }

    ~TShownPanel() { Panel.SetDocument(nullptr); }

    TCvFileStream Stream;
    TrwThumbnailPanel Panel;
};

} // namespace

class ThumbnailTest : public QObject
{
    Q_OBJECT

private slots:

    void initTestCase()
    {
        // Ten thousand pages, written once for the tests that need many.
        m_longPath = WriteTestFile("long.rwa", NumberedPages(10000));
    }

    // Only the pages in view are drawn: opening ten thousand pages draws a handful.
    void ALongArchiveDrawsOnlyWhatIsInView()
    {
        TShownPanel shown(m_longPath, 600);
        TrwThumbnailPanel& panel = shown.Panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.PageCount(), 10000);
        QCOMPARE(panel.CachedThumbnails(), size_t(0)); // nothing drawn while opening
        DrawAll(panel);
        const auto inView = PagesInView(panel);
        QVERIFY(!inView.empty() && inView.size() < 10);
        for (int32_t page : inView) {
            QVERIFY(panel.HasThumbnail(page));
        }
        QCOMPARE(panel.CachedThumbnails(), inView.size());

        // To the end: the last pages are drawn, none in between.
        panel.SetCurrentPage(10000);
        DrawAll(panel);
        QVERIFY(panel.HasThumbnail(10000));
        QVERIFY(!panel.HasThumbnail(5000));
        QVERIFY(panel.CachedBytes() <= TrwThumbnailPanel::kCacheBytes);
        panel.SetDocument(nullptr);
        QCOMPARE(panel.PageCount(), 0);
        QCOMPARE(panel.CachedThumbnails(), size_t(0));
    }

    // Scrolling through many pages keeps the thumbnails within the memory limit; those given up
    // are drawn again when they come back.
    void MemoryStaysWithinTheLimit()
    {
        TShownPanel shown(m_longPath, 900);
        TrwThumbnailPanel& panel = shown.Panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QScrollBar* bar = panel.View()->verticalScrollBar();
        size_t most = 0;
        for (int step = 0; step < 120; ++step) {
            bar->setValue(bar->value() + bar->pageStep());
            DrawAll(panel);
            most = std::max(most, panel.CachedBytes());
        }
        QVERIFY(most > 0);
        QVERIFY(most <= TrwThumbnailPanel::kCacheBytes);
        bar->setValue(0);
        DrawAll(panel);
        QVERIFY(panel.HasThumbnail(1));
    }

    // A thumbnail is the page drawn small: the same pixels as the page drawn on its own at the
    // thumbnail's scale.
    void AThumbnailIsThePageDrawnSmall()
    {
        std::vector<TTestPage> pages(2);
        pages[0].Texts.push_back({"BIG TITLE", {96, 96, 700, 300}});
        pages[0].Fill = RGB(0x20, 0x40, 0x80);
        pages[1].Width = 1056;
        pages[1].Height = 816;
        const std::string path = WriteTestFile("two.rwa", BuildArchive(pages));
        TShownPanel shown(path, 600);
        TrwThumbnailPanel& panel = shown.Panel;
        TCvFileStream& stream = shown.Stream;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        DrawAll(panel);
        QVERIFY(panel.HasThumbnail(1) && panel.HasThumbnail(2));

        const QModelIndex first = panel.View()->model()->index(0, 0);
        const QImage thumbnail = first.data(Qt::UserRole + 1).value<QImage>();
        const qreal ratio = panel.View()->viewport()->devicePixelRatioF();
        const double s = std::min(
                TrwThumbnailPanel::kThumbnailWidth * ratio / 816,
                TrwThumbnailPanel::kThumbnailHeight * ratio / 1056);
        QCOMPARE(thumbnail.width(), static_cast<int>(std::nearbyint(816 * s)));
        TrwVirtualPage page;
        page.ReadHeader(stream);
        page.LoadPage(1, stream);
        page.SetScale(s, s);
        gdi::TRasterSurface raster(thumbnail.width(), thumbnail.height());
        page.SetCanvas(&raster);
        page.Paint();
        page.SetCanvas(nullptr);
        for (int y = 0; y < thumbnail.height(); y += 2) {
            for (int x = 0; x < thumbnail.width(); x += 2) {
                const TColor c = raster.PixelColor(x, y);
                QCOMPARE(
                        thumbnail.pixel(x, y) & 0xFFFFFF,
                        qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) & 0xFFFFFF);
            }
        }
        // The landscape page's thumbnail is wider than high.
        const QImage landscape =
                panel.View()->model()->index(1, 0).data(Qt::UserRole + 1).value<QImage>();
        QVERIFY(landscape.width() > landscape.height());
    }

    void TheCurrentPageIsMarkedAndAClickGoesToAPage()
    {
        const std::string path = WriteTestFile("twenty.rwa", NumberedPages(20));
        TShownPanel shown(path, 500);
        TrwThumbnailPanel& panel = shown.Panel;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.SetCurrentPage(12);
        QCOMPARE(panel.CurrentPage(), 12);
        QListView* view = panel.View();
        const QModelIndex current = view->model()->index(11, 0);
        QVERIFY(view->selectionModel()->isSelected(current));
        QVERIFY(view->visualRect(current).intersects(view->viewport()->rect()));
        // The mark shows: the current cell is painted in the highlight colour.
        DrawAll(panel);
        const QImage screen = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(current);
        const qreal ratio = view->viewport()->devicePixelRatioF();
        QCOMPARE(
                screen.pixelColor(
                        QPointF(QPointF(cell.left() + 2, cell.top() + 2) * ratio).toPoint()),
                view->palette().color(QPalette::Highlight));

        QSignalSpy chosen(&panel, &TrwThumbnailPanel::PageChosen);
        const QModelIndex other = view->model()->index(13, 0);
        view->scrollTo(other);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(other).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toInt(), 14);
        // Enter on the focused thumbnail goes there too.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(2, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(chosen.last().first().toInt(), 3);
        // The page's name for screen readers.
        QCOMPARE(current.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Page 12"));
        QVERIFY(!panel.accessibleName().isEmpty());
        QVERIFY(!view->accessibleDescription().isEmpty());
    }

    void APageThatDoesNotLoadStillHasAThumbnail()
    {
        // Page 2's record overwritten: it does not load, the others do.
        std::string bytes = NumberedPages(3);
        {
            const std::string intact = WriteTestFile("intact.rwa", bytes);
            TCvFileStream stream(intact, fmOpenRead);
            TrwVirtualPage page;
            page.ReadHeader(stream);
            const uint32_t offset = page.Header().PagesList.at(1);
            bytes.replace(offset, 8, "XXXXXXXX");
        }
        const std::string path = WriteTestFile("broken.rwa", bytes);
        TShownPanel shown(path, 700);
        TrwThumbnailPanel& panel = shown.Panel;
        TCvFileStream& stream = shown.Stream;
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        DrawAll(panel);
        for (int32_t page : {1, 2, 3}) {
            QVERIFY(panel.HasThumbnail(page));
        }
        const QImage broken =
                panel.View()->model()->index(1, 0).data(Qt::UserRole + 1).value<QImage>();
        const QImage fine =
                panel.View()->model()->index(0, 0).data(Qt::UserRole + 1).value<QImage>();
        QVERIFY(broken.pixelColor(5, 5) != fine.pixelColor(5, 5));
        // Closed while drawing waits: nothing is drawn from the closed stream.
        panel.SetDocument(&stream);
        QVERIFY(panel.View()->model()->index(2, 0).data(Qt::UserRole + 1).isNull());
        QVERIFY(panel.Drawing());
        panel.SetDocument(nullptr);
        DrawAll(panel);
        QCOMPARE(panel.CachedThumbnails(), size_t(0));
    }

private:
    std::string m_longPath;
};

DAV_PREVIEW_TEST_MAIN(ThumbnailTest)
#include "ThumbnailTest.moc"
