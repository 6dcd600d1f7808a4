// Drawing speed of the raster backend, the metafile round trip and the advance cache; PNG
// output of a page against libpng at its default settings and libdeflate at its fastest level.

#include "GdiScenes.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/RasterSurface.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <libdeflate.h>
#include <vector>

namespace dav::gdi {
namespace {

// A Letter page at 96 dpi: 60 text runs and 30 lines, straight onto the raster.
void BM_RasterReportPage(benchmark::State& state)
{
    // 816 x 1056 pixels is a Letter page, 8.5 x 11 inches, at 96 dpi.
    TRasterSurface raster(816, 1056);
    for (auto _ : state) {
        // Clearing each time makes every iteration start from a white page.
        raster.Clear(clWhite);
        test::ReportPage(raster);
        benchmark::DoNotOptimize(raster.Data());
    }
}

BENCHMARK(BM_RasterReportPage)->Unit(benchmark::kMillisecond);

// The same page played from its recording (recorded once).
void BM_PlayRecordedReportPage(benchmark::State& state)
{
    // Recording happens once, outside the loop, so only playback is timed; this benchmark and the
    // next differ only by the cost of recording.
    TEmfRecorder recorder(816, 1056);
    test::ReportPage(recorder);
    const TMetafilePtr mf = recorder.Finish();
    TRasterSurface raster(816, 1056);
    for (auto _ : state) {
        raster.Clear(clWhite);
        // Playing at origin 0,0 and scale 1.0 covers the same pixels as the direct drawing in
        // BM_RasterReportPage.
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

// A report page as RGB scanlines, the input of every PNG encoder below.
std::vector<uint8_t> ReportPageRows(TRasterSurface& raster)
{
    // The raster is freshly made, so the page is drawn on it without a Clear.
    test::ReportPage(raster);
    std::vector<uint8_t> rgb;
    // The pixels are read in rows from top to bottom, at 3 bytes each, which gives 816 x 1056 x 3
    // = 2,585,088 bytes.
    for (int32_t y = 0; y < raster.Height(); ++y) {
        for (int32_t x = 0; x < raster.Width(); ++x) {
            const TColor c = raster.PixelColor(x, y);
            rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    return rgb;
}

void BM_PngOfReportPage(benchmark::State& state)
{
    TRasterSurface raster(816, 1056);
    // The page is drawn once; only EncodePng is inside the timing.
    test::ReportPage(raster);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = raster.EncodePng().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_PngOfReportPage)->Unit(benchmark::kMillisecond);

// The peer: libpng with its default compression level and adaptive filters.
void BM_LibpngOfReportPage(benchmark::State& state)
{
    TRasterSurface raster(816, 1056);
    const std::vector<uint8_t> rgb = ReportPageRows(raster);
    size_t bytes = 0;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = 816;
        image.height = 1056;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // The first call, with a null buffer, only reports the size needed; the second writes into
        // a buffer of that size. A row stride of 0 means tightly packed rows of 816 x 3 bytes.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
        bytes = size;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_LibpngOfReportPage)->Unit(benchmark::kMillisecond);

// The other peer: libdeflate's fastest level over the same scanlines (filter type 0).
void BM_LibdeflateOfReportPage(benchmark::State& state)
{
    TRasterSurface raster(816, 1056);
    const std::vector<uint8_t> rgb = ReportPageRows(raster);
    std::vector<uint8_t> lines;
    for (size_t y = 0; y < 1056; ++y) {
        // Each scanline gets a leading filter byte 0, the no-filter type, giving 1056 x (1 + 2448)
        // = 2,586,144 bytes to compress.
        lines.push_back(0);
        lines.insert(lines.end(), rgb.begin() + y * 816 * 3, rgb.begin() + (y + 1) * 816 * 3);
    }
    // Level 1 is libdeflate's fastest compression level.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    // The output is sized to the compress bound, so the compressed stream always fits and the
    // returned size is never 0.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, lines.size()));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = libdeflate_zlib_compress(
                compressor, lines.data(), lines.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // The compressor is freed once, after the loop, because the same one is reused by every
    // iteration.
    libdeflate_free_compressor(compressor);
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_LibdeflateOfReportPage)->Unit(benchmark::kMillisecond);

void BM_AdvanceLookup(benchmark::State& state)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -83;
    // The font is selected once, outside the loop, so only the per-character advance lookups are
    // timed.
    const TFontInstancePtr font = TFontEngine::Instance().Select(fontSpec);
    // Besides ASCII, the text has é and €, which lie outside the single-byte ASCII range.
    const std::u16string text =
            u"The quick brown fox jumps over the lazy dog 0123456789 \u00E9\u20AC";
    for (auto _ : state) {
        int32_t sum = 0;
        for (char16_t c : text) {
            sum += font->Advance(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Every character in the text is a single UTF-16 unit, so size() counts the 57 lookups made
    // per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_AdvanceLookup);

void BM_MeasureWithKerning(benchmark::State& state)
{
    TFontSpec fontSpec;
    fontSpec.Face = "Arial";
    fontSpec.Height = -83;
    const TFontInstancePtr font = TFontEngine::Instance().Select(fontSpec);
    // The text opens with pairs such as AV, Wa and To, which fonts commonly kern, so the
    // measurement includes pair adjustments.
    const std::u16string text = u"AVATAR Wavy Toyota: the quick brown fox jumps over the lazy dog";
    for (auto _ : state) {
        benchmark::DoNotOptimize(font->Measure(text, -1));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_MeasureWithKerning);

} // namespace
} // namespace dav::gdi
