#include "RWEngine/model/TrwPrintRepository.h"

#include "RWEngine/model/PropertyHelpers.h"

namespace dav {

const TClassInfo& TrwPrintRepository::StaticClassInfo()
{
    using C = TrwPrintRepository;
    static const TClassInfo info(
            "TrwPrintRepository",
            &TComponent::StaticClassInfo(),
            {props::Int<C>(
                    "PixelsPerInch",
                    [](const C& o) { return o.PixelsPerInch(); },
                    [](C& o, int32_t v) { o.SetPixelsPerInch(v); })},
            &CreateInstance<C>);
    return info;
}

TrwPrintObject& TrwPrintRepository::FindOrAdd(const TrwPrintObject& sample)
{
    for (size_t i = 0; i < ComponentCount(); ++i) {
        auto* object = static_cast<TrwPrintObject*>(Components(i));
        if (object->SameAs(sample)) {
            return *object;
        }
    }
    auto* added = static_cast<TrwPrintObject*>(sample.ClassInfo().Factory()(this));
    added->AssignFrom(sample, false);
    return *added;
}

void TrwPrintRepository::GetChildren(const std::function<void(TComponent&)>& proc)
{
    for (size_t i = 0; i < ComponentCount(); ++i) {
        proc(*Components(i));
    }
}

} // namespace dav
