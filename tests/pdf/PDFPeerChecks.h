#pragma once

// A fixed clock for documents, and peer checks on the bytes a document produces.

#include "TestTools.h"
#include "pdf/TPDFDocument.h"

#include <regex>
#include <string>
#include <vector>

namespace dav::test {

inline TPDFDateTime FixedTime()
{
    TPDFDateTime t;
    t.Year = 2024;
    t.Month = 3;
    t.Day = 5;
    t.Hour = 14;
    t.Minute = 7;
    t.Second = 9;
    t.Millisecond = 250;
    return t;
}

// Writes the bytes to a file in dir and answers its path.
inline std::string Save(
        const TTempDir& dir, const std::string& bytes, const std::string& name = "out.pdf")
{
    const auto path = dir / name;
    WriteFile(path, bytes);
    return path.string();
}

inline TCommandResult QpdfCheck(const std::string& path, const std::string& password = "")
{
    return RunCommand(
            "qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") + path);
}

// What mutool said about a file, leaving out the note on its own build (no colour management),
// which it makes for every file.
inline std::string MutoolComplaints(const std::string& output)
{
    std::string complaints;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(at, end - at);
        if (line.find("ICC support is not available") == std::string::npos) {
            complaints += line;
        }
        at = end;
    }
    return complaints;
}

inline bool QpdfOk(const TCommandResult& result)
{
    return result.ExitCode == 0
           && result.Output.find("No syntax or stream encoding errors") != std::string::npos;
}

// Byte offsets of "N 0 obj" headers in file order, as object numbers.
inline std::vector<int> ObjectOrder(const std::string& bytes)
{
    std::vector<int> order;
    static const std::regex header("(?:^|\\r\\n)(\\d+) 0 obj\\r\\n");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), header);
         it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[1].str()));
    }
    return order;
}

} // namespace dav::test
