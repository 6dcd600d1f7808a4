/*
 * Tests that TTrueTypeFile subsets TrueType fonts: each case builds a small font in memory with
 * the SmallFont, Cmap, SimpleGlyph and CompositeGlyph helpers and passes it through Subset, which
 * loads the font, marks characters as used and saves it. Parse and GlyphLengths then read the
 * output's table directory and loca back to check which glyphs and tables survived. Mapping cases
 * query the loaded object through GlyphOfCharacter and GlyphUsed. Error cases compare the message
 * of the thrown ETrueTypeFile. The last case opens a real font's subset in FreeType and runs ttx,
 * python3 and ots-sanitize as external commands.
 */
#include "QvClasses/MemoryStream.h"
#include "TestTools.h"
#include "TrueTypeFontBuilder.h"
#include "pdf/PDFException.h"
#include "pdf/TTrueTypeFile.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <vector>

namespace dav {
namespace {

using namespace test::truetype;

// Parsed table directory. The tag order is kept separately because the maps sort their keys.
struct TParsed
{
    std::map<std::string, Bytes> tables;
    std::vector<std::string> order;
    // Offset and length of each table, as read from its directory entry.
    std::map<std::string, std::pair<uint32_t, uint32_t>> where;
};

// Reads numTables from offset 4 of the sfnt header. Each 16-byte directory entry starts at offset
// 12 and holds the tag, a checksum at +4 (skipped here), the offset at +8 and the length at +12.
// No bounds are checked, so the input must be a well-formed font.
TParsed Parse(const Bytes& file)
{
    TParsed parsed;
    const uint32_t count = GetBe16(file, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 12 + 16 * i;
        const std::string tag = file.substr(at, 4);
        const uint32_t offset = GetBe32(file, at + 8);
        const uint32_t length = GetBe32(file, at + 12);
        parsed.order.push_back(tag);
        parsed.tables[tag] = file.substr(offset, length);
        parsed.where[tag] = {offset, length};
    }
    return parsed;
}

// Runs one full subsetting pass and returns the saved bytes. When out is given, the loaded and
// marked TTrueTypeFile is copied into it so that its mapping can be inspected afterwards.
Bytes Subset(const Bytes& font, const std::u16string& characters, TTrueTypeFile* out = nullptr)
{
    TMemoryStream source;
    source.WriteBytes(font);
    TTrueTypeFile file;
    file.LoadFromStream(source);
    for (const char16_t c : characters) {
        file.UseCharacter(static_cast<uint16_t>(c));
    }
    TMemoryStream target;
    // SaveToStream takes the source stream as well as the target.
    file.SaveToStream(source, target);
    if (out != nullptr) {
        *out = file;
    }
    // The target stream is rewound before reading because writing left its position at the end.
    target.SetPosition(0);
    return target.ReadBytes(target.GetSize());
}

// Returns the ETrueTypeFile message raised while subsetting with 'A', or an empty string if
// nothing was thrown. Exceptions of any other type propagate to the test.
std::string ErrorOf(const Bytes& font)
{
    try {
        Subset(font, u"A");
    } catch (const ETrueTypeFile& e) {
        return e.what();
    }
    return "";
}

// Glyph lengths from a subset's loca.
std::vector<uint32_t> GlyphLengths(const TParsed& parsed, bool longLoca)
{
    const Bytes& loca = parsed.tables.at("loca");
    const uint32_t numGlyphs = GetBe16(parsed.tables.at("maxp"), 4);
    std::vector<uint32_t> lengths;
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        // Short loca entries store offset / 2, so they are doubled. The table needs numGlyphs + 1
        // entries, and a length of zero means the glyph was emptied.
        const uint32_t a = longLoca ? GetBe32(loca, 4 * g) : 2 * GetBe16(loca, 2 * g);
        const uint32_t b = longLoca ? GetBe32(loca, 4 * g + 4) : 2 * GetBe16(loca, 2 * g + 2);
        lengths.push_back(b - a);
    }
    return lengths;
}

TEST(TTrueTypeFile, KeepsOnlyTheUsedGlyphsAndTheKeptTablesInOrder)
{
    // Glyph 36 is reached through a delta of 65507 (65 + 65507 = 36 modulo 65536).
    std::vector<Bytes> glyphs;
    for (int g = 0; g < 40; ++g) {
        glyphs.push_back(SimpleGlyph(static_cast<char>('a' + g % 26), 12 + 2 * (g % 3)));
    }
    // Cmap segments are {start, end, idDelta, idRangeOffset}. The 0xFFFF segment is the terminator
    // that format 4 requires.
    const Bytes font = SmallFont(glyphs, false, Cmap({{65, 66, 65507, 0}, {0xFFFF, 0xFFFF, 1, 0}}));
    TTrueTypeFile file;
    const Bytes out = Subset(font, u"AB", &file);
    EXPECT_TRUE(file.Subsettable());
    EXPECT_EQ(file.GlyphOfCharacter(65), 36);
    const TParsed parsed = Parse(out);
    EXPECT_EQ(
            parsed.order,
            (std::vector<std::string>{"hhea", "loca", "cmap", "head", "maxp", "glyf", "hmtx"}));
    EXPECT_EQ(GetBe16(out, 4), 7u);
    const auto lengths = GlyphLengths(parsed, false);
    for (size_t g = 0; g < lengths.size(); ++g) {
        // Glyph 0 is emptied here too, so the subset does not keep it unless a character maps to
        // it.
        EXPECT_EQ(lengths[g] != 0, g == 36 || g == 37) << g;
    }
    // The kept glyph data is packed in glyph order with no gaps, so glyf is exactly the two source
    // glyphs joined.
    EXPECT_EQ(parsed.tables.at("glyf"), glyphs[36] + glyphs[37]);
    // Checksums are copied, never recomputed.
    EXPECT_EQ(GetBe32(out, 12 + 4), 0x12345678u);
}

TEST(TTrueTypeFile, RangeOffsetsIndexTheGlyphIdArray)
{
    std::vector<Bytes> glyphs(10, SimpleGlyph('x', 12));
    // One segment 'A'..'C' through the glyph id array (offset = 2 * segCount from the first
    // idRangeOffset word means entry 0 ... here segCount 2: offset 4 reaches the array start).
    const Bytes cmap = Cmap({{65, 67, 2, 4}, {0xFFFF, 0xFFFF, 1, 0}}, 3, 1, 4, {5, 0, 7});
    TTrueTypeFile file;
    Subset(SmallFont(glyphs, true, cmap), u"ABC", &file);
    // 'A' takes entry 0 of the glyph id array, which is 5, and adding idDelta 2 gives 7. 'C' takes
    // entry 2: 7 + 2 = 9.
    EXPECT_EQ(file.GlyphOfCharacter(65), 7);
    // Entry 1 is 0, and 0 stays 0 without the delta being added; that maps 'B' to the missing
    // glyph, which is then marked used.
    EXPECT_EQ(file.GlyphOfCharacter(66), 0);
    EXPECT_EQ(file.GlyphOfCharacter(67), 9);
    EXPECT_TRUE(file.GlyphUsed(7));
    EXPECT_TRUE(file.GlyphUsed(9));
    EXPECT_TRUE(file.GlyphUsed(0));
}

TEST(TTrueTypeFile, CompositeOfCompositeKeepsAllThreeGlyphs)
{
    std::vector<Bytes> glyphs(8, SimpleGlyph('s', 14));
    // Chain 3 → 5 → {6, 1}: components must be followed recursively, not just one level deep.
    glyphs[3] = CompositeGlyph({5});
    glyphs[5] = CompositeGlyph({6, 1});
    const Bytes font = SmallFont(
            glyphs,
            true,
            Cmap({{65, 65, static_cast<uint16_t>(3 - 65), 0}, {0xFFFF, 0xFFFF, 1, 0}}));
    const auto lengths = GlyphLengths(Parse(Subset(font, u"A")), true);
    for (size_t g = 0; g < lengths.size(); ++g) {
        EXPECT_EQ(lengths[g] != 0, g == 1 || g == 3 || g == 5 || g == 6) << g;
    }
}

TEST(TTrueTypeFile, ShortLocaOfOddEntryCountIsPaddedAndTheNextTableStartsOnItsOffset)
{
    std::vector<Bytes> glyphs(4, SimpleGlyph('q', 12)); // 5 loca entries, 10 bytes
    const Bytes out =
            Subset(SmallFont(
                           glyphs,
                           false,
                           Cmap({{65, 65, static_cast<uint16_t>(-64), 0}, {0xFFFF, 0xFFFF, 1, 0}})),
                   u"A");
    const TParsed parsed = Parse(out);
    const auto [locaOffset, locaLength] = parsed.where.at("loca");
    EXPECT_EQ(locaLength, 10u);
    // Padding to a 4-byte boundary is written as zeros after the table but is not counted in its
    // directory length.
    EXPECT_EQ(out.substr(locaOffset + 10, 2), Bytes(2, '\0'));
    // Twelve bytes after the loca start puts cmap right after the padded loca, so cmap's offset
    // counts the two padding bytes.
    EXPECT_EQ(parsed.where.at("cmap").first, locaOffset + 12);
    // cmap's first four bytes are version 0 and a subtable count of 1.
    EXPECT_EQ(parsed.tables.at("cmap").substr(0, 4), Bytes("\0\0\0\1", 4));
}

TEST(TTrueTypeFile, FontsWithoutAUnicodeFormat4MapKeepAllGlyphs)
{
    std::vector<Bytes> glyphs(6, SimpleGlyph('z', 12));
    // Platform 1, encoding 0 instead of the platform 3, encoding 1 Unicode map.
    const Bytes noWindowsMap = SmallFont(glyphs, false, Cmap({{65, 65, 1, 0}}, 1, 0));
    const Bytes format6 = SmallFont(glyphs, false, Cmap({{65, 65, 1, 0}}, 3, 1, 6));
    for (const Bytes& font : {noWindowsMap, format6}) {
        TTrueTypeFile file;
        const Bytes out = Subset(font, u"A", &file);
        // Without a usable map the font is written with every glyph kept and glyf and loca
        // unchanged.
        EXPECT_FALSE(file.Subsettable());
        const TParsed original = Parse(font);
        const TParsed parsed = Parse(out);
        EXPECT_EQ(parsed.tables.at("glyf"), original.tables.at("glyf"));
        EXPECT_EQ(parsed.tables.at("loca"), original.tables.at("loca"));
    }
}

TEST(TTrueTypeFile, RefusesBrokenAndUnsupportedFiles)
{
    std::vector<Bytes> glyphs(3, SimpleGlyph('z', 12));
    const Bytes good = SmallFont(glyphs, false, Cmap({{65, 65, 1, 0}, {0xFFFF, 0xFFFF, 1, 0}}));
    Bytes collection = good;
    collection.replace(0, 4, "ttcf");
    Bytes cff = good;
    cff.replace(0, 4, "OTTO");
    // 1002 segments is past the limit that the loader accepts.
    std::vector<TSegment> many(1002, TSegment{65, 65, 1, 0});
    const Bytes tooManySegments = SmallFont(glyphs, false, Cmap(many));
    Bytes noGlyf = good;
    noGlyf.replace(12 + 16 * 2, 4, "glyx");
    Bytes pastEnd = good;
    pastEnd[12 + 16 * 6 + 8] = '\x7f'; // loca offset far beyond the file

    EXPECT_EQ(ErrorOf(good), "");
    // Eleven bytes is shorter than the 12-byte sfnt header.
    EXPECT_EQ(ErrorOf(good.substr(0, 11)), "File corrupt");
    // The header stays whole, but the directory is cut off after five of its entries.
    EXPECT_EQ(ErrorOf(good.substr(0, 12 + 16 * 5)), "File corrupt");
    EXPECT_EQ(ErrorOf(collection), "Unknown version or file corrupt");
    EXPECT_EQ(ErrorOf(cff), "Unknown version or file corrupt");
    EXPECT_EQ(ErrorOf(tooManySegments), "Unsupported font: too many character map segments");
    EXPECT_EQ(ErrorOf(noGlyf), "Unsupported font: no glyf table");
    EXPECT_EQ(ErrorOf(pastEnd), "File read error");
}

// Outline of one glyph as FreeType loads it, unscaled.
std::string OutlineOf(FT_Face face, FT_UInt glyph)
{
    // Unscaled and unhinted, so the points are the raw font units and outlines from both files
    // compare exactly.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
        return "load error";
    }
    const FT_Outline& o = face->glyph->outline;
    // Builds the text as the contour count, then x,y and the on-curve bit of each point, then each
    // contour's last point index.
    std::string text = std::to_string(o.n_contours) + ":";
    for (int i = 0; i < o.n_points; ++i) {
        text += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + ","
                + std::to_string(o.tags[i] & 1) + " ";
    }
    for (int i = 0; i < o.n_contours; ++i) {
        text += std::to_string(o.contours[i]) + " ";
    }
    return text;
}

TEST(TTrueTypeFile, SubsetOfARealFontLoadsInPeers)
{
    const Bytes original = test::ReadFile(test::kLiberationSans);
    ASSERT_FALSE(original.empty());
    const Bytes subset = Subset(original, u"AB");
    test::TTempDir dir;
    test::WriteFile(dir / "subset.ttf", subset);

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face full, reduced;
    ASSERT_EQ(
            FT_New_Memory_Face(
                    library,
                    reinterpret_cast<const FT_Byte*>(original.data()),
                    static_cast<FT_Long>(original.size()),
                    0,
                    &full),
            0);
    ASSERT_EQ(
            FT_New_Memory_Face(
                    library,
                    reinterpret_cast<const FT_Byte*>(subset.data()),
                    static_cast<FT_Long>(subset.size()),
                    0,
                    &reduced),
            0);
    // The subset keeps the full glyph count and empties unused glyphs rather than renumbering
    // them, so glyph indices match the original.
    EXPECT_EQ(reduced->num_glyphs, full->num_glyphs);
    const FT_UInt a = FT_Get_Char_Index(full, 'A');
    const FT_UInt b = FT_Get_Char_Index(full, 'B');
    ASSERT_NE(a, 0u);
    EXPECT_EQ(FT_Get_Char_Index(reduced, 'A'), a);
    EXPECT_EQ(OutlineOf(reduced, a), OutlineOf(full, a));
    EXPECT_EQ(OutlineOf(reduced, b), OutlineOf(full, b));
    const FT_UInt c = FT_Get_Char_Index(full, 'C');
    EXPECT_NE(OutlineOf(full, c), OutlineOf(reduced, c));
    // An emptied glyph loads with zero contours and no points.
    EXPECT_EQ(OutlineOf(reduced, c), "0:");
    FT_Done_Face(reduced);
    FT_Done_Face(full);
    FT_Done_FreeType(library);

    const auto ttx =
            test::RunCommand("ttx -q -o - -t glyf -t cmap " + (dir / "subset.ttf").string());
    EXPECT_EQ(ttx.ExitCode, 0) << ttx.Output;
    // ttx must also name glyphs and read the reduced cmap, finding 'A' there.
    EXPECT_NE(ttx.Output.find("<TTGlyph name=\"A\""), std::string::npos);

    // The tables the subset rightly drops go back from the original before the sanitizer runs.
    const std::string script = "import sys\n"
                               "from fontTools.ttLib import TTFont\n"
                               "orig = TTFont(sys.argv[1])\n"
                               "sub = TTFont(sys.argv[2])\n"
                               "for tag in ('name', 'OS/2', 'post'):\n"
                               "    sub[tag] = orig[tag]\n"
                               "sub.save(sys.argv[3])\n";
    test::WriteFile(dir / "restore.py", script);
    const auto restore = test::RunCommand(
            "/usr/bin/python3 " + (dir / "restore.py").string() + " " + test::kLiberationSans + " "
            + (dir / "subset.ttf").string() + " " + (dir / "restored.ttf").string());
    ASSERT_EQ(restore.ExitCode, 0) << restore.Output;
    // ots-sanitize validates the restored font and writes a sanitized copy, and its exit code
    // decides the test.
    const auto ots = test::RunCommand(
            "ots-sanitize " + (dir / "restored.ttf").string() + " " + (dir / "clean.ttf").string());
    EXPECT_EQ(ots.ExitCode, 0) << ots.Output;
}

} // namespace
} // namespace dav
