#include "app/TerminalProgress.h"

#include <cstdio>
#include <unistd.h>

namespace dav::app {

TTerminalProgress::TTerminalProgress()
    : m_enabled(::isatty(STDERR_FILENO) == 1)
{}

TTerminalProgress::~TTerminalProgress()
{
    Done();
}

void TTerminalProgress::Show(const std::string& line, bool force)
{
    if (!m_enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_shown && now - m_last < std::chrono::milliseconds(100)) {
        return;
    }
    m_last = now;
    // Back to the line's start, the text, then the rest of the old line erased.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    m_shown = true;
}

void TTerminalProgress::Done()
{
    if (m_shown) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
        m_shown = false;
    }
}

} // namespace dav::app
