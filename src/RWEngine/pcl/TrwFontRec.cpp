/*
 * Maps PCL numbers and text to the values TrwFontRec keeps: style and typeface numbers through
 * fixed lookup tables, and a symbol-set text to its numeric code.
 */
#include "RWEngine/pcl/TrwFontRec.h"

#include "QvClasses/Exceptions.h"

#include <array>
#include <charconv>
#include <utility>

namespace dav {

std::optional<uint8_t> StyleIndexFromPcl(int style)
{
    static constexpr std::array<std::pair<int, uint8_t>, 10> kStyles{{
            {0, 1},
            {1, 2},
            {4, 3},
            {5, 4},
            {8, 5},
            {24, 6},
            {32, 7},
            {64, 8},
            {128, 9},
            {160, 10},
    }};
    // A linear search. A style absent from the table, such as 2, gives nothing rather than a
    // default.
    for (const auto& [pcl, index] : kStyles) {
        if (pcl == style) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> TypefaceName(int typeface)
{
    static constexpr std::array<std::pair<int, std::string_view>, 12> kTypefaces{{
            {0, "Line Printer"},
            {3, "Courier"},
            {4, "Helvetica"},
            {6, "Gothic"},
            {7, "Script"},
            {8, "Prestige"},
            {4099, "Courier Scalable"},
            {4101, "CG Times"},
            {4119, "CG Century Schoolbook"},
            {4127, "ITC AvantGarde"},
            {4148, "Univers"},
            {16602, "Arial"},
    }};
    for (const auto& [number, name] : kTypefaces) {
        if (number == typeface) {
            return name;
        }
    }
    return std::nullopt;
}

int SymbolSetCode(std::string_view symbolSet)
{
    if (symbolSet.empty()) {
        throw EConvertError("'' is not a valid integer value");
    }
    // The last character is the set's letter and everything before it is the number. One leading
    // '+' is accepted; any other non-digit, or an empty number as in "U", raises. For example,
    // "10U" gives 10 * 32 + 21 = 341.
    const std::string_view number = symbolSet.substr(0, symbolSet.size() - 1);
    const auto letter = static_cast<unsigned char>(symbolSet.back());
    int value = 0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (first != last && *first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (number.empty() || error != std::errc() || end != last) {
        throw EConvertError("'" + std::string(number) + "' is not a valid integer value");
    }
    // Subtracting 64 makes 'A' 1. The letter is not checked, so a lowercase letter gives a larger
    // code.
    return value * 32 + (static_cast<int>(letter) - 64);
}

} // namespace dav
