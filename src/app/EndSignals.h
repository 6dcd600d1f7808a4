#pragma once

// SIGTERM, SIGINT and SIGHUP (a log-out, Ctrl+C, a kill) end the program's main loop the normal
// way, so that what is cleaned up on the way out (the preview's temporary folder, the stream
// holders' temporary files) is cleaned up. The handler only writes a byte to a pipe; a socket
// notifier on the window's thread ends the loop.

class QObject;

namespace dav::app {

// Installs the handlers; the notifier belongs to owner.
void EndLoopOnSignals(QObject& owner);

} // namespace dav::app
