#pragma once

// Small shared helpers: splitting a text at a delimiter, a copy into a fixed-size buffer that
// refuses to overflow, deleting a folder tree and the program's version text.

#include <cstddef>
#include <string>
#include <string_view>

namespace dav {

// The text before the first delimiter in s; s keeps what follows it. Without a delimiter the
// whole of s is answered and s becomes empty. SplitFirst("0,2,5", ",") gives "0" leaving "2,5".
std::string SplitFirst(std::string& s, std::string_view delimiter);

// Copies source and a terminating zero into destination, which holds capacity bytes; raises
// ERangeError "Cannot perform string copy operation. Allocated buffer is too small." when
// capacity < length + 1.
void CheckedStrCopy(char* destination, std::string_view source, size_t capacity);

// folder with name appended, with one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// Deletes every file and, recursively, every subfolder of folder, skipping entries whose name
// begins with "."; with removeFolder, then folder itself when everything went and it is not
// the root. Links are removed, never followed. False when folder does not exist or is not a
// folder, or when any deletion fails.
bool DeleteTree(const std::string& folder, bool removeFolder);

// The version of file as "major.minor.release.build": this program's own version for the
// running program's file (or an empty name), "N/A" for any other file.
std::string GetFileVersionText(const std::string& file);

// This program's version, "major.minor.release.build".
std::string ProgramVersionText();

} // namespace dav
