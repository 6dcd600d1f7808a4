#pragma once

// TByteReader: a bounded cursor over bytes held in memory, for every parser of outside data.
// Reading past the end calls the overrun handler, which throws the subsystem's own error;
// nothing is ever read outside the span.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace dav {

class TByteReader
{
public:
    using OverrunHandler = void (*)();

    explicit TByteReader(std::span<const uint8_t> data, OverrunHandler onOverrun = &ThrowReadError)
        : m_data(data)
        , m_onOverrun(onOverrun)
    {}

    TByteReader(std::string_view data, OverrunHandler onOverrun = &ThrowReadError)
        : TByteReader(
                std::span<const uint8_t>(
                        reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                onOverrun)
    {}

    size_t Size() const { return m_data.size(); }

    size_t Position() const { return m_position; }

    size_t Remaining() const { return m_data.size() - m_position; }

    bool AtEnd() const { return m_position >= m_data.size(); }

    void Seek(size_t position)
    {
        if (position > m_data.size()) {
            Overrun();
        }
        m_position = position;
    }

    void Skip(size_t count) { Take(count); }

    std::span<const uint8_t> Bytes(size_t count) { return Take(count); }

    std::string_view Chars(size_t count)
    {
        const auto bytes = Take(count);
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    uint8_t U8() { return Take(1)[0]; }

    // The next byte, left unread.
    uint8_t Peek()
    {
        if (AtEnd()) {
            Overrun();
        }
        return m_data[m_position];
    }

    int8_t I8() { return static_cast<int8_t>(U8()); }

    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }

    int16_t I16() { return static_cast<int16_t>(U16()); }

    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }

    int32_t I32() { return static_cast<int32_t>(U32()); }

    uint64_t U64() { return Le(8); }

    int64_t I64() { return static_cast<int64_t>(U64()); }

    uint16_t U16BE() { return static_cast<uint16_t>(Be(2)); }

    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }

    uint32_t U32BE() { return static_cast<uint32_t>(Be(4)); }

    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }

    // Throws EReadError("Stream read error").
    [[noreturn]] static void ThrowReadError();

private:
    std::span<const uint8_t> Take(size_t count)
    {
        if (count > Remaining()) {
            Overrun();
        }
        const auto bytes = m_data.subspan(m_position, count);
        m_position += count;
        return bytes;
    }

    uint64_t Le(size_t count)
    {
        const auto bytes = Take(count);
        if constexpr (std::endian::native == std::endian::little) {
            // Parsers read millions of fields: one unaligned load instead of a byte loop.
            uint64_t value = 0;
            std::memcpy(&value, bytes.data(), count);
            return value;
        }
        uint64_t value = 0;
        for (size_t i = count; i-- > 0;) {
            value = (value << 8) | bytes[i];
        }
        return value;
    }

    uint64_t Be(size_t count)
    {
        const auto bytes = Take(count);
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value = (value << 8) | bytes[i];
        }
        return value;
    }

    [[noreturn]] void Overrun()
    {
        m_onOverrun();
        ThrowReadError(); // a handler that returns still must not let reading go on
    }

    std::span<const uint8_t> m_data;
    size_t m_position = 0;
    OverrunHandler m_onOverrun;
};

} // namespace dav
