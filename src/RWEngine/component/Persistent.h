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
#include <string>
#include <string_view>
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

// Builders of property descriptors from a class's getter and setter, keeping the class tables
// short. C is the class holding the property.
template <class C>
struct TProps
{
    template <class Get, class Set>
    static TPropInfo Ordinal(
            std::string_view name,
            TPropKind kind,
            Get get,
            Set set,
            std::optional<int64_t> defaultValue = std::nullopt)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = kind;
        p.Default = defaultValue;
        p.GetOrd = [get](const TPersistent& o) {
            return static_cast<int64_t>(get(static_cast<const C&>(o)));
        };
        p.SetOrd = [set](TPersistent& o, int64_t v) {
            set(static_cast<C&>(o), v);
        };
        return p;
    }

    template <class Get, class Set>
    static TPropInfo String(std::string_view name, Get get, Set set)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::String;
        p.GetStr = [get](const TPersistent& o) {
            return std::string(get(static_cast<const C&>(o)));
        };
        p.SetStr = [set](TPersistent& o, const std::string& v) {
            set(static_cast<C&>(o), v);
        };
        return p;
    }

    template <class Get>
    static TPropInfo Object(std::string_view name, Get get)
    {
        TPropInfo p;
        p.Name = name;
        p.Kind = TPropKind::Object;
        p.GetObject = [get](TPersistent& o) -> TPersistent* {
            return get(static_cast<C&>(o));
        };
        return p;
    }
};

inline TPropInfo WithIdents(TPropInfo p, TIdentMap idents)
{
    p.Idents = idents;
    return p;
}

inline TPropInfo WithMembers(TPropInfo p, TEnumNames members)
{
    p.Members = members;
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

} // namespace dav
