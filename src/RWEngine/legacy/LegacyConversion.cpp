/*
 * Converts a legacy report archive, a header record followed by pages of legacy display controls,
 * into the virtual-page format. Each page is read into one reused TrwVirtualPage. Its children
 * become placements in the page data that refer to shared repository objects, and the page is then
 * written to a temporary stream. A control reuses the first repository object SameAsControl
 * matches, and CreateFromControl makes a new one otherwise. After the pages come the repository
 * and the header. The finished stream then replaces the destination's contents, so the source is
 * only overwritten once the whole conversion has succeeded.
 */
#include "RWEngine/legacy/LegacyConversion.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "QvClasses/Stream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/TTempFileStream.h"
#include "RWEngine/legacy/LegacyControls.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <limits>
#include <memory>
#include <vector>

namespace dav {

namespace {

// Placements refer to repository objects by a 16-bit index.
constexpr size_t kMaxRepositoryObjects = 65536;

[[noreturn]] void RaiseWrongObject()
{
    throw ErwException("Wrong print object");
}

// The order of the tests matters: TPCLLabel is tested before TFrameLabel, which it derives from.
// Any other control class throws.
const TClassInfo& MappedClass(const TrwLegacyControl& control)
{
    // TPCLLabel first: it is a TFrameLabel too.
    if (dynamic_cast<const TPCLLabel*>(&control) != nullptr) {
        return TrwPrintPCLText::StaticClassInfo();
    }
    if (dynamic_cast<const TFrameLabel*>(&control) != nullptr) {
        return TrwPrintText::StaticClassInfo();
    }
    if (dynamic_cast<const TGraphicFrame*>(&control) != nullptr) {
        return TrwPrintFrame::StaticClassInfo();
    }
    if (dynamic_cast<const TExtShape*>(&control) != nullptr) {
        return TrwPrintShape::StaticClassInfo();
    }
    if (dynamic_cast<const TFrameImage*>(&control) != nullptr) {
        return TrwPrintImage::StaticClassInfo();
    }
    throw ErwException(Format("Unknown print object %s", {control.ClassName()}));
}

// Fonts match only if all seven attributes are equal.
bool SameFont(const TrwFont& a, const TrwFont& b)
{
    return a.Charset() == b.Charset() && a.Color() == b.Color() && a.Height() == b.Height()
           && a.Name() == b.Name() && a.Pitch() == b.Pitch() && a.Size() == b.Size()
           && a.Style() == b.Style();
}

// Compares class identity by address, which works because every StaticClassInfo returns one static
// instance.
bool SameBaseAsControl(const TrwPrintObject& object, const TrwLegacyControl& control)
{
    return &object.ClassInfo() == &MappedClass(control) && object.Compare() == control.Compare
           && object.LayerNumber() == control.LayerNumber;
}

// Converts one control of the page: finds or makes its repository object, writes its placement.
void ConvertControl(TrwVirtualPage& page, const TrwLegacyControl& control)
{
    // A linear search that takes the first matching object.
    TrwPrintRepository& repository = page.Repository();
    TrwPrintObject* object = nullptr;
    for (size_t i = 0; i < repository.Count() && object == nullptr; ++i) {
        if (SameAsControl(*repository.Object(i), control)) {
            object = repository.Object(i);
        }
    }
    if (object == nullptr) {
        // The limit is checked only when a new object is needed, so reusing an object still works
        // with a full repository.
        if (repository.Count() >= kMaxRepositoryObjects) {
            throw ErwException("Too many different print objects");
        }
        object = &CreateFromControl(repository, control);
    }
    WritePlacementFromControl(*object, control, page.PageData());
}

// For children that are already print objects. With a full repository, the scan throws only if no
// existing object is SameAs the child; if one matches, FindOrAdd reuses it.
void ConvertPrintObject(TrwVirtualPage& page, const TrwPrintObject& child)
{
    TrwPrintRepository& repository = page.Repository();
    const size_t before = repository.Count();
    if (before >= kMaxRepositoryObjects) {
        for (size_t i = 0; i < before; ++i) {
            if (repository.Object(i)->SameAs(child)) {
                break;
            }
            if (i + 1 == before) {
                throw ErwException("Too many different print objects");
            }
        }
    }
    TrwPrintObject& object = repository.FindOrAdd(child);
    object.AssignFrom(child, true);
    object.WritePlacement(page.PageData());
}

// The frame that draws the bound lines of a text box or an image.
void ConvertBoundLines(TrwVirtualPage& page, const TrwBoundLinesControl& control)
{
    // No lines means no extra frame.
    if (control.BoundLines == 0) {
        return;
    }
    // A temporary frame with the control's full bounds. It is transparent so only the lines draw,
    // and ConvertControl shares it with any matching frame in the repository.
    TGraphicFrame frame;
    frame.LayerNumber = control.LayerNumber;
    frame.Transparent = true;
    frame.Compare = control.Compare;
    frame.Left = control.Left;
    frame.Top = control.Top;
    frame.Width = control.Width;
    frame.Height = control.Height;
    frame.BoundLines = control.BoundLines;
    frame.BoundLinesColor = control.BoundLinesColor;
    frame.BoundLinesWidth = control.BoundLinesWidth;
    frame.BoundLinesStyle = control.BoundLinesStyle;
    ConvertControl(page, frame);
}

// Page and repository offsets are stored as uint32_t in the header lists, so any position past
// that range fails.
void CheckOffset(int64_t position)
{
    if (position > std::numeric_limits<uint32_t>::max()) {
        throw ErwException("The converted archive is too large");
    }
}

} // namespace

// The object is created with no owner, and the unique_ptr frees it if any RaiseWrongObject throws.
// After InsertComponent, the repository holds it and the unique_ptr gives it up.
TrwPrintObject& CreateFromControl(TrwPrintRepository& repository, const TrwLegacyControl& control)
{
    const TClassInfo& info = MappedClass(control);
    std::unique_ptr<TPersistent> created(info.Factory()(nullptr));
    auto* object = dynamic_cast<TrwPrintObject*>(created.get());
    if (object == nullptr) {
        RaiseWrongObject();
    }
    object->SetCompare(control.Compare);
    object->SetLayerNumber(control.LayerNumber);

    if (auto* text = dynamic_cast<TrwPrintText*>(object)) {
        const auto* label = dynamic_cast<const TFrameLabel*>(&control);
        if (label == nullptr) {
            RaiseWrongObject();
        }
        text->SetAlignment(label->Alignment);
        text->SetLayout(label->Layout);
        // A transparent label becomes the color clNone; otherwise its Color is used.
        text->SetColor(label->Transparent ? clNone : label->Color);
        text->Font().Assign(label->Font);
        text->SetWordWrap(label->WordWrap);
        text->DigitNet().Lines() = label->DigitNet.Lines();
    } else if (auto* frame = dynamic_cast<TrwPrintFrame*>(object)) {
        const auto* source = dynamic_cast<const TGraphicFrame*>(&control);
        if (source == nullptr) {
            RaiseWrongObject();
        }
        // A frame's fill comes from its brush unless Transparent is set.
        frame->SetColor(source->Transparent ? clNone : source->Brush.Color);
        frame->SetBoundLines(source->BoundLines);
        frame->SetBoundLinesColor(source->BoundLinesColor);
        frame->SetBoundLinesWidth(source->BoundLinesWidth);
        frame->SetBoundLinesStyle(source->BoundLinesStyle);
    } else if (auto* shape = dynamic_cast<TrwPrintShape*>(object)) {
        const auto* source = dynamic_cast<const TExtShape*>(&control);
        if (source == nullptr) {
            RaiseWrongObject();
        }
        // For shapes, transparency comes from the bsClear brush style rather than a Transparent
        // flag.
        shape->SetColor(source->Brush.Style == TBrushStyle::bsClear ? clNone : source->Brush.Color);
        shape->SetBoundLinesColor(source->Pen.Color);
        shape->SetBoundLinesWidth(source->Pen.Width);
        shape->SetBoundLinesStyle(source->Pen.Style);
        shape->SetShapeType(source->Shape);
    } else if (auto* image = dynamic_cast<TrwPrintImage*>(object)) {
        const auto* source = dynamic_cast<const TFrameImage*>(&control);
        if (source == nullptr) {
            RaiseWrongObject();
        }
        image->SetTransparent(source->Transparent);
        image->PCLData().Assign(source->PCLData);
        image->Picture().SetData(source->Picture.Data());
        image->SetStretch(source->Stretch);
    } else if (auto* pcl = dynamic_cast<TrwPrintPCLText*>(object)) {
        const auto* source = dynamic_cast<const TPCLLabel*>(&control);
        if (source == nullptr) {
            RaiseWrongObject();
        }
        pcl->PCLFont().Assign(source->PCLFont);
    } else {
        RaiseWrongObject();
    }
    repository.InsertComponent(object);
    created.release();
    return *object;
}

// Each static_cast below holds because SameBaseAsControl has already required the object's class
// to be MappedClass(control). For example, a TrwPrintText object only gets here for a control that
// is a TFrameLabel but not a TPCLLabel.
bool SameAsControl(const TrwPrintObject& object, const TrwLegacyControl& control)
{
    if (!SameBaseAsControl(object, control)) {
        return false;
    }
    if (const auto* text = dynamic_cast<const TrwPrintText*>(&object)) {
        const auto& label = static_cast<const TFrameLabel&>(control);
        // Color is compared only for opaque labels, since a transparent one was created with
        // clNone.
        return text->Alignment() == label.Alignment && text->Layout() == label.Layout
               && text->GetTransparent() == label.Transparent
               && (label.Transparent || text->Color() == label.Color)
               && text->WordWrap() == label.WordWrap
               && text->DigitNet().Text() == label.DigitNet.Text()
               && SameFont(text->Font(), label.Font);
    }
    if (const auto* frame = dynamic_cast<const TrwPrintFrame*>(&object)) {
        const auto& source = static_cast<const TGraphicFrame&>(control);
        return frame->GetTransparent() == source.Transparent
               && (source.Transparent || frame->Color() == source.Brush.Color)
               && frame->BoundLines() == source.BoundLines
               && frame->BoundLinesColor() == source.BoundLinesColor
               && frame->BoundLinesWidth() == source.BoundLinesWidth
               && frame->BoundLinesStyle() == source.BoundLinesStyle;
    }
    if (const auto* shape = dynamic_cast<const TrwPrintShape*>(&object)) {
        const auto& source = static_cast<const TExtShape&>(control);
        const bool clear = source.Brush.Style == TBrushStyle::bsClear;
        return shape->GetTransparent() == clear && (clear || shape->Color() == source.Brush.Color)
               && shape->BoundLinesColor() == source.Pen.Color
               && shape->BoundLinesWidth() == source.Pen.Width
               && shape->BoundLinesStyle() == source.Pen.Style
               && shape->ShapeType() == source.Shape;
    }
    if (const auto* image = dynamic_cast<const TrwPrintImage*>(&object)) {
        const auto& source = static_cast<const TFrameImage&>(control);
        // Stretch is compared too: two images differing only in it must not share an object.
        return image->GetTransparent() == source.Transparent && image->Stretch() == source.Stretch
               && image->PCLData().Data() == source.PCLData.Data()
               && (!source.PCLData.Data().empty()
                   || image->Picture().Data() == source.Picture.Data());
    }
    if (const auto* pcl = dynamic_cast<const TrwPrintPCLText*>(&object)) {
        const auto& source = static_cast<const TPCLLabel&>(control);
        return pcl->PCLFont().Data() == source.PCLFont.Data();
    }
    // An object of no known kind matches nothing, so a new object gets created.
    return false;
}

void WritePlacementFromControl(
        TrwPrintObject& object, const TrwLegacyControl& control, TStream& stream)
{
    TRect rect = control.Bounds();
    const auto* label = dynamic_cast<const TFrameLabel*>(&control);
    // Insets only plain text boxes. Example: with width 1 and left and right lines, Left 10 and
    // Right 110 become 13 and 107. The frame from ConvertBoundLines keeps the full bounds.
    if (label != nullptr && dynamic_cast<const TPCLLabel*>(&control) == nullptr) {
        // Keep the text clear of the bound lines drawn along its edges.
        const int32_t w = label->BoundLinesWidth;
        if ((label->BoundLines & rclLeft) != 0) {
            rect.Left += w + 2;
        }
        if ((label->BoundLines & rclRight) != 0) {
            rect.Right -= w + 2;
        }
        if ((label->BoundLines & rclTop) != 0) {
            rect.Top += w;
        }
        if ((label->BoundLines & rclBottom) != 0) {
            rect.Bottom -= w;
        }
    }
    object.SetPlacementRect(rect);
    if (auto* text = dynamic_cast<TrwPrintText*>(&object)) {
        // The caption goes into the placement, not the shared object, so text boxes that differ
        // only in caption share one object.
        text->Text = label != nullptr ? label->Caption : std::string();
    } else if (auto* pcl = dynamic_cast<TrwPrintPCLText*>(&object)) {
        pcl->Text = label != nullptr ? label->Caption : std::string();
    }
    object.WritePlacement(stream);
}

void ConvertChildren(TrwVirtualPage& page)
{
    // The page data is rebuilt from scratch for each page.
    page.PageData().Clear();
    std::vector<TComponent*> children;
    children.reserve(page.ComponentCount());
    for (size_t i = 0; i < page.ComponentCount(); ++i) {
        children.push_back(page.Components(i));
    }
    for (TComponent* child : children) {
        if (const auto* object = dynamic_cast<const TrwPrintObject*>(child)) {
            ConvertPrintObject(page, *object);
        } else if (const auto* control = dynamic_cast<const TrwLegacyControl*>(child)) {
            ConvertControl(page, *control);
            // Text boxes and images get their lines as a separate frame, whose placement follows
            // the control's.
            if (dynamic_cast<const TFrameLabel*>(control) != nullptr
                || dynamic_cast<const TFrameImage*>(control) != nullptr) {
                ConvertBoundLines(page, static_cast<const TrwBoundLinesControl&>(*control));
            }
        } else {
            throw ErwException(Format("Unknown print object %s", {child->ClassName()}));
        }
    }
    // The children are destroyed, so the next ReadComponent fills an empty page.
    page.DestroyComponents();
}

// Returns false when the first component cannot be read or is not a header, meaning the stream is
// not a legacy archive. Errors after that point throw.
bool ConvertLegacyArchive(
        TStream& source, TStream& destination, const TConversionProgress& progress)
{
    RegisterLegacyClasses();
    source.SetPosition(0);
    std::unique_ptr<TComponent> first;
    try {
        first = ReadNewComponent(source);
    } catch (const Exception&) {
        return false;
    }
    const auto* header = dynamic_cast<const TrwReportArchiveHeader*>(first.get());
    if (header == nullptr) {
        return false;
    }
    // A PagesNum of zero or less leaves the page loop empty, so only the repository and header are
    // written.
    const int32_t pages = header->PagesNum;

    // Zero bytes may pad the header record; the first other byte starts the first page.
    char chunk[4096];
    // Reads in chunks until the first nonzero byte. The Seek steps back to that byte; for example,
    // n = 4096 and i = 10 seeks by -4086. At end of stream the loop simply stops.
    for (;;) {
        const int64_t n = source.Read(chunk, sizeof(chunk));
        if (n <= 0) {
            break;
        }
        int64_t i = 0;
        while (i < n && chunk[i] == 0) {
            ++i;
        }
        if (i < n) {
            source.Seek(i - n, TSeekOrigin::soCurrent);
            break;
        }
    }

    // Output goes to a temporary stream, so when source and destination are the same stream,
    // nothing is overwritten while pages are still being read.
    TTempFileStream converted;
    TrwVirtualPage page;
    page.Header().ReportType = TReportType::rtUnknown;
    page.Header().Version = 2;
    page.Header().PixelsPerInch = 96;
    // Progress receives the 1-based page number and the total before each page is read.
    for (int32_t i = 1; i <= pages; ++i) {
        if (progress) {
            progress(i, pages);
        }
        ReadComponent(source, &page);
        ConvertChildren(page);
        // The offset recorded is where the page starts, taken before it is written.
        const int64_t position = converted.GetPosition();
        CheckOffset(position);
        page.Header().PagesList.push_back(static_cast<uint32_t>(position));
        WriteComponent(converted, page);
    }
    const int64_t position = converted.GetPosition();
    CheckOffset(position);
    // The repository's offset is recorded the same way, and the repository follows the last page.
    page.Header().ReposList.push_back(static_cast<uint32_t>(position));
    WriteComponent(converted, page.Repository());
    CheckOffset(converted.GetPosition());
    page.WriteHeader(converted);
    // Trims anything past the header.
    converted.SetSize(converted.GetPosition());

    // The destination is truncated only now, after the whole conversion has finished in the
    // temporary stream.
    destination.SetSize(0);
    destination.SetPosition(0);
    destination.CopyFrom(converted, 0);
    return true;
}

bool ConvertLegacyArchive(TStream& stream, const TConversionProgress& progress)
{
    // Converts in place; the temporary stream makes this possible.
    return ConvertLegacyArchive(stream, stream, progress);
}

bool ConvertLegacyArchiveFile(
        const std::string& input, const std::string& output, const TConversionProgress& progress)
{
    auto source = OpenFileForReading(input);
    // An empty output name writes back to the input file.
    TReplacingFile target(output.empty() ? input : output);
    if (!ConvertLegacyArchive(*source, target.Stream(), progress)) {
        return false;
    }
    // Commit is reached only after a successful conversion.
    target.Commit();
    return true;
}

} // namespace dav
