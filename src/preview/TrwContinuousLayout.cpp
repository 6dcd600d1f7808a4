/*
 * Stacks a document's pages top to bottom in one scrollable area, each page centred and scaled by
 * the zoom times 96 over its own pixels per inch. Reset fills every page with a typical extent
 * until SetExtent reports the real one. SetExtent returns the change in height, and Rebuild turns
 * the heights into m_tops. m_tops holds one top per page plus the total height, and PageAt,
 * PageRect, ToPage and ToContent convert between content coordinates and points on a page.
 */
#include "preview/TrwContinuousLayout.h"

#include "QvClasses/Rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dav {

namespace {

int ClampInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

void TrwContinuousLayout::Reset(int32_t pageCount, const TrwPageExtent& typical)
{
    // A negative count gives no pages.
    m_extents.assign(static_cast<size_t>(std::max(pageCount, 0)), typical);
    m_known.assign(m_extents.size(), false);
    Rebuild();
}

int TrwContinuousLayout::SetExtent(int32_t page, const TrwPageExtent& extent)
{
    if (page < 1 || page > PageCount()) {
        return 0;
    }
    const size_t i = static_cast<size_t>(page - 1);
    // The page counts as known even when its extent is unchanged.
    m_known[i] = true;
    if (m_extents[i] == extent) {
        return 0;
    }
    const int before = PageHeight(page);
    m_extents[i] = extent;
    Rebuild();
    // Example: a page going from 1000 to 1100 pixels returns 100.
    return PageHeight(page) - before;
}

const TrwPageExtent& TrwContinuousLayout::Extent(int32_t page) const
{
    static const TrwPageExtent none{0, 0, 96};
    if (page < 1 || page > PageCount()) {
        return none;
    }
    return m_extents[static_cast<size_t>(page - 1)];
}

bool TrwContinuousLayout::ExtentKnown(int32_t page) const
{
    return page >= 1 && page <= PageCount() && m_known[static_cast<size_t>(page - 1)];
}

void TrwContinuousLayout::SetZoom(double zoom)
{
    // Rejects zero, negative and NaN zooms.
    if (!(zoom > 0) || zoom == m_zoom) {
        return;
    }
    m_zoom = zoom;
    Rebuild();
}

double TrwContinuousLayout::Scale(int32_t page) const
{
    // Example: zoom 1 at 192 pixels per inch gives 0.5; a resolution of 0 or less counts as 1.
    return m_zoom * 96.0 / std::max(Extent(page).PixelsPerInch, 1);
}

void TrwContinuousLayout::SetViewportWidth(int width)
{
    m_viewportWidth = std::max(width, 0);
}

int TrwContinuousLayout::PageWidth(int32_t page) const
{
    return std::max(RoundClamped(Extent(page).Width * Scale(page), 0, INT_MAX / 2), 0);
}

int TrwContinuousLayout::PageHeight(int32_t page) const
{
    return std::max(RoundClamped(Extent(page).Height * Scale(page), 0, INT_MAX / 2), 0);
}

void TrwContinuousLayout::Rebuild()
{
    const int32_t n = PageCount();
    m_tops.resize(static_cast<size_t>(n) + 1);
    // Top margin, then each page's height with a gap only between pages; the last entry adds the
    // bottom margin.
    int64_t y = kMargin;
    m_widest = 0;
    for (int32_t p = 1; p <= n; ++p) {
        m_tops[static_cast<size_t>(p - 1)] = y;
        y += PageHeight(p) + (p < n ? kPageGap : 0);
        m_widest = std::max(m_widest, PageWidth(p));
    }
    m_tops[static_cast<size_t>(n)] = y + kMargin;
}

QSize TrwContinuousLayout::ContentSize() const
{
    if (PageCount() == 0) {
        return {m_viewportWidth, 0};
    }
    // At least as wide as the viewport, so pages narrower than the view are centred in it.
    return {std::max(m_viewportWidth, m_widest), ClampInt(m_tops.back())};
}

QRect TrwContinuousLayout::PageRect(int32_t page) const
{
    if (page < 1 || page > PageCount()) {
        return {};
    }
    const int w = PageWidth(page);
    const int x = std::max(0, (ContentSize().width() - w) / 2);
    return {x, ClampInt(m_tops[static_cast<size_t>(page - 1)]), w, PageHeight(page)};
}

int32_t TrwContinuousLayout::PageAt(int y) const
{
    const int32_t n = PageCount();
    if (n == 0) {
        return 0;
    }
    // The last page whose top is at or above the row.
    const auto end = m_tops.begin() + n;
    const auto it = std::upper_bound(m_tops.begin(), end, int64_t{y});
    if (it == m_tops.begin()) {
        return 1;
    }
    const int32_t page = static_cast<int32_t>(it - m_tops.begin());
    const int64_t bottom = m_tops[static_cast<size_t>(page - 1)] + PageHeight(page);
    // A row in the gap below a page belongs to the next page. Example: tops 10 and 1020, heights
    // 1000: row 1015 gives page 2, row 500 page 1.
    return y < bottom ? page : std::min(page + 1, n);
}

std::pair<int32_t, int32_t> TrwContinuousLayout::VisiblePages(const QRect& view) const
{
    const int32_t first = PageAt(view.top());
    if (first == 0 || view.isEmpty() || !PageRect(first).intersects(view)) {
        // {0, -1} makes a loop from first to last run zero times.
        return {0, -1};
    }
    int32_t last = PageAt(view.bottom());
    if (!PageRect(last).intersects(view)) {
        --last; // the bottom row is in the gap above it
    }
    return {first, std::max(first, last)};
}

QPointF TrwContinuousLayout::ToContent(const TrwPagePoint& point) const
{
    const QRect r = PageRect(point.Page);
    const double s = Scale(point.Page);
    return {r.x() + point.Units.x() * s, r.y() + point.Units.y() * s};
}

std::optional<TrwPagePoint> TrwContinuousLayout::ToPage(QPointF content) const
{
    const int32_t page = PageAt(static_cast<int>(std::floor(content.y())));
    const QRectF r = PageRect(page);
    // Points in gaps or beside a page have no page point.
    if (page == 0 || !r.contains(content)) {
        return std::nullopt;
    }
    const double s = Scale(page);
    return TrwPagePoint{page, (content - r.topLeft()) / s};
}

TrwPagePoint TrwContinuousLayout::NearestPagePoint(QPointF content) const
{
    const int32_t page = PageAt(static_cast<int>(std::floor(content.y())));
    if (page == 0) {
        return {};
    }
    const QRectF r = PageRect(page);
    // Points outside the page are moved to its nearest edge.
    const QPointF inside(
            std::clamp(content.x(), r.left(), r.right()),
            std::clamp(content.y(), r.top(), r.bottom()));
    return {page, (inside - r.topLeft()) / Scale(page)};
}

QSizeF TrwContinuousLayout::LargestPageAtAsIs() const
{
    QSizeF largest;
    for (const TrwPageExtent& e : m_extents) {
        // At zoom 1, including the typical extent of pages not yet known.
        const double s = 96.0 / std::max(e.PixelsPerInch, 1);
        largest.setWidth(std::max(largest.width(), e.Width * s));
        largest.setHeight(std::max(largest.height(), e.Height * s));
    }
    return largest;
}

} // namespace dav
