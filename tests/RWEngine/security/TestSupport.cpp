/*
 * Small helpers for the security tests: seeded byte generation, hexadecimal conversion, 4-byte
 * group reversal, and running shell commands by exit status.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace dav::test {

std::string RandomBytes(size_t size, uint32_t seed)
{
    // The same seed always gives the same bytes; each byte is the low 8 bits of one generator
    // draw.
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return out;
}

std::string FromHex(std::string_view hex)
{
    std::string out;
    // Reads digit pairs, so a trailing odd digit is ignored; "A5F" gives one byte, 0xA5.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return out;
}

std::string ToHex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        // Upper case, high nibble first: byte 0xA5 becomes "A5".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string SwapHalves(std::string bytes)
{
    // "01234" becomes "32104"; a tail shorter than 4 bytes stays as it is.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

int Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A command killed by a signal answers -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name)
{
    return Run("command -v " + name + " >/dev/null 2>&1") == 0;
}

} // namespace dav::test
