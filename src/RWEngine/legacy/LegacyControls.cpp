#include "RWEngine/legacy/LegacyControls.h"

#include "QvClasses/Rounding.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/Reader.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/PropertyHelpers.h"

#include <algorithm>
#include <cstdlib>

namespace dav {

namespace {

constexpr std::string_view kBrushStyleNames[] = {
        "bsSolid",
        "bsClear",
        "bsHorizontal",
        "bsVertical",
        "bsFDiagonal",
        "bsBDiagonal",
        "bsCross",
        "bsDiagCross"};

// Published properties of the display controls that have no meaning in a result.
constexpr std::string_view kIgnoredControlProperties[] = {
        "Align",          "Anchors",        "BiDiMode",    "Center",         "Cursor",
        "DragCursor",     "DragKind",       "DragMode",    "Enabled",        "FocusControl",
        "HelpContext",    "HelpKeyword",    "HelpType",    "Hint",           "IncrementalDisplay",
        "ParentBiDiMode", "ParentColor",    "ParentFont",  "ParentShowHint", "PopupMenu",
        "Proportional",   "ShowAccelChar",  "ShowCorners", "ShowHint",       "Visible",
        "OnClick",        "OnContextPopup", "OnDblClick",  "OnDragDrop",     "OnDragOver",
        "OnEndDock",      "OnEndDrag",      "OnMouseDown", "OnMouseEnter",   "OnMouseLeave",
        "OnMouseMove",    "OnMouseUp",      "OnProgress",  "OnStartDock",    "OnStartDrag"};

constexpr std::string_view kIgnoredPenProperties[] = {"Mode"};
constexpr std::string_view kIgnoredConstraints[] = {
        "MaxHeight", "MaxWidth", "MinHeight", "MinWidth"};

template <size_t N>
void IgnoreProperties(TFiler& filer, const std::string_view (&names)[N])
{
    for (const std::string_view name : names) {
        filer.DefineProperty(
                name, [](TReader& reader) { reader.SkipValue(); }, {}, false);
    }
}

template <class C>
TPropInfo BoundsProperty(std::string_view name, int32_t TrwLegacyControl::*field)
{
    return props::Int<C>(
            name,
            [field](const C& c) { return c.*field; },
            [field, name](C& c, int32_t v) {
                c.*field = v;
                if (name == "Width") {
                    c.WidthRead = true;
                } else if (name == "Height") {
                    c.HeightRead = true;
                }
            });
}

} // namespace

// ---- header ------------------------------------------------------------------------------------

const TClassInfo& TrwReportArchiveHeader::StaticClassInfo()
{
    using C = TrwReportArchiveHeader;
    TPropInfo prepared;
    prepared.Name = "Prepared";
    prepared.Kind = TPropKind::DateTime;
    prepared.GetFloat = [](const TPersistent& o) {
        return static_cast<const C&>(o).Prepared;
    };
    prepared.SetFloat = [](TPersistent& o, double v) {
        static_cast<C&>(o).Prepared = v;
    };
    static const TClassInfo info(
            "TrwReportArchiveHeader",
            &TComponent::StaticClassInfo(),
            {
                    props::Enum<C, TReportType>(
                            "ReportType",
                            kReportTypeNames,
                            [](const C& o) { return o.ReportType; },
                            [](C& o, TReportType v) { o.ReportType = v; }),
                    prepared,
                    props::Int<C>(
                            "PagesNum",
                            [](const C& o) { return o.PagesNum; },
                            [](C& o, int32_t v) { o.PagesNum = v; }),
                    props::Int<C>(
                            "PixelsPerInch",
                            [](const C& o) { return o.PixelsPerInch; },
                            [](C& o, int32_t v) { o.PixelsPerInch = v; }),
            },
            &CreateInstance<C>);
    return info;
}

// ---- brush, pen, constraints -------------------------------------------------------------------

const TClassInfo& TrwLegacyBrush::StaticClassInfo()
{
    using C = TrwLegacyBrush;
    static const TClassInfo info(
            "TBrush",
            &TPersistent::StaticClassInfo(),
            {
                    props::Color<C>(
                            "Color",
                            [](const C& o) { return o.Color; },
                            [](C& o, TColor v) { o.Color = v; }),
                    props::Enum<C, TBrushStyle>(
                            "Style",
                            kBrushStyleNames,
                            [](const C& o) { return o.Style; },
                            [](C& o, TBrushStyle v) { o.Style = v; }),
            });
    return info;
}

const TClassInfo& TrwLegacyPen::StaticClassInfo()
{
    using C = TrwLegacyPen;
    static const TClassInfo info(
            "TPen",
            &TPersistent::StaticClassInfo(),
            {
                    props::Color<C>(
                            "Color",
                            [](const C& o) { return o.Color; },
                            [](C& o, TColor v) { o.Color = v; }),
                    props::Int<C>(
                            "Width",
                            [](const C& o) { return o.Width; },
                            [](C& o, int32_t v) { o.Width = v; }),
                    props::Enum<C, TPenStyle>(
                            "Style",
                            kPenStyleNames,
                            [](const C& o) { return o.Style; },
                            [](C& o, TPenStyle v) { o.Style = v; }),
            });
    return info;
}

void TrwLegacyPen::DefineProperties(TFiler& filer)
{
    IgnoreProperties(filer, kIgnoredPenProperties);
}

const TClassInfo& TrwLegacyConstraints::StaticClassInfo()
{
    static const TClassInfo info("TSizeConstraints", &TPersistent::StaticClassInfo(), {});
    return info;
}

void TrwLegacyConstraints::DefineProperties(TFiler& filer)
{
    IgnoreProperties(filer, kIgnoredConstraints);
}

// ---- controls ----------------------------------------------------------------------------------

const TClassInfo& TrwLegacyControl::StaticClassInfo()
{
    using C = TrwLegacyControl;
    static const TClassInfo info(
            "TrwLegacyControl",
            &TComponent::StaticClassInfo(),
            {
                    BoundsProperty<C>("Left", &C::Left),
                    BoundsProperty<C>("Top", &C::Top),
                    BoundsProperty<C>("Width", &C::Width),
                    BoundsProperty<C>("Height", &C::Height),
                    props::Int<C>(
                            "LayerNumber",
                            [](const C& o) { return o.LayerNumber; },
                            [](C& o, int32_t v) { o.LayerNumber = static_cast<uint8_t>(v); }),
                    props::Bool<C>(
                            "Compare",
                            [](const C& o) { return o.Compare; },
                            [](C& o, bool v) { o.Compare = v; }),
                    TProps<C>::Object("Constraints", [](C& o) { return &o.Constraints; }),
            });
    return info;
}

void TrwLegacyControl::DefineProperties(TFiler& filer)
{
    TComponent::DefineProperties(filer);
    IgnoreProperties(filer, kIgnoredControlProperties);
}

const TClassInfo& TrwBoundLinesControl::StaticClassInfo()
{
    using C = TrwBoundLinesControl;
    static const TClassInfo info(
            "TrwBoundLinesControl",
            &TrwLegacyControl::StaticClassInfo(),
            {
                    props::SetOf<C>(
                            "BoundLines",
                            kColumnLineNames,
                            [](const C& o) { return o.BoundLines; },
                            [](C& o, uint32_t v) { o.BoundLines = static_cast<uint8_t>(v & 15); }),
                    props::Color<C>(
                            "BoundLinesColor",
                            [](const C& o) { return o.BoundLinesColor; },
                            [](C& o, TColor v) { o.BoundLinesColor = v; }),
                    props::Int<C>(
                            "BoundLinesWidth",
                            [](const C& o) { return o.BoundLinesWidth; },
                            [](C& o, int32_t v) { o.BoundLinesWidth = v; }),
                    props::Enum<C, TPenStyle>(
                            "BoundLinesStyle",
                            kPenStyleNames,
                            [](const C& o) { return o.BoundLinesStyle; },
                            [](C& o, TPenStyle v) { o.BoundLinesStyle = v; }),
            });
    return info;
}

const TClassInfo& TFrameLabel::StaticClassInfo()
{
    using C = TFrameLabel;
    static const TClassInfo info(
            "TFrameLabel",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    TProps<C>::String(
                            "Caption",
                            [](const C& o) { return o.Caption; },
                            [](C& o, const std::string& v) { o.Caption = v; }),
                    props::Enum<C, TAlignment>(
                            "Alignment",
                            kAlignmentNames,
                            [](const C& o) { return o.Alignment; },
                            [](C& o, TAlignment v) { o.Alignment = v; }),
                    props::Enum<C, TTextLayout>(
                            "Layout",
                            kTextLayoutNames,
                            [](const C& o) { return o.Layout; },
                            [](C& o, TTextLayout v) { o.Layout = v; }),
                    props::Color<C>(
                            "Color",
                            [](const C& o) { return o.Color; },
                            [](C& o, TColor v) { o.Color = v; }),
                    props::Bool<C>(
                            "Transparent",
                            [](const C& o) { return o.Transparent; },
                            [](C& o, bool v) { o.Transparent = v; }),
                    props::Bool<C>(
                            "WordWrap",
                            [](const C& o) { return o.WordWrap; },
                            [](C& o, bool v) { o.WordWrap = v; }),
                    TProps<C>::Object("Font", [](C& o) { return &o.Font; }),
                    TProps<C>::Object("DigitNet", [](C& o) { return &o.DigitNet; }),
                    props::Bool<C>(
                            "Autosize",
                            [](const C& o) { return o.Autosize; },
                            [](C& o, bool v) { o.Autosize = v; }),
            },
            &CreateInstance<C>);
    return info;
}

void TFrameLabel::Loaded()
{
    TrwBoundLinesControl::Loaded();
    // The bounds a text box stores are the extent its display control gave its caption when
    // the archive was written, with the real font; they are kept. Only a text box left to size
    // itself whose record lacks a dimension gets one, estimated from the font height: a line is
    // 1.2 font heights high, a character 0.6 font heights wide, and the bound lines get room.
    if (!Autosize || (WidthRead && HeightRead)) {
        return;
    }
    const int64_t fontHeight = std::max<int64_t>(1, std::llabs(Font.Height()));
    size_t lines = 1;
    size_t longest = 0;
    size_t current = 0;
    for (const char c : Caption) {
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
        } else if (c != '\r') {
            ++current;
        }
    }
    longest = std::max(longest, current);
    const int64_t w = BoundLinesWidth;
    if (!WidthRead) {
        int64_t width =
                Round64(static_cast<double>(longest) * 0.6 * static_cast<double>(fontHeight));
        width += ((BoundLines & rclLeft) != 0 ? w + 2 : 0)
                 + ((BoundLines & rclRight) != 0 ? w + 2 : 0);
        Width = static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT16_MAX));
    }
    if (!HeightRead) {
        int64_t height =
                Round64(static_cast<double>(lines) * 1.2 * static_cast<double>(fontHeight));
        height += ((BoundLines & rclTop) != 0 ? w : 0) + ((BoundLines & rclBottom) != 0 ? w : 0);
        Height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT16_MAX));
    }
}

const TClassInfo& TPCLLabel::StaticClassInfo()
{
    using C = TPCLLabel;
    static const TClassInfo info(
            "TPCLLabel",
            &TFrameLabel::StaticClassInfo(),
            {TProps<C>::Object("PCLFont", [](C& o) { return &o.PCLFont; })},
            &CreateInstance<C>);
    return info;
}

TGraphicFrame::TGraphicFrame(TComponent* owner)
    : TrwBoundLinesControl(owner)
{
    BoundLines = kAllColumnLines;
}

const TClassInfo& TGraphicFrame::StaticClassInfo()
{
    using C = TGraphicFrame;
    static const TClassInfo info(
            "TGraphicFrame",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    props::Bool<C>(
                            "Transparent",
                            [](const C& o) { return o.Transparent; },
                            [](C& o, bool v) { o.Transparent = v; }),
                    TProps<C>::Object("Brush", [](C& o) { return &o.Brush; }),
            },
            &CreateInstance<C>);
    return info;
}

const TClassInfo& TExtShape::StaticClassInfo()
{
    using C = TExtShape;
    static const TClassInfo info(
            "TExtShape",
            &TrwLegacyControl::StaticClassInfo(),
            {
                    TProps<C>::Object("Brush", [](C& o) { return &o.Brush; }),
                    TProps<C>::Object("Pen", [](C& o) { return &o.Pen; }),
                    props::Enum<C, TShapeType>(
                            "Shape",
                            kShapeTypeNames,
                            [](const C& o) { return o.Shape; },
                            [](C& o, TShapeType v) { o.Shape = v; }),
            },
            &CreateInstance<C>);
    return info;
}

const TClassInfo& TFrameImage::StaticClassInfo()
{
    using C = TFrameImage;
    static const TClassInfo info(
            "TFrameImage",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    TProps<C>::Object("Picture", [](C& o) { return &o.Picture; }),
                    props::Bool<C>(
                            "Stretch",
                            [](const C& o) { return o.Stretch; },
                            [](C& o, bool v) { o.Stretch = v; }),
                    props::Bool<C>(
                            "Transparent",
                            [](const C& o) { return o.Transparent; },
                            [](C& o, bool v) { o.Transparent = v; }),
                    TProps<C>::Object("PCLData", [](C& o) { return &o.PCLData; }),
            },
            &CreateInstance<C>);
    return info;
}

void RegisterLegacyClasses()
{
    RegisterResultModelClasses();
    RegisterClasses({
            &TrwReportArchiveHeader::StaticClassInfo(),
            &TFrameLabel::StaticClassInfo(),
            &TPCLLabel::StaticClassInfo(),
            &TGraphicFrame::StaticClassInfo(),
            &TExtShape::StaticClassInfo(),
            &TFrameImage::StaticClassInfo(),
    });
}

} // namespace dav
