/*
 * Implements RC4. The constructor runs the key schedule over the 256-byte state, and Process XORs
 * data with the key stream. It saves the i and j indices after each call so that successive calls
 * continue one stream.
 */
#include "pdf/RC4.h"

#include "QvClasses/Exceptions.h"

#include <utility>

namespace dav {

TRC4::TRC4(std::string_view key)
{
    // An empty key would make i % key.size() divide by zero.
    if (key.empty() || key.size() > 256) {
        throw Exception("RC4: Invalid key length");
    }
    for (int i = 0; i < 256; ++i) {
        m_s[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + m_s[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(m_s[i], m_s[j]);
    }
}

void TRC4::Process(const uint8_t* in, uint8_t* out, size_t size)
{
    // The indices are copied to locals and stored back at the end. uint8_t arithmetic wraps at
    // 256, as the algorithm needs.
    uint8_t i = m_i;
    uint8_t j = m_j;
    for (size_t n = 0; n < size; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + m_s[i]);
        std::swap(m_s[i], m_s[j]);
        out[n] = static_cast<uint8_t>(in[n] ^ m_s[static_cast<uint8_t>(m_s[i] + m_s[j])]);
    }
    m_i = i;
    m_j = j;
}

std::string TRC4::Process(std::string_view data)
{
    std::string out(data.size(), '\0');
    Process(reinterpret_cast<const uint8_t*>(data.data()),
            reinterpret_cast<uint8_t*>(out.data()),
            data.size());
    return out;
}

} // namespace dav
