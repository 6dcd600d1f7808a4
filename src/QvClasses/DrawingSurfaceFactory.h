#pragma once

// IDrawingSurfaceFactory: how code above the platform layer makes the surfaces it needs for
// itself (a metafile recording, a surface that only measures) without knowing the backends.
// The program hands the platform's factory down to it.

#include "QvClasses/DrawingSurface.h"

#include <cstdint>
#include <memory>

namespace dav {

// A drawing being recorded as an enhanced metafile: draw on Surface(), then Finish() once.
class IMetafileRecording
{
public:
    virtual ~IMetafileRecording() = default;
    virtual IDrawingSurface& Surface() = 0;
    // Ends the recording and answers the metafile; Surface() may not be drawn on afterwards.
    virtual TMetafilePtr Finish() = 0;
};

class IDrawingSurfaceFactory
{
public:
    virtual ~IDrawingSurfaceFactory() = default;
    // A recording of width x height logical units, which are pixels at pixelsPerInch.
    virtual std::unique_ptr<IMetafileRecording> RecordMetafile(
            int32_t width, int32_t height, int32_t pixelsPerInch) = 0;
    // A surface that draws nothing but keeps its state and measures text like every other.
    virtual std::unique_ptr<IDrawingSurface> MeasuringSurface(const TDeviceInfo& device) = 0;
};

} // namespace dav
