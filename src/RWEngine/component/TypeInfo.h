#pragma once

// Run-time descriptions of the stored properties of persistent classes: which properties a class
// stores, in which order, with which kind, default and stored rule, and how to get and set them.
// The component reader and writer work only through these descriptions.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

class TPersistent;
class TComponent;

// Identifier map of an integer type (colours, character sets, cursors): the writer uses the first
// row holding the value; the reader accepts every row.
struct TIdentMapEntry
{
    std::string_view Name;
    int32_t Value;
};

using TIdentMap = std::span<const TIdentMapEntry>;

// Member names of an enumeration, in ordinal order; also the member type of a set.
using TEnumNames = std::span<const std::string_view>;

enum class TPropKind
{
    Integer,     // signed or unsigned integer, optionally with an identifier map
    Enumeration, // identifier of a member
    Boolean,
    Set,       // set of an enumeration of at most 32 members, as a bit mask
    String,    // 8-bit string in the ANSI code page
    Float,     // stored as extended
    DateTime,  // float; also read from a date tag
    Object,    // nested attribute object (or collection), written through dotted names
    ObjectRef, // reference to another object: only "nil" is ever stored
};

enum class TStoredRule
{
    Always,
    Never,
    Predicate,
};

struct TPropInfo
{
    std::string_view Name;
    TPropKind Kind = TPropKind::Integer;
    TIdentMap Idents;               // Integer
    TEnumNames Members;             // Enumeration, Set
    std::optional<int64_t> Default; // ordinal kinds; none: always written
    TStoredRule Stored = TStoredRule::Always;
    bool (*IsStored)(const TPersistent&) = nullptr;

    std::function<int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const std::string&)> SetStr;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<TPersistent*(TPersistent&)> GetObject;
};

// The description of one class: its stored properties (inherited first, a redeclared property
// keeping its inherited place) and how to create an instance.
class TClassInfo
{
public:
    using TFactory = TPersistent* (*)(TComponent* owner);

    TClassInfo(
            std::string_view name,
            const TClassInfo* parent,
            std::initializer_list<TPropInfo> properties,
            TFactory factory = nullptr);

    std::string_view Name() const { return m_name; }

    const TClassInfo* Parent() const { return m_parent; }

    const std::vector<TPropInfo>& Properties() const { return m_properties; }

    TFactory Factory() const { return m_factory; }

    // Case-insensitive lookup; null when the class has no such property.
    const TPropInfo* FindProperty(std::string_view name) const;
    bool InheritsFrom(const TClassInfo& other) const;

private:
    std::string_view m_name;
    const TClassInfo* m_parent;
    std::vector<TPropInfo> m_properties;
    TFactory m_factory;
};

bool SameText(std::string_view a, std::string_view b);

// The identifier maps and member lists the result model shares.
TIdentMap ColorIdents();
TIdentMap CharsetIdents();
TIdentMap CursorIdents();

// Writes value as an identifier when the map holds it.
std::optional<std::string_view> IntToIdent(TIdentMap map, int64_t value);
std::optional<int32_t> IdentToInt(TIdentMap map, std::string_view name);

} // namespace dav
