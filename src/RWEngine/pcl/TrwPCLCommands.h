#pragma once

// The PCL command table: groups keyed by parameter character plus group character ("&l", "*c",
// "(", "%"), each an ordered list of patterns with the canvas operation that handles them.
//
// A pattern is "#" and the terminator letter ("#A"), "#[CHAR]" (a number and any terminator), or
// a literal such as "@" or "-12345X". Lookup takes the first group whose prefix matches, then the
// first entry ending in "[CHAR]" or in the terminator converted to upper case.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dav {

class TrwPCLCanvas;

using TrwPCLHandler = void (TrwPCLCanvas::*)();

struct TrwPCLEntry
{
    std::string Pattern;
    TrwPCLHandler Handler = nullptr; // nullptr: known but not implemented
};

struct TrwPCLGroupRec
{
    std::string Prefix;
    std::vector<TrwPCLEntry> Entries;
};

// One parameterized escape sequence as it is parsed.
struct TrwParamCommandRec
{
    uint8_t ParamChar = 0;  // the byte after ESC, 33..47
    int16_t GroupChar = -1; // 96..126, or -1 when there is none
    std::string Value;      // bytes between the group character and the terminator
    uint8_t Terminator = 0;
    std::string Pattern;        // of the matched entry
    std::vector<double> Params; // numbers read by the pattern's "#"
    TrwPCLHandler Handler = nullptr;

    // Parameter character, group character, value bytes and terminator as received.
    std::string Text() const;
};

class TrwPCLCommands
{
public:
    TrwPCLCommands();

    std::span<const TrwPCLGroupRec> Groups() const { return m_groups; }

    // The entry for the command, or nullptr when no group or entry matches.
    const TrwPCLEntry* Lookup(const TrwParamCommandRec& command) const;

    // Walks the matched pattern over the value bytes: "#" reads a number (the longest run of
    // "+", "-", "." and digits; empty gives 0; not a number raises EConvertError), any other
    // pattern character consumes one value byte.
    static void ExtractParams(TrwParamCommandRec& command);

private:
    static size_t KeySlot(uint8_t paramChar, int16_t groupChar)
    {
        return static_cast<size_t>(paramChar - 33) * 32
               + static_cast<size_t>(groupChar < 0 ? 31 : groupChar - 96);
    }

    std::vector<TrwPCLGroupRec> m_groups;
    // The first group of each prefix, by KeySlot; -1 for prefixes the table lacks.
    std::array<int16_t, 15 * 32> m_groupIndex{};
};

} // namespace dav
