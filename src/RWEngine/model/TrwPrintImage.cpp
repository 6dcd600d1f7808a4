#include "RWEngine/model/TrwPrintImage.h"

#include "QvClasses/DrawingSurface.h"
#include "RWEngine/model/PropertyHelpers.h"
#include "RWEngine/model/TrwVirtualPage.h"

namespace dav {

namespace {

bool HasNoPCLData(const TPersistent& object)
{
    return static_cast<const TrwPrintImage&>(object).PCLData().Data().empty();
}

} // namespace

TrwPrintImage::TrwPrintImage(TComponent* owner)
    : TrwPrintObject(owner)
{}

const TClassInfo& TrwPrintImage::StaticClassInfo()
{
    using C = TrwPrintImage;
    static const TClassInfo info(
            "TrwPrintImage",
            &TrwPrintObject::StaticClassInfo(),
            {
                    props::Bool<C>(
                            "Transparent",
                            [](const C& o) { return o.GetTransparent(); },
                            [](C& o, bool v) { o.SetTransparent(v); },
                            false),
                    StoredWhen(
                            TProps<C>::Object("Picture", [](C& o) { return &o.Picture(); }),
                            &HasNoPCLData),
                    TProps<C>::Object("PCLData", [](C& o) { return &o.PCLData(); }),
                    StoredWhen(
                            props::Bool<C>(
                                    "Stretch",
                                    [](const C& o) { return o.Stretch(); },
                                    [](C& o, bool v) { o.SetStretch(v); },
                                    true),
                            &HasNoPCLData),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintImage::SameAs(const TrwPrintObject& other) const
{
    if (!SameBase(other)) {
        return false;
    }
    const auto& o = static_cast<const TrwPrintImage&>(other);
    return m_transparent == o.m_transparent && m_pclData.Data() == o.m_pclData.Data()
           && (!m_pclData.Data().empty() || m_picture.SameData(o.m_picture));
}

void TrwPrintImage::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* o = dynamic_cast<const TrwPrintImage*>(&source);
    if (o != nullptr && !placementOnly) {
        m_transparent = o->m_transparent;
        m_stretch = o->m_stretch;
        m_picture.Assign(o->m_picture);
        m_pclData.Assign(o->m_pclData);
    }
}

TrwPrintPCLText::TrwPrintPCLText(TComponent* owner)
    : TrwPrintObject(owner)
{}

const TClassInfo& TrwPrintPCLText::StaticClassInfo()
{
    using C = TrwPrintPCLText;
    static const TClassInfo info(
            "TrwPrintPCLText",
            &TrwPrintObject::StaticClassInfo(),
            {
                    TProps<C>::Object("PCLFont", [](C& o) { return &o.PCLFont(); }),
                    StoredNever(TProps<C>::String(
                            "InitString",
                            [](const C& o) { return o.InitString(); },
                            [](C& o, const std::string& v) { o.SetInitString(v); })),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintPCLText::SameAs(const TrwPrintObject& other) const
{
    return SameBase(other)
           && m_pclFont.Data() == static_cast<const TrwPrintPCLText&>(other).m_pclFont.Data();
}

void TrwPrintPCLText::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* o = dynamic_cast<const TrwPrintPCLText*>(&source);
    if (o == nullptr) {
        return;
    }
    Text = o->Text;
    if (!placementOnly) {
        m_pclFont.Assign(o->m_pclFont);
    }
}

void TrwPrintPCLText::WritePlacementData(TStream& stream) const
{
    WriteTextPlacement(stream, *this, Text);
}

void TrwPrintPCLText::ReadPlacement(TStream& stream)
{
    Text = ReadTextPlacement(stream, *this);
}

void TrwPrintImage::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    ReadPlacement(page.PageData());
    const TSurfacePicture& graphic = m_picture.Graphic();
    if (graphic.Empty()) {
        return;
    }
    TSurfacePicture picture = graphic;
    picture.Transparent = m_transparent;
    // Stretch is kept for the archive; the picture always fills its placement.
    canvas.DrawPicture(page.ScaleRect(PlacementRect()), picture);
}

} // namespace dav
