#pragma once

// Progress of a long batch command on standard error, shown only when standard error is a
// terminal: one line rewritten in place, ended by a line break when the work is done. Logs and
// pipes get nothing, so a command's output stays what it was.

#include <cstdint>
#include <string>
#include <string_view>

namespace dav::app {

class TTerminalProgress
{
public:
    // fd: where to write; nothing is written unless it is a terminal.
    explicit TTerminalProgress(int fd = 2);
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;
    // Ends the line when one was shown.
    ~TTerminalProgress();

    bool Active() const { return m_active; }

    // Shows "TEXT: page DONE of TOTAL" in place of the previous line.
    void Show(std::string_view text, int32_t done, int32_t total);
    // Ends the line; later Show calls start a new one.
    void Finish();

private:
    void Write(std::string_view bytes);

    int m_fd;
    bool m_active;
    size_t m_shown = 0; // length of the line on the terminal; 0: none
};

} // namespace dav::app
