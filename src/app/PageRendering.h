#pragma once

// Drawing one loaded page of an archive into a PNG file, for the batch commands.

#include <string>

namespace dav {
class TrwVirtualPage;
}

namespace dav::app {

// Draws the loaded page onto a white raster at scale device pixels per page unit and writes it
// as PNG (replaced whole). Raises ErwException for a page without size or one too large to
// render at that scale.
void RenderPageToPng(TrwVirtualPage& page, double scale, const std::string& output);

} // namespace dav::app
