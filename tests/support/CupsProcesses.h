#pragma once

// What the print servers and printers the tests run have in common: a private folder, a process
// started with its output in a log, stopped again, and loopback ports.

#include <netinet/in.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace dav::test {

// A new folder /tmp/<prefix>XXXXXX (under /tmp whatever TMPDIR says: socket paths in it must stay
// within 107 bytes).
std::string MakePrivateFolder(const std::string& prefix);

std::string ReadText(const std::string& path);

// Starts argv[0] with the environment changes given, stdin from /dev/null and its output appended
// to log.
pid_t SpawnLogged(
        const std::vector<std::string>& argv,
        const std::vector<std::pair<std::string, std::string>>& environment,
        const std::string& log);

// Ends pid (SIGCONT, SIGTERM, then SIGKILL after 10 s) and waits for it; pid becomes -1.
void EndProcess(pid_t& pid);

// The loopback address with port.
sockaddr_in LoopbackAddress(int port);

// A loopback TCP port that is free at the time of the call.
int FreeLoopbackPort();

// Whether something accepts connections on the loopback port.
bool LoopbackPortAnswers(int port);

} // namespace dav::test
