/*
 * Compresses and decompresses raw deflate data with zlib, always in buffers of kChunk bytes.
 * RawDeflate feeds the source to a single deflate stream, one chunk at a time. It finishes the
 * stream when a read returns nothing, and writes every output buffer it fills to the destination.
 * TRawInflater keeps its z_stream and output buffer in a private TState, runs each written piece
 * through inflate, and passes every span it produces to the sink until the final block. RawInflate
 * drives an inflater from a stream, then calls Finish so that input missing its final block is
 * raised as corrupt.
 */
#include "RWEngine/security/RawDeflate.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"

#include <zlib.h>

#include <vector>

namespace dav {

namespace {

constexpr int kWindowBits = -15; // negative: raw deflate, 32 KB window
constexpr int kLevel = 5;        // lazy matching: good 8, lazy 16, nice 32, chain 32
constexpr int kMemLevel = 8;
constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void RaiseCorrupt()
{
    throw ErwException("Compressed data is corrupt.");
}

} // namespace

void RawDeflate(TStream& source, TStream& destination)
{
    // Value-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw EOutOfMemory("Out of memory");
    }

    // TEnd frees the deflate state on every way out, including the throws below and those from the
    // streams.
    struct TEnd
    {
        z_stream* z;

        ~TEnd() { deflateEnd(z); }
    } end{&z};

    std::vector<uint8_t> in(kChunk);
    std::vector<uint8_t> out(kChunk);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const int64_t n = source.Read(in.data(), static_cast<int64_t>(in.size()));
        // A read of zero or less ends the data: that pass runs Z_FINISH with no input, which
        // flushes what is pending plus the final block, and then stops the outer loop.
        flush = n <= 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n > 0 ? n : 0);
        // A full output buffer means deflate may have more to give, so it runs again; a partly
        // filled one means this pass's input is used up.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                throw ErwException("Compression failed.");
            }
            destination.WriteBuffer(out.data(), static_cast<int64_t>(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
}

struct TRawInflater::TState
{
    z_stream z{};
    std::vector<uint8_t> out = std::vector<uint8_t>(kChunk);
};

TRawInflater::TRawInflater(TSink sink)
    : m_state(std::make_unique<TState>())
    , m_sink(std::move(sink))
{
    if (inflateInit2(&m_state->z, kWindowBits) != Z_OK) {
        throw EOutOfMemory("Out of memory");
    }
}

TRawInflater::~TRawInflater()
{
    inflateEnd(&m_state->z);
}

void TRawInflater::Write(const uint8_t* data, size_t size)
{
    z_stream& z = m_state->z;
    while (size > 0 && !m_ended) {
        // avail_in is a uInt, so input goes in pieces of at most kChunk bytes: a 200 KB write
        // takes pieces of 64, 64, 64 and 8 KB.
        const auto piece = static_cast<uInt>(std::min<size_t>(size, kChunk));
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = piece;
        do {
            z.next_out = m_state->out.data();
            z.avail_out = static_cast<uInt>(m_state->out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible; every other failure code is
            // reported as corrupt data.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                RaiseCorrupt();
            }
            const size_t produced = m_state->out.size() - z.avail_out;
            if (produced > 0) {
                m_sink(m_state->out.data(), produced);
            }
            // Once the final block is seen, the rest of the input is dropped, and later Writes
            // return at once because m_ended is set.
            if (rc == Z_STREAM_END) {
                m_ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR && produced == 0) {
                break; // needs more input
            }
        } while (z.avail_in > 0 || z.avail_out == 0);
        data += piece;
        size -= piece;
    }
}

// A stream that is empty or stops before its final block fails here, not in Write.
void TRawInflater::Finish()
{
    if (!m_ended) {
        RaiseCorrupt();
    }
}

void RawInflate(TStream& source, TStream& destination)
{
    TRawInflater inflater([&destination](const uint8_t* data, size_t size) {
        destination.WriteBuffer(data, static_cast<int64_t>(size));
    });
    std::vector<uint8_t> in(kChunk);
    // Reading stops as soon as the final block is seen, so the source is not read past the chunk
    // that held it.
    while (!inflater.Ended()) {
        const int64_t n = source.Read(in.data(), static_cast<int64_t>(in.size()));
        if (n <= 0) {
            break;
        }
        inflater.Write(in.data(), static_cast<size_t>(n));
    }
    inflater.Finish();
}

} // namespace dav
