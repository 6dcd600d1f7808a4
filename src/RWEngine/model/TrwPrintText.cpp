/*
 * Draws text placements. The object keeps alignment, layout, color, font, word wrap and digit net,
 * while each placement carries its rectangle and characters. PaintTo reads the placement and
 * builds a TrwTextDrawRequest scaled by the page's horizontal scale. It passes the request to
 * DrawLayoutText, then inverts the found text's rectangle when this placement is the one found.
 */
#include "RWEngine/model/TrwPrintText.h"

#include "QvClasses/DrawingSurface.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwVirtualPage.h"

namespace dav {

TrwPrintText::TrwPrintText(TComponent* owner)
    : TrwPrintObject(owner)
{
    // A qualified base call; inside a constructor a virtual call would reach the base setter
    // anyway.
    TrwPrintObject::SetColor(clWhite);
}

const TClassInfo& TrwPrintText::StaticClassInfo()
{
    using C = TrwPrintText;
    using P = TProps<C>;
    static const TClassInfo info(
            "TrwPrintText",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Enum("Alignment",
                            &C::Alignment,
                            &C::SetAlignment,
                            kAlignmentNames,
                            TAlignment::taLeftJustify),
                    P::Enum("Layout",
                            &C::Layout,
                            &C::SetLayout,
                            kTextLayoutNames,
                            TTextLayout::tlTop),
                    P::Color("Color", &C::Color, &C::SetColor, clWhite),
                    P::Object("Font", &C::Font),
                    P::Boolean("WordWrap", &C::WordWrap, &C::SetWordWrap),
                    P::Object("DigitNet", &C::DigitNet),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintText::SameAs(const TrwPrintObject& other) const
{
    if (!SameBase(other)) {
        return false;
    }
    // The cast is valid after SameBase's class check. Font attributes are compared one by one, and
    // the digit net by its text.
    const auto& text = static_cast<const TrwPrintText&>(other);
    const TrwFont& a = m_font;
    const TrwFont& b = text.m_font;
    return m_alignment == text.m_alignment && m_layout == text.m_layout && Color() == text.Color()
           && m_wordWrap == text.m_wordWrap && m_digitNet.Text() == text.m_digitNet.Text()
           && a.Charset() == b.Charset() && a.Color() == b.Color() && a.Height() == b.Height()
           && a.Name() == b.Name() && a.Pitch() == b.Pitch() && a.Size() == b.Size()
           && a.Style() == b.Style();
}

void TrwPrintText::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* text = dynamic_cast<const TrwPrintText*>(&source);
    if (text == nullptr) {
        return;
    }
    // Copied even when placementOnly is set, as the characters belong to the placement.
    Text = text->Text;
    if (!placementOnly) {
        m_alignment = text->m_alignment;
        m_layout = text->m_layout;
        SetColor(text->Color());
        m_font.Assign(text->m_font);
        m_wordWrap = text->m_wordWrap;
        m_digitNet.Lines() = text->m_digitNet.Lines();
    }
}

void TrwPrintText::WritePlacementData(TStream& stream) const
{
    WriteTextPlacement(stream, *this, Text);
}

void TrwPrintText::ReadPlacement(TStream& stream)
{
    Text = ReadTextPlacement(stream, *this);
}

TrwTextDrawRequest TrwPrintText::DrawRequest(double scale) const
{
    TrwTextDrawRequest request;
    request.Scale = scale;
    request.Text = Text;
    // The request points at this object's font, so it must not outlive the object.
    request.Font = &m_font;
    request.Color = Color();
    for (size_t i = 0; i < m_digitNet.Count(); ++i) {
        // Lines are joined with CRLF and no trailing break, so lines "1" and "2" give "1\r\n2"; an
        // empty digit net leaves the field empty.
        if (i > 0) {
            request.DigitNet += "\r\n";
        }
        request.DigitNet += m_digitNet.Lines()[i];
    }
    request.WordWrap = m_wordWrap;
    request.Alignment = static_cast<int32_t>(m_alignment);
    request.Layout = static_cast<int32_t>(m_layout);
    request.Rect = PlacementRect();
    return request;
}

void TrwPrintText::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    // Taken before reading, so it identifies this placement entry; FoundText.Position is compared
    // against it below.
    const int64_t position = page.PageData().GetPosition();
    ReadPlacement(page.PageData());
    TrwTextDrawRequest request = DrawRequest(page.ScaleX());
    request.Canvas = &canvas;
    DrawLayoutText(request);
    if (page.FoundText.Position == position) {
        // The found text's rectangle is in page units and is scaled the same way as the placement.
        canvas.InvertRect(page.ScaleRect(page.FoundText.Rect));
    }
}

} // namespace dav
