/*
 * Builds the per-class property descriptions, looks properties up by name, and holds the
 * identifier maps that turn colour, character-set and cursor integers into names and back. A
 * TClassInfo copies its parent's property list at construction and overlays its own, so the parent
 * description has to exist first. Lookups by name try an exact spelling before a case-insensitive
 * one. The maps are static arrays handed out as spans, so the spans stay valid for the whole run.
 */
#include "RWEngine/component/TypeInfo.h"

#include <algorithm>
#include <cctype>

namespace dav {

bool SameText(std::string_view a, std::string_view b)
{
    // Lengths are compared first, so std::equal never reads past b; the unsigned char cast keeps
    // bytes above 0x7F out of tolower's undefined range.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                      == std::tolower(static_cast<unsigned char>(y));
           });
}

// m_name keeps only a view, so the storage of the name must outlive the description; string
// literals do.
TClassInfo::TClassInfo(
        std::string_view name,
        const TClassInfo* parent,
        std::initializer_list<TPropInfo> properties,
        TFactory factory)
    : m_name(name)
    , m_parent(parent)
    , m_factory(factory)
{
    // The inherited list is copied first, so the parent's order stays in front. Example: parent
    // {Left, Top} plus own {Top, Width} gives {Left, Top (own), Width}.
    if (parent != nullptr) {
        m_properties = parent->m_properties;
    }
    for (const TPropInfo& property : properties) {
        auto existing =
                std::find_if(m_properties.begin(), m_properties.end(), [&](const TPropInfo& p) {
                    return SameText(p.Name, property.Name);
                });
        // A redeclared name replaces the entry in place and keeps its position; a name given twice
        // in properties leaves the later entry.
        if (existing != m_properties.end()) {
            *existing = property;
        } else {
            m_properties.push_back(property);
        }
    }
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const
{
    // Records written by the engine spell names exactly; other spellings are rare.
    for (const TPropInfo& property : m_properties) {
        if (property.Name == name) {
            return &property;
        }
    }
    // The case-insensitive pass runs only when no exact spelling exists; in either pass the first
    // entry in list order wins.
    for (const TPropInfo& property : m_properties) {
        if (SameText(property.Name, name)) {
            return &property;
        }
    }
    return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
    // The chain starts with this description itself, and matching is by address, so two
    // descriptions with the same name count as different classes.
    for (const TClassInfo* info = this; info != nullptr; info = info->m_parent) {
        if (info == &other) {
            return true;
        }
    }
    return false;
}

namespace {

constexpr TIdentMapEntry kColors[] = {
        {"clBlack", 0x000000},
        {"clMaroon", 0x000080},
        {"clGreen", 0x008000},
        {"clOlive", 0x008080},
        {"clNavy", 0x800000},
        {"clPurple", 0x800080},
        {"clTeal", 0x808000},
        {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},
        {"clRed", 0x0000FF},
        {"clLime", 0x00FF00},
        {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},
        {"clFuchsia", 0xFF00FF},
        {"clAqua", 0xFFFF00},
        {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0},
        {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},
        {"clMedGray", 0xA4A0A0},
        {"clActiveBorder", static_cast<int32_t>(0xFF00000Au)},
        {"clActiveCaption", static_cast<int32_t>(0xFF000002u)},
        {"clAppWorkSpace", static_cast<int32_t>(0xFF00000Cu)},
        {"clBackground", static_cast<int32_t>(0xFF000001u)},
        {"clBtnFace", static_cast<int32_t>(0xFF00000Fu)},
        {"clBtnHighlight", static_cast<int32_t>(0xFF000014u)},
        {"clBtnShadow", static_cast<int32_t>(0xFF000010u)},
        {"clBtnText", static_cast<int32_t>(0xFF000012u)},
        {"clCaptionText", static_cast<int32_t>(0xFF000009u)},
        {"clDefault", 0x20000000},
        {"clGradientActiveCaption", static_cast<int32_t>(0xFF00001Bu)},
        {"clGradientInactiveCaption", static_cast<int32_t>(0xFF00001Cu)},
        {"clGrayText", static_cast<int32_t>(0xFF000011u)},
        {"clHighlight", static_cast<int32_t>(0xFF00000Du)},
        {"clHighlightText", static_cast<int32_t>(0xFF00000Eu)},
        {"clHotLight", static_cast<int32_t>(0xFF00001Au)},
        {"clInactiveBorder", static_cast<int32_t>(0xFF00000Bu)},
        {"clInactiveCaption", static_cast<int32_t>(0xFF000003u)},
        {"clInactiveCaptionText", static_cast<int32_t>(0xFF000013u)},
        {"clInfoBk", static_cast<int32_t>(0xFF000018u)},
        {"clInfoText", static_cast<int32_t>(0xFF000017u)},
        {"clMenu", static_cast<int32_t>(0xFF000004u)},
        {"clMenuBar", static_cast<int32_t>(0xFF00001Eu)},
        {"clMenuHighlight", static_cast<int32_t>(0xFF00001Du)},
        {"clMenuText", static_cast<int32_t>(0xFF000007u)},
        {"clNone", 0x1FFFFFFF},
        {"clScrollBar", static_cast<int32_t>(0xFF000000u)},
        {"cl3DDkShadow", static_cast<int32_t>(0xFF000015u)},
        {"cl3DLight", static_cast<int32_t>(0xFF000016u)},
        {"clWindow", static_cast<int32_t>(0xFF000005u)},
        {"clWindowFrame", static_cast<int32_t>(0xFF000006u)},
        {"clWindowText", static_cast<int32_t>(0xFF000008u)},
};

constexpr TIdentMapEntry kCharsets[] = {
        {"ANSI_CHARSET", 0},
        {"DEFAULT_CHARSET", 1},
        {"SYMBOL_CHARSET", 2},
        {"MAC_CHARSET", 77},
        {"SHIFTJIS_CHARSET", 128},
        {"HANGEUL_CHARSET", 129},
        {"JOHAB_CHARSET", 130},
        {"GB2312_CHARSET", 134},
        {"CHINESEBIG5_CHARSET", 136},
        {"GREEK_CHARSET", 161},
        {"TURKISH_CHARSET", 162},
        {"HEBREW_CHARSET", 177},
        {"ARABIC_CHARSET", 178},
        {"BALTIC_CHARSET", 186},
        {"RUSSIAN_CHARSET", 204},
        {"THAI_CHARSET", 222},
        {"EASTEUROPE_CHARSET", 238},
        {"OEM_CHARSET", 255},
};

// crSizeAll and crSize share a value: IntToIdent returns crSizeAll for -22, while IdentToInt
// accepts both.
constexpr TIdentMapEntry kCursors[] = {
        {"crDefault", 0},   {"crArrow", -2},      {"crCross", -3},      {"crIBeam", -4},
        {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},   {"crSizeWE", -9},
        {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},      {"crNoDrop", -13},
        {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16}, {"crSQLWait", -17},
        {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},      {"crHandPoint", -21},
        {"crSizeAll", -22}, {"crSize", -22},
};

} // namespace

// The span points at a static array, so it stays valid after the call.
TIdentMap ColorIdents()
{
    return kColors;
}

TIdentMap CharsetIdents()
{
    return kCharsets;
}

TIdentMap CursorIdents()
{
    return kCursors;
}

// Linear search in row order; nullopt tells the caller to fall back to a plain integer, as
// WriteProperty does.
std::optional<std::string_view> IntToIdent(TIdentMap map, int64_t value)
{
    for (const auto& entry : map) {
        if (entry.Value == value) {
            return entry.Name;
        }
    }
    return std::nullopt;
}

// The exact spelling is tried first, then any case: "clred" misses the first pass and yields the
// value of clRed in the second. Unknown names give nullopt.
std::optional<int32_t> IdentToInt(TIdentMap map, std::string_view name)
{
    for (const auto& entry : map) {
        if (entry.Name == name) {
            return entry.Value;
        }
    }
    for (const auto& entry : map) {
        if (SameText(entry.Name, name)) {
            return entry.Value;
        }
    }
    return std::nullopt;
}

} // namespace dav
