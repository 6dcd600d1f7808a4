/*
 * Encodes archive values as little-endian byte strings that tests concatenate into whole records.
 * Scalars and strings become tagged values, and Prop pairs a name with one encoded value. Child
 * and Record wrap property bytes and child bytes with a class name, an empty component name and
 * zero-byte terminators. PageRecord combines these into one page record whose PageData holds
 * entries built by Entry and TextEntry.
 */
#include "ArchiveBytes.h"

namespace dav::testing {

std::string ShortStr(const std::string& s)
{
    // The length goes in one byte, so the string must be shorter than 256 bytes.
    return std::string(1, static_cast<char>(s.size())) + s;
}

std::string U16(uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string U32(uint32_t value)
{
    // The low half comes first, so U32(0x00010002) gives the bytes 02 00 01 00.
    return U16(static_cast<uint16_t>(value)) + U16(static_cast<uint16_t>(value >> 16));
}

std::string Int(int64_t value)
{
    // Picks the smallest form that holds the value: Int(-11) is a tag and one byte, Int(300) a tag
    // and two bytes, and Int(70000) a tag and four bytes.
    if (value >= -128 && value <= 127) {
        return std::string("\x02", 1) + static_cast<char>(value);
    }
    if (value >= -32768 && value <= 32767) {
        return std::string("\x03", 1) + U16(static_cast<uint16_t>(value));
    }
    return std::string("\x04", 1) + U32(static_cast<uint32_t>(value));
}

std::string Ident(const std::string& name)
{
    return "\x07" + ShortStr(name);
}

std::string Str(const std::string& s)
{
    return "\x06" + ShortStr(s);
}

std::string Prop(const std::string& name, const std::string& value)
{
    return ShortStr(name) + value;
}

std::string Child(
        const std::string& className, const std::string& properties, const std::string& children)
{
    // The first zero byte ends the property list and the second ends the child list. The component
    // name is always empty.
    return ShortStr(className) + ShortStr("") + properties + std::string(1, '\0') + children
           + std::string(1, '\0');
}

std::string Record(
        const std::string& className, const std::string& properties, const std::string& children)
{
    return "TPF0" + ShortStr(className) + ShortStr("") + properties + std::string(1, '\0')
           + children + std::string(1, '\0');
}

std::string RawList(const std::vector<uint32_t>& values)
{
    // RawList({1, 2}) gives the count 2 as a tagged integer, followed by eight raw bytes.
    std::string bytes = Int(static_cast<int64_t>(values.size()));
    for (uint32_t v : values) {
        bytes += U32(v);
    }
    return bytes;
}

std::string Entry(uint16_t index, int16_t l, int16_t t, int16_t r, int16_t b)
{
    // Each entry is ten bytes: the object index, then the four coordinates as two-byte values.
    return U16(index) + U16(static_cast<uint16_t>(l)) + U16(static_cast<uint16_t>(t))
           + U16(static_cast<uint16_t>(r)) + U16(static_cast<uint16_t>(b));
}

std::string TextEntry(
        uint16_t index, int16_t l, int16_t t, int16_t r, int16_t b, const std::string& text)
{
    return Entry(index, l, t, r, b) + U16(static_cast<uint16_t>(text.size())) + text;
}

std::string PageRecord(int width, int height, const std::string& pageData, bool duplex)
{
    std::string props = Prop("Width", Int(width)) + Prop("Height", Int(height))
                        + Prop("PageSize", Ident("psLetter"))
                        + Prop("PageOrientation", Ident("rpoPortrait"));
    if (duplex) {
        props += Prop("Duplexing", "\x09");
    }
    // The page data is stored as a tagged byte count followed by the bytes themselves.
    props += Prop("PageData", Int(static_cast<int64_t>(pageData.size())) + pageData);
    return Record("TrwVirtualPage", props);
}

} // namespace dav::testing
