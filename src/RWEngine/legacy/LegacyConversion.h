#pragma once

// Conversion of legacy archives (a header record, then one record per page whose children are
// display controls) into the archive layout of pages, one shared repository and a result header.

#include <cstdint>
#include <functional>
#include <string>

namespace dav {

class TStream;
class TrwPrintObject;
class TrwPrintRepository;
class TrwLegacyControl;
class TrwVirtualPage;

// Called before each page is converted: page from 1, of pages.
using TConversionProgress = std::function<void(int32_t page, int32_t pages)>;

// The repository object that a control becomes, created with the repository as owner. A
// control of a class that does not map to the object's class fails with "Wrong print object".
TrwPrintObject& CreateFromControl(TrwPrintRepository& repository, const TrwLegacyControl& control);
// Whether object stands for what control shows, so that the control can share it.
bool SameAsControl(const TrwPrintObject& object, const TrwLegacyControl& control);
// Writes the placement of control as a placement of object (index, rectangle, caption).
void WritePlacementFromControl(
        TrwPrintObject& object, const TrwLegacyControl& control, TStream& stream);

// Turns the page's children (legacy controls and print objects) into repository objects and
// placements in PageData, then frees the children. A child of another class fails with
// "Unknown print object " and its class name.
void ConvertChildren(TrwVirtualPage& page);

// Converts the legacy archive that source holds from offset 0 and writes the archive to
// destination, which is cleared first. Answers false, touching nothing, when source does not
// start with a readable legacy header record. Reading errors of pages propagate.
bool ConvertLegacyArchive(
        TStream& source, TStream& destination, const TConversionProgress& progress = {});

// Converts in place: the stream's content is replaced only after the whole conversion succeeded.
bool ConvertLegacyArchive(TStream& stream, const TConversionProgress& progress = {});

// Converts the legacy archive file input into output (input itself when output is empty). The
// result is written beside the target and renamed into place only when the conversion
// succeeded, so the target is never left half written. Answers false, touching nothing, when
// input is no legacy archive.
bool ConvertLegacyArchiveFile(
        const std::string& input,
        const std::string& output = {},
        const TConversionProgress& progress = {});

} // namespace dav
