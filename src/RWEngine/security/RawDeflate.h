#pragma once

// Raw deflate (RFC 1951: no header, no checksum) with a 32 KB window, the payload compression of
// the secured envelope. Both directions stream in small chunks, so memory stays bounded whatever
// the size of the data.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace dav {

class TStream;

// Deflates source from its position to its end and writes the result at destination's position.
void RawDeflate(TStream& source, TStream& destination);

// Inflates source from its position; the data after the final deflate block is ignored.
// Corrupt or truncated data raises ErwException "Compressed data is corrupt.".
void RawInflate(TStream& source, TStream& destination);

// Incremental inflater: compressed pieces go in through Write, plain pieces come out through the
// sink; Finish insists that the final block was seen.
class TRawInflater
{
public:
    using TSink = std::function<void(const uint8_t* data, size_t size)>;

    explicit TRawInflater(TSink sink);
    TRawInflater(const TRawInflater&) = delete;
    TRawInflater& operator=(const TRawInflater&) = delete;
    ~TRawInflater();

    void Write(const uint8_t* data, size_t size);
    void Finish();

    bool Ended() const { return m_ended; }

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    TSink m_sink;
    bool m_ended = false;
};

} // namespace dav
