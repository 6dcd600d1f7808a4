/*
 * OpenFileForReading checks the path before opening it. TReplacingFile writes into a hidden
 * temporary file beside the target. Commit must run after all writes: it flushes, syncs and closes
 * the file, then renames it over the target. The destructor removes the temporary file if Commit
 * never completed.
 */
#include "QvClasses/ReplacingFile.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dav {

std::unique_ptr<TStream> OpenFileForReading(const std::string& path)
{
    struct stat info
    {};

    // errno is saved right away, before building the message can change it.
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SystemErrorMessage(error)}));
    }
    // Directories, devices and other non-regular files are refused with their own message.
    if (!S_ISREG(info.st_mode)) {
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, "Not a regular file"}));
    }
    return std::make_unique<TCvFileStream>(path, fmOpenRead | fmShareDenyWrite);
}

TReplacingFile::TReplacingFile(const std::string& target)
    : m_target(target)
{
    // The temporary file has to be in the same folder, so rename can replace the target in one
    // step. A bare file name uses ".".
    const std::filesystem::path path(target);
    const std::filesystem::path folder =
            path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    // For the target out/a.pdf, the template is out/.a.pdf.XXXXXX.
    m_temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp replaces the Xs in m_temp in place, creates the file exclusively and marks the
    // descriptor close-on-exec.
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
    m_stream = std::make_unique<TBufferedStream>(fd, true);
}

TReplacingFile::~TReplacingFile()
{
    // The stream is released before the file is unlinked, so its descriptor is closed first.
    m_stream.reset();
    if (!m_committed) {
        ::unlink(m_temp.c_str());
    }
}

void TReplacingFile::Commit()
{
    m_stream->Seek(0, TSeekOrigin::soCurrent); // flushes the buffer, raising a write error
    // The data must be on disk before the rename makes it the target.
    if (::fsync(m_stream->Handle()) != 0) {
        RaiseLastOSError(errno, m_target + ": ");
    }
    m_stream->Close();
    m_stream.reset();
    // The rename replaces an existing target.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        RaiseLastOSError(errno, m_target + ": ");
    }
    // This is set only after every step succeeds. If any step throws, the destructor deletes the
    // temporary file and the target is left untouched.
    m_committed = true;
}

} // namespace dav
