#pragma once

// TTempFileStream: a stream on a fresh, private temporary file that disappears when the stream is
// closed (no name is ever visible when the system supports unnamed temporary files).

#include "QvClasses/Stream.h"

namespace dav {

class TTempFileStream : public TStream
{
public:
    TTempFileStream();
    ~TTempFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// The temporary-files folder: $TMPDIR when set, else /tmp.
std::string TempPath();

} // namespace dav
