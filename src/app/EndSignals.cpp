/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary exit of the Qt event loop through a pipe: the
 * handler writes one byte, and a notifier owned by owner reads it on the loop's thread and calls
 * exit.
 */
#include "app/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace dav::app {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void EndLoopOnSignals(QObject& owner)
{
    // The pipe is made once; a later call reuses it, and if pipe2 fails no handler is installed.
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Drains every pending byte; the non-blocking read end returns instead of waiting once the
        // pipe is empty.
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::exit(0);
    });

    struct sigaction action
    {};

    // The handler only writes to the pipe, which may be done from a signal handler.
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace dav::app
