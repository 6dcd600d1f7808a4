#pragma once

// Value tags of the component-stream encoding: one byte before every property value.

#include <cstdint>

namespace dav {

enum class TValueType : uint8_t
{
    TagNull = 0,
    TagList = 1,
    TagInt8 = 2,
    TagInt16 = 3,
    TagInt32 = 4,
    TagExtended = 5,
    TagString = 6,
    TagIdent = 7,
    TagFalse = 8,
    TagTrue = 9,
    TagBinary = 10,
    TagSet = 11,
    TagLongString = 12,
    TagNil = 13,
    TagCollection = 14,
    TagSingle = 15,
    TagCurrency = 16,
    TagDate = 17,
    TagWideString = 18,
    TagInt64 = 19,
    TagUtf8String = 20,
};

// The 4 bytes that open every root component record.
inline constexpr char kFilerSignature[4] = {'T', 'P', 'F', '0'};

} // namespace dav
