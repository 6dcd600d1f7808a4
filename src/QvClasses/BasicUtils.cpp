/*
 * Provides string splitting, bounded copying, path joining, recursive folder deletion and version
 * text. DeleteTree trims trailing slashes and opens the folder without following a link.
 * DeleteContents then works through open descriptors (fstatat, openat, unlinkat), recursing into
 * subfolders before removing them. Version text pads the build version to four dot-separated
 * parts, and GetFileVersionText reports it only for the running executable.
 */
#include "QvClasses/BasicUtils.h"

#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef DAV_VERSION
#    define DAV_VERSION "0.0.0"
#endif

namespace dav {

// Returns the text before the first delimiter and erases it, along with the delimiter, from s. For
// example, "a,b,c" split at "," gives "a" and leaves "b,c". With no match or an empty delimiter,
// all of s is returned and s is left empty.
std::string SplitFirst(std::string& s, std::string_view delimiter)
{
    const size_t at = delimiter.empty() ? std::string::npos : s.find(delimiter);
    if (at == std::string::npos) {
        std::string head = std::move(s);
        s.clear();
        return head;
    }
    std::string head = s.substr(0, at);
    s.erase(0, at + delimiter.size());
    return head;
}

void CheckedStrCopy(char* destination, std::string_view source, size_t capacity)
{
    // Capacity must include the terminator: a 5-character source needs at least 6 bytes.
    if (capacity < source.size() + 1) {
        throw ERangeError("Cannot perform string copy operation. Allocated buffer is too small.");
    }
    std::memcpy(destination, source.data(), source.size());
    destination[source.size()] = '\0';
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // "/tmp" with "x" gives "/tmp/x". An empty folder or a trailing slash gets no extra slash.
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

namespace {

// Empties the folder open as dirFd (which it closes); false when anything stayed.
bool DeleteContents(int dirFd)
{
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // Skipping names that start with '.' excludes "." and "..", and also leaves hidden entries
        // in place.
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    bool ok = true;
    const int fd = ::dirfd(dir);
    for (const std::string& name : names) {
        struct stat info
        {};

        // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, so the link itself is
        // unlinked and its target is not entered.
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child =
                    ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursive call takes ownership of child and closes it. The folder is removed
            // only after its contents are gone.
            if (child < 0 || !DeleteContents(child)
                || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool DeleteTree(const std::string& folder, bool removeFolder)
{
    std::string path = folder;
    // "a//" becomes "a", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = DeleteContents(fd);
    // The root folder itself is never removed.
    if (ok && removeFolder && path != "/") {
        ok = ::rmdir(path.c_str()) == 0;
    }
    return ok;
}

std::string ProgramVersionText()
{
    std::string version = DAV_VERSION;
    int parts = 1;
    for (char ch : version) {
        parts += ch == '.' ? 1 : 0;
    }
    for (; parts < 4; ++parts) {
        version += ".0";
    }
    return version;
}

std::string GetFileVersionText(const std::string& file)
{
    if (file.empty()) {
        return ProgramVersionText();
    }

    struct stat own
    {};

    struct stat other
    {};

    // A matching device and inode identify the running executable, even when it is reached through
    // another path or a hard link.
    if (::stat("/proc/self/exe", &own) == 0 && ::stat(file.c_str(), &other) == 0
        && own.st_dev == other.st_dev && own.st_ino == other.st_ino) {
        return ProgramVersionText();
    }
    // Any other file, or a failed stat, gives "N/A".
    return "N/A";
}

} // namespace dav
