// The text of the continuous view: the page texts, selecting with the mouse and the keys,
// copying, the search hit and the text screen readers get.

#include "QvClasses/Types.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "preview/TrwContinuousView.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstdlib>

namespace dav {

// Draws the selection and then the search hit over a page whose top-left corner lies at origin in
// the viewport. The boxes from PageText are in the page's scaled coordinates, so toViewport only
// shifts them by origin. Because the hit is drawn second with XOR, it inverts over the selection's
// tint as well.
void TrwContinuousView::PaintText(QPainter& painter, int32_t page, QPoint origin)
{
    auto toViewport = [origin](const TRect& box) {
        return QRect(box.Left, box.Top, box.Width(), box.Height()).translated(origin);
    };
    const auto selected = m_selection.find(page);
    if (selected != m_selection.end()) {
        QColor mark = palette().color(QPalette::Highlight);
        // An alpha of 110 out of 255 keeps the glyphs under the highlight readable.
        mark.setAlpha(110);
        for (const TRect& box : PageText(page).BoxesOf(selected->second)) {
            painter.fillRect(toViewport(box), mark);
        }
    }
    if (m_hit.Page == page) {
        // Inverted, as the found text always was; only the matched characters.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        const TrwPageText& text = PageText(page);
        // Characters resolves each (first, count) match within the placement at m_hit.Position,
        // and BoxesOf turns the result into rectangles, so only the matched characters are
        // inverted and not the whole placement.
        for (const auto& [first, count] : m_hit.Matches) {
            for (const TRect& box : text.BoxesOf(text.Characters(m_hit.Position, first, count))) {
                painter.fillRect(toViewport(box), Qt::white);
            }
        }
        // Restored so that later painting with the same painter is not XORed onto the page.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// --- Text -----------------------------------------------------------------------------------

const TrwPageText& TrwContinuousView::PageText(int32_t page)
{
    // Returned for pages that give no text. Callers always get a reference to a live empty text,
    // never to a missing map entry.
    static const TrwPageText none;
    const auto found = m_texts.find(page);
    if (found != m_texts.end()) {
        return found->second;
    }
    // A page that does not load is not cached, so the next call tries to load it again.
    TrwVirtualPage* loaded = m_renderer.Page(page);
    if (loaded == nullptr) {
        return none;
    }
    TrwPageText text;
    try {
        text = TrwPageText::Read(*loaded, m_layout.Scale(page));
    } catch (const std::exception&) {
        return none; // the page shows its error instead of its text
    }
    // Texts of pages far from the view are read again when needed.
    constexpr size_t kKeptTexts = 32;
    // Eviction runs only once 32 or more texts are cached, just before the new one is added. It
    // keeps pages with a selection, the hit's page and pages within two of the current one
    // (current page 10 keeps 8 to 12). Every other text is dropped, and the map can still hold
    // more than 32 when many pages are kept.
    if (m_texts.size() >= kKeptTexts) {
        for (auto it = m_texts.begin(); it != m_texts.end();) {
            const bool keep = m_selection.count(it->first) != 0 || it->first == m_hit.Page
                              || std::abs(it->first - m_currentPage) <= 2;
            it = keep ? std::next(it) : m_texts.erase(it);
        }
    }
    // The page was not found above, so emplace inserts it. Erasing other map entries later leaves
    // this reference valid.
    return m_texts.emplace(page, std::move(text)).first->second;
}

void TrwContinuousView::DropTexts()
{
    // Selections refer to the cached texts, so they are dropped together. The signal fires only
    // when a selection existed.
    m_texts.clear();
    if (!m_selection.empty()) {
        m_selection.clear();
        emit SelectionChanged(false);
    }
}

void TrwContinuousView::SetTextSelectMode(bool on)
{
    m_selectMode = on;
    viewport()->setCursor(on ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// content is in document coordinates. normalized() makes a drag upward or leftward cover the same
// area as a drag the other way. Each visible page's share is moved into that page's coordinates
// before InRect is called.
void TrwContinuousView::SelectInContent(const QRect& content)
{
    const bool had = !m_selection.empty();
    m_selection.clear();
    const QRect area = content.normalized();
    const auto [first, last] = m_layout.VisiblePages(area);
    for (int32_t p = first; p <= last; ++p) {
        const QRect r = m_layout.PageRect(p);
        const QRect in = area.intersected(r).translated(-r.topLeft());
        if (in.isEmpty()) {
            continue;
        }
        // QRect's right() and bottom() are inclusive, while InRect takes exclusive edges. For
        // example, left 10 and width 5 give right() 14, which is passed as 15.
        TrwTextSelection selection =
                PageText(p).InRect({in.left(), in.top(), in.right() + 1, in.bottom() + 1});
        if (!selection.empty()) {
            m_selection[p] = std::move(selection);
        }
    }
    // The signal fires only when a selection existed before or exists now, so dragging across
    // empty space stays silent.
    if (had || !m_selection.empty()) {
        emit SelectionChanged(!m_selection.empty());
    }
    viewport()->update();
}

void TrwContinuousView::SelectPage(int32_t page)
{
    // 0 stands for the current page.
    if (page == 0) {
        page = m_currentPage;
    }
    const bool had = !m_selection.empty();
    m_selection.clear();
    if (page >= 1 && page <= m_layout.PageCount()) {
        const TrwPageText& text = PageText(page);
        if (!text.Empty()) {
            m_selection[page] = text.All();
        }
    }
    if (had || !m_selection.empty()) {
        emit SelectionChanged(!m_selection.empty());
    }
    viewport()->update();
}

void TrwContinuousView::ClearSelection()
{
    if (!m_selection.empty()) {
        m_selection.clear();
        emit SelectionChanged(false);
        viewport()->update();
    }
}

QString TrwContinuousView::SelectedText()
{
    QString all;
    // m_selection is a std::map, so pages are joined in ascending order with newlines. A text
    // evicted from the cache is read again by PageText.
    for (const auto& [page, selection] : m_selection) {
        const std::u16string text = PageText(page).TextOf(selection);
        if (!all.isEmpty()) {
            all += u'\n';
        }
        all += QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }
    return all;
}

bool TrwContinuousView::CopySelection()
{
    // Answers false without touching the clipboard when copying is not allowed or nothing is
    // selected.
    if (!m_copyAllowed || m_selection.empty()) {
        return false;
    }
    const QString text = SelectedText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Where the platform has a selection clipboard, the text goes there too, so a middle-click
    // paste works.
    if (clipboard->supportsSelection()) {
        clipboard->setText(text, QClipboard::Selection);
    }
    return true;
}

std::vector<QRect> TrwContinuousView::HitRects()
{
    std::vector<QRect> rects;
    // Page 0 means there is no hit, and this check also turns away a hit on a page outside the
    // layout. Either case gives no rectangles.
    if (m_hit.Page < 1 || m_hit.Page > m_layout.PageCount()) {
        return rects;
    }
    // The offset from document coordinates to viewport coordinates, the same origin PaintText
    // receives.
    const QPoint origin = m_layout.PageRect(m_hit.Page).topLeft() - ViewRect().topLeft();
    const TrwPageText& text = PageText(m_hit.Page);
    for (const auto& [first, count] : m_hit.Matches) {
        for (const TRect& box : text.BoxesOf(text.Characters(m_hit.Position, first, count))) {
            rects.push_back(QRect(box.Left, box.Top, box.Width(), box.Height()).translated(origin));
        }
    }
    return rects;
}

void TrwContinuousView::ShowHit(const TrwSearchHit& hit)
{
    m_hit = hit;
    if (hit.Page >= 1 && hit.Page <= m_layout.PageCount()) {
        LearnExtent(hit.Page);
        // The matched characters when they are drawn, else the placement.
        QRect area;
        const TrwPageText& text = PageText(hit.Page);
        for (const auto& [first, count] : hit.Matches) {
            for (const TRect& box : text.BoxesOf(text.Characters(hit.Position, first, count))) {
                area |= QRect(box.Left, box.Top, box.Width(), box.Height());
            }
        }
        // ScrollIntoView takes page units, so the union of the scaled boxes is divided by the
        // scale. For example, a box at x 300 at scale 1.5 becomes 200. When nothing is drawn,
        // hit.Rect is already in page units and is used as it is.
        const double s = m_layout.Scale(hit.Page);
        const QRectF units =
                area.isEmpty()
                        ? QRectF(hit.Rect.Left, hit.Rect.Top, hit.Rect.Width(), hit.Rect.Height())
                        : QRectF(area.x() / s, area.y() / s, area.width() / s, area.height() / s);
        ScrollIntoView(hit.Page, units, kLineStep);
    }
    viewport()->update();
}

QString TrwContinuousView::AccessibleText() const
{
    // PageText fills the cache, so it cannot be called through a const this.
    auto* self = const_cast<TrwContinuousView*>(this);
    const auto [first, last] = m_layout.VisiblePages(ViewRect());
    QString all;
    for (int32_t p = first; p <= last; ++p) {
        // Screen readers get the full text of each visible page, joined with newlines.
        const std::u16string text = self->PageText(p).Text();
        if (!all.isEmpty()) {
            all += u'\n';
        }
        all += QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    }
    return all;
}

void TrwContinuousView::mousePressEvent(QMouseEvent* event)
{
    if (!m_selectMode || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // The drag start is kept in document coordinates, so it stays on the same text while the view
    // scrolls during the drag.
    m_dragStart = event->position().toPoint() + ViewRect().topLeft();
    // A new press always starts a new selection.
    ClearSelection();
    event->accept();
}

void TrwContinuousView::mouseMoveEvent(QMouseEvent* event)
{
    // Selection happens only in select mode, after a left press was recorded and while the left
    // button is still held. Any other move goes to the scroll area.
    if (!m_selectMode || !m_dragStart || (event->buttons() & Qt::LeftButton) == 0) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    SelectInContent(QRect(*m_dragStart, event->position().toPoint() + ViewRect().topLeft()));
    event->accept();
}

void TrwContinuousView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selectMode || !m_dragStart) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Ending the drag means later moves without a press select nothing.
    m_dragStart.reset();
    event->accept();
}

} // namespace dav
