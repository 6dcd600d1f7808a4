#include "pdf/TTrueTypeFile.h"

#include "QvClasses/Stream.h"
#include "pdf/PDFException.h"

#include <cstring>

namespace dav {

namespace {

constexpr const char* kKeptTables[] = {
        "hhea", "loca", "cmap", "head", "maxp", "cvt ", "prep", "glyf", "hmtx", "fpgm"};

[[noreturn]] void Fail(const char* message)
{
    throw ETrueTypeFile(message);
}

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
           | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint64_t Padded(uint64_t length)
{
    return (length + 3) & ~uint64_t{3};
}

// A bounded cursor over the loaded file: any read past the end is a short read.
class TCursor
{
public:
    TCursor(const std::vector<uint8_t>& data, uint64_t position, const char* message)
        : m_data(data)
        , m_position(position)
        , m_message(message)
    {
        if (position > data.size()) {
            Fail(message);
        }
    }

    const uint8_t* Take(uint64_t count)
    {
        if (count > m_data.size() - m_position) {
            Fail(m_message);
        }
        const uint8_t* p = m_data.data() + m_position;
        m_position += count;
        return p;
    }

    uint16_t U16() { return Be16(Take(2)); }

    uint64_t Remaining() const { return m_data.size() - m_position; }

private:
    const std::vector<uint8_t>& m_data;
    uint64_t m_position;
    const char* m_message;
};

} // namespace

const TTrueTypeFile::TTableEntry* TTrueTypeFile::FindTable(const char* tag) const
{
    for (const auto& table : m_tables) {
        if (std::memcmp(table.tag, tag, 4) == 0) {
            return &table;
        }
    }
    return nullptr;
}

const TTrueTypeFile::TTableEntry& TTrueTypeFile::RequireTable(const char* tag) const
{
    const TTableEntry* table = FindTable(tag);
    if (table == nullptr) {
        throw ETrueTypeFile(std::string("Unsupported font: no ") + tag + " table");
    }
    return *table;
}

void TTrueTypeFile::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    if (size < 12) {
        Fail("File corrupt");
    }
    if (size > int64_t{0x7FFFFFFF}) {
        Fail("File read error");
    }
    m_data.resize(static_cast<size_t>(size));
    if (source.Read(m_data.data(), size) != size) {
        Fail("File read error");
    }
    std::memcpy(m_offsetTable, m_data.data(), 12);
    if (m_offsetTable[0] != 0 || m_offsetTable[1] != 1) {
        Fail("Unknown version or file corrupt");
    }
    const uint16_t numTables = Be16(m_offsetTable + 4);
    TCursor directory(m_data, 12, "File corrupt");
    m_tables.clear();
    for (uint16_t i = 0; i < numTables; ++i) {
        const uint8_t* p = directory.Take(16);
        TTableEntry entry{};
        std::memcpy(entry.tag, p, 4);
        entry.checksum = Be32(p + 4);
        entry.offset = Be32(p + 8);
        entry.length = Be32(p + 12);
        m_tables.push_back(entry);
    }
    const TTableEntry& cmap = RequireTable("cmap");
    const TTableEntry& maxp = RequireTable("maxp");
    const TTableEntry& head = RequireTable("head");
    const TTableEntry& loca = RequireTable("loca");
    const TTableEntry& glyf = RequireTable("glyf");

    ReadCmap(cmap);

    TCursor maxpCursor(m_data, maxp.offset, "File read error");
    const uint8_t* maxpBytes = maxpCursor.Take(6);
    const uint16_t numGlyphs = Be16(maxpBytes + 4);
    TCursor headCursor(m_data, head.offset, "File read error");
    const uint8_t* headBytes = headCursor.Take(54);
    m_longLoca = Be16(headBytes + 50) != 0;

    const uint32_t entrySize = m_longLoca ? 4 : 2;
    if (uint64_t{loca.length} < (uint64_t{numGlyphs} + 1) * entrySize) {
        Fail("File corrupt");
    }
    TCursor locaCursor(m_data, loca.offset, "File read error");
    const uint8_t* locaBytes = locaCursor.Take(loca.length);
    auto locaEntry = [&](uint32_t i) -> uint64_t {
        return m_longLoca ? Be32(locaBytes + 4 * i) : uint64_t{Be16(locaBytes + 2 * i)} * 2;
    };

    if (glyf.offset > m_data.size()) {
        Fail("File read error");
    }
    m_glyphs.assign(numGlyphs, TGlyph{});
    for (uint32_t g = 1; g <= numGlyphs; ++g) {
        const uint64_t start = locaEntry(g - 1);
        const uint64_t end = locaEntry(g);
        if (end < start) {
            Fail("File corrupt");
        }
        if (uint64_t{glyf.offset} + end > m_data.size()) {
            Fail("File read error");
        }
        TGlyph& glyph = m_glyphs[g - 1];
        glyph.offset = static_cast<uint32_t>(glyf.offset + start);
        glyph.length = static_cast<uint32_t>(end - start);
    }
    m_loaded = true;
}

void TTrueTypeFile::ReadCmap(const TTableEntry& cmap)
{
    m_subsettable = false;
    TCursor header(m_data, cmap.offset, "File read error");
    header.U16(); // version
    const uint16_t numRecords = header.U16();
    bool found = false;
    uint32_t subtableOffset = 0;
    for (uint16_t i = 0; i < numRecords; ++i) {
        const uint8_t* p = header.Take(8);
        const uint16_t platform = Be16(p);
        const uint16_t encoding = Be16(p + 2);
        if (platform == 3 && (encoding == 1 || encoding == 0)) {
            found = true;
            subtableOffset = Be32(p + 4);
            if (encoding == 1) {
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    TCursor sub(m_data, uint64_t{cmap.offset} + subtableOffset, "File read error");
    const uint16_t format = sub.U16();
    const uint16_t length = sub.U16();
    sub.U16(); // language
    if (format != 4) {
        return;
    }
    const uint16_t segCountX2 = sub.U16();
    m_segCount = static_cast<uint16_t>(segCountX2 / 2);
    if (m_segCount > kMaxSegments) {
        Fail("Unsupported font: too many character map segments");
    }
    sub.Take(6); // searchRange, entrySelector, rangeShift
    auto readArray = [&](std::vector<uint16_t>& values) {
        values.resize(m_segCount);
        for (auto& v : values) {
            v = sub.U16();
        }
    };
    readArray(m_endCodes);
    sub.U16(); // reservedPad
    readArray(m_startCodes);
    readArray(m_idDeltas);
    readArray(m_idRangeOffsets);
    // The length field is 16 bits and overflows in large maps: never read past the file.
    const int64_t declared = int64_t{length} / 2 - 4 * int64_t{m_segCount} - 8;
    const int64_t available = static_cast<int64_t>(sub.Remaining() / 2);
    const int64_t count = declared < 0 ? 0 : (declared < available ? declared : available);
    m_glyphIndexArray.resize(static_cast<size_t>(count));
    for (auto& v : m_glyphIndexArray) {
        v = sub.U16();
    }
    m_subsettable = true;
}

uint16_t TTrueTypeFile::GlyphOfCharacter(uint16_t unicode) const
{
    if (!m_subsettable) {
        return 0;
    }
    for (size_t i = 0; i < m_segCount; ++i) {
        if (m_startCodes[i] <= unicode && unicode <= m_endCodes[i]) {
            if (m_idRangeOffsets[i] == 0) {
                return static_cast<uint16_t>(unicode + m_idDeltas[i]);
            }
            const int64_t index = m_idRangeOffsets[i] / 2 + static_cast<int64_t>(i)
                                  + (unicode - m_startCodes[i]) - m_segCount;
            if (index < 0 || index >= static_cast<int64_t>(m_glyphIndexArray.size())) {
                return 0;
            }
            const uint16_t entry = m_glyphIndexArray[static_cast<size_t>(index)];
            return entry == 0 ? 0 : static_cast<uint16_t>(entry + m_idDeltas[i]);
        }
    }
    return 0;
}

void TTrueTypeFile::UseCharacter(uint16_t unicode)
{
    if (!m_subsettable) {
        return;
    }
    const uint16_t glyph = GlyphOfCharacter(unicode);
    if (glyph < m_glyphs.size()) {
        m_glyphs[glyph].used = true;
    }
}

bool TTrueTypeFile::GlyphUsed(int glyphIndex) const
{
    return glyphIndex >= 0 && static_cast<size_t>(glyphIndex) < m_glyphs.size()
           && m_glyphs[static_cast<size_t>(glyphIndex)].used;
}

void TTrueTypeFile::MarkComponents(size_t glyphIndex, int depth)
{
    // Composite nesting is shallow in real fonts; the limit stops cycles in hostile ones.
    if (depth > 16) {
        return;
    }
    const TGlyph& glyph = m_glyphs[glyphIndex];
    const uint8_t* bytes = m_data.data() + glyph.offset;
    size_t position = 10;
    for (;;) {
        if (position + 4 > glyph.length) {
            return;
        }
        const uint16_t flags = Be16(bytes + position);
        const uint16_t component = Be16(bytes + position + 2);
        position += 4;
        position += (flags & 0x0001) ? 4 : 2;
        if (flags & 0x0008) {
            position += 2;
        } else if (flags & 0x0040) {
            position += 4;
        } else if (flags & 0x0080) {
            position += 8;
        }
        if (component < m_glyphs.size()) {
            TGlyph& target = m_glyphs[component];
            const bool wasUsed = target.used;
            target.used = true;
            if (!wasUsed && target.length >= 2 && m_data[target.offset] == 0xFF
                && m_data[target.offset + 1] == 0xFF) {
                MarkComponents(component, depth + 1);
            }
        }
        if (!(flags & 0x0020)) {
            return;
        }
    }
}

void TTrueTypeFile::PrepareSubset()
{
    for (size_t g = 0; g < m_glyphs.size(); ++g) {
        const TGlyph& glyph = m_glyphs[g];
        if (glyph.used && glyph.length >= 2 && m_data[glyph.offset] == 0xFF
            && m_data[glyph.offset + 1] == 0xFF) {
            MarkComponents(g, 0);
        }
    }
    m_newLoca.assign(m_glyphs.size() + 1, 0);
    uint32_t sum = 0;
    for (size_t g = 0; g < m_glyphs.size(); ++g) {
        if (!m_glyphs[g].used) {
            m_glyphs[g].length = 0;
        }
        m_newLoca[g] = sum;
        sum += m_glyphs[g].length;
    }
    m_newLoca[m_glyphs.size()] = sum;
}

void TTrueTypeFile::SaveToStream(TStream& source, TStream& target)
{
    if (!m_loaded) {
        Fail("File read error");
    }
    if (m_subsettable) {
        PrepareSubset();
    }
    std::vector<const TTableEntry*> kept;
    for (const char* tag : kKeptTables) {
        if (const TTableEntry* table = FindTable(tag)) {
            kept.push_back(table);
        }
    }
    auto write = [&](const void* data, uint64_t size) {
        if (target.Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size)) {
            Fail("File corrupt");
        }
    };

    uint8_t offsetTable[12];
    std::memcpy(offsetTable, m_offsetTable, 12);
    PutBe16(offsetTable + 4, static_cast<uint32_t>(kept.size()));
    write(offsetTable, 12);

    auto lengthOf = [&](const TTableEntry* table) -> uint64_t {
        if (m_subsettable && std::memcmp(table->tag, "glyf", 4) == 0) {
            return m_newLoca.back();
        }
        return table->length;
    };
    uint64_t offset = 12 + 16 * kept.size();
    for (const TTableEntry* table : kept) {
        uint8_t entry[16];
        std::memcpy(entry, table->tag, 4);
        PutBe32(entry + 4, table->checksum);
        PutBe32(entry + 8, static_cast<uint32_t>(offset));
        PutBe32(entry + 12, static_cast<uint32_t>(lengthOf(table)));
        write(entry, 16);
        offset += Padded(lengthOf(table));
    }

    const int64_t sourceSize = source.GetSize();
    for (const TTableEntry* table : kept) {
        const bool isLoca = std::memcmp(table->tag, "loca", 4) == 0;
        const bool isGlyf = std::memcmp(table->tag, "glyf", 4) == 0;
        if (m_subsettable && isGlyf) {
            std::vector<uint8_t> buffer(Padded(m_newLoca.back()), 0);
            size_t position = 0;
            for (const TGlyph& glyph : m_glyphs) {
                if (glyph.length != 0) {
                    std::memcpy(
                            buffer.data() + position, m_data.data() + glyph.offset, glyph.length);
                    position += glyph.length;
                }
            }
            write(buffer.data(), buffer.size());
            continue;
        }
        if (uint64_t{table->offset} + table->length > static_cast<uint64_t>(sourceSize)) {
            Fail("File read error");
        }
        std::vector<uint8_t> buffer(Padded(table->length), 0);
        if (m_subsettable && isLoca) {
            // Keep the table's declared length so every later offset in the directory holds.
            const uint32_t entrySize = m_longLoca ? 4 : 2;
            for (size_t i = 0; i < m_newLoca.size(); ++i) {
                if (m_longLoca) {
                    PutBe32(buffer.data() + i * entrySize, m_newLoca[i]);
                } else {
                    PutBe16(buffer.data() + i * entrySize, m_newLoca[i] / 2);
                }
            }
        } else {
            source.SetPosition(table->offset);
            if (source.Read(buffer.data(), table->length) != table->length) {
                Fail("File read error");
            }
        }
        write(buffer.data(), buffer.size());
    }
}

} // namespace dav
