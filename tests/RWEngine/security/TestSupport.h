#pragma once

#include "TestFiles.h"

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

// Runs a shell command; answers its exit status.
int Run(const std::string& command);
bool HaveProgram(const std::string& name);

} // namespace dav::test
