/*
 * Copies what a descriptor delivers into a temporary-file holder, either inline through
 * CopyDescriptor or on a thread through TDescriptorCopy. That thread copies a duplicate of the
 * descriptor while also polling the read end of a cancel pipe. It stores the holder or the caught
 * exception under m_mutex and then calls finished; Result answers that outcome.
 */
#include "QvClasses/DescriptorCopy.h"

#include "QvClasses/BusyIndicator.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Stream.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace dav {

namespace {

constexpr size_t kChunk = 65536;

[[noreturn]] void RaiseReadError()
{
    throw EReadError("Stream read error");
}

} // namespace

TComPtr<ICvDualStream> CopyDescriptor(int fd, int64_t limit, int cancelFd)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(false);
    TStream& target = holder->GetStream();
    std::vector<char> buffer(kChunk);
    int64_t total = 0;
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // With cancelFd at -1 only fd is polled, and a timeout of -1 waits without end.
        const nfds_t count = cancelFd >= 0 ? 2 : 1;
        if (::poll(waits, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseReadError();
        }
        // Cancel is checked before reading, so it wins even while data is waiting.
        if (count == 2 && waits[1].revents != 0) {
            throw EAbort();
        }
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // EAGAIN from a non-blocking descriptor just goes back to poll.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            RaiseReadError();
        }
        if (got == 0) {
            break;
        }
        total += got;
        // Checked before writing: with limit 100000, a second 65536-byte read makes total 131072
        // and raises with only the first chunk written.
        if (total > limit) {
            RaiseReadError();
        }
        target.WriteBuffer(buffer.data(), got);
    }
    holder->SetPosition(0);
    return holder;
}

TDescriptorCopy::TDescriptorCopy(int fd, int64_t limit, std::function<void()> finished)
    : m_finished(std::move(finished))
{
    m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) {
        RaiseLastOSError();
    }
    if (::pipe2(m_cancel, O_CLOEXEC) != 0) {
        // errno is kept because close could overwrite it.
        const int error = errno;
        ::close(m_fd);
        RaiseLastOSError(error);
    }
    m_thread = std::thread([this, limit] { Run(limit); });
}

TDescriptorCopy::~TDescriptorCopy()
{
    // Cancel comes first, so a copy blocked in poll wakes and the join can return.
    Cancel();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::close(m_cancel[0]);
    ::close(m_cancel[1]);
    ::close(m_fd);
}

void TDescriptorCopy::Cancel()
{
    const char byte = 1;
    // One byte is enough: the pipe stays readable from then on.
    [[maybe_unused]] const ssize_t written = ::write(m_cancel[1], &byte, 1);
}

void TDescriptorCopy::Run(int64_t limit)
{
    TComPtr<ICvDualStream> holder;
    std::exception_ptr error;
    try {
        holder = CopyDescriptor(m_fd, limit, m_cancel[0]);
    } catch (...) {
        error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_holder = std::move(holder);
        m_error = error;
    }
    // finished is called after the lock is released, so it may call Result without deadlocking on
    // m_mutex.
    if (m_finished) {
        m_finished();
    }
}

TComPtr<IStream> TDescriptorCopy::Result()
{
    const std::lock_guard lock(m_mutex);
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    // Neither a holder nor an error means Run has not stored its outcome yet.
    if (!m_holder) {
        throw EAbort();
    }
    return m_holder->AsIStream();
}

} // namespace dav
