#pragma once

// A pipe for tests that pass descriptors: its reading end to hand over, its writing end to write
// to, keep open and silent, or close. Both ends are closed with the object.

#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace dav::test {

class TPipe
{
public:
    TPipe()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
    }

    ~TPipe()
    {
        CloseWriter();
        ::close(m_fds[0]);
    }

    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    int Reader() const { return m_fds[0]; }

    // Writes all of bytes (blocking while the pipe is full); false when a write fails.
    bool Write(std::string_view bytes) const
    {
        while (!bytes.empty()) {
            const ssize_t put = ::write(m_fds[1], bytes.data(), bytes.size());
            if (put <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(put));
        }
        return true;
    }

    void CloseWriter()
    {
        if (m_fds[1] >= 0) {
            ::close(m_fds[1]);
            m_fds[1] = -1;
        }
    }

private:
    int m_fds[2] = {-1, -1};
};

} // namespace dav::test
