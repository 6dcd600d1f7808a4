#pragma once

// TrwPageRenderer: draws any page of the shown archive into a raster image, for the continuous
// view and the thumbnails. It reads the archive through a page object of its own, so the page
// the frame shows, its marks and its search state are left alone; marks are not drawn (the views
// draw the live ones over the image). It runs on the window's thread and shares the frame's
// stream, whose position it puts back after every read.

#include "RWEngine/model/ModelTypes.h"
#include "preview/TrwContinuousLayout.h"

#include <memory>
#include <string>

namespace dav {

class IDrawingSurface;
class TStream;
class TrwVirtualPage;

namespace gdi {
class TRasterSurface;
}

// The printer's unprintable margins blanked in white and a black border, as the screen page
// draws them around a page at its scale; border is the border's width in device pixels.
void PaintPageSurround(IDrawingSurface& canvas, const TrwVirtualPage& page, int32_t border);

class TrwPageRenderer
{
public:
    // Whether pages show the printer's margins and a border (the page views) or only their
    // content (thumbnails, which draw their own frame).
    enum class TSurround
    {
        srNone,
        srPrinterMargins
    };

    explicit TrwPageRenderer(TSurround surround = TSurround::srNone);
    ~TrwPageRenderer();
    TrwPageRenderer(const TrwPageRenderer&) = delete;
    TrwPageRenderer& operator=(const TrwPageRenderer&) = delete;

    // Reads the archive's header. stream is not owned: Close before it goes. printLayers are
    // the print settings' layers, as the shown page has them. Raises what reading raises.
    void Open(TStream& stream, TrwLayers printLayers = 0);
    void Close();

    bool IsOpen() const { return m_stream != nullptr; }

    int32_t PageCount() const;

    // The page's size (its record is read when it is not the loaded page). A page that does not
    // load has the size of a Letter page at 96 units per inch.
    TrwPageExtent Extent(int32_t page);

    // Draws the part (device pixels of raster) of page n at scale (device pixels per page unit)
    // into raster, whose (0, 0) is the page's device row top at its left edge (0: the page's top
    // left corner); what the part covers is filled with white first. Answers the error that
    // kept the page from being drawn, or "".
    std::string Render(
            int32_t page,
            double scale,
            gdi::TRasterSurface& raster,
            const TRect& part,
            int32_t top = 0);

    // The page number of the loaded page (0 when none).
    int32_t LoadedPage() const;

    // Page n loaded for reading its placements; null when it does not load (error says why).
    // The page stays valid until the next call of the renderer.
    TrwVirtualPage* Page(int32_t page, std::string* error = nullptr);

private:
    class TPage;

    // Loads page n unless it is loaded; answers the error, or "".
    std::string Load(int32_t page);

    TSurround m_surround;
    TStream* m_stream = nullptr;
    std::unique_ptr<TPage> m_page;
    int32_t m_failedPage = 0;
    std::string m_failure;
};

} // namespace dav
