#pragma once

// RC4 stream cipher, from the published algorithm. One object is one key stream: a fresh object
// per string or stream restarts the key stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

class TRC4
{
public:
    // Key of 1..256 bytes, else Exception "RC4: Invalid key length".
    explicit TRC4(std::string_view key);

    void Process(const uint8_t* in, uint8_t* out, size_t size);
    std::string Process(std::string_view data);

private:
    uint8_t m_s[256];
    uint8_t m_i = 0;
    uint8_t m_j = 0;
};

} // namespace dav
