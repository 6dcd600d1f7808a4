#pragma once

// TrwPDFPrinterPage: the page object of a PDF export. It loads report pages like every page
// object and renders each one as the next page of its own PDF document: the page's print objects
// and marks are painted on the PDF page's metafile canvas at 96 device units per inch, and the
// metafile becomes page content when the next page begins or the document ends.

#include "RWEngine/model/TrwVirtualPage.h"
#include "pdf/TPDFDocument.h"

#include <memory>

namespace dav {

class TrwPDFPrinterPage : public TrwVirtualPage
{
public:
    // The document's information becomes Author, Creator and Keywords "Corvalant" and Title
    // "Corvalant Report"; clock feeds its creation date and file identifier.
    explicit TrwPDFPrinterPage(TComponent* owner = nullptr, TPDFClock clock = {});
    ~TrwPDFPrinterPage() override;

    TPDFDocument& Document() { return *m_document; }

    // Renders the loaded report page as the next PDF page (the first begins the document).
    void RenderPage();

    // The PDF page size of a report paper size: the paper sizes a PDF viewer knows by their
    // standard dimensions, every other one as a custom size of width x height device units.
    void ApplyPaperSize(
            TrwPaperSize paperSize, int32_t height, TrwPaperOrientation orientation, int32_t width);

    // The PDF page size code of a report paper size; 0 (custom) for sizes without one.
    static int PDFPageSizeCode(TrwPaperSize paperSize);

private:
    std::unique_ptr<TPDFDocument> m_document;
};

} // namespace dav
