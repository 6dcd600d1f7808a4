#pragma once

// A metafile translator for tests: it plays each page's recorded metafile onto a trace surface
// and keeps the trace, so a test sees what the export drew on every page.

#include "pdf/TPDFEmfMetafile.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/TraceSurface.h"

#include <memory>
#include <string>
#include <vector>

namespace dav::test {

class TTraceTranslator : public IPDFMetafileTranslator
{
public:
    TTraceTranslator(std::string metafile, std::shared_ptr<std::vector<std::string>> traces)
        : m_metafile(std::move(metafile))
        , m_traces(std::move(traces))
    {}

    TSize DrawingSize() override { return {1, 1}; }

    void Translate(TPDFPage&) override
    {
        gdi::TTraceSurface trace;
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_metafile.data());
        gdi::PlayEnhMetafile(trace, {bytes, m_metafile.size()}, TXForm{});
        m_traces->push_back(trace.Text());
    }

private:
    std::string m_metafile;
    std::shared_ptr<std::vector<std::string>> m_traces;
};

// Export services whose canvases are traced page by page into traces.
inline TPDFMetafileServices TracingServices(std::shared_ptr<std::vector<std::string>> traces)
{
    return EmfMetafileServices([traces](TPDFPage&, const std::string& metafile) {
        return std::make_unique<TTraceTranslator>(metafile, traces);
    });
}

} // namespace dav::test
