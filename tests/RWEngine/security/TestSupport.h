#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dav::test {

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t size, uint32_t seed);
// Bytes from hexadecimal digits.
std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);
// Reverses the bytes of every 4-byte group: converts blocks between the envelope's
// little-endian halves and the big-endian halves of the published vectors.
std::string SwapHalves(std::string bytes);

// A file in a fresh temporary folder that is removed with the object.
class TTempDir
{
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path(std::string_view name) const;

private:
    std::string m_dir;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// Runs a shell command; answers its exit status.
int Run(const std::string& command);
bool HaveProgram(const std::string& name);

} // namespace dav::test
