/*
 * Builds TrueType font files as byte strings in memory. Be16 and Be32 append big-endian integers
 * and GetBe16 and GetBe32 read them back. Cmap, SimpleGlyph and CompositeGlyph make table bodies,
 * and BuildFont wraps a list of tagged tables in an offset header and a table directory, padding
 * each table to four bytes. SmallFont and MetricFont put these together into whole files.
 * SmallFont fills most tables with filler bytes, while MetricFont writes the head, hhea, hmtx,
 * post and maxp fields that carry metrics.
 */
#pragma once

// Small TrueType font files assembled in code, for the subsetter and font source tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dav::test::truetype {

using Bytes = std::string;

// Only the low 16 bits of v are kept, high byte first; 0x12345 appends 0x23 then 0x45.
inline void Be16(Bytes& b, uint32_t v)
{
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
}

inline void Be32(Bytes& b, uint32_t v)
{
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}

// Bytes are read as unsigned, so 0xFF stays 255 and does not sign-extend; at + 1 must lie inside
// b.
inline uint32_t GetBe16(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(
            static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

// GetBe16 returns uint32_t, so the 16-bit shift keeps all 32 bits.
inline uint32_t GetBe32(const Bytes& b, size_t at)
{
    return GetBe16(b, at) << 16 | GetBe16(b, at + 2);
}

// Assembles a font file from tables given by tag, in the order given.
inline Bytes BuildFont(
        const std::vector<std::pair<std::string, Bytes>>& tables, uint32_t version = 0x00010000)
{
    Bytes file;
    Be32(file, version);
    Be16(file, static_cast<uint32_t>(tables.size()));
    // searchRange, entrySelector and rangeShift are written as zero.
    Be16(file, 0);
    Be16(file, 0);
    Be16(file, 0);
    // Tables start after the 12-byte header and a 16-byte entry per table; ten tables put the
    // first one at 172.
    uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
    for (const auto& [tag, data] : tables) {
        // The tag is appended as given; a four-character tag keeps each entry at 16 bytes.
        file += tag;
        // The checksum is a fixed value, not computed from the data.
        Be32(file, 0x12345678);
        Be32(file, offset);
        Be32(file, static_cast<uint32_t>(data.size()));
        // Offsets advance by the size rounded up to four, so a 54-byte table moves the next offset
        // by 56.
        offset += (static_cast<uint32_t>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        file += data;
        // This padding matches the rounding above: 54 bytes get 2 zeros, 56 bytes get none.
        file.append((4 - data.size() % 4) % 4, '\0');
    }
    return file;
}

struct TSegment
{
    // With rangeOffset 0, a character c in [start, end] maps to glyph (c + delta) mod 65536.
    uint16_t start, end, delta, rangeOffset;
};

inline Bytes Cmap(
        const std::vector<TSegment>& segments,
        uint16_t platform = 3,
        uint16_t encoding = 1,
        uint16_t format = 4,
        const std::vector<uint16_t>& glyphIds = {})
{
    Bytes sub;
    const auto segCount = static_cast<uint32_t>(segments.size());
    // Whatever format is passed, the body below keeps the format 4 layout.
    Be16(sub, format);
    // 16 bytes of fixed fields plus four 2-byte arrays per segment plus 2 per glyph id; one
    // segment and no ids give 24.
    Be16(sub, 16 + 8 * segCount + 2 * static_cast<uint32_t>(glyphIds.size()));
    Be16(sub, 0);
    Be16(sub, segCount * 2);
    Be16(sub, 0);
    Be16(sub, 0);
    Be16(sub, 0);
    for (const auto& s : segments)
        Be16(sub, s.end);
    // This is the reserved pad between the endCode and startCode arrays.
    Be16(sub, 0);
    for (const auto& s : segments)
        Be16(sub, s.start);
    for (const auto& s : segments)
        Be16(sub, s.delta);
    for (const auto& s : segments)
        Be16(sub, s.rangeOffset);
    for (const uint16_t g : glyphIds)
        Be16(sub, g);
    Bytes cmap;
    // Version 0 with one encoding record, whose subtable sits at offset 12, right after the 4-byte
    // header and 8-byte record.
    Be16(cmap, 0);
    Be16(cmap, 1);
    Be16(cmap, platform);
    Be16(cmap, encoding);
    Be32(cmap, 12);
    return cmap + sub;
}

// The 10-byte header holds contour count 1 and a zero bounding box, and the rest is fill, so size
// must be at least 10.
inline Bytes SimpleGlyph(char fill, size_t size)
{
    Bytes g;
    Be16(g, 1);
    g.append(8, '\0');
    g.append(size - 10, fill);
    return g;
}

inline Bytes CompositeGlyph(const std::vector<uint16_t>& components)
{
    Bytes g;
    // A contour count of 0xFFFF (-1) marks a composite glyph.
    Be16(g, 0xFFFF);
    g.append(8, '\0');
    for (size_t i = 0; i < components.size(); ++i) {
        const bool more = i + 1 < components.size();
        // 0x0001 means word arguments and 0x0008 a single scale; 0x0020 (more components) is set
        // on all but the last.
        Be16(g, (more ? 0x0020 : 0) | 0x0001 | 0x0008);
        Be16(g, components[i]);
        Be32(g, 0);      // two word arguments
        // 0x4000 is 1.0 in F2Dot14.
        Be16(g, 0x4000); // scale
    }
    return g;
}

// A small font: glyphs given as byte strings, short or long loca, the given cmap, plus hhea,
// hmtx, name, post and OS/2 tables.
inline Bytes SmallFont(const std::vector<Bytes>& glyphs, bool longLoca, const Bytes& cmap)
{
    // All zeros except indexToLocFormat at offset 50, which is 1 for long loca.
    Bytes head(54, '\0');
    head[50] = 0;
    head[51] = longLoca ? 1 : 0;
    Bytes maxp;
    Be32(maxp, 0x00010000);
    Be16(maxp, static_cast<uint32_t>(glyphs.size()));
    maxp.append(26, '\0');
    Bytes loca, glyf;
    for (const auto& g : glyphs) {
        // Short loca stores offset / 2, so glyph sizes must be even to be exact; an offset of 12
        // is stored as 6.
        longLoca ? Be32(loca, static_cast<uint32_t>(glyf.size()))
                 : Be16(loca, static_cast<uint32_t>(glyf.size() / 2));
        glyf += g;
    }
    // The closing entry lets the length of the last glyph be read as loca[n + 1] - loca[n].
    longLoca ? Be32(loca, static_cast<uint32_t>(glyf.size()))
             : Be16(loca, static_cast<uint32_t>(glyf.size() / 2));
    Bytes hmtx(4 * glyphs.size(), '\x01');
    return BuildFont(
            {{"OS/2", Bytes(96, 'o')},
             {"cmap", cmap},
             {"glyf", glyf},
             {"head", head},
             {"hhea", Bytes(36, 'h')},
             {"hmtx", hmtx},
             {"loca", loca},
             {"maxp", maxp},
             {"name", Bytes(10, 'n')},
             {"post", Bytes(32, 'p')}});
}

// A font whose characters 'A', 'B', ... are glyphs 1, 2, ... with the given advances (glyph 0 is
// an empty .notdef of advance 0), with the given em, vertical metrics, box and italic angle.
struct TMetrics
{
    uint16_t UnitsPerEm = 2048;
    std::vector<uint16_t> Advances;
    int16_t Ascent = 0;
    int16_t Descent = 0;
    int16_t Box[4] = {0, 0, 0, 0}; // xMin, yMin, xMax, yMax
    int16_t ItalicAngle = 0;       // whole degrees
};

inline Bytes MetricFont(const TMetrics& m)
{
    // Glyph 0 (.notdef) plus one glyph per advance.
    const auto glyphs = static_cast<uint32_t>(m.Advances.size() + 1);
    Bytes head;
    Be32(head, 0x00010000); // version
    Be32(head, 0x00010000); // fontRevision
    Be32(head, 0);          // checkSumAdjustment
    Be32(head, 0x5F0F3CF5); // magicNumber
    Be16(head, 0);          // flags
    Be16(head, m.UnitsPerEm);
    head.append(16, '\0'); // created, modified
    // The cast to uint16_t keeps the two's complement bits of negative coordinates.
    for (const int16_t v : m.Box) {
        Be16(head, static_cast<uint16_t>(v));
    }
    head.append(6, '\0'); // macStyle, lowestRecPPEM, fontDirectionHint
    Be16(head, 0);        // indexToLocFormat: short
    Be16(head, 0);        // glyphDataFormat
    Bytes hhea;
    Be32(hhea, 0x00010000);
    Be16(hhea, static_cast<uint16_t>(m.Ascent));
    Be16(hhea, static_cast<uint16_t>(m.Descent));
    hhea.append(26, '\0');
    // This is at offset 34 (4 + 2 + 2 + 26); every glyph gets a full advance/bearing pair.
    Be16(hhea, glyphs); // numberOfHMetrics
    Bytes hmtx;
    Be16(hmtx, 0);
    Be16(hmtx, 0);
    for (const uint16_t a : m.Advances) {
        Be16(hmtx, a);
        Be16(hmtx, 0);
    }
    Bytes post;
    Be32(post, 0x00030000);
    // Only the integer half of the 16.16 angle is set, so fractions are always zero.
    Be16(post, static_cast<uint16_t>(m.ItalicAngle));
    Be16(post, 0);
    post.append(24, '\0');
    Bytes maxp;
    Be32(maxp, 0x00010000);
    Be16(maxp, glyphs);
    maxp.append(26, '\0');
    Bytes loca;
    // All glyphs + 1 entries are zero, so every glyph is empty, which matches the empty glyf
    // table.
    for (uint32_t g = 0; g <= glyphs; ++g) {
        Be16(loca, 0);
    }
    // 1 - 65 wraps to 0xFFC0, and 'A' + 0xFFC0 wraps back to glyph 1.
    const auto delta = static_cast<uint16_t>(1 - 'A');
    // With three advances the segment ends at 'C'.
    const auto last = static_cast<uint16_t>('A' + m.Advances.size() - 1);
    // Format 4 needs a closing 0xFFFF segment; delta 1 maps it to glyph 0.
    const Bytes cmap = Cmap({{'A', last, delta, 0}, {0xFFFF, 0xFFFF, 1, 0}});
    return BuildFont(
            {{"cmap", cmap},
             {"glyf", Bytes()},
             {"head", head},
             {"hhea", hhea},
             {"hmtx", hmtx},
             {"loca", loca},
             {"maxp", maxp},
             {"post", post}});
}

} // namespace dav::test::truetype
