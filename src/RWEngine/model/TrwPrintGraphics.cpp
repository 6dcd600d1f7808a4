#include "RWEngine/model/TrwPrintGraphics.h"

#include "RWEngine/model/PropertyHelpers.h"

namespace dav {

TrwPrintFrame::TrwPrintFrame(TComponent* owner)
    : TrwPrintObject(owner)
{
    TrwPrintObject::SetColor(clNone);
}

const TClassInfo& TrwPrintFrame::StaticClassInfo()
{
    using C = TrwPrintFrame;
    static const TClassInfo info(
            "TrwPrintFrame",
            &TrwPrintObject::StaticClassInfo(),
            {
                    props::Color<C>(
                            "Color",
                            [](const C& o) { return o.Color(); },
                            [](C& o, TColor v) { o.SetColor(v); },
                            clNone),
                    props::SetOf<C>(
                            "BoundLines",
                            kColumnLineNames,
                            [](const C& o) { return o.BoundLines(); },
                            [](C& o, uint32_t v) { o.SetBoundLines(static_cast<uint8_t>(v)); },
                            kAllColumnLines),
                    props::Color<C>(
                            "BoundLinesColor",
                            [](const C& o) { return o.BoundLinesColor(); },
                            [](C& o, TColor v) { o.SetBoundLinesColor(v); },
                            clBlack),
                    props::Int<C>(
                            "BoundLinesWidth",
                            [](const C& o) { return o.BoundLinesWidth(); },
                            [](C& o, int32_t v) { o.SetBoundLinesWidth(v); },
                            1),
                    props::Enum<C, TPenStyle>(
                            "BoundLinesStyle",
                            kPenStyleNames,
                            [](const C& o) { return o.BoundLinesStyle(); },
                            [](C& o, TPenStyle v) { o.SetBoundLinesStyle(v); },
                            TPenStyle::psSolid),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintFrame::SameAs(const TrwPrintObject& other) const
{
    if (!SameBase(other)) {
        return false;
    }
    const auto& o = static_cast<const TrwPrintFrame&>(other);
    return Color() == o.Color() && m_boundLines == o.m_boundLines
           && m_boundLinesColor == o.m_boundLinesColor && m_boundLinesWidth == o.m_boundLinesWidth
           && m_boundLinesStyle == o.m_boundLinesStyle;
}

void TrwPrintFrame::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* o = dynamic_cast<const TrwPrintFrame*>(&source);
    if (o != nullptr && !placementOnly) {
        m_boundLinesWidth = o->m_boundLinesWidth;
        m_boundLinesColor = o->m_boundLinesColor;
        m_boundLinesStyle = o->m_boundLinesStyle;
        m_boundLines = o->m_boundLines;
        SetColor(o->Color());
    }
}

TrwPrintLine::TrwPrintLine(TComponent* owner)
    : TrwPrintObject(owner)
{
    TrwPrintObject::SetColor(clNone);
}

const TClassInfo& TrwPrintLine::StaticClassInfo()
{
    using C = TrwPrintLine;
    static const TClassInfo info(
            "TrwPrintLine",
            &TrwPrintObject::StaticClassInfo(),
            {
                    props::Color<C>(
                            "LineColor",
                            [](const C& o) { return o.LineColor(); },
                            [](C& o, TColor v) { o.SetLineColor(v); },
                            clBlack),
                    props::Int<C>(
                            "LineWidth",
                            [](const C& o) { return o.LineWidth(); },
                            [](C& o, int32_t v) { o.SetLineWidth(v); },
                            1),
                    props::Enum<C, TPenStyle>(
                            "LineStyle",
                            kPenStyleNames,
                            [](const C& o) { return o.LineStyle(); },
                            [](C& o, TPenStyle v) { o.SetLineStyle(v); },
                            TPenStyle::psSolid),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintLine::SameAs(const TrwPrintObject& other) const
{
    if (!SameBase(other)) {
        return false;
    }
    const auto& o = static_cast<const TrwPrintLine&>(other);
    return m_lineColor == o.m_lineColor && m_lineWidth == o.m_lineWidth
           && m_lineStyle == o.m_lineStyle;
}

void TrwPrintLine::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* o = dynamic_cast<const TrwPrintLine*>(&source);
    if (o != nullptr && !placementOnly) {
        m_lineWidth = o->m_lineWidth;
        m_lineColor = o->m_lineColor;
        m_lineStyle = o->m_lineStyle;
    }
}

TrwPrintShape::TrwPrintShape(TComponent* owner)
    : TrwPrintObject(owner)
{
    TrwPrintObject::SetColor(clWhite);
}

const TClassInfo& TrwPrintShape::StaticClassInfo()
{
    using C = TrwPrintShape;
    static const TClassInfo info(
            "TrwPrintShape",
            &TrwPrintObject::StaticClassInfo(),
            {
                    props::Color<C>(
                            "Color",
                            [](const C& o) { return o.Color(); },
                            [](C& o, TColor v) { o.SetColor(v); },
                            clWhite),
                    props::Color<C>(
                            "BoundLinesColor",
                            [](const C& o) { return o.BoundLinesColor(); },
                            [](C& o, TColor v) { o.SetBoundLinesColor(v); },
                            clBlack),
                    props::Int<C>(
                            "BoundLinesWidth",
                            [](const C& o) { return o.BoundLinesWidth(); },
                            [](C& o, int32_t v) { o.SetBoundLinesWidth(v); },
                            1),
                    props::Enum<C, TPenStyle>(
                            "BoundLinesStyle",
                            kPenStyleNames,
                            [](const C& o) { return o.BoundLinesStyle(); },
                            [](C& o, TPenStyle v) { o.SetBoundLinesStyle(v); },
                            TPenStyle::psSolid),
                    props::Enum<C, TShapeType>(
                            "ShapeType",
                            kShapeTypeNames,
                            [](const C& o) { return o.ShapeType(); },
                            [](C& o, TShapeType v) { o.SetShapeType(v); },
                            TShapeType::stRectangle),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintShape::SameAs(const TrwPrintObject& other) const
{
    if (!SameBase(other)) {
        return false;
    }
    const auto& o = static_cast<const TrwPrintShape&>(other);
    return Color() == o.Color() && m_boundLinesColor == o.m_boundLinesColor
           && m_boundLinesWidth == o.m_boundLinesWidth && m_boundLinesStyle == o.m_boundLinesStyle
           && m_shapeType == o.m_shapeType;
}

void TrwPrintShape::AssignFrom(const TrwPrintObject& source, bool placementOnly)
{
    TrwPrintObject::AssignFrom(source, placementOnly);
    const auto* o = dynamic_cast<const TrwPrintShape*>(&source);
    if (o != nullptr && !placementOnly) {
        m_boundLinesWidth = o->m_boundLinesWidth;
        m_boundLinesColor = o->m_boundLinesColor;
        SetColor(o->Color());
        m_boundLinesStyle = o->m_boundLinesStyle;
        m_shapeType = o->m_shapeType;
    }
}

} // namespace dav
