#pragma once

// TrwContinuousLayout: where the pages of a result lie when they are shown one below the other,
// as document viewers show them: each page centred across the view, a small gap between pages,
// the whole as tall as the pages together. Coordinates are device-independent pixels of the
// scroll area's content (0, 0 at its top left). Page sizes are learnt as pages are loaded; until
// then a page is taken to be as large as the typical page given at the start, so that a long
// archive is laid out at once without reading every page.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace dav {

// A page's size in its own units and the units per inch (its PagePixelsPerInch).
struct TrwPageExtent
{
    int32_t Width = 816;
    int32_t Height = 1056;
    int32_t PixelsPerInch = 96;

    friend bool operator==(const TrwPageExtent&, const TrwPageExtent&) = default;
};

// A point on a page: the page number (from 1) and page units.
struct TrwPagePoint
{
    int32_t Page = 0;
    QPointF Units;
};

class TrwContinuousLayout
{
public:
    // Pixels above the first page and below the last; between two pages.
    static constexpr int kMargin = 10;
    static constexpr int kPageGap = 10;

    // pageCount pages, each taken to be typical until told otherwise.
    void Reset(int32_t pageCount, const TrwPageExtent& typical);
    // A page's real size; answers how far the pages below it moved (pixels, at the zoom).
    int SetExtent(int32_t page, const TrwPageExtent& extent);
    const TrwPageExtent& Extent(int32_t page) const;
    bool ExtentKnown(int32_t page) const;

    int32_t PageCount() const { return static_cast<int32_t>(m_extents.size()); }

    // The zoom relative to As Is (1: 96 pixels per inch).
    void SetZoom(double zoom);

    double Zoom() const { return m_zoom; }

    // Device-independent pixels per unit of a page: the zoom at the page's units per inch.
    double Scale(int32_t page) const;

    void SetViewportWidth(int width);

    int ViewportWidth() const { return m_viewportWidth; }

    // The scroll area's content: as wide as the view or the widest page, as high as all pages.
    QSize ContentSize() const;
    // A page's rectangle in the content.
    QRect PageRect(int32_t page) const;
    // The page under a content row, or the first one below it when the row is in a gap; the
    // last page below the last one, 0 without pages.
    int32_t PageAt(int y) const;
    // The first and the last page meeting a content rectangle (0, -1 when none does).
    std::pair<int32_t, int32_t> VisiblePages(const QRect& view) const;

    // A page point in content pixels, and back: the page under a content point (none in the
    // gaps and beside the pages).
    QPointF ToContent(const TrwPagePoint& point) const;
    std::optional<TrwPagePoint> ToPage(QPointF content) const;
    // The page under a content point or the nearest one, the point clamped into it: where a
    // drag that left the pages still points.
    TrwPagePoint NearestPagePoint(QPointF content) const;

    // The widest page and the tallest one at As Is, for the fit zooms.
    QSizeF LargestPageAtAsIs() const;

private:
    void Rebuild();
    int PageWidth(int32_t page) const;
    int PageHeight(int32_t page) const;

    std::vector<TrwPageExtent> m_extents;
    std::vector<bool> m_known;
    // Top of each page in the content, and the content's height last.
    std::vector<int64_t> m_tops;
    double m_zoom = 1.0;
    int m_viewportWidth = 0;
    int m_widest = 0;
};

} // namespace dav
