// Copies of descriptors that are not regular files: bounded by the size limit, ended by a cancel
// while the writer stays silent, and leaving no temporary file behind when they fail.

#include "QvClasses/BusyIndicator.h"
#include "QvClasses/DescriptorCopy.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FdIStream.h"
#include "QvClasses/OleStream.h"
#include "TestPipe.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace dav {
namespace {

using namespace std::chrono_literals;
using test::StreamTempFileCount;
using test::TPipe;

// Waits for a copy's end signal.
class TFinished
{
public:
    // The callback captures this, so the TFinished must outlive every copy that may still call it.
    std::function<void()> Callback()
    {
        return [this] {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        };
    }

    bool WaitFor(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        // With the predicate, a callback that ran before the wait still counts, and spurious
        // wake-ups are ignored.
        return m_changed.wait_for(lock, time, [this] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

TEST(DescriptorCopy, TheLimitHoldsExactly)
{
    struct TCase
    {
        int64_t Limit;
        size_t Bytes;
        bool Copied;
    };

    // The limit is inclusive: 10 bytes pass a limit of 10 and 11 do not, and an empty pipe with a
    // limit of 0 gives an empty holder.
    for (const TCase& c : {TCase{10, 10, true}, TCase{10, 11, false}, TCase{0, 0, true}}) {
        const size_t before = StreamTempFileCount();
        TPipe pipe;
        ASSERT_TRUE(pipe.Write(std::string(c.Bytes, 'x')));
        pipe.CloseWriter();
        if (c.Copied) {
            TComPtr<ICvDualStream> holder = CopyDescriptor(pipe.Reader(), c.Limit);
            EXPECT_EQ(holder->GetSize(), int64_t(c.Bytes));
            EXPECT_EQ(holder->GetPosition(), 0);
        } else {
            try {
                CopyDescriptor(pipe.Reader(), c.Limit);
                ADD_FAILURE() << c.Bytes << " bytes passed a limit of " << c.Limit;
            } catch (const EReadError& e) {
                EXPECT_STREQ(e.what(), "Stream read error");
            }
        }
        // Success or failure, the temporary-file count is back where it started.
        EXPECT_EQ(StreamTempFileCount(), before) << c.Bytes << " bytes";
    }
}

TEST(DescriptorCopy, TheZeroDeviceStopsAtTheLimitOffTheCallersThread)
{
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    // The zero device cannot be read in place, so it goes through a background copy.
    EXPECT_FALSE(ReadableInPlace(zero));
    const size_t before = StreamTempFileCount();
    TFinished finished;
    std::atomic<std::thread::id> thread{};
    auto callback = finished.Callback();
    // The callback records which thread it runs on before signalling the end.
    TDescriptorCopy copy(zero, 4 << 20, [&] {
        thread = std::this_thread::get_id();
        callback();
    });
    ::close(zero); // the copy works on a duplicate
    ASSERT_TRUE(finished.WaitFor(60s));
    // The end signal came from a thread other than the test's own.
    EXPECT_NE(thread.load(), std::this_thread::get_id());
    // The zero device never ends, so only the limit of 4 << 20 bytes stops the copy, and Result
    // then throws.
    try {
        copy.Result();
        ADD_FAILURE() << "the zero device was copied whole";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    EXPECT_EQ(StreamTempFileCount(), before);
}

TEST(DescriptorCopy, ASilentWriterKeepsItWaitingUntilCancelled)
{
    const size_t before = StreamTempFileCount();
    TPipe pipe;
    ASSERT_TRUE(pipe.Write("begun"));
    TFinished finished;
    auto copy = std::make_unique<TDescriptorCopy>(pipe.Reader(), 1 << 20, finished.Callback());
    // The writer keeps the pipe open and writes nothing more: the copy waits, the caller does not.
    EXPECT_FALSE(finished.WaitFor(200ms));
    // While it waits, the copy holds exactly one temporary file.
    EXPECT_EQ(StreamTempFileCount(), before + 1);
    copy->Cancel();
    ASSERT_TRUE(finished.WaitFor(10s));
    // A cancelled copy gives EAbort from Result.
    EXPECT_THROW(copy->Result(), EAbort);
    // Destroying the copy removes its temporary file.
    copy.reset();
    EXPECT_EQ(StreamTempFileCount(), before);

    // Destroying a copy that still waits cancels it too.
    TPipe silent;
    const auto started = std::chrono::steady_clock::now();
    // A null callback is accepted here, and the copy is destroyed at once while the pipe's writer
    // is still open.
    std::make_unique<TDescriptorCopy>(silent.Reader(), 1 << 20, nullptr).reset();
    // Finishing well inside 5 seconds shows the destructor did not wait for data that never comes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(DescriptorCopy, APipeThatEndsIsCopiedWhole)
{
    TPipe pipe;
    const std::string data(200000, 'd');
    // The writer runs on a thread of its own while the copy drains the pipe. Closing its end tells
    // the copy the data is complete.
    std::thread writer([&] {
        EXPECT_TRUE(pipe.Write(data));
        pipe.CloseWriter();
    });
    TFinished finished;
    // The limit here is kMaxCopiedStreamSize, which the 200000 bytes must stay within for Result
    // to succeed.
    TDescriptorCopy copy(pipe.Reader(), kMaxCopiedStreamSize, finished.Callback());
    ASSERT_TRUE(finished.WaitFor(30s));
    writer.join();
    TCvOleStream stream(copy.Result());
    EXPECT_EQ(stream.GetSize(), int64_t(data.size()));
    EXPECT_EQ(stream.ReadBytes(data.size()), data);
}

} // namespace
} // namespace dav
