/*
 * A backend whose drawing hooks from TSurfaceBase all have empty bodies, so calls through the base
 * reach no output. Saving, restoring, clipping and path hooks are empty as well. What it still
 * provides is whatever state keeping and text measuring TSurfaceBase does itself. Its default
 * device has no technology and 96 units per inch on both axes.
 */
#pragma once

// A surface that draws nothing but keeps the state and measures text like every other backend:
// for interpreters run only to measure, and for fuzzing.

#include "platform/gdi/SurfaceBase.h"

namespace dav::gdi {

class TNullSurface final : public TSurfaceBase
{
public:
    // The default of 96 × 96 matches the 96 units per inch that FontHeightForPoints assumes, so
    // point sizes give the same heights here as on screen.
    explicit TNullSurface(const TDeviceInfo& device = {TDeviceTechnology::dtNone, 96, 96})
        : TSurfaceBase(device)
    {}

protected:
    void onSave() override {}

    // The restore level is ignored, since this class keeps no saved states of its own to pop.
    void onRestore(int32_t) override {}

    void onIntersectClipRect(const TRect&) override {}

    void onExcludeClipRect(const TRect&) override {}

    void onSelectClipRegion(std::span<const TRect>, TRegionMode) override {}

    void onSelectClipPath(TRegionMode) override {}

    void onMoveTo(TPoint) override {}

    void onLineTo(TPoint, TPoint) override {}

    void onRectangle(const TRect&) override {}

    void onRoundRect(const TRect&, int32_t, int32_t) override {}

    void onEllipse(const TRect&) override {}

    void onArc(TArcKind, const TRect&, TPoint, TPoint) override {}

    void onPoly(TPolyKind, TPoint, std::span<const TPoint>, std::span<const int32_t>) override {}

    void onPolyDraw(TPoint, std::span<const TPoint>, std::span<const uint8_t>) override {}

    void onSetPixel(TPoint, TColor) override {}

    void onPatBlt(const TRect&, TRasterOp) override {}

    void onBeginPath() override {}

    void onEndPath() override {}

    void onAbortPath() override {}

    void onCloseFigure() override {}

    void onPaintPath(TPathPaint) override {}

    void onTextOut(
            TPoint,
            std::u16string_view,
            std::span<const int32_t>,
            TTextOutOption,
            const TRect&) override
    {}

    void onDrawBitmap(const TRect&, const TSurfaceBitmap&, const TRect&, TRasterOp, TColor) override
    {}

    void onDrawMonoBitmap(const TRect&, const TMonoBitmap&, TColor, TRasterOp) override {}

    // Metafiles are not played, so no records inside them are read or checked here.
    void onPlayMetafile(const TMetafile&, const TXForm&) override {}
};

} // namespace dav::gdi
