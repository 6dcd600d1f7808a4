#pragma once

// TCupsIppPrinter: an IPP Everywhere printer for one test (ippeveprinter, Debian cups-ipp-utils)
// on a free loopback port. It takes PWG raster and raw documents, prints two-sided when asked,
// and keeps every job it prints: its document and its job attributes. Its DNS-SD client needs a
// message bus, so a private one runs beside it (it finds no DNS-SD daemon there and advertises
// nothing). Both are stopped and their folder removed with the object.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dav::test {

class TCupsIppPrinter
{
public:
    // Empty when ippeveprinter and dbus-daemon can run here; otherwise the reason to skip.
    static std::string Unavailable();

    // Starts the printer and waits until it answers; throws std::runtime_error if it does not.
    explicit TCupsIppPrinter(bool color = false);
    ~TCupsIppPrinter();
    TCupsIppPrinter(const TCupsIppPrinter&) = delete;
    TCupsIppPrinter& operator=(const TCupsIppPrinter&) = delete;

    // ipp://localhost:PORT/ipp/print
    std::string Uri() const;

    struct TJob
    {
        // The job's attributes by IPP name ("sides", "media-col", "copies", ...).
        std::map<std::string, std::string> Attributes;
        std::string Document;
    };

    // The jobs printed so far, in order, once there are at least count (or timeout seconds
    // passed).
    std::vector<TJob> Jobs(size_t count, double timeout = 30) const;
    // The printer's log, for failure messages.
    std::string Log() const;

private:
    std::string m_root;
    int m_port = 0;
    pid_t m_bus = -1;
    pid_t m_printer = -1;
};

} // namespace dav::test
