/*
 * TStream builds its exact-count, copying and little-endian helpers on the three virtual
 * primitives Read, Write and Seek. ReadBuffer and WriteBuffer turn short transfers into
 * exceptions, and every other helper goes through them. Multi-byte values are written low byte
 * first.
 */
#include "QvClasses/Stream.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Exceptions.h"

#include <algorithm>
#include <vector>

namespace dav {

// This works for any seekable stream. The position is saved and restored, so the result is the end
// offset and the stream has not visibly moved.
int64_t TStream::GetSize()
{
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError("Stream does not support SetSize");
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A count of 0 does not call Read at all.
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // A count of 0 means the whole source, so the source is rewound first.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    return CopyExactly(source, count);
}

int64_t TStream::CopyRest(TStream& source)
{
    // If the position is beyond the end, the negative remainder is clamped to 0 and nothing is
    // copied.
    const int64_t position = source.GetPosition();
    return CopyExactly(source, std::max<int64_t>(source.GetSize() - position, 0));
}

int64_t TStream::CopyExactly(TStream& source, int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    constexpr int64_t kChunk = 64 * 1024;
    // The buffer is at most 64 KiB. For example, a count of 100000 is copied in chunks of 65536
    // and 34464 bytes.
    std::vector<char> buffer(static_cast<size_t>(std::min(count, kChunk)));
    int64_t done = 0;
    while (done < count) {
        const int64_t n = std::min(count - done, kChunk);
        // ReadBuffer and WriteBuffer throw on any shortfall, so an error can leave the target
        // holding only the chunks copied before it.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        done += n;
    }
    return done;
}

uint8_t TStream::ReadU8()
{
    uint8_t b = 0;
    ReadBuffer(&b, 1);
    return b;
}

uint16_t TStream::ReadU16()
{
    uint8_t b[2];
    ReadBuffer(b, 2);
    return TByteReader(b).U16();
}

int16_t TStream::ReadI16()
{
    // The 16 bits are reinterpreted in two's complement, so 0xFFFF gives -1.
    return static_cast<int16_t>(ReadU16());
}

uint32_t TStream::ReadU32()
{
    uint8_t b[4];
    ReadBuffer(b, 4);
    return TByteReader(b).U32();
}

int32_t TStream::ReadI32()
{
    return static_cast<int32_t>(ReadU32());
}

int64_t TStream::ReadI64()
{
    uint8_t b[8];
    ReadBuffer(b, 8);
    return TByteReader(b).I64();
}

void TStream::WriteU8(uint8_t value)
{
    WriteBuffer(&value, 1);
}

void TStream::WriteU16(uint16_t value)
{
    // The low byte comes first: 0x1234 is written as 0x34, 0x12.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBuffer(b, 2);
}

void TStream::WriteU32(uint32_t value)
{
    const uint8_t b[4] = {
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
    WriteBuffer(b, 4);
}

void TStream::WriteI64(int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    // The low 32 bits are written before the high 32 bits, which keeps the whole value
    // little-endian.
    WriteU32(static_cast<uint32_t>(v));
    WriteU32(static_cast<uint32_t>(v >> 32));
}

std::string TStream::ReadBytes(int64_t count)
{
    // The count is checked against the remaining bytes before the string is allocated. A negative
    // or oversized count throws without allocating.
    if (count < 0 || count > GetSize() - GetPosition()) {
        throw EReadError("Stream read error");
    }
    std::string bytes(static_cast<size_t>(count), '\0');
    ReadBuffer(bytes.data(), count);
    return bytes;
}

} // namespace dav
