#pragma once

// TBufferedStream: a handle stream with a 4096-byte buffer used in one direction at a time.
// Small reads and writes cost one system call per buffer; requests larger than the buffer go
// straight to the descriptor. In write direction the buffer holds bytes not yet written; in
// read direction it holds bytes read ahead, so the descriptor's offset is Count - Pos bytes
// ahead of the stream's position. Any seek (and so any Position or Size query) flushes first.

#include "QvClasses/HandleStream.h"

#include <memory>

namespace dav {

enum class TBufferDirection
{
    bdWrite,
    bdRead
};

class TBufferedStream : public THandleStream
{
public:
    static constexpr int64_t BufferSize = 4096;

    // ownsHandle: the descriptor is closed with the stream.
    explicit TBufferedStream(int handle, bool ownsHandle = false);
    // Flushes and closes an owned descriptor. A destructor cannot raise, so a failing final
    // flush goes unreported here: code that must know calls Close first.
    ~TBufferedStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    // Flushes first; a failing flush raises the system error.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Writes out pending bytes, or gives back unread read-ahead; false when that fails (errno
    // tells why).
    bool Flush();

    // Flushes, closes an owned descriptor and raises the system error when the flush failed
    // (the descriptor is closed all the same). Further use of the stream is an error.
    void Close();

    TBufferDirection Direction() const { return m_direction; }

    int64_t BufferCount() const { return m_count; }

    int64_t BufferPos() const { return m_pos; }

protected:
    // Flush and close without raising; answers the errno of a failed flush, else 0.
    int CloseQuietly() noexcept;

private:
    std::unique_ptr<char[]> m_buffer;
    TBufferDirection m_direction = TBufferDirection::bdWrite;
    int64_t m_count = 0;
    int64_t m_pos = 0;
    bool m_ownsHandle;
};

} // namespace dav
