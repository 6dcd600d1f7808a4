// Printing speed and memory, over a print service that counts the bytes of its jobs:
// - a payroll page (page 1 of the bundled example) rendered and streamed as PWG raster at 600
//   and 300 dpi, and as raw PCL at 300 dpi (bytes per page in the counters);
// - a 1,000-page job of typical pages: resident memory after 100 and after 1,000 pages;
// - side by side with the PCL route, Ghostscript's ljet2p at 300 dpi on the same page as PDF
//   (the file named by DAV_PAYROLL_PAGE_PDF; the benchmark is skipped without it), timed by
//   the child's processor time as ours are by the process's.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/PrintResult.h"
#include "archive-builder/Examples.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace dav {
namespace {

struct TRegistered
{
    TRegistered() { RegisterResultModelClasses(); }
};

const TRegistered registered;

class TCountingService final : public print::IPrintService
{
public:
    TCountingService(int32_t dpi, bool pcl)
        : m_dpi(dpi)
        , m_pcl(pcl)
    {}

    std::vector<print::TPrintQueue> Queues() override
    {
        return {{"bench", m_pcl ? "Bench Laser PCL 5e" : "Bench Raster", "", true}};
    }

    print::TPrintQueueDetails Details(const std::string&) override
    {
        print::TPrintQueueDetails d;
        d.Resolutions = {{m_dpi, m_dpi}};
        d.DefaultResolution = {m_dpi, m_dpi};
        d.Media = {{"na_letter_8.5x11in", 21590, 27940, 635, 635, 635, 635}};
        d.DefaultMedia = "na_letter_8.5x11in";
        d.DocumentFormats = {print::kFormatPwgRaster, print::kFormatRaw};
        return d;
    }

    std::unique_ptr<print::IPrintJob> CreateJob(const print::TPrintJobRequest&) override
    {
        return std::make_unique<TJob>(Bytes);
    }

    int64_t Bytes = 0;

private:
    class TJob final : public print::IPrintJob
    {
    public:
        explicit TJob(int64_t& bytes)
            : m_bytes(bytes)
        {}

        int32_t Id() const override { return 1; }

        void Write(std::span<const uint8_t> bytes) override
        {
            m_bytes += static_cast<int64_t>(bytes.size());
        }

        void Finish() override {}

        void Cancel() noexcept override {}

    private:
        int64_t& m_bytes;
    };

    int32_t m_dpi;
    bool m_pcl;
};

std::string PayrollArchive()
{
    std::ifstream in(
            std::string(DAV_SOURCE_DIR) + "/examples/payroll-register.rwa", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintPages(const std::string& archive, int32_t first, int32_t last, bool pclAsGraphics)
{
    TMemoryStream stream;
    stream.WriteBytes(archive);
    TrwPrintJobInfoRec job;
    job.FirstPage = first;
    job.LastPage = last;
    job.PrintPCLAsGraphics = pclAsGraphics;
    PrintResult(stream, nullptr, &job);
}

void PayrollPage(benchmark::State& state, int32_t dpi, bool pcl)
{
    auto service = std::make_shared<TCountingService>(dpi, pcl);
    ResetGlobalPrinter(service);
    const std::string archive = PayrollArchive();
    PrintPages(archive, 1, 1, !pcl); // fonts and glyph caches warm
    service->Bytes = 0;
    for (auto _ : state) {
        PrintPages(archive, 1, 1, !pcl);
    }
    state.counters["bytes_per_page"] =
            benchmark::Counter(static_cast<double>(service->Bytes) / state.iterations());
    ResetGlobalPrinter();
}

void BM_PayrollPagePwg600(benchmark::State& state)
{
    PayrollPage(state, 600, false);
}

void BM_PayrollPagePwg300(benchmark::State& state)
{
    PayrollPage(state, 300, false);
}

void BM_PayrollPagePcl300(benchmark::State& state)
{
    PayrollPage(state, 300, true);
}

BENCHMARK(BM_PayrollPagePwg600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayrollPagePwg300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayrollPagePcl300)->Unit(benchmark::kMillisecond);

// Resident and peak memory of the process, in MB.
double StatusMB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(std::string(key).size())) / 1024.0;
        }
    }
    return 0;
}

void BM_ThousandPageJob600(benchmark::State& state)
{
    auto service = std::make_shared<TCountingService>(600, false);
    ResetGlobalPrinter(service);
    TMemoryStream stream;
    BuildTypicalArchive(stream, 1000, 50, 60, 40);
    double at100 = 0;
    double at1000 = 0;
    for (auto _ : state) {
        stream.SetPosition(0);
        TrwPrintJobInfoRec job;
        job.PrintPCLAsGraphics = true;
        TrwPrintProgress progress;
        progress.Printed = [&](int32_t, int32_t done, int32_t) {
            if (done == 100) {
                at100 = StatusMB("VmRSS:");
            }
            if (done == 1000) {
                at1000 = StatusMB("VmRSS:");
            }
        };
        PrintResult(stream, nullptr, &job, progress);
    }
    state.counters["rss_mb_after_100"] = at100;
    state.counters["rss_mb_after_1000"] = at1000;
    state.counters["peak_rss_mb"] = StatusMB("VmHWM:");
    state.counters["ms_per_page"] = benchmark::Counter(
            1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ResetGlobalPrinter();
}

BENCHMARK(BM_ThousandPageJob600)->Unit(benchmark::kSecond)->Iterations(1);

void BM_GhostscriptLjet2p300(benchmark::State& state)
{
    const char* pdf = std::getenv("DAV_PAYROLL_PAGE_PDF");
    if (pdf == nullptr) {
        state.SkipWithError("DAV_PAYROLL_PAGE_PDF names no PDF of the payroll page");
        return;
    }
    const std::string out = "/tmp/dav-bench-ljet2p.pcl";
    const std::string command = std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ljet2p -r300 "
                                            "-dFirstPage=1 -dLastPage=1 -sOutputFile=")
                                + out + " '" + pdf + "'";
    for (auto _ : state) {
        // The child's processor time, comparable with the processor time of our routes.
        rusage before{};
        getrusage(RUSAGE_CHILDREN, &before);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gs failed");
            return;
        }
        rusage after{};
        getrusage(RUSAGE_CHILDREN, &after);
        auto seconds = [](const rusage& r) {
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec)
                   + static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        state.SetIterationTime(seconds(after) - seconds(before));
    }

    struct stat st
    {};

    stat(out.c_str(), &st);
    state.counters["bytes_per_page"] = static_cast<double>(st.st_size);
    std::remove(out.c_str());
}

BENCHMARK(BM_GhostscriptLjet2p300)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace dav
