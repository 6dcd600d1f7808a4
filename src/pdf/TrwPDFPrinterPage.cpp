#include "pdf/TrwPDFPrinterPage.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwPrintObject.h"
#include "pdf/TrwPDFPrinterPageSize.h"

namespace dav {

namespace {

// Device units per inch of every exported page: the reference screen's, so that metafile pixels
// and device units are the same.
constexpr int kExportResolution = 96;

// Clears the page's canvas when rendering ends, also on errors: the canvas belongs to the PDF
// page, which outlives no more than one render.
class TCanvasScope
{
public:
    TCanvasScope(TrwVirtualPage& page, IDrawingSurface& canvas)
        : m_page(page)
    {
        m_page.SetCanvas(&canvas);
    }

    ~TCanvasScope() { m_page.SetCanvas(nullptr); }

    TCanvasScope(const TCanvasScope&) = delete;
    TCanvasScope& operator=(const TCanvasScope&) = delete;

private:
    TrwVirtualPage& m_page;
};

} // namespace

TrwPDFPrinterPage::TrwPDFPrinterPage(TComponent* owner, TPDFClock clock)
    : TrwVirtualPage(owner)
    , m_document(std::make_unique<TPDFDocument>(std::move(clock)))
{
    TPDFDocInfo& info = m_document->DocumentInfo();
    info.Author = "Corvalant";
    info.Creator = "Corvalant";
    info.Keywords = "Corvalant";
    info.Title = "Corvalant Report";
}

TrwPDFPrinterPage::~TrwPDFPrinterPage() = default;

int TrwPDFPrinterPage::PDFPageSizeCode(TrwPaperSize paperSize)
{
    switch (paperSize) {
    case TrwPaperSize::psLetter:
        return 1;
    case TrwPaperSize::psA4:
        return 2;
    case TrwPaperSize::psA3:
        return 3;
    case TrwPaperSize::psLegal:
        return 4;
    case TrwPaperSize::psB5:
        return 5;
    case TrwPaperSize::psB4:
        return 8;
    case TrwPaperSize::psA5:
        return 9;
    case TrwPaperSize::psFolio:
    case TrwPaperSize::psQuarto:
        return 10;
    case TrwPaperSize::psExecutive:
        return 11;
    case TrwPaperSize::psEnv9:
        return 17;
    case TrwPaperSize::psEnv10:
        return 18;
    case TrwPaperSize::psEnv11:
        return 19;
    default:
        return 0;
    }
}

void TrwPDFPrinterPage::ApplyPaperSize(
        TrwPaperSize paperSize, int32_t height, TrwPaperOrientation orientation, int32_t width)
{
    SetCurrentPDFPageSize(
            *m_document,
            PDFPageSizeCode(paperSize),
            width,
            height,
            orientation == TrwPaperOrientation::rpoLandscape);
}

void TrwPDFPrinterPage::RenderPage()
{
    TPDFDocument& document = *m_document;
    document.SetResolution(kExportResolution);
    // A resolution the archive leaves at 0 (or spoils) is taken as the reference screen's, as
    // the raster renderer does.
    const int32_t ppi = PagePixelsPerInch() > 0 ? PagePixelsPerInch() : kExportResolution;
    SetScale(
            static_cast<double>(kExportResolution) / ppi,
            static_cast<double>(kExportResolution) / ppi);
    if (document.Active()) {
        document.NewPage();
    } else {
        document.BeginDoc();
    }
    IPDFMetafile* metafile = document.Canvas();
    if (metafile == nullptr) {
        throw EAssertionFailed("The PDF page has no canvas");
    }
    IDrawingSurface& canvas = metafile->Canvas();
    ApplyPaperSize(
            PageSize, Round(Height() * ScaleY()), PageOrientation, Round(Width() * ScaleY()));

    const TCanvasScope scope(*this, canvas);
    TStream& data = PageData();
    const int64_t size = data.GetSize();
    data.SetPosition(0);
    while (data.GetPosition() < size) {
        const int64_t start = data.GetPosition();
        const uint16_t index = data.ReadU16();
        TrwPrintObject* object = Repository().Object(index);
        if (object == nullptr) {
            throw ErwException("RWA stream error"); // an entry names no object of the repository
        }
        if (object->Visible()) {
            object->PaintTo(canvas, *this);
        } else {
            object->ReadPlacement(data);
        }
        if (data.GetPosition() <= start) {
            break;
        }
    }

    for (size_t i = 0; i < Header().Marks.Count(); ++i) {
        const TrwPrintMark& mark = Header().Marks.Mark(i);
        if (mark.PageNum == PageNum) {
            PaintMark(canvas, mark);
        }
    }
}

} // namespace dav
