#pragma once

// Drawing on a PDF page's canvas and checking the page with peer programs: the recorded
// metafile as our raster player draws it against the PDF as poppler draws it.

#include "../support/PixelAgreement.h"
#include "PDFPeerChecks.h"
#include "PDFTestDocument.h"
#include "QvClasses/DrawingSurface.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFFontEngineSource.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/RasterSurface.h"

#include <functional>
#include <span>
#include <string>

namespace dav::test {

// A page of width x height pixels at 96 dpi whose canvas drawing becomes content.
struct TCanvasPdf
{
    std::string Pdf;      // the file
    std::string Metafile; // what the canvas recorded
};

// The canvas drawing of a page made of draw (pixels of 96 dpi); emf, when given, replaces what
// the canvas recorded (a metafile from elsewhere).
inline TCanvasPdf DrawOnPdfPage(
        int width,
        int height,
        const std::function<void(IDrawingSurface&)>& draw,
        const std::string& emf = {},
        const std::function<void(TPDFDocument&)>& setup = {})
{
    TCanvasPdf result;
    TMemoryDocument doc;
    TPDFFontEngineSource fonts;
    doc.Document.SetFontSource(&fonts);
    doc.Document.SetResolution(96);
    TPDFMetafileServices services = EmfTranslatorServices();
    auto translator = services.CreateTranslator;
    services.CreateTranslator = [&](TPDFPage& page, const std::string& bytes) {
        result.Metafile = emf.empty() ? bytes : emf;
        return translator(page, result.Metafile);
    };
    doc.Document.SetMetafileServices(std::move(services));
    if (setup) {
        setup(doc.Document);
    }
    doc.Document.BeginDoc();
    doc.Page().SetPageSize(0);
    doc.Page().SetWidth(width);
    doc.Page().SetHeight(height);
    if (draw) {
        draw(doc.Document.Canvas()->Canvas());
    }
    result.Pdf = doc.Finish();
    return result;
}

// The metafile played by our player on a white raster, one pixel for each of its device units
// (the page's device units at 96 per inch, as the translator maps them).
inline TRgbImage RasterOfMetafile(const std::string& emf, int width, int height)
{
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(emf.data()), emf.size());
    gdi::TRasterSurface raster(width, height);
    gdi::PlayEnhMetafile(raster, bytes, {});
    TRgbImage image;
    image.Width = raster.Width();
    image.Height = raster.Height();
    const uint8_t* data = raster.Data();
    for (int y = 0; y < image.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(
                data + static_cast<size_t>(y) * static_cast<size_t>(raster.Stride()));
        for (int x = 0; x < image.Width; ++x) {
            const uint32_t p = row[x];
            image.Rgb.push_back(static_cast<uint8_t>(p >> 16));
            image.Rgb.push_back(static_cast<uint8_t>(p >> 8));
            image.Rgb.push_back(static_cast<uint8_t>(p));
        }
    }
    return image;
}

// Page 1 of a PDF file drawn by poppler at 96 dpi.
inline TRgbImage PopplerPage(const TTempDir& dir, const std::string& pdfPath)
{
    const std::string prefix = (dir / "poppler").string();
    RunCommand("pdftoppm -r 96 -f 1 -l 1 -singlefile " + pdfPath + " " + prefix);
    return ReadPpm(ReadFile(prefix + ".ppm"));
}

} // namespace dav::test
