/*
 * Owns the preview's private temporary folder for the life of the process. CreatePreviewTempFolder
 * makes a uniquely named 0700 folder under the system temp path and takes an exclusive flock on a
 * lock file inside it; the shared TOwnedFolder keeps the path and the lock descriptor until
 * DeletePreviewTempFolder. Before creating, it sweeps folders with the same prefix, and IsStale
 * counts one as abandoned when its lock can be taken, since a lock lasts only while its holder
 * keeps the file open.
 */
#include "preview/PreviewTempFolder.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/StreamTempFolder.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

namespace {

constexpr const char* kPrefix = "CvDaVivezev";
// Held locked by the owning process; the lock goes with the process.
constexpr const char* kLockName = "owner.lock";
// A folder without a lock file is another process's only for the moment between making the
// folder and locking; older than this it is a leftover.
constexpr std::time_t kLockGraceSeconds = 60;

// An empty Path means the process owns no folder; LockFd stays open for as long as it does.
struct TOwnedFolder
{
    std::string Path;
    int LockFd = -1;
};

TOwnedFolder& Folder()
{
    static TOwnedFolder folder;
    return folder;
}

bool IsStale(const std::string& folder, const struct stat& info)
{
    const std::string lock = folder + "/" + kLockName;
    const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // With no lock file, the folder is stale only once it is older than the grace period; any
        // other open error leaves it alone.
        return errno == ENOENT && std::time(nullptr) - info.st_mtime > kLockGraceSeconds;
    }
    // Getting the lock means no live process holds it; closing releases it again.
    const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return stale;
}

} // namespace

std::string PreviewTempFolderName(const std::tm& t)
{
    char text[64];
    std::snprintf(
            text,
            sizeof text,
            "%s%02d_%02d_%02d_%02d_%02d_%02d",
            kPrefix,
            t.tm_mon + 1,
            t.tm_mday,
            t.tm_year % 100,
            t.tm_hour,
            t.tm_min,
            t.tm_sec);
    return text;
}

std::string PreviewTempFolder()
{
    return Folder().Path;
}

int RemoveStalePreviewFolders(const std::string& tempPath)
{
    DIR* dir = ::opendir(tempPath.c_str());
    if (dir == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kPrefix, 0) != 0) {
            continue;
        }
        // tempPath must end in "/" for this join.
        const std::string folder = tempPath + name;

        struct stat info
        {};

        // lstat keeps a symlink from counting as a folder; only the user's own directories are
        // considered, and this process's folder is skipped by comparing with its stored path,
        // which ends in "/".
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid() || folder + "/" == Folder().Path) {
            continue;
        }
        if (IsStale(folder, info) && DeleteTree(folder, true)) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool CreatePreviewTempFolder()
{
    TOwnedFolder& owned = Folder();
    if (!owned.Path.empty()) {
        return false;
    }
    const std::string tempPath = SystemTempPath();
    RemoveStalePreviewFolders(tempPath);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string base = tempPath + PreviewTempFolderName(local);
    std::string path = base;
    // Two previews started in the same second get numbered names.
    for (int n = 2; ::mkdir(path.c_str(), 0700) != 0; ++n) {
        const int error = errno;
        if (error != EEXIST || n > 1000) {
            throw EFCreateError(
                    Format("Cannot create folder \"%s\". %s", {path, SystemErrorMessage(error)}));
        }
        path = base + "_" + std::to_string(n);
    }
    const std::string lock = path + "/" + kLockName;
    // O_CLOEXEC keeps programs this process starts from inheriting the descriptor and holding the
    // lock after the process ends.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close and DeleteTree can overwrite it.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        DeleteTree(path, true);
        throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {lock, SystemErrorMessage(error)}));
    }
    owned.Path = path + "/";
    owned.LockFd = fd;
    return true;
}

void DeletePreviewTempFolder()
{
    TOwnedFolder& owned = Folder();
    if (owned.Path.empty()) {
        return;
    }
    // The tree is deleted before the lock is released, so a start sweeping meanwhile sees the
    // folder as locked, not stale.
    DeleteTree(owned.Path, true);
    if (owned.LockFd >= 0) {
        ::close(owned.LockFd);
    }
    owned = {};
}

} // namespace dav
