#pragma once

// Helpers shared by the PDF tests: running peer programs, temporary files, file contents.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dav::test {

struct TCommandResult
{
    int ExitCode = -1;
    std::string Output;
};

// Runs a shell command built by the test itself (never from file contents) and collects stdout
// and stderr.
inline TCommandResult RunCommand(const std::string& command)
{
    TCommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.Output.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A fresh directory under the system temporary folder, removed with the object.
class TTempDir
{
public:
    TTempDir()
    {
        std::string pattern =
                (std::filesystem::temp_directory_path() / "dav-pdf-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }

    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    const std::filesystem::path& Path() const { return m_path; }

    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline const char* kLiberationSans =
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

} // namespace dav::test
