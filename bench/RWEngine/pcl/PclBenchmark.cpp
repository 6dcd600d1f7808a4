// Interpreter speed: a full Letter page of compression-2 raster at 300 dpi, and a 40-character
// text with its downloaded soft font measured and recorded into a metafile.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/pcl/BuiltInSoftFontData.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "RWEngine/pcl/TrwPCLTextRendering.h"
#include "RWEngine/pcl/TrwSoftFontDownloads.h"
#include "platform/gdi/NullSurface.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/SurfaceFactory.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

using namespace dav;

// Method 2 (PackBits) encoding of one row.
std::string PackBits(const std::string& row)
{
    std::string out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) {
            ++run;
        }
        if (run >= 2) {
            out += static_cast<char>(257 - run);
            out += row[i];
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < row.size() && literal < 128
               && !(i + literal + 1 < row.size() && row[i + literal] == row[i + literal + 1])) {
            ++literal;
        }
        out += static_cast<char>(literal - 1);
        out.append(row, i, literal);
        i += literal;
    }
    return out;
}

// A page of 3300 rows of 2550 dots: text-like noise on the left half, runs on the right.
std::string RasterPage()
{
    std::string pcl = "\033E\033&l0E\033*p0x0Y\033*t300R\033*r1A\033*b2M";
    uint32_t seed = 12345;
    for (int y = 0; y < 3300; ++y) {
        std::string row(319, '\0');
        for (size_t x = 0; x < 160; ++x) {
            seed = seed * 1103515245 + 12345;
            row[x] = static_cast<char>((seed >> 16) & (y % 40 < 30 ? 0xFF : 0x00));
        }
        for (size_t x = 160; x < 319; ++x) {
            row[x] =
                    static_cast<char>(((x / 16 + static_cast<size_t>(y) / 50) % 3) == 0 ? 0xFF : 0);
        }
        const std::string packed = PackBits(row);
        pcl += "\033*b" + std::to_string(packed.size()) + "W" + packed;
    }
    pcl += "\033*rB";
    return pcl;
}

void BM_RasterPageOnRaster(benchmark::State& state)
{
    TMemoryStream stream;
    stream.WriteBytes(RasterPage());
    gdi::TRasterSurface raster(2550, 3300, 300, 300, TDeviceTechnology::dtRasterPrinter);
    TrwPCLCanvas canvas;
    for (auto _ : state) {
        canvas.PaintToCanvas(stream, raster, 300, {0, 0});
    }
}

BENCHMARK(BM_RasterPageOnRaster)->Unit(benchmark::kMillisecond);

void BM_RasterPageInterpretOnly(benchmark::State& state)
{
    TMemoryStream stream;
    stream.WriteBytes(RasterPage());
    gdi::TNullSurface null;
    TrwPCLCanvas canvas;
    for (auto _ : state) {
        canvas.PaintToCanvas(stream, null, 300, {0, 0});
    }
}

BENCHMARK(BM_RasterPageInterpretOnly)->Unit(benchmark::kMillisecond);

// A PCL text object's font data (one of the built-in downloads under the ID 21002) and its text.
std::string TextObjectFont()
{
    const auto fonts = BuiltInSoftFontResources();
    std::string font(reinterpret_cast<const char*>(fonts[3].Bytes.data()), fonts[3].Bytes.size());
    font.replace(0, font.find('D') + 1, "\033*c21002D");
    return font;
}

constexpr std::string_view kText = "Tax year 2026: wages, tips, compensation";

// What a text object does for a text it has not drawn before: its font download comes from the
// process's download cache after the first text.
void BM_SoftTextMeasureAndRecord(benchmark::State& state)
{
    const std::string font = TextObjectFont();
    for (auto _ : state) {
        const TMetafile metafile = RenderPCLText(gdi::SurfaceFactory(), font, kText);
        benchmark::DoNotOptimize(metafile.Bytes.data());
    }
}

BENCHMARK(BM_SoftTextMeasureAndRecord)->Unit(benchmark::kMicrosecond);

// The same for the first text of a download: nothing kept yet, so the whole stream is
// interpreted with the download.
void BM_SoftTextWithItsDownload(benchmark::State& state)
{
    const std::string font = TextObjectFont();
    for (auto _ : state) {
        TrwSoftFontDownloads::Clear();
        const TMetafile metafile = RenderPCLText(gdi::SurfaceFactory(), font, kText);
        benchmark::DoNotOptimize(metafile.Bytes.data());
    }
}

BENCHMARK(BM_SoftTextWithItsDownload)->Unit(benchmark::kMicrosecond);

} // namespace
