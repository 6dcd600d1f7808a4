/*
 * Paints frames, lines and shapes onto a drawing surface and registers their properties with the
 * same defaults that the members start with. Each PaintTo first calls ReadPlacement with the page
 * data, scales the placement rectangle to device units, and scales the pen width by the page's
 * vertical scale through ScaledPenWidth. SameAs compares the base part through SameBase, then the
 * class's own fields. AssignFrom copies the base part first and copies the class's own fields only
 * when placementOnly is false and the source is of the same class.
 */
#include "RWEngine/model/TrwPrintGraphics.h"

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <algorithm>

namespace dav {

TrwPrintFrame::TrwPrintFrame(TComponent* owner)
    : TrwPrintObject(owner)
{
    // Starts Color at clNone, which is the default registered for the Color property below.
    TrwPrintObject::SetColor(clNone);
}

const TClassInfo& TrwPrintFrame::StaticClassInfo()
{
    using C = TrwPrintFrame;
    using P = TProps<C>;
    // Each default here equals the member's initial value in the header, so an untouched frame
    // matches its registered defaults.
    static const TClassInfo info(
            "TrwPrintFrame",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Color("Color", &C::Color, &C::SetColor, clNone),
                    P::Set("BoundLines",
                           &C::BoundLines,
                           &C::SetBoundLines,
                           kColumnLineNames,
                           kAllColumnLines),
                    P::Color(
                            "BoundLinesColor",
                            &C::BoundLinesColor,
                            &C::SetBoundLinesColor,
                            clBlack),
                    P::Integer("BoundLinesWidth", &C::BoundLinesWidth, &C::SetBoundLinesWidth, 1),
                    P::Enum("BoundLinesStyle",
                            &C::BoundLinesStyle,
                            &C::SetBoundLinesStyle,
                            kPenStyleNames,
                            TPenStyle::psSolid),
            },
            &CreateInstance<C>);
    return info;
}

bool TrwPrintFrame::SameAs(const TrwPrintObject& other) const
{
    // The static_cast below is only sound if SameBase has already rejected objects of another
    // class.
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
    // The base part is copied even when the source is another kind of print object; only the
    // frame's own fields depend on the cast and the flag.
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
    // A line starts with Color at clNone; drawing uses LineColor instead.
    TrwPrintObject::SetColor(clNone);
}

const TClassInfo& TrwPrintLine::StaticClassInfo()
{
    using C = TrwPrintLine;
    using P = TProps<C>;
    // Registers only the pen properties; the line's base Color is not re-registered here.
    static const TClassInfo info(
            "TrwPrintLine",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Color("LineColor", &C::LineColor, &C::SetLineColor, clBlack),
                    P::Integer("LineWidth", &C::LineWidth, &C::SetLineWidth, 1),
                    P::Enum("LineStyle",
                            &C::LineStyle,
                            &C::SetLineStyle,
                            kPenStyleNames,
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
    // Compares only the pen, since painting uses no other own field.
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
    // A shape starts with a white fill, which matches the registered Color default of clWhite.
    TrwPrintObject::SetColor(clWhite);
}

const TClassInfo& TrwPrintShape::StaticClassInfo()
{
    using C = TrwPrintShape;
    using P = TProps<C>;
    static const TClassInfo info(
            "TrwPrintShape",
            &TrwPrintObject::StaticClassInfo(),
            {
                    P::Color("Color", &C::Color, &C::SetColor, clWhite),
                    P::Color(
                            "BoundLinesColor",
                            &C::BoundLinesColor,
                            &C::SetBoundLinesColor,
                            clBlack),
                    P::Integer("BoundLinesWidth", &C::BoundLinesWidth, &C::SetBoundLinesWidth, 1),
                    P::Enum("BoundLinesStyle",
                            &C::BoundLinesStyle,
                            &C::SetBoundLinesStyle,
                            kPenStyleNames,
                            TPenStyle::psSolid),
                    P::Enum("ShapeType",
                            &C::ShapeType,
                            &C::SetShapeType,
                            kShapeTypeNames,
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
    // Unlike the frame, a shape has no BoundLines bits to compare; its outline is always drawn.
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

namespace {

// Pen widths in device pixels are kept within what any page can show.
constexpr double kMaxPenWidth = 100000;

int32_t ScaledPenWidth(int32_t width, double scale)
{
    // Clamping before rounding turns a negative width into 0 and keeps a huge one within int32.
    // Width 1 at a scale of 4.17 gives 4.
    return Round(std::clamp(width * scale, 0.0, kMaxPenWidth));
}

} // namespace

void TrwPrintFrame::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    // The placement must be read from the page data before PlacementRect is used.
    ReadPlacement(page.PageData());
    const TRect r = page.ScaleRect(PlacementRect());
    // A transparent frame skips the fill but can still draw its bound lines.
    if (!GetTransparent()) {
        canvas.SetSolidBrush(Color());
        canvas.FillRect(r);
    }
    // With no line bits set, the frame is just the fill.
    if (m_boundLines == 0) {
        return;
    }
    int32_t width = ScaledPenWidth(m_boundLinesWidth, page.ScaleY());
    // Only non-solid pens are narrowed; a width of 0 stays 0.
    if (m_boundLinesStyle != TPenStyle::psSolid && width != 0) {
        width = 1; // only solid pens are drawn wide
    }
    canvas.SetPen({m_boundLinesColor, width, m_boundLinesStyle, TPenMode::pmCopy});
    // The outline lies inside the rectangle.
    const int32_t x1 = r.Left + width / 2;
    const int32_t y1 = r.Top + width / 2;
    const int32_t x2 = x1 + (r.Right - r.Left) - width - (width == 0 ? 1 : 0);
    const int32_t y2 = y1 + (r.Bottom - r.Top) - width - (width == 0 ? 1 : 0);
    auto line = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
        canvas.MoveTo(xa, ya);
        canvas.LineTo(xb, yb);
    };
    // Each side is drawn only when its bit is set, so any mix of the four sides can appear.
    if ((m_boundLines & rclLeft) != 0) {
        line(x1, y1, x1, y2);
    }
    if ((m_boundLines & rclRight) != 0) {
        line(x2, y1, x2, y2);
    }
    if ((m_boundLines & rclTop) != 0) {
        line(x1, y1, x2, y1);
    }
    if ((m_boundLines & rclBottom) != 0) {
        line(x1, y2, x2, y2);
    }
}

void TrwPrintLine::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    ReadPlacement(page.PageData());
    const TRect r = page.ScaleRect(PlacementRect());
    // A line is never thinner than 1 pixel, even when the scaled width rounds to 0.
    const int32_t width = std::max(ScaledPenWidth(m_lineWidth, page.ScaleY()), 1);
    canvas.SetPen({m_lineColor, width, m_lineStyle, TPenMode::pmCopy});
    // The line runs corner to corner of the placement rectangle; a rectangle with Top equal to
    // Bottom gives a horizontal line.
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Right, r.Bottom);
}

void TrwPrintShape::PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page)
{
    ReadPlacement(page.PageData());
    const TRect r = page.ScaleRect(PlacementRect());
    const int32_t pen = ScaledPenWidth(m_boundLinesWidth, page.ScaleY());
    canvas.SetPen({m_boundLinesColor, pen, m_boundLinesStyle, TPenMode::pmCopy});
    // A clear brush leaves the interior unpainted while the outline is still stroked.
    if (GetTransparent()) {
        canvas.SetBrush({clWhite, TBrushStyle::bsClear, {}});
    } else {
        canvas.SetSolidBrush(Color());
    }
    // Same inset as the frame, but the size gains one pixel. For r = (0, 0, 100, 60) with pen 4: x
    // = 2, y = 2, w = 97, h = 57. With pen 0, w is exactly the rectangle width.
    int32_t x = r.Left + pen / 2;
    int32_t y = r.Top + pen / 2;
    int32_t w = (r.Right - r.Left) - pen + 1 - (pen == 0 ? 1 : 0);
    int32_t h = (r.Bottom - r.Top) - pen + 1 - (pen == 0 ? 1 : 0);
    // s is taken before squaring and also sets the corner radius. With w = 97 and h = 57, s = 57
    // and a square kind moves x right by 20.
    const int32_t s = std::min(w, h);
    const bool square = m_shapeType == TShapeType::stSquare
                        || m_shapeType == TShapeType::stRoundSquare
                        || m_shapeType == TShapeType::stCircle;
    if (square) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = s;
        h = s;
    }
    const TRect box{x, y, x + w, y + h};
    // A shape type outside these six cases draws nothing.
    switch (m_shapeType) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        canvas.Rectangle(box);
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        // The corner radius is a quarter of the shorter side: 57 gives 14.
        canvas.RoundRect(box, s / 4, s / 4);
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        canvas.Ellipse(box);
        break;
    }
}

} // namespace dav
