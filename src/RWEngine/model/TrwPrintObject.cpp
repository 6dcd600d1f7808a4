/*
 * Implements what all print objects share: the deferred Transparent flag, and the comparison and
 * copying the repository uses to keep each attribute combination once. It also holds the placement
 * entry format, which is the object's index plus 16-bit edges, and for texts a length and bytes.
 * ReadPlacement reads back what WritePlacement wrote. Every PaintTo must consume its placement
 * even when it draws nothing, so that PageData stays aligned on the next entry.
 */
#include "RWEngine/model/TrwPrintObject.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Stream.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <algorithm>

namespace dav {

TrwPrintObject::TrwPrintObject(TComponent* owner)
    : TComponent(owner)
{}

const TClassInfo& TrwPrintObject::StaticClassInfo()
{
    using C = TrwPrintObject;
    using P = TProps<C>;
    // Transparent is never stored because it is derived from Color; no factory is passed here,
    // unlike the concrete classes.
    static const TClassInfo info(
            "TrwPrintObject",
            &TComponent::StaticClassInfo(),
            {
                    P::Boolean("Compare", &C::Compare, &C::SetCompare, true),
                    P::Integer("LayerNumber", &C::LayerNumber, &C::SetLayerNumber, 0),
                    StoredNever(P::Boolean("Transparent", &C::GetTransparent, &C::SetTransparent)),
            });
    return info;
}

void TrwPrintObject::SetTransparent(bool value)
{
    // Noted while loading and applied by Loaded, so a stored true ends as clNone even when Color
    // is read afterwards.
    if (IsLoading()) {
        m_transparentPending = value;
        return;
    }
    if (value) {
        SetColor(clNone);
    } else if (GetTransparent()) {
        SetColor(clWhite);
    }
}

void TrwPrintObject::Loaded()
{
    if (m_transparentPending) {
        m_transparentPending = false;
        SetTransparent(true);
    }
}

bool TrwPrintObject::SameBase(const TrwPrintObject& other) const
{
    // Compares exact class identity, not inheritance, so subclasses may static_cast other in their
    // SameAs. Color is not compared here.
    return &ClassInfo() == &other.ClassInfo() && m_compare == other.m_compare
           && m_layerNumber == other.m_layerNumber;
}

bool TrwPrintObject::SameAs(const TrwPrintObject& other) const
{
    return SameBase(other);
}

void TrwPrintObject::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    Left = source.Left;
    Top = source.Top;
    Right = source.Right;
    Bottom = source.Bottom;
    if (!placementOnly) {
        m_compare = source.m_compare;
        m_layerNumber = source.m_layerNumber;
        // Goes through the virtual setter, so subclasses that override SetColor see the copy.
        SetColor(source.m_color);
    }
}

uint16_t TrwPrintObject::Index() const
{
    const TComponent* owner = Owner();
    // The result is 0 both when there is no owner and when this object is not among the owner's
    // children.
    if (owner == nullptr) {
        return 0;
    }
    for (size_t i = 0; i < owner->ComponentCount(); ++i) {
        if (owner->Components(i) == this) {
            return static_cast<uint16_t>(i);
        }
    }
    return 0;
}

void TrwPrintObject::WritePlacement(TStream& stream) const
{
    stream.WriteU16(Index());
    WritePlacementData(stream);
}

void TrwPrintObject::WritePlacementData(TStream& stream) const
{
    uint8_t bytes[8];
    const int32_t values[4] = {Left, Top, Right, Bottom};
    for (int i = 0; i < 4; ++i) {
        // Each value is cut to its low 16 bits and written low byte first. For example, Left -2
        // becomes 0xFFFE, is written as FE FF and reads back as -2. Values outside the int16 range
        // do not round-trip.
        const auto v = static_cast<uint16_t>(values[i]);
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    stream.WriteBuffer(bytes, sizeof(bytes));
}

void TrwPrintObject::ReadPlacement(TStream& stream)
{
    uint8_t bytes[8];
    stream.ReadBuffer(bytes, sizeof(bytes));
    TByteReader edges(bytes);
    Left = edges.I16();
    Top = edges.I16();
    Right = edges.I16();
    Bottom = edges.I16();
}

void WriteTextPlacement(TStream& stream, const TrwPrintObject& object, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 0xFFFF); // what an entry can hold
    uint8_t bytes[10];
    const int32_t values[5] = {
            object.Left, object.Top, object.Right, object.Bottom, static_cast<int32_t>(length)};
    for (int i = 0; i < 5; ++i) {
        const auto v = static_cast<uint16_t>(values[i]);
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    stream.WriteBuffer(bytes, sizeof(bytes));
    // Text past 65535 bytes is not written, so the length always matches the bytes that follow.
    stream.WriteBuffer(text.data(), static_cast<int64_t>(length));
}

std::string ReadTextPlacement(TStream& stream, TrwPrintObject& object)
{
    // This is a qualified call to the base reader. The text classes' ReadPlacement overrides call
    // this function, so a virtual call would recurse.
    object.TrwPrintObject::ReadPlacement(stream);
    const uint16_t length = stream.ReadU16();
    return stream.ReadBytes(length);
}

void TrwPrintObject::PaintTo(IDrawingSurface&, TrwVirtualPage& page)
{
    // Consumes the entry even though nothing is drawn.
    ReadPlacement(page.PageData());
}

void TrwPrintObject::PrintTo(TrwVirtualPage& page)
{
    // By default, printing draws on the page's canvas the same way the preview does.
    PaintTo(page.Canvas(), page);
}

} // namespace dav
