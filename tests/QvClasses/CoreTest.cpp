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

TEST(Rounding, OutOfRangeSaturatesAndNaNGivesZero)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(Round(kNaN), 0);
    EXPECT_EQ(Round(3e9), kMax);
    EXPECT_EQ(Round(-3e9), kMin);
    EXPECT_EQ(Round(kInf), kMax);
    EXPECT_EQ(Round(2147483646.5), 2147483646) << "the largest half still rounds to even";
    EXPECT_EQ(Round(-2147483648.4), kMin);
    EXPECT_EQ(Round64(kNaN), 0);
    EXPECT_EQ(Round64(1e19), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Round64(-kInf), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Round64(4503599627370497.0), 4503599627370497) << "exact beyond 32 bits";
}

TEST(Format, FillsEachPlaceholderInOrder)
{
    EXPECT_EQ(
            Format("Error reading %s%s%s: %s", {"Obj", ".", "Font.Name", "x"}),
            "Error reading Obj.Font.Name: x");
    EXPECT_EQ(Format("100%% of %s", {"a"}), "100% of a");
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
    EXPECT_THROW(stream.ReadBytes(0x7FFFFFFF), EReadError);
    stream.SetSize(2);
    EXPECT_EQ(stream.GetPosition(), 2) << "a position beyond the new size moves to the end";
}

} // namespace
} // namespace dav
