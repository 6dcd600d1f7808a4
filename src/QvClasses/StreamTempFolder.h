#pragma once

// Where the stream holders keep their temporary files: <temporary path>/Quorvane/<program
// name>/, both folders private to the user. A folder that exists already must be a real folder
// (not a link) owned by the user without group or other access; anything else is refused, so
// no other user can watch, replace or plant our files.

#include <ctime>
#include <string>

namespace dav {

// $TMPDIR when it is an absolute path, else /tmp; with a final "/".
std::string SystemTempPath();

// The program file's name without folder and extension.
std::string ProgramBaseName();

// Creates folder with mode 0700, or checks an existing one; raises EFCreateError otherwise.
void EnsurePrivateFolder(const std::string& folder);

// tempPath + "Quorvane/" + programName + "/", made private (tempPath ends with "/").
std::string MakeStreamTempFolder(const std::string& tempPath, const std::string& programName);

// The folder for this process, made on first use and then remembered.
std::string StreamTempFolder();

// "@MM-DD-YYYY-HH-NN-ZZZ-" + random, from a local time.
std::string StreamTempFileName(const std::tm& localTime, int milliseconds, int random);

// Names the next temporary file (without folder). The default uses the local time and a random
// number below 100000; tests install their own to force equal names. Null restores it.
using TStreamTempNameGenerator = std::string (*)();
void SetStreamTempNameGenerator(TStreamTempNameGenerator generator);
std::string NextStreamTempFileName();

} // namespace dav
