#pragma once

// Memory streams as byte strings, for tests.

#include "QvClasses/MemoryStream.h"

#include <string>
#include <string_view>

namespace dav::test {

// Every byte of the stream, whatever its position.
inline std::string Contents(TMemoryStream& stream)
{
    return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

// Replaces the stream's bytes and rewinds it.
inline void Load(TMemoryStream& stream, std::string_view bytes)
{
    stream.Clear();
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
}

} // namespace dav::test
