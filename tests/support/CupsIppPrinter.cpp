/*
 * Runs a private IPP Everywhere printer for a test. First a session dbus-daemon starts on a socket
 * in a fresh /tmp folder. Then ippeveprinter starts on a free loopback port, with that bus as its
 * system bus and a capture command that files each job under jobs/. The constructor waits for the
 * bus socket before starting the printer, and for the port to answer before returning; otherwise
 * it ends whatever it started and throws with the log. Jobs polls for job-N.attrs files and parses
 * them, and the destructor stops the printer, then the bus, and removes the folder.
 */
#include "CupsIppPrinter.h"

#include "CupsProcesses.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dav::test {

namespace fs = std::filesystem;

namespace {

// Absolute paths: Unavailable checks them, and execv runs them without a PATH search.
constexpr const char* kPrinter = "/usr/sbin/ippeveprinter";
constexpr const char* kBus = "/usr/bin/dbus-daemon";

// IPP_MEDIA_COL -> media-col.
std::string AttributeName(std::string variable)
{
    // Drops the four-character prefix, then lower-cases and turns underscores into hyphens:
    // IPP_MEDIA_COL becomes MEDIA_COL, then media-col.
    variable.erase(0, 4);
    // The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(variable.begin(), variable.end(), variable.begin(), [](unsigned char c) {
        return c == '_' ? '-' : static_cast<char>(std::tolower(c));
    });
    return variable;
}

} // namespace

std::string TCupsIppPrinter::Unavailable()
{
    if (access(kPrinter, X_OK) != 0) {
        return "ippeveprinter is not installed (package cups-ipp-utils)";
    }
    if (access(kBus, X_OK) != 0) {
        return "dbus-daemon is not installed (package dbus)";
    }
    return {};
}

TCupsIppPrinter::TCupsIppPrinter(bool color)
{
    m_root = MakePrivateFolder("davipp");
    // spool is ippeveprinter's -d folder; jobs is where the capture files land for Jobs.
    fs::create_directories(m_root + "/spool");
    fs::create_directories(m_root + "/jobs");
    const std::string busSocket = m_root + "/bus";
    // --nofork keeps the spawned pid the daemon itself, so EndProcess stops the right process.
    m_bus = SpawnLogged(
            {kBus,
             "--session",
             "--nofork",
             "--nopidfile",
             "--nosyslog",
             "--address=unix:path=" + busSocket},
            {},
            m_root + "/bus.log");
    // One deadline covers both waits: 20 s for the bus socket, then 10 s more for the printer's
    // port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(busSocket)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("dbus-daemon did not start: " + ReadText(m_root + "/bus.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    m_port = FreeLoopbackPort();
    // -2 reports two-sided support, -r off turns off DNS-SD registration, -c runs the capture
    // fixture for each job, and -f limits the formats to PWG raster and raw.
    std::vector<std::string> argv{
            kPrinter,
            "-2",
            "-r",
            "off",
            "-n",
            "localhost",
            "-p",
            std::to_string(m_port),
            "-d",
            m_root + "/spool",
            "-c",
            std::string(DAV_FIXTURES_DIR) + "/cups/ipp-capture",
            "-f",
            "image/pwg-raster,application/vnd.cups-raw"};
    if (color) {
        // A second (colour) speed above zero makes the printer report colour; without it, -s is
        // left out.
        argv.insert(argv.end(), {"-s", "10,10"});
    }
    argv.push_back("Test IPP Printer");
    m_printer = SpawnLogged(
            argv,
            {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + busSocket},
             {"DAV_IPP_CAPTURE_DIR", m_root + "/jobs"}},
            m_root + "/printer.log");
    // Polls by connecting; each try opens and closes a new socket.
    while (!LoopbackPortAnswers(m_port)) {
        int status = 0;
        // WNOHANG returns the pid once the printer has exited, reaping it, so m_printer becomes -1
        // and neither EndProcess nor the destructor signals it.
        if (waitpid(m_printer, &status, WNOHANG) == m_printer) {
            m_printer = -1;
            const std::string log = Log();
            EndProcess(m_bus);
            throw std::runtime_error("ippeveprinter ended at once: " + log);
        }
        if (std::chrono::steady_clock::now() > deadline + std::chrono::seconds(10)) {
            const std::string log = Log();
            EndProcess(m_printer);
            EndProcess(m_bus);
            throw std::runtime_error("ippeveprinter did not answer: " + log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TCupsIppPrinter::~TCupsIppPrinter()
{
    EndProcess(m_printer);
    EndProcess(m_bus);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_root, ec);
}

std::string TCupsIppPrinter::Uri() const
{
    return "ipp://localhost:" + std::to_string(m_port) + "/ipp/print";
}

std::vector<TCupsIppPrinter::TJob> TCupsIppPrinter::Jobs(size_t count, double timeout) const
{
    // timeout is in seconds: 0.5 gives a 500 ms deadline.
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::milliseconds(static_cast<int64_t>(timeout * 1000));
    const std::string dir = m_root + "/jobs/job-";
    // Waits only for the file of job number count; jobs are files named job-1, job-2 and so on.
    while (!fs::exists(dir + std::to_string(count) + ".attrs")
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<TJob> jobs;
    // Reads from job-1 up to the first missing number, so after a timeout the result may hold
    // fewer jobs than count, or more.
    for (size_t n = 1; fs::exists(dir + std::to_string(n) + ".attrs"); ++n) {
        TJob job;
        std::istringstream lines(ReadText(dir + std::to_string(n) + ".attrs"));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) {
                // Lines without = are skipped, and a repeated name keeps its last value.
                job.Attributes[AttributeName(line.substr(0, equals))] = line.substr(equals + 1);
            }
        }
        job.Document = ReadText(dir + std::to_string(n) + ".doc");
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::string TCupsIppPrinter::Log() const
{
    return ReadText(m_root + "/printer.log");
}

} // namespace dav::test
