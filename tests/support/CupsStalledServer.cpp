/*
 * Holds a loopback listener that CUPS is pointed at, through CUPS_SERVER and cupsSetServer. A
 * thread accepts each connection and keeps it open without reading or answering, so CUPS requests
 * made meanwhile wait. The destructor wakes the thread through a pipe, joins it, closes the held
 * sockets and restores CUPS_SERVER.
 */
#include "CupsStalledServer.h"

#include "CupsProcesses.h"

#include <cups/cups.h>

#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace dav::test {

TCupsStalledServer::TCupsStalledServer()
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (m_listener < 0
        || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 64) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || pipe(m_wake) != 0) {
        throw std::runtime_error("the stalled server cannot listen");
    }
    m_address = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // The earlier value is kept so the destructor can put it back.
    if (const char* previous = std::getenv("CUPS_SERVER")) {
        m_previous = previous;
    }
    setenv("CUPS_SERVER", m_address.c_str(), 1);
    // cupsSetServer applies the address in this process as well as in the environment.
    cupsSetServer(m_address.c_str());
    // Started last, once the listener, pipe and address are ready.
    m_thread = std::thread([this] { Serve(); });
}

TCupsStalledServer::~TCupsStalledServer()
{
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &stop, 1);
    // Joined before the descriptors close, so Serve never polls a closed one and m_held is read
    // only after the thread stops.
    m_thread.join();
    for (int fd : m_held) {
        close(fd);
    }
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    if (m_previous) {
        setenv("CUPS_SERVER", m_previous->c_str(), 1);
    } else {
        unsetenv("CUPS_SERVER");
    }
    cupsSetServer(nullptr);
}

void TCupsStalledServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is retried.
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        // The wake pipe is checked first, so a stop wins over waiting connections.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd >= 0) {
                m_held.push_back(fd);
                ++m_accepted;
            }
        }
    }
}

} // namespace dav::test
