#pragma once

// The process-wide exclusive lock: a print job holds it from start to end, and one-time loading
// of shared read-only data (the built-in soft fonts) takes it. Recursive, so a print job may load
// the built-in fonts while it holds the lock.

#include <mutex>

namespace dav {

inline std::recursive_mutex& ProcessLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace dav
