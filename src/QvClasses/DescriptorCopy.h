#pragma once

// A result that arrives as a descriptor of something other than a regular file (a pipe, a
// socket, a device) cannot be read in place: what it delivers is copied into a temporary-file
// holder first. The copy is bounded: by a size limit, by a cancel descriptor that ends it at
// once even while the writer keeps the stream open and silent, and by the stream's end.
// TDescriptorCopy runs such a copy on a thread of its own, so that the thread that received the
// descriptor (the window's) goes on serving.

#include "QvClasses/DualStream.h"
#include "QvClasses/IStream.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace dav {

// The most a copied stream may hold: 2 GiB. Pipes and sockets can deliver without end (a
// device such as the zero device always does), so the copy has to stop somewhere; results
// beyond this size are passed as regular files, which are read in place and never copied.
inline constexpr int64_t kMaxCopiedStreamSize = int64_t{2} << 30;

// Copies what fd delivers, to its end, into a new temporary-file holder positioned at 0. fd is
// not closed. Reads wait in poll() together with cancelFd (when not -1): once cancelFd is
// readable the copy stops with EAbort. More than limit bytes raise EReadError "Stream read
// error"; so does a failed read. The holder (and its file) is gone after any failure.
TComPtr<ICvDualStream> CopyDescriptor(int fd, int64_t limit, int cancelFd = -1);

// A CopyDescriptor on a thread of its own.
class TDescriptorCopy
{
public:
    // Starts copying a duplicate of fd (the caller may close fd at once). finished is called on
    // the copy's thread once the copy has ended, whichever way.
    TDescriptorCopy(int fd, int64_t limit, std::function<void()> finished);
    // Cancels a copy still running and waits for its thread.
    ~TDescriptorCopy();
    TDescriptorCopy(const TDescriptorCopy&) = delete;
    TDescriptorCopy& operator=(const TDescriptorCopy&) = delete;

    // Ends the copy as soon as possible; its result is then EAbort.
    void Cancel();

    // After finished was called: the copied stream as an IStream positioned at 0, or the copy's
    // error raised again.
    TComPtr<IStream> Result();

private:
    void Run(int64_t limit);

    int m_fd = -1;
    int m_cancel[2] = {-1, -1};
    std::function<void()> m_finished;
    std::mutex m_mutex;
    TComPtr<ICvDualStream> m_holder;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace dav
