#include "RWEngine/component/TTempFileStream.h"

#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace dav {

std::string TempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

TTempFileStream::TTempFileStream()
{
    const std::string folder = TempPath();
    m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        // File systems without unnamed files: a unique name, removed at once.
        std::string name = folder + "tmpXXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            throw EFOpenError(
                    Format("Cannot open file \"%s\". %s", {name, SystemErrorMessage(error)}));
        }
        ::unlink(name.c_str());
    }
}

TTempFileStream::~TTempFileStream()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int64_t TTempFileStream::Read(void* buffer, int64_t count)
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t TTempFileStream::Write(const void* buffer, int64_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t TTempFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = ::lseek(m_fd, offset, whence);
    if (position < 0) {
        RaiseLastOSError();
    }
    return position;
}

void TTempFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(m_fd, newSize) != 0) {
        RaiseLastOSError();
    }
    if (Seek(0, TSeekOrigin::soCurrent) > newSize) {
        Seek(newSize, TSeekOrigin::soBeginning);
    }
}

} // namespace dav
