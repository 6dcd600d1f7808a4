/*
 * Shows a scrolling list with one cell per page of a rendered archive and draws the thumbnails on
 * demand. When the delegate paints a cell whose thumbnail is not cached, the model's data call
 * queues that page and starts a zero-interval single-shot timer. DrawNext then takes the most
 * recently asked page that is still on screen, draws it through TrwPageRenderer into the
 * byte-limited cache, and restarts the timer while pages still wait. Each Draw emits dataChanged,
 * so the view repaints the cell and may ask for more pages. SetDocument resets the renderer, the
 * cache and the queue together inside a model reset.
 */
#include "preview/TrwThumbnailPanel.h"

#include "QvClasses/Rounding.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/TrwPageImageCache.h"
#include "preview/TrwPageRenderer.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace dav {

namespace {

// These roles carry the cached image and the placeholder page size from the model to the delegate,
// separate from the roles Qt defines.
constexpr int kThumbnailRole = Qt::UserRole + 1;
constexpr int kPageSizeRole = Qt::UserRole + 2;
// Room around a thumbnail and for its page number below it.
constexpr int kCellMargin = 6;
constexpr int kLabelHeight = 18;

} // namespace

// One row per page; thumbnails asked for while the list paints are drawn afterwards.
class TrwThumbnailPanel::TModel final : public QAbstractListModel
{
public:
    explicit TModel(QObject* parent)
        : QAbstractListModel(parent)
        , m_cache(kCacheBytes, 64)
        , m_timer(new QTimer(this))
    {
        // A single-shot timer with interval 0 fires on a later turn of the event loop, after the
        // pending paint has finished.
        m_timer->setSingleShot(true);
        m_timer->setInterval(0);
    }

    QTimer* Timer() const { return m_timer; }

    void SetDocument(TStream* stream, TrwLayers layers)
    {
        // Closing the renderer and clearing the cache and queue inside the reset means nothing
        // from the previous document survives into the new rows.
        beginResetModel();
        m_renderer.Close();
        m_cache.Clear();
        m_waiting.clear();
        m_queued.clear();
        m_typical = {};
        if (stream != nullptr) {
            try {
                m_renderer.Open(*stream, layers);
                if (m_renderer.PageCount() > 0) {
                    // Page 1's extent is the size shown for every page that is not drawn yet.
                    m_typical = m_renderer.Extent(1);
                }
            } catch (...) {
                // The reset is ended before the exception is rethrown, so attached views do not
                // stay in an unfinished reset.
                endResetModel();
                throw;
            }
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_renderer.PageCount();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) {
            return {};
        }
        // Rows start at 0 and pages start at 1: row 0 is page 1.
        const int32_t page = index.row() + 1;
        switch (role) {
        case Qt::DisplayRole:
            return QString::number(page);
        case Qt::AccessibleTextRole:
            return QStringLiteral("Page %1").arg(page);
        case Qt::ToolTipRole:
            return QStringLiteral("Go to page %1").arg(page);
        case kThumbnailRole:
            if (const QImage* image = m_cache.Peek(page)) {
                return *image;
            }
            // data is const but has to queue the request, hence the const_cast; an empty QVariant
            // tells the delegate to draw the placeholder.
            const_cast<TModel*>(this)->Request(page);
            return {};
        case kPageSizeRole:
            // The typical extent in 96-dpi pixels: a page 2480 pixels wide at 300 ppi becomes 2480
            // * 96 / 300 = 793.6; max(…,1) guards against a PixelsPerInch of 0.
            return QSizeF(
                    m_typical.Width * 96.0 / std::max(m_typical.PixelsPerInch, 1),
                    m_typical.Height * 96.0 / std::max(m_typical.PixelsPerInch, 1));
        default:
            return {};
        }
    }

    bool Has(int32_t page) const { return m_cache.Peek(page) != nullptr; }

    size_t Bytes() const { return m_cache.Bytes(); }

    size_t Count() const { return m_cache.Count(); }

    bool Waiting() const { return !m_waiting.empty(); }

    // The most recently asked page still waiting, taken off the list; 0 when none waits.
    int32_t TakeWaiting()
    {
        if (m_waiting.empty()) {
            return 0;
        }
        // Pages are taken from the back (most recent first), so the pages of the latest paint are
        // drawn before older requests.
        const int32_t page = m_waiting.back();
        m_waiting.pop_back();
        m_queued.erase(page);
        return page;
    }

    // Draws a page's thumbnail at ratio device pixels per pixel and keeps it.
    void Draw(int32_t page, qreal ratio)
    {
        if (!m_renderer.IsOpen() || page < 1 || page > m_renderer.PageCount()) {
            return;
        }
        const TrwPageExtent e = m_renderer.Extent(page);
        // The scale fits the page inside the box in device pixels: at a ratio of 1, a 2480 by 3508
        // page gives min(120/2480, 156/3508) = 0.04447 and about 110 by 156 pixels; at a ratio of
        // 2 it gives twice that.
        const double s = std::min(
                kThumbnailWidth * ratio / std::max(e.Width, 1),
                kThumbnailHeight * ratio / std::max(e.Height, 1));
        const int w = std::max(1, Round(e.Width * s));
        const int h = std::max(1, Round(e.Height * s));
        QImage image;
        try {
            gdi::TRasterSurface raster(w, h);
            const std::string error = m_renderer.Render(page, s, raster, {0, 0, w, h});
            if (error.empty()) {
                // The QImage only wraps the raster's buffer, so copy() gives it its own pixels
                // before the raster is destroyed.
                image = QImage(raster.Data(),
                               raster.Width(),
                               raster.Height(),
                               raster.Stride(),
                               QImage::Format_RGB32)
                                .copy();
            }
        } catch (const std::exception&) {
            // Shown as a page that did not draw.
        }
        // A failed page is cached as a tinted box like any thumbnail, so it is not drawn again
        // while it stays cached.
        if (image.isNull()) {
            image = QImage(w, h, QImage::Format_RGB32);
            image.fill(QColor(0xF4, 0xD6, 0xD6));
        }
        // With the device pixel ratio set, a 220-pixel-wide image drawn at a ratio of 2 measures
        // 110 device-independent pixels.
        image.setDevicePixelRatio(ratio);
        const size_t bytes = static_cast<size_t>(image.sizeInBytes());
        m_cache.Insert(page, std::move(image), bytes);
        const QModelIndex i = index(page - 1);
        // Only the thumbnail role of that row changed; the view repaints that cell.
        emit dataChanged(i, i, {kThumbnailRole});
    }

private:
    void Request(int32_t page)
    {
        // m_queued keeps each page in m_waiting at most once; a page asked for again is moved to
        // the back instead of being added twice.
        if (m_queued.insert(page).second) {
            m_waiting.push_back(page);
        } else {
            // Asked again: now the most recent.
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), page));
            m_waiting.push_back(page);
        }
        // While the timer runs, later requests join the same pending DrawNext.
        if (!m_timer->isActive()) {
            m_timer->start();
        }
    }

    TrwPageRenderer m_renderer;
    TrwPageImageCache<QImage> m_cache;
    std::vector<int32_t> m_waiting; // most recently asked last
    std::unordered_set<int32_t> m_queued;
    TrwPageExtent m_typical;
    QTimer* m_timer;
};

// A thumbnail centred in its cell over its page number; the current page's cell highlighted.
class TrwThumbnailPanel::TDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The cell is 132 by 186: the box plus a 6-pixel margin on each side, plus 18 pixels for
        // the number.
        return {kThumbnailWidth + 2 * kCellMargin,
                kThumbnailHeight + 2 * kCellMargin + kLabelHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
            const override
    {
        painter->save();
        const QRect cell = option.rect;
        // The selected item is the current page, because SetCurrentPage selects it.
        const bool current = (option.state & QStyle::State_Selected) != 0;
        if (current) {
            painter->fillRect(cell, option.palette.color(QPalette::Highlight));
        }
        const QRect box(
                cell.left() + (cell.width() - kThumbnailWidth) / 2,
                cell.top() + kCellMargin,
                kThumbnailWidth,
                kThumbnailHeight);
        const QImage image = index.data(kThumbnailRole).value<QImage>();
        // A drawn image's size is divided by its pixel ratio to get device-independent pixels; a
        // page not yet drawn uses the typical page size, and an empty size falls back to the box.
        QSizeF size = image.isNull() ? index.data(kPageSizeRole).toSizeF()
                                     : QSizeF(image.size()) / image.devicePixelRatio();
        if (size.isEmpty()) {
            size = QSizeF(kThumbnailWidth, kThumbnailHeight);
        }
        // Scaling keeps the aspect ratio: a 793.6 by 1122.5 page fits the 120 by 156 box as about
        // 110.3 by 156.
        size.scale(QSizeF(box.size()), Qt::KeepAspectRatio);
        const QRectF page(
                box.left() + (box.width() - size.width()) / 2,
                box.top() + (box.height() - size.height()) / 2,
                size.width(),
                size.height());
        if (image.isNull()) {
            painter->fillRect(page, QColor(0xF0, 0xF0, 0xF0)); // not drawn yet
        } else {
            painter->drawImage(page, image);
        }
        painter->setPen(current ? option.palette.color(QPalette::HighlightedText) : Qt::black);
        // The half-pixel growth draws the border just outside the image.
        painter->drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));
        const QRect label(cell.left(), box.bottom() + 1, cell.width(), kLabelHeight);
        painter->setPen(
                option.palette.color(current ? QPalette::HighlightedText : QPalette::WindowText));
        painter->drawText(label, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

TrwThumbnailPanel::TrwThumbnailPanel(QWidget* parent)
    : QWidget(parent)
    , m_model(new TModel(this))
    , m_view(new QListView(this))
{
    setObjectName(QStringLiteral("ThumbnailPanel"));
    setAccessibleName(QStringLiteral("Thumbnails"));
    setAccessibleDescription(
            QStringLiteral("A small picture of every page; choose one to go there"));
    m_view->setObjectName(QStringLiteral("ThumbnailList"));
    m_view->setAccessibleName(QStringLiteral("Page thumbnails"));
    m_view->setAccessibleDescription(QStringLiteral("Choose a page to show it"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TDelegate(m_view));
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(kThumbnailHeight / 4);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width holds one cell, both frame edges and a vertical scroll bar, plus 2, so the cell is
    // not clipped when the scroll bar appears.
    m_view->setFixedWidth(
            kThumbnailWidth + 2 * kCellMargin + 2 * m_view->frameWidth()
            + m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_model->Timer(), &QTimer::timeout, this, &TrwThumbnailPanel::DrawNext);
    auto choose = [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit PageChosen(index.row() + 1);
        }
    };
    // Both clicks and activation (for example Enter on the keyboard) go to the chosen page.
    connect(m_view, &QListView::clicked, this, choose);
    connect(m_view, &QListView::activated, this, choose);
}

TrwThumbnailPanel::~TrwThumbnailPanel() = default;

void TrwThumbnailPanel::SetDocument(TStream* stream, TrwLayers printLayers)
{
    m_model->SetDocument(stream, printLayers);
}

int32_t TrwThumbnailPanel::PageCount() const
{
    return m_model->rowCount({});
}

void TrwThumbnailPanel::SetCurrentPage(int32_t page)
{
    // A page outside 1..PageCount leaves no page marked.
    if (page < 1 || page > PageCount()) {
        m_view->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(page - 1);
    // ClearAndSelect keeps exactly one marked page.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

int32_t TrwThumbnailPanel::CurrentPage() const
{
    const QModelIndex index = m_view->currentIndex();
    // 0 means no page is current.
    return index.isValid() ? index.row() + 1 : 0;
}

bool TrwThumbnailPanel::HasThumbnail(int32_t page) const
{
    return m_model->Has(page);
}

size_t TrwThumbnailPanel::CachedBytes() const
{
    return m_model->Bytes();
}

size_t TrwThumbnailPanel::CachedThumbnails() const
{
    return m_model->Count();
}

bool TrwThumbnailPanel::Drawing() const
{
    return m_model->Waiting();
}

void TrwThumbnailPanel::DrawNext()
{
    // Pages scrolled out of view since they were asked for are left; the list asks again when
    // they come back.
    const QRect shown = m_view->viewport()->rect();
    // Each page taken here leaves the queue; pages out of view are skipped until one in view is
    // found.
    while (const int32_t page = m_model->TakeWaiting()) {
        if (!m_view->visualRect(m_model->index(page - 1)).intersects(shown)) {
            continue;
        }
        m_model->Draw(page, m_view->viewport()->devicePixelRatioF());
        // At most one thumbnail is drawn per call, so the event loop handles input between
        // thumbnails.
        break;
    }
    // Pages still waiting get another turn on the next timer shot.
    if (m_model->Waiting()) {
        m_model->Timer()->start();
    }
}

} // namespace dav
