#pragma once

// An IStream over a file descriptor, for result streams that arrive as descriptors. The stream
// keeps its own position and reads and writes with pread/pwrite, so the sender's file offset
// (shared with the descriptor) is never moved; it starts at offset 0, the whole file being the
// stream.

#include "QvClasses/IStream.h"

namespace dav {

class TCvFdIStream : public TInterfacedObject<IStream>
{
public:
    // Takes ownership of fd (closed with the stream), which must be seekable.
    explicit TCvFdIStream(int fd, uint64_t position = 0);

    HRESULT Read(void* pv, uint32_t cb, uint32_t* cbRead) override;
    HRESULT Write(const void* pv, uint32_t cb, uint32_t* cbWritten) override;
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t newSize) override;
    HRESULT CopyTo(IStream* target, uint64_t cb, uint64_t* cbRead, uint64_t* cbWritten) override;
    // Direct-mode stream: there is nothing to commit or revert.
    HRESULT Commit(uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
    HRESULT UnlockRegion(uint64_t offset, uint64_t cb, uint32_t lockType) override;
    HRESULT Stat(STATSTG* statstg, uint32_t flags) override;
    // A second stream on the same file with its own position (starting at this one's).
    HRESULT Clone(IStream** stream) override;

protected:
    ~TCvFdIStream() override;

private:
    int m_fd;
    uint64_t m_position;
};

// Whether fd is a seekable regular file, which a stream reads in place.
bool ReadableInPlace(int fd);

// An IStream for a received descriptor (which the caller keeps and may close): a seekable
// regular file is used in place through a duplicate; anything else (a pipe, a socket, a device)
// is copied into a temporary-file holder first (CopyDescriptor, at most kMaxCopiedStreamSize
// bytes). Raises on read errors. A copy blocks its caller until the stream ends: a thread that
// must stay free uses TDescriptorCopy instead.
TComPtr<IStream> OpenIStreamOnFd(int fd);

} // namespace dav
