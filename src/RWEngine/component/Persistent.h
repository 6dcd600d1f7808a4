#pragma once

// The persistent object model of the component stream: TPersistent (an object with stored
// properties), TComponent (a named object that owns other components and can be a record of its
// own), TCollection (a list of items stored as one value) and TFiler (the reader or writer that
// visits an object and offers its define-properties hook a place to add custom properties).

#include "QvClasses/ComponentStreaming.h"
#include "RWEngine/component/TypeInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace dav {

class TReader;
class TWriter;
class TStream;

// A reader or a writer visiting one object's define-properties hook.
class TFiler
{
public:
    using TReadProc = std::function<void(TReader&)>;
    using TWriteProc = std::function<void(TWriter&)>;
    using TStreamProc = std::function<void(TStream&)>;

    virtual ~TFiler() = default;

    // A custom property: the write procedure writes whatever the read procedure consumes.
    virtual void DefineProperty(
            std::string_view name,
            const TReadProc& read,
            const TWriteProc& write,
            bool hasData) = 0;
    // A custom property stored as one binary value (tag, 4-byte length, bytes).
    virtual void DefineBinaryProperty(
            std::string_view name,
            const TStreamProc& read,
            const TStreamProc& write,
            bool hasData) = 0;
};

class TPersistent
{
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent() = default;

    static const TClassInfo& StaticClassInfo();

    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }

    std::string_view ClassName() const { return ClassInfo().Name(); }

    // Custom properties, visited after the stored ones by both the reader and the writer.
    virtual void DefineProperties(TFiler&) {}

    // The name used in error messages.
    virtual std::string NamePath() const { return std::string(ClassName()); }
};

// Constructs T for the class registry: T(owner) for components, T() otherwise.
template <class T>
TPersistent* CreateInstance(TComponent* owner)
{
    if constexpr (std::is_constructible_v<T, TComponent*>) {
        return new T(owner);
    } else {
        (void)owner;
        return new T();
    }
}

class TComponent : public TPersistent
{
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& Name() const { return m_name; }

    void SetName(std::string name) { m_name = std::move(name); }

    int32_t Tag() const { return m_tag; }

    void SetTag(int32_t tag) { m_tag = tag; }

    TComponent* Owner() const { return m_owner; }

    // Components owned by this one, in insertion order; freed with it.
    size_t ComponentCount() const { return m_components.size(); }

    TComponent* Components(size_t index) const { return m_components[index]; }

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    TComponent* FindComponent(std::string_view name) const;

    // The children written as nested records after this component's properties.
    virtual void GetChildren(const std::function<void(TComponent&)>& proc);

    bool IsLoading() const { return m_loading; }

    void SetLoading(bool loading) { m_loading = loading; }

    // Called after the whole root record that created or filled this component was read.
    virtual void Loaded() {}

    // The reader asks the root of a record before it creates a child of childClass in it
    // (children at any depth belong to the root); raises when this component cannot hold one.
    virtual void CheckChildClass(const TClassInfo& childClass) const { (void)childClass; }

    void DefineProperties(TFiler& filer) override;
    std::string NamePath() const override;

private:
    std::string m_name;
    int32_t m_tag = 0;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
    bool m_loading = false;
};

class TCollection;

class TCollectionItem : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Items of one class, stored as a single collection value.
class TCollection : public TPersistent
{
public:
    using TItemFactory = std::unique_ptr<TCollectionItem> (*)();

    explicit TCollection(TItemFactory factory)
        : m_factory(factory)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    size_t Count() const { return m_items.size(); }

    TCollectionItem& Item(size_t index) const { return *m_items[index]; }

    TCollectionItem& Add();
    void Delete(size_t index);

    void Clear() { m_items.clear(); }

    // Takes an item made elsewhere (same class as the factory's).
    void Append(std::unique_ptr<TCollectionItem> item) { m_items.push_back(std::move(item)); }

private:
    TItemFactory m_factory;
    std::vector<std::unique_ptr<TCollectionItem>> m_items;
};

// The default of an ordinal property, from any integral or enumeration value.
struct TPropDefault
{
    std::optional<int64_t> Value;

    TPropDefault() = default;

    template <class V>

    requires(std::is_integral_v<V> || std::is_enum_v<V>)
            TPropDefault(V value) // NOLINT(google-explicit-constructor): reads as "default V"
        : Value(static_cast<int64_t>(value))
    {}
};

namespace detail {

// The value a setter takes or a field holds.
template <class Access>
struct TAccessValue;

template <class B, class A>
struct TAccessValue<void (B::*)(A)>
{
    using Type = std::remove_cvref_t<A>;
};

template <class B, class T>

requires(!std::is_function_v<T>) struct TAccessValue<T B::*>
{
    using Type = T;
};

// Reads a property through a getter or a field.
template <class Getter, class C>
decltype(auto) GetValue(Getter get, const C& object)
{
    return std::invoke(get, object);
}

// Writes a property through a setter or a field.
template <class Setter, class C, class V>
void SetValue(Setter set, C& object, V&& value)
{
    if constexpr (std::is_member_function_pointer_v<Setter>) {
        std::invoke(set, object, std::forward<V>(value));
    } else {
        std::invoke(set, object) = std::forward<V>(value);
    }
}

template <class T>
concept CAccess = std::is_member_pointer_v<T>;

template <class T>
concept CField = std::is_member_object_pointer_v<T>;

} // namespace detail

// Identifiers of an integer property (character sets, cursors), and stored rules other than
// "always".
inline TPropInfo WithIdents(TPropInfo p, TIdentMap idents)
{
    p.Idents = idents;
    return p;
}

inline TPropInfo StoredNever(TPropInfo p)
{
    p.Stored = TStoredRule::Never;
    return p;
}

inline TPropInfo StoredWhen(TPropInfo p, bool (*predicate)(const TPersistent&))
{
    p.Stored = TStoredRule::Predicate;
    p.IsStored = predicate;
    return p;
}

// Property descriptors of class C in the shape of a published property table: one declaration
// per property with its name, its kind, how it is read and written (a getter and a setter, or a
// field), its member names or identifiers and its default, e.g.
//   P::Enum("Alignment", &C::Alignment, &C::SetAlignment, kAlignmentNames, taLeftJustify)
//   P::Integer("PagesNum", &C::PagesNum)
// Getters and setters may belong to a base of C.
template <class C>
struct TProps
{
    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Integer(std::string_view name, Getter get, Setter set, TPropDefault d = {})
    {
        return Ordinal(name, TPropKind::Integer, get, set, d);
    }

    template <detail::CField F>
    static TPropInfo Integer(std::string_view name, F field, TPropDefault d = {})
    {
        return Integer(name, field, field, d);
    }

    // A TColor, written as its identifier when it has one.
    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Color(std::string_view name, Getter get, Setter set, TPropDefault d = {})
    {
        return WithIdents(Integer(name, get, set, d), ColorIdents());
    }

    template <detail::CField F>
    static TPropInfo Color(std::string_view name, F field, TPropDefault d = {})
    {
        return Color(name, field, field, d);
    }

    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Boolean(std::string_view name, Getter get, Setter set, TPropDefault d = {})
    {
        return Ordinal(name, TPropKind::Boolean, get, set, d);
    }

    template <detail::CField F>
    static TPropInfo Boolean(std::string_view name, F field, TPropDefault d = {})
    {
        return Boolean(name, field, field, d);
    }

    // An enumeration stored by the names of its members, in ordinal order.
    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Enum(
            std::string_view name, Getter get, Setter set, TEnumNames members, TPropDefault d = {})
    {
        TPropInfo p = Ordinal(name, TPropKind::Enumeration, get, set, d);
        p.Members = members;
        return p;
    }

    template <detail::CField F>
    static TPropInfo Enum(std::string_view name, F field, TEnumNames members, TPropDefault d = {})
    {
        return Enum(name, field, field, members, d);
    }

    // A set of the enumeration whose member names are given, held as a bit mask.
    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Set(
            std::string_view name, Getter get, Setter set, TEnumNames members, TPropDefault d = {})
    {
        TPropInfo p = Ordinal(name, TPropKind::Set, get, set, d);
        p.Members = members;
        return p;
    }

    template <detail::CField F>
    static TPropInfo Set(std::string_view name, F field, TEnumNames members, TPropDefault d = {})
    {
        return Set(name, field, field, members, d);
    }

    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo String(std::string_view name, Getter get, Setter set)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::String;
        p.GetStr = [get](const TPersistent& o) {
            return std::string(detail::GetValue(get, static_cast<const C&>(o)));
        };
        p.SetStr = [set](TPersistent& o, const std::string& v) {
            detail::SetValue(set, static_cast<C&>(o), v);
        };
        return p;
    }

    template <detail::CField F>
    static TPropInfo String(std::string_view name, F field)
    {
        return String(name, field, field);
    }

    // A float (or, with kind DateTime, a date-time float).
    template <detail::CAccess Getter, detail::CAccess Setter>
    static TPropInfo Float(
            std::string_view name, Getter get, Setter set, TPropKind kind = TPropKind::Float)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.GetFloat = [get](const TPersistent& o) {
            return static_cast<double>(detail::GetValue(get, static_cast<const C&>(o)));
        };
        p.SetFloat = [set](TPersistent& o, double v) {
            using V = typename detail::TAccessValue<Setter>::Type;
            detail::SetValue(set, static_cast<C&>(o), static_cast<V>(v));
        };
        return p;
    }

    template <detail::CField F>
    static TPropInfo Float(std::string_view name, F field, TPropKind kind = TPropKind::Float)
    {
        return Float(name, field, field, kind);
    }

    // A nested attribute object (or collection) that C owns, through its non-const accessor.
    template <class T, class B>
    static TPropInfo Object(std::string_view name, T& (B::*get)())
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Object;
        p.GetObject = [get](TPersistent& o) -> TPersistent* {
            return &(static_cast<C&>(o).*get)();
        };
        return p;
    }

    template <class T, class B>

    requires(!std::is_function_v<T>) static TPropInfo Object(std::string_view name, T B::*field)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Object;
        p.GetObject = [field](TPersistent& o) -> TPersistent* {
            return &(static_cast<C&>(o).*field);
        };
        return p;
    }

private:
    template <class Getter, class Setter>
    static TPropInfo Ordinal(
            std::string_view name, TPropKind kind, Getter get, Setter set, TPropDefault d)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.Default = d.Value;
        p.GetOrd = [get](const TPersistent& o) {
            return static_cast<int64_t>(detail::GetValue(get, static_cast<const C&>(o)));
        };
        p.SetOrd = [set](TPersistent& o, int64_t v) {
            using V = typename detail::TAccessValue<Setter>::Type;
            if constexpr (std::is_same_v<V, bool>) {
                detail::SetValue(set, static_cast<C&>(o), v != 0);
            } else {
                detail::SetValue(set, static_cast<C&>(o), static_cast<V>(v));
            }
        };
        return p;
    }
};

} // namespace dav
