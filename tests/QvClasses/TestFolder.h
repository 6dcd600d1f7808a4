/*
 * Test helpers for files. TTestFolder makes a unique folder under the system temp directory with
 * mkdtemp and deletes it, with all its contents, when destroyed. Its operator/ appends a name to a
 * path that already ends in a slash. The free functions read, write, list, probe and size files by
 * name. TFileSizeLimit lowers the process file-size limit and ignores SIGXFSZ for its lifetime,
 * then restores both in reverse order.
 */
#pragma once

// A fresh private folder for one test, removed with everything in it afterwards.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace dav::test {

class TTestFolder
{
public:
    TTestFolder()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/qvtest-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, which is why pattern must be a mutable
        // string; failure aborts because no test can run without its folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        // The trailing slash lets operator/ append a bare name, so folder / "a.txt" gives
        // "<folder>/a.txt".
        m_path = pattern + "/";
    }

    ~TTestFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    // Copying is deleted so two objects never remove the same folder.
    TTestFolder(const TTestFolder&) = delete;
    TTestFolder& operator=(const TTestFolder&) = delete;

    const std::string& Path() const { return m_path; }

    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    // Reads to end of stream in binary mode; a file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool FileExists(const std::string& name)
{
    struct stat info
    {};

    // lstat does not follow symbolic links, so a dangling link still counts as existing.
    return ::lstat(name.c_str(), &info) == 0;
}

// The names in a folder, sorted, so that leftovers show.
inline std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline int64_t FileSizeOnDisk(const std::string& name)
{
    struct stat info
    {};

    // Returns -1 for a missing file, which keeps it apart from an existing empty file of size 0.
    return ::stat(name.c_str(), &info) == 0 ? info.st_size : -1;
}

// Limits the size of files this process writes, so writes beyond it fail (EFBIG) the way they
// do on a full disk.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal's
        // default action ending the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit changes and the hard limit is kept, so the destructor can raise the
        // soft limit back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler is restored after the limit, the reverse of the constructor's order.
        std::signal(SIGXFSZ, m_oldHandler);
    }

    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace dav::test
