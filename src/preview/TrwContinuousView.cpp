/*
 * Shows the pages of an opened result stacked in a scroll area, with the scroll bar values taken
 * as the content offset of the view. TrwContinuousLayout places the pages, TrwPageRenderer draws
 * them into bands of raster surfaces held per page in the image cache, and bands freed by the
 * cache are kept as spares for reuse. Painting draws only the dirty part of each page on screen,
 * then a zero-interval single-shot timer draws the rest and the neighbouring pages one strip at a
 * time. Page sizes are learnt lazily as pages come into view, and each such change keeps the page
 * point at the view's top where it was.
 */
#include "preview/TrwContinuousView.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace dav {

namespace {

// Page pixels to the device pixels of an image drawn at ratio.
QRect ToDevice(const QRect& r, qreal ratio)
{
    // Scales every coordinate, then takes the smallest integer rectangle that covers the result:
    // 817×1057 at ratio 1.5 gives 1225.5×1585.5, so 1226×1586.
    return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
            .toAlignedRect();
}

QImage ImageView(gdi::TRasterSurface& raster)
{
    // The QImage wraps the surface's memory without copying it, so it is only good while the band
    // lives.
    return QImage(
            raster.Data(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_RGB32);
}

} // namespace

TrwContinuousView::TrwContinuousView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_renderer(TrwPageRenderer::TSurround::srPrinterMargins)
    , m_cache(kCacheBytes)
    , m_idle(new QTimer(this))
{
    setObjectName(QStringLiteral("ContinuousView"));
    setAccessibleName(QStringLiteral("Pages"));
    setAccessibleDescription(QStringLiteral("The pages of the result, one below the other"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills all of every exposed rectangle, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    // With interval 0, a single-shot start runs IdleStep once pending events are handled;
    // ScheduleIdle restarts it while work remains.
    m_idle->setSingleShot(true);
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TrwContinuousView::IdleStep);
    // Bands of images that the cache gives up go to the spares, at most kSpareBands of them; the
    // rest are freed with the image.
    m_cache.SetRelease([this](TPageImage&& image) {
        for (auto& band : image.Bands) {
            if (band && m_spareBands.size() < kSpareBands) {
                m_spareBands.push_back(std::move(band));
            }
        }
    });
    verticalScrollBar()->setSingleStep(kLineStep);
    horizontalScrollBar()->setSingleStep(kLineStep);
    InstallTextAccessibility();
    // Screen readers follow the text of the pages in view as the current page changes.
    connect(this, &TrwContinuousView::CurrentPageChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleTextUpdateEvent event(this, 0, QString(), AccessibleText());
            QAccessible::updateAccessibility(&event);
        }
    });
}

TrwContinuousView::~TrwContinuousView() = default;

void TrwContinuousView::SetDocument(TStream* stream, TrwLayers printLayers)
{
    // Images, texts and the hit belong to the old document and are dropped before its renderer
    // closes. The empty layout stays if Open throws.
    DropImages();
    DropTexts();
    m_hit = {};
    m_renderer.Close();
    m_layout.Reset(0, {});
    m_currentPage = 0;
    if (stream != nullptr) {
        m_renderer.Open(*stream, printLayers);
        const int32_t count = m_renderer.PageCount();
        // Page 1's size stands for every page, and SetExtent marks page 1 as known without moving
        // anything.
        m_layout.Reset(count, count > 0 ? m_renderer.Extent(1) : TrwPageExtent{});
        m_layout.SetExtent(1, m_layout.Extent(1));
    }
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    LearnExtents();
    UpdateCurrentPage();
    viewport()->update();
}

void TrwContinuousView::DropImages()
{
    m_cache.Clear();
    m_spareBands.clear();
    m_idle->stop();
}

QRect TrwContinuousView::ViewRect() const
{
    return {horizontalScrollBar()->value(),
            verticalScrollBar()->value(),
            viewport()->width(),
            viewport()->height()};
}

void TrwContinuousView::UpdateScrollBars()
{
    // ContentSize depends on the viewport width, so the width is set before the ranges are
    // computed.
    m_layout.SetViewportWidth(viewport()->width());
    const QSize content = m_layout.ContentSize();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setRange(0, std::max(0, content.height() - viewport()->height()));
    // A page step keeps one line step of the previous view: at a viewport height of 600 it is 560.
    v->setPageStep(std::max(1, viewport()->height() - kLineStep));
    h->setRange(0, std::max(0, content.width() - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width() - kLineStep));
}

void TrwContinuousView::UpdateCurrentPage()
{
    // The row at the top of the view picks the page, and a gap counts as the page below it. The
    // signal fires only when the page changes.
    const int32_t page = m_layout.PageAt(verticalScrollBar()->value());
    if (page != m_currentPage) {
        m_currentPage = page;
        emit CurrentPageChanged(page);
    }
}

bool TrwContinuousView::LearnExtent(int32_t page)
{
    if (!m_renderer.IsOpen() || m_layout.ExtentKnown(page) || page < 1
        || page > m_layout.PageCount()) {
        return false;
    }
    // A page above the top of the view that grows or shrinks would move what is in view, so the
    // page point at the view's top left is kept where it is.
    const TrwPagePoint anchor = m_layout.NearestPagePoint(ViewRect().topLeft());
    const TrwPageExtent before = m_layout.Extent(page);
    const TrwPageExtent now = m_renderer.Extent(page);
    // SetExtent runs even when the size is unchanged, so the page becomes known and is not read
    // again.
    const int moved = m_layout.SetExtent(page, now);
    if (before == now) {
        return false;
    }
    // The cached image has the old size, so it is dropped and made again at the new one.
    m_cache.Remove(page);
    UpdateScrollBars();
    if (moved != 0 && anchor.Page > 0) {
        verticalScrollBar()->setValue(Round(m_layout.ToContent(anchor).y()));
    }
    viewport()->update();
    return true;
}

void TrwContinuousView::LearnExtents()
{
    // Learning a size may bring other pages into view; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const auto [first, last] = m_layout.VisiblePages(ViewRect());
        bool changed = false;
        for (int32_t p = first; p <= last; ++p) {
            // Each page in view is tried, so LearnExtent stays on the left of the OR and is not
            // short-circuited.
            changed = LearnExtent(p) || changed;
        }
        // A round with no change means the set of pages in view is settled; otherwise at most 8
        // rounds are run.
        if (!changed) {
            return;
        }
    }
}

void TrwContinuousView::SetZoom(double zoom, std::optional<QPoint> anchor)
{
    // A zero, negative, NaN or infinite zoom is ignored. Without pages a valid zoom is only
    // stored, as there is nothing to keep in place.
    if (!(zoom > 0) || !std::isfinite(zoom) || m_layout.PageCount() == 0) {
        if (zoom > 0 && std::isfinite(zoom)) {
            m_layout.SetZoom(zoom);
        }
        return;
    }
    const QPoint at = anchor.value_or(QPoint(0, 0));
    // This page point is taken at the old zoom. After the change it is put back under the same
    // viewport point: content (900, 2050) under anchor (100, 50) gives scroll values 800 and 2000.
    const TrwPagePoint point =
            m_layout.NearestPagePoint(QPointF(ViewRect().topLeft()) + QPointF(at));
    if (zoom == m_layout.Zoom()) {
        return;
    }
    m_layout.SetZoom(zoom);
    DropImages();
    // The selection stays, as characters; their boxes are those of the new zoom.
    m_texts.clear();
    UpdateScrollBars();
    const QPointF content = m_layout.ToContent(point);
    horizontalScrollBar()->setValue(Round(content.x() - at.x()));
    verticalScrollBar()->setValue(Round(content.y() - at.y()));
    LearnExtents();
    UpdateCurrentPage();
    viewport()->update();
    emit ZoomChanged(zoom);
}

void TrwContinuousView::GoToPage(int32_t page)
{
    if (page < 1 || page > m_layout.PageCount()) {
        return;
    }
    // Learning extents after this scroll can resize pages above, so the page's top is looked up
    // and set again. The kMargin offset leaves the gap above the page in view.
    verticalScrollBar()->setValue(m_layout.PageRect(page).top() - TrwContinuousLayout::kMargin);
    LearnExtents();
    verticalScrollBar()->setValue(m_layout.PageRect(page).top() - TrwContinuousLayout::kMargin);
    UpdateCurrentPage();
}

void TrwContinuousView::ScrollLines(int lines)
{
    QScrollBar* v = verticalScrollBar();
    // The scroll bar clamps the value to its range, so scrolling past either end stops there.
    v->setValue(v->value() + lines * kLineStep);
}

void TrwContinuousView::ScrollPages(int pages)
{
    QScrollBar* v = verticalScrollBar();
    v->setValue(v->value() + pages * v->pageStep());
}

void TrwContinuousView::ScrollIntoView(int32_t page, const QRectF& units, int margin)
{
    const QPointF a = m_layout.ToContent({page, units.topLeft()});
    const QPointF b = m_layout.ToContent({page, units.bottomRight()});
    const QRect target =
            QRectF(a, b).normalized().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    const QRect view = ViewRect();
    // Scrolls to the target's start when it begins before the view, otherwise to its end when it
    // ends after the view. A target larger than the view is aligned by its start. Example: view
    // 1000..1600, target 1500..1700 gives 1100.
    auto scroll = [](QScrollBar* bar, int lo, int hi, int viewLo, int viewSize) {
        if (lo < viewLo) {
            bar->setValue(lo);
        } else if (hi > viewLo + viewSize) {
            bar->setValue(hi - lo > viewSize ? lo : hi - viewSize);
        }
    };
    scroll(horizontalScrollBar(), target.left(), target.right() + 1, view.left(), view.width());
    scroll(verticalScrollBar(), target.top(), target.bottom() + 1, view.top(), view.height());
}

QPointF TrwContinuousView::ViewportPoint(const TrwPagePoint& point) const
{
    return m_layout.ToContent(point) - QPointF(ViewRect().topLeft());
}

std::optional<TrwPagePoint> TrwContinuousView::PagePointAt(QPointF viewport) const
{
    return m_layout.ToPage(viewport + QPointF(ViewRect().topLeft()));
}

void TrwContinuousView::SetOverlay(TOverlay overlay)
{
    m_overlay = std::move(overlay);
    viewport()->update();
}

void TrwContinuousView::InvalidatePage(int32_t page)
{
    m_cache.Remove(page);
    viewport()->update();
}

TrwContinuousView::TPageImage& TrwContinuousView::ImageOf(int32_t page)
{
    if (TPageImage* found = m_cache.Find(page)) {
        return *found;
    }
    TPageImage image;
    image.Ratio = viewport()->devicePixelRatioF();
    const QRect r = m_layout.PageRect(page);
    // A new image is wholly dirty, and its bands are made only when a part of them is drawn.
    image.Dirty = QRegion(0, 0, r.width(), r.height());
    image.Device = ToDevice(QRect(QPoint(0, 0), r.size()), image.Ratio).size();
    if (!image.Device.isEmpty()) {
        // Rounds up: a device height of 1586 needs (1586 + 255) / 256 = 7 bands. An empty page
        // gets none and is painted by the fallback.
        image.Bands.resize(
                static_cast<size_t>((image.Device.height() + kBandRows - 1) / kBandRows));
    }
    // The image starts at 0 bytes; Band raises its size in the cache as bands are made.
    return m_cache.Insert(page, std::move(image), 0);
}

gdi::TRasterSurface* TrwContinuousView::Band(int32_t page, TPageImage& image, size_t index)
{
    if (index >= image.Bands.size()) {
        return nullptr;
    }
    std::unique_ptr<gdi::TRasterSurface>& band = image.Bands[index];
    if (band) {
        return band.get();
    }
    // The band's resolution follows the screen ratio: 144 at ratio 1.5. A spare must match both
    // its width and this resolution.
    const int32_t dpi = Round(96 * image.Ratio);
    const int width = image.Device.width();
    // A spare band of the width is drawn over: every part is filled before it is drawn.
    const auto spare =
            std::find_if(m_spareBands.begin(), m_spareBands.end(), [&](const auto& candidate) {
                return candidate->Width() == width && candidate->DeviceInfo().PixelsPerInchX == dpi;
            });
    try {
        if (spare != m_spareBands.end()) {
            band = std::move(*spare);
            m_spareBands.erase(spare);
        } else {
            band = std::make_unique<gdi::TRasterSurface>(width, kBandRows, dpi, dpi);
        }
    } catch (const std::exception& e) {
        // A failed allocation is kept as the page's error, which stops further drawing and shows
        // the message in place of the page.
        image.Error = e.what();
        return nullptr;
    }
    size_t bands = 0;
    for (const auto& b : image.Bands) {
        bands += b ? 1 : 0;
    }
    // The size counts every made band as width × kBandRows × 4 bytes of RGB32: 3 bands 1226 wide
    // take 3,766,272 bytes.
    m_cache.Resize(page, bands * size_t(width) * kBandRows * 4);
    return band.get();
}

bool TrwContinuousView::DrawPart(int32_t page, TPageImage& image, const QRect& part)
{
    const QRegion todo = image.Dirty.intersected(part);
    if (todo.isEmpty() || image.Bands.empty() || !image.Error.empty()) {
        return false;
    }
    const QRect box = todo.boundingRect();
    // The whole bounding box leaves the dirty region, and all of it is drawn below, even where it
    // exceeds the requested part.
    image.Dirty -= box;
    const QRect d = ToDevice(box, image.Ratio).intersected(QRect(QPoint(0, 0), image.Device));
    // Device pixels per page unit, which is what the renderer draws at.
    const double scale = m_layout.Scale(page) * image.Ratio;
    // Starts at the band holding the first row: a first row of 300 starts at 256. The loop stops
    // on the first error.
    for (int top = d.top() / kBandRows * kBandRows; top <= d.bottom() && image.Error.empty();
         top += kBandRows) {
        gdi::TRasterSurface* band = Band(page, image, static_cast<size_t>(top / kBandRows));
        if (band == nullptr) {
            break;
        }
        const QRect in = d.intersected(QRect(0, top, image.Device.width(), kBandRows));
        // The rectangle is band-local, with exclusive right and bottom, and top tells the renderer
        // the band's first device row on the page.
        const std::string error = m_renderer.Render(
                page,
                scale,
                *band,
                {in.left(), in.top() - top, in.right() + 1, in.bottom() + 1 - top},
                top);
        if (!error.empty()) {
            image.Error = error;
        }
    }
    // True once it tried to draw, even when the renderer reported an error.
    return true;
}

void TrwContinuousView::PaintPage(QPainter& painter, int32_t page, const QRect& view)
{
    const QRect r = m_layout.PageRect(page);
    const QRect shown = r.intersected(view);
    const QRect part = shown.translated(-r.topLeft());
    TPageImage& image = ImageOf(page);
    DrawPart(page, image, part);
    const QRect target = shown.translated(-view.topLeft());
    if (!image.Bands.empty() && image.Error.empty()) {
        // Each band's share of the part, from the band's device rows to the screen.
        const qreal ratio = image.Ratio;
        for (size_t k = 0; k < image.Bands.size(); ++k) {
            // Band k covers page-pixel rows k·256/ratio onward. Its share of the part is copied
            // from the band's own device rows, hence the subtraction in the source rectangle.
            const qreal bandTop = qreal(k) * kBandRows / ratio;
            const QRectF bandRect(0, bandTop, part.right() + 1, kBandRows / ratio);
            const QRectF piece = QRectF(part).intersected(bandRect);
            if (piece.isEmpty() || !image.Bands[k]) {
                continue;
            }
            const QRectF source(
                    piece.x() * ratio,
                    piece.y() * ratio - qreal(k) * kBandRows,
                    piece.width() * ratio,
                    piece.height() * ratio);
            painter.drawImage(
                    piece.translated(QPointF(r.topLeft() - view.topLeft())),
                    ImageView(*image.Bands[k]),
                    source);
        }
    } else {
        const QRect whole = r.translated(-view.topLeft());
        // With no bands or with an error, the page is shown as a white framed box holding the
        // error text.
        painter.fillRect(target, Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(whole.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::darkRed);
        painter.drawText(
                whole.adjusted(16, 16, -16, -16),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                QString::fromStdString(AnsiToUtf8(image.Error)));
    }
    painter.save();
    // The text marks and the overlay are clipped to the part of the page on screen.
    painter.setClipRect(target);
    PaintText(painter, page, r.topLeft() - view.topLeft());
    if (m_overlay) {
        m_overlay(painter, page, r.translated(-view.topLeft()), m_layout.Scale(page));
    }
    painter.restore();
}

void TrwContinuousView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The disabled WindowText colour fills the gaps and the sides beside the pages; pages then
    // cover their own rectangles.
    painter.fillRect(event->rect(), palette().color(QPalette::Disabled, QPalette::WindowText));
    const QRect view = ViewRect();
    const auto [first, last] = m_layout.VisiblePages(view);
    for (int32_t p = first; p <= last; ++p) {
        if (m_layout.PageRect(p).translated(-view.topLeft()).intersects(event->rect())) {
            PaintPage(painter, p, view);
        }
    }
    // Whatever this paint left undrawn is finished later by the idle timer.
    ScheduleIdle();
}

void TrwContinuousView::ScheduleIdle()
{
    if (IdleWorkPending() && !m_idle->isActive()) {
        m_idle->start();
    }
}

bool TrwContinuousView::IdleWorkPending() const
{
    const auto [first, last] = m_layout.VisiblePages(ViewRect());
    if (first == 0) {
        return false;
    }
    // The pages in view and one page on each side, clamped to the document. A page with no image
    // counts as pending, and so does one with bands, no error and dirty parts.
    for (int32_t p = std::max(first - 1, 1); p <= std::min(last + 1, m_layout.PageCount()); ++p) {
        const TPageImage* image = m_cache.Peek(p);
        if (image == nullptr
            || (!image->Bands.empty() && image->Error.empty() && !image->Dirty.isEmpty())) {
            return true;
        }
    }
    return false;
}

// One band of the pages in view, then of the page below and the page above them, so that
// scrolling on finds them drawn.
void TrwContinuousView::IdleStep()
{
    const auto [first, last] = m_layout.VisiblePages(ViewRect());
    if (first == 0) {
        return;
    }
    std::vector<int32_t> order;
    for (int32_t p = first; p <= last; ++p) {
        order.push_back(p);
    }
    if (last < m_layout.PageCount()) {
        order.push_back(last + 1);
    }
    if (first > 1) {
        order.push_back(first - 1);
    }
    for (int32_t p : order) {
        // The size is learnt first, so the image is made at the page's real size.
        LearnExtent(p);
        TPageImage& image = ImageOf(p);
        if (image.Dirty.isEmpty()) {
            continue;
        }
        const QRect box = image.Dirty.boundingRect();
        // One strip of kIdleBandRows rows per step, after which control returns to the event loop,
        // keeping input responsive between strips.
        if (DrawPart(p, image, QRect(box.left(), box.top(), box.width(), kIdleBandRows))) {
            const QRect r = m_layout.PageRect(p).translated(-ViewRect().topLeft());
            if (r.intersects(viewport()->rect())) {
                // Only the visible part of the page just drawn is repainted.
                viewport()->update(r.intersected(viewport()->rect()));
            }
            break;
        }
    }
    ScheduleIdle();
}

void TrwContinuousView::DrawVisibleNow()
{
    LearnExtents();
    const QRect view = ViewRect();
    const auto [first, last] = m_layout.VisiblePages(view);
    for (int32_t p = first; p <= last; ++p) {
        const QRect r = m_layout.PageRect(p);
        TPageImage& image = ImageOf(p);
        // The whole page, against DrawPart's dirty region, so everything outstanding is drawn at
        // once.
        DrawPart(p, image, QRect(QPoint(0, 0), r.size()));
    }
    viewport()->update();
}

void TrwContinuousView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The anchor is taken at the old geometry, and only its vertical position is restored after
    // the ranges change.
    const TrwPagePoint anchor = m_layout.NearestPagePoint(ViewRect().topLeft());
    UpdateScrollBars();
    if (anchor.Page > 0) {
        verticalScrollBar()->setValue(Round(m_layout.ToContent(anchor).y()));
    }
    LearnExtents();
    UpdateCurrentPage();
}

void TrwContinuousView::scrollContentsBy(int, int)
{
    // The offsets are not used: the whole viewport is repainted at the new view rather than
    // scrolled.
    LearnExtents();
    UpdateCurrentPage();
    viewport()->update();
}

void TrwContinuousView::wheelEvent(QWheelEvent* event)
{
    if ((event->modifiers() & Qt::ControlModifier) == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One step per notch (120); touchpads send smaller deltas that add up.
    m_wheelZoomAngle += event->angleDelta().y();
    const QPoint at = event->position().toPoint();
    while (std::abs(m_wheelZoomAngle) >= 120) {
        const bool in = m_wheelZoomAngle > 0;
        m_wheelZoomAngle += in ? -120 : 120;
        emit ZoomStepRequested(in, at);
    }
    event->accept();
}

bool TrwContinuousView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const QPoint at = viewport()->mapFromGlobal(gesture->globalPosition().toPoint());
            // The gesture value is a relative change: at zoom 1 a value of 0.05 gives 1.05, kept
            // within 0.1 to 4.
            SetZoom(std::clamp(Zoom() * (1 + gesture->value()), 0.1, 4.0), at);
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TrwContinuousView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        // Select All selects the current page's text only.
        SelectPage();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Down:
        ScrollLines(1);
        break;
    case Qt::Key_Up:
        ScrollLines(-1);
        break;
    case Qt::Key_Left:
        // Ctrl jumps to the left or right end of the horizontal range.
        h->setValue(ctrl ? 0 : h->value() - kLineStep);
        break;
    case Qt::Key_Right:
        h->setValue(ctrl ? h->maximum() : h->value() + kLineStep);
        break;
    case Qt::Key_PageDown:
        ScrollPages(1);
        break;
    case Qt::Key_PageUp:
        ScrollPages(-1);
        break;
    case Qt::Key_Space:
        ScrollPages(shift ? -1 : 1);
        break;
    case Qt::Key_Home:
        v->setValue(0);
        break;
    case Qt::Key_End:
        v->setValue(v->maximum());
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace dav
