/*
 * Serves TrueType fonts from registered files or in-memory bytes, each registration an entry
 * looked up by case-insensitive face name and style. An entry's bytes are loaded afresh on every
 * request, from memory when present and otherwise from its path. Widths and outline metrics are
 * read straight from the font's table directory and scaled from font units to thousandths of the
 * em; only the character-to-glyph mapping goes through TTrueTypeFile.
 */
#include "pdf/TPDFFileFontSource.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"
#include "pdf/PDFCodePage.h"
#include "pdf/PDFException.h"
#include "pdf/TTrueTypeFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace dav {

namespace {

[[noreturn]] void ThrowCorrupt()
{
    // Every byte reader in this file is given this function as its failure callback, so each
    // failed read becomes the same corrupt-file exception.
    throw ETrueTypeFile("File corrupt");
}

// The table of a tag as a bounded reader, or an empty reader.
std::string_view Table(std::string_view font, const char* tag)
{
    // Walks the sfnt table directory: numTables sits at offset 4, the 12-byte header ends after
    // six more bytes, and each 16-byte record holds tag, checksum (skipped), offset and length.
    TByteReader reader(font, &ThrowCorrupt);
    reader.Seek(4);
    const uint16_t count = reader.U16BE();
    reader.Skip(6);
    for (uint16_t i = 0; i < count; ++i) {
        const std::string_view entryTag = reader.Chars(4);
        reader.Skip(4);
        const uint32_t offset = reader.U32BE();
        const uint32_t length = reader.U32BE();
        if (entryTag == std::string_view(tag, 4)) {
            // The length is checked against the room left after the offset, so the sum cannot
            // overflow; a 100-byte font with offset 90 and length 20 fails because 20 > 10.
            if (offset > font.size() || length > font.size() - offset) {
                ThrowCorrupt();
            }
            return font.substr(offset, length);
        }
    }
    // A missing tag yields an empty view rather than an error.
    return {};
}

// Font units to thousandths of the em, halves to even like every other rounding here.
int Scale(int value, int unitsPerEm)
{
    // Example: an advance of 1229 units in a 2048-unit em gives 600.1, stored as 600.
    return Round(static_cast<double>(value) * 1000.0 / unitsPerEm);
}

int UnitsPerEm(std::string_view font)
{
    TByteReader head(Table(font, "head"), &ThrowCorrupt);
    // unitsPerEm lies at offset 18 of head; zero is replaced with 1000 so Scale never divides by
    // zero.
    head.Seek(18);
    const int units = head.U16BE();
    return units == 0 ? 1000 : units;
}

} // namespace

void TPDFFileFontSource::AddFontFile(
        const std::string& faceName,
        bool bold,
        bool italic,
        const std::string& path,
        std::vector<int> charsets)
{
    // Duplicates are kept; Find returns the first match, so the earliest registration wins.
    m_entries.push_back({faceName, bold, italic, path, {}, std::move(charsets)});
}

void TPDFFileFontSource::AddFontData(
        const std::string& faceName,
        bool bold,
        bool italic,
        std::string data,
        std::vector<int> charsets)
{
    m_entries.push_back({faceName, bold, italic, {}, std::move(data), std::move(charsets)});
}

const TPDFFileFontSource::TEntry* TPDFFileFontSource::Find(
        const std::string& faceName, bool bold, bool italic) const
{
    // An exact style match is preferred over any other style of the same face.
    for (const auto& entry : m_entries) {
        if (strcasecmp(entry.FaceName.c_str(), faceName.c_str()) == 0 && entry.Bold == bold
            && entry.Italic == italic) {
            return &entry;
        }
    }
    // The regular face stands in for a missing style, as the font engine would synthesise it.
    for (const auto& entry : m_entries) {
        if (strcasecmp(entry.FaceName.c_str(), faceName.c_str()) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

std::string TPDFFileFontSource::Load(const TEntry& entry) const
{
    // In-memory bytes win over the path; a file that cannot be opened gives an empty string.
    if (!entry.Data.empty()) {
        return entry.Data;
    }
    std::ifstream in(entry.Path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<TPDFFontFace> TPDFFileFontSource::EnumerateFaces(const std::string& faceName)
{
    std::vector<TPDFFontFace> faces;
    for (const auto& entry : m_entries) {
        // Each charset of each matching entry becomes a face, so one file registered with charsets
        // {0, 238} offers two faces of the same style.
        if (strcasecmp(entry.FaceName.c_str(), faceName.c_str()) == 0) {
            for (const int charset : entry.Charsets) {
                faces.push_back({entry.Bold, entry.Italic, charset});
            }
        }
    }
    return faces;
}

std::string TPDFFileFontSource::FontFileData(const std::string& faceName, bool bold, bool italic)
{
    const TEntry* entry = Find(faceName, bold, italic);
    // An unregistered face gives empty data.
    return entry == nullptr ? std::string() : Load(*entry);
}

std::array<uint16_t, 256> TPDFFileFontSource::CharacterWidths(
        const std::string& faceName, bool bold, bool italic, int charset)
{
    // An unknown face returns all widths as zero.
    std::array<uint16_t, 256> widths{};
    const TEntry* entry = Find(faceName, bold, italic);
    if (entry == nullptr) {
        return widths;
    }
    const std::string font = Load(*entry);
    TMemoryStream stream;
    stream.WriteBytes(font);
    TTrueTypeFile file;
    // The parsed file serves only to map characters to glyphs; advances come from hmtx directly.
    file.LoadFromStream(stream);
    const int unitsPerEm = UnitsPerEm(font);
    TByteReader hhea(Table(font, "hhea"), &ThrowCorrupt);
    // numberOfHMetrics is at offset 34 of hhea.
    hhea.Seek(34);
    const uint16_t metrics = hhea.U16BE();
    const std::string_view hmtx = Table(font, "hmtx");
    auto advance = [&](uint16_t glyph) -> int {
        if (metrics == 0) {
            return 0;
        }
        // Glyphs past the last full metric share its advance, as hmtx stores only side bearings
        // for them; with 3 metrics, glyph 10 reads entry 2 at byte 8.
        const uint16_t index = glyph < metrics ? glyph : static_cast<uint16_t>(metrics - 1);
        TByteReader reader(hmtx, &ThrowCorrupt);
        reader.Seek(static_cast<size_t>(index) * 4);
        return reader.U16BE();
    };
    // Each byte code is mapped through the charset's code page to Unicode; without a table the
    // code is taken as its own Unicode value.
    const auto unicode = CodePageByteTable(CodePageOfCharsetForSubset(charset));
    for (int code = 0; code < 256; ++code) {
        const uint16_t u =
                unicode ? (*unicode)[static_cast<size_t>(code)] : static_cast<uint16_t>(code);
        const int width = Scale(advance(file.GlyphOfCharacter(u)), unitsPerEm);
        // Widths are clamped to the 16-bit range, so a negative result becomes 0.
        widths[static_cast<size_t>(code)] = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
    }
    return widths;
}

TPDFOutlineMetrics TPDFFileFontSource::OutlineMetrics(
        const std::string& faceName, bool bold, bool italic, int /*charset*/)
{
    TPDFOutlineMetrics metrics;
    const TEntry* entry = Find(faceName, bold, italic);
    if (entry == nullptr) {
        return metrics;
    }
    const std::string font = Load(*entry);
    const int unitsPerEm = UnitsPerEm(font);
    TByteReader head(Table(font, "head"), &ThrowCorrupt);
    // xMin, yMin, xMax and yMax follow at offset 36 of head as signed 16-bit values.
    head.Seek(36);
    metrics.BoxLeft = Scale(static_cast<int16_t>(head.U16BE()), unitsPerEm);
    metrics.BoxBottom = Scale(static_cast<int16_t>(head.U16BE()), unitsPerEm);
    metrics.BoxRight = Scale(static_cast<int16_t>(head.U16BE()), unitsPerEm);
    metrics.BoxTop = Scale(static_cast<int16_t>(head.U16BE()), unitsPerEm);
    TByteReader hhea(Table(font, "hhea"), &ThrowCorrupt);
    // Ascender and descender are the signed values at offsets 4 and 6 of hhea.
    hhea.Seek(4);
    metrics.Ascent = Scale(static_cast<int16_t>(hhea.U16BE()), unitsPerEm);
    metrics.Descent = Scale(static_cast<int16_t>(hhea.U16BE()), unitsPerEm);
    const std::string_view post = Table(font, "post");
    // italicAngle is a 16.16 fixed value at offset 4 of post; only its high half is read, so -12.5
    // degrees becomes -13, and a short or missing post table leaves the default.
    if (post.size() >= 8) {
        TByteReader reader(post, &ThrowCorrupt);
        reader.Seek(4);
        metrics.ItalicAngle = static_cast<int16_t>(reader.U16BE());
    }
    return metrics;
}

} // namespace dav
