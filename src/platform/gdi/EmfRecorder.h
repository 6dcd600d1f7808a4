#pragma once

// TEmfRecorder: a drawing surface that records MS-EMF records. Its logical units are the pixels
// of a reference device of the given resolution (96 dpi: the reference screen); the header
// carries the bounds of what was drawn, the frame of Width x Height pixels in 0.01 mm and the
// size of a 96-dpi reference screen. State changes are written lazily, just before the drawing
// that needs them; pens, brushes and fonts are created once per distinct value and kept.

#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/SurfaceBase.h"

#include <map>

namespace dav::gdi {

class TEmfRecorder final : public TSurfaceBase
{
public:
    TEmfRecorder(int32_t width, int32_t height, int32_t pixelsPerInch = 96);

    // Ends the recording (EOF record, header completed) and answers the metafile. The recorder
    // is empty afterwards and may not be drawn on again.
    TMetafilePtr Finish();

    size_t RecordCount() const { return m_records; }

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
    // What the records written so far have put into the playback state.
    struct TWritten
    {
        uint32_t Pen = static_cast<uint32_t>(TStockObject::BLACK_PEN);
        uint32_t Brush = static_cast<uint32_t>(TStockObject::WHITE_BRUSH);
        uint32_t Font = static_cast<uint32_t>(TStockObject::SYSTEM_FONT);
        TColor TextColor = clBlack;
        TColor BkColor = clWhite;
        TBkMode BkMode = TBkMode::bkOpaque;
        TTextAlign TextAlign;
        TPolyFillMode FillMode = TPolyFillMode::pfAlternate;
        TArcDirection ArcDirection = TArcDirection::adCounterClockwise;
        uint32_t Rop2 = static_cast<uint32_t>(TRop2::R2_COPYPEN);
        TXForm Transform;
        TPoint Position;
    };

    enum TSync : uint32_t
    {
        syPen = 1,
        syBrush = 2,
        syFont = 4,
        syText = 8,
        syXForm = 16,
        syArc = 32,
        syFill = 64
    };

    void Sync(uint32_t what);
    uint32_t CachedObject(char kind, TEmr type, const std::vector<uint8_t>& body);
    uint32_t PenHandle(const TSurfacePen& pen);
    uint32_t BrushHandle(const TSurfaceBrush& brush);
    uint32_t FontHandle(const TFontSpec& font);
    uint32_t NewHandle();
    void Select(uint32_t& written, uint32_t handle);
    void Bounds(const TRect& logical, int32_t grow);
    void BoundsPoints(std::span<const TPoint> points, int32_t grow);
    int32_t PenGrow() const;
    void Record(TEmr type);
    void Record(TEmr type, const TRect& rect);
    void RecordPoint(TEmr type, TPoint p);
    void WriteRect(const TRect& r);
    void WriteBitmap(
            const TRect& dest,
            const TSurfaceBitmap& bitmap,
            const TRect& src,
            uint32_t rop,
            bool alpha);
    void CheckOpen() const;

    TEmfWriter m_out;
    int32_t m_width;
    int32_t m_height;
    int32_t m_ppi;
    size_t m_records = 0;
    bool m_finished = false;
    bool m_hasBounds = false;
    TRect m_bounds; // inclusive
    uint32_t m_nextHandle = 1;
    std::vector<uint32_t> m_freeHandles;
    TWritten m_written;
    std::vector<TWritten> m_writtenStack;
    std::map<std::vector<uint8_t>, uint32_t> m_objects;
};

} // namespace dav::gdi
