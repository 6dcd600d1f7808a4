/*
 * Defines how each record of a legacy archive is read. Each StaticClassInfo builds one
 * function-local static TClassInfo that gives the streamed class name, the parent class's info and
 * the properties bound to members. Classes that can appear as whole records also get a factory.
 * The DefineProperties overrides add read-only handlers that skip values, so properties a record
 * carries but the conversion never uses are consumed instead of failing the read. After reading,
 * TFrameLabel::Loaded estimates any dimension a self-sizing text box lacks, and
 * RegisterLegacyClasses makes the factory classes known to the component reader.
 */
#include "RWEngine/legacy/LegacyControls.h"

#include "QvClasses/Rounding.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/Reader.h"
#include "RWEngine/model/Archive.h"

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

// The pen's Mode is read and dropped.
constexpr std::string_view kIgnoredPenProperties[] = {"Mode"};
// All four size-constraint values are skipped, which is why TSizeConstraints lists no stored
// properties below.
constexpr std::string_view kIgnoredConstraints[] = {
        "MaxHeight", "MaxWidth", "MinHeight", "MinWidth"};

// Takes the array by reference so N comes from the array itself. Each name gets a reader that
// skips its value, no write procedure and hasData false, so these names are only consumed on
// reading.
template <size_t N>
void IgnoreProperties(TFiler& filer, const std::string_view (&names)[N])
{
    for (const std::string_view name : names) {
        // Properties added here sit beside the class's stored properties; a record may carry any
        // of these names or none.
        filer.DefineProperty(
                name, [](TReader& reader) { reader.SkipValue(); }, {}, false);
    }
}

} // namespace

// ---- header ------------------------------------------------------------------------------------

const TClassInfo& TrwReportArchiveHeader::StaticClassInfo()
{
    using C = TrwReportArchiveHeader;
    using P = TProps<C>;
    // The only class with a factory whose parent is TComponent directly; ConvertLegacyArchive
    // expects it as the first component of the stream. Prepared is a Float of kind DateTime.
    static const TClassInfo info(
            "TrwReportArchiveHeader",
            &TComponent::StaticClassInfo(),
            {
                    P::Enum("ReportType", &C::ReportType, kReportTypeNames),
                    P::Float("Prepared", &C::Prepared, TPropKind::DateTime),
                    P::Integer("PagesNum", &C::PagesNum),
                    P::Integer("PixelsPerInch", &C::PixelsPerInch),
            },
            &CreateInstance<C>);
    return info;
}

// ---- brush, pen, constraints -------------------------------------------------------------------

const TClassInfo& TrwLegacyBrush::StaticClassInfo()
{
    using C = TrwLegacyBrush;
    using P = TProps<C>;
    // Named "TBrush", the class name the nested object carries in the record. It has no factory
    // because it is only reached through the Object properties of TGraphicFrame and TExtShape,
    // which own it as a member.
    static const TClassInfo info(
            "TBrush",
            &TPersistent::StaticClassInfo(),
            {
                    P::Color("Color", &C::Color),
                    P::Enum("Style", &C::Style, kBrushStyleNames),
            });
    return info;
}

const TClassInfo& TrwLegacyPen::StaticClassInfo()
{
    using C = TrwLegacyPen;
    using P = TProps<C>;
    // The member defaults (black, width 1, solid) stay when the record omits a value; Mode is
    // handled by DefineProperties.
    static const TClassInfo info(
            "TPen",
            &TPersistent::StaticClassInfo(),
            {
                    P::Color("Color", &C::Color),
                    P::Integer("Width", &C::Width),
                    P::Enum("Style", &C::Style, kPenStyleNames),
            });
    return info;
}

void TrwLegacyPen::DefineProperties(TFiler& filer)
{
    IgnoreProperties(filer, kIgnoredPenProperties);
}

const TClassInfo& TrwLegacyConstraints::StaticClassInfo()
{
    // An empty property list; every constraint value goes through the skip handlers.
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
    using P = TProps<C>;
    // No factory: only the subclasses are created from records. Width and Height go through
    // SetWidth and SetHeight, which mark WidthRead and HeightRead for TFrameLabel::Loaded.
    static const TClassInfo info(
            "TrwLegacyControl",
            &TComponent::StaticClassInfo(),
            {
                    P::Integer("Left", &C::Left),
                    P::Integer("Top", &C::Top),
                    P::Integer("Width", &C::Width, &C::SetWidth),
                    P::Integer("Height", &C::Height, &C::SetHeight),
                    P::Integer("LayerNumber", &C::LayerNumber),
                    P::Boolean("Compare", &C::Compare),
                    P::Object("Constraints", &C::Constraints),
            });
    return info;
}

void TrwLegacyControl::DefineProperties(TFiler& filer)
{
    // The base definitions come first, then the skip handlers for the display-control properties.
    TComponent::DefineProperties(filer);
    IgnoreProperties(filer, kIgnoredControlProperties);
}

const TClassInfo& TrwBoundLinesControl::StaticClassInfo()
{
    using C = TrwBoundLinesControl;
    using P = TProps<C>;
    // The shared base of TFrameLabel, TGraphicFrame and TFrameImage. It has no factory of its own.
    static const TClassInfo info(
            "TrwBoundLinesControl",
            &TrwLegacyControl::StaticClassInfo(),
            {
                    P::Set("BoundLines", &C::BoundLines, kColumnLineNames),
                    P::Color("BoundLinesColor", &C::BoundLinesColor),
                    P::Integer("BoundLinesWidth", &C::BoundLinesWidth),
                    P::Enum("BoundLinesStyle", &C::BoundLinesStyle, kPenStyleNames),
            });
    return info;
}

const TClassInfo& TFrameLabel::StaticClassInfo()
{
    using C = TFrameLabel;
    using P = TProps<C>;
    static const TClassInfo info(
            "TFrameLabel",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    P::String("Caption", &C::Caption),
                    P::Enum("Alignment", &C::Alignment, kAlignmentNames),
                    P::Enum("Layout", &C::Layout, kTextLayoutNames),
                    P::Color("Color", &C::Color),
                    P::Boolean("Transparent", &C::Transparent),
                    P::Boolean("WordWrap", &C::WordWrap),
                    P::Object("Font", &C::Font),
                    P::Object("DigitNet", &C::DigitNet),
                    P::Boolean("Autosize", &C::Autosize),
            },
            &CreateInstance<C>);
    return info;
}

void TFrameLabel::Loaded()
{
    // The base Loaded runs before any size is estimated.
    TrwBoundLinesControl::Loaded();
    // The bounds a text box stores are the extent its display control gave its caption when
    // the archive was written, with the real font; they are kept. Only a text box left to size
    // itself whose record lacks a dimension gets one, estimated from the font height: a line is
    // 1.2 font heights high, a character 0.6 font heights wide, and the bound lines get room.
    if (!Autosize || (WidthRead && HeightRead)) {
        return;
    }
    // The sign of the font height is dropped, and the result is at least 1, so a zero height still
    // yields a nonzero size.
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
    // Takes in the last line, which no '\n' ends.
    longest = std::max(longest, current);
    const int64_t w = BoundLinesWidth;
    if (!WidthRead) {
        // Example: longest 3 with font height 10 gives Round64(18.0) = 18. With left and right
        // lines of width 1, each side adds 1 + 2, so the width is 24.
        int64_t width =
                Round64(static_cast<double>(longest) * 0.6 * static_cast<double>(fontHeight));
        width += ((BoundLines & rclLeft) != 0 ? w + 2 : 0)
                 + ((BoundLines & rclRight) != 0 ? w + 2 : 0);
        Width = static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT16_MAX));
    }
    if (!HeightRead) {
        // Example: 2 lines at font height 10 give 24. Top and bottom lines of width 1 add 1 each,
        // so the height is 26.
        int64_t height =
                Round64(static_cast<double>(lines) * 1.2 * static_cast<double>(fontHeight));
        height += ((BoundLines & rclTop) != 0 ? w : 0) + ((BoundLines & rclBottom) != 0 ? w : 0);
        // As with Width, the value is clamped to 0..INT16_MAX.
        Height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, INT16_MAX));
    }
}

const TClassInfo& TPCLLabel::StaticClassInfo()
{
    using C = TPCLLabel;
    static const TClassInfo info(
            "TPCLLabel",
            &TFrameLabel::StaticClassInfo(),
            {TProps<C>::Object("PCLFont", &C::PCLFont)},
            &CreateInstance<C>);
    return info;
}

TGraphicFrame::TGraphicFrame(TComponent* owner)
    : TrwBoundLinesControl(owner)
{
    // A graphic frame defaults to lines on all edges. A BoundLines value in the record replaces
    // this when read.
    BoundLines = kAllColumnLines;
}

const TClassInfo& TGraphicFrame::StaticClassInfo()
{
    using C = TGraphicFrame;
    using P = TProps<C>;
    static const TClassInfo info(
            "TGraphicFrame",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    P::Boolean("Transparent", &C::Transparent),
                    P::Object("Brush", &C::Brush),
            },
            &CreateInstance<C>);
    return info;
}

const TClassInfo& TExtShape::StaticClassInfo()
{
    using C = TExtShape;
    using P = TProps<C>;
    static const TClassInfo info(
            "TExtShape",
            &TrwLegacyControl::StaticClassInfo(),
            {
                    P::Object("Brush", &C::Brush),
                    P::Object("Pen", &C::Pen),
                    P::Enum("Shape", &C::Shape, kShapeTypeNames),
            },
            &CreateInstance<C>);
    return info;
}

const TClassInfo& TFrameImage::StaticClassInfo()
{
    using C = TFrameImage;
    using P = TProps<C>;
    static const TClassInfo info(
            "TFrameImage",
            &TrwBoundLinesControl::StaticClassInfo(),
            {
                    P::Object("Picture", &C::Picture),
                    P::Boolean("Stretch", &C::Stretch),
                    P::Boolean("Transparent", &C::Transparent),
                    P::Object("PCLData", &C::PCLData),
            },
            &CreateInstance<C>);
    return info;
}

// The result model's classes are registered first, then the legacy ones.
void RegisterLegacyClasses()
{
    RegisterResultModelClasses();
    // Only classes with a factory are listed. Brush, pen, constraints and the two base controls
    // are never created from a class name.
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
