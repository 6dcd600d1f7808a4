/*
 * Installs and removes the per-user files that tie a file type and a D-Bus service to this program
 * under the XDG data home. These are a MIME package XML, a .desktop entry, an icon and a D-Bus
 * service file, filled from templates with the program's path. A write is skipped when the file
 * already holds the same text. The desktop caches are rebuilt only when the MIME package or
 * desktop entry was actually written or removed.
 */
#include "platform/settings/Registration.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/ReplacingFile.h"
#include "platform/settings/RegistrationTemplates.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dav {

namespace {

constexpr char kIconName[] = "qvDAVivezev";

// Paths made only of these characters stay unquoted; anything else, such as a space, makes the
// caller quote the whole path.
bool NeedsQuoting(const std::string& path)
{
    for (char ch : path) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')
                           || (ch >= '0' && ch <= '9') || ch == '/' || ch == '.' || ch == '_'
                           || ch == '-' || ch == '+';
        if (!plain) {
            return true;
        }
    }
    return false;
}

// The D-Bus daemon splits Exec lines like a shell.
std::string ShellQuoted(const std::string& path)
{
    if (!NeedsQuoting(path)) {
        return path;
    }
    std::string quoted = "'";
    for (char ch : path) {
        // Each single quote closes the quoting, adds an escaped quote and reopens it; e.g. a'b
        // becomes 'a'\''b'.
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

std::string Fill(std::string text, const std::string& exec, const std::string& tryExec)
{
    for (const auto& [key, value] :
         {std::pair{std::string("@DAV_EXEC@"), exec},
          std::pair{std::string("@DAV_TRY_EXEC@"), tryExec}}) {
        // The search resumes after the inserted value, so a value that contains the key is not
        // expanded again.
        for (size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

std::string ReadWholeFile(const std::string& path)
{
    // A missing or unreadable file reads as empty, so it differs from any non-empty text and gets
    // written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces path with text unless it holds that text already; answers whether it wrote.
bool WriteFileText(const std::string& path, const std::string& text)
{
    if (ReadWholeFile(path) == text) {
        return false;
    }
    // The folder is everything before the last '/'.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!ForceDirectories(folder, 0755)) {
        RaiseLastOSError(errno, "Cannot create folder \"" + folder + "\": ");
    }
    TReplacingFile file(path);
    file.Stream().WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    file.Commit();
    ::chmod(path.c_str(), 0644);
    return true;
}

bool RemoveFile(const std::string& path)
{
    // A file that was already gone is not an error: the result is false, and no cache rebuild
    // follows.
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        RaiseLastOSError(errno, "Cannot remove \"" + path + "\": ");
    }
    return false;
}

// Runs a desktop cache tool on folder when it is installed; its failure changes nothing we wrote.
void RefreshCache(const char* tool, const std::string& folder)
{
    // Only the first of these folders that holds an executable tool is used; if neither does,
    // nothing runs.
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
        const std::string program = std::string(dir) + tool;
        if (::access(program.c_str(), X_OK) != 0) {
            continue;
        }
        std::string argument = folder;
        // argv takes non-const char*, so the folder is passed through a local copy with a writable
        // buffer.
        char* argv[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The tool's standard output and error go to /dev/null.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
            int status = 0;
            // Waits for the tool to end, retrying when a signal interrupts the wait; its exit
            // status is ignored.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
}

std::string MimeFolder()
{
    return UserDataHome() + "/mime";
}

std::string ApplicationsFolder()
{
    return UserDataHome() + "/applications";
}

std::string IconFile()
{
    return UserDataHome() + "/icons/hicolor/scalable/apps/" + kIconName + ".svg";
}

std::string ServiceFile(const std::string& busName)
{
    return UserDataHome() + "/dbus-1/services/" + busName + ".service";
}

} // namespace

std::string UserDataHome()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or unset XDG_DATA_HOME falls back to $HOME/.local/share, or to /.local/share when
    // HOME is unset.
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share";
}

std::string ProgramFilePath()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the returned length builds the string. A result of
    // zero or less raises the OS error.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        RaiseLastOSError();
    }
    return std::string(path, static_cast<size_t>(length));
}

std::string ExecQuoted(const std::string& programFile)
{
    if (!NeedsQuoting(programFile)) {
        return programFile;
    }
    // Inside double quotes these four are escaped with a backslash, and the value as a whole
    // doubles every backslash once more; a "%" is written twice.
    std::string quoted = "\"";
    for (char ch : programFile) {
        // e.g. the path /opt/my app/$x is written as "/opt/my app/\\$x".
        if (ch == '"' || ch == '`' || ch == '$') {
            quoted += "\\\\";
            quoted += ch;
        } else if (ch == '\\') {
            quoted += "\\\\\\\\";
        } else if (ch == '%') {
            quoted += "%%";
        } else {
            quoted += ch;
        }
    }
    return quoted + "\"";
}

void RegisterFileType(const std::string& typeId, const std::string& programFile)
{
    // Each write's result is kept to decide which cache to rebuild; a changed icon triggers none.
    const bool mime = WriteFileText(
            MimeFolder() + "/packages/" + typeId + ".xml", registration::kMimeTypeXml);
    const bool entry = WriteFileText(
            ApplicationsFolder() + "/" + typeId + ".desktop",
            Fill(registration::kDesktopEntryTemplate, ExecQuoted(programFile), programFile));
    WriteFileText(IconFile(), registration::kIconSvg);
    // The caches are rebuilt only when an entry changed: the program registers at every start.
    if (mime) {
        RefreshCache("update-mime-database", MimeFolder());
    }
    if (entry) {
        RefreshCache("update-desktop-database", ApplicationsFolder());
    }
}

void UnregisterFileType(const std::string& typeId)
{
    // Each removal's result decides which cache is rebuilt, as in RegisterFileType.
    const bool mime = RemoveFile(MimeFolder() + "/packages/" + typeId + ".xml");
    const bool entry = RemoveFile(ApplicationsFolder() + "/" + typeId + ".desktop");
    RemoveFile(IconFile());
    if (mime) {
        RefreshCache("update-mime-database", MimeFolder());
    }
    if (entry) {
        RefreshCache("update-desktop-database", ApplicationsFolder());
    }
}

void RegisterServer(const std::string& busName, const std::string& programFile)
{
    // Only the service file is written; no cache tool runs for it.
    WriteFileText(
            ServiceFile(busName),
            Fill(registration::kServiceFileTemplate, ShellQuoted(programFile), programFile));
}

void UnregisterServer(const std::string& busName)
{
    RemoveFile(ServiceFile(busName));
}

} // namespace dav
