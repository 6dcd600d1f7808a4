// Small writes and reads through the buffered file stream against the same calls straight on
// the descriptor, and the heap memory streams' growth.

#include "QvClasses/BufferedStream.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/HandleStream.h"
#include "QvClasses/HeapMemoryStream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Bytes moved per iteration in every benchmark here: 1,048,576. Chunk 8 means 131,072 calls and
// chunk 8192 means 128. Each Arg below divides it exactly, so the loops never overshoot.
constexpr int64_t kTotal = 1 << 20;

// Path under TMPDIR, or /tmp when that is unset, ending in the process id so runs in separate
// processes use separate files.
std::string BenchFile()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/streams_bench_"
           + std::to_string(::getpid());
}

template <bool Buffered>
void SmallWrites(benchmark::State& state)
{
    const auto chunk = static_cast<int64_t>(state.range(0));
    const std::string name = BenchFile();
    const std::string data(static_cast<size_t>(chunk), 'w');
    for (auto _ : state) {
        // Truncated on every iteration, so each pass writes 1 MiB into an empty file.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        {
            dav::TBufferedStream buffered(fd);
            dav::THandleStream direct(fd);
            // Both streams are built over the same descriptor in both variants. The template flag
            // only picks which one takes the calls.
            dav::TStream& stream = Buffered ? static_cast<dav::TStream&>(buffered) : direct;
            for (int64_t done = 0; done < kTotal; done += chunk) {
                stream.WriteBuffer(data.data(), chunk);
            }
            // Closed in both variants inside the block, before ::close(fd), so the buffered
            // stream's close runs while the descriptor is still open.
            buffered.Close();
        }
        ::close(fd);
    }
    ::unlink(name.c_str());
    // Counted per iteration rather than per call, so throughput compares across chunk sizes.
    state.SetBytesProcessed(state.iterations() * kTotal);
}

template <bool Buffered>
void SmallReads(benchmark::State& state)
{
    const auto chunk = static_cast<int64_t>(state.range(0));
    const std::string name = BenchFile();
    {
        // The 1 MiB source file is written once, outside the timed loop.
        dav::TCvFileStream file(name, dav::fmCreate);
        file.WriteBytes(std::string(static_cast<size_t>(kTotal), 'r'));
        file.Close();
    }
    std::string buffer(static_cast<size_t>(chunk), '\0');
    for (auto _ : state) {
        // Reopened each iteration so every pass reads from offset 0.
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        {
            dav::TBufferedStream buffered(fd);
            dav::THandleStream direct(fd);
            dav::TStream& stream = Buffered ? static_cast<dav::TStream&>(buffered) : direct;
            for (int64_t done = 0; done < kTotal; done += chunk) {
                stream.ReadBuffer(buffer.data(), chunk);
            }
        }
        ::close(fd);
    }
    ::unlink(name.c_str());
    state.SetBytesProcessed(state.iterations() * kTotal);
}

template <class Stream>
void MemoryGrowth(benchmark::State& state)
{
    const std::string data(16, 'm');
    for (auto _ : state) {
        Stream stream;
        // 1 MiB in 16-byte writes is 65,536 calls, on a stream that starts empty each iteration,
        // so its growth is part of the timing.
        for (int64_t done = 0; done < kTotal; done += 16) {
            stream.WriteBuffer(data.data(), 16);
        }
        // Using the memory pointer keeps the writes from being optimized away.
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(SmallWrites<true>)->Name("BufferedWrite")->Arg(8)->Arg(64)->Arg(8192);
BENCHMARK(SmallWrites<false>)->Name("DirectWrite")->Arg(8)->Arg(64)->Arg(8192);
BENCHMARK(SmallReads<true>)->Name("BufferedRead")->Arg(8)->Arg(64)->Arg(8192);
BENCHMARK(SmallReads<false>)->Name("DirectRead")->Arg(8)->Arg(64)->Arg(8192);
BENCHMARK(MemoryGrowth<dav::TCvHeapMemoryStream>)->Name("HeapMemoryStream16");
BENCHMARK(MemoryGrowth<dav::TCvBasicHeapMemoryStream>)->Name("BasicHeapMemoryStream16");

} // namespace
