#include "QvClasses/ByteReader.h"

#include "QvClasses/Exceptions.h"

namespace dav {

// Default overrun handler, and the fallback when another handler returns.
void TByteReader::ThrowReadError()
{
    throw EReadError("Stream read error");
}

} // namespace dav
