#pragma once

// A font source over TrueType files the caller registers by face name and style. Widths and
// metrics are read from the files themselves (head, hhea, hmtx, post and the format 4 map), so
// the writer can embed fonts without the platform's font engine.

#include "pdf/IPDFFontSource.h"

#include <string>
#include <vector>

namespace dav {

class TPDFFileFontSource : public IPDFFontSource
{
public:
    // Registers a face; charsets lists the character sets it is offered in (the first is the
    // face's own).
    void AddFontFile(
            const std::string& faceName,
            bool bold,
            bool italic,
            const std::string& path,
            std::vector<int> charsets = {0});
    void AddFontData(
            const std::string& faceName,
            bool bold,
            bool italic,
            std::string data,
            std::vector<int> charsets = {0});

    std::vector<TPDFFontFace> EnumerateFaces(const std::string& faceName) override;
    std::string FontFileData(const std::string& faceName, bool bold, bool italic) override;
    std::array<uint16_t, 256> CharacterWidths(
            const std::string& faceName, bool bold, bool italic, int charset) override;
    TPDFOutlineMetrics OutlineMetrics(
            const std::string& faceName, bool bold, bool italic, int charset) override;

private:
    struct TEntry
    {
        std::string FaceName;
        bool Bold;
        bool Italic;
        std::string Path;
        std::string Data;
        std::vector<int> Charsets;
    };

    const TEntry* Find(const std::string& faceName, bool bold, bool italic) const;
    std::string Load(const TEntry& entry) const;
    std::vector<TEntry> m_entries;
};

} // namespace dav
