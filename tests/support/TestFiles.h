#pragma once

// Files for tests: a private temporary folder removed with the object, and whole-file I/O.

#include <string>
#include <string_view>

namespace dav::test {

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

} // namespace dav::test
