#pragma once

// The platform's surface factory: metafile recordings by TEmfRecorder, measuring surfaces by
// TNullSurface.

#include "QvClasses/DrawingSurfaceFactory.h"

namespace dav::gdi {

class TSurfaceFactory final : public IDrawingSurfaceFactory
{
public:
    std::unique_ptr<IMetafileRecording> RecordMetafile(
            int32_t width, int32_t height, int32_t pixelsPerInch) override;
    std::unique_ptr<IDrawingSurface> MeasuringSurface(const TDeviceInfo& device) override;
};

// The process-wide instance; it holds no state.
IDrawingSurfaceFactory& SurfaceFactory();

} // namespace dav::gdi
