/*
 * Runs PCL command sequences end to end. Each test writes escape text through Paint onto a fresh
 * TrwPCLCanvas and TRecordingSurface, then reads back canvas state or the error text captured by
 * ErrorOf. Parameter parsing is tested directly through TrwPCLCommands::ExtractParams on
 * hand-built records. Most cases are tables walked in loops, and each failure message prints the
 * sequence without its leading escape byte.
 */
#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/TrwPCLCommands.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::string_literals;

namespace dav::test {
namespace {

// Every group of the table reaches its commands: one sequence of each group, checked by what it
// does, by being accepted, or by the error of a command known but not implemented.
TEST(PclCommands, EveryGroupReachesItsCommands)
{
    // One row per sequence. Done is null where the command has no readable effect, and Error is
    // empty where the sequence must be accepted without throwing.
    struct TCase
    {
        std::string Pcl;
        std::function<bool(const TrwPCLCanvas&)> Done;
        std::string Error;
    };

    // Worked units at the default 300 dpi: &a720H is 720 decipoints, one inch, so x is 300. &k12H
    // is 12/120 inch, so the HMI is 30 dots. &u600D sets 600 units per inch, so *p600X is one
    // inch, again 300.
    const TCase cases[] = {
            {"\033&l1O", [](const auto& c) { return c.Orientation() == 1; }, ""},
            {"\033&a720H", [](const auto& c) { return c.Cursor().x == 300; }, ""},
            {"\033&c2T", nullptr, "Command &c2T has no implementation"},
            {"\033&t83P", nullptr, ""}, // accepted, no visible effect
            {"\033&k12H", [](const auto& c) { return c.Hmi() == 30; }, ""},
            {"\033*p150Y", [](const auto& c) { return c.Cursor().y == 150; }, ""},
            {"\033&f0S", nullptr, "Command &f0S has no implementation"},
            {"\033(s1P", [](const auto& c) { return c.Font().Spacing == 1; }, ""},
            {"\033)s2Q", nullptr, "Command )s2Q has no implementation"},
            {"\033&p5X", nullptr, "Command &p5X has no implementation"},
            {"\033&d0D", [](const auto& c) { return c.UnderlineMode() == 1; }, ""},
            {"\033*c5D", [](const auto& c) { return c.FontID() == 5; }, ""},
            {"\033&n5W", nullptr, "Command &n5W has no implementation"},
            {"\033(f5W", nullptr, "Command (f5W has no implementation"},
            {"\033(10U", [](const auto& c) { return c.Font().SymbolSet == "10U"; }, ""},
            {"\033)8U", nullptr, "Command )8U has no implementation"},
            {"\033*r1A", [](const auto& c) { return c.Raster().Active; }, ""},
            {"\033&u600D\033*p600X", [](const auto& c) { return c.Cursor().x == 300; }, ""},
            {"\033*t150R", [](const auto& c) { return c.Raster().Resolution == 150; }, ""},
            {"\033*v1O", nullptr, ""}, // accepted, no visible effect
            {"\033*b2M", [](const auto& c) { return c.Raster().CompressionMethod == 2; }, ""},
            {"\033*l3R", nullptr, ""}, // accepted, no visible effect
            {"\033%0B", [](const auto& c) { return c.HpglMode(); }, ""},
    };
    for (const TCase& c : cases) {
        // A new canvas and surface per row, so no state from an earlier sequence reaches the next.
        TrwPCLCanvas canvas;
        TRecordingSurface surface;
        const std::string error = ErrorOf([&] { Paint(canvas, surface, c.Pcl); });
        // substr(1) drops the escape byte so the failing sequence prints readably.
        EXPECT_EQ(error, c.Error) << c.Pcl.substr(1);
        if (c.Done) {
            EXPECT_TRUE(c.Done(canvas)) << c.Pcl.substr(1);
        }
    }
}

TEST(PclCommands, ExtractParamsReadsSignedAndDecimalNumbers)
{
    struct TCase
    {
        std::string pattern;
        std::string value;
        std::vector<double> params;
    };

    // Parameters come only from the '#' places of the pattern. An empty value still yields 0,
    // while a pattern with no '#', such as "-12345X" or "@", yields none even when the value holds
    // a number.
    const TCase cases[] = {
            {"#H", "+300", {300}},
            {"#H", "-12.5", {-12.5}},
            {"#H", "", {0}},
            {"#[CHAR]", "8", {8}},
            {"-12345X", "-12345", {}},
            {"@", "", {}},
    };
    for (const TCase& c : cases) {
        TrwParamCommandRec command;
        command.Pattern = c.pattern;
        command.Value = c.value;
        TrwPCLCommands::ExtractParams(command);
        EXPECT_EQ(command.Params, c.params) << c.pattern << " " << c.value;
    }
}

// A value with two decimal points cannot be converted, and the failure surfaces as EConvertError
// rather than a partial number.
TEST(PclCommands, ValueThatIsNoNumberRaisesConversionError)
{
    TrwParamCommandRec command;
    command.Pattern = "#H";
    command.Value = "1.2.3";
    EXPECT_THROW(TrwPCLCommands::ExtractParams(command), EConvertError);
}

// Runs one sequence on a fresh canvas and returns the error text, which is empty when nothing was
// thrown.
std::string PaintError(const std::string& pcl)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    return ErrorOf([&] { Paint(canvas, surface, pcl); });
}

TEST(PclCommands, ErrorsCarryTheCommandTextAsReceived)
{
    // The message quotes the group prefix with only the failing parameter, so "*c7g3P" reports
    // "*c3P". Out-of-data errors carry the byte count of each input: "\033&l" is 3 bytes,
    // "\033&l1o" is 5 (its lower-case terminator asks for more), and "\033*b5W12" is 7, since it
    // announces 5 bytes but gives 2.
    const std::pair<std::string, std::string> cases[] = {
            {"\033)8U", "Command )8U has no implementation"},
            {"\033&p5X", "Command &p5X has no implementation"},
            {"\033)s3Q", "Command )s3Q has no implementation"},
            {"\033&z1A", "Unknow PCL command\r\r&z1A"},
            {"\033*c4P", "Command *c4P has wrong parameters"},
            {"\033*c7g3P", "Command *c3P has wrong parameters"},
            {"\033&l4A", "Command &l4A has wrong parameters"},
            {"\033(s2S", "Command (s2S has wrong parameters"},
            {"\033(s99T", "Command (s99T has wrong parameters"},
            {"\033*c3F", "Command *c3F has wrong parameters"},
            {"\033*r2F", "Command *r2F has wrong parameters"},
            {"\033*r2U", "Command *r2U has wrong parameters"},
            {"\033&l0D", "Command &l0D has wrong parameters"},
            {"\033&u0D", "Command &u0D has wrong parameters"},
            {"\033*b3M\033*b1W\0\033*rB"s, "Unknown graphic compression method"},
            {"\033&l", "Out of data range: 3"},
            {"\033&l1o", "Out of data range: 5"},
            {"\033*b5W12", "Out of data range: 7"},
    };
    for (const auto& [pcl, message] : cases) {
        EXPECT_EQ(PaintError(pcl), message) << pcl.substr(1);
    }
}

TEST(PclCommands, SymbolSetEntryTakesEveryTerminatorButX)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    Paint(canvas, surface, "\033(3@");
    EXPECT_EQ(canvas.Font().SymbolSet, "3@");
    // "(7X" selects font ID 7 instead of setting a symbol set, so the earlier "10U" stays.
    Paint(canvas, surface, "\033(10U\033(7X");
    EXPECT_EQ(canvas.Font().SymbolSet, "10U");
    EXPECT_EQ(canvas.FontID(), 7);
}

TEST(PclCommands, CombinedSequenceContinuesAfterLowerCaseTerminator)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    // Lower-case "o" ends orientation 1 and lets "2A" follow in the same group. The landscape page
    // then measures 11 × 300 = 3300 dots wide and 8.5 × 300 = 2550 dots high.
    Paint(canvas, surface, "\033&l1o2A", 300);
    EXPECT_EQ(canvas.Orientation(), 1);
    EXPECT_EQ(canvas.PageWidth(), 3300);
    EXPECT_EQ(canvas.PageHeight(), 2550);
}

TEST(PclCommands, SignedPositionsAreAbsolute)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    // A leading plus sign does not make the move relative. At 720 dpi, 300 decipoints is 300 dots
    // in both runs.
    Paint(canvas, surface, "\033&a+300H", 720);
    const TPoint plus = canvas.Cursor();
    Paint(canvas, surface, "\033&a300H", 720);
    EXPECT_EQ(plus, canvas.Cursor());
    EXPECT_EQ(plus.x, 300);
}

} // namespace
} // namespace dav::test
