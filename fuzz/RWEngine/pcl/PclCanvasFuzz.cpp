// Interprets arbitrary bytes as PCL onto a surface that draws nothing, then measures them.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <cstddef>
#include <cstdint>

namespace {

// Stands in for a drawing surface. Every drawing override is empty, and the two text queries give
// fixed answers, so the canvas can interpret and lay out PCL without producing output.
class TNullSurface : public dav::IDrawingSurface
{
public:
    // Built from a default-constructed device info; no other state is kept.
    TNullSurface()
        : IDrawingSurface(dav::TDeviceInfo{})
    {}

protected:
    using TRect = dav::TRect;
    using TPoint = dav::TPoint;

    void onSave() override {}

    void onRestore(int32_t) override {}

    void onIntersectClipRect(const TRect&) override {}

    void onExcludeClipRect(const TRect&) override {}

    void onSelectClipRegion(std::span<const TRect>, dav::TRegionMode) override {}

    void onSelectClipPath(dav::TRegionMode) override {}

    void onMoveTo(TPoint) override {}

    void onLineTo(TPoint, TPoint) override {}

    void onRectangle(const TRect&) override {}

    void onRoundRect(const TRect&, int32_t, int32_t) override {}

    void onEllipse(const TRect&) override {}

    void onArc(dav::TArcKind, const TRect&, TPoint, TPoint) override {}

    void onPoly(dav::TPolyKind, TPoint, std::span<const TPoint>, std::span<const int32_t>) override
    {}

    void onPolyDraw(TPoint, std::span<const TPoint>, std::span<const uint8_t>) override {}

    void onSetPixel(TPoint, dav::TColor) override {}

    void onPatBlt(const TRect&, dav::TRasterOp) override {}

    void onBeginPath() override {}

    void onEndPath() override {}

    void onAbortPath() override {}

    void onCloseFigure() override {}

    void onPaintPath(dav::TPathPaint) override {}

    dav::TTextMetrics onGetTextMetrics(const dav::TFontSpec&) override
    {
        // Height equals Ascent plus Descent (10 + 2), so line layout sees consistent numbers for
        // any font spec.
        return {.Height = 12, .Ascent = 10, .Descent = 2, .InternalLeading = 2};
    }

    // Each character advances 6 units, whatever the font or the limit argument. For example, "ABC"
    // gives Advances {6,6,6}, Width 18, Height 12 and Fit 3, so every character always fits.
    dav::TTextMeasure onMeasureText(
            const dav::TFontSpec&, std::u16string_view text, int32_t) override
    {
        dav::TTextMeasure m;
        m.Advances.assign(text.size(), 6);
        m.Width = static_cast<int32_t>(text.size()) * 6;
        m.Height = 12;
        m.Fit = static_cast<int32_t>(text.size());
        return m;
    }

    void onTextOut(
            TPoint,
            std::u16string_view,
            std::span<const int32_t>,
            dav::TTextOutOption,
            const TRect&) override
    {}

    void onDrawBitmap(
            const TRect&,
            const dav::TSurfaceBitmap&,
            const TRect&,
            dav::TRasterOp,
            dav::TColor) override
    {}

    void onDrawMonoBitmap(
            const TRect&, const dav::TMonoBitmap&, dav::TColor, dav::TRasterOp) override
    {}

    void onPlayMetafile(const dav::TMetafile&, const dav::TXForm&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TNullSurface surface;
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    dav::TrwPCLCanvas canvas;
    try {
        // Only dav::Exception is caught. Any other exception escapes the target and fails the run.
        canvas.PaintToCanvas(stream, surface, 600, {0, 0});
    } catch (const dav::Exception&) {
    }
    // Measuring sits in its own try and uses the same stream and canvas, so it still runs after
    // painting was refused.
    try {
        canvas.MeasureExtent(stream, surface, 300);
    } catch (const dav::Exception&) {
    }
    return 0;
}
