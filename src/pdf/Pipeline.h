#pragma once

// Byte pipelines of the PDF writer. A stage receives bytes through Write and passes its output
// to the next stage; Finish flushes what the stage still holds and then finishes the next stage.
// A stage never owns its successor: the caller keeps every stage alive until Finish returns.
// After Finish a stage accepts no more data.

#include "pdf/RC4.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

class TStream;

class TPipeline
{
public:
    explicit TPipeline(TPipeline* next)
        : m_next(next)
    {}

    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;
    virtual ~TPipeline() = default;

    virtual void Write(const uint8_t* data, size_t size) = 0;
    virtual void Finish();

    void Write(std::string_view bytes)
    {
        Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

protected:
    TPipeline* Next() const { return m_next; }

private:
    TPipeline* m_next;
};

// End stage: appends to a string.
class TPlString : public TPipeline
{
public:
    explicit TPlString(std::string& target)
        : TPipeline(nullptr)
        , m_target(target)
    {}

    using TPipeline::Write;
    void Write(const uint8_t* data, size_t size) override;

private:
    std::string& m_target;
};

// End stage: writes to a stream ("EWriteError" from the stream on a short write).
class TPlStream : public TPipeline
{
public:
    explicit TPlStream(TStream& target)
        : TPipeline(nullptr)
        , m_target(target)
    {}

    using TPipeline::Write;
    void Write(const uint8_t* data, size_t size) override;

private:
    TStream& m_target;
};

// Counts the bytes that pass through.
class TPlCount : public TPipeline
{
public:
    using TPipeline::TPipeline;
    using TPipeline::Write;
    void Write(const uint8_t* data, size_t size) override;

    uint64_t Count() const { return m_count; }

private:
    uint64_t m_count = 0;
};

// zlib-format deflate at the default level ("Compression error" on a zlib failure).
class TPlFlate : public TPipeline
{
public:
    explicit TPlFlate(TPipeline* next);
    ~TPlFlate() override;
    using TPipeline::Write;
    void Write(const uint8_t* data, size_t size) override;
    void Finish() override;

private:
    void Run(const uint8_t* data, size_t size, int flush);
    struct TState;
    TState* m_state;
    bool m_finished = false;
};

// RC4 encryption with a key fixed at construction.
class TPlRC4 : public TPipeline
{
public:
    TPlRC4(TPipeline* next, std::string_view key);
    using TPipeline::Write;
    void Write(const uint8_t* data, size_t size) override;

private:
    TRC4 m_rc4;
};

// Convenience: deflate a whole buffer (zlib format, default level).
std::string Deflate(std::string_view data);
// Inverse, for tests and checks; throws "Compression error" on bad data.
std::string Inflate(std::string_view data);

} // namespace dav
