// Paper source codes of driver descriptions: PostScript keys, PCL paper source commands, and
// codes that say nothing usable.

#include "platform/print/SourceCode.h"

#include <gtest/gtest.h>

namespace dav::print {
namespace {

TEST(SourceCode, Table)
{
    // Each row pairs a driver's source code with the three results expected after parsing. An
    // empty optional is compared as -1 through value_or(-1), so a real position or source of -1
    // could not be told apart from none.
    struct TCase
    {
        const char* Code;
        int32_t MediaPosition; // -1: none
        bool ManualFeed;
        int32_t PclSource; // -1: none
    };

    // PostScript keys may have spaces or line breaks around them. A null or out-of-range
    // MediaPosition gives no position. A PCL command with several parameters takes its source from
    // the one ending in H, so "1o26a8H" gives 8. An H without a number, a cut-off command, a bare
    // key or an empty string gives nothing.
    const TCase cases[] = {
            {"<</MediaPosition 3>>setpagedevice", 3, false, -1},
            {"<< /MediaPosition\n 12 >> setpagedevice", 12, false, -1},
            {"<</ManualFeed true>>setpagedevice", -1, true, -1},
            {"<</ManualFeed false /MediaPosition 0>>setpagedevice", 0, false, -1},
            {"<</MediaPosition null>>setpagedevice", -1, false, -1},
            {"<</MediaPosition 99999999999>>setpagedevice", -1, false, -1},
            {"\x1b&l4H", -1, false, 4},
            {"\x1b&l1o26a8H", -1, false, 8},
            {"\x1b&l26A\x1b&l2H", -1, false, 2},
            {"\x1b&lH", -1, false, -1},
            {"\x1b&l", -1, false, -1},
            {"/MediaPosition", -1, false, -1},
            {"", -1, false, -1},
    };
    for (const TCase& c : cases) {
        const TSourceCode code = ParseSourceCode(c.Code);
        // Streaming the code after each check names the failing row in the report.
        EXPECT_EQ(code.MediaPosition.value_or(-1), c.MediaPosition) << c.Code;
        EXPECT_EQ(code.ManualFeed, c.ManualFeed) << c.Code;
        EXPECT_EQ(code.PclSource.value_or(-1), c.PclSource) << c.Code;
    }
}

} // namespace
} // namespace dav::print
