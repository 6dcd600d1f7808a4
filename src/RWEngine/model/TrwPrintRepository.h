#pragma once

// TrwPrintRepository: the print objects used by a run of pages. Placements refer to an object by
// its position among the repository's children.

#include "RWEngine/model/TrwPrintObject.h"

#include <memory>

namespace dav {

class TrwPrintRepository : public TComponent
{
public:
    explicit TrwPrintRepository(TComponent* owner = nullptr)
        : TComponent(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Page units per inch for the pages using this repository; 0: the header's value applies.
    int32_t PixelsPerInch() const { return m_pixelsPerInch; }

    void SetPixelsPerInch(int32_t value) { m_pixelsPerInch = value; }

    size_t Count() const { return ComponentCount(); }

    // The object with a placement index; null when there is none.
    TrwPrintObject* Object(size_t index) const
    {
        return index < ComponentCount() ? dynamic_cast<TrwPrintObject*>(Components(index))
                                        : nullptr;
    }

    // The object equal to sample in its shared attributes, added as a copy when there is none.
    TrwPrintObject& FindOrAdd(const TrwPrintObject& sample);

    void GetChildren(const std::function<void(TComponent&)>& proc) override;
    // Placements hand every child out as a print object: a record holding anything else is
    // refused with "RWA stream error".
    void CheckChildClass(const TClassInfo& childClass) const override;

private:
    int32_t m_pixelsPerInch = 0;
};

} // namespace dav
