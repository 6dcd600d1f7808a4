#include "app/TerminalProgress.h"

#include <cerrno>
#include <unistd.h>

namespace dav::app {

TTerminalProgress::TTerminalProgress(int fd)
    : m_fd(fd)
    , m_active(::isatty(fd) == 1)
{}

TTerminalProgress::~TTerminalProgress()
{
    Finish();
}

void TTerminalProgress::Show(std::string_view text, int32_t done, int32_t total)
{
    if (!m_active) {
        return;
    }
    std::string line(text);
    line += ": page " + std::to_string(done) + " of " + std::to_string(total);
    const size_t length = line.size();
    if (length < m_shown) {
        line.append(m_shown - length, ' '); // blank out the rest of a longer previous line
    }
    Write("\r" + line);
    m_shown = length;
}

void TTerminalProgress::Finish()
{
    if (m_active && m_shown > 0) {
        Write("\n");
        m_shown = 0;
    }
}

void TTerminalProgress::Write(std::string_view bytes)
{
    // Progress is a courtesy: a terminal that refuses it must not fail the command.
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            m_active = false;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace dav::app
