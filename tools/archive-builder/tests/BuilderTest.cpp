/*
 * Builds archives into a memory stream with TrwArchiveBuilder and reads them back through
 * TrwVirtualPage, checking header lists, page setups, shared repository objects, layer visibility
 * and exact record bytes. Placements replays a loaded page's entries so tests can compare class,
 * rectangle, text and visibility per placement. Picture, example and payroll archives come from
 * the Examples builders, and the committed example files are compared byte for byte with fresh
 * output.
 */
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "archive-builder/Examples.h"
#include "archive-builder/TrwArchiveBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace dav {
namespace {

class BuilderTest : public ::testing::Test
{
protected:
    // Runs once for the suite, before any test reads an archive back.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    // Copies the whole stream contents, whatever its current position.
    std::string Bytes()
    {
        return {static_cast<const char*>(m_stream.Memory()),
                static_cast<size_t>(m_stream.GetSize())};
    }

    TMemoryStream m_stream;
};

struct TPlaced
{
    std::string ClassName;
    TRect Rect;
    std::string Text;
    bool Visible;
    TrwPrintObject* Object;
};

// Walks the loaded page's PageData the way a page draws it.
std::vector<TPlaced> Placements(TrwVirtualPage& page)
{
    std::vector<TPlaced> list;
    TMemoryStream& data = page.PageData();
    data.SetPosition(0);
    // Each entry starts with a 16-bit repository index, then the object reads the rest of its
    // entry; an unknown index ends the walk after failing the test.
    while (data.GetPosition() < data.GetSize()) {
        const uint16_t index = data.ReadU16();
        TrwPrintObject* object = page.Repository().Object(index);
        EXPECT_NE(object, nullptr) << "index " << index;
        if (object == nullptr) {
            break;
        }
        object->ReadPlacement(data);
        std::string text;
        if (auto* t = dynamic_cast<TrwPrintText*>(object)) {
            text = t->Text;
        } else if (auto* p = dynamic_cast<TrwPrintPCLText*>(object)) {
            text = p->Text;
        }
        list.push_back(
                {std::string(object->ClassName()),
                 object->PlacementRect(),
                 text,
                 object->Visible(),
                 object});
    }
    return list;
}

std::unique_ptr<TrwPrintText> Text(int32_t size, uint8_t layer = 0)
{
    auto text = std::make_unique<TrwPrintText>();
    text->Font().SetName("Arial");
    text->Font().SetSize(size);
    text->SetLayerNumber(layer);
    return text;
}

// Three pages: 1 and 2 use repository A (layers 0 and 1, tray "Upper"), page 3 repository B
// (no layers named, tray "Lower", bin 3).
void BuildThreePages(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    b.Header().ReportType = TReportType::rtCheck;
    const auto body = Text(10);
    const auto overlay = Text(10, 1);
    const auto hidden = Text(10, 4);
    TrwPrintFrame frame;
    frame.SetBoundLines(rclTop | rclBottom);
    TrwPrintLine line;
    line.SetLineWidth(3);
    TrwPrintShape shape;
    shape.SetShapeType(TShapeType::stEllipse);

    b.BeginPage({816, 1056, TrwPaperSize::psLetter, TrwPaperOrientation::rpoPortrait, true});
    b.Place(*body, {10, 20, 110, 40}, "first");
    b.Place(frame, {5, 5, 811, 60});
    b.Place(*overlay, {10, 50, 110, 70}, "overlay");
    b.Place(*hidden, {10, 80, 110, 100}, "layer four");
    b.Place(*body, {10, 110, 110, 130}, "second");
    b.BeginPage({1056, 816, TrwPaperSize::psLegal, TrwPaperOrientation::rpoLandscape, false});
    b.Place(line, {0, 10, 1000, 10});
    b.Place(*body, {-5, 0, 100, 20}, "page two");
    b.EndRun({0x03, "Upper", 0, 0});
    b.BeginPage({500, 700, TrwPaperSize::psA5, TrwPaperOrientation::rpoPortrait, false});
    b.Place(shape, {1, 2, 3, 4});
    b.Place(*hidden, {10, 20, 30, 40}, "B");
    b.EndRun({0, "Lower", 3, 0});
    // No page is open after the EndRun above, so page 0 becomes the third page written.
    b.AddMark(0, 1, 2, 30, 40, "see here"); // the last page: 3
    b.AddMark(1, 10, 20, 5, 6, "");
    b.Finish();
}

TEST_F(BuilderTest, ThreePagesTwoRepositoriesReadBack)
{
    BuildThreePages(m_stream);
    ASSERT_TRUE(LooksLikeRwa(m_stream));

    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    const TrwPrintHeader& h = page.Header();
    EXPECT_EQ(h.ReportType, TReportType::rtCheck);
    EXPECT_EQ(h.Version, 2);
    // Neither value is set by the builder here; the test expects 2 and 96 in the written header.
    EXPECT_EQ(h.PixelsPerInch, 96);
    ASSERT_EQ(h.PagesList.size(), 3u);
    ASSERT_EQ(h.ReposList.size(), 2u);
    // The engine's order: pages, then their repository.
    EXPECT_EQ(h.PagesList[0], 0u);
    EXPECT_LT(h.PagesList[1], h.ReposList[0]);
    EXPECT_LT(h.ReposList[0], h.PagesList[2]);
    EXPECT_LT(h.PagesList[2], h.ReposList[1]);
    // The second run names no layers, yet it still gets an entry because the first run names some.
    EXPECT_EQ(h.LayersList, (std::vector<uint32_t>{0x03, 0x00}));
    EXPECT_EQ(h.TraysList, (std::vector<std::string>{"Upper", "Lower"}));
    EXPECT_EQ(h.OutBinsList, (std::vector<int32_t>{0, 3}));
    ASSERT_EQ(h.Marks.Count(), 2u);
    EXPECT_EQ(h.Marks.Mark(0).PageNum, 3);
    EXPECT_EQ(h.Marks.Mark(0).Text, "see here");
    EXPECT_EQ(h.Marks.Mark(0).Height, 40);
    EXPECT_EQ(h.Marks.Mark(1).PageNum, 1);

    page.LoadPage(1, m_stream);
    EXPECT_EQ(page.Width(), 816);
    EXPECT_EQ(page.Height(), 1056);
    EXPECT_TRUE(page.Duplexing);
    EXPECT_EQ(page.TrayName, "Upper");
    // A loaded repository is tagged with the offset of its record, here the first run's.
    EXPECT_EQ(page.Repository().Tag(), static_cast<int32_t>(h.ReposList[0]));
    // body, frame, overlay, hidden: the second "body" placement shares the first object.
    ASSERT_EQ(page.Repository().Count(), 5u); // and the line of page two
    auto placed = Placements(page);
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].ClassName, "TrwPrintText");
    EXPECT_EQ(placed[0].Text, "first");
    EXPECT_EQ(placed[0].Rect, (TRect{10, 20, 110, 40}));
    EXPECT_EQ(placed[1].ClassName, "TrwPrintFrame");
    EXPECT_EQ(static_cast<TrwPrintFrame*>(placed[1].Object)->BoundLines(), rclTop | rclBottom);
    // Both body placements on page 1 use one shared repository object.
    EXPECT_EQ(placed[4].Object, placed[0].Object);
    EXPECT_EQ(placed[4].Text, "second");
    // Layers 0 and 1 of the list are visible, layer 4 is not.
    EXPECT_TRUE(placed[0].Visible);
    EXPECT_TRUE(placed[2].Visible);
    // Layer 4 is not in the run's mask 0x03, so its placement loads hidden.
    EXPECT_FALSE(placed[3].Visible);

    page.LoadPage(2, m_stream);
    EXPECT_EQ(page.Width(), 1056);
    EXPECT_EQ(page.PageSize, TrwPaperSize::psLegal);
    EXPECT_EQ(page.PageOrientation, TrwPaperOrientation::rpoLandscape);
    EXPECT_FALSE(page.Duplexing);
    placed = Placements(page);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].ClassName, "TrwPrintLine");
    EXPECT_EQ(static_cast<TrwPrintLine*>(placed[0].Object)->LineWidth(), 3);
    // A negative Left survives the round trip because it fits the 16-bit range.
    EXPECT_EQ(placed[1].Rect, (TRect{-5, 0, 100, 20}));
    EXPECT_EQ(placed[1].Text, "page two");

    page.LoadPage(3, m_stream);
    EXPECT_EQ(page.TrayName, "Lower");
    EXPECT_EQ(page.OutBin, 3);
    EXPECT_EQ(page.PageSize, TrwPaperSize::psA5);
    EXPECT_EQ(page.Repository().Count(), 2u);
    placed = Placements(page);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].ClassName, "TrwPrintShape");
    EXPECT_EQ(static_cast<TrwPrintShape*>(placed[0].Object)->ShapeType(), TShapeType::stEllipse);
    // No layers named for the run: everything is visible.
    EXPECT_TRUE(placed[1].Visible);
    EXPECT_EQ(placed[1].Object->LayerNumber(), 4);
}

TEST_F(BuilderTest, PrintLayersShowMoreObjects)
{
    BuildThreePages(m_stream);
    TrwVirtualPage page;
    // Bit 4 set before reading the header makes the layer-4 placement of page 1 visible, although
    // that run names only layers 0 and 1.
    page.PrintLayers = 1u << 4;
    page.ReadHeader(m_stream);
    page.LoadPage(1, m_stream);
    const auto placed = Placements(page);
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_TRUE(placed[3].Visible);
}

// The records written by hand-checked bytes: the first record is the page, its PageData holds the
// entries byte for byte, the trailer points at the header record.
TEST_F(BuilderTest, RecordBytes)
{
    {
        TrwArchiveBuilder b(m_stream);
        b.BeginPage();
        b.Place(*Text(10), {1, -2, 300, 0x7FFF}, "Hi");
        TrwPrintFrame frame;
        b.Place(frame, {-32768, 0, 5, 6});
        b.Finish();
    }
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.substr(0, 20), std::string("TPF0\x0eTrwVirtualPage\x00", 20));
    const std::string entries(
            "\x00\x00"                          // object 0
            "\x01\x00\xfe\xff\x2c\x01\xff\x7f"  // 1, -2, 300, 32767
            "\x02\x00Hi"                        // the text
            "\x01\x00"                          // object 1
            "\x00\x80\x00\x00\x05\x00\x06\x00", // -32768, 0, 5, 6
            24);
    // "PageData", the integer tag with the count, then the entries.
    const std::string pageData = std::string("\x08PageData\x02\x18", 11) + entries;
    // Searching instead of comparing at a fixed offset keeps the check independent of the page's
    // other properties.
    EXPECT_NE(bytes.find(pageData), std::string::npos);

    const size_t size = bytes.size();
    // The last four bytes are a little-endian absolute offset of the header record.
    const uint32_t trailer = static_cast<uint8_t>(bytes[size - 4])
                             | static_cast<uint8_t>(bytes[size - 3]) << 8
                             | static_cast<uint8_t>(bytes[size - 2]) << 16
                             | static_cast<uint32_t>(static_cast<uint8_t>(bytes[size - 1])) << 24;
    EXPECT_EQ(bytes.substr(trailer, 20), std::string("TPF0\x0eTrwPrintHeader", 19) + '\x00');
    // The repository record follows the page and precedes the header.
    const size_t repository = bytes.find("TPF0\x12TrwPrintRepository");
    ASSERT_NE(repository, std::string::npos);
    EXPECT_GT(repository, 0u);
    EXPECT_LT(repository, trailer);
}

TEST_F(BuilderTest, ListsAreWrittenForEveryRepositoryOrNotAtAll)
{
    {
        TrwArchiveBuilder b(m_stream);
        for (int run = 0; run < 3; ++run) {
            b.BeginPage();
            b.Place(*Text(10), {0, 0, 10, 10}, "x");
            // Only run 1 names a tray; a tray holding a comma and quotes checks that the value
            // survives the list.
            b.EndRun({0, run == 1 ? "Tray, \"2\"" : "", 0, 0});
        }
        b.Finish();
    }
    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    EXPECT_EQ(page.Header().ReposList.size(), 3u);
    EXPECT_EQ(page.Header().TraysList, (std::vector<std::string>{"", "Tray, \"2\"", ""}));
    // No run sets layers or a bin, so those lists are left out entirely.
    EXPECT_TRUE(page.Header().LayersList.empty());
    EXPECT_TRUE(page.Header().OutBinsList.empty());
    // Page 2 belongs to the second run, so it takes the second tray entry.
    page.LoadPage(2, m_stream);
    EXPECT_EQ(page.TrayName, "Tray, \"2\"");
}

TEST_F(BuilderTest, DigitNetsFontsAndPclTextsReadBack)
{
    auto net = Text(12);
    net->Font().SetName("Courier New");
    net->Font().SetStyle(fsBold | fsUnderline);
    net->Font().SetColor(0x00336699);
    net->SetAlignment(TAlignment::taRightJustify);
    net->SetLayout(TTextLayout::tlBottom);
    net->SetWordWrap(true);
    net->DigitNet().Add("C3,22");
    net->DigitNet().Add("S1,11");
    net->DigitNet().Add("C4,22");
    TrwPrintPCLText pcl;
    // The explicit length keeps the embedded zero bytes in the font data.
    pcl.PCLFont().SetData(std::string("\x1b*c21002D\x1b)s64W\x00\x01", 17));
    {
        TrwArchiveBuilder b(m_stream);
        b.BeginPage();
        b.Place(*net, {0, 0, 200, 30}, "1234567");
        // The text holds a zero byte and a 0xFF byte, so its length is given explicitly.
        b.Place(pcl, {10, 40, 0, 0}, std::string("A\x00\xff", 3));
        b.Finish();
    }
    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    page.LoadPage(1, m_stream);
    const auto placed = Placements(page);
    ASSERT_EQ(placed.size(), 2u);
    const auto& text = static_cast<const TrwPrintText&>(*placed[0].Object);
    EXPECT_EQ(text.DigitNet().Lines(), (std::vector<std::string>{"C3,22", "S1,11", "C4,22"}));
    // The loaded object has the same shared attributes as the sample it was made from.
    EXPECT_TRUE(text.SameAs(*net));
    EXPECT_EQ(text.Font().Name(), "Courier New");
    EXPECT_EQ(text.Font().Size(), 12);
    EXPECT_EQ(text.Font().Style(), fsBold | fsUnderline);
    EXPECT_EQ(placed[0].Text, "1234567");
    EXPECT_EQ(placed[1].ClassName, "TrwPrintPCLText");
    EXPECT_EQ(placed[1].Text, std::string("A\x00\xff", 3));
    EXPECT_EQ(
            static_cast<TrwPrintPCLText*>(placed[1].Object)->PCLFont().Data(),
            pcl.PCLFont().Data());
}

TEST_F(BuilderTest, StylesAreResolvedAgainForEveryRun)
{
    {
        TrwArchiveBuilder b(m_stream);
        TrwPrintLine line;
        const auto text = b.AddStyle(*Text(9));
        const auto rule = b.AddStyle(line);
        for (int p = 0; p < 4; ++p) {
            b.BeginPage();
            // Pages 2 and 3 form the second run; placing the line first there checks that the
            // style resolves again in the new repository.
            if (p >= 2) {
                b.Place(rule, {0, 1, 2, 3}); // the second run starts with the line
            }
            b.Place(text, {0, 0, 10, 10}, std::to_string(p));
            // The same attributes given as a sample share the style's object.
            b.Place(*Text(9), {0, 20, 10, 30}, "sample");
            if (p == 1) {
                b.EndRun();
                // EndRun emptied the repository and cleared the style caches.
                EXPECT_EQ(b.RepositoryCount(), 0u);
            }
        }
        // The second run holds only the text object and the line, as the sample text shares the
        // style's object.
        EXPECT_EQ(b.RepositoryCount(), 2u);
        b.Finish();
    }
    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    ASSERT_EQ(page.PageCount(), 4);
    page.LoadPage(4, m_stream);
    const auto placed = Placements(page);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].ClassName, "TrwPrintLine");
    EXPECT_EQ(placed[1].Text, "3");
    // The style placement and the sample placement of page 4 point at one loaded object.
    EXPECT_EQ(placed[2].Object, placed[1].Object);
}

TEST_F(BuilderTest, BadInput)
{
    TrwArchiveBuilder b(m_stream);
    EXPECT_THROW(b.Place(*Text(9), {0, 0, 1, 1}), EInvalidArgument); // no page open
    b.BeginPage();
    EXPECT_THROW(b.Place(*Text(9), {0, 0, 40000, 1}), ERangeError);
    EXPECT_THROW(b.Place(*Text(9), {-32769, 0, 0, 1}), ERangeError);
    // No style was registered, so handle 99 is out of range.
    EXPECT_THROW(b.Place(99, {0, 0, 1, 1}), EInvalidArgument);
    // A text longer than an entry can hold is cut to 65535 bytes.
    b.Place(*Text(9), {0, 0, 1, 1}, std::string(70000, 'x'));
    b.Finish();
    // After Finish, the builder refuses to begin a new page.
    EXPECT_THROW(b.BeginPage(), EInvalidArgument);

    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    page.LoadPage(1, m_stream);
    const auto placed = Placements(page);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Text.size(), 65535u);
}

TEST_F(BuilderTest, ImagesShareOnePictureObject)
{
    BuildImages(m_stream);
    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    page.LoadPage(1, m_stream);
    std::vector<const TrwPrintImage*> images;
    for (size_t i = 0; i < page.Repository().Count(); ++i) {
        if (auto* image = dynamic_cast<TrwPrintImage*>(page.Repository().Object(i))) {
            images.push_back(image);
        }
    }
    // The picture builder is expected to place three images through only two repository objects,
    // one bitmap and one PNG.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->Picture().Data().substr(0, 8), "\x07TBitmap");
    EXPECT_EQ(images[1]->Picture().Data().substr(0, 11), "\x0aTPNGObject");
    EXPECT_FALSE(images[1]->Stretch());
    size_t imagePlacements = 0;
    for (const auto& p : Placements(page)) {
        imagePlacements += p.ClassName == "TrwPrintImage" ? 1 : 0;
    }
    EXPECT_EQ(imagePlacements, 3u);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The committed examples are what the builder makes today, byte for byte.
TEST_F(BuilderTest, ExamplesAreRegeneratedIdentically)
{
    for (const auto& file : ExampleFiles()) {
        SCOPED_TRACE(file.Name);
        const std::string made = file.Make();
        // Two runs of one builder must give identical bytes, or the committed file could never
        // match.
        EXPECT_EQ(made, file.Make());
        EXPECT_TRUE(made == ReadFile(std::string(DAV_SOURCE_DIR) + "/examples/" + file.Name))
                << "run tools/archive-builder/README.md's regeneration command";
    }
}

TEST_F(BuilderTest, ExamplesLoadEveryPage)
{
    for (const auto& file : ExampleFiles()) {
        const std::string bytes = file.Make();
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        // Files that are not archives must not pass the archive check; only .xml files pass the
        // XML check.
        if (!file.Name.ends_with(".rwa")) {
            EXPECT_FALSE(LooksLikeRwa(stream));
            EXPECT_EQ(LooksLikeXml(stream), file.Name.ends_with(".xml"));
            continue;
        }
        SCOPED_TRACE(file.Name);
        ASSERT_TRUE(LooksLikeRwa(stream));
        TrwVirtualPage page;
        page.ReadHeader(stream);
        ASSERT_GT(page.PageCount(), 0);
        for (int32_t n = 1; n <= page.PageCount(); ++n) {
            page.LoadPage(n, stream);
            EXPECT_FALSE(Placements(page).empty());
        }
    }
}

TEST_F(BuilderTest, PayrollRegisterHasRunsLayersAndMarks)
{
    BuildPayrollRegister(m_stream);
    TrwVirtualPage page;
    page.ReadHeader(m_stream);
    const TrwPrintHeader& h = page.Header();
    EXPECT_EQ(page.PageCount(), 7);
    EXPECT_EQ(h.ReposList.size(), 3u);
    EXPECT_EQ(h.LayersList, (std::vector<uint32_t>{0x03, 0x05, 0x01}));
    EXPECT_EQ(h.TraysList, (std::vector<std::string>{"Upper", "Lower", "Manual feed"}));
    EXPECT_EQ(h.OutBinsList, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(h.Marks.Count(), 3u);
    EXPECT_EQ(h.Marks.Mark(1).Text, "Approved by H. Gr\xFCn");

    // Page 1: the draft overlay (layer 1) shows, the employee copy line (layer 2) does not.
    page.LoadPage(1, m_stream);
    size_t texts = 0;
    bool draft = false;
    bool copy = false;
    for (const auto& p : Placements(page)) {
        texts += p.ClassName == "TrwPrintText" ? 1 : 0;
        draft |= p.Text.starts_with("DRAFT") && p.Visible;
        copy |= p.Text == "Employee copy" && p.Visible;
    }
    // Over 150 texts on one page checks that a large page with many placements reads back whole.
    EXPECT_GT(texts, 150u);
    EXPECT_TRUE(draft);
    EXPECT_FALSE(copy);
    page.LoadPage(6, m_stream);
    EXPECT_EQ(page.PageOrientation, TrwPaperOrientation::rpoLandscape);
    EXPECT_EQ(page.TrayName, "Manual feed");
}

} // namespace
} // namespace dav
