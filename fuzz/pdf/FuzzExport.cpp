// Exports arbitrary bytes as a result archive to PDF: header and page loading, page painting on
// the PDF page's metafile canvas, page sizes and the document's write-out on hostile input.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "pdf/TrwPDFPrinter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (dav::RegisterResultModelClasses(), true);
    (void)registered;
    dav::TMemoryStream stream;
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
    // A header may name any number of pages; a few are enough to reach every path.
    try {
        dav::TrwVirtualPage probe;
        probe.ReadHeader(stream);
        if (probe.PageCount() > 16) {
            return 0;
        }
    } catch (const dav::Exception&) {
        return 0;
    }
    dav::TrwPDFInfoRec options;
    options.Compression = size % 2 == 0;
    options.ProtectionOptions = size % 3 == 0 ? 1 : 0;
    dav::TComPtr<dav::ICvDualStream> result;
    try {
        dav::ExportToPDF(stream, nullptr, &options, result, "");
    } catch (const dav::Exception&) {
    }
    return 0;
}
