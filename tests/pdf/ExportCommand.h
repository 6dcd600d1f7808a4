#pragma once

// Running the program's batch commands from tests: the program built beside the tests, the
// bundled examples, and quoting for the paths these tests make.

#include "TestTools.h"

#include <filesystem>
#include <string>

namespace dav::test {

inline const std::string kProgram = DAV_PROGRAM;
inline const std::filesystem::path kExamples = std::filesystem::path(DAV_SOURCE_DIR) / "examples";

// Paths in these tests are our own temporary names and the source tree's; quoting them keeps
// the shell from reading anything into them.
inline std::string Q(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

inline TCommandResult Program(const std::string& arguments)
{
    return RunCommand(Q(kProgram) + " " + arguments);
}

} // namespace dav::test
