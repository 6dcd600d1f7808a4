#pragma once

// The libraries the program runs with and their versions, for the About dialog.

#include <string>
#include <utility>
#include <vector>

namespace dav {

// Name and version of each library, in a fixed order; versions are the running library's where
// it can tell, else the one the program was built with.
std::vector<std::pair<std::string, std::string>> LibraryVersions();

} // namespace dav
