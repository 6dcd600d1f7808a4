#pragma once

// How the metafile readers treat bad data: bytes that are no metafile raise EInvalidGraphic; a
// record whose fields run past its own size ends that record alone (TRecordEnd), and playing
// goes on with the next one.

#include "QvClasses/Exceptions.h"

namespace dav::gdi {

[[noreturn]] inline void InvalidMetafile()
{
    throw EInvalidGraphic("Metafile is not valid");
}

struct TRecordEnd
{};

[[noreturn]] inline void RecordOverrun()
{
    throw TRecordEnd{};
}

} // namespace dav::gdi
