/*
 * Reads component records through its own buffer over a stream. Each value starts with a tag byte
 * that ReadValue consumes or NextValue peeks, and each typed reader checks the tag and the bytes
 * left before it consumes anything. ReadRootComponent checks the signature and reads one record
 * recursively. It creates objects by registered class name, sets properties by possibly dotted
 * names and calls Loaded on every object once the whole record is read; on failure it deletes what
 * it created. The reader is also the TFiler passed to DefineProperties, where it feeds the pending
 * custom property's value to the matching definition.
 */
#include "RWEngine/component/Reader.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Stream.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/Extended.h"

#include <algorithm>
#include <cstring>

namespace dav {

namespace {

// Deeper nesting than any archive has; hostile input must not exhaust the stack.
constexpr int kMaxDepth = 64;

// Splits off the first dot-separated part: "Font.Name" returns "Font" and leaves "Name", while a
// path without a dot comes back whole and leaves path empty.
std::string_view NextPart(std::string_view& path)
{
    const size_t dot = path.find('.');
    const std::string_view part = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    return part;
}

} // namespace

// m_position starts at the stream's position and then advances with every byte handed out, not
// with the stream's read-ahead.
TReader::TReader(TStream& stream, size_t bufferSize)
    : m_stream(stream)
    , m_buffer(bufferSize)
    , m_position(stream.GetPosition())
    , m_size(stream.GetSize())
{}

TReader::~TReader()
{
    try {
        FlushBuffer();
    } catch (...) { // NOLINT(bugprone-empty-catch): nothing sensible to do in a destructor
    }
}

void TReader::FlushBuffer()
{
    if (m_bufferEnd > m_bufferPos) {
        // The buffer reads ahead of the consumed data, so the stream is moved back by the unread
        // count. For example, 4096 bytes buffered and 10 consumed means a seek back of 4086,
        // leaving the stream right after the last value read.
        m_stream.Seek(-static_cast<int64_t>(m_bufferEnd - m_bufferPos), TSeekOrigin::soCurrent);
    }
    m_bufferPos = m_bufferEnd = 0;
}

void TReader::CheckAvailable(int64_t count) const
{
    // Every length taken from the data passes through here before it is read or allocated. A count
    // past the end raises EReadError instead of a partial read.
    if (count < 0 || count > BytesRemaining()) {
        throw EReadError("Stream read error");
    }
}

void TReader::Read(void* buffer, size_t count)
{
    CheckAvailable(static_cast<int64_t>(count));
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        if (m_bufferPos == m_bufferEnd) {
            // When the buffer is empty and the request is at least a buffer's size, the bytes go
            // straight into the caller's memory.
            if (count >= m_buffer.size()) {
                m_stream.ReadBuffer(out, static_cast<int64_t>(count));
                m_position += static_cast<int64_t>(count);
                return;
            }
            m_bufferEnd = static_cast<size_t>(
                    m_stream.Read(m_buffer.data(), static_cast<int64_t>(m_buffer.size())));
            m_bufferPos = 0;
            // A zero-byte read means the stream ended before its reported size.
            if (m_bufferEnd == 0) {
                throw EReadError("Stream read error");
            }
        }
        const size_t n = std::min(count, m_bufferEnd - m_bufferPos);
        std::memcpy(out, m_buffer.data() + m_bufferPos, n);
        m_bufferPos += n;
        m_position += static_cast<int64_t>(n);
        out += n;
        count -= n;
    }
}

uint8_t TReader::ReadByte()
{
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

uint32_t TReader::ReadU32()
{
    uint8_t b[4];
    Read(b, 4);
    return TByteReader(b).U32();
}

TValueType TReader::ReadValue()
{
    return static_cast<TValueType>(ReadByte());
}

TValueType TReader::NextValue()
{
    const TValueType value = ReadValue();
    // ReadValue just left the tag byte in the buffer, so stepping both counters back makes the
    // next read return it again.
    --m_bufferPos; // the byte just read is still in the buffer
    --m_position;
    return value;
}

void TReader::CheckValue(TValueType expected)
{
    if (ReadValue() != expected) {
        InvalidValue();
    }
}

void TReader::InvalidValue()
{
    throw EFilerError("Invalid property value");
}

std::string TReader::ReadBytes(int64_t count)
{
    CheckAvailable(count); // before allocating what a hostile length asks for
    std::string s(static_cast<size_t>(count), '\0');
    Read(s.data(), s.size());
    return s;
}

std::string TReader::ReadStr()
{
    // A short string has a one-byte length, so it holds at most 255 bytes.
    return ReadBytes(ReadByte());
}

int64_t TReader::ReadInteger()
{
    switch (ReadValue()) {
    case TValueType::TagInt8: {
        // The cast to int8_t sign-extends, so byte 0xFF reads as -1.
        return static_cast<int8_t>(ReadByte());
    }
    case TValueType::TagInt16: {
        uint8_t b[2];
        Read(b, 2);
        return TByteReader(b).I16();
    }
    case TValueType::TagInt32:
        return static_cast<int32_t>(ReadU32());
    default:
        InvalidValue();
    }
}

std::string TReader::ReadString()
{
    switch (ReadValue()) {
    case TValueType::TagString:
        return ReadStr();
    case TValueType::TagLongString:
        return ReadBytes(ReadU32());
    case TValueType::TagWideString: {
        const uint32_t count = ReadU32();
        // Wide strings count UTF-16 units of two bytes each. The count is widened to 64 bits
        // before doubling, so a length near 2^32 cannot wrap. The units are then converted to the
        // ANSI code page.
        const std::string bytes = ReadBytes(static_cast<int64_t>(count) * 2);
        TByteReader units(bytes);
        std::u16string text(count, u'\0');
        for (char16_t& unit : text) {
            unit = static_cast<char16_t>(units.U16());
        }
        return Utf16ToAnsi(text);
    }
    case TValueType::TagUtf8String:
        return Utf8ToAnsi(ReadBytes(ReadU32()));
    default:
        InvalidValue();
    }
}

std::string TReader::ReadIdent()
{
    switch (ReadValue()) {
    case TValueType::TagIdent:
        return ReadStr();
    case TValueType::TagFalse:
        // Tags with fixed meanings come back as their identifier text, so enumeration properties
        // can match them by name.
        return "False";
    case TValueType::TagTrue:
        return "True";
    case TValueType::TagNil:
        return "nil";
    case TValueType::TagNull:
        return "Null";
    default:
        InvalidValue();
    }
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case TValueType::TagFalse:
        return false;
    case TValueType::TagTrue:
        return true;
    // A Boolean stored as an identifier is accepted when it spells False or True in any case.
    case TValueType::TagIdent: {
        const std::string ident = ReadStr();
        if (SameText(ident, "False")) {
            return false;
        }
        if (SameText(ident, "True")) {
            return true;
        }
        InvalidValue();
    }
    default:
        InvalidValue();
    }
}

double TReader::ReadFloat()
{
    // Peeking leaves an integer tag in place for ReadInteger, so both extended and integer
    // encodings are accepted.
    if (NextValue() == TValueType::TagExtended) {
        ReadValue();
        uint8_t bytes[10];
        Read(bytes, 10);
        return ExtendedToDouble(bytes);
    }
    return static_cast<double>(ReadInteger());
}

void TReader::SkipValue()
{
    SkipValue(0);
}

void TReader::SkipValue(int depth)
{
    if (depth > kMaxDepth) {
        throw EFilerError("Invalid stream format");
    }
    // The helper checks the count first and then reads through a fixed scratch buffer, so a huge
    // declared length neither allocates memory nor reads past the end.
    auto skip = [this](int64_t count) {
        CheckAvailable(count);
        char scratch[256];
        while (count > 0) {
            const auto n = static_cast<size_t>(std::min<int64_t>(count, sizeof(scratch)));
            Read(scratch, n);
            count -= static_cast<int64_t>(n);
        }
    };
    switch (ReadValue()) {
    case TValueType::TagNull:
    case TValueType::TagFalse:
    case TValueType::TagTrue:
    case TValueType::TagNil:
        return;
    case TValueType::TagList:
        while (!EndOfList()) {
            SkipValue(depth + 1);
        }
        ReadListEnd();
        return;
    case TValueType::TagInt8:
        skip(1);
        return;
    case TValueType::TagInt16:
        skip(2);
        return;
    case TValueType::TagInt32:
    case TValueType::TagSingle:
        skip(4);
        return;
    case TValueType::TagExtended:
        skip(10);
        return;
    case TValueType::TagString:
    case TValueType::TagIdent:
        skip(ReadByte());
        return;
    case TValueType::TagBinary:
    case TValueType::TagLongString:
    case TValueType::TagUtf8String:
        skip(ReadU32());
        return;
    case TValueType::TagWideString:
        skip(static_cast<int64_t>(ReadU32()) * 2);
        return;
    case TValueType::TagSet:
        // A set is a run of short strings ended by a zero length byte. A nonzero byte is the next
        // name's length, so it is pushed back for ReadStr.
        while (ReadByte() != 0) {
            --m_bufferPos;
            --m_position;
            ReadStr();
        }
        return;
    case TValueType::TagCollection:
        while (!EndOfList()) {
            const TValueType next = NextValue();
            // Each collection item may carry an optional integer index before its property list,
            // and that index is skipped too.
            if (next == TValueType::TagInt8 || next == TValueType::TagInt16
                || next == TValueType::TagInt32) {
                ReadInteger();
            }
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue(depth + 1);
            }
            ReadListEnd();
        }
        ReadListEnd();
        return;
    case TValueType::TagCurrency:
    case TValueType::TagDate:
    case TValueType::TagInt64:
        // Currency, date and 64-bit integer values are each 8 raw bytes.
        skip(8);
        return;
    }
    // Any tag not handled above is rejected.
    InvalidValue();
}

TComponent* TReader::ReadRootComponent(TComponent* instance)
{
    char signature[4];
    Read(signature, 4);
    if (std::memcmp(signature, kFilerSignature, 4) != 0) {
        throw EFilerError("Invalid stream format");
    }
    // The lists are cleared so a reused reader does not free or finish objects from an earlier
    // record.
    m_created.clear();
    m_completed.clear();
    TComponent* root = nullptr;
    try {
        root = ReadComponentRecord(instance, nullptr, 0);
    } catch (...) {
        // Objects made for the failed record go; children first, as they belong to the root.
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
            delete *it;
        }
        m_created.clear();
        if (instance != nullptr) {
            // An instance the caller supplied is not deleted, only taken out of the loading state.
            // Children it gained were in m_created and have already been freed.
            instance->SetLoading(false);
        }
        throw;
    }
    // Handing unread buffered bytes back leaves the stream exactly behind the record.
    FlushBuffer();
    // The root first, then every other object in the order its record was completed.
    root->SetLoading(false);
    root->Loaded();
    for (TComponent* component : m_completed) {
        if (component != root) {
            component->SetLoading(false);
            component->Loaded();
        }
    }
    m_created.clear();
    m_completed.clear();
    return root;
}

TComponent* TReader::ReadComponentRecord(TComponent* instance, TComponent* root, int depth)
{
    if (depth > kMaxDepth) {
        throw EFilerError("Invalid stream format");
    }
    uint8_t flags = 0;
    // A first byte with the high nibble set carries flags in its low nibble. Bit 0 makes the
    // reader reuse a component of the record's name that the root already owns. Bit 1 adds an
    // integer that is read and dropped.
    if ((static_cast<uint8_t>(NextValue()) & 0xF0) == 0xF0) {
        flags = ReadByte() & 0x0F;
        if ((flags & 2) != 0) {
            ReadInteger(); // the child's position among its siblings: not needed here
        }
    }
    const std::string className = ReadStr();
    const std::string objectName = ReadStr();
    TComponent* component = instance;
    // Reuse applies only below the root and only when no instance was passed in.
    if (component == nullptr && (flags & 1) != 0 && root != nullptr) {
        component = root->FindComponent(objectName);
    }
    if (component == nullptr) {
        const TClassInfo& info = FindClass(className);
        if (root != nullptr) {
            root->CheckChildClass(info);
        }
        // The factory gets the root as owner, so components at every depth join the root's list
        // rather than their parent record's.
        TPersistent* created = info.Factory()(root);
        component = dynamic_cast<TComponent*>(created);
        if (component == nullptr) {
            delete created;
            // A registered class that is not a component is freed and reported as not found.
            throw EClassNotFound(Format("Class %s not found", {className}));
        }
        m_created.push_back(component);
    }
    // The name from the header is always set, including on reused and supplied components.
    component->SetName(objectName);
    component->SetLoading(true);
    while (!EndOfList()) {
        ReadProperty(*component);
    }
    ReadListEnd();
    // The root owns its own children and the children of nested records too.
    TComponent* owner = root != nullptr ? root : component;
    while (!EndOfList()) {
        ReadComponentRecord(nullptr, owner, depth + 1);
    }
    ReadListEnd();
    // A record is marked completed only after its children, so children come before their parents
    // in m_completed and receive Loaded first.
    m_completed.push_back(component);
    return component;
}

void TReader::ReadProperty(TPersistent& instance)
{
    const std::string path = ReadStr();
    try {
        TPersistent* target = &instance;
        std::string_view rest = path;
        std::string_view part = NextPart(rest);
        // The loop runs once per dot, and each step must resolve to an Object property whose
        // object is not null. For "Font.Style", Font is resolved on the instance and then Style is
        // looked up on the font.
        for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
            const TPropInfo* property = target->ClassInfo().FindProperty(part);
            if (property == nullptr) {
                throw EFilerError(Format("Property %s does not exist", {part}));
            }
            TPersistent* nested =
                    property->Kind == TPropKind::Object ? property->GetObject(*target) : nullptr;
            if (nested == nullptr) {
                throw EFilerError("Invalid property path");
            }
            target = nested;
            part = NextPart(rest);
        }
        if (const TPropInfo* property = target->ClassInfo().FindProperty(part)) {
            ReadPropValue(*target, *property);
            return;
        }
        // A name that is not a published property is offered to DefineProperties, where a matching
        // DefineProperty or DefineBinaryProperty consumes the value.
        m_definedName = part;
        m_definedMatched = false;
        target->DefineProperties(*this);
        const bool matched = m_definedMatched;
        m_definedName = {};
        m_definedMatched = false;
        if (!matched) {
            throw EFilerError(Format("Property %s does not exist", {part}));
        }
    } catch (const Exception& e) {
        // Any failure is rewrapped with the instance and the full property path, e.g. "Error
        // reading Form1.Font.Name: Invalid property value". Failures inside collection items are
        // wrapped once per level.
        throw EFilerError(
                Format("Error reading %s%s%s: %s", {instance.NamePath(), ".", path, e.Message()}));
    }
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& property)
{
    switch (property.Kind) {
    case TPropKind::Integer: {
        // An integer may be stored as an identifier, which is mapped to its value through the
        // property's Idents table.
        if (NextValue() == TValueType::TagIdent) {
            ReadValue();
            const auto value = IdentToInt(property.Idents, ReadStr());
            if (!value) {
                InvalidValue();
            }
            property.SetOrd(instance, *value);
        } else {
            property.SetOrd(instance, ReadInteger());
        }
        return;
    }
    case TPropKind::Enumeration: {
        const std::string ident = ReadIdent();
        // The position of the matching member name becomes the ordinal value.
        for (size_t i = 0; i < property.Members.size(); ++i) {
            if (SameText(property.Members[i], ident)) {
                property.SetOrd(instance, static_cast<int64_t>(i));
                return;
            }
        }
        InvalidValue();
    }
    case TPropKind::Boolean:
        property.SetOrd(instance, ReadBoolean() ? 1 : 0);
        return;
    case TPropKind::Set: {
        CheckValue(TValueType::TagSet);
        int64_t bits = 0;
        // Names are read until an empty one, and each sets the bit at its member index. With
        // members {A,B,C}, the set [B,C] gives 6.
        for (std::string name = ReadStr(); !name.empty(); name = ReadStr()) {
            size_t i = 0;
            while (i < property.Members.size() && !SameText(property.Members[i], name)) {
                ++i;
            }
            if (i == property.Members.size()) {
                InvalidValue();
            }
            bits |= int64_t(1) << i;
        }
        property.SetOrd(instance, bits);
        return;
    }
    case TPropKind::String:
        property.SetStr(instance, ReadString());
        return;
    case TPropKind::Float:
    case TPropKind::DateTime: {
        // A date-time may instead come as TagDate followed by the 8 little-endian bytes of a
        // double.
        if (property.Kind == TPropKind::DateTime && NextValue() == TValueType::TagDate) {
            ReadValue();
            uint8_t b[8];
            Read(b, 8);
            const uint64_t bits = TByteReader(b).U64();
            double value = 0;
            std::memcpy(&value, &bits, sizeof(value));
            property.SetFloat(instance, value);
            return;
        }
        property.SetFloat(instance, ReadFloat());
        return;
    }
    case TPropKind::Object: {
        // Only a collection or nil is accepted. Nil leaves the owned object as it was.
        const TValueType next = ReadValue();
        TPersistent* object = property.GetObject(instance);
        if (next == TValueType::TagCollection) {
            auto* collection = dynamic_cast<TCollection*>(object);
            if (collection == nullptr) {
                InvalidValue();
            }
            ReadCollection(*collection);
            return;
        }
        if (next != TValueType::TagNil) {
            InvalidValue();
        }
        return;
    }
    case TPropKind::ObjectRef:
        // Object references are accepted only as nil.
        CheckValue(TValueType::TagNil);
        return;
    }
    InvalidValue();
}

void TReader::ReadCollection(TCollection& collection)
{
    // Stored items replace any items already present.
    collection.Clear();
    while (!EndOfList()) {
        const TValueType next = NextValue();
        if (next == TValueType::TagInt8 || next == TValueType::TagInt16
            || next == TValueType::TagInt32) {
            ReadInteger();
        }
        ReadListBegin();
        // Each item is created by the collection's factory before its properties are read into it.
        TCollectionItem& item = collection.Add();
        while (!EndOfList()) {
            ReadProperty(item);
        }
        ReadListEnd();
    }
    ReadListEnd();
}

void TReader::DefineProperty(std::string_view name, const TReadProc& read, const TWriteProc&, bool)
{
    // The first matching definition wins, and later ones with the same name are ignored. A
    // definition without a read procedure never matches, so its property reads as not existing.
    if (!m_definedMatched && read && SameText(name, m_definedName)) {
        m_definedMatched = true;
        read(*this);
    }
}

void TReader::DefineBinaryProperty(
        std::string_view name, const TStreamProc& read, const TStreamProc&, bool)
{
    if (m_definedMatched || !read || !SameText(name, m_definedName)) {
        return;
    }
    m_definedMatched = true;
    CheckValue(TValueType::TagBinary);
    const uint32_t length = ReadU32();
    // The length is checked before SetSize allocates it, and the bytes are copied into a memory
    // stream, so the read procedure sees only this property's data, starting at position 0.
    CheckAvailable(length);
    TMemoryStream bytes;
    bytes.SetSize(length);
    if (length > 0) {
        Read(bytes.Memory(), length);
    }
    bytes.SetPosition(0);
    read(bytes);
}

} // namespace dav
