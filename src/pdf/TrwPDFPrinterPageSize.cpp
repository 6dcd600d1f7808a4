/*
 * Sizes the current page of a PDF document, either from a standard page size code or from width
 * and height in device units, and then sets portrait or landscape; it throws when no page has been
 * begun.
 */
#include "pdf/TrwPDFPrinterPageSize.h"

#include "QvClasses/Exceptions.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"

namespace dav {

void SetCurrentPDFPageSize(
        TPDFDocument& document, int code, int32_t width, int32_t height, bool landscape)
{
    TPDFPage* page = document.CurrentPage();
    if (page == nullptr) {
        throw EAssertionFailed("No PDF page to size");
    }
    if (code != 0) {
        page->SetPageSize(code);
    } else {
        page->SetPageSize(0);
        page->SetWidth(width);
        page->SetHeight(height);
    }
    page->SetOrientation(landscape ? 1 : 0);
}

} // namespace dav
