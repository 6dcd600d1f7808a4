#pragma once

// A document with a fixed clock writing into memory.

#include "PDFPeerChecks.h"
#include "QvClasses/MemoryStream.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"

#include <string>

namespace dav::test {

class TMemoryDocument
{
public:
    TMemoryDocument()
        : Document([] { return FixedTime(); })
    {
        Document.SetFileName("test.pdf");
        Document.SetOutputStream(&Output);
    }

    // Ends the document and answers the file's bytes.
    std::string Finish()
    {
        Document.EndDoc();
        Output.SetPosition(0);
        return Output.ReadBytes(Output.GetSize());
    }

    TPDFPage& Page() { return *Document.CurrentPage(); }

    TMemoryStream Output;
    TPDFDocument Document;
};

} // namespace dav::test
