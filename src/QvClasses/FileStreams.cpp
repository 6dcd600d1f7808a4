/*
 * Opens, creates and names the files behind the buffered streams. OpenFile turns an open-mode code
 * into open() flags and raises stream errors that name the full path. CreateUniqueFile makes a new
 * file, trying numbered names, and reports the name it used back through its argument. Each
 * constructor hands the descriptor to TBufferedStream; the classes here add naming, deletion on
 * destruction and a SetSize that keeps the position.
 */
#include "QvClasses/FileStreams.h"

#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

namespace {

int OpenFile(const std::string& fileName, uint16_t mode, uint32_t rights)
{
    const std::string fullName = ExpandFileName(fileName);
    // fmCreate empties an existing file. The permissions apply only when the file is new, and the
    // umask reduces them.
    if (mode == fmCreate) {
        const mode_t permissions = rights != 0 ? static_cast<mode_t>(rights) : 0666;
        const int fd =
                ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
        if (fd < 0) {
            throw EFCreateError(
                    Format("Cannot create file \"%s\". %s", {fullName, SystemErrorMessage(errno)}));
        }
        return fd;
    }
    int flags = O_CLOEXEC;
    int error = 0;
    // Only the access bits are read and the sharing bits are ignored, so 0x0022 (deny write, read
    // and write) opens with O_RDWR. Codes 3 to 15 fail with EINVAL as an EFOpenError.
    switch (mode & 0x0F) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        error = EINVAL;
        break;
    }
    int fd = -1;
    if (error == 0) {
        fd = ::open(fileName.c_str(), flags);
        if (fd < 0) {
            error = errno;
        } else {
            struct stat info
            {};

            // A folder opens for reading on POSIX; as a stream it is no file at all.
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
                ::close(fd);
                fd = -1;
                error = EISDIR;
            }
        }
    }
    if (fd < 0) {
        throw EFOpenError(
                Format("Cannot open file \"%s\". %s", {fullName, SystemErrorMessage(error)}));
    }
    return fd;
}

// SetSize that keeps the position unless it lies beyond the new size.
template <class Base>
void SetSizeKeepingPosition(Base& stream, int64_t newSize)
{
    const int64_t position = stream.GetPosition();
    // The call names the base class explicitly because a virtual SetSize would come back to the
    // override and recurse. For example, position 500 with new size 200 leaves the position at
    // 200, and position 100 stays 100.
    stream.Base::SetSize(newSize);
    stream.SetPosition(std::min(position, newSize));
}

} // namespace

std::string ExpandFileName(const std::string& path)
{
    std::error_code error;
    // A path that cannot be made absolute is returned unchanged. Otherwise "." and ".." are
    // resolved as text, so "a/../b" becomes the working folder + "/b" without the disk being
    // checked.
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    return full.lexically_normal().string();
}

bool ForceDirectories(const std::string& path, unsigned mode)
{
    if (path.empty()) {
        return true;
    }

    struct stat info
    {};

    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        errno = ENOTDIR;
        return false;
    }
    std::string parent = path;
    // Trailing slashes are dropped first, so "/tmp/a/b/" yields the parent "/tmp/a". The test
    // slash > 0 stops at the root, so "/x" makes no call for a parent.
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    const size_t slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (!ForceDirectories(parent.substr(0, slash), mode)) {
            return false;
        }
    }
    // EEXIST is accepted because the folder may appear between the stat and the mkdir.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        return false;
    }
    return true;
}

std::string NumberedFileName(const std::string& fileName, int index)
{
    const size_t slash = fileName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = fileName.rfind('.');
    // A dot inside a folder name, or no dot at all, puts the number at the end. So "/tmp/x.dat"
    // gives "/tmp/x(1).dat" and "dir.v/report" gives "dir.v/report(1)".
    if (dot == std::string::npos || dot < nameStart) {
        dot = fileName.size();
    }
    return fileName.substr(0, dot) + "(" + std::to_string(index) + ")" + fileName.substr(dot);
}

TCvFileStream::TCvFileStream(const std::string& fileName, uint16_t mode, uint32_t rights)
    : TBufferedStream(OpenFile(fileName, mode, rights), true)
{}

TAutoDeleteFileStream::TAutoDeleteFileStream(const std::string& fileName, uint16_t mode)
    : TCvFileStream(fileName, mode)
    , m_fileName(ExpandFileName(fileName))
{}

TAutoDeleteFileStream::~TAutoDeleteFileStream()
{
    // The file is closed before it is deleted.
    CloseQuietly();
    ::unlink(m_fileName.c_str());
}

void TAutoDeleteFileStream::SetSize(int64_t newSize)
{
    SetSizeKeepingPosition<TCvFileStream>(*this, newSize);
}

namespace {

int CreateUniqueFile(std::string& fileName, bool unique)
{
    const size_t slash = fileName.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (!ForceDirectories(fileName.substr(0, slash), 0700)) {
            RaiseLastOSError(0, "Failed to create temp file: ");
        }
    }
    const auto tryCreate = [](const std::string& name) {
        int fd;
        do {
            // O_EXCL makes creation fail on any existing name, so an existing file is never
            // reused. O_NOFOLLOW refuses a symbolic link as the last component.
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    int fd = tryCreate(fileName);
    // Only an existing name is worth another try: any other failure repeats for every name.
    for (int i = 1;
         fd < 0 && unique && errno == EEXIST && i <= TCvUniqueFileStream::MaxNumberedNames;
         ++i) {
        const std::string candidate = NumberedFileName(fileName, i);
        fd = tryCreate(candidate);
        if (fd >= 0) {
            fileName = candidate;
        }
    }
    if (fd < 0) {
        RaiseLastOSError(0, "Failed to create temp file: ");
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

} // namespace

TCvUniqueFileStream::TCvUniqueFileStream(
        const std::string& fileName, bool deleteOnDestroy, bool unique)
    : TBufferedStream(-1, true)
    , m_fileName(fileName)
    , m_deleteOnDestroy(deleteOnDestroy)
{
    // m_fileName is already set from the initializer list. Creation may change it to a numbered
    // name, and only after that is it made absolute.
    m_handle = CreateUniqueFile(m_fileName, unique);
    m_fileName = ExpandFileName(m_fileName);
}

TCvUniqueFileStream::~TCvUniqueFileStream()
{
    CloseQuietly();
    if (m_deleteOnDestroy) {
        ::unlink(m_fileName.c_str());
    }
}

void TCvUniqueFileStream::SetSize(int64_t newSize)
{
    SetSizeKeepingPosition<TBufferedStream>(*this, newSize);
}

} // namespace dav
