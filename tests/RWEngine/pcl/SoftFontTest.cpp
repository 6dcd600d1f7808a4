/*
 * Tests downloaded and built-in soft fonts in the PCL interpreter. The SoftFonts fixture keeps one
 * canvas and one recording surface for the whole test, so fonts downloaded in one Run remain for
 * the next, and each Run turns margins off. Downloads are built with FontDownload and
 * CharDownload. The results are checked through the canvas's font collection, the stored glyph
 * bitmaps, the Mono entries the surface records and the final cursor. Built-in fonts are compared
 * against a table of their header values.
 */
#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/BuiltInSoftFontData.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::string_literals;

namespace dav::test {
namespace {

class SoftFonts : public ::testing::Test
{
protected:
    // Margins are turned off before each paint, so a glyph whose top is 10 dots above a baseline
    // at start {100, 200} lands at destination top 190.
    void Run(const std::string& pcl, int32_t resolution = 300, TPoint start = {})
    {
        canvas.SetNoMargins(true);
        Paint(canvas, surface, pcl, resolution, start);
    }

    // Shadows the shared ErrorOf so the failing sequence also runs on the fixture's canvas and
    // sees earlier downloads.
    std::string ErrorOf(const std::string& pcl)
    {
        return test::ErrorOf([&] { Run(pcl); });
    }

    TrwPCLCanvas canvas;
    TRecordingSurface surface;
};

// A proportional font 5 with a solid 8 x 10 "A" whose top is 10 dots above the baseline and
// whose advance is 10 dots, made permanent and selected.
std::string FontWithA(const THeaderSpec& header = {})
{
    // The character takes its other fields from TCharSpec: code 65, top 10, 8 × 10 dots, and
    // DeltaX 40 quarter-dots, which is 10 dots at 300 dpi.
    return FontDownload(5, header) + CharDownload({.Bits = SolidBits(8, 10)}) + "\033*c5F\033(5X";
}

TEST_F(SoftFonts, HeaderDownloadKeepsTheHeaderAndTheTextAfterIt)
{
    const std::string header = Header({.CellWidth = 30, .Pitch = 60});
    // 69 is the 64 header bytes plus the 5 of "hello", so "hello" is read as part of the download
    // and kept as ExtraText instead of being printed.
    Run("\033*c7D\033)s69W" + header + "hello");
    const TrwSoftFontPtr font = canvas.SoftFonts().FindByID(7);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->CellWidth(), 30);
    EXPECT_EQ(font->Pitch(), 60);
    EXPECT_EQ(font->ExtraText, "hello");
    EXPECT_EQ(canvas.SoftFonts().CurrentFont, font);
}

TEST_F(SoftFonts, HeaderWithAnotherDescriptorSizeIsRejected)
{
    // Header always writes 64 bytes, but the field says 80. The download fails and no font 9 is
    // left behind.
    EXPECT_EQ(ErrorOf(FontDownload(9, {.DescriptorSize = 80})), "Unknown font format 80");
    EXPECT_FALSE(canvas.SoftFonts().FindByID(9));
}

TEST_F(SoftFonts, HeaderForAnExistingIdReplacesTheFont)
{
    // A second header for ID 5 leaves one font, with the new cell width and without the character
    // downloaded under the first.
    Run(FontDownload(5, {}) + CharDownload({}) + FontDownload(5, {.CellWidth = 44}));
    ASSERT_EQ(canvas.SoftFonts().Count(), 1u);
    EXPECT_EQ(canvas.SoftFonts()[0]->CellWidth(), 44);
    EXPECT_TRUE(canvas.SoftFonts()[0]->Characters().empty());
}

TEST_F(SoftFonts, FontControl)
{
    // The last header leaves 2 as the current ID, so *c5F makes only font 2 permanent while font 1
    // stays temporary.
    const std::string two = FontDownload(1, {}) + FontDownload(2, {}) + "\033*c5F";
    // Control 1 removes only temporary fonts: font 1 goes and permanent font 2 stays.
    Run(two + "\033*c1F");
    EXPECT_FALSE(canvas.SoftFonts().FindByID(1));
    EXPECT_TRUE(canvas.SoftFonts().FindByID(2));
    // "2d2F" picks ID 2 as current and removes it, from a collection carried over from the
    // previous Run.
    Run("\033*c2d2F");
    EXPECT_FALSE(canvas.SoftFonts().FindByID(2));
    Run(two + "\033*c0F");
    EXPECT_EQ(canvas.SoftFonts().Count(), 0u);
    // Control 4 turns the permanent font 2 back into a temporary one.
    Run(two + "\033*c2d4F");
    EXPECT_FALSE(canvas.SoftFonts().FindByID(2)->Permanent);
    EXPECT_EQ(ErrorOf("\033*c3F"), "Command *c3F has wrong parameters");
}

TEST_F(SoftFonts, DownloadedFontsSurviveTheResetAndLaterRuns)
{
    Run(FontDownload(3, {}));
    // ESC E resets the printer, but downloaded fonts stay in the canvas's collection.
    Run("\033E");
    EXPECT_TRUE(canvas.SoftFonts().FindByID(3));
}

TEST_F(SoftFonts, CharactersBeforeAnyHeaderAreIgnored)
{
    // With no header there is no font to attach the character to, so nothing is kept.
    Run(CharDownload({}) + "\033*c5F");
    EXPECT_EQ(canvas.SoftFonts().Count(), 0u);
}

TEST_F(SoftFonts, RowsArePaddedToWholeWords)
{
    Run(FontDownload(1, {})
        + CharDownload({.Code = 65, .Width = 10, .Height = 2, .Bits = SolidBits(10, 2)})
        + CharDownload({.Code = 66, .Width = 20, .Height = 2, .Bits = SolidBits(20, 2)})
        + "\033*c5F");
    const TrwSoftFontPtr font = canvas.SoftFonts().FindByID(1);
    ASSERT_TRUE(font && font->Prepared);
    // Ink becomes 0; the bits past the width become 1.
    EXPECT_EQ(font->FindChar('A')->Bitmap, (std::vector<uint8_t>{0x00, 0x3F, 0x00, 0x3F}));
    // Stored rows are whole 16-bit words: width 10 takes 2 bytes and width 20 takes 4, the fourth
    // covering no column of the glyph.
    EXPECT_EQ(
            font->FindChar('B')->Bitmap,
            (std::vector<uint8_t>{0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x0F, 0x00}));
}

TEST_F(SoftFonts, CompressedBitmapRowsRepeat)
{
    // Repeat count 2, then 3 blank and 5 ink dots: three rows of 0x1F before inversion. A
    // fourth row beyond the height is dropped.
    Run(FontDownload(1, {})
        + CharDownload({.Class = 2, .Width = 8, .Height = 3, .Bits = "\x02\x03\x05\x00\x00\x08"s})
        + "\033*c5F");
    // Each of the three kept rows is stored as 2 bytes, so the result has six.
    EXPECT_EQ(
            canvas.SoftFonts()[0]->FindChar('A')->Bitmap,
            (std::vector<uint8_t>{0xE0, 0x00, 0xE0, 0x00, 0xE0, 0x00}));
}

TEST_F(SoftFonts, ContinuationAppendsRasterData)
{
    // The first download declares two rows of 8 dots but carries only one byte.
    std::string pcl = FontDownload(1, {}) + CharDownload({.Width = 8, .Height = 2, .Bits = "\xFF"});
    // In the continuation, the first two bytes repeat the format with the continuation byte set to
    // 1, and 0x81 supplies the second row. Inverted, the rows read 0x00 and 0x7E, each padded by a
    // 0x00.
    pcl += "\033(s3W\x04\x01\x81"s + "\033*c5F";
    Run(pcl);
    EXPECT_EQ(
            canvas.SoftFonts()[0]->FindChar('A')->Bitmap,
            (std::vector<uint8_t>{0x00, 0x00, 0x7E, 0x00}));
}

TEST_F(SoftFonts, DescriptorAndClassErrors)
{
    std::string badFormat = CharDownload({});
    // The first 'W' ends the "(s#W" part of the character download, so the byte after it is the
    // descriptor's format byte, here made 5.
    badFormat[badFormat.find('W') + 1] = '\5';
    EXPECT_EQ(ErrorOf(FontDownload(1, {}) + badFormat), "Unknown char description format 5");
    EXPECT_EQ(
            ErrorOf(FontDownload(1, {}) + CharDownload({.Class = 3, .Bits = "x"}) + "\033*c5F"),
            "Unknown char class 3");
    // Orientation 2 in the header is accepted at download and fails only when a glyph is drawn.
    EXPECT_EQ(
            ErrorOf(FontWithA({.Orientation = 2}) + "A"), "PCL Soft Font: Not implemented branch");
}

TEST_F(SoftFonts, TextIsDrawnGlyphByGlyph)
{
    // Trace: baseline 200 and top 10 give a destination from 190 to 200, 8 wide from x 100. DeltaX
    // 40 quarter-dots advances 10 dots, so the second glyph starts at 110 and the cursor ends at
    // 120. RowBytes 2 for 8 dots reflects word padding.
    Run(FontWithA() + "AA", 300, {100, 200});
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,190,108,200 8x10 transparent FFFFFF");
    EXPECT_EQ(surface.Calls[1], "Mono 110,190,118,200 8x10 transparent FFFFFF");
    EXPECT_EQ(canvas.Cursor(), (TPoint{120, 200}));
    EXPECT_EQ(surface.Bitmaps[0].RowBytes, 2);
    EXPECT_EQ(canvas.SoftFont(), canvas.SoftFonts().FindByID(5));
}

TEST_F(SoftFonts, GlyphsScaleWithTheResolution)
{
    // At 600 dpi each glyph dot covers two: the destination is 16 × 20 from 100,180, and the
    // 20-dot advance ends at x 120.
    Run(FontWithA() + "A", 600, {100, 200});
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,180,116,200 8x10 transparent FFFFFF");
    EXPECT_EQ(canvas.Cursor(), (TPoint{120, 200}));
}

TEST_F(SoftFonts, LandscapeFontAdvancesUpwards)
{
    // Landscape: each glyph moves the cursor 10 dots up instead of right, so the second lands at
    // 180 to 190.
    Run(FontDownload(5, {.Orientation = 1})
                + CharDownload({.Orientation = 1, .Bits = SolidBits(8, 10)}) + "\033*c5F\033(5XAA",
        300,
        {100, 200});
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,190,108,200 8x10 transparent FFFFFF");
    EXPECT_EQ(surface.Calls[1], "Mono 100,180,108,190 8x10 transparent FFFFFF");
    EXPECT_EQ(canvas.Cursor(), (TPoint{100, 180}));
}

TEST_F(SoftFonts, CharacterOfAnotherOrientationCountsAsMissing)
{
    Run(FontDownload(5, {}) + CharDownload({.Orientation = 1, .Bits = SolidBits(8, 10)})
                + "\033*c5F\033(5XA",
        300,
        {100, 200});
    // An orientation mismatch draws nothing and advances by cell width 20, as a missing code does.
    EXPECT_TRUE(surface.Calls.empty());
    EXPECT_EQ(canvas.Cursor(), (TPoint{120, 200}));
}

// A glyph of 513 x 513 dots takes more than 32 KB once drawable; it is drawn whole, and a fixed
// pitch font still advances by its pitch.
TEST_F(SoftFonts, LargeGlyphIsDrawnWhole)
{
    // 513 dots need 65 bytes a row, padded to the word as 66, and 66 × 513 bytes is over 32 KB.
    // Pitch 120 quarter-dots advances each glyph 30 dots: 100, then 130, then the cursor at 160.
    // The box spans 590 to 590 + 513 = 1103.
    Run(FontDownload(5, {.Spacing = 0, .Pitch = 120})
                + CharDownload({.Width = 513, .Height = 513, .Bits = SolidBits(513, 513)})
                + "\033*c5F\033(5XAA",
        300,
        {100, 600});
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,590,613,1103 513x513 transparent FFFFFF");
    EXPECT_EQ(surface.Calls[1], "Mono 130,590,643,1103 513x513 transparent FFFFFF");
    EXPECT_EQ(surface.Bitmaps[0].Bits.size(), 66u * 513u);
    EXPECT_EQ(surface.Bitmaps[0].Bits[0], 0x00);
    EXPECT_EQ(canvas.Cursor(), (TPoint{160, 600}));
}

// A few bytes can claim glyphs of gigabytes (class 1 rows the data does not reach, or class 2
// repeats); the drawable forms a collection may hold are bounded and refused beyond.
TEST_F(SoftFonts, GlyphsBeyondTheBoundAreRefused)
{
    // One byte of data claims 3000 × 3000 dots, and that single glyph is refused.
    EXPECT_EQ(
            ErrorOf(FontDownload(5, {}) + CharDownload({.Width = 3000, .Height = 3000, .Bits = "x"})
                    + "\033*c5F"),
            "Soft font character too large");
    // Each of these fonts of 40 characters of 1 MB fits alone, not both.
    std::string big;
    for (int code = 33; code < 73; ++code) {
        // Codes 33 to 72 give 40 glyphs, each 2048 / 8 = 256 bytes by 4096 rows, 1 MB.
        big += CharDownload({.Code = code, .Width = 2048, .Height = 4096, .Bits = "x"});
    }
    Run(FontDownload(6, {}) + big + "\033*c5F");
    // Font 6 from the previous Run is still held, so font 7 pushes the collection past its bound.
    EXPECT_EQ(ErrorOf(FontDownload(7, {}) + big + "\033*c5F"), "Soft fonts too large");
}

// A character downloaded after font control made the font permanent (and prepared it) is drawn.
TEST_F(SoftFonts, CharacterDownloadedAfterTheFontWasPreparedIsDrawn)
{
    // FontWithA already ran *c5F. The 16 × 4 'B' arrives after that, and its Bits[0] of 0x00 shows
    // it is still stored inverted.
    Run(FontWithA() + CharDownload({.Code = 66, .Width = 16, .Height = 4, .Bits = SolidBits(16, 4)})
                + "B",
        300,
        {100, 200});
    ASSERT_EQ(surface.Calls.size(), 1u);
    EXPECT_EQ(surface.Calls[0], "Mono 100,190,116,194 16x4 transparent FFFFFF");
    EXPECT_EQ(surface.Bitmaps[0].Bits[0], 0x00);
}

// A download shorter than the descriptor it announces is refused, not read on as zeros.
TEST_F(SoftFonts, ShortDownloadsAreRefused)
{
    // The character download announces 8 bytes, fewer than its 16-byte descriptor. The header
    // download gives 10 bytes whose first two announce a 64-byte descriptor.
    EXPECT_EQ(
            ErrorOf(FontDownload(1, {}) + "\033*c65E\033(s8W\x04\x00\x0E\x01\x00\x00\x00\x00"s),
            "Soft font download too short");
    EXPECT_EQ(
            ErrorOf("\033*c2D\033)s10W\x00\x40"
                    "abcdefgh"s),
            "Soft font download too short");
    EXPECT_EQ(canvas.SoftFonts().FindByID(2), nullptr);
}

TEST_F(SoftFonts, FixedPitchAdvancesByThePitch)
{
    Run(FontWithA({.Spacing = 0, .Pitch = 120}) + "AA");
    // Two glyphs of 30 dots each: the fixed pitch of 120 quarter-dots wins over the glyph's
    // DeltaX.
    EXPECT_EQ(canvas.Cursor(), (TPoint{60, 0}));
}

TEST_F(SoftFonts, MissingCodeAdvancesByTheCellWidth)
{
    // 'B' was never downloaded, so nothing is drawn and the cursor moves by cell width 20.
    Run(FontWithA() + "B", 300, {100, 200});
    EXPECT_TRUE(surface.Calls.empty());
    EXPECT_EQ(canvas.Cursor(), (TPoint{120, 200}));
}

TEST_F(SoftFonts, MeasureExtentIsTheBoxOfTheGlyphs)
{
    Run(FontWithA());
    auto stream = StreamOf("\033(5XAA");
    // Width 18 is the second 'A' at 10 plus its 8 dots. The missing 'B' adds cell width 20, for a
    // right edge of 40. Measuring records no drawing calls.
    EXPECT_EQ(canvas.MeasureExtent(*stream, surface, 300), (TRect{0, 0, 18, 32}));
    stream = StreamOf("\033(5XAAB");
    EXPECT_EQ(canvas.MeasureExtent(*stream, surface, 300), (TRect{0, 0, 40, 64}));
    EXPECT_TRUE(surface.Calls.empty());
}

TEST_F(SoftFonts, FontUsedBeforeFontControlIsStillDrawnInk)
{
    // Without *c5F the font is never made permanent, yet the drawn bitmap is already inverted.
    Run(FontDownload(5, {}) + CharDownload({.Bits = SolidBits(8, 10)}) + "\033(5XA");
    ASSERT_EQ(surface.Bitmaps.size(), 1u);
    EXPECT_EQ(surface.Bitmaps[0].Bits[0], 0x00);
}

// Requests proportional spacing, stroke weight 8, style 1 and typeface "helvetica"; callers vary
// height, pitch and symbol set.
TrwFontRec Request(double height, double pitch, std::string symbolSet = "0U")
{
    TrwFontRec rec;
    rec.SymbolSet = symbolSet;
    rec.Spacing = 1;
    rec.Height = height;
    rec.Pitch = pitch;
    rec.StrokeWeight = 8;
    rec.Style = 1;
    rec.Typeface = "helvetica";
    return rec;
}

TEST_F(SoftFonts, FindFontAppliesItsFiltersInOrder)
{
    const TrwSoftFonts& builtIn = BuiltInSoftFonts();
    // 10 points is 167 quarter-dots; the 10 point font says 168.
    EXPECT_FALSE(builtIn.FindFont(Request(10, 20)));
    // The pitch 1200 / 72 is the same 16.6667 that the text selection test below sends.
    const TrwSoftFontPtr twelve = builtIn.FindFont(Request(12, 1200.0 / 72));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->FontID, 81);
    // Fixed spacing with symbol set "0O" picks font 91.
    TrwFontRec ocr = Request(12, 10, "0O");
    ocr.Spacing = 0;
    ASSERT_TRUE(builtIn.FindFont(ocr));
    EXPECT_EQ(builtIn.FindFont(ocr)->FontID, 91);
}

TEST_F(SoftFonts, StrokeWeightThatNoCandidateHasGivesNoFont)
{
    // Fonts 1 and 2 differ only in stroke weight, 2 and 3.
    Run(FontDownload(1, {.StrokeWeight = 2}) + FontDownload(2, {.StrokeWeight = 3}));
    TrwFontRec rec = Request(12, 10, "8U");
    rec.StrokeWeight = 7;
    EXPECT_FALSE(canvas.SoftFonts().FindFont(rec));
    // Weight 7 matched neither candidate; weight 10 picks font 2.
    rec.StrokeWeight = 10;
    EXPECT_EQ(canvas.SoftFonts().FindFont(rec)->FontID, 2);
}

TEST_F(SoftFonts, TextSelectsTheBuiltInFontByAttributes)
{
    // No font was downloaded, so the height and pitch given here pick built-in font 81, as
    // FindFont does above, and both glyphs of "AB" are drawn as mono bitmaps.
    Run("\033(0U\033(s1p16.6667h12v0s1b4TAB", 300, {0, 100});
    ASSERT_TRUE(canvas.SoftFont());
    EXPECT_EQ(canvas.SoftFont()->FontID, 81);
    ASSERT_EQ(surface.Calls.size(), 2u);
    EXPECT_EQ(surface.Calls[0].substr(0, 5), "Mono ");
}

TEST(BuiltInSoftFonts, LoadedOncePerProcess)
{
    // The same address from a second call and from another thread shows one shared collection.
    const TrwSoftFonts* first = &BuiltInSoftFonts();
    EXPECT_EQ(first, &BuiltInSoftFonts());
    const TrwSoftFonts* other = nullptr;
    std::thread([&other] { other = &BuiltInSoftFonts(); }).join();
    EXPECT_EQ(first, other);
    EXPECT_EQ(first->Count(), 8u);
}

TEST(BuiltInSoftFonts, DownloadsCarryTheHeaderValuesOfTheirTable)
{
    // One row per built-in resource, in resource order, with values as the header stores them.
    struct TRow
    {
        const char* name;
        int id, spacing, symbolSet, pitch, height, strokeWeight, typeface, cellWidth, cellHeight,
                baseline, first, last;
    };

    const TRow rows[] = {
            {"NELTX06M", 85, 1, 21, 24, 100, 0, 4, 26, 32, 24, 33, 126},
            {"NELTX08B", 83, 1, 21, 40, 131, 1, 4, 32, 40, 24, 33, 126},
            {"NELTX08M", 84, 1, 21, 40, 131, 0, 4, 31, 40, 24, 33, 126},
            {"NELTX10B", 82, 1, 21, 60, 168, 1, 4, 39, 48, 32, 33, 126},
            {"NELTX12B", 81, 1, 21, 72, 200, 1, 4, 47, 56, 40, 33, 126},
            {"NELTX14B", 80, 1, 21, 92, 231, 1, 4, 54, 64, 48, 33, 126},
            {"NELTXLIN", 86, 0, 2, 120, 200, 1, 0, 30, 56, 40, 33, 126},
            {"NELTXOCR", 91, 0, 15, 120, 200, 0, 0, 22, 56, 40, 33, 127},
    };
    const auto resources = BuiltInSoftFontResources();
    ASSERT_EQ(resources.size(), std::size(rows));
    for (size_t i = 0; i < resources.size(); ++i) {
        const TRow& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resources[i].Name, row.name);
        // A fresh canvas per resource, so each ends with exactly the font its own bytes define.
        TrwPCLCanvas canvas;
        canvas.Run(resources[i].Bytes);
        ASSERT_EQ(canvas.SoftFonts().Count(), 1u);
        const TrwSoftFont& font = *canvas.SoftFonts()[0];
        EXPECT_EQ(font.FontID, row.id);
        EXPECT_TRUE(font.Permanent);
        EXPECT_TRUE(font.Prepared);
        EXPECT_EQ(font.DescriptorSize(), 64);
        EXPECT_EQ(font.Orientation(), 0);
        EXPECT_EQ(font.Style(), 0);
        EXPECT_EQ(font.Spacing(), row.spacing);
        EXPECT_EQ(font.SymbolSet(), row.symbolSet);
        EXPECT_EQ(font.Pitch(), row.pitch);
        EXPECT_EQ(font.Height(), row.height);
        EXPECT_EQ(font.StrokeWeight(), row.strokeWeight);
        EXPECT_EQ(font.Typeface(), row.typeface);
        EXPECT_EQ(font.CellWidth(), row.cellWidth);
        EXPECT_EQ(font.CellHeight(), row.cellHeight);
        EXPECT_EQ(font.BaselinePosition(), row.baseline);
        EXPECT_EQ(font.FirstCode(), row.first);
        EXPECT_EQ(font.LastCode(), row.last);
        size_t expected = 0;
        for (int code = row.first; code <= row.last; ++code) {
            // Font 86 has no character for code 104; every other code in its range is present.
            const bool skipped = row.id == 86 && code == 104;
            EXPECT_EQ(font.FindChar(code) != nullptr, !skipped) << code;
            expected += skipped ? 0 : 1;
            if (const TrwSoftChar* ch = font.FindChar(code)) {
                EXPECT_EQ(ch->Format, 4);
                EXPECT_EQ(ch->Class, 1);
                EXPECT_GT(ch->Width, 0);
                // The stored bitmap holds RowBytes for each of Height rows and nothing more.
                EXPECT_EQ(ch->Bitmap.size(), static_cast<size_t>(ch->RowBytes() * ch->Height));
            }
        }
        EXPECT_EQ(font.Characters().size(), expected);
    }
}

} // namespace
} // namespace dav::test
