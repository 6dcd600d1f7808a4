#pragma once

// MD5 message digest (RFC 1321), from the published algorithm.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

class TMD5
{
public:
    TMD5();
    void Update(const uint8_t* data, size_t size);

    void Update(std::string_view data)
    {
        Update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

    // The 16 digest bytes; the object must not be updated afterwards.
    std::string Final();

    static std::string Digest(std::string_view data);

private:
    void Transform(const uint8_t block[64]);
    uint32_t m_state[4];
    uint64_t m_length = 0;
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
};

} // namespace dav
