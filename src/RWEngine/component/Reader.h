#pragma once

// TReader reads component records and property values from a stream through a read-ahead buffer;
// when a record is done it gives the unread bytes back, so the stream position is exactly behind
// the record. Every length read from the stream is checked against the bytes the stream still
// holds before anything is allocated.

#include "RWEngine/component/Persistent.h"
#include "RWEngine/component/ValueTags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TCollection;

class TReader : public TFiler
{
public:
    explicit TReader(TStream& stream, size_t bufferSize = 4096);
    // Gives unread bytes back to the stream (errors ignored: the position is undefined after a
    // failure anyway).
    ~TReader() override;

    // Reads one root record ("TPF0" + component record) into instance, or into a new object of
    // the record's class (owned by the caller) when instance is null.
    TComponent* ReadRootComponent(TComponent* instance);
    // Reads one property record (name and value) into instance.
    void ReadProperty(TPersistent& instance);

    // Values, for define-properties hooks.
    TValueType ReadValue();
    TValueType NextValue();
    void CheckValue(TValueType expected);
    int64_t ReadInteger();
    std::string ReadString();
    std::string ReadIdent();
    bool ReadBoolean();
    double ReadFloat();

    void ReadListBegin() { CheckValue(TValueType::TagList); }

    void ReadListEnd() { CheckValue(TValueType::TagNull); }

    bool EndOfList() { return NextValue() == TValueType::TagNull; }

    void SkipValue();
    // Raw bytes without tag.
    void Read(void* buffer, size_t count);
    uint8_t ReadByte();
    uint32_t ReadU32();
    std::string ReadStr(); // short string
    // count bytes, checked against what the stream holds first.
    std::string ReadBytes(int64_t count);

    // Bytes left in the stream from the reader's position.
    int64_t BytesRemaining() const { return m_size - m_position; }

    // Checks that count bytes are left; "Stream read error" otherwise.
    void CheckAvailable(int64_t count) const;

    // Gives the unread read-ahead back to the stream.
    void FlushBuffer();

    void DefineProperty(
            std::string_view name,
            const TReadProc& read,
            const TWriteProc& write,
            bool hasData) override;
    void DefineBinaryProperty(
            std::string_view name,
            const TStreamProc& read,
            const TStreamProc& write,
            bool hasData) override;

private:
    TComponent* ReadComponentRecord(TComponent* instance, TComponent* root, int depth);
    void ReadPropValue(TPersistent& instance, const TPropInfo& property);
    void ReadCollection(TCollection& collection);
    void SkipValue(int depth);
    [[noreturn]] static void InvalidValue();

    TStream& m_stream;
    std::vector<char> m_buffer;
    size_t m_bufferPos = 0;
    size_t m_bufferEnd = 0;
    int64_t m_position = 0; // logical position in the stream
    int64_t m_size = 0;
    std::string_view m_definedName;
    bool m_definedMatched = false;
    std::vector<TComponent*> m_created;
    std::vector<TComponent*> m_completed;
};

// The reader offered to the result model: a smaller read-ahead, and ReadProperty.
class TrwReader : public TReader
{
public:
    explicit TrwReader(TStream& stream)
        : TReader(stream, 1024)
    {}
};

} // namespace dav
