#pragma once

// Files written the safe way: the new content goes to a temporary file in the target's folder,
// which replaces the target (by rename) only when Commit is called, so a failure or a crash never
// leaves a partial file behind, and the target may be the file being read.

#include "QvClasses/BufferedStream.h"

#include <memory>
#include <string>

namespace dav {

// Opens a regular file for buffered reading; EFOpenError "Cannot open file "%s". %s" otherwise
// (folders and devices open, but hold no result).
std::unique_ptr<TStream> OpenFileForReading(const std::string& path);

// The new content of a file under construction.
class TReplacingFile
{
public:
    // EFCreateError when the temporary file cannot be made beside target.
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
    std::unique_ptr<TBufferedStream> m_stream;
    bool m_committed = false;
};

} // namespace dav
