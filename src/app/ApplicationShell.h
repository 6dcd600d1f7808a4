#pragma once

// The program as started by a user, by the desktop or by the session bus: the start modes,
// the registrations done at start and the main loop.

namespace dav::app {

// Runs the program for its command line (anything but a batch command) and answers the exit
// code.
int RunApplication(int argc, char** argv);

} // namespace dav::app
