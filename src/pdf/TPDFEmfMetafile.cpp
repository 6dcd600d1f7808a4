/*
 * Wraps an EMF recorder as a page metafile: Canvas hands out the recorder to draw on, Finish
 * returns the recorded bytes, and the services factory pairs these metafiles with the caller's
 * translator.
 */
#include "pdf/TPDFEmfMetafile.h"

#include "platform/gdi/EmfRecorder.h"

namespace dav {

TPDFEmfMetafile::TPDFEmfMetafile(int widthPixels, int heightPixels)
    : m_recorder(std::make_unique<gdi::TEmfRecorder>(widthPixels, heightPixels, 96))
{}

TPDFEmfMetafile::~TPDFEmfMetafile() = default;

void TPDFEmfMetafile::Resize(int widthPixels, int heightPixels)
{
    // The old recorder is destroyed and a blank one takes its place, so anything drawn before a
    // resize is lost.
    m_recorder = std::make_unique<gdi::TEmfRecorder>(widthPixels, heightPixels, 96);
}

IDrawingSurface& TPDFEmfMetafile::Canvas()
{
    return *m_recorder;
}

std::string TPDFEmfMetafile::Finish()
{
    const TMetafilePtr metafile = m_recorder->Finish();
    // The finished metafile's bytes are copied into the returned string.
    return {reinterpret_cast<const char*>(metafile->Bytes.data()), metafile->Bytes.size()};
}

TPDFMetafileServices EmfMetafileServices(
        std::function<std::unique_ptr<IPDFMetafileTranslator>(TPDFPage&, std::string)> translator)
{
    TPDFMetafileServices services;
    services.CreateMetafile = [](int width, int height) {
        return std::make_unique<TPDFEmfMetafile>(width, height);
    };
    services.CreateTranslator = std::move(translator);
    return services;
}

} // namespace dav
