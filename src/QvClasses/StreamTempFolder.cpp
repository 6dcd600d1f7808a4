/*
 * Finds or makes a per-user, per-program folder for temporary stream files and names files in it.
 * StreamTempFolder joins SystemTempPath and ProgramBaseName, and MakeStreamTempFolder creates or
 * checks each of the two levels through EnsurePrivateFolder, which throws EFCreateError on any
 * problem. The path is kept in a function-local static guarded by a mutex, so only the first
 * successful call touches the file system. NextStreamTempFileName calls the generator held in an
 * atomic pointer, or else builds a name from the local time and a random number.
 */
#include "QvClasses/StreamTempFolder.h"

#include "QvClasses/Exceptions.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

std::string SystemTempPath()
{
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored, so the path always starts with "/" and path.back()
    // below never sees an empty string.
    std::string path = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string ProgramBaseName()
{
    std::string path;
    char buffer[4096];
    // readlink writes no terminator, so the returned length bounds the copy; on failure the short
    // name the program was started with is used instead.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length > 0) {
        path.assign(buffer, static_cast<size_t>(length));
    } else {
        path = program_invocation_short_name;
    }
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot at position 0 is kept, so ".tool" stays whole instead of becoming empty, while "a.b.c"
    // becomes "a.b".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name.empty() ? std::string("program") : name;
}

void EnsurePrivateFolder(const std::string& folder)
{
    // A final "/" would make lstat follow a link.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        return;
    }
    // Saved at once, since building the message calls other functions that may change errno.
    const int error = errno;
    if (error != EEXIST) {
        throw EFCreateError(
                Format("Cannot create folder \"%s\". %s", {folder, SystemErrorMessage(error)}));
    }

    struct stat info
    {};

    // lstat rather than stat, so a symbolic link to a folder is seen as a link and refused by the
    // S_ISDIR test.
    if (::lstat(path.c_str(), &info) != 0) {
        throw EFCreateError(
                Format("Cannot use folder \"%s\". %s", {folder, SystemErrorMessage(errno)}));
    }
    const char* problem = nullptr;
    if (!S_ISDIR(info.st_mode)) {
        problem = "it is not a folder";
    } else if (info.st_uid != ::geteuid()) {
        problem = "it belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        problem = "other users have access to it";
    }
    if (problem != nullptr) {
        throw EFCreateError(Format("Unsafe temporary folder \"%s\": %s", {folder, problem}));
    }
}

std::string MakeStreamTempFolder(const std::string& tempPath, const std::string& programName)
{
    std::string folder = tempPath + "Quorvane/";
    EnsurePrivateFolder(folder);
    folder += programName + "/";
    // The shared parent level is checked before the program's own folder is made inside it.
    EnsurePrivateFolder(folder);
    return folder;
}

std::string StreamTempFolder()
{
    static std::mutex mutex;
    static std::string folder;
    const std::lock_guard lock(mutex);
    if (folder.empty()) {
        // Not remembered on failure, so a later call can succeed once the cause is removed.
        folder = MakeStreamTempFolder(SystemTempPath(), ProgramBaseName());
    }
    return folder;
}

std::string StreamTempFileName(const std::tm& localTime, int milliseconds, int random)
{
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the corrections; every field but the
    // random number is zero-padded.
    std::snprintf(
            text,
            sizeof(text),
            "@%02d-%02d-%04d-%02d-%02d-%03d-%d",
            localTime.tm_mon + 1,
            localTime.tm_mday,
            localTime.tm_year + 1900,
            localTime.tm_hour,
            localTime.tm_min,
            milliseconds,
            random);
    return text;
}

namespace {

std::atomic<TStreamTempNameGenerator> g_generator{nullptr};

std::string DefaultTempName()
{
    static std::mutex mutex;
    // Seeded once per process; the mutex below serialises use of the engine, which has no locking
    // of its own.
    static std::mt19937 engine{std::random_device{}()};
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second: a time 1234567 ms after the epoch gives 567.
    const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
            % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    int random = 0;
    {
        const std::lock_guard lock(mutex);
        random = std::uniform_int_distribution<int>(0, 99999)(engine);
    }
    return StreamTempFileName(local, static_cast<int>(millis), random);
}

} // namespace

void SetStreamTempNameGenerator(TStreamTempNameGenerator generator)
{
    g_generator = generator;
}

std::string NextStreamTempFileName()
{
    // Loaded once so the null test and the call use the same pointer even if another thread
    // installs a new one meanwhile.
    const TStreamTempNameGenerator generator = g_generator;
    return generator != nullptr ? generator() : DefaultTempName();
}

} // namespace dav
