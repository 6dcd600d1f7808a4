/*
 * Draws image and PCL text placements. An image holds either a stored picture or PCL data. PaintTo
 * reads the placement from the page's PageData, then either plays the PCL data or draws the stored
 * picture. The PCL data is rendered once at 600 dpi and kept in the picture holder, and
 * m_pclRendered marks that the holder's decoded picture is that rendering. A PCL text object
 * renders each distinct text with its soft font and keeps the latest ten renderings in
 * TrwPCLTextImages. Both replace the Right and Bottom they read with the rendering's size, scaled
 * from 600 dpi to the page's pixels per inch.
 */
#include "RWEngine/model/TrwPrintImage.h"

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"
#include "RWEngine/pcl/TrwPCLTextRendering.h"
#include "platform/gdi/SurfaceFactory.h"

#include <memory>

namespace dav {

namespace {

// Stored-when predicate: Picture and Stretch are written only for images whose PCL data is empty.
bool HasNoPCLData(const TPersistent& object)
{
    return static_cast<const TrwPrintImage&>(object).PCLData().Data().empty();
}

// start + rnd(length) for the edge of a placement sized by its PCL rendering; the archive's
// PixelsPerInch may be anything, so the edge is held within the coordinate limits.
int32_t EdgeFrom(int32_t start, double length)
{
    return ClampCoordinate(start + Round64(length));
}

} // namespace

TrwPrintImage::TrwPrintImage(TComponent* owner)
    : TrwPrintObject(owner)
{}

const TClassInfo& TrwPrintImage::StaticClassInfo()
{
    using C = TrwPrintImage;
    using P = TProps<C>;
    // Transparent is stored here with default false, unlike the base, because images keep it in
    // m_transparent rather than deriving it from Color.
    static const TClassInfo info(
            "TrwPrintImage",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Boolean("Transparent", &C::GetTransparent, &C::SetTransparent, false),
                    StoredWhen(P::Object("Picture", &C::Picture), &HasNoPCLData),
                    P::Object("PCLData", &C::PCLData),
                    StoredWhen(
                            P::Boolean("Stretch", &C::Stretch, &C::SetStretch, true),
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
    // SameBase has matched the exact class, so the static_cast holds. The picture is compared only
    // when there is no PCL data; Stretch and MacroNumber take no part in equality.
    return m_transparent == o.m_transparent && m_pclData.Data() == o.m_pclData.Data()
           && (!m_pclData.Data().empty() || m_picture.SameData(o.m_picture));
}

void TrwPrintImage::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    // The source may be another print object class; then only the placement and base attributes
    // are copied.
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
    using P = TProps<C>;
    static const TClassInfo info(
            "TrwPrintPCLText",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Object("PCLFont", &C::PCLFont),
                    StoredNever(P::String("InitString", &C::InitString, &C::SetInitString)),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintPCLText::SameAs(const TrwPrintObject& other) const
{
    // The cast follows SameBase's class check; only the font bytes are compared, not Text, which
    // belongs to the placement.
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
    // Text is part of the placement, so it is copied even when placementOnly is set.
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

TMetafilePtr TrwPrintImage::PCLRendering()
{
    const auto& decoded = m_picture.Decoded();
    // Reused only while the holder still has a decoded metafile that this image produced; once
    // PaintTo releases it for the stored picture, the next call renders again.
    if (m_pclRendered && decoded && decoded->Metafile) {
        return decoded->Metafile;
    }
    TMemoryStream stream;
    stream.WriteBytes(m_pclData.Data());
    TrwPCLCanvas pcl(gdi::SurfaceFactory());
    TMetafile metafile; // 0 x 0: the PCL page sets the size
    // Rendered at 600 dpi from origin 0,0; the metafile's width and height come from the PCL page.
    pcl.PaintToMetafile(stream, metafile, 600, {0, 0});
    TSurfacePicture picture;
    picture.Kind = TPictureKind::pkMetafile;
    picture.Metafile = std::make_shared<const TMetafile>(std::move(metafile));
    // The rendering replaces the holder's decoded picture, so m_pclRendered must be set together
    // with it.
    m_picture.SetDecoded(picture);
    m_pclRendered = true;
    return picture.Metafile;
}

void TrwPrintImage::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    ReadPlacement(page.PageData());
    // True when the holder's decoded picture is a PCL rendering rather than the stored picture.
    const bool pclDecoded = m_pclRendered && m_picture.IsDecoded();
    if (!m_pclData.Data().empty()) {
        const bool hasGraphic = !pclDecoded && !m_picture.Empty() && !m_picture.Graphic().Empty();
        // Version 2 archives always use the PCL data; older ones use it only when there is no
        // stored graphic and otherwise fall through to draw the picture. hasGraphic is false
        // whenever the holder holds a rendering.
        if (page.Header().Version >= 2 || !hasGraphic) {
            const TMetafilePtr metafile = PCLRendering();
            // Example: a 96 ppi page gives k = 0.16, so a rendering 5100 units wide spans 816 page
            // units and Right becomes Left + 816.
            const double k = page.PagePixelsPerInch() / 600.0;
            Right = EdgeFrom(Left, metafile->Width * k);
            Bottom = EdgeFrom(Top, metafile->Height * k);
            const TRect r = page.ScaleRect(PlacementRect());
            // The scale divides by the metafile width, so a zero-width rendering draws nothing but
            // still sets the placement.
            if (metafile->Width >= 1) {
                canvas.PlayMetafile(
                        *metafile,
                        {r.Left, r.Top},
                        (static_cast<double>(r.Right) - r.Left) / metafile->Width);
            }
            return;
        }
    }
    // Dropping the rendering and clearing the flag keep the holder and m_pclRendered in step
    // before the stored picture is drawn.
    if (pclDecoded) {
        m_picture.ReleaseDecoded(); // a rendering of the PCL data is no picture
        m_pclRendered = false;
    }
    const TSurfacePicture& graphic = m_picture.Graphic();
    if (graphic.Empty()) {
        return;
    }
    TSurfacePicture picture = graphic;
    picture.Transparent = m_transparent;
    // Stretch is kept for the archive; the picture always fills its placement.
    canvas.DrawPicture(page.ScaleRect(PlacementRect()), picture);
}

const TrwPCLTextImage* TrwPCLTextImages::Find(const std::string& text) const
{
    // Linear search by exact text over at most kCapacity items.
    for (const TrwPCLTextImage& item : m_items) {
        if (item.Text == text) {
            return &item;
        }
    }
    return nullptr;
}

TrwPCLTextImage& TrwPCLTextImages::Add(std::string text)
{
    // Eviction is first in, first out: a found item is not moved, so the earliest added goes
    // first. The new item has no metafile and zero size until the caller fills it.
    if (m_items.size() >= kCapacity) {
        m_items.pop_front();
    }
    m_items.push_back({std::move(text), nullptr, 0, 0});
    return m_items.back();
}

void TrwPrintPCLText::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    ReadPlacement(page.PageData());
    // The placement has already been read, so PageData stays at the next entry even when nothing
    // is drawn.
    if (Text.empty() || m_pclFont.Data().empty()) {
        return;
    }
    TMetafilePtr metafile;
    if (const TrwPCLTextImage* cached = m_images.Find(Text)) {
        // The cached size is in page units of the page that first rendered this text and is reused
        // without rescaling.
        metafile = cached->Metafile;
        Right = EdgeFrom(Left, cached->Width);
        Bottom = EdgeFrom(Top, cached->Height);
    } else {
        // Rendered before it is added: a text that fails to render must not stay cached empty.
        TMetafile rendering = RenderPCLText(gdi::SurfaceFactory(), m_pclFont.Data(), Text);
        TrwPCLTextImage& item = m_images.Add(Text);
        const double k = page.PagePixelsPerInch() / 600.0;
        Right = EdgeFrom(Left, rendering.Width * k);
        Bottom = EdgeFrom(Top, rendering.Height * k);
        item.Metafile = std::make_shared<const TMetafile>(std::move(rendering));
        // Stored as the clamped Right - Left, so a later hit yields the same edges without the
        // scale. Example: Left 100 and Right 916 store a Width of 816.
        item.Width = EdgeFrom(Right, -static_cast<double>(Left));
        item.Height = EdgeFrom(Bottom, -static_cast<double>(Top));
        metafile = item.Metafile;
    }
    // Unlike the image, the metafile is stretched over the whole scaled placement.
    canvas.StretchMetafile(*metafile, page.ScaleRect(PlacementRect()));
}

} // namespace dav
