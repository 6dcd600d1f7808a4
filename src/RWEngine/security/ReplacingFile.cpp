/*
 * POSIX file access behind TStream, plus a file replaced in one step. TFileDescriptorStream
 * retries interrupted reads and writes, and turns failures into exceptions that name the file.
 * OpenFileForReading accepts only regular files. TReplacingFile creates a hidden, uniquely named
 * temporary file beside the target and hands out its stream. Commit syncs and closes that file and
 * renames it over the target; without Commit, the destructor deletes it. Callers write through
 * Stream first and call Commit at most once.
 */
#include "RWEngine/security/ReplacingFile.h"

#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

TFileDescriptorStream::TFileDescriptorStream(int fd, std::string name)
    : m_fd(fd)
    , m_name(std::move(name))
{}

TFileDescriptorStream::~TFileDescriptorStream()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Loops until count bytes arrive or end of file, so a short result means end of file; EINTR is
// simply retried.
int64_t TFileDescriptorStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            RaiseLastOSError(errno, m_name);
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t TFileDescriptorStream::Write(const void* buffer, int64_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns zero is reported as a full disk, so the loop cannot spin forever.
        if (n <= 0) {
            RaiseLastOSError(n < 0 ? errno : ENOSPC, m_name);
        }
        done += n;
    }
    return done;
}

int64_t TFileDescriptorStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t at = ::lseek(m_fd, offset, whence);
    if (at < 0) {
        RaiseLastOSError(errno, m_name);
    }
    return at;
}

void TFileDescriptorStream::SetSize(int64_t newSize)
{
    if (::ftruncate(m_fd, newSize) != 0) {
        RaiseLastOSError(errno, m_name);
    }
}

std::unique_ptr<TFileDescriptorStream> OpenFileForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SystemErrorMessage(error)}));
    }

    struct stat info
    {};

    // The descriptor is closed before throwing, because no stream owns it yet; directories, pipes
    // and devices are rejected here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EFOpenError(Format("Cannot open file \"%s\". Not a regular file", {path}));
    }
    return std::make_unique<TFileDescriptorStream>(fd, path);
}

TReplacingFile::TReplacingFile(const std::string& target)
    : m_target(target)
{
    const std::filesystem::path path(target);
    // With a bare name such as "a.rwa", the temporary file is "./.a.rwa.XXXXXX" in the current
    // folder. Keeping it in the target's folder keeps the rename on one file system.
    const std::filesystem::path folder =
            path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    m_temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the six X's inside the buffer, which is why m_temp's writable data is
    // passed in.
    const int fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {target, SystemErrorMessage(error)}));
    }
    // The permissions a newly created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // The stream is named after the target, so its errors mention the target rather than the
    // temporary name.
    m_stream = std::make_unique<TFileDescriptorStream>(fd, target);
}

TReplacingFile::~TReplacingFile()
{
    // The descriptor is closed before the temporary file is unlinked.
    m_stream.reset();
    if (!m_committed) {
        ::unlink(m_temp.c_str());
    }
}

void TReplacingFile::Commit()
{
    // Syncing before the rename means the name points only at content that has reached the disk.
    if (::fsync(m_stream->Handle()) != 0) {
        RaiseLastOSError(errno, m_target);
    }
    // m_committed is set only after a successful rename, so if the rename fails, the destructor
    // still removes the temporary file.
    m_stream.reset();
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        RaiseLastOSError(errno, m_target);
    }
    m_committed = true;
}

} // namespace dav
