/*
 * Wraps one owned TStream (heap memory, temporary file, named file or IStream) and serves
 * ICvDualStream over it. Plain values go through the stream's fixed-width helpers, while strings,
 * byte arrays and nested streams are written as an int32 count followed by the bytes. Readers
 * check the stored counts against the bytes left before they size anything. Most calls work at the
 * current position; LoadVariant, GetAsByteArray and the whole-stream copies behind file load and
 * save start at 0. DualStreamsEqual compares two holders byte by byte.
 */
#include "QvClasses/DualStreamHolder.h"

#include "QvClasses/ComponentStreaming.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/HeapMemoryStream.h"
#include "QvClasses/OleStream.h"
#include "QvClasses/ReplacingFile.h"
#include "QvClasses/StreamAdapter.h"
#include "QvClasses/StreamTempFolder.h"
#include "QvClasses/VariantStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace dav {

namespace {

// Buffer size for copying between two streams when neither is a memory stream.
constexpr int64_t kCopyChunk = 65536;
// Size of each of the two buffers DualStreamsEqual uses for streams that are not both in memory.
constexpr int64_t kCompareChunk = 524288;

// Stored lengths are int32, so a negative size or one above 2^31-1 (a 3 GB stream, say) throws
// rather than being truncated.
int32_t CheckedLength(int64_t size)
{
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
        throw EWriteError("Stream write error");
    }
    return static_cast<int32_t>(size);
}

} // namespace

// The target is sized first, so a memory target already holds size bytes that can be read straight
// into. A memory source is written from its block without being read, so its position does not
// matter. Both streams end at position 0.
void CopyWholeStream(TStream& source, TStream& target)
{
    const int64_t size = source.GetSize();
    target.SetSize(size);
    target.SetPosition(0);
    if (size > 0) {
        auto* sourceMemory = dynamic_cast<TMemoryStream*>(&source);
        auto* targetMemory = dynamic_cast<TMemoryStream*>(&target);
        if (sourceMemory != nullptr) {
            target.WriteBuffer(sourceMemory->Memory(), size);
        } else if (targetMemory != nullptr) {
            source.SetPosition(0);
            source.ReadBuffer(targetMemory->Memory(), size);
        } else {
            source.SetPosition(0);
            // The buffer is never larger than the stream: 100000 bytes give a 65536-byte buffer
            // and two passes of 65536 and 34464.
            std::vector<char> buffer(static_cast<size_t>(std::min(size, kCopyChunk)));
            for (int64_t done = 0; done < size;) {
                const int64_t n = std::min(size - done, kCopyChunk);
                source.ReadBuffer(buffer.data(), n);
                target.WriteBuffer(buffer.data(), n);
                done += n;
            }
        }
    }
    target.SetPosition(0);
    source.SetPosition(0);
}

// inMemory chooses a heap memory stream; otherwise a new file is created in the stream temp folder
// under the next temporary name.
TComPtr<ICvDualStream> TCvDualStreamHolder::Create(bool inMemory)
{
    if (inMemory) {
        return new TCvDualStreamHolder(std::make_unique<TCvHeapMemoryStream>());
    }
    const std::string name = StreamTempFolder() + NextStreamTempFileName();
    return new TCvDualStreamHolder(std::make_unique<TCvUniqueFileStream>(name, true, true));
}

// Both kinds of stream open the file with fmCreate; autoDelete only chooses TAutoDeleteFileStream
// over TCvFileStream.
TComPtr<ICvDualStream> TCvDualStreamHolder::CreateForFile(
        const std::string& fileName, bool autoDelete)
{
    if (autoDelete) {
        return new TCvDualStreamHolder(std::make_unique<TAutoDeleteFileStream>(fileName, fmCreate));
    }
    return new TCvDualStreamHolder(std::make_unique<TCvFileStream>(fileName, fmCreate));
}

TComPtr<ICvDualStream> TCvDualStreamHolder::CreateForIStream(TComPtr<IStream> stream)
{
    return new TCvDualStreamHolder(std::make_unique<TCvOleStream>(std::move(stream)));
}

// Refusing a null stream here lets every other member dereference m_stream without a check.
TCvDualStreamHolder::TCvDualStreamHolder(std::unique_ptr<TStream> stream)
    : m_stream(std::move(stream))
{
    if (!m_stream) {
        throw EStreamError("No stream given");
    }
}

TCvDualStreamHolder::~TCvDualStreamHolder() = default;

// Clamped to 0 when the position lies beyond the end.
int64_t TCvDualStreamHolder::BytesLeft()
{
    return std::max<int64_t>(m_stream->GetSize() - m_stream->GetPosition(), 0);
}

// A negative count throws before it reaches the stream.
void TCvDualStreamHolder::WriteBuffer(const void* bytes, int32_t count)
{
    if (count < 0) {
        throw EWriteError("Stream write error");
    }
    m_stream->WriteBuffer(bytes, count);
}

void TCvDualStreamHolder::ReadBuffer(void* bytes, int32_t count)
{
    if (count < 0) {
        throw EReadError("Stream read error");
    }
    m_stream->ReadBuffer(bytes, count);
}

void TCvDualStreamHolder::WriteInteger(int32_t value)
{
    m_stream->WriteI32(value);
}

// "abc" writes the count 3 and then the three bytes; an empty string writes only the count 0.
void TCvDualStreamHolder::WriteString(std::string_view value)
{
    const int32_t length = CheckedLength(static_cast<int64_t>(value.size()));
    WriteInteger(length);
    if (length > 0) {
        m_stream->WriteBuffer(value.data(), length);
    }
}

void TCvDualStreamHolder::WriteByte(uint8_t value)
{
    m_stream->WriteU8(value);
}

void TCvDualStreamHolder::WriteBoolean(bool value)
{
    WriteByte(value ? 1 : 0);
}

// Stores the raw IEEE bits as an int64, so ReadDouble gives back exactly the same value.
void TCvDualStreamHolder::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    m_stream->WriteI64(static_cast<int64_t>(bits));
}

void TCvDualStreamHolder::WriteInt64(int64_t value)
{
    m_stream->WriteI64(value);
}

// Null and empty both write count 0, which ReadByteArray reads back as Null. The count written is
// the smaller of the first dimension's element count and the data size.
void TCvDualStreamHolder::WriteByteArray(const TVariant& value)
{
    if (value.IsEmpty() || value.IsNull()) {
        WriteInteger(0);
        return;
    }
    if (value.VarType() != (varArray | varByte)) {
        throw Exception("Should be Vararray of Bytes");
    }
    if (value.LowBound(1) != 0) {
        throw EAssertionFailed(std::to_string(value.LowBound(1)));
    }
    // The first dimension's elements; an array of bytes normally has just that one.
    const std::vector<uint8_t>& data = value.ArrayData();
    const int32_t count = CheckedLength(
            std::min<int64_t>(value.Bounds()[0].ElementCount, static_cast<int64_t>(data.size())));
    WriteInteger(count);
    m_stream->WriteBuffer(data.data(), count);
}

TStream& TCvDualStreamHolder::WriteVariant(const TVariant& value)
{
    WriteVariantBlock(*m_stream, value);
    return *m_stream;
}

// A null holder writes count 0, which reads back as an empty stream. The other holder's stream is
// read from 0 and then left at 0.
void TCvDualStreamHolder::WriteStream(ICvDualStream* other)
{
    if (other == nullptr) {
        WriteInteger(0);
        return;
    }
    TStream& source = other->GetStream();
    const int32_t size = CheckedLength(source.GetSize());
    if (other == static_cast<ICvDualStream*>(this)) {
        // Writing a holder into itself: take the content before it changes.
        std::vector<char> content(static_cast<size_t>(size));
        const int64_t position = m_stream->GetPosition();
        m_stream->SetPosition(0);
        m_stream->ReadBuffer(content.data(), size);
        m_stream->SetPosition(position);
        WriteInteger(size);
        m_stream->WriteBuffer(content.data(), size);
        return;
    }
    WriteInteger(size);
    source.SetPosition(0);
    if (size > 0) {
        // CopyFrom reads size bytes from source's current position, which was just set to 0.
        m_stream->CopyFrom(source, size);
    }
    source.SetPosition(0);
}

void TCvDualStreamHolder::WriteComponent(TComponent& component)
{
    ComponentStreaming().WriteComponent(*m_stream, component);
}

int32_t TCvDualStreamHolder::ReadInteger()
{
    return m_stream->ReadI32();
}

// A zero or negative stored length gives an empty string and nothing more is read.
std::string TCvDualStreamHolder::ReadString()
{
    const int32_t length = ReadInteger();
    if (length <= 0) {
        return {};
    }
    return m_stream->ReadBytes(length);
}

// Skips the 4 signature bytes, then reads a name of at most 255 bytes after its one-byte length.
// The keeper puts the position back on return, including when a read throws.
std::string TCvDualStreamHolder::PeekClassName()
{
    TPositionKeeper keeper(*m_stream);
    uint8_t signature[4];
    m_stream->ReadBuffer(signature, 4);
    const uint8_t length = m_stream->ReadU8();
    return m_stream->ReadBytes(length);
}

TComponent* TCvDualStreamHolder::ReadNewComponent(TComponent* owner)
{
    return ComponentStreaming().ReadNewComponent(*m_stream, owner);
}

// Only byte 1 counts as true, so 2 reads as false.
bool TCvDualStreamHolder::ReadBoolean()
{
    return ReadByte() == 1;
}

uint8_t TCvDualStreamHolder::ReadByte()
{
    return m_stream->ReadU8();
}

double TCvDualStreamHolder::ReadDouble()
{
    const auto bits = static_cast<uint64_t>(m_stream->ReadI64());
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int64_t TCvDualStreamHolder::ReadInt64()
{
    return m_stream->ReadI64();
}

// If 10 bytes are stored but only 4 remain, this throws before any target is created or resized. A
// given dest has its whole content replaced and is returned.
TComPtr<ICvDualStream> TCvDualStreamHolder::ReadStream(ICvDualStream* dest, bool nilIfEmpty)
{
    const int32_t size = ReadInteger();
    // The length comes from the data: never size a target beyond what the stream holds.
    if (size < 0 || size > BytesLeft()) {
        throw EReadError("Stream read error");
    }
    if (dest == nullptr && size == 0 && nilIfEmpty) {
        return {};
    }
    TComPtr<ICvDualStream> target = dest != nullptr ? TComPtr<ICvDualStream>(dest) : Create(false);
    TStream& targetStream = target->GetStream();
    targetStream.SetSize(size);
    targetStream.SetPosition(0);
    if (size > 0) {
        targetStream.CopyFrom(*m_stream, size);
    }
    targetStream.SetPosition(0);
    return target;
}

// A count of 0 or less gives Null without checking what follows; otherwise an array with bounds
// 0..count-1 is filled from the stream.
TVariant TCvDualStreamHolder::ReadByteArray()
{
    const int32_t count = ReadInteger();
    if (count <= 0) {
        return TVariant::Null();
    }
    if (count > BytesLeft()) {
        throw EReadError("Stream read error");
    }
    TVariant value = TVariant::CreateArray({{0, count}}, varByte);
    m_stream->ReadBuffer(value.ArrayData().data(), count);
    return value;
}

TVariant TCvDualStreamHolder::ReadVariant()
{
    return ReadVariantBlock(*m_stream);
}

TComponent* TCvDualStreamHolder::ReadComponent(TComponent* component)
{
    return ComponentStreaming().ReadComponent(*m_stream, component);
}

TCvDualStreamHolder* TCvDualStreamHolder::AsDualStream()
{
    return this;
}

TStream& TCvDualStreamHolder::GetStream()
{
    return *m_stream;
}

// True only when the position is exactly at the size; a position beyond the end gives false.
bool TCvDualStreamHolder::AtEnd()
{
    return m_stream->GetPosition() == m_stream->GetSize();
}

int64_t TCvDualStreamHolder::GetSize()
{
    return m_stream->GetSize();
}

void TCvDualStreamHolder::SetSize(int64_t size)
{
    m_stream->SetSize(size);
}

int64_t TCvDualStreamHolder::GetPosition()
{
    return m_stream->GetPosition();
}

void TCvDualStreamHolder::SetPosition(int64_t position)
{
    m_stream->SetPosition(position);
}

int64_t TCvDualStreamHolder::Seek(int64_t offset, TSeekOrigin origin)
{
    return m_stream->Seek(offset, origin);
}

void TCvDualStreamHolder::Clear()
{
    SetSize(0);
}

// The leading boolean is "is null": byte 1 gives Null and skips the variant block.
TVariant TCvDualStreamHolder::LoadVariant()
{
    SetPosition(0);
    if (ReadBoolean()) {
        return TVariant::Null();
    }
    return ReadVariant();
}

// Sizes above int32 max and any exception during the read both give an unassigned variant. After
// such an exception the position is not reset.
TVariant TCvDualStreamHolder::GetAsByteArray()
{
    try {
        SetPosition(0);
        const int64_t size = GetSize();
        if (size > std::numeric_limits<int32_t>::max()) {
            return {};
        }
        TVariant value = TVariant::CreateArray({{0, static_cast<int32_t>(size)}}, varByte);
        m_stream->ReadBuffer(value.ArrayData().data(), size);
        SetPosition(0);
        return value;
    } catch (...) {
        return {};
    }
}

// Only streams that are TMemoryStream or derived from it expose a block; file and IStream holders
// give null.
void* TCvDualStreamHolder::GetMemory()
{
    auto* memory = dynamic_cast<TMemoryStream*>(m_stream.get());
    return memory != nullptr ? memory->Memory() : nullptr;
}

// The file is opened for reading with others denied write access; its content replaces the
// holder's and leaves it at position 0.
void TCvDualStreamHolder::LoadFromFile(const std::string& fileName)
{
    TCvFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    CopyWholeStream(file, *m_stream);
}

void TCvDualStreamHolder::SaveToFile(const std::string& fileName)
{
    // A save that fails leaves an existing file as it was and no half-written one.
    TReplacingFile file(fileName);
    // Commit runs only after the whole copy succeeded, so an exception here leaves the target file
    // untouched.
    CopyWholeStream(*m_stream, file.Stream());
    file.Commit();
}

// The adapter is built on this holder.
TComPtr<IStream> TCvDualStreamHolder::AsIStream()
{
    return new TCvStreamAdapter(this);
}

// Two nulls are equal and one null is unequal. Different sizes are unequal without reading
// anything. Two memory blocks are compared directly. Otherwise both streams are read from 0 in
// chunks and their positions are restored when the function ends.
bool DualStreamsEqual(ICvDualStream* a, ICvDualStream* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    const int64_t size = a->GetSize();
    if (size != b->GetSize()) {
        return false;
    }
    const void* memoryA = a->GetMemory();
    const void* memoryB = b->GetMemory();
    if (memoryA != nullptr && memoryB != nullptr) {
        return size == 0 || std::memcmp(memoryA, memoryB, static_cast<size_t>(size)) == 0;
    }
    if (size == 0) {
        return true;
    }
    TStream& streamA = a->GetStream();
    TStream& streamB = b->GetStream();
    TPositionKeeper keepA(streamA);
    TPositionKeeper keepB(streamB);
    streamA.SetPosition(0);
    streamB.SetPosition(0);
    const int64_t chunk = std::min(size, kCompareChunk);
    std::vector<char> bufferA(static_cast<size_t>(chunk));
    std::vector<char> bufferB(static_cast<size_t>(chunk));
    for (int64_t done = 0; done < size;) {
        const int64_t gotA = streamA.Read(bufferA.data(), chunk);
        const int64_t gotB = streamB.Read(bufferB.data(), chunk);
        // Sizes are equal, so both reads must return the same count above 0. A short or failed
        // read throws rather than letting a partial chunk decide the result.
        if (gotA != gotB || gotA <= 0) {
            throw EAssertionFailed("Assertion failed: unequal reads while comparing streams");
        }
        if (std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(gotA)) != 0) {
            return false;
        }
        done += gotA;
    }
    return true;
}

} // namespace dav
