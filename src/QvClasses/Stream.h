#pragma once

// TStream: the abstract seekable byte stream every stream class of the program derives from
// (64-bit sizes and positions). Read and Write transfer at most count bytes and answer how many
// they moved; ReadBuffer and WriteBuffer insist on all of them.

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

enum class TSeekOrigin
{
    soBeginning,
    soCurrent,
    soEnd
};

class TStream
{
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    // Default: seeks to the end and back.
    virtual int64_t GetSize();
    // Default: not supported (EStreamError).
    virtual void SetSize(int64_t newSize);

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }

    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // "Stream read error" when fewer than count bytes are available.
    void ReadBuffer(void* buffer, int64_t count);
    // "Stream write error" when not all bytes are written.
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source's current position; count 0 copies the whole of source from
    // its start. Answers the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
    // Copies source from its current position to its end: nothing when it is at its end (where
    // CopyFrom with a count of 0 would copy all of it). Answers the number of bytes copied.
    int64_t CopyRest(TStream& source);

    // Little-endian helpers on top of ReadBuffer / WriteBuffer.
    uint8_t ReadU8();
    uint16_t ReadU16();
    int16_t ReadI16();
    uint32_t ReadU32();
    int32_t ReadI32();
    int64_t ReadI64();
    void WriteU8(uint8_t value);
    void WriteU16(uint16_t value);

    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }

    void WriteU32(uint32_t value);

    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }

    void WriteI64(int64_t value);

    void WriteBytes(std::string_view bytes)
    {
        WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

    // Reads exactly count bytes; the count is checked against what the stream holds first, so a
    // hostile length never drives a large allocation.
    std::string ReadBytes(int64_t count);

private:
    int64_t CopyExactly(TStream& source, int64_t count);
};

// Puts a stream back where it was when leaving a scope, also on errors.
class TPositionKeeper
{
public:
    explicit TPositionKeeper(TStream& stream)
        : m_stream(stream)
        , m_position(stream.GetPosition())
    {}

    ~TPositionKeeper()
    {
        try {
            m_stream.SetPosition(m_position);
        } catch (...) {
            // The error that is leaving already tells what went wrong.
        }
    }

    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TStream& m_stream;
    int64_t m_position;
};

} // namespace dav
