#pragma once

// TWriter writes component records and property values through a write buffer. Strings follow two
// rules: the property rule for stored string properties, the plain rule for strings a custom
// property writes.

#include "RWEngine/component/Persistent.h"
#include "RWEngine/component/ValueTags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TCollection;

class TWriter : public TFiler
{
public:
    explicit TWriter(TStream& stream, size_t bufferSize = 4096);
    // Flushes what is buffered; call FlushBuffer to see write errors.
    ~TWriter() override;

    void WriteRootComponent(TComponent& root);
    // Stored and custom properties of any persistent object, without record, signature or end.
    void WriteProperties(TPersistent& instance);

    void WriteValue(TValueType value);
    // The smallest of the three integer tags that holds value.
    void WriteInteger(int64_t value);
    // Plain rule.
    void WriteString(const std::string& value);
    // Property rule.
    void WritePropertyString(const std::string& value);
    void WriteIdent(std::string_view ident);
    void WriteBoolean(bool value);
    void WriteFloat(double value);

    void WriteListBegin() { WriteValue(TValueType::TagList); }

    void WriteListEnd() { WriteValue(TValueType::TagNull); }

    void WriteStr(std::string_view value); // short string, cut to 255 bytes
    void Write(const void* buffer, size_t count);
    void WriteU32(uint32_t value);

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
    void WriteComponentRecord(TComponent& component);
    void WriteProperty(TPersistent& instance, const TPropInfo& property);
    void WriteCollection(TCollection& collection);
    void WritePropName(std::string_view name);
    void WriteAsciiString(const std::string& value);

    TStream& m_stream;
    std::vector<char> m_buffer;
    size_t m_count = 0;
    std::string m_propPath;
};

class TrwWriter : public TWriter
{
public:
    explicit TrwWriter(TStream& stream)
        : TWriter(stream, 1024)
    {}
};

} // namespace dav
