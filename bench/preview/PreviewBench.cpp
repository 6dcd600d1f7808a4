// Page switching, scrolling, opening a 100,000-page archive and memory while paging, in the
// preview frame on the offscreen platform. The batch renderer drawing the same part of the same
// page at the same scale runs beside them, so the frame's own cost shows.

#include "QvClasses/FileStreams.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/component/TTempFileStream.h"
#include "RWEngine/model/Archive.h"
#include "archive-builder/Examples.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace dav {
namespace {

const std::string kPayroll = DAV_SOURCE_DIR "/examples/payroll-register.rwa";

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// A 100,000-page archive of typical pages (a repository every 100 pages), made once per run.
const std::string& LargeArchive()
{
    static std::string path;
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / "preview-bench-100000.rwa").string();
        TCvFileStream file(path, fmCreate);
        BuildTypicalArchive(file, 100000, 100, 12, 0);
    }
    return path;
}

std::unique_ptr<TrwOneRepPreview> ShownFrame(int width, int height)
{
    auto frame = std::make_unique<TrwOneRepPreview>();
    frame->OpenAllowed = true;
    frame->resize(width, height);
    frame->show();
    QApplication::processEvents();
    return frame;
}

// Next page of the payroll register at Fit To Width in a 1920 x 1080 frame: the page is loaded
// and the visible part drawn off-screen and shown.
void BM_PageSwitchFitToWidth(benchmark::State& state)
{
    auto frame = ShownFrame(1920, 1080);
    frame->OpenFile(kPayroll);
    frame->actFitToWidth->trigger();
    QApplication::processEvents();
    TdaVivezevPage& page = *frame->Page();
    for (auto _ : state) {
        frame->GoToPage(page.PageNum % page.PageCount() + 1);
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["scale"] = page.ScaleX();
    state.counters["visible_rows"] = frame->ScrollBox()->viewport()->height();
    frame->ClosePreview();
}

BENCHMARK(BM_PageSwitchFitToWidth)->Unit(benchmark::kMillisecond);

// The same work through the batch renderer alone: load the page and draw the same visible part
// at the same scale into a raster.
void BM_PageSwitchRendererAlone(benchmark::State& state)
{
    TCvFileStream stream(kPayroll, fmOpenRead);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    const double scale = (1920.0 - 20 - 17) / 816; // Fit To Width with a vertical scroll bar
    const int visibleRows = 1040;
    gdi::TRasterSurface raster(Round(816 * scale), visibleRows, 96, 96);
    page.SetCanvas(&raster);
    int32_t n = 0;
    for (auto _ : state) {
        n = n % page.PageCount() + 1;
        page.LoadPage(n, stream);
        page.SetScale(scale, scale);
        raster.Clear(clWhite);
        page.Paint();
    }
    page.SetCanvas(nullptr);
}

BENCHMARK(BM_PageSwitchRendererAlone)->Unit(benchmark::kMillisecond);

// Scrolling once the page image is complete: only the cached image is copied.
void BM_ScrollFromCachedImage(benchmark::State& state)
{
    auto frame = ShownFrame(1920, 1080);
    frame->OpenFile(kPayroll);
    frame->actFitToWidth->trigger();
    TdaVivezevPage& page = *frame->Page();
    page.PageImage(); // everything drawn
    QScrollBar* bar = frame->ScrollBox()->verticalScrollBar();
    int step = 120;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) {
            step = -step;
        }
        bar->setValue(bar->value() + step);
        frame->ScrollBox()->viewport()->repaint();
        page.repaint();
    }
    frame->ClosePreview();
}

BENCHMARK(BM_ScrollFromCachedImage)->Unit(benchmark::kMillisecond);

// Opening a 100,000-page archive by name until page 1 is on the screen.
void BM_Open100000PageArchive(benchmark::State& state)
{
    const std::string& path = LargeArchive();
    auto frame = ShownFrame(1920, 1080);
    for (auto _ : state) {
        frame->OpenFile(path);
        frame->Page()->repaint();
        state.PauseTiming();
        frame->ClosePreview();
        state.ResumeTiming();
    }
    state.counters["pages"] = 100000;
}

BENCHMARK(BM_Open100000PageArchive)->Unit(benchmark::kMillisecond);

// Paging through all 100,000 pages with the frame's GoToPage (the frame hidden, so no drawing),
// then through 3,000 pages drawn on the screen: the resident memory must not grow.
void BM_PagingMemory(benchmark::State& state)
{
    const std::string& path = LargeArchive();
    long hiddenGrowth = 0;
    long shownGrowth = 0;
    for (auto _ : state) {
        auto frame = std::make_unique<TrwOneRepPreview>();
        frame->resize(1920, 1080);
        frame->OpenFile(path);
        long base = 0;
        for (int32_t n = 1; n <= 100000; ++n) {
            frame->GoToPage(n);
            if (n == 1000) {
                base = ResidentKilobytes();
            }
        }
        hiddenGrowth = ResidentKilobytes() - base;

        frame->show();
        frame->actFitToWidth->trigger();
        QApplication::processEvents();
        // The first pages warm the font and glyph caches.
        for (int32_t n = 1; n <= 3000; ++n) {
            frame->GoToPage(n);
            // As between a user's clicks: pending updates and the idle drawing run.
            QApplication::processEvents();
            if (n == 1000) {
                base = ResidentKilobytes();
            }
        }
        shownGrowth = ResidentKilobytes() - base;
        frame->ClosePreview();
    }
    state.counters["rss_growth_kb_hidden_pages_1000_to_100000"] = double(hiddenGrowth);
    state.counters["rss_growth_kb_shown_pages_1000_to_3000"] = double(shownGrowth);
    state.counters["rss_kb_end"] = double(ResidentKilobytes());
}

BENCHMARK(BM_PagingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    dav::RegisterResultModelClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(std::filesystem::temp_directory_path() / "preview-bench-100000.rwa");
    return 0;
}
