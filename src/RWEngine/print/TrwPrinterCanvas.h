#pragma once

// TrwPrinterCanvas: the drawing surface of the printer. While a page of a job is open it records
// everything drawn on it (as EMF, at the device's resolution) together with the raw bytes sent
// to the printer at their places; EndPage hands both, in order, to the job's encoder. Device
// coordinates are those of the printable area, as on any printer, and SetOrigin moves the device
// origin under the world transform.
//
// Drawing while no page is open raises ErwPrinter "Printer is not currently printing".

#include "RWEngine/print/TrwSheet.h"
#include "platform/gdi/SurfaceBase.h"

#include <memory>
#include <string_view>

namespace dav {

namespace gdi {
class TEmfRecorder;
}

class TrwPrinterCanvas final : public gdi::TSurfaceBase
{
public:
    TrwPrinterCanvas();
    ~TrwPrinterCanvas() override;

    // Starts recording a page on sheet; the drawing state starts fresh.
    void BeginPage(const TrwSheetSetup& sheet);
    // Ends the page and answers what was drawn and sent on it.
    TrwRecordedPage EndPage();

    bool PageOpen() const { return m_recorder != nullptr; }

    // Bytes for the printer at this point of the page, sent as they are in one write.
    void AddRaw(std::string_view bytes);

    // The device context's origin: a device point is the world-transformed point plus origin.
    void SetOrigin(TPoint origin) { m_origin = origin; }

    TPoint Origin() const { return m_origin; }

    // Back to the state of a fresh device context: defaults, no clip, no saved states.
    void Refresh();

protected:
    void onSave() override;
    void onRestore(int32_t levels) override;
    void onIntersectClipRect(const TRect& rect) override;
    void onExcludeClipRect(const TRect& rect) override;
    void onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode) override;
    void onSelectClipPath(TRegionMode mode) override;
    void onMoveTo(TPoint to) override;
    void onLineTo(TPoint from, TPoint to) override;
    void onRectangle(const TRect& box) override;
    void onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight) override;
    void onEllipse(const TRect& box) override;
    void onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end) override;
    void onPoly(
            TPolyKind kind,
            TPoint from,
            std::span<const TPoint> points,
            std::span<const int32_t> counts) override;
    void onPolyDraw(
            TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types) override;
    void onSetPixel(TPoint at, TColor color) override;
    void onPatBlt(const TRect& rect, TRasterOp rop) override;
    void onBeginPath() override;
    void onEndPath() override;
    void onAbortPath() override;
    void onCloseFigure() override;
    void onPaintPath(TPathPaint paint) override;
    void onTextOut(
            TPoint at,
            std::u16string_view text,
            std::span<const int32_t> advances,
            TTextOutOption options,
            const TRect& rect) override;
    void onDrawBitmap(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            const TRect& src,
            TRasterOp rop,
            TColor transparent) override;
    void onDrawMonoBitmap(
            const TRect& dest,
            const TMonoBitmap& bitmap,
            TColor transparent,
            TRasterOp rop) override;
    void onPlayMetafile(const TMetafile& metafile, const TXForm& placement) override;

private:
    // The recorder of the current piece with this surface's state, ready to draw.
    IDrawingSurface& Target();
    // Ends the current piece when it holds drawing, and starts the next.
    void CutDrawing();
    void NewRecorder();

    TrwSheetSetup m_sheet;
    std::unique_ptr<gdi::TEmfRecorder> m_recorder;
    std::vector<TrwPageItem> m_items;
    TPoint m_origin;
};

} // namespace dav
