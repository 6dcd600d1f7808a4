/*
 * Keeps one buffer that is used for reading or for writing, never both. Read and Write first flush
 * when the other direction was last used, serve small requests from the buffer and pass larger
 * ones to the descriptor. Flush brings the descriptor back to the stream position, so Seek and
 * closing both go through it. Close and the destructor share CloseQuietly.
 */
#include "QvClasses/BufferedStream.h"

#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dav {

namespace {

// A short write can leave errno at 0, since it is cleared first; callers then report the fallback
// instead.
int LastErrorOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

} // namespace

TBufferedStream::TBufferedStream(int handle, bool ownsHandle)
    : THandleStream(handle)
    , m_buffer(new char[BufferSize])
    , m_ownsHandle(ownsHandle)
{}

TBufferedStream::~TBufferedStream()
{
    CloseQuietly();
}

bool TBufferedStream::Flush()
{
    if (m_handle < 0) {
        errno = EBADF;
        // Without a descriptor the flush succeeds only when nothing is pending.
        return m_count == 0;
    }
    if (m_direction == TBufferDirection::bdWrite) {
        if (m_count == 0) {
            return true;
        }
        errno = 0;
        const int64_t written = WriteHandle(m_handle, m_buffer.get(), m_count);
        // Unwritten bytes move to the front of the buffer so that a later flush retries them.
        if (written < m_count) {
            const int error = LastErrorOr(EIO);
            std::memmove(
                    m_buffer.get(),
                    m_buffer.get() + written,
                    static_cast<size_t>(m_count - written));
            m_count -= written;
            m_pos = m_count;
            errno = error;
            return false;
        }
        m_count = 0;
        m_pos = 0;
        return true;
    }
    // Read-ahead that was not consumed moves the descriptor back by Count - Pos; e.g. Count 4096
    // and Pos 100 seek by -3996.
    if (m_pos < m_count) {
        if (::lseek(m_handle, static_cast<off_t>(m_pos - m_count), SEEK_CUR) < 0) {
            return false;
        }
    }
    m_count = 0;
    m_pos = 0;
    return true;
}

int64_t TBufferedStream::Read(void* buffer, int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    if (m_direction == TBufferDirection::bdWrite) {
        if (!Flush()) {
            return 0;
        }
        m_direction = TBufferDirection::bdRead;
    }
    auto* out = static_cast<char*>(buffer);
    const int64_t k = std::min(count, m_count - m_pos);
    if (k > 0) {
        std::memcpy(out, m_buffer.get() + m_pos, static_cast<size_t>(k));
        m_pos += k;
    }
    // Past this point the buffer is used up (Pos == Count), so Flush only resets it without
    // seeking.
    if (k == count) {
        return k;
    }
    if (!Flush()) {
        return k;
    }
    const int64_t rest = count - k;
    // E.g. a request for 10000 bytes goes straight to the caller's memory, while 100 bytes refill
    // the whole 4096-byte buffer and leave 3996 read ahead.
    if (rest > BufferSize) {
        return k + std::max<int64_t>(ReadHandle(m_handle, out + k, rest), 0);
    }
    m_count = std::max<int64_t>(ReadHandle(m_handle, m_buffer.get(), BufferSize), 0);
    m_pos = 0;
    const int64_t m = std::min(rest, m_count);
    std::memcpy(out + k, m_buffer.get(), static_cast<size_t>(m));
    m_pos = m;
    return k + m;
}

int64_t TBufferedStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    if (m_direction == TBufferDirection::bdRead) {
        if (!Flush()) {
            return 0;
        }
        m_direction = TBufferDirection::bdWrite;
    }
    const auto* in = static_cast<const char*>(buffer);
    int64_t k = 0;
    // A partly filled buffer is topped up first to keep the byte order; an empty one takes the
    // request only when it fits. E.g. Count 4000 and 200 bytes: 96 fill the buffer, it is flushed,
    // and the other 104 start the next buffer.
    if (m_count > 0 || count <= BufferSize) {
        k = std::min(count, BufferSize - m_count);
        std::memcpy(m_buffer.get() + m_count, in, static_cast<size_t>(k));
        m_count += k;
        m_pos = m_count;
    }
    if (k == count) {
        return k;
    }
    if (!Flush()) {
        return k;
    }
    const int64_t rest = count - k;
    if (rest <= BufferSize) {
        std::memcpy(m_buffer.get(), in + k, static_cast<size_t>(rest));
        m_count = rest;
        m_pos = rest;
        return count;
    }
    return k + WriteHandle(m_handle, in + k, rest);
}

int64_t TBufferedStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // The descriptor must sit at the stream position before the base seek moves it or reports it.
    if (!Flush()) {
        RaiseLastOSError(LastErrorOr(EIO));
    }
    return THandleStream::Seek(offset, origin);
}

int TBufferedStream::CloseQuietly() noexcept
{
    if (m_handle < 0) {
        return 0;
    }
    int error = 0;
    if (!Flush()) {
        error = LastErrorOr(EIO);
    }
    if (m_ownsHandle) {
        ::close(m_handle);
    }
    // A second call then returns 0, so the destructor does nothing after Close.
    m_handle = -1;
    m_count = 0;
    m_pos = 0;
    return error;
}

void TBufferedStream::Close()
{
    if (const int error = CloseQuietly(); error != 0) {
        RaiseLastOSError(error);
    }
}

} // namespace dav
