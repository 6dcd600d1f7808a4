/*
 * Implements the component ownership tree and the class descriptors of the base persistent types.
 * A component inserts itself into its owner's list when constructed, removes itself when destroyed
 * and deletes the components it owns. InsertComponent first takes a component out of any former
 * owner's list, so each component sits in at most one list. Collections create their items through
 * the factory given at construction.
 */
#include "RWEngine/component/Persistent.h"

#include "RWEngine/component/Reader.h"
#include "RWEngine/component/Writer.h"

#include <algorithm>

namespace dav {

const TClassInfo& TPersistent::StaticClassInfo()
{
    static const TClassInfo info("TPersistent", nullptr, {});
    return info;
}

TComponent::TComponent(TComponent* owner)
{
    if (owner != nullptr) {
        owner->InsertComponent(this);
    }
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (m_owner != nullptr) {
        m_owner->RemoveComponent(this);
    }
}

const TClassInfo& TComponent::StaticClassInfo()
{
    using P = TProps<TComponent>;
    // Name is never stored as a property, because the reader sets it from the record header.
    static const TClassInfo info(
            "TComponent",
            &TPersistent::StaticClassInfo(),
            {
                    StoredNever(P::String("Name", &TComponent::Name, &TComponent::SetName)),
                    P::Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0),
            });
    return info;
}

void TComponent::InsertComponent(TComponent* component)
{
    // Inserting a component its owner already holds removes it and appends it again, so it stays
    // listed once and moves to the end.
    if (component->m_owner != nullptr) {
        component->m_owner->RemoveComponent(component);
    }
    component->m_owner = this;
    m_components.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto found = std::find(m_components.begin(), m_components.end(), component);
    // Removing a component that is not in the list does nothing.
    if (found != m_components.end()) {
        m_components.erase(found);
        component->m_owner = nullptr;
    }
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        m_components.pop_back();
        // Clearing the owner before deleting makes the child's destructor skip RemoveComponent,
        // which would otherwise search a list that is being emptied.
        last->m_owner = nullptr;
        delete last;
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // An empty name never matches, so unnamed components cannot be found by name.
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* component : m_components) {
        if (SameText(component->Name(), name)) {
            return component;
        }
    }
    return nullptr;
}

void TComponent::GetChildren(const std::function<void(TComponent&)>&) {}

void TComponent::DefineProperties(TFiler& filer)
{
    // The 16-bit halves of a design position; this system never has one, but accepts it.
    auto readHalf = [](TReader& reader) {
        reader.ReadInteger();
    };
    // With no write procedure, Left and Top are consumed and discarded on reading and are never
    // written.
    filer.DefineProperty("Left", readHalf, nullptr, false);
    filer.DefineProperty("Top", readHalf, nullptr, false);
}

std::string TComponent::NamePath() const
{
    // Unnamed components show their class name in error paths.
    return m_name.empty() ? std::string(ClassName()) : m_name;
}

const TClassInfo& TCollectionItem::StaticClassInfo()
{
    static const TClassInfo info("TCollectionItem", &TPersistent::StaticClassInfo(), {});
    return info;
}

const TClassInfo& TCollection::StaticClassInfo()
{
    static const TClassInfo info("TCollection", &TPersistent::StaticClassInfo(), {});
    return info;
}

TCollectionItem& TCollection::Add()
{
    // The reference stays valid while other items are added, because each item is held by its own
    // unique_ptr.
    m_items.push_back(m_factory());
    return *m_items.back();
}

void TCollection::Delete(size_t index)
{
    // An index out of range is ignored.
    if (index < m_items.size()) {
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

} // namespace dav
