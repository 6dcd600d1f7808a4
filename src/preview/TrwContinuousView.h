#pragma once

// TrwContinuousView: the pages of an archive one below the other in a scroll area, as document
// viewers show them. The wheel, the arrow keys, Page Up/Down and Space scroll through a page and
// on into the next; the page at the top of the view is the current page. Each page is drawn once
// at the zoom into an image of its own (the raster backend), the part on the screen first and
// the rest while the program is idle, so scrolling shows cached images; images of pages out of
// view are given up beyond a limit. What changes while a page is shown is drawn over the images:
// the search hit's characters inverted, the selected text in the highlight colour, and what the
// owner's overlay draws (marks). In text selection mode, dragging selects the characters under
// the rectangle on every page it meets. A screen reader reads the text of the pages in view.

#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/PageText.h"
#include "preview/TrwContinuousLayout.h"
#include "preview/TrwDocumentSearch.h"
#include "preview/TrwPageImageCache.h"
#include "preview/TrwPageRenderer.h"
#include "preview/TrwTextAccessible.h"

#include <QAbstractScrollArea>
#include <QRegion>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace dav {

class TStream;

namespace gdi {
class TRasterSurface;
}

class TrwContinuousView : public QAbstractScrollArea, public IrwAccessibleText
{
    Q_OBJECT

public:
    // What the images of the pages may hold together; the pages on the screen are kept anyway.
    static constexpr size_t kCacheBytes = size_t{256} << 20;
    // A page's image is a column of bands this many device rows high, each made when a part of
    // it is first drawn: the first frame of a page makes only the bands on the screen.
    static constexpr int kBandRows = 256;
    // Bands of images given up that are kept to draw other pages into, as new memory costs more
    // than drawing a band.
    static constexpr size_t kSpareBands = 16;
    // Rows of a page image drawn in one idle step.
    static constexpr int kIdleBandRows = 192;
    // One step of the arrow keys, in pixels.
    static constexpr int kLineStep = 40;

    explicit TrwContinuousView(QWidget* parent = nullptr);
    ~TrwContinuousView() override;

    // Shows the archive of stream (not owned: SetDocument(nullptr) before it goes) with the print
    // settings' layers. Raises what reading the archive's header raises; nothing is shown then.
    void SetDocument(TStream* stream, TrwLayers printLayers = 0);

    int32_t PageCount() const { return m_layout.PageCount(); }

    const TrwContinuousLayout& Layout() const { return m_layout; }

    // The zoom relative to As Is; with an anchor (a point of the viewport) the page point under
    // it stays there, else the one at the view's top left.
    void SetZoom(double zoom, std::optional<QPoint> anchor = std::nullopt);

    double Zoom() const { return m_layout.Zoom(); }

    // The page at the top of the view (0 without pages).
    int32_t CurrentPage() const { return m_currentPage; }

    // Scrolls the page's top to the top of the view.
    void GoToPage(int32_t page);
    // Scrolls by pixels; pages: by the view's height less a line step, as Page Down does.
    void ScrollLines(int lines);
    void ScrollPages(int pages);
    // Scrolls as little as needed to show a rectangle of a page (page units), widened by margin
    // pixels on each side.
    void ScrollIntoView(int32_t page, const QRectF& units, int margin = 0);

    // Viewport coordinates of a page point, and the page point under a viewport point.
    QPointF ViewportPoint(const TrwPagePoint& point) const;
    std::optional<TrwPagePoint> PagePointAt(QPointF viewport) const;

    // Draws over the images: the page's rectangle in viewport coordinates and its scale in
    // device-independent pixels per page unit.
    using TOverlay =
            std::function<void(QPainter& painter, int32_t page, const QRect& rect, double scale)>;
    void SetOverlay(TOverlay overlay);

    // The page's image is drawn again (its content changed, as with other layers).
    void InvalidatePage(int32_t page);

    // --- Text ----------------------------------------------------------------------------------

    // The text of a page as drawn at the zoom (page pixels), read when first asked for.
    const TrwPageText& PageText(int32_t page);

    // Dragging with the left button selects text instead of doing nothing.
    void SetTextSelectMode(bool on);

    bool TextSelectMode() const { return m_selectMode; }

    // Selects the characters under a rectangle of the content (on every page it meets).
    void SelectInContent(const QRect& content);
    // Selects all the text of a page (the current one for 0).
    void SelectPage(int32_t page = 0);
    void ClearSelection();

    bool HasSelection() const { return !m_selection.empty(); }

    // The selected text in reading order: pages one after another, rows ending with a line
    // feed, the cells of a row separated by a tab.
    QString SelectedText();
    // Puts the selected text on the clipboard unless copying is refused; answers whether it did.
    bool CopySelection();

    // A secured result refuses copying, as its text view does.
    void SetCopyAllowed(bool allowed) { m_copyAllowed = allowed; }

    // The search hit whose matched characters are shown inverted (none: Page 0), scrolled into
    // view.
    void ShowHit(const TrwSearchHit& hit);

    const TrwSearchHit& Hit() const { return m_hit; }

    // The hit's characters in viewport coordinates.
    std::vector<QRect> HitRects();

    // The text of the pages in view, for screen readers.
    QString AccessibleText() const override;

    // For checks and benchmarks: the pages in view are drawn completely now.
    void DrawVisibleNow();
    // Whether parts of the pages in view or next to them are still to be drawn.
    bool IdleWorkPending() const;

    size_t CachedBytes() const { return m_cache.Bytes(); }

    size_t CachedPages() const { return m_cache.Count(); }

signals:
    void CurrentPageChanged(int32_t page);
    void SelectionChanged(bool hasSelection);
    // Ctrl+wheel: a zoom step in or out about a viewport point; the owner knows the steps.
    void ZoomStepRequested(bool in, QPoint anchor);
    void ZoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct TPageImage
    {
        // The page's size in device pixels, and its bands from the top (null: not made yet).
        QSize Device;
        std::vector<std::unique_ptr<gdi::TRasterSurface>> Bands;
        // Parts not drawn yet, in page pixels (device-independent).
        QRegion Dirty;
        std::string Error;
        qreal Ratio = 1;
    };

    // The viewport in content coordinates.
    QRect ViewRect() const;
    void UpdateScrollBars();
    void UpdateCurrentPage();
    // Reads the size of a page not known yet, keeping the view where it is; answers whether the
    // page turned out to have another size than it was given.
    bool LearnExtent(int32_t page);
    // The same for the pages in view.
    void LearnExtents();
    TPageImage& ImageOf(int32_t page);
    // Draws what is outstanding of a part of a page (page pixels); answers whether it drew.
    bool DrawPart(int32_t page, TPageImage& image, const QRect& part);
    // The band of an image, made (or taken from the spares) when it is not there yet.
    gdi::TRasterSurface* Band(int32_t page, TPageImage& image, size_t index);
    void PaintPage(QPainter& painter, int32_t page, const QRect& view);
    // The selection and the hit over a page whose top left is at origin in the viewport.
    void PaintText(QPainter& painter, int32_t page, QPoint origin);
    // The page texts are read again (after a zoom or a new document).
    void DropTexts();
    void IdleStep();
    void ScheduleIdle();
    void DropImages();

    TrwContinuousLayout m_layout;
    TrwPageRenderer m_renderer;
    TrwPageImageCache<TPageImage> m_cache;
    std::vector<std::unique_ptr<gdi::TRasterSurface>> m_spareBands;
    TOverlay m_overlay;
    QTimer* m_idle;
    int32_t m_currentPage = 0;
    int m_wheelZoomAngle = 0;

    std::map<int32_t, TrwPageText> m_texts;
    std::map<int32_t, TrwTextSelection> m_selection;
    bool m_selectMode = false;
    bool m_copyAllowed = true;
    std::optional<QPoint> m_dragStart;
    TrwSearchHit m_hit;
};

} // namespace dav
