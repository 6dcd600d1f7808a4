#pragma once

// TrwPrintObject: the base of the print objects of a repository. An object holds the attributes
// many placements share; one placement (its rectangle, and for texts its characters) is read into
// the object's per-placement fields from a page's PageData just before it is processed.
//
// A placement entry in PageData: the object's 16-bit index among the repository's children, then
// Left, Top, Right, Bottom as signed 16-bit values, then for texts a 16-bit length and the bytes.

#include "QvClasses/Types.h"
#include "RWEngine/component/Persistent.h"

#include <cstdint>

namespace dav {

class IDrawingSurface;
class TStream;
class TrwVirtualPage;

class TrwPrintObject : public TComponent
{
public:
    explicit TrwPrintObject(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Compare() const { return m_compare; }

    void SetCompare(bool value) { m_compare = value; }

    uint8_t LayerNumber() const { return m_layerNumber; }

    void SetLayerNumber(uint8_t value) { m_layerNumber = value; }

    TColor Color() const { return m_color; }

    virtual void SetColor(TColor value) { m_color = value; }

    // Transparent = (Color = clNone); while a record is read it is only noted (TransparentPending)
    // and applied by Loaded.
    virtual bool GetTransparent() const { return m_color == clNone; }

    virtual void SetTransparent(bool value);

    bool TransparentPending() const { return m_transparentPending; }

    bool Visible() const { return m_visible; }

    void SetVisible(bool value) { m_visible = value; }

    bool PlacedOnPage() const { return m_placedOnPage; }

    void SetPlacedOnPage(bool value) { m_placedOnPage = value; }

    // Equal shared attributes: the repository keeps each combination once.
    virtual bool SameAs(const TrwPrintObject& other) const;
    // Copies the placement and, unless placementOnly, the shared attributes.
    virtual void AssignFrom(const TrwPrintObject& source, bool placementOnly);

    // Position among the repository's children (the index written into placements).
    uint16_t Index() const;
    // Writes the index and the current placement.
    void WritePlacement(TStream& stream) const;
    // Reads the placement fields that follow the index.
    virtual void ReadPlacement(TStream& stream);

    // Reads the placement from the page's PageData at its position (just after the index), then
    // draws it at the page's scale. The base draws nothing.
    virtual void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page);
    // Prints one placement on the page's canvas (the printer's, set up by the printer page).
    virtual void PrintTo(TrwVirtualPage& page);

    void Loaded() override;

    // The current placement's rectangle in page units; right and bottom exclusive.
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    TRect PlacementRect() const { return {Left, Top, Right, Bottom}; }

    void SetPlacementRect(const TRect& r)
    {
        Left = r.Left;
        Top = r.Top;
        Right = r.Right;
        Bottom = r.Bottom;
    }

protected:
    virtual void WritePlacementData(TStream& stream) const;
    bool SameBase(const TrwPrintObject& other) const;

private:
    bool m_compare = true;
    uint8_t m_layerNumber = 0;
    TColor m_color = clWhite;
    bool m_visible = true;
    bool m_transparentPending = false;
    bool m_placedOnPage = false;
};

// Placement entries of objects that carry text: the rectangle, then the text.
void WriteTextPlacement(TStream& stream, const TrwPrintObject& object, const std::string& text);
std::string ReadTextPlacement(TStream& stream, TrwPrintObject& object);

} // namespace dav
