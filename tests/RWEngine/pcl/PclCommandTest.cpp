#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/TrwPCLCommands.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace dav::test {
namespace {

TEST(PclCommands, TableHasTheGroupsInLookupOrder)
{
    const TrwPCLCommands commands;
    std::vector<std::string> prefixes;
    for (const TrwPCLGroupRec& group : commands.Groups()) {
        prefixes.push_back(group.Prefix);
    }
    EXPECT_EQ(prefixes, (std::vector<std::string>{"&l", "&a", "&c", "&t", "&k", "*p", "&f", "(s",
                                                  ")s", "&p", "&d", "*c", "&n", "(f", "(",  ")",
                                                  "*r", "&u", "*t", "*v", "*b", "*l", "%"}));
}

TEST(PclCommands, ExtractParamsReadsSignedAndDecimalNumbers)
{
    struct TCase
    {
        std::string pattern;
        std::string value;
        std::vector<double> params;
    };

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

TEST(PclCommands, ValueThatIsNoNumberRaisesConversionError)
{
    TrwParamCommandRec command;
    command.Pattern = "#H";
    command.Value = "1.2.3";
    EXPECT_THROW(TrwPCLCommands::ExtractParams(command), EConvertError);
}

std::string PaintError(const std::string& pcl)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    return ErrorOf([&] { Paint(canvas, surface, pcl); });
}

TEST(PclCommands, ErrorsCarryTheCommandTextAsReceived)
{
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
    Paint(canvas, surface, "\033(10U\033(7X");
    EXPECT_EQ(canvas.Font().SymbolSet, "10U");
    EXPECT_EQ(canvas.FontID(), 7);
}

TEST(PclCommands, CombinedSequenceContinuesAfterLowerCaseTerminator)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    Paint(canvas, surface, "\033&l1o2A", 300);
    EXPECT_EQ(canvas.Orientation(), 1);
    EXPECT_EQ(canvas.PageWidth(), 3300);
    EXPECT_EQ(canvas.PageHeight(), 2550);
}

TEST(PclCommands, SignedPositionsAreAbsolute)
{
    TrwPCLCanvas canvas;
    TRecordingSurface surface;
    Paint(canvas, surface, "\033&a+300H", 720);
    const TPoint plus = canvas.Cursor();
    Paint(canvas, surface, "\033&a300H", 720);
    EXPECT_EQ(plus, canvas.Cursor());
    EXPECT_EQ(plus.x, 300);
}

} // namespace
} // namespace dav::test
