#pragma once

// Memory streams whose block comes from the program heap with a growth rule of their own:
// TCvBasicHeapMemoryStream grows exactly to the requested size, TCvHeapMemoryStream in
// 32 KiB steps (so a run of small writes reallocates at most once per 32 KiB).

#include "QvClasses/MemoryStream.h"

namespace dav {

class TCvBasicHeapMemoryStream : public TMemoryStream
{
public:
    TCvBasicHeapMemoryStream() = default;

    // Bytes; a power of two, 0 for none.
    int64_t Granularity() const { return m_granularity; }

protected:
    explicit TCvBasicHeapMemoryStream(int64_t granularity)
        : m_granularity(granularity)
    {}

    // Rounds newCapacity up to the granularity and resizes the block when the capacity
    // changes. On failure the stream keeps its block and raises EStreamError
    // "Out of memory while expanding memory stream\r(Requested size: n)".
    void* Realloc(int64_t& newCapacity) override;

private:
    int64_t m_granularity = 0;
};

class TCvHeapMemoryStream : public TCvBasicHeapMemoryStream
{
public:
    static constexpr int64_t DefaultGranularity = 32768;

    TCvHeapMemoryStream()
        : TCvBasicHeapMemoryStream(DefaultGranularity)
    {}
};

} // namespace dav
