/*
 * Builds this platform's drawing surfaces: metafile recordings go to TEmfRecorder, and measuring
 * surfaces are TNullSurface.
 */
#include "platform/gdi/SurfaceFactory.h"

#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/NullSurface.h"

namespace dav::gdi {

namespace {

// Wraps a TEmfRecorder as an IMetafileRecording. Surface() hands out the recorder itself, so
// drawing goes straight into it, and Finish() returns whatever the recorder produces.
class TEmfRecording final : public IMetafileRecording
{
public:
    TEmfRecording(int32_t width, int32_t height, int32_t pixelsPerInch)
        : m_recorder(width, height, pixelsPerInch)
    {}

    IDrawingSurface& Surface() override { return m_recorder; }

    TMetafilePtr Finish() override { return m_recorder.Finish(); }

private:
    TEmfRecorder m_recorder;
};

} // namespace

std::unique_ptr<IMetafileRecording> TSurfaceFactory::RecordMetafile(
        int32_t width, int32_t height, int32_t pixelsPerInch)
{
    return std::make_unique<TEmfRecording>(width, height, pixelsPerInch);
}

std::unique_ptr<IDrawingSurface> TSurfaceFactory::MeasuringSurface(const TDeviceInfo& device)
{
    return std::make_unique<TNullSurface>(device);
}

IDrawingSurfaceFactory& SurfaceFactory()
{
    // A function-local static, built on the first call and shared by every later caller.
    static TSurfaceFactory s_factory;
    return s_factory;
}

} // namespace dav::gdi
