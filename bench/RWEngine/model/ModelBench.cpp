// Archive reading, page loading, merging and writing speeds.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/TTempFileStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "archive-builder/Examples.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace dav {
namespace {

// Texts per page passed to BuildTypicalArchive by most benchmarks below.
constexpr int32_t kTypicalTexts = 60;

struct TRegistered
{
    TRegistered() { RegisterResultModelClasses(); }
};

// Its constructor runs RegisterResultModelClasses during static initialization, before any
// benchmark reads or builds an archive.
const TRegistered registered;

// Archives are made once per process and kept in temporary files.
TStream& Archive(int32_t pages, int32_t pagesPerRun, int32_t texts, int32_t objects)
{
    struct TKey
    {
        int32_t a, b, c, d;
        bool operator==(const TKey&) const = default;
    };

    // Searched linearly by the four arguments. Entries hold unique_ptr so the references handed
    // out stay valid when the vector reallocates, and they live until the process ends.
    static std::vector<std::pair<TKey, std::unique_ptr<TTempFileStream>>> cache;
    const TKey key{pages, pagesPerRun, texts, objects};
    for (auto& [k, stream] : cache) {
        if (k == key) {
            return *stream;
        }
    }
    auto stream = std::make_unique<TTempFileStream>();
    // Built only on the first request for this key, and always outside any timed loop.
    BuildTypicalArchive(*stream, pages, pagesPerRun, texts, objects);
    cache.emplace_back(key, std::move(stream));
    return *cache.back().second;
}

void BM_ReadHeader100000Pages(benchmark::State& state)
{
    TStream& stream = Archive(100000, 100, 1, 0);
    for (auto _ : state) {
        // A fresh page each iteration, so every ReadHeader starts from an empty page.
        TrwVirtualPage page;
        page.ReadHeader(stream);
        benchmark::DoNotOptimize(page.PageCount());
    }
    state.counters["pages"] = 100000;
}

BENCHMARK(BM_ReadHeader100000Pages)->Unit(benchmark::kMillisecond);

// Loads pages a and b of the archive in turn.
void LoadPagesInTurn(benchmark::State& state, TStream& stream, int32_t a, int32_t b)
{
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(a, stream);
    // Page a is loaded before timing and n starts at a, so the timed loads alternate b, a, b, ...
    // and each one switches page.
    int32_t n = a;
    for (auto _ : state) {
        n = n == a ? b : a;
        page.LoadPage(n, stream);
        benchmark::DoNotOptimize(page.PageData().GetSize());
    }
    // Object count of the repository left after the last load.
    state.counters["objects"] = static_cast<double>(page.Repository().Count());
}

// Pages 2 and 3 are both in the first run: the repository stays.
void BM_LoadPageSameRepository(benchmark::State& state)
{
    LoadPagesInTurn(state, Archive(40, 20, kTypicalTexts, 0), 2, 3);
}

BENCHMARK(BM_LoadPageSameRepository)->Unit(benchmark::kMicrosecond);

// One repository per page: every load reads one.
void BM_LoadPageRepositoryChange(benchmark::State& state)
{
    LoadPagesInTurn(state, Archive(40, 1, kTypicalTexts, 200), 1, 2);
}

BENCHMARK(BM_LoadPageRepositoryChange)->Unit(benchmark::kMicrosecond);

// The same two loads from memory: without the system calls of an unbuffered file.
TStream& InMemory(TStream& file)
{
    // Keyed by the source stream's address, which stays stable because Archive keeps its streams
    // in unique_ptr. Each archive is copied once.
    static std::vector<std::pair<TStream*, std::unique_ptr<TMemoryStream>>> copies;
    for (auto& [source, copy] : copies) {
        if (source == &file) {
            return *copy;
        }
    }
    auto copy = std::make_unique<TMemoryStream>();
    copy->CopyFrom(file, 0);
    copies.emplace_back(&file, std::move(copy));
    return *copies.back().second;
}

void BM_LoadPageSameRepositoryMemory(benchmark::State& state)
{
    LoadPagesInTurn(state, InMemory(Archive(40, 20, kTypicalTexts, 0)), 2, 3);
}

BENCHMARK(BM_LoadPageSameRepositoryMemory)->Unit(benchmark::kMicrosecond);

void BM_LoadPageRepositoryChangeMemory(benchmark::State& state)
{
    LoadPagesInTurn(state, InMemory(Archive(40, 1, kTypicalTexts, 200)), 1, 2);
}

BENCHMARK(BM_LoadPageRepositoryChangeMemory)->Unit(benchmark::kMicrosecond);

void BM_MergeTwo10000PageArchives(benchmark::State& state)
{
    // 10,000 pages each, with 50 and 25 pages per run, so the two inputs differ in their run
    // layout.
    TStream& a = Archive(10000, 50, kTypicalTexts, 0);
    TStream& b = Archive(10000, 25, kTypicalTexts, 0);
    TTempFileStream output;
    // Throughput is measured against the combined input size, not the merged output.
    const int64_t bytes = a.GetSize() + b.GetSize();
    for (auto _ : state) {
        // Emptied and rewound each iteration, so every merge writes from the start of an empty
        // stream.
        output.SetSize(0);
        output.SetPosition(0);
        const bool merged = MergeArchives({{&a, 1, 0, "", 0}, {&b, 1, 0, "", 0}}, output);
        benchmark::DoNotOptimize(merged);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["inputMB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(BM_MergeTwo10000PageArchives)->Unit(benchmark::kMillisecond);

// 1,000 typical pages built into a memory stream or a temporary file.
template <class TOutput>
void BM_BuilderTypicalPages(benchmark::State& state)
{
    constexpr int32_t kPages = 1000;
    TOutput stream;
    for (auto _ : state) {
        // Reset each iteration so each build writes into an empty stream rather than appending to
        // the last one.
        stream.SetSize(0);
        stream.SetPosition(0);
        BuildTypicalArchive(stream, kPages, 50, kTypicalTexts, 0);
        benchmark::DoNotOptimize(stream.GetSize());
    }
    // Counted in pages, so the report reads as pages per second.
    state.SetItemsProcessed(state.iterations() * kPages);
}

BENCHMARK_TEMPLATE(BM_BuilderTypicalPages, TMemoryStream)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_BuilderTypicalPages, TTempFileStream)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav
