// Drawing speed of the raster backend, the metafile round trip and the advance cache.

#include "GdiScenes.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/RasterSurface.h"

#include <benchmark/benchmark.h>

namespace dav::gdi {
namespace {

// A Letter page at 96 dpi: 60 text runs and 30 lines, straight onto the raster.
void BM_RasterReportPage(benchmark::State& state)
{
    TRasterSurface raster(816, 1056);
    for (auto _ : state) {
        raster.Clear(clWhite);
        test::ReportPage(raster);
        benchmark::DoNotOptimize(raster.Data());
    }
}

BENCHMARK(BM_RasterReportPage)->Unit(benchmark::kMillisecond);

// The same page played from its recording (recorded once).
void BM_PlayRecordedReportPage(benchmark::State& state)
{
    TEmfRecorder recorder(816, 1056);
    test::ReportPage(recorder);
    const TMetafilePtr mf = recorder.Finish();
    TRasterSurface raster(816, 1056);
    for (auto _ : state) {
        raster.Clear(clWhite);
        raster.PlayMetafile(*mf, {0, 0}, 1.0);
        benchmark::DoNotOptimize(raster.Data());
    }
}

BENCHMARK(BM_PlayRecordedReportPage)->Unit(benchmark::kMillisecond);

// Recording and playing back, every time.
void BM_RecordAndPlayReportPage(benchmark::State& state)
{
    TRasterSurface raster(816, 1056);
    for (auto _ : state) {
        TEmfRecorder recorder(816, 1056);
        test::ReportPage(recorder);
        const TMetafilePtr mf = recorder.Finish();
        raster.Clear(clWhite);
        raster.PlayMetafile(*mf, {0, 0}, 1.0);
        benchmark::DoNotOptimize(raster.Data());
    }
}

BENCHMARK(BM_RecordAndPlayReportPage)->Unit(benchmark::kMillisecond);

void BM_AdvanceLookup(benchmark::State& state)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -83;
    const TFontInstancePtr font = TFontEngine::Instance().Select(fontSpec);
    const std::u16string text =
            u"The quick brown fox jumps over the lazy dog 0123456789 \u00E9\u20AC";
    for (auto _ : state) {
        int32_t sum = 0;
        for (char16_t c : text) {
            sum += font->Advance(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_AdvanceLookup);

void BM_MeasureWithKerning(benchmark::State& state)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -83;
    const TFontInstancePtr font = TFontEngine::Instance().Select(fontSpec);
    const std::u16string text = u"AVATAR Wavy Toyota: the quick brown fox jumps over the lazy dog";
    for (auto _ : state) {
        benchmark::DoNotOptimize(font->Measure(text, -1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_MeasureWithKerning);

} // namespace
} // namespace dav::gdi
