#pragma once

// TCupsStalledServer: a print server that has stopped answering. It listens on a free loopback
// port, accepts every connection and keeps it open, and never reads or writes a byte. While it
// lives, CUPS_SERVER names it for this process (every thread) and its children; the previous
// setting comes back with its end.

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dav::test {

class TCupsStalledServer
{
public:
    TCupsStalledServer();
    ~TCupsStalledServer();
    TCupsStalledServer(const TCupsStalledServer&) = delete;
    TCupsStalledServer& operator=(const TCupsStalledServer&) = delete;

    // "127.0.0.1:PORT".
    const std::string& Address() const { return m_address; }

    // Connections accepted so far.
    int Accepted() const { return m_accepted; }

private:
    void Serve();

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::string m_address;
    std::optional<std::string> m_previous;
    std::atomic<int> m_accepted{0};
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace dav::test
