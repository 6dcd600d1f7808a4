#pragma once

// Files written the safe way: the new content goes to a temporary file in the target's folder,
// which replaces the target (by rename) only when Commit is called, so a failure or a crash never
// leaves a partial file behind, and the target may be the file being read.

#include "QvClasses/Stream.h"

#include <memory>
#include <string>

namespace dav {

// A stream over an open file descriptor, which it closes.
class TFileDescriptorStream : public TStream
{
public:
    TFileDescriptorStream(int fd, std::string name);
    ~TFileDescriptorStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    int Handle() const { return m_fd; }

private:
    int m_fd;
    std::string m_name;
};

// Opens a regular file for reading.
std::unique_ptr<TFileDescriptorStream> OpenFileForReading(const std::string& path);

// The new content of a file under construction.
class TReplacingFile
{
public:
    explicit TReplacingFile(const std::string& target);
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;
    // Without Commit the temporary file is removed and the target stays as it was.
    ~TReplacingFile();

    TStream& Stream() { return *m_stream; }

    // Flushes the new content to disk and puts it in the target's place.
    void Commit();

private:
    std::string m_target;
    std::string m_temp;
    std::unique_ptr<TFileDescriptorStream> m_stream;
    bool m_committed = false;
};

} // namespace dav
