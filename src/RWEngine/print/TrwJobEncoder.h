#pragma once

// IrwJobEncoder: turns the recorded pages of a print job into the bytes of its one document, page
// by page as they are finished: PWG raster for the print server to pass on, or, with raw PCL on, a
// PCL stream in which drawn content is PCL raster graphics of our own and raw bytes keep their
// places.

#include "RWEngine/print/TrwSheet.h"

#include <memory>
#include <string_view>

namespace dav {

namespace print {
class IByteSink;
}

class IrwJobEncoder
{
public:
    virtual ~IrwJobEncoder() = default;

    virtual void Page(const TrwRecordedPage& page) = 0;
    // Raw bytes between pages (raw PCL jobs only; others drop them).
    virtual void Raw(std::string_view bytes) = 0;
    // Ends the document; everything is handed to the sink.
    virtual void Finish() = 0;
};

std::unique_ptr<IrwJobEncoder> MakePwgJobEncoder(print::IByteSink& sink);
std::unique_ptr<IrwJobEncoder> MakePclJobEncoder(print::IByteSink& sink, int32_t copies);

} // namespace dav
