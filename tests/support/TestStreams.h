#pragma once

// Memory streams as byte strings, for tests.

#include "QvClasses/MemoryStream.h"
#include "QvClasses/StreamTempFolder.h"

#include <filesystem>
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

// The files in the stream holders' temporary folder (each live holder of a copied stream has one).
inline size_t StreamTempFileCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(StreamTempFolder())) {
        ++count;
    }
    return count;
}

} // namespace dav::test
