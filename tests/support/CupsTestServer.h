#pragma once

// TCupsTestServer: a private cupsd for one test. Its configuration, spool and logs live in a
// folder of its own; it listens on a Unix socket there, which CUPS_SERVER names for this process
// and its children, and when asked also on a free loopback TCP port, as a print server on another
// host would. Its backend folder holds the capture backend, so that every job's document lands in
// CaptureDir() as job-<id>.prn, and the IPP backend for driverless queues. Stopped and removed
// with the object.
//
// Running cupsd with the capture backend needs root: Unavailable() says why a test must skip.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dav::test {

class TCupsTestServer
{
public:
    // Empty when a private cupsd can run here; otherwise the reason to skip.
    static std::string Unavailable();

    // Starts cupsd and waits until it answers; throws std::runtime_error with its log if not.
    explicit TCupsTestServer(bool loopbackTcp = false);
    ~TCupsTestServer();
    TCupsTestServer(const TCupsTestServer&) = delete;
    TCupsTestServer& operator=(const TCupsTestServer&) = delete;

    // A queue on the capture backend with the PPD of tests/fixtures/cups (empty: a raw queue).
    void AddQueue(const std::string& name, const std::string& ppd, bool makeDefault = false);
    // A driverless queue for the IPP printer at uri (the server asks it what it can do).
    void AddDriverlessQueue(const std::string& name, const std::string& uri);
    void RemoveQueue(const std::string& name);

    // Stops cupsd (SIGTERM, then SIGKILL after 10 s).
    void Stop();
    // Starts it again on the same configuration.
    void Start();
    // Holds cupsd still (SIGSTOP): it keeps its connections but answers nothing.
    void Pause();
    void Resume();

    const std::string& Socket() const { return m_socket; }

    // "127.0.0.1:PORT" when it listens on a loopback port, else empty.
    const std::string& TcpServer() const { return m_tcpServer; }

    const std::string& CaptureDir() const { return m_capture; }

    const std::string& Root() const { return m_root; }

    // The document of job id once the backend wrote it; nullopt after timeout seconds.
    std::optional<std::string> Captured(int32_t id, double timeout = 30) const;
    // The captured documents' names (job-<id>.prn).
    std::vector<std::string> CapturedFiles() const;
    // The scheduler's error log, for failure messages.
    std::string Log() const;

private:
    int Run(const std::vector<std::string>& argv) const;

    std::string m_root;
    std::string m_socket;
    std::string m_tcpServer;
    std::string m_capture;
    int m_pid = -1;
    bool m_paused = false;
};

} // namespace dav::test
