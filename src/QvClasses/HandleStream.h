#pragma once

// THandleStream: a stream over an operating-system file descriptor it does not own. Each Read
// and Write goes straight to the descriptor.

#include "QvClasses/Stream.h"

namespace dav {

class THandleStream : public TStream
{
public:
    explicit THandleStream(int handle)
        : m_handle(handle)
    {}

    int Handle() const { return m_handle; }

    // Answer the bytes moved; a failure counts as 0 bytes and leaves errno set.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Raises the system error when the descriptor cannot seek.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Moves to newSize, then cuts or extends the file there: the position is newSize afterwards.
    void SetSize(int64_t newSize) override;

protected:
    int m_handle;
};

// Reads until count bytes are in or the end is reached, retrying interrupted calls; -1 when
// the first call fails.
int64_t ReadHandle(int handle, void* buffer, int64_t count);
// Writes all count bytes unless a call fails; answers the bytes written (errno set on failure).
int64_t WriteHandle(int handle, const void* buffer, int64_t count);

} // namespace dav
