#pragma once

// TTempFileStream: a stream on a fresh, private temporary file that disappears when the stream is
// closed (no name is ever visible when the system supports unnamed temporary files).

#include "QvClasses/HandleStream.h"

#include <string>

namespace dav {

class TTempFileStream : public THandleStream
{
public:
    TTempFileStream();
    TTempFileStream(const TTempFileStream&) = delete;
    TTempFileStream& operator=(const TTempFileStream&) = delete;
    ~TTempFileStream() override;

    // Cuts or extends the file; the position stays unless it was beyond the new end.
    void SetSize(int64_t newSize) override;
};

// The temporary-files folder: $TMPDIR when set, else /tmp.
std::string TempPath();

} // namespace dav
