/*
 * Implements the byte-pipeline stages: end stages that append to a string or write to a stream, a
 * byte counter, a zlib deflate stage and an RC4 stage, each passing its output on through Next().
 * Data only moves forward, through Write. Finish runs down the chain: each stage first empties
 * what it holds, then calls the base Finish, which finishes the next stage. Deflate builds a
 * two-stage chain (flate into string) to compress one buffer. Inflate uses zlib directly, outside
 * the pipeline classes.
 */
#include "pdf/Pipeline.h"

#include "QvClasses/Stream.h"
#include "pdf/PDFException.h"

#include <zlib.h>

namespace dav {

// End stages have no next stage, so the chain of Finish calls stops at them.
void TPipeline::Finish()
{
    if (m_next != nullptr) {
        m_next->Finish();
    }
}

void TPlString::Write(const uint8_t* data, size_t size)
{
    m_target.append(reinterpret_cast<const char*>(data), size);
}

void TPlStream::Write(const uint8_t* data, size_t size)
{
    m_target.WriteBuffer(data, static_cast<int64_t>(size));
}

void TPlCount::Write(const uint8_t* data, size_t size)
{
    // The count grows even without a next stage, so a counter can also end a chain as a plain byte
    // meter.
    m_count += size;
    if (Next() != nullptr) {
        Next()->Write(data, size);
    }
}

// Keeping the zlib stream behind a pointer lets the header declare TState without including zlib.
struct TPlFlate::TState
{
    z_stream z{};
};

TPlFlate::TPlFlate(TPipeline* next)
    : TPipeline(next)
    , m_state(new TState)
{
    if (deflateInit(&m_state->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        // A throwing constructor never runs the destructor, so the state is freed here before the
        // throw.
        delete m_state;
        throw TPDFException("Compression error");
    }
}

TPlFlate::~TPlFlate()
{
    deflateEnd(&m_state->z);
    delete m_state;
}

void TPlFlate::Run(const uint8_t* data, size_t size, int flush)
{
    // Output goes through this fixed buffer and is forwarded whenever deflate produced any bytes.
    uint8_t buffer[16384];
    z_stream& z = m_state->z;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) {
            throw TPDFException("Compression error");
        }
        const size_t produced = sizeof buffer - z.avail_out;
        if (produced > 0 && Next() != nullptr) {
            Next()->Write(buffer, produced);
        }
        // Without Z_FINISH, the input is used up once avail_in is 0 and deflate left room in the
        // buffer; a full buffer may mean more output is pending. With Z_FINISH the loop runs until
        // zlib reports the end of the stream.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) {
            break;
        }
    }
}

void TPlFlate::Write(const uint8_t* data, size_t size)
{
    // zlib takes 32-bit counts: feed large buffers in slices.
    constexpr size_t slice = 1u << 30;
    while (size > 0) {
        const size_t n = size < slice ? size : slice;
        Run(data, n, Z_NO_FLUSH);
        data += n;
        size -= n;
    }
}

void TPlFlate::Finish()
{
    // The flag makes a second Finish skip the Z_FINISH run, so the zlib trailer is written once,
    // while the call is still forwarded to the next stage.
    if (!m_finished) {
        m_finished = true;
        Run(nullptr, 0, Z_FINISH);
    }
    TPipeline::Finish();
}

TPlRC4::TPlRC4(TPipeline* next, std::string_view key)
    : TPipeline(next)
    , m_rc4(key)
{}

void TPlRC4::Write(const uint8_t* data, size_t size)
{
    // The key stream continues across chunks and across calls because m_rc4 keeps its state, so
    // splitting the data never changes the output.
    uint8_t buffer[4096];
    while (size > 0) {
        const size_t n = size < sizeof buffer ? size : sizeof buffer;
        m_rc4.Process(data, buffer, n);
        if (Next() != nullptr) {
            Next()->Write(buffer, n);
        }
        data += n;
        size -= n;
    }
}

std::string Deflate(std::string_view data)
{
    std::string out;
    TPlString sink(out);
    // The flate stage is destroyed before the sink because it is declared after it. By then Finish
    // has already emptied it into out.
    TPlFlate flate(&sink);
    flate.Write(data);
    flate.Finish();
    return out;
}

std::string Inflate(std::string_view data)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        throw TPDFException("Compression error");
    }
    std::string out;
    uint8_t buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Decompresses one whole zlib stream. The loop runs until zlib reports Z_STREAM_END, appending
    // each buffer's output.
    while (rc != Z_STREAM_END) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw TPDFException("Compression error");
        }
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
        // All input consumed, room left in the buffer, and still no stream end means the data is
        // truncated. This is reported as a compression error.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw TPDFException("Compression error");
        }
    }
    inflateEnd(&z);
    return out;
}

} // namespace dav
