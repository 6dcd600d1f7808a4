/*
 * Exercises the bridges between the program's streams and the IStream interface: the adapter a
 * holder hands out through AsIStream, a holder built over a foreign IStream, an IStream over a raw
 * file descriptor, and the HRESULT helpers. The adapter and its holder share one position, so
 * reads and writes through either side move the other. ReadAll drains any IStream in small chunks
 * and stops at the first short read.
 */
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FdIStream.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/OleStream.h"
#include "QvClasses/StreamAdapter.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace dav {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TTestFolder;
using test::WriteFile;

// Reads in 7-byte chunks so that several reads are needed. A short read, including one of zero
// bytes, is taken as the end.
std::string ReadAll(IStream& stream)
{
    std::string bytes;
    char chunk[7];
    for (;;) {
        uint32_t got = 0;
        EXPECT_EQ(stream.Read(chunk, sizeof(chunk), &got), S_OK);
        bytes.append(chunk, got);
        if (got < sizeof(chunk)) {
            return bytes;
        }
    }
}

TEST(StreamAdapter, KeepsTheHolderAlive)
{
    TTestFolder folder;
    TComPtr<IStream> adapter;
    {
        // The true flag makes the holder delete its file when freed, which the end of the test
        // relies on.
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::CreateForFile(folder / "r.bin", true);
        holder->GetStream().WriteBytes("result bytes");
        holder->SetPosition(0);
        // Storing the adapter in a variable outside this block is what keeps the holder alive
        // after the block's own reference is released.
        adapter = holder->AsIStream();
    }
    // Only the adapter holds the holder now.
    EXPECT_TRUE(FileExists(folder / "r.bin"));
    EXPECT_EQ(ReadAll(*adapter), "result bytes");
    STATSTG stat;
    EXPECT_EQ(adapter->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    // cbSize is the length of "result bytes", 12.
    EXPECT_EQ(stat.cbSize, 12u);
    // Releasing this last reference frees the holder, and its file is deleted with it.
    adapter.Reset();
    EXPECT_FALSE(FileExists(folder / "r.bin"));
}

TEST(StreamAdapter, WorksAtTheHoldersPosition)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->GetStream().WriteBytes("0123456789");
    holder->SetPosition(4);
    TComPtr<IStream> adapter = holder->AsIStream();
    char two[2];
    uint32_t got = 0;
    EXPECT_EQ(adapter->Read(two, 2, &got), S_OK);
    EXPECT_EQ(std::string(two, got), "45");
    // The adapter reads from the holder's position 4 and leaves it at 6.
    EXPECT_EQ(holder->GetPosition(), 6);
    uint64_t position = 0;
    EXPECT_EQ(adapter->Seek(-1, STREAM_SEEK_END, &position), S_OK);
    // Seeking -1 from the end of ten bytes gives 9. Writing two bytes there overwrites one byte
    // and extends the stream to 11.
    EXPECT_EQ(position, 9u);
    uint32_t written = 0;
    EXPECT_EQ(adapter->Write("AB", 2, &written), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(holder->GetSize(), 11);
    EXPECT_EQ(adapter->SetSize(3), S_OK);
    EXPECT_EQ(holder->GetSize(), 3);
    // Origin 7 is none of the seek origins, so the call is refused.
    EXPECT_EQ(adapter->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(adapter->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(adapter->Commit(0), S_OK);
    EXPECT_TRUE(Failed(adapter->Revert()));
    EXPECT_TRUE(Failed(adapter->LockRegion(0, 1, 0)));
    EXPECT_TRUE(Failed(adapter->UnlockRegion(0, 1, 0)));
    // Clone is set to a non-null value first, so the check below proves a failed Clone clears its
    // out-parameter.
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(adapter->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_TRUE(adapter.As<IUnknown>());
    EXPECT_FALSE(adapter.As<ICvDualStream>());
}

TEST(StreamAdapter, CopyToAnotherStream)
{
    TComPtr<ICvDualStream> source = TCvDualStreamHolder::Create(true);
    const std::string data(200000, 'c');
    source->GetStream().WriteBytes(data);
    source->SetPosition(0);
    TComPtr<ICvDualStream> target = TCvDualStreamHolder::Create(true);
    TComPtr<IStream> targetStream = target->AsIStream();
    uint64_t read = 0;
    uint64_t written = 0;
    // The byte limit of 1000000 is above the 200000 bytes present, so the copy stops at the end of
    // the source and both counts equal the data size.
    EXPECT_EQ(source->AsIStream()->CopyTo(targetStream.Get(), 1000000, &read, &written), S_OK);
    EXPECT_EQ(read, data.size());
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(DualStreamsEqual(source.Get(), target.Get()));
}

TEST(OleStream, HolderOverAnIStream)
{
    TComPtr<ICvDualStream> inner = TCvDualStreamHolder::Create(true);
    TComPtr<ICvDualStream> outer = TCvDualStreamHolder::CreateForIStream(inner->AsIStream());
    outer->WriteString("through");
    outer->WriteVariant(TVariant::Integer(9));
    // The string takes a 4-byte length plus its 7 bytes, and the integer variant takes 9 bytes, 20
    // in all.
    EXPECT_EQ(inner->GetSize(), 4 + 7 + 9);
    outer->SetPosition(0);
    EXPECT_EQ(outer->ReadString(), "through");
    EXPECT_EQ(outer->ReadVariant(), TVariant::Integer(9));
    outer->SetSize(4);
    EXPECT_EQ(inner->GetSize(), 4);
    // A holder over a foreign IStream has no memory block to expose.
    EXPECT_EQ(outer->GetMemory(), nullptr);
    EXPECT_THROW(TCvDualStreamHolder::CreateForIStream(nullptr), EStreamError);
}

TEST(OleStream, FailingCallsRaise)
{
    TTestFolder folder;
    WriteFile(folder / "ro.bin", "abc");
    const int fd = ::open((folder / "ro.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The file is opened read-only, so the read works and the write below fails with access
    // denied.
    TCvOleStream stream(new TCvFdIStream(fd));
    EXPECT_EQ(stream.ReadBytes(3), "abc");
    try {
        stream.WriteBytes("x");
        FAIL();
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode(), STG_E_ACCESSDENIED);
        EXPECT_EQ(error.Message(), "Access denied");
    }
}

TEST(FdIStream, ReadsAndWritesAFileWithoutMovingTheSendersOffset)
{
    TTestFolder folder;
    WriteFile(folder / "fd.bin", "0123456789");
    const int fd = ::open((folder / "fd.bin").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The caller's own offset is put at 5 so the end of the test can show that the stream keeps a
    // position of its own.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    {
        TComPtr<IStream> stream = OpenIStreamOnFd(fd);
        // The stream starts at the beginning of the file, not at the descriptor's offset 5.
        EXPECT_EQ(ReadAll(*stream), "0123456789");
        uint64_t position = 0;
        EXPECT_EQ(stream->Seek(-2, STREAM_SEEK_END, &position), S_OK);
        // Seeking -2 from the end of ten bytes gives 8, and writing "XYZ" there makes the file 11
        // bytes.
        EXPECT_EQ(position, 8u);
        EXPECT_EQ(stream->Write("XYZ", 3, nullptr), S_OK);
        EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
        TComPtr<IStream> clone;
        IStream* raw = nullptr;
        ASSERT_EQ(stream->Clone(&raw), S_OK);
        clone = TComPtr<IStream>::Attach(raw);
        EXPECT_EQ(clone->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
        // The clone starts at the original's current position, 11.
        EXPECT_EQ(position, 11u);
        STATSTG stat;
        EXPECT_EQ(clone->Stat(&stat, STATFLAG_DEFAULT), S_OK);
        EXPECT_EQ(stat.cbSize, 11u);
        // Shrinking through the stream truncates the file itself, as the final read of "0123"
        // shows.
        EXPECT_EQ(stream->SetSize(4), S_OK);
        // A holder reads it like any stream.
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::CreateForIStream(stream);
        EXPECT_EQ(holder->GetSize(), 4);
    }
    // After the streams are gone, the descriptor's offset is still 5.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
    ::close(fd);
    EXPECT_EQ(ReadFile(folder / "fd.bin"), "0123");
}

TEST(FdIStream, APipeIsCopiedIntoAHolderFirst)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string data(300000, 'p');
    // The writer fills the pipe on a thread of its own while OpenIStreamOnFd drains it. After both
    // ends are closed the stream still yields all 300000 bytes, so they were copied in full.
    std::thread writer([&] {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t put = ::write(fds[1], data.data() + done, data.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
        ::close(fds[1]);
    });
    TComPtr<IStream> stream = OpenIStreamOnFd(fds[0]);
    writer.join();
    ::close(fds[0]);
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, data.size());
    EXPECT_EQ(ReadAll(*stream), data);
    // A negative descriptor raises EOSError instead of giving a stream.
    EXPECT_THROW(OpenIStreamOnFd(-1), EOSError);
}

TEST(ComBase, StatusMessages)
{
    EXPECT_EQ(HResultMessage(E_NOTIMPL), "Not implemented");
    EXPECT_EQ(HResultMessage(HResultFromErrno(ENOENT)), std::strerror(ENOENT));
    // A code without a known message is shown as "Unspecified error" followed by its hexadecimal
    // value.
    EXPECT_EQ(HResultMessage(MakeHResult(0x80991234u)), "Unspecified error (0x80991234)");
    EXPECT_THROW(OleCheck(E_FAIL), EOleSysError);
    // S_FALSE is a success code, so OleCheck lets it pass.
    EXPECT_NO_THROW(OleCheck(S_FALSE));
}

} // namespace
} // namespace dav
