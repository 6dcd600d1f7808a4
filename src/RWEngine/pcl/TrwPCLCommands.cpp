/*
 * Builds the PCL escape-sequence table and resolves parsed commands against it. The constructor
 * lists the groups, then fills a flat index from each prefix's parameter and group characters to a
 * group. Lookup reads that index and scans the group's entries for the terminator. ExtractParams
 * then walks the pattern stored in the command over its value bytes and fills Params with numbers.
 */
#include "RWEngine/pcl/TrwPCLCommands.h"

#include "QvClasses/Exceptions.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <charconv>
#include <string_view>

namespace dav {

namespace {

constexpr std::string_view kAnyChar = "[CHAR]";

bool EndsWithAnyChar(std::string_view pattern)
{
    return pattern.size() >= kAnyChar.size()
           && pattern.substr(pattern.size() - kAnyChar.size()) == kAnyChar;
}

bool IsNumberChar(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// Empty text, from a "#" over no number characters, gives 0. A leading '+' is removed because
// std::from_chars rejects it; "+" alone then leaves nothing and throws. "-" throws, and so does
// "1-2", whose parse ends before the last byte.
double ParseNumber(std::string_view text)
{
    if (text.empty()) {
        return 0;
    }
    std::string_view digits = text;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return value;
}

} // namespace

// A GroupChar of -1 adds no byte, so parameter '(', value "10" and terminator 'U' give "(10U".
std::string TrwParamCommandRec::Text() const
{
    std::string text(1, static_cast<char>(ParamChar));
    if (GroupChar >= 0) {
        text += static_cast<char>(GroupChar);
    }
    text += Value;
    text += static_cast<char>(Terminator);
    return text;
}

TrwPCLCommands::TrwPCLCommands()
{
    using C = TrwPCLCanvas;
    // Order inside a group matters: Lookup returns the first entry that matches, and "#[CHAR]"
    // accepts every terminator. In ")s" a W still reaches CmdFontHeader, and any other terminator
    // reaches the null entry after it.
    m_groups = {
            {"&l",
             {{"#A", &C::CmdPageSize},
              {"#O", &C::CmdOrientation},
              {"#E", &C::CmdTopMargin},
              {"#F", &C::CmdTextLength},
              {"#C", &C::CmdVmi},
              {"#D", &C::CmdLinesPerInch},
              {"#U", &C::CmdLeftRegistration},
              {"#Z", &C::CmdTopRegistration},
              {"#L", &C::CmdPerforationSkip},
              {"#H", &C::CmdIgnore},
              {"#P", &C::CmdIgnore},
              {"#X", &C::CmdIgnore}}},
            {"&a",
             {{"#C", &C::CmdMoveColumn},
              {"#H", &C::CmdMoveHorzDeci},
              {"#R", &C::CmdMoveRow},
              {"#V", &C::CmdMoveVertDeci},
              {"#L", &C::CmdLeftMargin},
              {"#M", &C::CmdRightMargin},
              {"#P", &C::CmdPrintDirection}}},
            {"&c", {{"#T", nullptr}}},
            {"&t", {{"#P", &C::CmdTextParsing}}},
            {"&k", {{"#H", &C::CmdHmi}, {"#G", &C::CmdLineTermination}}},
            {"*p",
             {{"#X", &C::CmdMoveHorzUnits},
              {"#Y", &C::CmdMoveVertUnits},
              {"#R", &C::CmdPatternReference}}},
            {"&f", {{"#S", nullptr}}},
            {"(s",
             {{"#P", &C::CmdSpacing},
              {"#H", &C::CmdPitch},
              {"#V", &C::CmdHeight},
              {"#S", &C::CmdStyle},
              {"#B", &C::CmdStrokeWeight},
              {"#T", &C::CmdTypeface},
              {"#W", &C::CmdCharDownload}}},
            {")s", {{"#W", &C::CmdFontHeader}, {"#[CHAR]", nullptr}}},
            {"&p", {{"#X", nullptr}}},
            {"&d", {{"#D", &C::CmdUnderline}, {"@", &C::CmdUnderlineOff}}},
            {"*c",
             {{"#D", &C::CmdFontIdSelect},
              {"#F", &C::CmdFontControl},
              {"#E", &C::CmdCharCode},
              {"#H", &C::CmdRectWidthDeci},
              {"#A", &C::CmdRectWidthUnits},
              {"#V", &C::CmdRectHeightDeci},
              {"#B", &C::CmdRectHeightUnits},
              {"#G", &C::CmdAreaFill},
              {"#P", &C::CmdFillRect},
              {"#W", &C::CmdSkipPattern},
              {"#X", &C::CmdFrameWidth},
              {"#Y", &C::CmdFrameHeight},
              {"#T", &C::CmdFrameAnchor},
              {"#R", nullptr},
              {"#S", nullptr},
              {"#Q", nullptr}}},
            {"&n", {{"#W", nullptr}}},
            {"(f", {{"#W", nullptr}}},
            {"(", {{"#X", &C::CmdFontIdSelect}, {"#[CHAR]", &C::CmdSymbolSet}}},
            {")", {{"#[CHAR]", nullptr}}},
            {"*r",
             {{"#A", &C::CmdRasterStart},
              {"B", &C::CmdRasterEnd},
              {"#F", &C::CmdRasterPresentation},
              {"#U", &C::CmdRasterColor}}},
            {"&u", {{"#D", &C::CmdUnitOfMeasure}}},
            {"*t", {{"#R", &C::CmdRasterResolution}}},
            {"*v", {{"#O", &C::CmdSourceTransparency}, {"#T", &C::CmdPatternTransparency}}},
            {"*b", {{"#M", &C::CmdCompression}, {"#W", &C::CmdRasterRow}}},
            {"*l", {{"#R", &C::CmdIgnore}}},
            {"%", {{"#B", &C::CmdHpglOn}, {"#A", &C::CmdHpglOff}, {"-12345X", &C::CmdHpglOff}}},
    };
    // Lookup takes the first group whose prefix matches, in table order.
    m_groupIndex.fill(-1);
    // Walking backwards means the earliest group with a given prefix is written last and keeps the
    // slot. Example: "&l" is '&' 38 and 'l' 108, giving slot (38-33)*32+(108-96) = 172; "(" alone
    // uses column 31, giving 7*32+31 = 255.
    for (size_t i = m_groups.size(); i-- > 0;) {
        const std::string& prefix = m_groups[i].Prefix;
        const auto param = static_cast<uint8_t>(prefix[0]);
        const int16_t group = prefix.size() > 1 ? static_cast<int16_t>(prefix[1]) : -1;
        m_groupIndex[KeySlot(param, group)] = static_cast<int16_t>(i);
    }
}

const TrwPCLEntry* TrwPCLCommands::Lookup(const TrwParamCommandRec& command) const
{
    // KeySlot's arithmetic only stays inside m_groupIndex for ParamChar 33..47 and GroupChar
    // 96..126 or negative, so any other command is refused here.
    if (command.ParamChar < 33 || command.ParamChar > 47 || command.GroupChar > 126
        || (command.GroupChar >= 0 && command.GroupChar < 96)) {
        return nullptr;
    }
    const int16_t group = m_groupIndex[KeySlot(command.ParamChar, command.GroupChar)];
    if (group < 0) {
        return nullptr;
    }
    // Table patterns end in upper case, so letters are folded: terminator 'a' (97) becomes 'A'
    // (65). Characters that are not letters, such as '@', pass unchanged.
    const char terminator = static_cast<char>(
            command.Terminator >= 'a' && command.Terminator <= 'z' ? command.Terminator - 32
                                                                   : command.Terminator);
    // Literal patterns are matched on their last character only, so terminator X in group "%"
    // selects "-12345X", and terminator B in "*r" selects "B".
    for (const TrwPCLEntry& entry : m_groups[static_cast<size_t>(group)].Entries) {
        if (EndsWithAnyChar(entry.Pattern) || entry.Pattern.back() == terminator) {
            return &entry;
        }
    }
    return nullptr;
}

void TrwPCLCommands::ExtractParams(TrwParamCommandRec& command)
{
    command.Params.clear();
    // The terminator is not part of the value, so it is left out of the walk: "#A" and "#[CHAR]"
    // walk "#", "@" walks nothing, and "-12345X" walks six literal characters and reads no number.
    std::string_view walk = command.Pattern;
    if (EndsWithAnyChar(walk)) {
        walk.remove_suffix(kAnyChar.size());
    } else if (!walk.empty()) {
        walk.remove_suffix(1);
    }
    const std::string_view value = command.Value;
    size_t pos = 0;
    for (const char p : walk) {
        if (p == '#') {
            const size_t start = pos;
            // Example: value "-2.5" under "#" covers all four bytes and gives -2.5. Value "12abc"
            // stops at 'a' and gives 12.
            while (pos < value.size() && IsNumberChar(value[pos])) {
                ++pos;
            }
            command.Params.push_back(ParseNumber(value.substr(start, pos - start)));
        } else if (pos < value.size()) {
            ++pos;
        }
    }
}

} // namespace dav
