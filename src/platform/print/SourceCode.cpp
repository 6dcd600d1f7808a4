/*
 * Pulls tray selectors out of a driver's paper-source code in two scans: one for PostScript
 * /MediaPosition and /ManualFeed keys, one for PCL ESC & l groups and their H parameter. Both
 * scans fill one TSourceCode, and a later valid value replaces an earlier one. Text neither scan
 * recognises is skipped.
 */
#include "platform/print/SourceCode.h"

namespace dav::print {

namespace {

// Larger values name no real tray; they are treated as absent.
constexpr int64_t kMaxValue = 100000;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A non-negative integer at the start of text (after blanks); the digits are consumed.
std::optional<int32_t> TakeInteger(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    int64_t value = 0;
    const size_t first = i;
    while (i < text.size() && IsDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        // Clamps to kMaxValue + 1, so long digit strings cannot overflow. The value is then
        // rejected, but its digits are still consumed; e.g. "999999H" leaves "H".
        if (value > kMaxValue) {
            value = kMaxValue + 1;
        }
        ++i;
    }
    // Blanks and digits are consumed even on failure, so the caller resumes after them.
    text.remove_prefix(i);
    if (i == first || value > kMaxValue) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// The value of a PostScript key ("/Name value") when it is an integer or a boolean.
void ReadPostScriptKeys(std::string_view code, TSourceCode& out)
{
    constexpr std::string_view kPosition = "/MediaPosition";
    constexpr std::string_view kManual = "/ManualFeed";
    for (size_t at = code.find('/'); at != std::string_view::npos; at = code.find('/', at + 1)) {
        std::string_view rest = code.substr(at);
        if (rest.starts_with(kPosition)) {
            rest.remove_prefix(kPosition.size());
            if (auto v = TakeInteger(rest)) {
                out.MediaPosition = v;
            }
        } else if (rest.starts_with(kManual)) {
            rest.remove_prefix(kManual.size());
            while (!rest.empty() && IsSpace(rest.front())) {
                rest.remove_prefix(1);
            }
            // Only a literal "true" after blanks sets it; anything else, including a later
            // "/ManualFeed false", clears it.
            out.ManualFeed = rest.starts_with("true");
        }
    }
}

// ESC & l groups: parameters with lower-case terminators continue the group.
void ReadPclKeys(std::string_view code, TSourceCode& out)
{
    constexpr std::string_view kGroup = "\x1b&l";
    for (size_t at = code.find(kGroup); at != std::string_view::npos;
         at = code.find(kGroup, at + 1)) {
        std::string_view rest = code.substr(at + kGroup.size());
        while (!rest.empty()) {
            if (rest.front() == '+' || rest.front() == '-') {
                rest.remove_prefix(1);
            }
            const std::optional<int32_t> value = TakeInteger(rest);
            // A fractional part is skipped, so "4.5H" reads as 4.
            if (!rest.empty() && rest.front() == '.') {
                rest.remove_prefix(1);
                while (!rest.empty() && IsDigit(rest.front())) {
                    rest.remove_prefix(1);
                }
            }
            if (rest.empty()) {
                break;
            }
            const char terminator = rest.front();
            rest.remove_prefix(1);
            // e.g. ESC & l 1 o 4 H: the lower-case 'o' continues the group, then 4 with 'H' sets
            // PclSource to 4.
            if ((terminator == 'H' || terminator == 'h') && value) {
                out.PclSource = value;
            }
            // An upper-case terminator or any non-letter ends the group; the outer loop then looks
            // for the next ESC & l.
            if (terminator < 'a' || terminator > 'z') {
                break;
            }
        }
    }
}

} // namespace

TSourceCode ParseSourceCode(std::string_view code)
{
    TSourceCode out;
    ReadPostScriptKeys(code, out);
    ReadPclKeys(code, out);
    return out;
}

} // namespace dav::print
