/*
 * Checks the mapping between the drawing enums and the numeric codes that metafile records carry,
 * then plays metafiles built byte by byte to check two record handlers. Every enum value must come
 * back unchanged from its code. Foreign codes must map to fixed fallbacks. MODIFYWORLDTRANSFORM
 * must combine matrices by its mode, and a STRETCHDIBITS whose destination goes beyond the int32
 * range must leave the target untouched.
 */
#include "EmfTestSupport.h"
#include "GdiScenes.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace dav::gdi {
namespace {

// Every value of our own types survives the trip through the code a record carries.
TEST(MetafileCodes, OurModesSurviveTheirCodes)
{
    for (TPenMode m :
         {TPenMode::pmCopy,
          TPenMode::pmMask,
          TPenMode::pmBlack,
          TPenMode::pmWhite,
          TPenMode::pmNot,
          TPenMode::pmXor,
          TPenMode::pmMerge}) {
        EXPECT_EQ(PenModeOfRop2(Rop2Code(m)), m);
    }
    for (TRegionMode m :
         {TRegionMode::rmAnd,
          TRegionMode::rmOr,
          TRegionMode::rmXor,
          TRegionMode::rmDiff,
          TRegionMode::rmCopy}) {
        EXPECT_EQ(RegionModeOfCode(RegionModeCode(m)), m);
    }
    for (TBkMode m : {TBkMode::bkTransparent, TBkMode::bkOpaque}) {
        EXPECT_EQ(BkModeOfCode(BkModeCode(m)), m);
    }
    for (TPolyFillMode m : {TPolyFillMode::pfAlternate, TPolyFillMode::pfWinding}) {
        EXPECT_EQ(PolyFillModeOfCode(PolyFillModeCode(m)), m);
    }
    for (TArcDirection d : {TArcDirection::adClockwise, TArcDirection::adCounterClockwise}) {
        EXPECT_EQ(ArcDirectionOfCode(ArcDirectionCode(d)), d);
    }
    for (TXFormCombine c :
         {TXFormCombine::xcIdentity,
          TXFormCombine::xcLeftMultiply,
          TXFormCombine::xcRightMultiply,
          TXFormCombine::xcSet}) {
        TXFormCombine back{};
        // XFormCombineOfCode reports success through its return value and writes the mode through
        // its out parameter.
        EXPECT_TRUE(XFormCombineOfCode(ModifyWorldTransformCode(c), back));
        EXPECT_EQ(back, c);
    }
    for (TPenStyle p :
         {TPenStyle::psSolid,
          TPenStyle::psDash,
          TPenStyle::psDot,
          TPenStyle::psDashDot,
          TPenStyle::psDashDotDot,
          TPenStyle::psClear,
          TPenStyle::psInsideFrame}) {
        // The geometric and flat end-cap flags ORed into the code must not change the style read
        // back.
        EXPECT_EQ(PenStyleOfCode(PenStyleCode(p) | kPenGeometric | kPenEndCapFlat), p);
    }
    for (TRasterOp op :
         {TRasterOp::ropCopy,
          TRasterOp::ropAnd,
          TRasterOp::ropPaint,
          TRasterOp::ropInvert,
          TRasterOp::ropDstInvert,
          TRasterOp::ropBlackness,
          TRasterOp::ropWhiteness}) {
        // Both codes for each op, with the flag false and true, must read back as the same op.
        EXPECT_EQ(RasterOpOfTernaryRop(TernaryRopCode(op, false)), op);
        EXPECT_EQ(RasterOpOfTernaryRop(TernaryRopCode(op, true)), op);
    }
    for (TTextOutOption o :
         {TTextOutOption::tooNone,
          TTextOutOption::tooClipped,
          TTextOutOption::tooOpaque,
          TTextOutOption::tooClipped | TTextOutOption::tooOpaque}) {
        EXPECT_EQ(TextOutOptionOfCode(TextOutOptionCode(o)), o);
    }
}

// Codes from elsewhere: the published values, and the fallbacks for values outside the tables.
TEST(MetafileCodes, ForeignCodesReadAsThePlatformReadsThem)
{
    EXPECT_EQ(TernaryRopCode(TRasterOp::ropCopy, false), 0x00CC0020u);
    EXPECT_EQ(TernaryRopCode(TRasterOp::ropCopy, true), 0x00F00021u);
    EXPECT_EQ(TernaryRopCode(TRasterOp::ropAnd, false), 0x008800C6u);
    EXPECT_EQ(Rop2Code(TPenMode::pmCopy), 13u);
    // An unknown ternary code falls back to ropCopy, and the unknown ROP2 codes 0 and 99 fall back
    // to pmCopy.
    EXPECT_EQ(RasterOpOfTernaryRop(0x12345678), TRasterOp::ropCopy);
    EXPECT_EQ(PenModeOfRop2(0), TPenMode::pmCopy);
    EXPECT_EQ(PenModeOfRop2(99), TPenMode::pmCopy);
    EXPECT_EQ(RegionModeOfCode(0), TRegionMode::rmCopy);
    EXPECT_EQ(BkModeOfCode(7), TBkMode::bkOpaque);
    EXPECT_EQ(PolyFillModeOfCode(0), TPolyFillMode::pfAlternate);
    EXPECT_EQ(ArcDirectionOfCode(0), TArcDirection::adCounterClockwise);
    EXPECT_EQ(PenStyleOfCode(7), TPenStyle::psSolid); // a user style
    TXFormCombine how = TXFormCombine::xcSet;
    // Codes 0 and 5 lie outside the combine table, so the call fails.
    EXPECT_FALSE(XFormCombineOfCode(0, how));
    EXPECT_FALSE(XFormCombineOfCode(5, how));
    // Style 2 with hatch 4 reads as bsCross, and only the low 24 bits of the colour are kept:
    // 0x01020304 becomes 0x020304.
    const TSurfaceBrush hatched = BrushOfLogBrush(2, 0x01020304, 4);
    EXPECT_EQ(hatched.Style, TBrushStyle::bsCross);
    EXPECT_EQ(hatched.Color, 0x020304);
    // Hatch 6 lies outside the hatch styles and reads as solid.
    EXPECT_EQ(BrushOfLogBrush(2, 0, 6).Style, TBrushStyle::bsSolid);
    EXPECT_EQ(BrushOfLogBrush(1, 0, 0).Style, TBrushStyle::bsClear);
    EXPECT_EQ(EmfRecordName(122), "EMR_CREATECOLORSPACEW");
    // A record type with no name gives an empty string.
    EXPECT_EQ(EmfRecordName(69), "");
}

// Returns the part of the first line starting with "rectangle" from " xf(" to its end, or an empty
// string when that line has no transform. When no such line exists, it returns a marker that
// matches no expected case.
std::string RectangleLine(const std::string& trace)
{
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 serves as a starts-with test.
        if (line.rfind("rectangle", 0) == 0) {
            return line.substr(
                    line.find(" xf(") == std::string::npos ? line.size() : line.find(" xf("));
        }
    }
    return "no rectangle";
}

// MODIFYWORLDTRANSFORM combines the record's matrix with the current one as the mode says; a
// mode outside the table leaves the transform alone.
TEST(EmfPlayer, ModifyWorldTransformCombinesByItsMode)
{
    struct Case
    {
        uint32_t mode;
        std::string transform;
    };

    // The set matrix scales by 2 and 3, and the modify matrix is a translation by 10, 20. Mode 1
    // gives the identity, so no xf part appears. Mode 2 scales the translation to 20, 60; mode 3
    // adds it unscaled; mode 4 replaces the matrix. Mode 9 is unknown and keeps the scale.
    for (const Case& c :
         {Case{1, ""},
          Case{2, " xf(2,0,0,3,20,60)"},
          Case{3, " xf(2,0,0,3,10,20)"},
          Case{4, " xf(1,0,0,1,10,20)"},
          Case{9, " xf(2,0,0,3,0,0)"}}) {
        const std::vector<uint8_t> set = test::MakeRecord(
                TEmr::EMR_SETWORLDTRANSFORM, {test::FloatBits(2), 0, 0, test::FloatBits(3), 0, 0});
        const std::vector<uint8_t> modify = test::MakeRecord(
                TEmr::EMR_MODIFYWORLDTRANSFORM,
                {test::FloatBits(1),
                 0,
                 0,
                 test::FloatBits(1),
                 test::FloatBits(10),
                 test::FloatBits(20),
                 c.mode});
        // The order is set, then modify, then a rectangle whose trace line shows the resulting
        // transform.
        const auto bytes = test::MetafileWith(
                {set, modify, test::MakeRecord(TEmr::EMR_RECTANGLE, {1, 1, 5, 5})});
        TTraceSurface trace;
        PlayEnhMetafile(trace, bytes, {});
        EXPECT_EQ(RectangleLine(trace.Text()), c.transform) << "mode " << c.mode;
    }
}

// A STRETCHDIBITS whose destination edge lies beyond the 32-bit range draws nothing; summed in 32
// bits it wrapped around into a rectangle over the whole target.
TEST(EmfPlayer, StretchDIBitsWithEdgesBeyondInt32DrawsNothing)
{
    TEmfRecorder recorder(20, 20);
    // Recording one bitmap draw yields an EMR_STRETCHDIBITS record that the test can then patch.
    recorder.DrawBitmap({0, 0, 4, 4}, test::Checker(4, 4), {0, 0, 4, 4});
    std::vector<uint8_t> bytes = recorder.Finish()->Bytes;
    const size_t at = test::RecordOffset(bytes, TEmr::EMR_STRETCHDIBITS);
    ASSERT_NE(at, std::string::npos);
    // Offsets 24 and 72 in the record hold xDest and cxDest. Their sum, max - 1000 + 2000, goes
    // 1000 past the int32 maximum.
    test::PutI32(bytes, at + 24, std::numeric_limits<int32_t>::max() - 1000); // xDest
    test::PutI32(bytes, at + 72, 2000);                                       // cxDest
    // The check below expects every pixel of the fresh raster to still be white after playing.
    TRasterSurface raster(20, 20);
    PlayEnhMetafile(raster, bytes, {});
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            ASSERT_EQ(raster.PixelColor(x, y), clWhite) << x << "," << y;
        }
    }
}

} // namespace
} // namespace dav::gdi
