#pragma once

// TrwPrintText: a text object: alignment, layout, fill colour, font, word wrap and digit nets.
// Its placements carry the characters.

#include "RWEngine/component/TrwStrings.h"
#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwFont.h"
#include "RWEngine/model/TrwPrintObject.h"

#include <string>

namespace dav {

class TrwPrintText : public TrwPrintObject
{
public:
    explicit TrwPrintText(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TAlignment Alignment() const { return m_alignment; }

    void SetAlignment(TAlignment value) { m_alignment = value; }

    TTextLayout Layout() const { return m_layout; }

    void SetLayout(TTextLayout value) { m_layout = value; }

    TrwFont& Font() { return m_font; }

    const TrwFont& Font() const { return m_font; }

    bool WordWrap() const { return m_wordWrap; }

    void SetWordWrap(bool value) { m_wordWrap = value; }

    TrwStrings& DigitNet() { return m_digitNet; }

    const TrwStrings& DigitNet() const { return m_digitNet; }

    bool SameAs(const TrwPrintObject& other) const override;
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    void ReadPlacement(TStream& stream) override;
    // Draws the text with the text layout; the page's found text is shown inverted.
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;
    // What the text layout is asked to draw for the current placement at scale (no canvas).
    TrwTextDrawRequest DrawRequest(double scale) const;

    // The current placement's characters (8-bit, ANSI code page).
    std::string Text;

protected:
    void WritePlacementData(TStream& stream) const override;

private:
    TAlignment m_alignment = TAlignment::taLeftJustify;
    TTextLayout m_layout = TTextLayout::tlTop;
    TrwFont m_font{this};
    bool m_wordWrap = false;
    TrwStrings m_digitNet;
};

} // namespace dav
