/*
 * Loads a whole TrueType file into memory, reads its table directory, its Windows Unicode format 4
 * character map and the glyph spans given by loca, and writes back a reduced font. LoadFromStream
 * fills m_data, m_tables, the cmap arrays and m_glyphs. UseCharacter marks glyphs through that
 * map. SaveToStream has PrepareSubset pull in composite components and lay out new loca offsets,
 * then writes the offset table, a new directory and the kept tables. Tables other than the subset
 * glyf and loca are copied from the source stream, not from m_data, so both must hold the same
 * font.
 */
#include "pdf/TTrueTypeFile.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Stream.h"
#include "pdf/PDFException.h"

#include <cstring>

namespace dav {

namespace {

// Order of the tables in the written directory and data; a tag the font lacks is skipped, and
// every table not listed here is dropped.
constexpr const char* kKeptTables[] = {
        "hhea", "loca", "cmap", "head", "maxp", "cvt ", "prep", "glyf", "hmtx", "fpgm"};

[[noreturn]] void Fail(const char* message)
{
    throw ETrueTypeFile(message);
}

// Overrun handlers of the bounded readers: the offset table and the directory are "corrupt",
// tables and glyphs that run past the file are a "read error".
[[noreturn]] void FailCorrupt()
{
    Fail("File corrupt");
}

[[noreturn]] void FailRead()
{
    Fail("File read error");
}

// Stores the low 16 bits of v big-endian, as TrueType stores its numbers; higher bits are lost.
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

// Rounds up to the 4-byte alignment of table data: 5 gives 8, 8 stays 8.
uint64_t Padded(uint64_t length)
{
    return (length + 3) & ~uint64_t{3};
}

// A reader over the file from offset on; an offset beyond the file is a read error.
TByteReader ReaderAt(const std::vector<uint8_t>& data, uint64_t offset)
{
    TByteReader reader(std::span<const uint8_t>(data), &FailRead);
    // An offset equal to the size is accepted; the reader is then empty and its first read fails
    // through FailRead.
    if (offset > data.size()) {
        FailRead();
    }
    reader.Seek(static_cast<size_t>(offset));
    return reader;
}

} // namespace

const TTrueTypeFile::TTableEntry* TTrueTypeFile::FindTable(const char* tag) const
{
    // With duplicate tags the first directory entry wins.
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
    // Fewer than 12 bytes cannot hold the offset table.
    if (size < 12) {
        Fail("File corrupt");
    }
    // Sizes over 31 bits are refused so that every offset in the file fits the 32-bit fields of
    // TTableEntry and TGlyph.
    if (size > int64_t{0x7FFFFFFF}) {
        Fail("File read error");
    }
    m_data.resize(static_cast<size_t>(size));
    if (source.Read(m_data.data(), size) != size) {
        Fail("File read error");
    }
    TByteReader file(std::span<const uint8_t>(m_data), &FailCorrupt);
    const auto offsetTable = file.Bytes(12);
    std::memcpy(m_offsetTable, offsetTable.data(), 12);
    // Only the first two bytes of the version 0x00010000 are checked.
    if (m_offsetTable[0] != 0 || m_offsetTable[1] != 1) {
        Fail("Unknown version or file corrupt");
    }
    // numTables sits at bytes 4 and 5, and the 16-byte directory entries start at 12; a directory
    // running past the file fails through FailCorrupt.
    file.Seek(4);
    const uint16_t numTables = file.U16BE();
    file.Seek(12);
    m_tables.clear();
    for (uint16_t i = 0; i < numTables; ++i) {
        TTableEntry entry{};
        std::memcpy(entry.tag, file.Chars(4).data(), 4);
        entry.checksum = file.U32BE();
        entry.offset = file.U32BE();
        entry.length = file.U32BE();
        m_tables.push_back(entry);
    }
    const TTableEntry& cmap = RequireTable("cmap");
    const TTableEntry& maxp = RequireTable("maxp");
    const TTableEntry& head = RequireTable("head");
    const TTableEntry& loca = RequireTable("loca");
    const TTableEntry& glyf = RequireTable("glyf");

    // A map that cannot be used leaves m_subsettable false; loading goes on and the font is later
    // written whole.
    ReadCmap(cmap);

    TByteReader maxpReader = ReaderAt(m_data, maxp.offset);
    maxpReader.Skip(4); // version
    const uint16_t numGlyphs = maxpReader.U16BE();
    TByteReader headReader = ReaderAt(m_data, head.offset);
    // indexToLocFormat sits at byte 50 of head: 0 means short loca entries holding half the byte
    // offset, any other value 32-bit byte offsets.
    headReader.Skip(50);
    m_longLoca = headReader.I16BE() != 0; // indexToLocFormat
    headReader.Skip(2);                   // glyphDataFormat: the 54 bytes read are all there

    const uint32_t entrySize = m_longLoca ? 4 : 2;
    // loca needs numGlyphs + 1 entries: 100 glyphs in the short form need 202 bytes.
    if (uint64_t{loca.length} < (uint64_t{numGlyphs} + 1) * entrySize) {
        Fail("File corrupt");
    }
    TByteReader locaReader = ReaderAt(m_data, loca.offset);
    // This reader fails through FailRead, so a loca table reaching past the file raises "File read
    // error" here, and the seeks below stay inside it.
    locaReader.Skip(loca.length); // the whole table lies within the file
    // Entry i as a byte offset into glyf; a short entry is doubled, so a stored 0x0010 gives 32.
    auto locaEntry = [&](uint32_t i) -> uint64_t {
        locaReader.Seek(loca.offset + static_cast<size_t>(i) * entrySize);
        return m_longLoca ? locaReader.U32BE() : uint64_t{locaReader.U16BE()} * 2;
    };

    if (glyf.offset > m_data.size()) {
        Fail("File read error");
    }
    m_glyphs.assign(numGlyphs, TGlyph{});
    // Glyph g spans from entry g to entry g + 1: entries 0, 20, 20, 56 give lengths 20, 0 and 36,
    // the 0 being an empty glyph.
    uint64_t start = numGlyphs > 0 ? locaEntry(0) : 0;
    for (uint32_t g = 1; g <= numGlyphs; ++g) {
        const uint64_t end = locaEntry(g);
        if (end < start) {
            Fail("File corrupt");
        }
        // Each glyph end is bounded by the end of the file.
        if (uint64_t{glyf.offset} + end > m_data.size()) {
            Fail("File read error");
        }
        TGlyph& glyph = m_glyphs[g - 1];
        // The bound above keeps offset and length within the file size, which fits 32 bits.
        glyph.offset = static_cast<uint32_t>(glyf.offset + start);
        glyph.length = static_cast<uint32_t>(end - start);
        start = end;
    }
    m_loaded = true;
}

void TTrueTypeFile::ReadCmap(const TTableEntry& cmap)
{
    // Reset first, so every early return below leaves the font unsubsettable.
    m_subsettable = false;
    TByteReader header = ReaderAt(m_data, cmap.offset);
    header.Skip(2); // version
    const uint16_t numRecords = header.U16BE();
    bool found = false;
    uint32_t subtableOffset = 0;
    for (uint16_t i = 0; i < numRecords; ++i) {
        const uint16_t platform = header.U16BE();
        const uint16_t encoding = header.U16BE();
        const uint32_t offset = header.U32BE();
        // Platform 3 encoding 1 is taken as soon as it is found; otherwise the last platform 3
        // encoding 0 record is used.
        if (platform == 3 && (encoding == 1 || encoding == 0)) {
            found = true;
            subtableOffset = offset;
            if (encoding == 1) {
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    // Subtable offsets count from the start of the cmap table.
    TByteReader sub = ReaderAt(m_data, uint64_t{cmap.offset} + subtableOffset);
    const uint16_t format = sub.U16BE();
    const uint16_t length = sub.U16BE();
    sub.Skip(2); // language
    if (format != 4) {
        return;
    }
    const uint16_t segCountX2 = sub.U16BE();
    // The field holds twice the segment count.
    m_segCount = static_cast<uint16_t>(segCountX2 / 2);
    if (m_segCount > kMaxSegments) {
        Fail("Unsupported font: too many character map segments");
    }
    sub.Skip(6); // searchRange, entrySelector, rangeShift
    auto readArray = [&](std::vector<uint16_t>& values) {
        values.resize(m_segCount);
        for (auto& v : values) {
            v = sub.U16BE();
        }
    };
    readArray(m_endCodes);
    sub.Skip(2); // reservedPad
    readArray(m_startCodes);
    readArray(m_idDeltas);
    readArray(m_idRangeOffsets);
    // The length field is 16 bits and overflows in large maps: never read past the file.
    const int64_t declared = int64_t{length} / 2 - 4 * int64_t{m_segCount} - 8;
    const auto available = static_cast<int64_t>(sub.Remaining() / 2);
    // The count is clamped to between 0 and the words left in the file.
    const int64_t count = declared < 0 ? 0 : (declared < available ? declared : available);
    m_glyphIndexArray.resize(static_cast<size_t>(count));
    for (auto& v : m_glyphIndexArray) {
        v = sub.U16BE();
    }
    m_subsettable = true;
}

uint16_t TTrueTypeFile::GlyphOfCharacter(uint16_t unicode) const
{
    if (!m_subsettable) {
        return 0;
    }
    // Segments are searched in file order and the first containing the character decides.
    for (size_t i = 0; i < m_segCount; ++i) {
        if (m_startCodes[i] <= unicode && unicode <= m_endCodes[i]) {
            if (m_idRangeOffsets[i] == 0) {
                // The addition wraps modulo 65536: character 0x41 with delta 0xFFE3 gives glyph
                // 0x24.
                return static_cast<uint16_t>(unicode + m_idDeltas[i]);
            }
            // idRangeOffset is a byte distance from segment i's own slot into the glyph id array,
            // which starts segCount - i words after that slot; segCount 4, i 1, offset 8 and the
            // third character of the segment give 4 + 1 + 2 - 4 = 3.
            const int64_t index = m_idRangeOffsets[i] / 2 + static_cast<int64_t>(i)
                                  + (unicode - m_startCodes[i]) - m_segCount;
            // An index outside the array falls back to glyph 0.
            if (index < 0 || index >= static_cast<int64_t>(m_glyphIndexArray.size())) {
                return 0;
            }
            const uint16_t entry = m_glyphIndexArray[static_cast<size_t>(index)];
            // A stored 0 stays glyph 0; any other entry gets the delta, wrapping modulo 65536.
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
    // A mapped glyph index past numGlyphs is ignored.
    if (glyph < m_glyphs.size()) {
        m_glyphs[glyph].used = true;
    }
}

bool TTrueTypeFile::GlyphUsed(int glyphIndex) const
{
    return glyphIndex >= 0 && static_cast<size_t>(glyphIndex) < m_glyphs.size()
           && m_glyphs[static_cast<size_t>(glyphIndex)].used;
}

// Reads the first two bytes of the glyph's outline; glyphs are tested for -1 only.
bool TTrueTypeFile::IsComposite(const TGlyph& glyph) const
{
    // numberOfContours -1
    return glyph.length >= 2 && m_data[glyph.offset] == 0xFF && m_data[glyph.offset + 1] == 0xFF;
}

void TTrueTypeFile::MarkComponents(size_t glyphIndex, int depth)
{
    // Composite nesting is shallow in real fonts; the limit stops cycles in hostile ones.
    if (depth > 16) {
        return;
    }
    const TGlyph& glyph = m_glyphs[glyphIndex];
    // The glyph's offset and length were bounded by the file during loading.
    TByteReader reader(std::span<const uint8_t>(m_data).subspan(glyph.offset, glyph.length));
    if (reader.Remaining() < 10) {
        return;
    }
    reader.Skip(10); // numberOfContours and the bounding box
    // A component list cut short ends where the glyph's bytes end.
    while (reader.Remaining() >= 4) {
        const uint16_t flags = reader.U16BE();
        const uint16_t component = reader.U16BE();
        size_t skip = (flags & 0x0001) ? 4 : 2; // arguments as words or bytes
        if (flags & 0x0008) {
            skip += 2; // one scale
        } else if (flags & 0x0040) {
            skip += 4; // x and y scales
        } else if (flags & 0x0080) {
            skip += 8; // a two by two matrix
        }
        // A component index past numGlyphs is ignored.
        if (component < m_glyphs.size()) {
            TGlyph& target = m_glyphs[component];
            const bool wasUsed = target.used;
            target.used = true;
            // Only a glyph marked here for the first time is walked, so a component shared by
            // several composites is read once.
            if (!wasUsed && IsComposite(target)) {
                MarkComponents(component, depth + 1);
            }
        }
        // Flag 0x0020 announces another component; without it, or when its arguments would pass
        // the glyph's end, the list ends.
        if (!(flags & 0x0020) || reader.Remaining() < skip) {
            return;
        }
        reader.Skip(skip);
    }
}

// Marks the components of each used composite, then zeroes the length of every unused glyph and
// lays the kept ones end to end: kept lengths 20, dropped, 36 give m_newLoca 0, 20, 20, 56, the
// last entry being the new glyf size.
void TTrueTypeFile::PrepareSubset()
{
    for (size_t g = 0; g < m_glyphs.size(); ++g) {
        const TGlyph& glyph = m_glyphs[g];
        if (glyph.used && IsComposite(glyph)) {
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
        // PrepareSubset zeroes the lengths of dropped glyphs in m_glyphs itself, so later calls
        // work on the reduced set.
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
    // Only numTables is rewritten; the rest of the offset table is copied as read.
    PutBe16(offsetTable + 4, static_cast<uint32_t>(kept.size()));
    write(offsetTable, 12);

    // Only glyf of a subset changes length; loca keeps its declared length.
    auto lengthOf = [&](const TTableEntry* table) -> uint64_t {
        if (m_subsettable && std::memcmp(table->tag, "glyf", 4) == 0) {
            return m_newLoca.back();
        }
        return table->length;
    };
    // Table data starts after the 12-byte offset table and the 16-byte entries, each table padded
    // to 4 bytes.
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
            // Kept glyphs are packed in glyph order, matching m_newLoca; the zero fill is the
            // padding.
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
        // Copied tables come from the source stream, so its size is checked again here.
        if (uint64_t{table->offset} + table->length > static_cast<uint64_t>(sourceSize)) {
            Fail("File read error");
        }
        std::vector<uint8_t> buffer(Padded(table->length), 0);
        if (m_subsettable && isLoca) {
            // Keep the table's declared length so every later offset in the directory holds.
            const uint32_t entrySize = m_longLoca ? 4 : 2;
            // m_newLoca has numGlyphs + 1 entries, which the check during loading fits within
            // loca's length.
            for (size_t i = 0; i < m_newLoca.size(); ++i) {
                if (m_longLoca) {
                    PutBe32(buffer.data() + i * entrySize, m_newLoca[i]);
                } else {
                    PutBe16(buffer.data() + i * entrySize, m_newLoca[i] / 2);
                }
            }
        } else {
            // Read from the source stream, not from m_data.
            source.SetPosition(table->offset);
            if (source.Read(buffer.data(), table->length) != table->length) {
                Fail("File read error");
            }
        }
        write(buffer.data(), buffer.size());
    }
}

} // namespace dav
