#pragma once

// SHA-2 digests (FIPS 180-4) through OpenSSL's libcrypto.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dav {

// One SHA-2 digest of data: bits is 256, 384 or 512.
std::string SHA2Digest(int bits, std::string_view data);

// A SHA-256 digest over data given piece by piece.
class TSHA256
{
public:
    TSHA256();
    ~TSHA256();
    TSHA256(const TSHA256&) = delete;
    TSHA256& operator=(const TSHA256&) = delete;

    void Update(const void* data, size_t size);

    void Update(std::string_view data) { Update(data.data(), data.size()); }

    // The 32 digest bytes; the object starts a new digest afterwards.
    std::string Final();

private:
    struct TContext;
    std::unique_ptr<TContext> m_context;
};

} // namespace dav
