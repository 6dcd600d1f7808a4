// Arbitrary bytes as the metafile of a PDF page's canvas: translated into the page's content and
// the document written, with installed fonts and images as the export has them.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TPDFPage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static dav::TPDFFontEngineSource fonts;
    dav::TMemoryStream output;
    dav::TPDFDocument document([] { return dav::TPDFDateTime{}; });
    document.SetOutputStream(&output);
    document.SetFontSource(&fonts);
    document.SetResolution(96);
    document.SetEmbeddingStyle(dav::TPDFFontEmbeddingType::fetNotEmbed);
    document.SetCompression(dav::TCompressionType::ctFlate);
    document.BeginDoc();
    dav::TPDFPage& page = *document.CurrentPage();
    try {
        dav::TEMWParser parser(page);
        parser.Load(std::string(reinterpret_cast<const char*>(data), size));
        if (parser.DrawingSize().cx >= 1) {
            parser.Translate(page);
        }
    } catch (const dav::Exception&) {
        // Refused with a message: bytes that are no metafile, a drawing the page refuses.
    }
    document.EndDoc();
    return 0;
}
