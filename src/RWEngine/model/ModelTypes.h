/*
 * Each enumeration is paired with a name array indexed by its underlying value, so enumerators and
 * names must stay in the same order and number. Adding or moving one without the other makes
 * values store and load under the wrong names. The bit sets pair bit n with name n instead.
 * TrwLayers is a plain 32-bit mask with one bit per layer.
 */
#pragma once

// Enumerations and sets of the result model, with the member names they are stored under.

#include "QvClasses/DrawingSurfaceTypes.h"

#include <cstdint>
#include <string_view>

namespace dav {

enum class TAlignment : uint8_t
{
    taLeftJustify,
    taRightJustify,
    taCenter
};
// Indexed by the enumerator's value: TAlignment::taCenter is 2, giving "taCenter".
inline constexpr std::string_view kAlignmentNames[] = {
        "taLeftJustify", "taRightJustify", "taCenter"};

enum class TTextLayout : uint8_t
{
    tlTop,
    tlCenter,
    tlBottom
};
inline constexpr std::string_view kTextLayoutNames[] = {"tlTop", "tlCenter", "tlBottom"};

// TPenStyle comes with the drawing surface; its stored names:
inline constexpr std::string_view kPenStyleNames[] = {
        "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};

enum class TShapeType : uint8_t
{
    stRectangle,
    stSquare,
    stRoundRect,
    stRoundSquare,
    stEllipse,
    stCircle
};
inline constexpr std::string_view kShapeTypeNames[] = {
        "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"};

// Members of TrwSetColumnLines, as bits.
enum TrwColumnLine : uint8_t
{
    // Bit values are 1, 2, 4 and 8. A name's index is the bit's position, so rclTop (4) is stored
    // as kColumnLineNames[2].
    rclLeft = 1 << 0,
    rclRight = 1 << 1,
    rclTop = 1 << 2,
    rclBottom = 1 << 3
};

inline constexpr std::string_view kColumnLineNames[] = {
        "rclLeft", "rclRight", "rclTop", "rclBottom"};
// All four bits, 0x0F.
inline constexpr uint8_t kAllColumnLines = rclLeft | rclRight | rclTop | rclBottom;

enum class TFontPitch : uint8_t
{
    fpDefault,
    fpVariable,
    fpFixed
};
inline constexpr std::string_view kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};

// Members of TFontStyles, as bits.
enum TFontStyle : uint8_t
{
    // A style is a combination of these bits: fsBold | fsUnderline is 5, which stores the names at
    // indexes 0 and 2.
    fsBold = 1 << 0,
    fsItalic = 1 << 1,
    fsUnderline = 1 << 2,
    fsStrikeOut = 1 << 3
};

inline constexpr std::string_view kFontStyleNames[] = {
        "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

enum class TrwPaperSize : uint8_t
{
    psLetter,
    psTabloid,
    psLegal,
    psStatement,
    psExecutive,
    psA3,
    psA4,
    psA5,
    psB4,
    psB5,
    psFolio,
    psQuarto,
    ps10X14,
    ps11X17,
    psNote,
    psEnv9,
    psEnv10,
    psEnv11,
    psEnv12,
    psEnv14,
    psCSheet,
    psDSheet,
    psESheet,
    psCustom
};
// 24 names for the 24 members, so psCustom (23) is the last.
inline constexpr std::string_view kPaperSizeNames[] = {
        "psLetter", "psTabloid", "psLegal",  "psStatement", "psExecutive", "psA3",
        "psA4",     "psA5",      "psB4",     "psB5",        "psFolio",     "psQuarto",
        "ps10X14",  "ps11X17",   "psNote",   "psEnv9",      "psEnv10",     "psEnv11",
        "psEnv12",  "psEnv14",   "psCSheet", "psDSheet",    "psESheet",    "psCustom"};

enum class TrwPaperOrientation : uint8_t
{
    rpoPortrait,
    rpoLandscape
};
inline constexpr std::string_view kPaperOrientationNames[] = {"rpoPortrait", "rpoLandscape"};

enum class TReportType : uint8_t
{
    rtUnknown,
    rtReport,
    rtCheck,
    rtASCIIFile,
    rtTaxReturn,
    rtTaxCoupon,
    rtMultiClient,
    rtHR
};
// rtUnknown is 0, so a zeroed report type stores as "rtUnknown".
inline constexpr std::string_view kReportTypeNames[] = {
        "rtUnknown",
        "rtReport",
        "rtCheck",
        "rtASCIIFile",
        "rtTaxReturn",
        "rtTaxCoupon",
        "rtMultiClient",
        "rtHR"};

inline constexpr std::string_view kHelpTypeNames[] = {"htKeyword", "htContext"};

// Layers 0..31 as a bit set.
using TrwLayers = uint32_t;

} // namespace dav
