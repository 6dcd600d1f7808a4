/*
 * Reads, writes, seeks and resizes through a raw descriptor with read, write, lseek and ftruncate.
 * ReadHandle and WriteHandle loop until the whole count is moved. THandleStream builds on them,
 * and its seek and size errors raise EOSError.
 */
#include "QvClasses/HandleStream.h"

#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace dav {

namespace {

// A single call never asks for more than this, so the result always fits ssize_t.
constexpr int64_t kMaxTransfer = 1 << 30;

} // namespace

int64_t ReadHandle(int handle, void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Transfers in chunks of at most 1 GiB, so a 3 GiB request takes three calls.
        const int64_t want = std::min(count - done, kMaxTransfer);
        const ssize_t got = ::read(handle, out + done, static_cast<size_t>(want));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // An error after some bytes returns those bytes; -1 comes back only when nothing was
            // read.
            return done > 0 ? done : -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

int64_t WriteHandle(int handle, const void* buffer, int64_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t want = std::min(count - done, kMaxTransfer);
        const ssize_t put = ::write(handle, in + done, static_cast<size_t>(want));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Returns the bytes written so far, with errno from the failing write, so a short
            // count tells the caller to check errno.
            break;
        }
        if (put == 0) {
            errno = EIO;
            break;
        }
        done += put;
    }
    return done;
}

int64_t THandleStream::Read(void* buffer, int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    // A -1 from ReadHandle becomes 0, so a failure looks like the end of the data.
    return std::max<int64_t>(ReadHandle(m_handle, buffer, count), 0);
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    return WriteHandle(m_handle, buffer, count);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int whence = SEEK_SET;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        whence = SEEK_SET;
        break;
    case TSeekOrigin::soCurrent:
        whence = SEEK_CUR;
        break;
    case TSeekOrigin::soEnd:
        whence = SEEK_END;
        break;
    }
    const off_t result = ::lseek(m_handle, static_cast<off_t>(offset), whence);
    if (result < 0) {
        RaiseLastOSError();
    }
    return result;
}

void THandleStream::SetSize(int64_t newSize)
{
    if (newSize < 0) {
        RaiseLastOSError(EINVAL);
    }
    // The seek raises first on a bad handle and leaves the position at the new size. For example,
    // position 10 and SetSize(200) give position 200.
    Seek(newSize, TSeekOrigin::soBeginning);
    if (::ftruncate(m_handle, static_cast<off_t>(newSize)) != 0) {
        RaiseLastOSError();
    }
}

} // namespace dav
