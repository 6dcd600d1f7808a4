/*
 * Declares three print objects that draw plain graphics: a frame with a fill and selectable bound
 * lines, a corner-to-corner line, and a shape drawn as a rectangle, rounded rectangle or ellipse,
 * optionally squared. Each class overrides SameAs, AssignFrom and PaintTo from TrwPrintObject. The
 * fill colour is kept in the base object; each class holds only its own pen settings. Their
 * setters store values directly and call no change notification, unlike the font setters.
 */
#pragma once

// The drawn print objects without text: frames (a filled rectangle with bound lines), lines and
// shapes (rectangles, squares, rounded ones, ellipses and circles).

#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/TrwPrintObject.h"

namespace dav {

class TrwPrintFrame : public TrwPrintObject
{
public:
    // Sets the base fill colour to clNone.
    explicit TrwPrintFrame(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    uint8_t BoundLines() const { return m_boundLines; } // TrwColumnLine bits

    // Stores the bits as given; PaintTo draws one side for each of the left, right, top and bottom
    // bits set.
    void SetBoundLines(uint8_t value) { m_boundLines = value; }

    TColor BoundLinesColor() const { return m_boundLinesColor; }

    void SetBoundLinesColor(TColor value) { m_boundLinesColor = value; }

    int32_t BoundLinesWidth() const { return m_boundLinesWidth; }

    // The width is in page units and is scaled by the page's vertical scale only when painting.
    void SetBoundLinesWidth(int32_t value) { m_boundLinesWidth = value; }

    TPenStyle BoundLinesStyle() const { return m_boundLinesStyle; }

    void SetBoundLinesStyle(TPenStyle value) { m_boundLinesStyle = value; }

    bool SameAs(const TrwPrintObject& other) const override;
    // With placementOnly true, only the base part is copied and the bound-line settings stay as
    // they are.
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;

private:
    // Every side starts on, which matches the registered BoundLines default.
    uint8_t m_boundLines = kAllColumnLines;
    TColor m_boundLinesColor = clBlack;
    int32_t m_boundLinesWidth = 1;
    TPenStyle m_boundLinesStyle = TPenStyle::psSolid;
};

class TrwPrintLine : public TrwPrintObject
{
public:
    explicit TrwPrintLine(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TColor LineColor() const { return m_lineColor; }

    void SetLineColor(TColor value) { m_lineColor = value; }

    int32_t LineWidth() const { return m_lineWidth; }

    void SetLineWidth(int32_t value) { m_lineWidth = value; }

    TPenStyle LineStyle() const { return m_lineStyle; }

    void SetLineStyle(TPenStyle value) { m_lineStyle = value; }

    bool SameAs(const TrwPrintObject& other) const override;
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;

private:
    TColor m_lineColor = clBlack;
    // Painting never uses a pen narrower than 1 pixel, whatever this holds.
    int32_t m_lineWidth = 1;
    TPenStyle m_lineStyle = TPenStyle::psSolid;
};

class TrwPrintShape : public TrwPrintObject
{
public:
    // Sets the base fill colour to clWhite.
    explicit TrwPrintShape(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TColor BoundLinesColor() const { return m_boundLinesColor; }

    void SetBoundLinesColor(TColor value) { m_boundLinesColor = value; }

    int32_t BoundLinesWidth() const { return m_boundLinesWidth; }

    void SetBoundLinesWidth(int32_t value) { m_boundLinesWidth = value; }

    TPenStyle BoundLinesStyle() const { return m_boundLinesStyle; }

    void SetBoundLinesStyle(TPenStyle value) { m_boundLinesStyle = value; }

    TShapeType ShapeType() const { return m_shapeType; }

    void SetShapeType(TShapeType value) { m_shapeType = value; }

    bool SameAs(const TrwPrintObject& other) const override;
    void AssignFrom(const TrwPrintObject& source, bool placementOnly) override;
    void PaintTo(IDrawingSurface& canvas, TrwVirtualPage& page) override;

private:
    TColor m_boundLinesColor = clBlack;
    int32_t m_boundLinesWidth = 1;
    TPenStyle m_boundLinesStyle = TPenStyle::psSolid;
    // The square, rounded-square and circle types shrink the drawing box to a centred square.
    TShapeType m_shapeType = TShapeType::stRectangle;
};

} // namespace dav
