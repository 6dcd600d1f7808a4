/*
 * Provides the files the batch commands read and write. OpenInput accepts only a regular file and
 * opens it as a TCvFileStream. TOutputFile creates a uniquely named temporary beside the target
 * and wraps its descriptor in a TCommandFileStream, which does unbuffered POSIX I/O and throws on
 * failure. Callers write through Stream() and then call Commit, which sets the permissions, syncs
 * the file and renames it over the target; if Commit is never reached or throws, the destructor
 * removes the temporary.
 */
#include "app/CommandFiles.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dav::app {

namespace {

// Must run right after the failing call, before anything else can change errno.
std::string SystemReason()
{
    return SystemErrorMessage(errno);
}

// mkstemp's template: the target's name with a hidden-file prefix and a unique suffix, in the
// target's folder (so that the final rename never crosses file systems).
std::string TemporaryTemplate(const std::string& target)
{
    // For "out/res.rwa" this gives "out/.res.rwa.XXXXXX"; for a bare "res.rwa" the folder is empty
    // and the result is ".res.rwa.XXXXXX".
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".XXXXXX";
}

int CreateTemporary(const std::string& target, std::string& path)
{
    std::string pattern = TemporaryTemplate(target);
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data()); // created 0600 and exclusively
    if (fd < 0) {
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {target, SystemReason()}));
    }
    // path receives the generated name, which is later renamed or unlinked.
    path.assign(buffer.data());
    return fd;
}

} // namespace

TCommandFileStream::TCommandFileStream(int fd, std::string name)
    : m_fd(fd)
    , m_name(std::move(name))
{}

TCommandFileStream::~TCommandFileStream()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::unique_ptr<TStream> OpenInput(const std::string& path)
{
    // Folders and devices open, but hold no result.
    struct stat info
    {};

    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SystemReason()}));
    }
    if (!S_ISREG(info.st_mode)) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, "Not a regular file"}));
    }
    return std::make_unique<TCvFileStream>(path, fmOpenRead | fmShareDenyWrite);
}

int64_t TCommandFileStream::Read(void* buffer, int64_t count)
{
    int64_t done = 0;
    // Loops because read may return fewer bytes than asked; the result falls short of count only
    // when a zero read (end of file) comes first.
    while (done < count) {
        const ssize_t n =
                ::read(m_fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        // An interrupted call is retried rather than reported.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EReadError(Format("Cannot read file \"%s\". %s", {m_name, SystemReason()}));
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t TCommandFileStream::Write(const void* buffer, int64_t count)
{
    int64_t done = 0;
    // Partial writes are continued until all count bytes are out, so a normal return always equals
    // count.
    while (done < count) {
        const ssize_t n = ::write(
                m_fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EWriteError(Format("Cannot write file \"%s\". %s", {m_name, SystemReason()}));
        }
        done += n;
    }
    return done;
}

int64_t TCommandFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Any origin other than beginning or current is treated as the end.
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        throw EStreamError(Format("Cannot seek in file \"%s\". %s", {m_name, SystemReason()}));
    }
    return position;
}

int64_t TCommandFileStream::GetSize()
{
    struct stat info
    {};

    if (::fstat(m_fd, &info) != 0) {
        throw EStreamError(Format("Cannot read file \"%s\". %s", {m_name, SystemReason()}));
    }
    return info.st_size;
}

void TCommandFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(m_fd, static_cast<off_t>(newSize)) != 0) {
        throw EWriteError(Format("Cannot write file \"%s\". %s", {m_name, SystemReason()}));
    }
}

// m_target and m_temporary are declared before m_stream, so the target is already set and the
// temporary's name can be stored before the stream takes the new descriptor.
TOutputFile::TOutputFile(std::string target)
    : m_target(std::move(target))
    , m_stream(CreateTemporary(m_target, m_temporary), m_target)
{}

TOutputFile::~TOutputFile()
{
    // Any path that did not finish Commit, including an exception thrown from it, leaves the
    // temporary to be removed here.
    if (!m_committed) {
        ::unlink(m_temporary.c_str());
    }
}

void TOutputFile::Commit()
{
    // The file was created 0600; the result gets the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The mask is read by setting it and restoring it at once; with a mask of 022 the file gets
    // 0644. The chmod and the sync act on the open descriptor before the rename, so the target
    // name only ever shows the finished file.
    if (::fchmod(m_stream.Handle(), 0666 & ~mask) != 0 || ::fsync(m_stream.Handle()) != 0) {
        throw EWriteError(Format("Cannot write file \"%s\". %s", {m_target, SystemReason()}));
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {m_target, SystemReason()}));
    }
    // Set only after the rename succeeded, so every earlier failure still removes the temporary.
    m_committed = true;
}

} // namespace dav::app
