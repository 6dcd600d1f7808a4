/*
 * Runs a private cupsd for one test. The constructor builds a folder tree under a private root,
 * links the system's daemon and notifier helpers and the ipp backend into its ServerBin, copies
 * the capture backend fixture, writes cups-files.conf and cupsd.conf so that every path points
 * into that root, aims CUPS_SERVER and libcups at the root's socket, and then calls Start, which
 * spawns cupsd in the foreground and polls the socket until it answers. The queue methods run
 * lpadmin as a child through Run and turn a non-zero exit into std::runtime_error carrying
 * lpadmin.out. Stop, Start, Pause and Resume all act on the one stored pid, and m_paused keeps
 * SIGSTOP and SIGCONT paired; Captured and CapturedFiles only read the files the capture backend
 * leaves in the capture folder.
 */
#include "CupsTestServer.h"

#include "CupsProcesses.h"

#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dav::test {

namespace fs = std::filesystem;

namespace {

// Absolute paths; Unavailable reports a skip unless both are executable, and Start and the queue
// methods spawn them by these exact paths.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// DAV_FIXTURES_DIR is a build-time macro: Fixture("capture-backend") gives
// "<fixtures>/cups/capture-backend".
std::string Fixture(const std::string& name)
{
    return std::string(DAV_FIXTURES_DIR) + "/cups/" + name;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A readiness probe: a connect on the Unix socket succeeds only once cupsd has bound it and
// listens there. The address is value-initialised and strncpy copies at most one byte less than
// the field, so sun_path always keeps a final zero.
bool Answers(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

// The root check comes first, so a non-root run reports that reason even when cupsd is missing
// too.
std::string TCupsTestServer::Unavailable()
{
    if (geteuid() != 0) {
        return "a private cupsd with the capture backend needs root";
    }
    if (access(kCupsd, X_OK) != 0 || access(kLpadmin, X_OK) != 0) {
        return "cupsd or lpadmin is not installed (packages cups-daemon, cups-client)";
    }
    return {};
}

TCupsTestServer::TCupsTestServer(bool loopbackTcp)
{
    // chmod widens the private folder to 0755 so that processes running under cupsd's own user can
    // walk into it.
    m_root = MakePrivateFolder("davcups");
    // cupsd and the jobs it runs as its own user look into these folders.
    chmod(m_root.c_str(), 0755);
    // create_directories also makes missing parents, so the order of the list does not matter.
    for (const char* dir :
         {"conf",
          "cache",
          "state",
          "spool",
          "spool/tmp",
          "log",
          "bin",
          "bin/backend",
          "bin/filter",
          "capture"}) {
        fs::create_directories(m_root + "/" + dir);
    }
    // ServerBin is m_root/bin, so cupsd finds its helper programs only through these links into
    // the system's CUPS folders.
    fs::create_directory_symlink("/usr/lib/cups/daemon", m_root + "/bin/daemon");
    fs::create_directory_symlink("/usr/lib/cups/notifier", m_root + "/bin/notifier");
    const std::string backend = m_root + "/bin/backend/capture";
    // The capture backend is copied rather than linked, so that its mode can be set to 0700 here
    // without touching the fixture.
    fs::copy_file(Fixture("capture-backend"), backend);
    chmod(backend.c_str(), 0700);
    // The ipp backend is linked so that queues made by AddDriverlessQueue have a backend to run.
    fs::create_symlink("/usr/lib/cups/backend/ipp", m_root + "/bin/backend/ipp");
    m_capture = m_root + "/capture";
    m_socket = m_root + "/cups.sock";
    // Every folder cupsd writes to lies under m_root, so a server never touches the system's CUPS
    // state, and the destructor's remove_all takes all of it away.
    WriteText(
            m_root + "/conf/cups-files.conf",
            "ServerRoot " + m_root + "/conf\nCacheDir " + m_root + "/cache\nStateDir " + m_root
                    + "/state\nRequestRoot " + m_root + "/spool\nServerBin " + m_root
                    + "/bin\nTempDir " + m_root + "/spool/tmp\nAccessLog " + m_root
                    + "/log/access_log\nErrorLog " + m_root + "/log/error_log\nPageLog " + m_root
                    + "/log/page_log\nSystemGroup root\nFileDevice No\n");
    // The Unix socket is always a listener; the TCP port is added only on request, and m_tcpServer
    // stays empty otherwise.
    std::string listen = "Listen " + m_socket + "\n";
    if (loopbackTcp) {
        m_tcpServer = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
        listen += "Listen " + m_tcpServer + "\n";
    }
    // With no default authentication type and "Allow all" on / and /admin, the unauthenticated
    // lpadmin calls made by Run are accepted.
    WriteText(
            m_root + "/conf/cupsd.conf",
            listen
                    + "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n");
    // The environment variable reaches child processes such as lpadmin; cupsSetServer points the
    // libcups calls made inside this process at the same socket.
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    cupsSetServer(m_socket.c_str());
    Start();
}

// The error_code overload of remove_all keeps a removal failure from throwing out of the
// destructor.
TCupsTestServer::~TCupsTestServer()
{
    Stop();
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

// "-f" keeps cupsd in the foreground, so the pid returned is cupsd itself and can be waited on and
// signalled; its output goes to log/cupsd.out, which Log reads back.
void TCupsTestServer::Start()
{
    const pid_t pid = SpawnLogged(
            {kCupsd,
             "-f",
             "-c",
             m_root + "/conf/cupsd.conf",
             "-s",
             m_root + "/conf/cups-files.conf"},
            {},
            m_root + "/log/cupsd.out");
    m_pid = pid;
    // Probes every 20 ms for up to 20 s, which is about 1000 attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Answers(m_socket)) {
        int status = 0;
        // WNOHANG reaps a cupsd that has already exited without blocking; m_pid is reset to -1 so
        // that no later call signals that pid.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("cupsd ended at once: " + Log());
        }
        // On timeout the still-running cupsd is stopped before the throw, so a failed constructor
        // leaves no process behind.
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("cupsd did not answer: " + Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Acts only on a live pid and only on the first call, so repeated Pause calls send a single
// SIGSTOP for Resume to undo.
void TCupsTestServer::Pause()
{
    if (m_pid > 0 && !m_paused) {
        kill(m_pid, SIGSTOP);
        m_paused = true;
    }
}

void TCupsTestServer::Resume()
{
    if (m_pid > 0 && m_paused) {
        kill(m_pid, SIGCONT);
        m_paused = false;
    }
}

// m_paused is cleared because the process it described is ending, which lets a later Start
// followed by Pause send SIGSTOP again; the socket file is removed once the process has ended.
void TCupsTestServer::Stop()
{
    if (m_pid <= 0) {
        return;
    }
    m_paused = false;
    EndProcess(m_pid);
    unlink(m_socket.c_str());
}

// Blocks until the child exits; returns its exit code, or -1 when it ended by a signal.
int TCupsTestServer::Run(const std::vector<std::string>& argv) const
{
    const pid_t pid = SpawnLogged(argv, {}, m_root + "/log/lpadmin.out");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// -E enables the queue and makes it accept jobs; the device URI sends every job to the capture
// backend with the capture folder as its path. For example, AddQueue("laser", "laser.ppd") runs
// "lpadmin -p laser -E -v capture:<root>/capture -P <fixtures>/cups/laser.ppd".
void TCupsTestServer::AddQueue(const std::string& name, const std::string& ppd, bool makeDefault)
{
    std::vector<std::string> args{kLpadmin, "-p", name, "-E", "-v", "capture:" + m_capture};
    if (ppd.empty()) {
        args.insert(args.end(), {"-m", "raw"});
    } else {
        args.insert(args.end(), {"-P", Fixture(ppd)});
    }
    if (Run(args) != 0) {
        throw std::runtime_error("lpadmin failed: " + ReadText(m_root + "/log/lpadmin.out"));
    }
    // Making the queue the default is a second lpadmin call, made only after the queue exists.
    if (makeDefault && Run({kLpadmin, "-d", name}) != 0) {
        throw std::runtime_error("lpadmin -d failed: " + ReadText(m_root + "/log/lpadmin.out"));
    }
}

// "-m everywhere" makes cupsd build the queue from what the printer at uri reports about itself.
void TCupsTestServer::AddDriverlessQueue(const std::string& name, const std::string& uri)
{
    if (Run({kLpadmin, "-p", name, "-E", "-v", uri, "-m", "everywhere"}) != 0) {
        throw std::runtime_error("lpadmin failed: " + ReadText(m_root + "/log/lpadmin.out"));
    }
}

void TCupsTestServer::RemoveQueue(const std::string& name)
{
    if (Run({kLpadmin, "-x", name}) != 0) {
        throw std::runtime_error("lpadmin -x failed: " + ReadText(m_root + "/log/lpadmin.out"));
    }
}

// The timeout is turned into whole milliseconds, so 2.5 s becomes 2500 ms; the file is polled
// every 20 ms and read as soon as it exists.
std::optional<std::string> TCupsTestServer::Captured(int32_t id, double timeout) const
{
    const std::string path = m_capture + "/job-" + std::to_string(id) + ".prn";
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::milliseconds(static_cast<int64_t>(timeout * 1000));
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadText(path);
}

// directory_iterator yields entries in no set order, so the names are not sorted.
std::vector<std::string> TCupsTestServer::CapturedFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_capture)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".prn")) {
            names.push_back(name);
        }
    }
    return names;
}

// The error log comes first, followed by cupsd's own output.
std::string TCupsTestServer::Log() const
{
    return ReadText(m_root + "/log/error_log") + ReadText(m_root + "/log/cupsd.out");
}

} // namespace dav::test
