#pragma once

// The size of the PDF page being drawn, for the export's page object. Kept apart from it: the
// page header's font style names clash with the result model's, so the two never meet in one
// translation unit.

#include <cstdint>

namespace dav {

class TPDFDocument;

// Sets the current page to a standard size (code 1..19) or, for code 0, to width x height device
// units; then portrait or landscape.
void SetCurrentPDFPageSize(
        TPDFDocument& document, int code, int32_t width, int32_t height, bool landscape);

} // namespace dav
