/*
 * Serialises a component tree into the component-stream encoding through a write buffer that
 * reaches the stream on FlushBuffer, on overflow or in the destructor. A root record is the
 * signature followed by a component record: class name, component name, the property list, a null
 * tag, the child records and another null tag. Properties come from the class description, minus
 * those the stored rule or default value excludes, then from the DefineProperties hook. Nested
 * objects become dotted names through m_propPath, and multi-byte numbers are written
 * little-endian.
 */
#include "RWEngine/component/Writer.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Stream.h"
#include "RWEngine/component/Extended.h"

#include <algorithm>
#include <cstring>

namespace dav {

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Ordinal kinds count as default only when a Default is declared and equal, so a property without
// one is always written. Strings are default when empty, floats when exactly 0.0, and objects when
// null.
bool IsDefault(TPersistent& instance, const TPropInfo& property)
{
    switch (property.Kind) {
    case TPropKind::Integer:
    case TPropKind::Enumeration:
    case TPropKind::Boolean:
    case TPropKind::Set:
        return property.Default && property.GetOrd(instance) == *property.Default;
    case TPropKind::String:
        return property.GetStr(instance).empty();
    case TPropKind::Float:
    case TPropKind::DateTime:
        return property.GetFloat(instance) == 0.0;
    case TPropKind::Object:
        return property.GetObject(instance) == nullptr;
    case TPropKind::ObjectRef:
        return true; // only empty references exist in the result model
    }
    return false;
}

} // namespace

TWriter::TWriter(TStream& stream, size_t bufferSize)
    : m_stream(stream)
    , m_buffer(bufferSize)
{}

TWriter::~TWriter()
{
    // A destructor must not throw, so flush errors are dropped here.
    try {
        FlushBuffer();
    } catch (...) { // NOLINT(bugprone-empty-catch): callers that care call FlushBuffer themselves
    }
}

void TWriter::FlushBuffer()
{
    if (m_count > 0) {
        const size_t count = m_count;
        // The count is cleared before the write, so after a failed write the destructor does not
        // send the same bytes again.
        m_count = 0;
        m_stream.WriteBuffer(m_buffer.data(), static_cast<int64_t>(count));
    }
}

void TWriter::Write(const void* buffer, size_t count)
{
    if (count == 0) {
        return; // an empty page's placements: buffer may be null
    }
    const auto* in = static_cast<const char*>(buffer);
    // With a 4096-byte buffer holding 4000 bytes, 200 more bytes flush the 4000 and are then
    // buffered. 5000 bytes flush and go straight to the stream, as does a block of exactly the
    // buffer size.
    if (count > m_buffer.size() - m_count) {
        FlushBuffer();
        if (count >= m_buffer.size()) {
            m_stream.WriteBuffer(in, static_cast<int64_t>(count));
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_count, in, count);
    m_count += count;
}

void TWriter::WriteU32(uint32_t value)
{
    const uint8_t b[4] = {
            static_cast<uint8_t>(value),
            static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
    Write(b, 4);
}

void TWriter::WriteValue(TValueType value)
{
    const auto b = static_cast<uint8_t>(value);
    Write(&b, 1);
}

void TWriter::WriteInteger(int64_t value)
{
    // The smallest tag that holds the value is chosen: -1 is TagInt8 FF, 200 is TagInt16 C8 00,
    // and 70000 is TagInt32.
    if (value >= -128 && value <= 127) {
        WriteValue(TValueType::TagInt8);
        const auto b = static_cast<uint8_t>(value);
        Write(&b, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(TValueType::TagInt16);
        const auto v = static_cast<uint16_t>(value);
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Write(b, 2);
    } else {
        WriteValue(TValueType::TagInt32);
        WriteU32(static_cast<uint32_t>(value));
    }
}

void TWriter::WriteStr(std::string_view value)
{
    const auto length = static_cast<uint8_t>(std::min<size_t>(value.size(), 255));
    Write(&length, 1);
    Write(value.data(), length);
}

void TWriter::WriteAsciiString(const std::string& value)
{
    // Up to 255 bytes fit a short string; longer text takes TagLongString with a 4-byte length.
    if (value.size() < 256) {
        WriteValue(TValueType::TagString);
        WriteStr(value);
    } else {
        WriteValue(TValueType::TagLongString);
        WriteU32(static_cast<uint32_t>(value.size()));
        Write(value.data(), value.size());
    }
}

void TWriter::WriteString(const std::string& value)
{
    // Non-ASCII text is converted from the ANSI code page and stored as UTF-8 with a 4-byte byte
    // count.
    if (IsAscii(value)) {
        WriteAsciiString(value);
        return;
    }
    const std::string utf8 = AnsiToUtf8(value);
    WriteValue(TValueType::TagUtf8String);
    WriteU32(static_cast<uint32_t>(utf8.size()));
    Write(utf8.data(), utf8.size());
}

void TWriter::WritePropertyString(const std::string& value)
{
    const std::u16string text = AnsiToUtf16(value);
    // If every UTF-16 unit is ASCII, the original bytes are written as a plain string.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        WriteAsciiString(value);
        return;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    // UTF-8 is used only when it is shorter than the wide form's 2 bytes per unit. "éab" is 4
    // UTF-8 bytes against 6 and stays UTF-8, while three Cyrillic letters are 6 against 6 and go
    // wide.
    if (utf8.size() < 2 * text.size()) {
        WriteValue(TValueType::TagUtf8String);
        WriteU32(static_cast<uint32_t>(utf8.size()));
        Write(utf8.data(), utf8.size());
        return;
    }
    WriteValue(TValueType::TagWideString);
    // The wide form stores the unit count, not the byte count, then each unit low byte first.
    WriteU32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
        const uint8_t b[2] = {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)};
        Write(b, 2);
    }
}

void TWriter::WriteIdent(std::string_view ident)
{
    WriteValue(TValueType::TagIdent);
    WriteStr(ident);
}

void TWriter::WriteBoolean(bool value)
{
    WriteValue(value ? TValueType::TagTrue : TValueType::TagFalse);
}

void TWriter::WriteFloat(double value)
{
    WriteValue(TValueType::TagExtended);
    const auto bytes = DoubleToExtended(value);
    Write(bytes.data(), bytes.size());
}

void TWriter::WritePropName(std::string_view name)
{
    if (m_propPath.empty()) {
        WriteStr(name);
    } else {
        // Inside a nested object the prefix holds "Name." for each level, so Font's Size is
        // written as "Font.Size"; the whole dotted name shares WriteStr's one-byte length.
        WriteStr(m_propPath + std::string(name));
    }
}

void TWriter::WriteRootComponent(TComponent& root)
{
    Write(kFilerSignature, sizeof(kFilerSignature));
    WriteComponentRecord(root);
    FlushBuffer();
}

void TWriter::WriteComponentRecord(TComponent& component)
{
    WriteStr(component.ClassName());
    WriteStr(component.Name());
    WriteProperties(component);
    WriteListEnd();
    component.GetChildren([this](TComponent& child) { WriteComponentRecord(child); });
    WriteListEnd();
}

void TWriter::WriteProperties(TPersistent& instance)
{
    for (const TPropInfo& property : instance.ClassInfo().Properties()) {
        if (property.Stored == TStoredRule::Never
            || (property.Stored == TStoredRule::Predicate && !property.IsStored(instance))
            || IsDefault(instance, property)) {
            continue;
        }
        WriteProperty(instance, property);
    }
    // Custom properties follow the described ones in the same list and under the same name prefix.
    instance.DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent& instance, const TPropInfo& property)
{
    switch (property.Kind) {
    case TPropKind::Integer: {
        const int64_t value = property.GetOrd(instance);
        WritePropName(property.Name);
        if (const auto ident = IntToIdent(property.Idents, value)) {
            WriteIdent(*ident);
        } else {
            WriteInteger(value);
        }
        return;
    }
    case TPropKind::Enumeration: {
        const int64_t value = property.GetOrd(instance);
        WritePropName(property.Name);
        if (value >= 0 && static_cast<size_t>(value) < property.Members.size()) {
            WriteIdent(property.Members[static_cast<size_t>(value)]);
        } else {
            WriteInteger(value);
        }
        return;
    }
    case TPropKind::Boolean:
        WritePropName(property.Name);
        WriteBoolean(property.GetOrd(instance) != 0);
        return;
    case TPropKind::Set: {
        const int64_t bits = property.GetOrd(instance);
        WritePropName(property.Name);
        WriteValue(TValueType::TagSet);
        // Bit i selects member i, up to 32 members. With members {A, B, C} and bits 0b101, the set
        // is "A", "C" and an empty name that ends it.
        for (size_t i = 0; i < property.Members.size() && i < 32; ++i) {
            if ((bits >> i) & 1) {
                WriteStr(property.Members[i]);
            }
        }
        WriteStr("");
        return;
    }
    case TPropKind::String:
        WritePropName(property.Name);
        WritePropertyString(property.GetStr(instance));
        return;
    case TPropKind::Float:
    case TPropKind::DateTime:
        WritePropName(property.Name);
        WriteFloat(property.GetFloat(instance));
        return;
    case TPropKind::Object: {
        TPersistent* object = property.GetObject(instance);
        if (auto* collection = dynamic_cast<TCollection*>(object)) {
            WritePropName(property.Name);
            WriteCollection(*collection);
            return;
        }
        // The prefix is restored afterwards, so later sibling properties are written without it.
        const std::string saved = m_propPath;
        m_propPath += std::string(property.Name) + ".";
        WriteProperties(*object);
        m_propPath = saved;
        return;
    }
    case TPropKind::ObjectRef:
        WritePropName(property.Name);
        WriteValue(TValueType::TagNil);
        return;
    }
}

void TWriter::WriteCollection(TCollection& collection)
{
    WriteValue(TValueType::TagCollection);
    const std::string saved = m_propPath;
    // Item properties are unprefixed inside each item list. Every item is a list begin, its
    // properties and a null tag, and a final null tag ends the collection.
    m_propPath.clear();
    for (size_t i = 0; i < collection.Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection.Item(i));
        WriteListEnd();
    }
    m_propPath = saved;
    WriteListEnd();
}

void TWriter::DefineProperty(
        std::string_view name, const TReadProc&, const TWriteProc& write, bool hasData)
{
    // Nothing is written, not even the name, when there is no data or no writer callback; the
    // callback writes the value after the name.
    if (hasData && write) {
        WritePropName(name);
        write(*this);
    }
}

void TWriter::DefineBinaryProperty(
        std::string_view name, const TStreamProc&, const TStreamProc& write, bool hasData)
{
    if (!hasData || !write) {
        return;
    }
    TMemoryStream bytes;
    // The bytes are gathered in memory first, so their count can precede them after TagBinary.
    write(bytes);
    WritePropName(name);
    WriteValue(TValueType::TagBinary);
    WriteU32(static_cast<uint32_t>(bytes.GetSize()));
    Write(bytes.Memory(), static_cast<size_t>(bytes.GetSize()));
}

} // namespace dav
