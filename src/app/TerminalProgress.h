#pragma once

// A progress line for the batch commands: written to standard error and rewritten in place while
// standard error is a terminal, nothing at all otherwise (logs and pipes stay clean). Frequent
// updates are thinned to a few a second; forced ones (the first and last step) always show.

#include <chrono>
#include <string>

namespace dav::app {

class TTerminalProgress
{
public:
    TTerminalProgress();
    TTerminalProgress(const TTerminalProgress&) = delete;
    TTerminalProgress& operator=(const TTerminalProgress&) = delete;
    // Ends a line still shown.
    ~TTerminalProgress();

    bool Enabled() const { return m_enabled; }

    void Show(const std::string& line, bool force = false);
    // Ends the line, so that what follows starts on a line of its own.
    void Done();

private:
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace dav::app
