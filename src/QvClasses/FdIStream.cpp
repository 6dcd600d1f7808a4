/*
 * Implements the descriptor-backed IStream. Each read and write goes through pread/pwrite at the
 * stream's own position, and failures come back as HRESULTs built by LastError. The constructor
 * takes the descriptor and the destructor closes it, so Clone and OpenIStreamOnFd hand each stream
 * a duplicate of its own. OpenIStreamOnFd decides whether a received descriptor is used in place
 * or copied first.
 */
#include "QvClasses/FdIStream.h"

#include "QvClasses/DescriptorCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

namespace {

// Maps the errno left by the failing call to a storage error. Bad descriptor and permission errors
// become STG_E_ACCESSDENIED, and a full disk or file-size limit becomes STG_E_MEDIUMFULL. Anything
// else goes through HResultFromErrno, with EIO used when errno is 0.
HRESULT LastError()
{
    switch (errno) {
    case EBADF:
    case EACCES:
    case EPERM:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    default:
        return HResultFromErrno(errno != 0 ? errno : EIO);
    }
}

} // namespace

TCvFdIStream::TCvFdIStream(int fd, uint64_t position)
    : m_fd(fd)
    , m_position(position)
{}

TCvFdIStream::~TCvFdIStream()
{
    ::close(m_fd);
}

HRESULT TCvFdIStream::Read(void* pv, uint32_t cb, uint32_t* cbRead)
{
    if (pv == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    auto* out = static_cast<char*>(pv);
    uint32_t done = 0;
    HRESULT result = S_OK;
    // Loops because pread may return fewer bytes than asked. An interrupted call is retried, and
    // end of file stops with S_OK and a short count. An error after some bytes still reports S_OK
    // so the caller keeps them: with 100 asked, 60 read and then an error, the result is S_OK,
    // cbRead 60 and the position advanced by 60.
    while (done < cb) {
        const ssize_t got =
                ::pread(m_fd, out + done, cb - done, static_cast<off_t>(m_position + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = done > 0 ? S_OK : LastError();
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    m_position += done;
    if (cbRead != nullptr) {
        *cbRead = done;
    }
    return result;
}

HRESULT TCvFdIStream::Write(const void* pv, uint32_t cb, uint32_t* cbWritten)
{
    if (pv == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    const auto* in = static_cast<const char*>(pv);
    uint32_t done = 0;
    HRESULT result = S_OK;
    while (done < cb) {
        const ssize_t put =
                ::pwrite(m_fd, in + done, cb - done, static_cast<off_t>(m_position + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = LastError();
            break;
        }
        // A write that stores nothing without an error would loop forever, so it is reported as a
        // full medium.
        if (put == 0) {
            result = STG_E_MEDIUMFULL;
            break;
        }
        done += static_cast<uint32_t>(put);
    }
    m_position += done;
    if (cbWritten != nullptr) {
        *cbWritten = done;
    }
    return result;
}

HRESULT TCvFdIStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition)
{
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(m_position);
        break;
    case STREAM_SEEK_END: {
        struct stat info
        {};

        if (::fstat(m_fd, &info) != 0) {
            return LastError();
        }
        base = info.st_size;
        break;
    }
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // Rejects a target beyond INT64_MAX or before 0 without moving. For example, SEEK_END on a
    // 100-byte file with move -10 gives 90, and with move -200 it fails. A position past the end
    // is allowed.
    if ((move > 0 && base > std::numeric_limits<int64_t>::max() - move) || base + move < 0) {
        return STG_E_INVALIDFUNCTION;
    }
    m_position = static_cast<uint64_t>(base + move);
    if (newPosition != nullptr) {
        *newPosition = m_position;
    }
    return S_OK;
}

HRESULT TCvFdIStream::SetSize(uint64_t newSize)
{
    // off_t is signed, so sizes it cannot hold are refused before ftruncate is called.
    if (newSize > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        return STG_E_INVALIDFUNCTION;
    }
    if (::ftruncate(m_fd, static_cast<off_t>(newSize)) != 0) {
        return LastError();
    }
    return S_OK;
}

HRESULT TCvFdIStream::CopyTo(IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten)
{
    try {
        return CopyStreamTo(*this, target, cb, cbRead, cbWritten);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT TCvFdIStream::Commit(uint32_t)
{
    return S_OK;
}

HRESULT TCvFdIStream::Revert()
{
    return S_OK;
}

HRESULT TCvFdIStream::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TCvFdIStream::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TCvFdIStream::Stat(STATSTG* statstg, uint32_t)
{
    if (statstg == nullptr) {
        return STG_E_INVALIDPOINTER;
    }

    struct stat info
    {};

    if (::fstat(m_fd, &info) != 0) {
        return LastError();
    }
    *statstg = STATSTG{};
    statstg->type = STGTY_STREAM;
    statstg->cbSize = static_cast<uint64_t>(info.st_size);
    statstg->mtime = info.st_mtime;
    return S_OK;
}

HRESULT TCvFdIStream::Clone(IStream** stream)
{
    if (stream == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stream = nullptr;
    // The duplicate shares the open file but has its own descriptor, so each stream closes only
    // its own. Close-on-exec keeps it out of child processes.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return LastError();
    }
    auto* clone = new (std::nothrow) TCvFdIStream(fd, m_position);
    if (clone == nullptr) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    // The reference taken here belongs to the caller, who releases it.
    clone->AddRef();
    *stream = clone;
    return S_OK;
}

bool ReadableInPlace(int fd)
{
    struct stat info
    {};

    if (::fstat(fd, &info) != 0) {
        RaiseLastOSError();
    }
    // lseek fails on pipes and sockets, so it separates a seekable descriptor from one that can
    // only be read once.
    return S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

TComPtr<IStream> OpenIStreamOnFd(int fd)
{
    if (ReadableInPlace(fd)) {
        // Duplicated so that the caller's descriptor stays theirs to close.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            RaiseLastOSError();
        }
        return new TCvFdIStream(copy);
    }
    return CopyDescriptor(fd, kMaxCopiedStreamSize)->AsIStream();
}

} // namespace dav
