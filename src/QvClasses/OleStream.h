#pragma once

// TCvOleStream: a TStream whose reading, writing, seeking and resizing go to an IStream, which
// it keeps referenced. A failing status raises EOleSysError.

#include "QvClasses/IStream.h"
#include "QvClasses/Stream.h"

namespace dav {

class TCvOleStream : public TStream
{
public:
    explicit TCvOleStream(TComPtr<IStream> stream);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    IStream* Stream() const { return m_stream.Get(); }

private:
    TComPtr<IStream> m_stream;
};

} // namespace dav
