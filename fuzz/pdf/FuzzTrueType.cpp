// Loads arbitrary bytes as a TrueType font, marks a few characters and writes the subset.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "pdf/TPDFFileFontSource.h"
#include "pdf/TTrueTypeFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dav::TMemoryStream source;
    source.WriteBuffer(data, static_cast<int64_t>(size));
    try {
        dav::TTrueTypeFile file;
        file.LoadFromStream(source);
        for (const uint16_t c : {0x20, 0x41, 0x42, 0xE9, 0x20AC, 0xFFFF}) {
            file.UseCharacter(c);
        }
        dav::TMemoryStream target;
        file.SaveToStream(source, target);
    } catch (const dav::Exception&) {
    }
    // The same bytes as an installed font: widths and metrics.
    try {
        dav::TPDFFileFontSource fonts;
        fonts.AddFontData(
                "Fuzz", false, false, std::string(reinterpret_cast<const char*>(data), size));
        fonts.CharacterWidths("Fuzz", false, false, 238);
        fonts.OutlineMetrics("Fuzz", false, false, 0);
    } catch (const dav::Exception&) {
    }
    return 0;
}
