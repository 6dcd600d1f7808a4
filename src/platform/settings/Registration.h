#pragma once

// Registration of the program with the user's desktop, under $XDG_DATA_HOME (~/.local/share by
// default):
// - the file type: a shared-mime-info type for result archives (glob and magic) in
//   mime/packages/, a desktop entry that opens such files with the program in applications/, and
//   the program's icon; the desktop's caches are refreshed when their tools are installed;
// - the automation server: a D-Bus service file in dbus-1/services/ that lets the session bus
//   start the program for a client.
// Files are replaced whole (never left half-written) and only rewritten when their text changes.

#include <string>

namespace dav {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; without a final "/".
std::string UserDataHome();

// The running program's file, resolved.
std::string ProgramFilePath();

// Writes the MIME type, the desktop entry "<typeId>.desktop" running programFile with the file
// and the icon. Raises on errors (callers that ignore them catch).
void RegisterFileType(const std::string& typeId, const std::string& programFile);
// Removes what RegisterFileType wrote; files that are not there are no error.
void UnregisterFileType(const std::string& typeId);

// Writes "<busName>.service" starting programFile with -Embedding.
void RegisterServer(const std::string& busName, const std::string& programFile);
void UnregisterServer(const std::string& busName);

// Text for an Exec line: the path as it is when it needs no quoting, else in double quotes with
// the characters the desktop entry rules reserve escaped.
std::string ExecQuoted(const std::string& programFile);

} // namespace dav
