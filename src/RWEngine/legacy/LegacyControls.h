#pragma once

// The records of legacy archives: the archive header and the five display controls that a
// legacy page holds, with the properties the conversion uses. The further properties such a
// record may carry from its display control are read and ignored.

#include "QvClasses/Types.h"
#include "RWEngine/component/Persistent.h"
#include "RWEngine/component/TrwStrings.h"
#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/TrwFont.h"
#include "RWEngine/model/TrwPictureHolder.h"

#include <cstdint>
#include <string>

namespace dav {

class TrwReportArchiveHeader : public TComponent
{
public:
    explicit TrwReportArchiveHeader(TComponent* owner = nullptr)
        : TComponent(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TReportType ReportType = TReportType::rtUnknown;
    double Prepared = 0;
    int32_t PagesNum = 0;
    int32_t PixelsPerInch = 96;
};

class TrwLegacyBrush : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

class TrwLegacyPen : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void DefineProperties(TFiler& filer) override;

    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
};

// Size constraints of a display control: read and ignored.
class TrwLegacyConstraints : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void DefineProperties(TFiler& filer) override;
};

// What every legacy control has: bounds, layer, Compare.
class TrwLegacyControl : public TComponent
{
public:
    explicit TrwLegacyControl(TComponent* owner = nullptr)
        : TComponent(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void DefineProperties(TFiler& filer) override;

    TRect Bounds() const { return {Left, Top, Left + Width, Top + Height}; }

    // The record's dimensions; a text box sizes itself in the ones it lacks.
    void SetWidth(int32_t value)
    {
        Width = value;
        WidthRead = true;
    }

    void SetHeight(int32_t value)
    {
        Height = value;
        HeightRead = true;
    }

    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t LayerNumber = 0;
    bool Compare = true;
    TrwLegacyConstraints Constraints;
    // Which of Width and Height the record gave.
    bool WidthRead = false;
    bool HeightRead = false;
};

// Controls that may draw lines along some of their edges.
class TrwBoundLinesControl : public TrwLegacyControl
{
public:
    using TrwLegacyControl::TrwLegacyControl;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    uint8_t BoundLines = 0; // TrwColumnLine bits
    TColor BoundLinesColor = clBlack;
    int32_t BoundLinesWidth = 1;
    TPenStyle BoundLinesStyle = TPenStyle::psSolid;
};

// "TFrameLabel": a text box.
class TFrameLabel : public TrwBoundLinesControl
{
public:
    explicit TFrameLabel(TComponent* owner = nullptr)
        : TrwBoundLinesControl(owner)
    {}

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // A text box left to size itself takes the extent of its caption.
    void Loaded() override;

    std::string Caption;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TTextLayout Layout = TTextLayout::tlTop;
    TColor Color = clWhite;
    bool Transparent = false;
    bool WordWrap = false;
    TrwFont Font{this};
    TrwStrings DigitNet;
    bool Autosize = true;
};

// "TPCLLabel": a text box printed with a PCL soft font.
class TPCLLabel : public TFrameLabel
{
public:
    using TFrameLabel::TFrameLabel;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwPCLFile PCLFont;
};

// "TGraphicFrame": a rectangle with lines along some edges.
class TGraphicFrame : public TrwBoundLinesControl
{
public:
    explicit TGraphicFrame(TComponent* owner = nullptr);

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Transparent = true;
    TrwLegacyBrush Brush;
};

// "TExtShape": a shape drawn with a pen and a brush.
class TExtShape : public TrwLegacyControl
{
public:
    using TrwLegacyControl::TrwLegacyControl;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwLegacyBrush Brush;
    TrwLegacyPen Pen;
    TShapeType Shape = TShapeType::stRectangle;
};

// "TFrameImage": a picture, or PCL data.
class TFrameImage : public TrwBoundLinesControl
{
public:
    using TrwBoundLinesControl::TrwBoundLinesControl;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwPictureHolder Picture{this};
    bool Stretch = false;
    bool Transparent = false;
    TrwPCLFile PCLData;
};

// Registers the legacy classes (and the result model's) with the component reader.
void RegisterLegacyClasses();

} // namespace dav
