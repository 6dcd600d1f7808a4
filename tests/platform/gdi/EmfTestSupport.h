#pragma once

// Reading and hand-making EMF records in tests.

#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/EmfRecorder.h"
#include "platform/gdi/EmfRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace dav::gdi::test {

// The kinds of the records in order ("?N" for an unknown type N). A record whose size cannot be
// right fails the test and ends the list, so that a bad writer never makes the test loop.
inline std::vector<std::string> RecordNames(std::span<const uint8_t> bytes)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t type = 0, size = 0;
        std::memcpy(&type, &bytes[pos], 4);
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - pos) {
            ADD_FAILURE() << "record " << names.size() << " at " << pos << " has size " << size;
            break;
        }
        const std::string_view name = EmfRecordName(type);
        names.emplace_back(name.empty() ? "?" + std::to_string(type) : std::string(name));
        pos += size;
    }
    return names;
}

// The offset of the index-th record of a kind, or npos.
inline size_t RecordOffset(std::span<const uint8_t> bytes, TEmr kind, size_t index = 0)
{
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t type = 0, size = 0;
        std::memcpy(&type, &bytes[pos], 4);
        std::memcpy(&size, &bytes[pos + 4], 4);
        if (size < 8 || size > bytes.size() - pos) {
            break;
        }
        if (type == static_cast<uint32_t>(kind) && index-- == 0) {
            return pos;
        }
        pos += size;
    }
    return std::string::npos;
}

inline void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// A record of 32-bit fields.
inline std::vector<uint8_t> MakeRecord(TEmr type, std::initializer_list<uint32_t> fields)
{
    TEmfWriter w;
    const size_t at = w.Begin(type);
    for (uint32_t f : fields) {
        w.U32(f);
    }
    w.End(at);
    return w.Bytes();
}

inline uint32_t FloatBits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// An empty recording of width x height with the records put before its EOF; the header's byte
// and record counts are made right.
inline std::vector<uint8_t> MetafileWith(
        const std::vector<std::vector<uint8_t>>& records, int32_t width = 100, int32_t height = 100)
{
    TEmfRecorder recorder(width, height);
    std::vector<uint8_t> bytes = recorder.Finish()->Bytes;
    const size_t eof = kEmfHeaderSize;
    std::vector<uint8_t> middle;
    for (const auto& r : records) {
        middle.insert(middle.end(), r.begin(), r.end());
    }
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(eof), middle.begin(), middle.end());
    uint32_t count = 0;
    std::memcpy(&count, &bytes[52], 4);
    count += static_cast<uint32_t>(records.size());
    const auto size = static_cast<uint32_t>(bytes.size());
    std::memcpy(&bytes[48], &size, 4);
    std::memcpy(&bytes[52], &count, 4);
    return bytes;
}

} // namespace dav::gdi::test
