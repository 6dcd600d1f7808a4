#pragma once

// The preview's folder of temporary files (the XML file the XML view shows): "CvDaVivezev" and
// the local time "mm_dd_yy_hh_mm_ss" under the temporary path, private to the user. The process
// that made it holds a lock on a file inside while it lives, so a folder left behind by a crash
// is recognised and removed by the next start.

#include <ctime>
#include <string>

namespace dav {

// The folder of this process with a final "/", or "" before it was created.
std::string PreviewTempFolder();

// Creates the folder when the process has none yet (removing folders of ended processes first)
// and answers whether this call created it; the caller then owns it and deletes it with
// DeletePreviewTempFolder. Raises EFCreateError when it cannot be made.
bool CreatePreviewTempFolder();

// Deletes the folder and everything in it; afterwards the process has none.
void DeletePreviewTempFolder();

// Removes the preview folders under tempPath (ending in "/") that belong to the user and whose
// process has ended; answers how many went.
int RemoveStalePreviewFolders(const std::string& tempPath);

// "CvDaVivezev" + "mm_dd_yy_hh_mm_ss".
std::string PreviewTempFolderName(const std::tm& localTime);

} // namespace dav
