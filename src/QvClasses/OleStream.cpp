/*
 * TCvOleStream turns TStream calls into IStream calls on the referenced stream. Every status goes
 * through OleCheck. Read and Write split large counts into 32-bit calls.
 */
#include "QvClasses/OleStream.h"

#include <algorithm>
#include <limits>

namespace dav {

namespace {

// This is the largest count a single IStream Read or Write call can take.
constexpr int64_t kMaxCall = std::numeric_limits<uint32_t>::max();

} // namespace

TCvOleStream::TCvOleStream(TComPtr<IStream> stream)
    : m_stream(std::move(stream))
{
    // A null stream is refused here, so the other methods never need to check for it.
    if (!m_stream) {
        throw EStreamError("No stream given");
    }
}

int64_t TCvOleStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Large requests are split into calls of at most 4294967295 bytes. For example, 5000000000
        // bytes become one call of 4294967295 bytes and a second call of 705032705 bytes.
        const auto want = static_cast<uint32_t>(std::min(count - done, kMaxCall));
        uint32_t got = 0;
        OleCheck(m_stream->Read(out + done, want, &got));
        done += got;
        // A short read counts as the end of the stream, so done may be less than count.
        if (got < want) {
            break;
        }
    }
    return done;
}

int64_t TCvOleStream::Write(const void* buffer, int64_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const auto want = static_cast<uint32_t>(std::min(count - done, kMaxCall));
        uint32_t put = 0;
        OleCheck(m_stream->Write(in + done, want, &put));
        done += put;
        // A short write stops the loop, and the caller sees the shortfall in the returned count.
        if (put < want) {
            break;
        }
    }
    return done;
}

int64_t TCvOleStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // The TSeekOrigin values map one-to-one onto the IStream seek origins.
    uint32_t streamOrigin = STREAM_SEEK_SET;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        streamOrigin = STREAM_SEEK_SET;
        break;
    case TSeekOrigin::soCurrent:
        streamOrigin = STREAM_SEEK_CUR;
        break;
    case TSeekOrigin::soEnd:
        streamOrigin = STREAM_SEEK_END;
        break;
    }
    uint64_t position = 0;
    OleCheck(m_stream->Seek(offset, streamOrigin, &position));
    return static_cast<int64_t>(position);
}

void TCvOleStream::SetSize(int64_t newSize)
{
    // A negative size cannot be converted to the unsigned IStream size, so it is handed to
    // OleCheck as E_INVALIDARG.
    if (newSize < 0) {
        OleCheck(E_INVALIDARG);
    }
    OleCheck(m_stream->SetSize(static_cast<uint64_t>(newSize)));
}

} // namespace dav
