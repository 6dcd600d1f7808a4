/*
 * Pins down the numeric and byte helpers. Rounding sends halves to even and gives defined results
 * for NaN, infinities and out-of-range values. Rectangle arithmetic stays within the coordinate
 * limits. Format is printf-like with only %s and %%. TByteReader checks its bounds, and
 * TMemoryStream has fixed read, write and size rules.
 */
#include "QvClasses/ByteReader.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace dav {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    struct Case
    {
        double value;
        int32_t expected;
    };

    // Only exact halves go to the even neighbour: 2.5 gives 2 and 31.5 gives 32, while 2.4999 and
    // 2.5001 round normally.
    for (const Case& c :
         {Case{0.5, 0},
          Case{1.5, 2},
          Case{2.5, 2},
          Case{31.5, 32},
          Case{-0.5, 0},
          Case{-1.5, -2},
          Case{2.4999, 2},
          Case{2.5001, 3}}) {
        EXPECT_EQ(Round(c.value), c.expected) << c.value;
    }
}

// NaN and values beyond the target's range are defined: 0 and the nearest end.
TEST(Rounding, EveryInputHasADefinedResult)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t i32max = std::numeric_limits<int32_t>::max();
    constexpr int32_t i32min = std::numeric_limits<int32_t>::min();
    constexpr int64_t i64max = std::numeric_limits<int64_t>::max();
    constexpr int64_t i64min = std::numeric_limits<int64_t>::min();

    struct Case
    {
        double value;
        int32_t round;
        int64_t round64;
        int32_t coordinate;
    };

    // Each value is checked against three targets at once: 32-bit, 64-bit and coordinate rounding.
    // For example, 2147483648.0 fits in 64 bits but clamps to the 32-bit maximum, and each
    // coordinate beyond the limits clamps to plus or minus kMaxCoordinate.
    for (const Case& c :
         {Case{nan, 0, 0, 0},
          Case{inf, i32max, i64max, kMaxCoordinate},
          Case{-inf, i32min, i64min, -kMaxCoordinate},
          Case{2147483646.5, 2147483646, 2147483646, kMaxCoordinate},
          Case{2147483647.4, i32max, 2147483647, kMaxCoordinate},
          Case{2147483648.0, i32max, 2147483648, kMaxCoordinate},
          Case{-2147483648.6, i32min, -2147483649, -kMaxCoordinate},
          Case{1e300, i32max, i64max, kMaxCoordinate},
          Case{9.3e18, i32max, i64max, kMaxCoordinate},
          Case{-999999999.5, -999999999 - 1, -1000000000, -kMaxCoordinate},
          Case{999999998.5, 999999998, 999999998, 999999998}}) {
        EXPECT_EQ(Round(c.value), c.round) << c.value;
        EXPECT_EQ(Round64(c.value), c.round64) << c.value;
        EXPECT_EQ(RoundCoordinate(c.value), c.coordinate) << c.value;
    }
    // RoundClamped rounds first and then holds the result within the given bounds. NaN gives the
    // lower bound, here 5.
    EXPECT_EQ(RoundClamped(12.5, -10, 10), 10);
    EXPECT_EQ(RoundClamped(-12.5, -10, 10), -10);
    EXPECT_EQ(RoundClamped(nan, 5, 10), 5);
    EXPECT_EQ(RoundClamped(6.5, 5, 10), 6);
    // Floor and ceiling move toward minus and plus infinity, so -0.5 floors to -1 and -2.5 ceils
    // to -2.
    EXPECT_EQ(FloorCoordinate(-0.5), -1);
    EXPECT_EQ(FloorCoordinate(2.999), 2);
    EXPECT_EQ(CeilCoordinate(2.001), 3);
    EXPECT_EQ(CeilCoordinate(-2.5), -2);
    EXPECT_EQ(FloorCoordinate(nan), 0);
    EXPECT_EQ(CeilCoordinate(inf), kMaxCoordinate);
}

TEST(Rect, NormalizesIntersectsAndUnites)
{
    // TRect's four values are left, top, right, bottom, and Normalized swaps edges that are given
    // in reverse.
    EXPECT_EQ((TRect{10, 20, 0, 5}.Normalized()), (TRect{0, 5, 10, 20}));
    EXPECT_EQ((TRect{0, 0, 10, 10}.Intersection({5, -5, 20, 5})), (TRect{5, 0, 10, 5}));
    // Rectangles that only touch or miss each other have nothing in common.
    EXPECT_EQ((TRect{0, 0, 10, 10}.Intersection({10, 0, 20, 10})), TRect{});
    EXPECT_EQ((TRect{0, 0, 10, 10}.Intersection({30, 30, 40, 40})), TRect{});
    EXPECT_EQ((TRect{0, 0, 10, 10}.Union({30, -5, 40, 5})), (TRect{0, -5, 40, 10}));
}

// Edges from outside data are summed in 64 bits and held within the coordinate limits, so the
// width of any rectangle made this way is representable.
TEST(Rect, FromOutsideDataNeverOverflows)
{
    constexpr int32_t big = std::numeric_limits<int32_t>::max() - 100;
    // An origin near the 32-bit maximum plus a width of 2000 would overflow 32 bits. Summed in 64
    // bits and clamped, every edge lands on a limit, and the equal edges make the rectangle empty.
    const TRect r = TRect::FromOriginAndSize(big, -big, 2000, -2000);
    EXPECT_EQ(r, (TRect{kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, -kMaxCoordinate}));
    EXPECT_TRUE(r.IsEmpty());
    // A negative width places the origin at the right edge: x 10 with width -5 spans 5 to 10.
    EXPECT_EQ((TRect::FromOriginAndSize(10, 20, -5, 5)), (TRect{5, 20, 10, 25}));
    const TRect wide = TRect::FromEdges(-int64_t{1} << 40, 0, int64_t{1} << 40, 1);
    // Edges of minus and plus 2 to the 40th clamp to the limits, so the width is twice
    // kMaxCoordinate.
    EXPECT_EQ(wide.Width(), 2 * kMaxCoordinate);
}

TEST(Format, FillsEachPlaceholderInOrder)
{
    EXPECT_EQ(
            Format("Error reading %s%s%s: %s", {"Obj", ".", "Font.Name", "x"}),
            "Error reading Obj.Font.Name: x");
    EXPECT_EQ(Format("100%% of %s", {"a"}), "100% of a");
    // A missing argument leaves its placeholder empty rather than failing.
    EXPECT_EQ(Format("%s and %s", {"one"}), "one and ");
}

TEST(ByteReader, ReadsLittleAndBigEndianAndRefusesOverrun)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF};
    TByteReader reader(bytes);
    EXPECT_EQ(reader.U16(), 0x0201);
    EXPECT_EQ(reader.U16BE(), 0x0304);
    EXPECT_EQ(reader.I8(), -1);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_THROW(reader.U8(), EReadError);
    // At position 2 only three bytes remain, so the four-byte read below fails.
    reader.Seek(2);
    EXPECT_THROW(reader.U32(), EReadError);
    EXPECT_EQ(reader.Position(), 2u) << "a failed read consumes nothing";
}

TEST(MemoryStream, ReadWriteSeekAndSize)
{
    TMemoryStream stream;
    stream.WriteU32(0x04030201);
    stream.WriteBytes("abc");
    EXPECT_EQ(stream.GetSize(), 7);
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadU32(), 0x04030201u);
    EXPECT_EQ(stream.ReadBytes(3), "abc");
    EXPECT_THROW(stream.ReadU8(), EReadError);
    // A length far beyond the data fails with EReadError.
    EXPECT_THROW(stream.ReadBytes(0x7FFFFFFF), EReadError);
    stream.SetSize(2);
    EXPECT_EQ(stream.GetPosition(), 2) << "a position beyond the new size moves to the end";
}

} // namespace
} // namespace dav
