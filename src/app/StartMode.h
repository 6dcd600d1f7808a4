#pragma once

// The start modes of the program, taken from its command line: a switch is a parameter that
// begins with "/" or "-", compared without regard to case.

#include <string>
#include <vector>

namespace dav::app {

enum class TStartMode
{
    // Started by a user: the viewer, with the first parameter as the file to open.
    StandAlone,
    // "Automation" or "Embedding": started by the bus for a client.
    Automation,
    // "RegServer": register the server, then end.
    RegServer,
    // "UnregServer": unregister the server, then end.
    UnregServer
};

struct TStartOptions
{
    TStartMode Mode = TStartMode::StandAlone;
    // The second parameter is exactly "noerror": a failed (un)registration ends quietly.
    bool NoError = false;
    // The parameters after the program name.
    std::vector<std::string> Params;
};

TStartOptions ParseStartMode(const std::vector<std::string>& params);

} // namespace dav::app
