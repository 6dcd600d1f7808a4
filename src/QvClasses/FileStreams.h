#pragma once

// Buffered file streams: TCvFileStream opens or creates a file by name, TAutoDeleteFileStream
// also deletes it when destroyed, and TCvUniqueFileStream creates a new file under a name no
// other file has.
//
// Open modes keep the 16-bit code of the archive tools: 0xFFFF creates (emptying an existing
// file); any other value opens an existing file with the access code in its low bits (0 read,
// 1 write, 2 read and write). The sharing code (0x10 exclusive, 0x20 deny write, 0x30 deny
// read, 0x40 deny none) is accepted and not enforced: POSIX has no mandatory share modes, and
// advisory locks would only bind our own processes while making two readers of one file in one
// process fail where they should not.

#include "QvClasses/BufferedStream.h"

#include <cstdint>
#include <string>

namespace dav {

constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TCvFileStream : public TBufferedStream
{
public:
    // rights: the permission bits of a created file (0: 0666, less the umask). Errors:
    // EFCreateError "Cannot create file "%s". %s" and EFOpenError "Cannot open file "%s". %s",
    // with the full path and the system's message.
    TCvFileStream(const std::string& fileName, uint16_t mode, uint32_t rights = 0);
};

class TAutoDeleteFileStream : public TCvFileStream
{
public:
    TAutoDeleteFileStream(const std::string& fileName, uint16_t mode);
    // Closes the file and deletes it (errors ignored).
    ~TAutoDeleteFileStream() override;

    // Keeps the position unless it lies beyond the new size.
    void SetSize(int64_t newSize) override;

    // The full path of the file.
    const std::string& FileName() const { return m_fileName; }

private:
    std::string m_fileName;
};

class TCvUniqueFileStream : public TBufferedStream
{
public:
    // Creates fileName's folder with its missing parents (mode 0700), then a new file (mode
    // 0600, never following a link) named fileName or, when that exists and unique is set,
    // fileName with "(1)", "(2)", ... before its extension. Fails with EOSError
    // "Failed to create temp file: " + the system's message.
    TCvUniqueFileStream(const std::string& fileName, bool deleteOnDestroy, bool unique);
    // Closes the file and, with DeleteOnDestroy, deletes it.
    ~TCvUniqueFileStream() override;

    void SetSize(int64_t newSize) override;

    // The name actually created.
    const std::string& FileName() const { return m_fileName; }

    bool DeleteOnDestroy() const { return m_deleteOnDestroy; }

    // How many numbered names are tried after the name itself.
    static constexpr int MaxNumberedNames = 9999;

private:
    std::string m_fileName;
    bool m_deleteOnDestroy;
};

// fileName with "(" + index + ")" before the extension of its last component.
std::string NumberedFileName(const std::string& fileName, int index);

// Creates path and its missing parents with the given mode; false with errno set on failure.
bool ForceDirectories(const std::string& path, unsigned mode = 0700);

// path made absolute against the working folder.
std::string ExpandFileName(const std::string& path);

} // namespace dav
