// The metafile translator alone: page 1 of the payroll-register example, painted on the
// metafile recorder as the export paints it, translated again and again into a page's content.

#include "QvClasses/FileStreams.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintObject.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/EmfRecorder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace dav;

// The page's drawing as the export records it: every visible placement painted in turn at
// 96 pixels per inch.
std::string PayrollPageMetafile()
{
    // The model classes are registered before the archive is read, because the page's objects are
    // built from it.
    RegisterResultModelClasses();
    TCvFileStream stream(
            std::string(DAV_SOURCE_DIR) + "/examples/payroll-register.rwa",
            fmOpenRead | fmShareDenyWrite);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(1, stream);
    // Drawing is normalised to 96 pixels per inch: a page stored at 300 gives a scale of 0.32,
    // while 0 or a negative value falls back to 96 and a scale of 1.
    const double scale = 96.0 / (page.PagePixelsPerInch() > 0 ? page.PagePixelsPerInch() : 96);
    page.SetScale(scale, scale);
    const TRect size = page.ScaleRect({0, 0, page.Width(), page.Height()});
    gdi::TEmfRecorder recorder(size.Right, size.Bottom, 96);
    page.SetCanvas(&recorder);
    TStream& data = page.PageData();
    const int64_t end = data.GetSize();
    data.SetPosition(0);
    while (data.GetPosition() < end) {
        const int64_t start = data.GetPosition();
        // Each placement starts with a 16-bit index into the page's repository; an index with no
        // object ends the walk.
        TrwPrintObject* object = page.Repository().Object(data.ReadU16());
        if (object == nullptr) {
            break;
        }
        if (object->Visible()) {
            object->PaintTo(recorder, page);
        } else {
            // Hidden objects are not painted, but their placement is still read so the stream
            // moves on to the next one.
            object->ReadPlacement(data);
        }
        // Stops the loop if a step did not advance the position, so it cannot spin forever on one
        // placement.
        if (data.GetPosition() <= start) {
            break;
        }
    }
    // The canvas is detached before Finish, so the page no longer refers to the recorder.
    page.SetCanvas(nullptr);
    const TMetafilePtr metafile = recorder.Finish();
    return {reinterpret_cast<const char*>(metafile->Bytes.data()), metafile->Bytes.size()};
}

void BM_TranslatePayrollPage(benchmark::State& state)
{
    const std::string metafile = PayrollPageMetafile();
    TMemoryStream output;
    TPDFFontEngineSource fonts;
    TPDFDocument document;
    document.SetOutputStream(&output);
    document.SetFontSource(&fonts);
    document.SetResolution(96);
    document.BeginDoc();
    TPDFPage& page = *document.CurrentPage();
    // bytes counts only what one Translate adds past this mark, and TakeContentFrom is given the
    // same mark after each iteration.
    const size_t start = page.Content().size();
    // A single font cache is shared by every parser, so font lookups warmed in the first iteration
    // carry over.
    auto cache = std::make_shared<TEMWFontCache>();
    size_t bytes = 0;
    for (auto _ : state) {
        TEMWParser parser(page, cache);
        parser.Load(metafile);
        parser.Translate(page);
        bytes = page.Content().size() - start;
        page.TakeContentFrom(start);
    }
    document.Abort();
    state.SetItemsProcessed(state.iterations());
    state.counters["metafile_bytes"] = static_cast<double>(metafile.size());
    state.counters["content_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_TranslatePayrollPage)->Unit(benchmark::kMicrosecond);

} // namespace
