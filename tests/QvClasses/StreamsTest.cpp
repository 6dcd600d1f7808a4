/*
 * Checks the behaviour of the stream classes through their public calls. These are copying between
 * heap memory streams, and the buffered file stream around its 4096-byte buffer: delayed writes,
 * direct large writes, read-ahead followed by a write, and a randomized comparison against
 * TMemoryStream. Further tests cover how failures turn into exceptions, where SetSize leaves the
 * position for each file stream kind, and numbered unique temp names with private folders. The
 * rest cover deletion on destruction and how the heap streams grow their capacity.
 */
#include "QvClasses/BufferedStream.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/HeapMemoryStream.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace dav {
namespace {

using test::FileExists;
using test::FileSizeOnDisk;
using test::ReadFile;
using test::TTestFolder;
using test::WriteFile;

// Byte i is the low byte of i*7+3, so 0 gives 3 and 1 gives 10. Since 7 is odd the pattern repeats
// only every 256 bytes, and a copy shifted by a few bytes shows up as a mismatch.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

TEST(Stream, CopyFromCountsAndCopyRest)
{
    struct Case
    {
        const char* Name;
        int64_t Position;
        // A negative Count makes the loop call CopyRest instead of CopyFrom.
        int64_t Count; // -1: CopyRest
        std::string Copied;
        int64_t PositionAfter;
    };

    // In the second case count 0 ignores the position 4, copies all six bytes and leaves the
    // source at its end, 6.
    const Case cases[] = {
            {"a count from the position", 2, 3, "cde", 5},
            {"count 0 is the whole stream from its start", 4, 0, "abcdef", 6},
            {"the rest from the middle", 2, -1, "cdef", 6},
            {"the rest at the end is nothing", 6, -1, "", 6},
            {"the rest from the start", 0, -1, "abcdef", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCvHeapMemoryStream source;
        source.WriteBytes("abcdef");
        source.SetPosition(c.Position);
        TCvHeapMemoryStream target;
        const int64_t copied =
                c.Count < 0 ? target.CopyRest(source) : target.CopyFrom(source, c.Count);
        EXPECT_EQ(copied, static_cast<int64_t>(c.Copied.size()));
        target.SetPosition(0);
        EXPECT_EQ(target.ReadBytes(target.GetSize()), c.Copied);
        // Each copy also advances the source, so its position afterwards shows how far it was
        // read.
        EXPECT_EQ(source.GetPosition(), c.PositionAfter);
    }
    TCvHeapMemoryStream source;
    source.WriteBytes("abc");
    source.SetPosition(1);
    TCvHeapMemoryStream target;
    // From position 1 only two of the three bytes remain, so a count of 3 throws instead of
    // copying a short result.
    EXPECT_THROW(target.CopyFrom(source, 3), EReadError) << "fewer bytes than the count";
}

TEST(BufferedStream, SizeQueryFlushesSmallWrites)
{
    TTestFolder folder;
    TCvFileStream stream(folder / "a.bin", fmCreate);
    stream.WriteBytes("0123456789");
    // Ten bytes fit in the buffer, so nothing has reached the disk yet.
    EXPECT_EQ(FileSizeOnDisk(folder / "a.bin"), 0);
    // Asking for the size flushes the buffer first: the disk now holds 10 bytes and the position
    // stays at 10.
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(FileSizeOnDisk(folder / "a.bin"), 10);
    EXPECT_EQ(stream.GetPosition(), 10);
}

TEST(BufferedStream, LargeWritesGoStraightToTheFile)
{
    TTestFolder folder;
    const std::string data = Pattern(5100);
    {
        TCvFileStream stream(folder / "direct.bin", fmCreate);
        // 5000 bytes exceed the 4096-byte buffer, so they bypass it and the buffer stays empty.
        EXPECT_EQ(stream.Write(data.data(), 5000), 5000);
        EXPECT_EQ(stream.BufferCount(), 0);
        EXPECT_EQ(FileSizeOnDisk(folder / "direct.bin"), 5000);
    }
    TCvFileStream stream(folder / "mixed.bin", fmCreate);
    EXPECT_EQ(stream.Write(data.data(), 100), 100);
    EXPECT_EQ(stream.BufferCount(), 100);
    EXPECT_EQ(stream.Write(data.data() + 100, 5000), 5000);
    // The buffer was topped up to 4096 bytes and flushed; the rest waits in the buffer.
    EXPECT_EQ(FileSizeOnDisk(folder / "mixed.bin"), 4096);
    // 3996 of the 5000 bytes topped the buffer up from 100 to 4096, leaving 5000 - 3996 = 1004
    // buffered.
    EXPECT_EQ(stream.BufferCount(), 1004);
    stream.Close();
    // Close flushes the last 1004 bytes, so the file holds all 5100 in order.
    EXPECT_EQ(ReadFile(folder / "mixed.bin"), data);
}

TEST(BufferedStream, WriteAfterReadLandsAtTheLogicalPosition)
{
    TTestFolder folder;
    const std::string data = Pattern(100);
    WriteFile(folder / "f.bin", data);
    {
        TCvFileStream stream(folder / "f.bin", fmOpenReadWrite | fmShareDenyNone);
        char head[10];
        EXPECT_EQ(stream.Read(head, 10), 10);
        EXPECT_EQ(std::string(head, 10), data.substr(0, 10));
        EXPECT_EQ(stream.Direction(), TBufferDirection::bdRead);
        // A 10-byte read filled the buffer with the whole 100-byte file.
        EXPECT_EQ(stream.BufferCount(), 100); // read ahead
        // The byte must go to logical offset 10 even though the buffer already holds data up to
        // 100.
        stream.WriteU8(0xAA);
        EXPECT_EQ(stream.GetPosition(), 11);
        stream.Close();
    }
    std::string expected = data;
    expected[10] = static_cast<char>(0xAA);
    // Only byte 10 changed and the remaining 89 read-ahead bytes are intact.
    EXPECT_EQ(ReadFile(folder / "f.bin"), expected);
}

// Random mixes of reads, writes and seeks on a file stream must behave exactly like the same
// operations on a memory stream.
TEST(BufferedStream, BehavesLikeAMemoryStreamUnderMixedOperations)
{
    TTestFolder folder;
    // A fixed seed makes every run perform the same operations, so a failure can be reproduced.
    std::mt19937 random(20240315);
    for (int round = 0; round < 20; ++round) {
        const std::string name = folder / ("mix" + std::to_string(round));
        auto file = std::make_unique<TCvFileStream>(name, fmCreate);
        TMemoryStream memory;
        // Both scratch vectors are larger than the biggest size, 9000, so no read or write
        // overruns them.
        std::vector<char> a(20000);
        std::vector<char> b(20000);
        for (int step = 0; step < 60; ++step) {
            // 0 writes random bytes, 1 reads from both streams, 2 seeks both to the same place.
            const int op = static_cast<int>(random() % 3);
            // Sizes around the buffer's edges matter most.
            static const int64_t kSizes[] = {1, 7, 100, 4095, 4096, 4097, 5000, 9000};
            const int64_t n = kSizes[random() % std::size(kSizes)];
            if (op == 0) {
                for (int64_t i = 0; i < n; ++i) {
                    a[static_cast<size_t>(i)] = static_cast<char>(random());
                }
                ASSERT_EQ(file->Write(a.data(), n), memory.Write(a.data(), n));
            } else if (op == 1) {
                const int64_t gotFile = file->Read(a.data(), n);
                const int64_t gotMemory = memory.Read(b.data(), n);
                ASSERT_EQ(gotFile, gotMemory);
                // Only the bytes actually read are compared, which may be fewer than n near the
                // end.
                ASSERT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(gotFile)), 0);
            } else {
                const int64_t size = memory.GetSize();
                // The target lies in [0, size) of the memory stream, and 0 is used when it is
                // empty to avoid a modulo by zero.
                const int64_t target = size == 0 ? 0 : static_cast<int64_t>(random() % size);
                ASSERT_EQ(
                        file->Seek(target, TSeekOrigin::soBeginning),
                        memory.Seek(target, TSeekOrigin::soBeginning));
            }
            ASSERT_EQ(file->GetPosition(), memory.GetPosition());
        }
        // Close flushes the buffer and reset releases the file before its content is read back.
        file->Close();
        file.reset();
        const std::string expected(
                static_cast<const char*>(memory.Memory()), static_cast<size_t>(memory.GetSize()));
        ASSERT_EQ(ReadFile(name), expected) << "round " << round;
    }
}

TEST(BufferedStream, SmallReadsAcrossBufferBoundaries)
{
    TTestFolder folder;
    // 3 * 4096 + 123 = 12411 bytes, so 1000-byte reads cross the buffer boundaries at 4096, 8192
    // and 12288.
    const std::string data = Pattern(3 * 4096 + 123);
    WriteFile(folder / "r.bin", data);
    TCvFileStream stream(folder / "r.bin", fmOpenRead);
    std::string got;
    char chunk[1000];
    // Read returns 0 at the end, which ends the loop.
    for (int64_t n; (n = stream.Read(chunk, sizeof(chunk))) > 0;) {
        got.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, data);
    // A read longer than the buffer, after a short one, goes straight to the file.
    stream.SetPosition(10);
    std::string big(6000, '\0');
    EXPECT_EQ(stream.Read(big.data(), 6000), 6000);
    EXPECT_EQ(big, data.substr(10, 6000));
}

TEST(BufferedStream, FailingFlushRaisesTheSystemError)
{
    TTestFolder folder;
    const std::string data = Pattern(5000);
    // While this object lives, the file is limited to 1000 bytes, so flushing 1500 fails with
    // EFBIG.
    test::TFileSizeLimit limit(1000);
    TCvFileStream stream(folder / "full.bin", fmCreate);
    // 1500 bytes are under the buffer size, so the failure appears only when they are flushed.
    stream.WriteBytes(data.substr(0, 1500)); // still buffered
    try {
        // Close flushes, and the EOSError carries the errno value together with its strerror text.
        stream.Close();
        FAIL() << "no error";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.ErrorCode(), EFBIG);
        EXPECT_EQ(error.Message(), std::strerror(EFBIG));
    }
    TCvFileStream buffered(folder / "full2.bin", fmCreate);
    buffered.WriteBytes(data.substr(0, 1500));
    // GetSize flushes as well, so it raises the same kind of error.
    EXPECT_THROW(buffered.GetSize(), EOSError);
    TCvFileStream direct(folder / "full3.bin", fmCreate);
    // 5000 bytes go straight to the file, and that failure surfaces as EWriteError.
    EXPECT_THROW(direct.WriteBuffer(data.data(), 5000), EWriteError);
}

struct TSetSizeCase
{
    const char* Kind;
    int64_t NewSize;
    int64_t ExpectedPosition;
};

class SetSizePosition : public ::testing::TestWithParam<TSetSizeCase>
{};

TEST_P(SetSizePosition, FollowsTheStreamKind)
{
    const TSetSizeCase& c = GetParam();
    TTestFolder folder;
    std::unique_ptr<TStream> stream;
    // The Kind string picks the stream class: a TCvUniqueFileStream, a TAutoDeleteFileStream, or a
    // plain TCvFileStream for anything else.
    const std::string kind = c.Kind;
    if (kind == "unique") {
        stream = std::make_unique<TCvUniqueFileStream>(folder / "u.tmp", true, true);
    } else if (kind == "autodelete") {
        stream = std::make_unique<TAutoDeleteFileStream>(folder / "d.tmp", fmCreate);
    } else {
        stream = std::make_unique<TCvFileStream>(folder / "f.tmp", fmCreate);
    }
    // After ten bytes the position is 10 for every kind.
    stream->WriteBytes(Pattern(10));
    stream->SetSize(c.NewSize);
    EXPECT_EQ(stream->GetPosition(), c.ExpectedPosition);
    EXPECT_EQ(stream->GetSize(), c.NewSize);
}

// Shrinking to 3 moves the position to 3 for every kind. Growing to 20 leaves it at 10 for the
// unique and auto-delete streams but moves it to 20 for the plain file stream.
INSTANTIATE_TEST_SUITE_P(
        Kinds,
        SetSizePosition,
        ::testing::Values(
                TSetSizeCase{"unique", 3, 3},
                TSetSizeCase{"unique", 20, 10},
                TSetSizeCase{"autodelete", 3, 3},
                TSetSizeCase{"autodelete", 20, 10},
                TSetSizeCase{"file", 3, 3},
                TSetSizeCase{"file", 20, 20}));

TEST(UniqueFileStream, NumbersTheNameWhenItExists)
{
    TTestFolder folder;
    WriteFile(folder / "a.tmp", "x");
    // As these tests use it, the second argument deletes the file on destruction and the third
    // allows numbering when the name is taken.
    TCvUniqueFileStream first(folder / "a.tmp", false, true);
    // a.tmp exists, so the stream takes a(1).tmp, and the next one gets a(2).tmp because a(1).tmp
    // is taken by then.
    EXPECT_EQ(first.FileName(), folder / "a(1).tmp");
    TCvUniqueFileStream second(folder / "a.tmp", false, true);
    EXPECT_EQ(second.FileName(), folder / "a(2).tmp");
    WriteFile(folder / "plain", "x");
    TCvUniqueFileStream third(folder / "plain", false, true);
    // Without an extension the number goes at the end of the name.
    EXPECT_EQ(third.FileName(), folder / "plain(1)");
    // The numbered file is created empty.
    EXPECT_EQ(first.GetSize(), 0);
    EXPECT_EQ(first.GetPosition(), 0);
}

TEST(UniqueFileStream, WithoutUniqueAnExistingNameFails)
{
    TTestFolder folder;
    WriteFile(folder / "a.tmp", "x");
    try {
        // With numbering off, the existing name makes creation fail with EEXIST.
        TCvUniqueFileStream stream(folder / "a.tmp", true, false);
        FAIL() << "created " << stream.FileName();
    } catch (const EOSError& error) {
        EXPECT_EQ(
                error.Message(),
                std::string("Failed to create temp file: ") + std::strerror(EEXIST));
    }
    // The existing file keeps its content after the failed attempt.
    EXPECT_EQ(ReadFile(folder / "a.tmp"), "x");
}

TEST(UniqueFileStream, OtherFailuresEndTheAttemptsAtOnce)
{
    TTestFolder folder;
    WriteFile(folder / "file", "x");
    // A folder part that is a file: no numbered name can help.
    EXPECT_THROW(TCvUniqueFileStream(folder / "file/a.tmp", true, true), EOSError);
    EXPECT_FALSE(FileExists(folder / "file/a(1).tmp"));
}

TEST(UniqueFileStream, CreatesMissingFoldersPrivately)
{
    TTestFolder folder;
    // Both missing folders, x and x/y, are created on the way.
    TCvUniqueFileStream stream(folder / "x/y/z.tmp", true, true);

    struct stat info
    {};

    ASSERT_EQ(::stat((folder / "x/y").c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits: the folders get 0700 and the file gets 0600.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(stream.FileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UniqueFileStream, NumberedNamesUseTheLastComponentsExtension)
{
    // The number goes before the last dot of the last path component, so the dot in t.d is ignored
    // and only .gz is split off name.tar.gz.
    EXPECT_EQ(NumberedFileName("/t/a.tmp", 1), "/t/a(1).tmp");
    EXPECT_EQ(NumberedFileName("/t.d/name", 3), "/t.d/name(3)");
    EXPECT_EQ(NumberedFileName("name.tar.gz", 12), "name.tar(12).gz");
}

TEST(FileStreams, DestroyingDeletesOrKeepsTheFile)
{
    TTestFolder folder;
    std::string keptName;
    std::string deletedName;
    {
        // On destruction the auto-delete stream and the unique stream created with true remove
        // their files, while the one created with false keeps its file.
        TAutoDeleteFileStream autoDelete(folder / "auto.tmp", fmCreate);
        autoDelete.WriteBytes("abc");
        TCvUniqueFileStream kept(folder / "kept.tmp", false, true);
        TCvUniqueFileStream deleted(folder / "deleted.tmp", true, true);
        keptName = kept.FileName();
        deletedName = deleted.FileName();
        kept.WriteBytes("abc");
        EXPECT_TRUE(FileExists(folder / "auto.tmp"));
        EXPECT_TRUE(FileExists(deletedName));
    }
    EXPECT_FALSE(FileExists(folder / "auto.tmp"));
    EXPECT_FALSE(FileExists(deletedName));
    EXPECT_EQ(ReadFile(keptName), "abc");
}

TEST(FileStreams, OpenAndCreateFailuresCarryTheFullPathAndSystemMessage)
{
    TTestFolder folder;
    try {
        TCvFileStream stream(folder / "missing.bin", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& error) {
        // The message is the quoted full path, a period and a space, then the system text for the
        // errno.
        EXPECT_EQ(
                error.Message(),
                "Cannot open file \"" + folder / "missing.bin" + "\". " + std::strerror(ENOENT));
    }
    try {
        TCvFileStream stream(folder / "no/such/folder.bin", fmCreate);
        FAIL();
    } catch (const EFCreateError& error) {
        EXPECT_EQ(
                error.Message(),
                "Cannot create file \"" + folder / "no/such/folder.bin" + "\". "
                        + std::strerror(ENOENT));
    }
    // Opening a folder for reading is reported as an open failure.
    EXPECT_THROW(TCvFileStream(folder.Path(), fmOpenRead), EFOpenError);
}

TEST(FileStreams, CreateEmptiesAnExistingFile)
{
    TTestFolder folder;
    WriteFile(folder / "old.bin", "old content");
    TCvFileStream stream(folder / "old.bin", fmCreate);
    // fmCreate truncates an existing file to zero bytes.
    EXPECT_EQ(stream.GetSize(), 0);
}

struct TGrowthCase
{
    bool Granular;
    int64_t Size;
    int64_t ExpectedCapacity;
};

class HeapGrowth : public ::testing::TestWithParam<TGrowthCase>
{};

TEST_P(HeapGrowth, CapacityFollowsTheGranularity)
{
    const TGrowthCase& c = GetParam();
    std::unique_ptr<TMemoryStream> stream;
    // Granular selects TCvHeapMemoryStream and otherwise TCvBasicHeapMemoryStream.
    if (c.Granular) {
        stream = std::make_unique<TCvHeapMemoryStream>();
    } else {
        stream = std::make_unique<TCvBasicHeapMemoryStream>();
    }
    const std::string data = Pattern(static_cast<size_t>(c.Size));
    // Byte by byte, the way the capacity is reached in practice.
    for (char ch : data) {
        // One byte per write makes the stream grow step by step, as it does in practice.
        stream->WriteBuffer(&ch, 1);
    }
    EXPECT_EQ(stream->Capacity(), c.ExpectedCapacity);
    EXPECT_EQ(stream->GetSize(), c.Size);
    EXPECT_EQ(std::string(static_cast<const char*>(stream->Memory()), data.size()), data);
}

// The granular stream rounds capacity up to a multiple of 32768, so 1 gives 32768 and 32769 gives
// 65536. The basic stream's capacity equals its size exactly.
INSTANTIATE_TEST_SUITE_P(
        Streams,
        HeapGrowth,
        ::testing::Values(
                TGrowthCase{true, 1, 32768},
                TGrowthCase{true, 32768, 32768},
                TGrowthCase{true, 32769, 65536},
                TGrowthCase{false, 1, 1},
                TGrowthCase{false, 40000, 40000}));

TEST(HeapMemoryStream, ClearFreesTheBlock)
{
    TCvHeapMemoryStream stream;
    stream.WriteBytes("abc");
    // Clear releases the block, and the next write allocates a fresh 32768-byte one.
    stream.Clear();
    EXPECT_EQ(stream.Capacity(), 0);
    EXPECT_EQ(stream.Memory(), nullptr);
    stream.WriteBytes("d");
    EXPECT_EQ(stream.Capacity(), 32768);
}

TEST(HeapMemoryStream, FailedGrowthKeepsTheBlockAndSize)
{
    TCvBasicHeapMemoryStream stream;
    stream.WriteBytes("abc");
    const void* block = stream.Memory();
    // 2^50 bytes is far beyond what an allocation can satisfy, so the growth must fail.
    const int64_t huge = int64_t{1} << 50;
    try {
        stream.SetSize(huge);
        FAIL();
    } catch (const EStreamError& error) {
        // The message separates the text from the requested size with a carriage return.
        EXPECT_EQ(
                error.Message(),
                "Out of memory while expanding memory stream\r(Requested size: "
                        + std::to_string(huge) + ")");
    }
    // After the failure the old block, size 3 and capacity 3 are all unchanged.
    EXPECT_EQ(stream.Memory(), block);
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_EQ(stream.Capacity(), 3);
}

} // namespace
} // namespace dav
