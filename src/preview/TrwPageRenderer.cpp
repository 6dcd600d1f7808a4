/*
 * Draws pages of an archive stream into a caller's raster through a private TrwVirtualPage
 * subclass that holds one loaded page at a time. Open reads the header and keeps a pointer to the
 * stream; Extent, Page and Render all go through Load. Load rereads only when another page is
 * asked for, and it remembers the last page that failed with its message, so asking for that page
 * again answers the same error without reading. Render attaches the raster as the page's canvas
 * only while it paints, then PaintPageSurround adds the margin strips and the border.
 */
#include "preview/TrwPageRenderer.h"

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Rounding.h"
#include "QvClasses/Stream.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"

#include <algorithm>

namespace dav {

void PaintPageSurround(IDrawingSurface& canvas, const TrwVirtualPage& page, int32_t border)
{
    // ClientRect's right and bottom give the page's drawn size, so each strip is mirrored from
    // both edges.
    const TRect bounds = page.ClientRect();
    canvas.SetPen({clWhite, 1, TPenStyle::psSolid, TPenMode::pmCopy});
    canvas.SetSolidBrush(clWhite);
    // A zero resolution, which TPage sets when the printer cannot be asked, skips the strips but
    // still draws the border.
    if (page.DpiX > 0 && page.DpiY > 0) {
        const int32_t ppi = page.PagePixelsPerInch();
        // Worked example: ppi 96, OffsetX 50, ScaleX() 1 and DpiX 300 give Round(96 * 50 * 1 /
        // 300) = 16 pixels of blank strip on the left and on the right.
        const int32_t dx = Round(ppi * double(page.OffsetX) * page.ScaleX() / page.DpiX);
        const int32_t dy = Round(ppi * double(page.OffsetY) * page.ScaleY() / page.DpiY);
        // Left, top, right and bottom strips, in that order.
        const TRect strips[] = {
                {0, 0, dx, bounds.Bottom},
                {0, 0, bounds.Right, dy},
                {bounds.Right - dx, 0, bounds.Right, bounds.Bottom},
                {0, bounds.Bottom - dy, bounds.Right, bounds.Bottom}};
        for (const TRect& strip : strips) {
            if (!strip.IsEmpty() && canvas.RectVisible(strip)) {
                canvas.FillRect(strip);
            }
        }
    }
    canvas.SetPen({clBlack, border, TPenStyle::psSolid, TPenMode::pmCopy});
    // A clear brush makes Rectangle draw only the outline, leaving the page's content inside
    // untouched.
    canvas.SetBrush({clWhite, TBrushStyle::bsClear, {}});
    canvas.Rectangle({0, 0, bounds.Right, bounds.Bottom});
}

// The renderer's page: the printer's resolution and offsets are read as the screen page reads
// them, when the margins are shown.
class TrwPageRenderer::TPage final : public TrwVirtualPage
{
public:
    explicit TPage(TSurround surround)
        : m_surround(surround)
    {}

protected:
    // The base bounds are applied first; the printer is asked only when margins are to be shown,
    // so thumbnails never touch it.
    void ApplyLoadedBounds() override
    {
        TrwVirtualPage::ApplyLoadedBounds();
        if (m_surround != TSurround::srPrinterMargins) {
            return;
        }
        try {
            PrepareForPrinter();
        } catch (const std::exception&) {
            DpiX = DpiY = 0; // a printer that cannot be asked costs the strips, not the page
        }
    }

private:
    TSurround m_surround;
};

TrwPageRenderer::TrwPageRenderer(TSurround surround)
    : m_surround(surround)
{}

TrwPageRenderer::~TrwPageRenderer() = default;

void TrwPageRenderer::Open(TStream& stream, TrwLayers printLayers)
{
    // Close first drops any earlier page and its stored failure, so a header that fails to read
    // leaves the renderer closed, not half open.
    Close();
    auto page = std::make_unique<TPage>(m_surround);
    page->PrintLayers = printLayers;
    {
        TPositionKeeper keeper(stream);
        page->ReadHeader(stream);
    }
    // The views draw the live marks; those read here may be out of date.
    page->Header().Marks.Clear();
    // The page and stream are kept only after ReadHeader returned, so nothing is kept when it
    // raises.
    m_page = std::move(page);
    m_stream = &stream;
}

void TrwPageRenderer::Close()
{
    if (m_page) {
        m_page->SetCanvas(nullptr);
    }
    m_page.reset();
    m_stream = nullptr;
    m_failedPage = 0;
    m_failure.clear();
}

int32_t TrwPageRenderer::PageCount() const
{
    return m_page ? m_page->PageCount() : 0;
}

int32_t TrwPageRenderer::LoadedPage() const
{
    // While the last load failed this is 0, even though PageNum may still hold a number.
    return m_page && m_failedPage == 0 ? m_page->PageNum : 0;
}

std::string TrwPageRenderer::Load(int32_t page)
{
    if (!m_page || m_stream == nullptr) {
        return "No result is shown";
    }
    // A page that failed before answers its stored message at once, without reading the stream
    // again.
    if (m_failedPage == page) {
        return m_failure;
    }
    if (m_failedPage == 0 && m_page->PageNum == page) {
        return {};
    }
    m_failedPage = 0;
    m_failure.clear();
    try {
        TPositionKeeper keeper(*m_stream);
        m_page->LoadPage(page, *m_stream);
    } catch (const std::exception& e) {
        m_failedPage = page;
        m_failure = e.what();
        // The page's data is set to size 0, so no part of the failed load is left in the page
        // object.
        m_page->PageData().SetSize(0);
    }
    return m_failure;
}

TrwVirtualPage* TrwPageRenderer::Page(int32_t page, std::string* error)
{
    std::string failure = Load(page);
    if (error != nullptr) {
        *error = failure;
    }
    return failure.empty() ? m_page.get() : nullptr;
}

TrwPageExtent TrwPageRenderer::Extent(int32_t page)
{
    if (!Load(page).empty() || m_page->Width() <= 0 || m_page->Height() <= 0) {
        return {816, 1056, 96};
    }
    // The resolution is at least 1, so a page reporting 0 or less still gives a usable divisor.
    return {m_page->Width(), m_page->Height(), std::max(m_page->PagePixelsPerInch(), 1)};
}

std::string TrwPageRenderer::Render(
        int32_t page, double scale, gdi::TRasterSurface& raster, const TRect& part, int32_t top)
{
    std::string error = Load(page);
    if (!error.empty()) {
        return error;
    }
    TPage& p = *m_page;
    p.SetScale(scale, scale);
    // The raster is the caller's, so the canvas is set back to null at the end whether or not
    // painting raised.
    p.SetCanvas(&raster);
    try {
        // The clip and transform changed below apply only inside this block.
        TSurfaceStateSaver saver(raster);
        raster.IntersectClipRect(part);
        raster.FillSolidRect(part, clWhite);
        // Whole device rows: the page's pixels come out as they do in one image.
        raster.SetWorldTransform({1, 0, 0, 1, 0, -static_cast<double>(top)});
        p.Paint();
        if (m_surround == TSurround::srPrinterMargins) {
            // One pixel at As Is on a normal screen, as wide as that on a denser one.
            PaintPageSurround(
                    raster, p, std::max(1, Round(raster.DeviceInfo().PixelsPerInchX / 96.0)));
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    p.SetCanvas(nullptr);
    return error;
}

} // namespace dav
