/*
 * Tests the ANSI code-page conversions. All 256 bytes of the default 1252 page survive a trip
 * through UTF-16 and UTF-8. Text the page cannot hold, and malformed UTF-8, turns into question
 * marks. The active page is a global setting that refuses unknown numbers and then keeps its
 * previous value.
 */
#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

TEST(CodePage, EveryByteOf1252SurvivesTheRoundTripThroughUnicode)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(AnsiToUtf16("\x80\xE9\x81"), std::u16string(u"\u20AC\u00E9\u0081"));
}

TEST(CodePage, UnmappableAndMalformedTextBecomesQuestionMarks)
{
    EXPECT_EQ(Utf16ToAnsi(u"a\u4E00b"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("a\xFF\xC3"), "a??");
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
}

TEST(CodePage, OtherCodePagesAreASetting)
{
    SetAnsiCodePage(1251);
    EXPECT_EQ(AnsiToUtf8("\xC0"), "\xD0\x90"); // Cyrillic A
    EXPECT_EQ(AnsiCodePage(), 1251);
    // The page is set back to 1252 before the failing call, because it is global state shared with
    // the other tests; the failed call must leave 1252 in place.
    SetAnsiCodePage(1252);
    EXPECT_THROW(SetAnsiCodePage(99999), Exception);
    EXPECT_EQ(AnsiCodePage(), 1252);
}

} // namespace
} // namespace dav
