#include "pdf/PDFSpilledArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace dav {
namespace {

std::vector<uint32_t> All(const TPDFSpilledArray& array)
{
    std::vector<uint32_t> values;
    array.ForEach([&](uint32_t v) { values.push_back(v); });
    return values;
}

// Three entries in memory at the start, blocks of two at the end, the rest in the file.
TEST(TPDFSpilledArray, EntriesKeepTheirValuesWhereverTheyAreKept)
{
    TPDFSpilledArray array(3, 2);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 20; ++i) {
        array.PushBack(i * 10);
        expected.push_back(i * 10);
    }
    EXPECT_EQ(array.Size(), 20u);
    EXPECT_EQ(All(array), expected);
    // In the head, in the file and in the tail.
    for (const size_t index :
         {size_t{0}, size_t{2}, size_t{3}, size_t{11}, size_t{17}, size_t{19}}) {
        array.Set(index, 1000 + static_cast<uint32_t>(index));
        expected[index] = 1000 + static_cast<uint32_t>(index);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(array.Get(i), expected[i]) << i;
    }
    EXPECT_EQ(All(array), expected);
    EXPECT_ANY_THROW(array.Set(20, 1));
    EXPECT_ANY_THROW(array.Get(20));

    array.Clear();
    EXPECT_TRUE(array.Empty());
    EXPECT_TRUE(All(array).empty());
    array.PushBack(7);
    EXPECT_EQ(All(array), std::vector<uint32_t>{7});
}

} // namespace
} // namespace dav
