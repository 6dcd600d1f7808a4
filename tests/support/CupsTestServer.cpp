#include "CupsTestServer.h"

#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dav::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

std::string Fixture(const std::string& name)
{
    return std::string(DAV_FIXTURES_DIR) + "/cups/" + name;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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

int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        close(fd);
    }
    if (port <= 0) {
        throw std::runtime_error("no free loopback port");
    }
    return port;
}

bool LoopbackPortAnswers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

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
    // Under /tmp whatever TMPDIR says: the socket's path must stay within 107 bytes.
    std::string pattern = "/tmp/davcupsXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_root = pattern;
    // cupsd and the jobs it runs as its own user look into these folders.
    chmod(m_root.c_str(), 0755);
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
    fs::create_directory_symlink("/usr/lib/cups/daemon", m_root + "/bin/daemon");
    fs::create_directory_symlink("/usr/lib/cups/notifier", m_root + "/bin/notifier");
    const std::string backend = m_root + "/bin/backend/capture";
    fs::copy_file(Fixture("capture-backend"), backend);
    chmod(backend.c_str(), 0700);
    fs::create_symlink("/usr/lib/cups/backend/ipp", m_root + "/bin/backend/ipp");
    m_capture = m_root + "/capture";
    m_socket = m_root + "/cups.sock";
    WriteText(
            m_root + "/conf/cups-files.conf",
            "ServerRoot " + m_root + "/conf\nCacheDir " + m_root + "/cache\nStateDir " + m_root
                    + "/state\nRequestRoot " + m_root + "/spool\nServerBin " + m_root
                    + "/bin\nTempDir " + m_root + "/spool/tmp\nAccessLog " + m_root
                    + "/log/access_log\nErrorLog " + m_root + "/log/error_log\nPageLog " + m_root
                    + "/log/page_log\nSystemGroup root\nFileDevice No\n");
    std::string listen = "Listen " + m_socket + "\n";
    if (loopbackTcp) {
        m_tcpServer = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
        listen += "Listen " + m_tcpServer + "\n";
    }
    WriteText(
            m_root + "/conf/cupsd.conf",
            listen
                    + "LogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n");
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    cupsSetServer(m_socket.c_str());
    Start();
}

TCupsTestServer::~TCupsTestServer()
{
    Stop();
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void TCupsTestServer::Start()
{
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const std::string logPath = m_root + "/log/cupsd.out";
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        const std::string conf = m_root + "/conf/cupsd.conf";
        const std::string files = m_root + "/conf/cups-files.conf";
        execl(kCupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
        _exit(127);
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Answers(m_socket)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("cupsd ended at once: " + Log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("cupsd did not answer: " + Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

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

void TCupsTestServer::Stop()
{
    if (m_pid <= 0) {
        return;
    }
    Resume();
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    unlink(m_socket.c_str());
}

int TCupsTestServer::Run(const std::vector<std::string>& argv) const
{
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const std::string logPath = m_root + "/log/lpadmin.out";
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    if (makeDefault && Run({kLpadmin, "-d", name}) != 0) {
        throw std::runtime_error("lpadmin -d failed: " + ReadText(m_root + "/log/lpadmin.out"));
    }
}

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

std::string TCupsTestServer::Log() const
{
    return ReadText(m_root + "/log/error_log") + ReadText(m_root + "/log/cupsd.out");
}

} // namespace dav::test
