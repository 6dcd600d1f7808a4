/*
 * Holds a run of pages' print objects. FindOrAdd reuses an equal object or adds a copy, so each
 * shared attribute combination exists once, and child order gives the placement indexes.
 */
#include "RWEngine/model/TrwPrintRepository.h"

#include "QvClasses/Exceptions.h"

namespace dav {

const TClassInfo& TrwPrintRepository::StaticClassInfo()
{
    using C = TrwPrintRepository;
    static const TClassInfo info(
            "TrwPrintRepository",
            &TComponent::StaticClassInfo(),
            {TProps<C>::Integer("PixelsPerInch", &C::PixelsPerInch, &C::SetPixelsPerInch)},
            &CreateInstance<C>);
    return info;
}

TrwPrintObject& TrwPrintRepository::FindOrAdd(const TrwPrintObject& sample)
{
    for (size_t i = 0; i < ComponentCount(); ++i) {
        TrwPrintObject* object = Object(i);
        if (object != nullptr && object->SameAs(sample)) {
            return *object;
        }
    }
    // Created through the sample's own class factory with the repository as owner, then given the
    // sample's attributes and placement.
    auto* added = static_cast<TrwPrintObject*>(sample.ClassInfo().Factory()(this));
    added->AssignFrom(sample, false);
    return *added;
}

void TrwPrintRepository::CheckChildClass(const TClassInfo& childClass) const
{
    if (!childClass.InheritsFrom(TrwPrintObject::StaticClassInfo())) {
        throw ErwException("RWA stream error");
    }
}

void TrwPrintRepository::GetChildren(const std::function<void(TComponent&)>& proc)
{
    // Children are handed out in index order, the order that placements refer to.
    for (size_t i = 0; i < ComponentCount(); ++i) {
        proc(*Components(i));
    }
}

} // namespace dav
