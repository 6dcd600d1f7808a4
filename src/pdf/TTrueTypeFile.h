#pragma once

// TTrueTypeFile reduces a TrueType font file to the font program the PDF writer embeds: the
// tables hhea, loca, cmap, head, maxp, cvt, prep, glyf, hmtx and fpgm (in that order, those the
// font has), and, when the font has a Unicode format 4 character map, only the outlines of the
// glyphs marked through UseCharacter and their composite components.
//
// Call order: LoadFromStream, UseCharacter any number of times, SaveToStream once. The source
// stream stays owned by the caller and must still hold the font for SaveToStream.
//
// Every offset and length is checked against the file. Errors are ETrueTypeFile with the texts
// "File corrupt", "Unknown version or file corrupt" and "File read error"; fonts outside what the
// class handles (over 1001 format 4 segments, or a missing cmap, maxp, head, loca or glyf table)
// are refused with "Unsupported font: ..." texts.

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TStream;

class TTrueTypeFile
{
public:
    static constexpr int kMaxSegments = 1001;

    void LoadFromStream(TStream& source);
    void UseCharacter(uint16_t unicode);
    void SaveToStream(TStream& source, TStream& target);

    bool Subsettable() const { return m_subsettable; }

    int NumGlyphs() const { return static_cast<int>(m_glyphs.size()); }

    // Glyph index for a character by the format 4 map (0 when none or not subsettable).
    uint16_t GlyphOfCharacter(uint16_t unicode) const;
    bool GlyphUsed(int glyphIndex) const;

private:
    struct TTableEntry
    {
        char tag[4];       // table tag, four ASCII characters
        uint32_t checksum; // as read; never recomputed
        uint32_t offset;   // from the start of the file
        uint32_t length;   // in bytes, without padding
    };

    struct TGlyph
    {
        uint32_t offset = 0; // of the glyph's bytes in the file
        uint32_t length = 0; // 0 for an empty or dropped glyph
        bool used = false;
    };

    void PrepareSubset();
    bool IsComposite(const TGlyph& glyph) const;
    void MarkComponents(size_t glyphIndex, int depth);
    const TTableEntry* FindTable(const char* tag) const;
    const TTableEntry& RequireTable(const char* tag) const;
    void ReadCmap(const TTableEntry& cmap);

    std::vector<uint8_t> m_data;
    uint8_t m_offsetTable[12] = {};
    std::vector<TTableEntry> m_tables;
    bool m_loaded = false;
    bool m_subsettable = false;
    bool m_longLoca = false;
    uint16_t m_segCount = 0;
    std::vector<uint16_t> m_endCodes;
    std::vector<uint16_t> m_startCodes;
    std::vector<uint16_t> m_idDeltas;
    std::vector<uint16_t> m_idRangeOffsets;
    std::vector<uint16_t> m_glyphIndexArray;
    std::vector<TGlyph> m_glyphs;
    std::vector<uint32_t> m_newLoca;
};

} // namespace dav
