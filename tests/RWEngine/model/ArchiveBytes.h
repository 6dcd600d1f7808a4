#pragma once

// Builds component-stream bytes by hand, value by value, so archive fixtures come from the byte
// tables of the format rather than from our own writer.

#include <cstdint>
#include <string>
#include <vector>

namespace dav::testing {

std::string ShortStr(const std::string& s);
std::string Int(int64_t value); // smallest integer tag
std::string Ident(const std::string& name);
std::string Str(const std::string& s); // TagString
std::string U16(uint16_t value);
std::string U32(uint32_t value);
std::string Prop(const std::string& name, const std::string& value);
// "TPF0", class, name, properties, end, children, end.
std::string Record(
        const std::string& className,
        const std::string& properties,
        const std::string& children = "");
// A child record (no signature), with its own children.
std::string Child(
        const std::string& className,
        const std::string& properties,
        const std::string& children = "");
// An integer count and raw 4-byte values, as the header's lists are stored.
std::string RawList(const std::vector<uint32_t>& values);
// Placement entries.
std::string Entry(uint16_t index, int16_t l, int16_t t, int16_t r, int16_t b);
std::string TextEntry(
        uint16_t index, int16_t l, int16_t t, int16_t r, int16_t b, const std::string& text);
// A page record of class TrwVirtualPage holding the given placement entries.
std::string PageRecord(int width, int height, const std::string& pageData, bool duplex = false);

} // namespace dav::testing
