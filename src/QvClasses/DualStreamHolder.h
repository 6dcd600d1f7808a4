#pragma once

// TCvDualStreamHolder: the reference-counted owner of one stream (heap memory, a temporary file
// deleted with the holder, a named file, or an IStream), reached through ICvDualStream. The
// last Release frees the stream and, for temporary files, deletes the file. Objects start with
// a reference count of zero: keep them in a TComPtr from the start.

#include "QvClasses/DualStream.h"

#include <memory>
#include <string>

namespace dav {

class TCvDualStreamHolder : public TInterfacedObject<ICvDualStream>
{
public:
    // inMemory: an empty TCvHeapMemoryStream. Otherwise a new temporary file in
    // StreamTempFolder named "@MM-DD-YYYY-HH-NN-ZZZ-" + a random number below 100000, with
    // "(1)", "(2)", ... added when that name exists.
    static TComPtr<ICvDualStream> Create(bool inMemory);
    // Creates fileName (emptying an existing file); autoDelete deletes it with the holder.
    static TComPtr<ICvDualStream> CreateForFile(const std::string& fileName, bool autoDelete);
    // Reads and writes stream, which stays referenced while the holder lives.
    static TComPtr<ICvDualStream> CreateForIStream(TComPtr<IStream> stream);

    // Takes ownership of stream.
    explicit TCvDualStreamHolder(std::unique_ptr<TStream> stream);

    void WriteBuffer(const void* bytes, int32_t count) override;
    void ReadBuffer(void* bytes, int32_t count) override;
    void WriteInteger(int32_t value) override;
    void WriteString(std::string_view value) override;
    void WriteByte(uint8_t value) override;
    void WriteBoolean(bool value) override;
    void WriteDouble(double value) override;
    void WriteInt64(int64_t value) override;
    void WriteByteArray(const TVariant& value) override;
    TStream& WriteVariant(const TVariant& value) override;
    void WriteStream(ICvDualStream* other) override;
    void WriteComponent(TComponent& component) override;
    int32_t ReadInteger() override;
    std::string ReadString() override;
    std::string PeekClassName() override;
    TComponent* ReadNewComponent(TComponent* owner) override;
    bool ReadBoolean() override;
    uint8_t ReadByte() override;
    double ReadDouble() override;
    int64_t ReadInt64() override;
    TComPtr<ICvDualStream> ReadStream(ICvDualStream* dest, bool nilIfEmpty) override;
    TVariant ReadByteArray() override;
    TVariant ReadVariant() override;
    TComponent* ReadComponent(TComponent* component) override;
    TCvDualStreamHolder* AsDualStream() override;
    TStream& GetStream() override;
    bool AtEnd() override;
    int64_t GetSize() override;
    void SetSize(int64_t size) override;
    int64_t GetPosition() override;
    void SetPosition(int64_t position) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void Clear() override;
    TVariant LoadVariant() override;
    TVariant GetAsByteArray() override;
    void* GetMemory() override;
    void LoadFromFile(const std::string& fileName) override;
    void SaveToFile(const std::string& fileName) override;
    TComPtr<IStream> AsIStream() override;

protected:
    ~TCvDualStreamHolder() override;

private:
    // Bytes from the position to the end.
    int64_t BytesLeft();

    std::unique_ptr<TStream> m_stream;
};

// Compares the contents of two holders (both null: equal). Positions are restored.
bool DualStreamsEqual(ICvDualStream* a, ICvDualStream* b);

// Copies the whole of source into target (target's size becomes source's); both positions are
// 0 afterwards.
void CopyWholeStream(TStream& source, TStream& target);

} // namespace dav
