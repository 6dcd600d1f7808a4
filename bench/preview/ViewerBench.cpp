// The viewer's parts at the speeds people notice: frames of continuous scrolling at 1920 x 1080
// (from cached page images, and the first frame of a page not drawn yet), the first twenty
// thumbnails of a 10,000-page archive, and copying a page's text. The batch renderer drawing the
// visible part of a page (BM_PageSwitchRendererAlone, beside them in the same program) shows
// what the view adds.

#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/PageText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "archive-builder/Examples.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/TrwContinuousView.h"
#include "preview/TrwThumbnailPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace dav {
namespace {

const std::string kPayroll = DAV_SOURCE_DIR "/examples/payroll-register.rwa";

// The processor time of the calling thread, which a loaded machine does not inflate.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A 10,000-page archive of typical pages (a repository every 100 pages), made once per run and
// removed at its end.
const std::string& TenThousandPages()
{
    struct TArchive
    {
        TArchive()
            : Path((std::filesystem::temp_directory_path() / "viewer-bench-10000.rwa").string())
        {
            TCvFileStream file(Path, fmCreate);
            BuildTypicalArchive(file, 10000, 100, 12, 0);
        }

        ~TArchive() { std::filesystem::remove(Path); }

        std::string Path;
    };

    static const TArchive archive;
    return archive.Path;
}

// The payroll register in a 1920 x 1080 continuous view at Fit To Width.
struct TPayrollView
{
    TPayrollView()
        : Stream(kPayroll, fmOpenRead)
    {
        View.resize(1920, 1080);
        View.show();
        QApplication::processEvents();
        View.SetDocument(&Stream);
        View.SetZoom((View.viewport()->width() - 20) / 816.0);
        QApplication::processEvents();
    }

    ~TPayrollView() { View.SetDocument(nullptr); }

    TCvFileStream Stream;
    TrwContinuousView View;
};

// Scrolling 120 pixels (a wheel notch) per frame through all pages, every page drawn before.
void BM_ContinuousScrollFrameFromCache(benchmark::State& state)
{
    TPayrollView shown;
    TrwContinuousView& view = shown.View;
    QScrollBar* bar = view.verticalScrollBar();
    // Every page drawn once, as after a first pass.
    for (int32_t p = 1; p <= view.PageCount(); ++p) {
        view.GoToPage(p);
        view.DrawVisibleNow();
    }
    bar->setValue(0);
    int step = 120;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) {
            step = -step;
        }
        bar->setValue(bar->value() + step);
        view.viewport()->repaint();
    }
    state.counters["cached_pages"] = double(view.CachedPages());
    state.counters["cached_mb"] = double(view.CachedBytes()) / (1 << 20);
    state.counters["zoom"] = view.Zoom();
}

BENCHMARK(BM_ContinuousScrollFrameFromCache)->Unit(benchmark::kMillisecond);

// The first frame showing a page not drawn yet: its top scrolled into the middle of the view
// (the rows on the screen drawn now, the rest while idle).
void BM_ContinuousFirstFrameOfAnUndrawnPage(benchmark::State& state)
{
    TPayrollView shown;
    TrwContinuousView& view = shown.View;
    QScrollBar* bar = view.verticalScrollBar();
    int32_t page = 1;
    for (auto _ : state) {
        state.PauseTiming();
        page = page % (view.PageCount() - 1) + 1;
        view.GoToPage(page);
        view.DrawVisibleNow();
        view.viewport()->repaint();
        view.InvalidatePage(page + 1);
        const int target = view.Layout().PageRect(page + 1).top() - 540;
        state.ResumeTiming();
        bar->setValue(target);
        view.viewport()->repaint();
    }
    state.counters["zoom"] = view.Zoom();
}

BENCHMARK(BM_ContinuousFirstFrameOfAnUndrawnPage)->Unit(benchmark::kMillisecond);

// Opening a 10,000-page archive in the thumbnail panel until the first twenty thumbnails are
// drawn, as the event loop runs; the longest turn of the loop is how long input can wait.
void BM_FirstTwentyThumbnailsOf10000Pages(benchmark::State& state)
{
    const std::string& path = TenThousandPages();
    TCvFileStream stream(path, fmOpenRead);
    TrwThumbnailPanel panel;
    // Tall enough to show twenty thumbnails.
    panel.resize(200, 20 * (TrwThumbnailPanel::kThumbnailHeight + 30));
    panel.show();
    QApplication::processEvents();
    qint64 longestTurn = 0;
    double longestTurnCpu = 0;
    for (auto _ : state) {
        panel.SetDocument(&stream);
        QElapsedTimer turn;
        while (true) {
            turn.start();
            const double cpu = ThreadCpuSeconds();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, turn.nsecsElapsed());
            longestTurnCpu = std::max(longestTurnCpu, ThreadCpuSeconds() - cpu);
            bool all = true;
            for (int32_t p = 1; p <= 20 && all; ++p) {
                all = panel.HasThumbnail(p);
            }
            if (all) {
                break;
            }
        }
        state.PauseTiming();
        panel.SetDocument(nullptr);
        state.ResumeTiming();
    }
    state.counters["longest_event_loop_turn_ms"] = double(longestTurn) / 1e6;
    state.counters["longest_event_loop_turn_cpu_ms"] = longestTurnCpu * 1e3;
    state.counters["cache_limit_mb"] = double(TrwThumbnailPanel::kCacheBytes) / (1 << 20);
}

BENCHMARK(BM_FirstTwentyThumbnailsOf10000Pages)->Unit(benchmark::kMillisecond);

// Ctrl+A, Ctrl+C on the payroll's first page: its text in reading order onto the clipboard.
void BM_CopyPageText(benchmark::State& state)
{
    TCvFileStream stream(kPayroll, fmOpenRead);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(1, stream);
    size_t characters = 0;
    for (auto _ : state) {
        const TrwPageText text = TrwPageText::Read(page, 1.0);
        const std::u16string all = text.TextOf(text.All());
        QApplication::clipboard()->setText(
                QString::fromUtf16(all.data(), static_cast<qsizetype>(all.size())));
        characters = all.size();
    }
    state.counters["characters"] = double(characters);
}

BENCHMARK(BM_CopyPageText)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav
