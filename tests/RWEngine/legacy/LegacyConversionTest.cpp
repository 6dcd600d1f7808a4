/*
 * Tests the conversion of legacy report archives into the page-and-repository format.
 * TLegacyArchive writes an archive header and then page records whose children are display
 * controls. ConvertLegacyArchive rewrites the stream in place, after which a TrwVirtualPage reads
 * the header and loads each page. Placements decodes a page's PageData into index, rectangle and
 * text, so tests can check which repository object each control became, where it sits, and when
 * equal formatting makes controls share one object. Further tests check that non-legacy input and
 * failed conversions leave the stream untouched, and that properties used only by display controls
 * are skipped.
 */
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/Writer.h"
#include "RWEngine/legacy/LegacyControls.h"
#include "RWEngine/legacy/LegacyConversion.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "TestErrors.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

using test::Contents;
using test::ErrorOf;

// Builds legacy archives record by record.
class TLegacyArchive
{
public:
    explicit TLegacyArchive(int32_t pages)
    {
        // The legacy classes are registered before any writing. The header carries the page count
        // conversion expects to find, as the fewer-pages case below shows.
        RegisterLegacyClasses();
        TrwReportArchiveHeader header;
        header.PagesNum = pages;
        WriteComponent(Stream, header);
    }

    // A page record whose children are the given components (freed here).
    void AddPage(std::vector<std::unique_ptr<TComponent>> children)
    {
        // The record is written field by field rather than with WriteComponent, so the children
        // can be any components without being owned by the page.
        TrwVirtualPage page;
        page.SetWidth(816);
        page.SetHeight(1056);
        TWriter writer(Stream);
        // A page uses the same layout as a component record: signature, class name, empty object
        // name, properties, and an end marker.
        writer.Write(kFilerSignature, 4);
        writer.WriteStr(page.ClassName());
        writer.WriteStr("");
        writer.WriteProperties(page);
        writer.WriteListEnd();
        for (const auto& child : children) {
            writer.WriteStr(child->ClassName());
            writer.WriteStr(child->Name());
            writer.WriteProperties(*child);
            writer.WriteListEnd();
            // Two end markers per child: the first ends its properties, the second its empty child
            // list.
            writer.WriteListEnd();
        }
        writer.WriteListEnd();
        // FlushBuffer moves the writer's buffered bytes into Stream before the writer is
        // destroyed.
        writer.FlushBuffer();
    }

    TMemoryStream Stream;
};

template <class T>
std::unique_ptr<T> Control(int32_t left, int32_t top, int32_t width, int32_t height)
{
    auto control = std::make_unique<T>();
    control->Left = left;
    control->Top = top;
    control->Width = width;
    control->Height = height;
    return control;
}

std::unique_ptr<TFrameLabel> Label(std::string caption, int32_t left, int32_t top)
{
    auto label = Control<TFrameLabel>(left, top, 100, 20);
    label->Caption = std::move(caption);
    // With Autosize off, the rectangle follows Width and Height; a label at 10,20 becomes
    // 10,20,110,40.
    label->Autosize = false;
    return label;
}

template <class... T>
std::vector<std::unique_ptr<TComponent>> Children(std::unique_ptr<T>... children)
{
    std::vector<std::unique_ptr<TComponent>> list;
    (list.push_back(std::move(children)), ...);
    return list;
}

struct TPlacement
{
    uint16_t Index;
    TRect Rect;
    std::string Text;
};

// The placements of PageData; text placements when the object at the index carries text.
std::vector<TPlacement> Placements(TrwVirtualPage& page)
{
    std::vector<TPlacement> result;
    TMemoryStream& data = page.PageData();
    data.SetPosition(0);
    while (data.GetPosition() < data.GetSize()) {
        TPlacement p;
        p.Index = data.ReadU16();
        p.Rect.Left = data.ReadI16();
        p.Rect.Top = data.ReadI16();
        p.Rect.Right = data.ReadI16();
        p.Rect.Bottom = data.ReadI16();
        // The repository must already hold the page's objects; only the object's class shows
        // whether text bytes follow.
        const TrwPrintObject* object = page.Repository().Object(p.Index);
        if (dynamic_cast<const TrwPrintText*>(object) != nullptr
            || dynamic_cast<const TrwPrintPCLText*>(object) != nullptr) {
            p.Text = data.ReadBytes(data.ReadU16());
        }
        result.push_back(p);
    }
    return result;
}

TEST(LegacyConversion, TwoPagesShareOneTextObject)
{
    TLegacyArchive legacy(2);
    legacy.AddPage(Children(Label("first page", 10, 20)));
    legacy.AddPage(Children(Label("second page", 30, 40)));
    EXPECT_TRUE(LooksLikeLegacyArchive(legacy.Stream));
    // The callback receives a 1-based page number and the total, once per page.
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(ConvertLegacyArchive(
            legacy.Stream, [&](int32_t i, int32_t n) { progress.emplace_back(i, n); }));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(LooksLikeRwa(legacy.Stream));

    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    ASSERT_EQ(page.PageCount(), 2);
    EXPECT_EQ(page.Header().Version, 2);
    EXPECT_EQ(page.Header().PixelsPerInch, 96);
    ASSERT_EQ(page.Header().ReposList.size(), 1U);
    // The one repository follows the last page.
    EXPECT_GT(page.Header().ReposList[0], page.Header().PagesList[1]);

    page.LoadPage(1, legacy.Stream);
    ASSERT_EQ(page.Repository().Count(), 1U);
    EXPECT_NE(dynamic_cast<TrwPrintText*>(page.Repository().Object(0)), nullptr);
    EXPECT_EQ(page.Repository().PixelsPerInch(), 0);
    auto placements = Placements(page);
    ASSERT_EQ(placements.size(), 1U);
    // Left 10 and top 20 plus width 100 and height 20 give right 110 and bottom 40.
    EXPECT_EQ(placements[0].Rect, (TRect{10, 20, 110, 40}));
    EXPECT_EQ(placements[0].Text, "first page");

    page.LoadPage(2, legacy.Stream);
    placements = Placements(page);
    ASSERT_EQ(placements.size(), 1U);
    // The second page's label reuses object 0 because its formatting matches the first; the text
    // differs only in PageData.
    EXPECT_EQ(placements[0].Index, 0);
    EXPECT_EQ(placements[0].Text, "second page");
    EXPECT_EQ(page.Width(), 816);
}

TEST(LegacyConversion, BoundLinesBecomeATransparentFrame)
{
    auto label = Label("boxed", 10, 10);
    label->BoundLines = rclLeft | rclBottom;
    label->BoundLinesWidth = 2;
    label->BoundLinesColor = 0x0000FF;
    TLegacyArchive legacy(1);
    legacy.AddPage(Children(std::move(label)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));

    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    const auto placements = Placements(page);
    ASSERT_EQ(placements.size(), 2U);
    // The text is inset from 10,10,110,30 to 14,10,110,28, on the sides that carry the left and
    // bottom lines. The frame follows it as a second placement over the full rectangle.
    EXPECT_EQ(placements[0].Rect, (TRect{14, 10, 110, 28}));
    EXPECT_EQ(placements[0].Text, "boxed");
    EXPECT_EQ(placements[1].Rect, (TRect{10, 10, 110, 30}));
    const auto* frame = dynamic_cast<TrwPrintFrame*>(page.Repository().Object(placements[1].Index));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->GetTransparent());
    EXPECT_EQ(frame->BoundLines(), rclLeft | rclBottom);
    EXPECT_EQ(frame->BoundLinesWidth(), 2);
    EXPECT_EQ(frame->BoundLinesColor(), 0x0000FF);
}

TEST(LegacyConversion, ShapesFramesImagesAndPclTexts)
{
    auto clearShape = Control<TExtShape>(0, 0, 50, 50);
    clearShape->Brush.Style = TBrushStyle::bsClear;
    clearShape->Pen.Color = 0x00FF00;
    clearShape->Pen.Width = 3;
    clearShape->Shape = TShapeType::stEllipse;
    auto solidShape = Control<TExtShape>(60, 0, 50, 50);
    solidShape->Brush.Color = 0x123456;
    auto frame = Control<TGraphicFrame>(0, 100, 200, 10);
    frame->Transparent = false;
    frame->Brush.Color = 0xABCDEF;
    auto image = Control<TFrameImage>(0, 200, 40, 40);
    image->Picture.SetData("picture bytes");
    image->Stretch = true;
    auto sameImage = Control<TFrameImage>(50, 200, 40, 40);
    sameImage->Picture.SetData("picture bytes");
    sameImage->Stretch = true;
    auto pcl = Control<TPCLLabel>(0, 300, 80, 12);
    pcl->Caption = "pcl text";
    pcl->PCLFont.SetData("font bytes");
    pcl->Autosize = false;

    TLegacyArchive legacy(1);
    legacy.AddPage(Children(
            std::move(clearShape),
            std::move(solidShape),
            std::move(frame),
            std::move(image),
            std::move(sameImage),
            std::move(pcl)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    const auto placements = Placements(page);
    ASSERT_EQ(placements.size(), 6U);
    // Six controls make five objects, because the two images with equal bytes and equal Stretch
    // share index 3.
    ASSERT_EQ(page.Repository().Count(), 5U);

    const auto* shape = dynamic_cast<TrwPrintShape*>(page.Repository().Object(0));
    ASSERT_NE(shape, nullptr);
    // A clear brush makes the shape transparent, and the pen's colour and width become its
    // bound-line colour and width.
    EXPECT_TRUE(shape->GetTransparent());
    EXPECT_EQ(shape->BoundLinesColor(), 0x00FF00);
    EXPECT_EQ(shape->BoundLinesWidth(), 3);
    EXPECT_EQ(shape->ShapeType(), TShapeType::stEllipse);
    const auto* solid = dynamic_cast<TrwPrintShape*>(page.Repository().Object(1));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Color(), 0x123456);

    const auto* converted = dynamic_cast<TrwPrintFrame*>(page.Repository().Object(2));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->Color(), 0xABCDEF);
    // A graphic frame gets every bound line, kAllColumnLines, along with its brush colour.
    EXPECT_EQ(converted->BoundLines(), kAllColumnLines);

    const auto* picture = dynamic_cast<TrwPrintImage*>(page.Repository().Object(3));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Picture().Data(), "picture bytes");
    EXPECT_TRUE(picture->Stretch());
    EXPECT_EQ(placements[3].Index, 3);
    EXPECT_EQ(placements[4].Index, 3);
    EXPECT_EQ(placements[4].Rect, (TRect{50, 200, 90, 240}));

    const auto* pclText = dynamic_cast<TrwPrintPCLText*>(page.Repository().Object(4));
    ASSERT_NE(pclText, nullptr);
    EXPECT_EQ(pclText->PCLFont().Data(), "font bytes");
    EXPECT_EQ(placements[5].Text, "pcl text");
    // 80 wide and 12 high from 0,300 gives 80,312, since Autosize is off.
    EXPECT_EQ(placements[5].Rect, (TRect{0, 300, 80, 312}));
}

TEST(LegacyConversion, SharingFollowsTheFormatting)
{
    auto plain = Label("a", 0, 0);
    auto bold = Label("b", 0, 30);
    bold->Font.SetStyle(fsBold);
    auto transparentRed = Label("c", 0, 60);
    transparentRed->Transparent = true;
    transparentRed->Color = 0x0000FF;
    auto transparentBlue = Label("d", 0, 90);
    transparentBlue->Transparent = true;
    transparentBlue->Color = 0xFF0000;
    auto otherLayer = Label("e", 0, 120);
    otherLayer->LayerNumber = 3;
    auto plainAgain = Label("f", 0, 150);
    TLegacyArchive legacy(1);
    legacy.AddPage(Children(
            std::move(plain),
            std::move(bold),
            std::move(transparentRed),
            std::move(transparentBlue),
            std::move(otherLayer),
            std::move(plainAgain)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    std::vector<uint16_t> indexes;
    for (const auto& p : Placements(page)) {
        // The expected sharing: plain is 0, bold is 1, both transparent texts are 2, the layer-3
        // text is 3, and the last plain label reuses 0.
        indexes.push_back(p.Index);
    }
    // Transparent texts share whatever their (unused) colour; the rest differ.
    EXPECT_EQ(indexes, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(page.Repository().Object(2)->GetTransparent());
    EXPECT_EQ(page.Repository().Object(3)->LayerNumber(), 3);
}

TEST(LegacyConversion, ImagesDifferingInStretchDoNotShare)
{
    auto stretched = Control<TFrameImage>(0, 0, 40, 40);
    stretched->Picture.SetData("same bytes");
    stretched->Stretch = true;
    auto natural = Control<TFrameImage>(50, 0, 40, 40);
    natural->Picture.SetData("same bytes");
    TLegacyArchive legacy(1);
    legacy.AddPage(Children(std::move(stretched), std::move(natural)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    ASSERT_EQ(page.Repository().Count(), 2U);
    // Equal picture bytes do not make two images share when Stretch differs.
    EXPECT_TRUE(dynamic_cast<TrwPrintImage*>(page.Repository().Object(0))->Stretch());
    EXPECT_FALSE(dynamic_cast<TrwPrintImage*>(page.Repository().Object(1))->Stretch());
}

TEST(LegacyConversion, PrintObjectsAmongChildrenKeepTheirClass)
{
    auto line = std::make_unique<TrwPrintLine>();
    line->SetLineWidth(4);
    line->SetPlacementRect({5, 6, 200, 6});
    auto sameLine = std::make_unique<TrwPrintLine>();
    sameLine->SetLineWidth(4);
    sameLine->SetPlacementRect({5, 16, 200, 16});
    TLegacyArchive legacy(1);
    // Print objects already in the new format keep their class. The two equal lines share object
    // 0, the label takes 1, and the third placement points back at 0.
    legacy.AddPage(Children(std::move(line), Label("x", 1, 2), std::move(sameLine)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    ASSERT_EQ(page.Repository().Count(), 2U);
    const auto* converted = dynamic_cast<TrwPrintLine*>(page.Repository().Object(0));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->LineWidth(), 4);
    const auto placements = Placements(page);
    ASSERT_EQ(placements.size(), 3U);
    EXPECT_EQ(placements[2].Index, 0);
}

TEST(LegacyConversion, ZeroBytesBeforeTheFirstPage)
{
    TLegacyArchive legacy(1);
    // 37 zero bytes now sit between the header and the first page record, and conversion must skip
    // them.
    legacy.Stream.WriteBytes(std::string(37, '\0'));
    legacy.AddPage(Children(Label("after padding", 1, 1)));
    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    TrwVirtualPage page;
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    EXPECT_EQ(Placements(page).at(0).Text, "after padding");
}

TEST(LegacyConversion, OtherStreamsStayUnchanged)
{
    RegisterLegacyClasses();
    TMemoryStream repository;
    TrwPrintRepository repo;
    WriteComponent(repository, repo);
    // A repository record, an empty stream, a bare signature and plain text are all not legacy.
    // For each, conversion returns false and leaves the bytes as they were.
    const std::string notLegacy[] = {Contents(repository), "", "TPF0", "plain text"};
    for (const std::string& bytes : notLegacy) {
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        EXPECT_FALSE(ConvertLegacyArchive(stream));
        EXPECT_EQ(Contents(stream), bytes);
    }
}

TEST(LegacyConversion, FailuresLeaveTheStreamUnchanged)
{
    // A child of a class that maps to no print object.
    TLegacyArchive unknown(1);
    // An archive header written as a page child maps to no print object, and the error names its
    // class.
    auto child = std::make_unique<TrwReportArchiveHeader>();
    unknown.AddPage(Children(std::move(child)));
    const std::string before = Contents(unknown.Stream);
    EXPECT_EQ(
            ErrorOf([&] { ConvertLegacyArchive(unknown.Stream); }),
            "Unknown print object TrwReportArchiveHeader");
    EXPECT_EQ(Contents(unknown.Stream), before);

    // Fewer pages than the header announces; a page record cut short.
    TLegacyArchive missing(3);
    missing.AddPage(Children(Label("only page", 0, 0)));
    const std::string cut = Contents(missing.Stream);
    TMemoryStream truncated;
    // Cutting the last 5 bytes leaves the page record incomplete.
    truncated.WriteBytes(cut.substr(0, cut.size() - 5));
    for (TMemoryStream* stream : {&missing.Stream, &truncated}) {
        const std::string original = Contents(*stream);
        // Both kinds of damage throw, and the stream's contents must equal what they were before
        // the call.
        EXPECT_THROW(ConvertLegacyArchive(*stream), Exception);
        EXPECT_EQ(Contents(*stream), original);
    }
}

TEST(LegacyConversion, UnusedControlPropertiesAreIgnored)
{
    TLegacyArchive legacy(1);
    TrwVirtualPage page;
    TWriter w(legacy.Stream);
    // A page record with no properties, written by hand so its children can carry arbitrary
    // property names.
    w.Write(kFilerSignature, 4);
    w.WriteStr("TrwVirtualPage");
    w.WriteStr("");
    w.WriteListEnd();
    // A shape with the properties a display control stores.
    w.WriteStr("TExtShape");
    w.WriteStr("Shape1");
    // These integer properties belong to display controls. Conversion uses only Left, Top, Width
    // and Height, giving 7,8 to 16,18, and skips the rest.
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, int>>{
                 {"Left", 7},
                 {"Top", 8},
                 {"Width", 9},
                 {"Height", 10},
                 {"Cursor", -21},
                 {"Constraints.MaxWidth", 500},
                 {"Pen.Mode", 3},
                 {"HelpContext", 4}}) {
        w.WriteStr(name);
        w.WriteInteger(value);
    }
    w.WriteStr("Visible");
    w.WriteBoolean(false);
    w.WriteStr("Hint");
    w.WriteString("a hint");
    w.WriteStr("OnClick");
    w.WriteIdent("Shape1Click");
    w.WriteStr("Anchors");
    // A set value: the set tag, one name per member, and an empty name ending it.
    w.WriteValue(TValueType::TagSet);
    w.WriteStr("akLeft");
    w.WriteStr("akTop");
    w.WriteStr("");
    w.WriteStr("Brush.Style");
    w.WriteIdent("bsClear");
    w.WriteListEnd();
    w.WriteListEnd();
    // A text box that leaves its size to its caption.
    w.WriteStr("TFrameLabel");
    w.WriteStr("");
    w.WriteStr("Caption");
    w.WriteString("12345");
    w.WriteStr("Font.Height");
    w.WriteInteger(-10);
    w.WriteStr("ShowCorners");
    w.WriteBoolean(true);
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.FlushBuffer();

    ASSERT_TRUE(ConvertLegacyArchive(legacy.Stream));
    page.ReadHeader(legacy.Stream);
    page.LoadPage(1, legacy.Stream);
    const auto placements = Placements(page);
    ASSERT_EQ(placements.size(), 2U);
    EXPECT_EQ(placements[0].Rect, (TRect{7, 8, 16, 18}));
    // Brush.Style bsClear makes the converted shape transparent.
    EXPECT_TRUE(page.Repository().Object(0)->GetTransparent());
    // Five characters of a 10-unit font: 5 x 6 wide, 12 high.
    EXPECT_EQ(placements[1].Rect, (TRect{0, 0, 30, 12}));
}

TEST(LegacyConversion, ObjectsMadeFromControls)
{
    TrwPrintRepository repository;
    TFrameLabel label;
    TExtShape shape;
    // CreateFromControl adds a new object to the repository and returns it; SameAsControl tells
    // whether an object matches a control's formatting, which decides sharing.
    TrwPrintObject& text = CreateFromControl(repository, label);
    EXPECT_TRUE(SameAsControl(text, label));
    EXPECT_FALSE(SameAsControl(text, shape));
    TrwPrintObject& converted = CreateFromControl(repository, shape);
    EXPECT_NE(dynamic_cast<TrwPrintShape*>(&converted), nullptr);
    // Each CreateFromControl call adds one object, so two calls give a count of 2.
    EXPECT_EQ(repository.Count(), 2U);
}

} // namespace
} // namespace dav
