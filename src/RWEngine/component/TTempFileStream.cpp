/*
 * Creates a read-write temporary file that never has a name in the file system, or loses it at
 * once, and hands its descriptor to a handle stream. The destructor closes the descriptor, and
 * SetSize resizes the file through it.
 */
#include "RWEngine/component/TTempFileStream.h"

#include "QvClasses/Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace dav {

std::string TempPath()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so path is never empty and back() is valid.
    std::string path = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    if (path.back() != '/') {
        path += '/';
    }
    return path;
}

namespace {

int OpenTemporary()
{
    const std::string folder = TempPath();
    // O_TMPFILE creates an unnamed file inside the folder, and mode 0600 keeps it private to the
    // user.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without unnamed files: a unique name, removed at once.
        std::string name = folder + "tmpXXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw EFOpenError(
                    Format("Cannot open file \"%s\". %s", {name, SystemErrorMessage(error)}));
        }
        ::unlink(name.c_str());
    }
    return fd;
}

} // namespace

TTempFileStream::TTempFileStream()
    : THandleStream(OpenTemporary())
{}

TTempFileStream::~TTempFileStream()
{
    ::close(m_handle);
}

void TTempFileStream::SetSize(int64_t newSize)
{
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    if (::ftruncate(m_handle, newSize) != 0) {
        RaiseLastOSError();
    }
    Seek(position > newSize ? newSize : position, TSeekOrigin::soBeginning);
}

} // namespace dav
