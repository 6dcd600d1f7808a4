/*
 * Helpers the print-server tests share: a private /tmp folder, whole-file reads, child processes
 * started by fork and execv with their output in a log and stopped by signals, and loopback TCP
 * ports found, addressed and probed. SpawnLogged returns the child's pid, and EndProcess later
 * signals and reaps it and sets the pid to -1.
 */
#include "CupsProcesses.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dav::test {

std::string MakePrivateFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder for this user only.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t SpawnLogged(
        const std::vector<std::string>& argv,
        const std::vector<std::pair<std::string, std::string>>& environment,
        const std::string& log)
{
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid != 0) {
        return pid;
    }
    // Runs only in the child: the redirects and setenv calls leave the test process untouched.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    for (const auto& [name, value] : environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a path; the c_str pointers stay valid because
    // argv lives until exec.
    execv(args[0], args.data());
    // Exits with 127 if exec failed, and _exit skips the destructors and stdio flushes copied from
    // the parent.
    _exit(127);
}

void EndProcess(pid_t& pid)
{
    if (pid <= 0) {
        return;
    }
    // SIGCONT comes first, so a stopped process can act on SIGTERM.
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // 0 means still running; an exit or an error ends the wait.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
}

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int FreeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    sockaddr_in address = LoopbackAddress(0);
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
    const sockaddr_in address = LoopbackAddress(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace dav::test
