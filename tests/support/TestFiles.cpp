/*
 * TTempDir makes a uniquely named folder under the system temp directory with mkdtemp, throws if
 * that fails, and removes the whole tree on destruction, ignoring errors. WriteFile and ReadFile
 * move whole files in binary mode.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dav::test {

TTempDir::TTempDir()
{
    // mkdtemp replaces the six X characters in place, which is why the pattern lives in a writable
    // std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "davtestXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_dir = pattern;
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string TTempDir::Path(std::string_view name) const
{
    return m_dir + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace dav::test
