#pragma once

// ICvDualStream: the interface of the stream holder through which results, merged archives,
// exported files and picture data travel. Besides the raw stream it offers typed reading and
// writing at the current position (32-bit integers on the stream, little-endian), variants,
// components, nested streams and an IStream view. Hold it through TComPtr.

#include "QvClasses/ComBase.h"
#include "QvClasses/IStream.h"
#include "QvClasses/Stream.h"
#include "QvClasses/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

class TComponent;
class TCvDualStreamHolder;

class ICvDualStream : public IUnknown
{
public:
    static constexpr TGUID IID = {
            0x68A5CDAD, 0xB912, 0x4AC6, {0x95, 0x56, 0x29, 0xAD, 0xAA, 0x09, 0xF1, 0x43}};

    // "Stream write error" when not all bytes are written.
    virtual void WriteBuffer(const void* bytes, int32_t count) = 0;
    // "Stream read error" when fewer bytes are available.
    virtual void ReadBuffer(void* bytes, int32_t count) = 0;
    virtual void WriteInteger(int32_t value) = 0;
    // The length as an integer, then the bytes.
    virtual void WriteString(std::string_view value) = 0;
    virtual void WriteByte(uint8_t value) = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteDouble(double value) = 0;
    virtual void WriteInt64(int64_t value) = 0;
    // value: null/empty, or a byte array (0x2011) with lower bound 0.
    virtual void WriteByteArray(const TVariant& value) = 0;
    // A variant block (0xFF and a value record); the stream ends after the block.
    virtual TStream& WriteVariant(const TVariant& value) = 0;
    // The other holder's size and whole content; other's position is 0 afterwards.
    virtual void WriteStream(ICvDualStream* other) = 0;
    virtual void WriteComponent(TComponent& component) = 0;
    virtual int32_t ReadInteger() = 0;
    virtual std::string ReadString() = 0;
    // The class name of the component record at the position, which is kept.
    virtual std::string PeekClassName() = 0;
    virtual TComponent* ReadNewComponent(TComponent* owner) = 0;
    // True only for the byte 1.
    virtual bool ReadBoolean() = 0;
    virtual uint8_t ReadByte() = 0;
    virtual double ReadDouble() = 0;
    virtual int64_t ReadInt64() = 0;
    // A stream written by WriteStream, into dest or (dest null) a new temporary-file holder,
    // positioned at 0. Null when a new holder would be empty and nilIfEmpty is set.
    virtual TComPtr<ICvDualStream> ReadStream(ICvDualStream* dest, bool nilIfEmpty) = 0;
    // Null for a stored length of 0 or less.
    virtual TVariant ReadByteArray() = 0;
    virtual TVariant ReadVariant() = 0;
    // Reads one component record into component (null: created from the record's class).
    virtual TComponent* ReadComponent(TComponent* component) = 0;
    virtual TCvDualStreamHolder* AsDualStream() = 0;
    // The holder's own stream; it stays owned by the holder.
    virtual TStream& GetStream() = 0;
    virtual bool AtEnd() = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void Clear() = 0;
    // From position 0: a boolean "is null", then (when false) a variant block.
    virtual TVariant LoadVariant() = 0;
    // The whole content as a byte array, position 0 afterwards; unassigned on any error.
    virtual TVariant GetAsByteArray() = 0;
    // The memory block of a memory-stream holder, else null.
    virtual void* GetMemory() = 0;
    virtual void LoadFromFile(const std::string& fileName) = 0;
    virtual void SaveToFile(const std::string& fileName) = 0;
    // A new IStream over this holder that keeps it alive.
    virtual TComPtr<IStream> AsIStream() = 0;

protected:
    ~ICvDualStream() override = default;
};

} // namespace dav
