#pragma once

// Files for the batch commands: input files, and an output file that is written under a temporary
// name in the target's folder and takes the target's name only when the command succeeded, so
// that a failed command leaves no partial file behind.

#include "QvClasses/Stream.h"
#include "RWEngine/model/ModelTypes.h"

#include <memory>
#include <string>

namespace dav::app {

// A regular file opened for reading; EFOpenError with the system's reason otherwise.
std::unique_ptr<TStream> OpenInput(const std::string& path);

// The output's stream: unbuffered, on a descriptor it owns.
class TCommandFileStream : public TStream
{
public:
    // Takes ownership of fd.
    TCommandFileStream(int fd, std::string name);
    ~TCommandFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    int Handle() const { return m_fd; }

private:
    int m_fd;
    std::string m_name;
};

class TOutputFile
{
public:
    // Creates the temporary file beside target (EFCreateError when it cannot be created).
    explicit TOutputFile(std::string target);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TStream& Stream() { return m_stream; }

    // Flushes the file to disk and renames it to the target.
    void Commit();

private:
    std::string m_target;
    std::string m_temporary;
    TCommandFileStream m_stream;
    bool m_committed = false;
};

// A layer list option ("0,2"): layers 0 to 31; EInvalidArgument for anything else.
TrwLayers ParseLayers(const std::string& list);

} // namespace dav::app
