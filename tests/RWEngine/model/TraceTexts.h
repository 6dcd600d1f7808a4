#pragma once

// The text calls of a trace surface's text, for checks of where text is drawn.

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace dav::testing {

// One text call: its reference point, characters (UTF-8), horizontal alignment ("left",
// "center", "right") and advances.
struct TTraceText
{
    int32_t X = 0;
    int32_t Y = 0;
    std::string Text;
    std::string Align;
    std::vector<int32_t> Advances;
};

inline std::vector<TTraceText> TraceTexts(const std::string& trace)
{
    static const std::regex kText(
            R"re(^text (-?\d+),(-?\d+) "([^"]*)" adv([ 0-9-]*) font.* align (\w+)/)re");
    std::vector<TTraceText> out;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kText)) {
            TTraceText d{std::stoi(m[1]), std::stoi(m[2]), m[3], m[5], {}};
            std::istringstream advances(m[4]);
            int32_t a = 0;
            while (advances >> a) {
                d.Advances.push_back(a);
            }
            out.push_back(d);
        }
    }
    return out;
}

} // namespace dav::testing
