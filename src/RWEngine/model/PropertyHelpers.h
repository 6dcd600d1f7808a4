/*
 * Each helper builds a property of class C with TProps<C>::Ordinal, where every value is carried
 * as a 64-bit ordinal. The setter is wrapped so the stored int64_t is cast back to the member's
 * own type (TColor, int32_t, bool, E or uint32_t) before set is called. Color also attaches
 * ColorIdents, and Enum and SetOf attach the names in members with WithMembers.
 */
#pragma once

// Short forms for the property descriptors of the result model's classes.

#include "QvClasses/Types.h"
#include "RWEngine/component/Persistent.h"

#include <optional>

namespace dav::props {

template <class C, class Get, class Set>
TPropInfo Color(
        std::string_view name, Get get, Set set, std::optional<int64_t> defaultValue = std::nullopt)
{
    return WithIdents(
            TProps<C>::Ordinal(
                    name,
                    TPropKind::Integer,
                    get,
                    [set](C& c, int64_t v) { set(c, static_cast<TColor>(v)); },
                    defaultValue),
            ColorIdents());
}

template <class C, class Get, class Set>
TPropInfo Int(
        std::string_view name, Get get, Set set, std::optional<int64_t> defaultValue = std::nullopt)
{
    return TProps<C>::Ordinal(
            name,
            TPropKind::Integer,
            get,
            [set](C& c, int64_t v) { set(c, static_cast<int32_t>(v)); },
            defaultValue);
}

template <class C, class Get, class Set>
TPropInfo Bool(
        std::string_view name, Get get, Set set, std::optional<bool> defaultValue = std::nullopt)
{
    // An absent default stays absent; true is stored as 1 and false as 0.
    std::optional<int64_t> d;
    if (defaultValue) {
        d = *defaultValue ? 1 : 0;
    }
    // Any nonzero stored value reads back as true.
    return TProps<C>::Ordinal(
            name, TPropKind::Boolean, get, [set](C& c, int64_t v) { set(c, v != 0); }, d);
}

// An enumeration of type E stored by the names in members.
template <class C, class E, class Get, class Set>
TPropInfo Enum(
        std::string_view name,
        TEnumNames members,
        Get get,
        Set set,
        std::optional<E> defaultValue = std::nullopt)
{
    std::optional<int64_t> d;
    if (defaultValue) {
        d = static_cast<int64_t>(*defaultValue);
    }
    // Enum also wraps the getter, because Ordinal works in int64_t while get answers an E.
    return WithMembers(
            TProps<C>::Ordinal(
                    name,
                    TPropKind::Enumeration,
                    [get](const C& c) { return static_cast<int64_t>(get(c)); },
                    [set](C& c, int64_t v) { set(c, static_cast<E>(v)); },
                    d),
            members);
}

template <class C, class Get, class Set>
TPropInfo SetOf(
        std::string_view name,
        TEnumNames members,
        Get get,
        Set set,
        std::optional<int64_t> defaultValue = std::nullopt)
{
    // The set's bits are passed as uint32_t, so only the low 32 bits of the stored value reach
    // set.
    return WithMembers(
            TProps<C>::Ordinal(
                    name,
                    TPropKind::Set,
                    get,
                    [set](C& c, int64_t v) { set(c, static_cast<uint32_t>(v)); },
                    defaultValue),
            members);
}

} // namespace dav::props
