#pragma once

// TrwFontRec: the PCL font selection of a canvas (ESC ( s ... commands), and the PCL tables that
// map style and typeface numbers to what the selection keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dav {

struct TrwFontRec
{
    std::string SymbolSet = "8U"; // at most 3 characters
    uint8_t Spacing = 0;          // 0 fixed, otherwise proportional
    double Height = 12;           // points
    uint8_t StrokeWeight = 7;     // PCL stroke weight + 7
    uint8_t Style = 1;            // style index, see StyleIndexFromPcl
    std::string Typeface = "Courier Scalable";
    double Pitch = 10; // characters per inch
};

// The style index of a PCL style number (0 upright gives 1, 1 italic gives 2, ...), or nothing
// for a style the table does not know.
std::optional<uint8_t> StyleIndexFromPcl(int style);

// The typeface name of a PCL typeface number, or nothing for a number the table does not know.
std::optional<std::string_view> TypefaceName(int typeface);

// The symbol set code of a symbol set text: number * 32 + (letter - 64), "8U" giving 277. A
// number part that is not an integer raises EConvertError.
int SymbolSetCode(std::string_view symbolSet);

} // namespace dav
