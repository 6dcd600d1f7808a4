// The page's text in reading order, selecting it by rectangle and a search hit's characters.

#include "QvClasses/CodePage.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/PageText.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "archive-builder/TrwArchiveBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace dav {
namespace {

const std::string kPayroll = DAV_SOURCE_DIR "/examples/payroll-register.rwa";

struct TPlaced
{
    std::string Text;
    TRect Rect;
    TAlignment Alignment = TAlignment::taLeftJustify;
    uint8_t Layer = 0;
    bool WordWrap = false;
};

// One page of texts placed in the given order, Arial 10, layers 0 and 1 shown.
class TOnePage
{
public:
    explicit TOnePage(const std::vector<TPlaced>& texts)
    {
        RegisterResultModelClasses();
        TrwArchiveBuilder b(m_stream);
        b.BeginPage();
        for (const TPlaced& t : texts) {
            TrwPrintText sample;
            sample.Font().SetName("Arial");
            sample.Font().SetSize(10);
            sample.SetColor(clNone);
            sample.SetAlignment(t.Alignment);
            sample.SetLayerNumber(t.Layer);
            sample.SetWordWrap(t.WordWrap);
            b.Place(sample, t.Rect, t.Text);
        }
        b.EndRun({0x03, "", 0, 0});
        b.Finish();
        m_page.ReadHeader(m_stream);
        m_page.LoadPage(1, m_stream);
    }

    TrwVirtualPage& Page() { return m_page; }

private:
    TMemoryStream m_stream;
    TrwVirtualPage m_page;
};

std::string Utf8(const std::u16string& s)
{
    return Utf16ToUtf8(s);
}

TEST(PageText, RowsTopToBottomCellsLeftToRightWhateverTheOrderOnThePage)
{
    // Placed bottom row first, right column first; the tops of one row differ by a little, as
    // cells of mixed fonts do.
    TOnePage page({
            {"Total", {40, 200, 200, 216}},
            {"9.00", {300, 201, 400, 217}, TAlignment::taRightJustify},
            {"2.50", {300, 120, 400, 136}, TAlignment::taRightJustify},
            {"Apples", {40, 122, 200, 138}},
            {"Title", {40, 40, 400, 56}},
            {"Pears", {40, 150, 200, 166}},
            {"6.50", {300, 150, 400, 166}, TAlignment::taRightJustify},
            {"Hidden", {40, 300, 200, 316}, TAlignment::taLeftJustify, 5},
    });
    const TrwPageText text = TrwPageText::Read(page.Page(), 1.0);
    EXPECT_EQ(Utf8(text.Text()), "Title\nApples\t2.50\nPears\t6.50\nTotal\t9.00");
    // The same at another scale: rows and order do not depend on the zoom.
    EXPECT_EQ(TrwPageText::Read(page.Page(), 2.37).Text(), text.Text());
    EXPECT_EQ(text.PageNum(), 1);
    EXPECT_EQ(page.Page().PageData().GetPosition(), 0);
}

TEST(PageText, EachDrawnLineIsARunAndLinesBelowThePlacementAreLeftOut)
{
    TOnePage page({
            {"Name", {40, 100, 140, 116}},
            // Two lines, the second beside the row below.
            {"12 Main Street\r\nSpringfield", {200, 100, 400, 140}},
            {"City", {40, 117, 140, 133}},
            // Three lines in the room of one: only the first is drawn.
            {"shown\r\ncut\r\noff", {40, 200, 400, 214}},
    });
    const TrwPageText text = TrwPageText::Read(page.Page(), 1.0);
    EXPECT_EQ(Utf8(text.Text()), "Name\t12 Main Street\nCity\tSpringfield\nshown");
    ASSERT_EQ(text.Runs().size(), 5u);
    const TrwTextRun& second = text.Runs()[3];
    EXPECT_EQ(Utf8(second.Text), "Springfield");
    EXPECT_EQ(second.Line, 1);
    EXPECT_EQ(second.Index.front(), 16u); // after "12 Main Street" CR LF
}

TEST(PageText, ARectangleSelectsTheCharactersUnderIt)
{
    TOnePage page({
            {"M\xFC"
             "ller, Anna",
             {40, 100, 240, 116}},
            {"1,234.56", {300, 100, 400, 116}, TAlignment::taRightJustify},
            {"Next row", {40, 130, 240, 146}},
    });
    const TrwPageText text = TrwPageText::Read(page.Page(), 2.0);
    ASSERT_EQ(text.Runs().size(), 3u);
    const TrwTextRun& name = text.Runs()[0];
    ASSERT_EQ(Utf8(name.Text), "M\xC3\xBCller, Anna");
    // From inside the second character to inside the fifth: "ülle".
    const TRect part{
            name.Boxes[1].Left + 1,
            name.Bounds.Top + 2,
            name.Boxes[4].Right - 1,
            name.Bounds.Top + 4};
    EXPECT_EQ(
            Utf8(text.TextOf(text.InRect(part))),
            "\xC3\xBC"
            "lle");
    // Dragged the other way round, the same.
    const TRect reversed{part.Right, part.Bottom, part.Left, part.Top};
    EXPECT_EQ(text.InRect(reversed), text.InRect(part));

    // Across the row and down into the next: whole cells of both rows.
    const TrwTextRun& next = text.Runs()[2];
    const TRect across{0, name.Bounds.Top, 2000, next.Bounds.Top + 1};
    EXPECT_EQ(Utf8(text.TextOf(text.InRect(across))), "M\xC3\xBCller, Anna\t1,234.56\nNext row");
    // A rectangle takes the characters under it in each row: the first four of the name, and
    // those of the next row that start left of its right edge.
    const TRect down{0, name.Bounds.Top, name.Boxes[3].Right - 1, next.Bounds.Top + 1};
    size_t nextCount = 0;
    while (nextCount < next.Boxes.size() && next.Boxes[nextCount].Left < down.Right) {
        ++nextCount;
    }
    ASSERT_GT(nextCount, 0u);
    EXPECT_EQ(
            Utf8(text.TextOf(text.InRect(down))),
            "M\xC3\xBCll\n" + Utf8(next.Text.substr(0, nextCount)));

    // The boxes to mark are those of the characters, within the placement.
    const auto boxes = text.BoxesOf(text.InRect(part));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Left, name.Boxes[1].Left);
    EXPECT_EQ(boxes[0].Right, name.Boxes[4].Right);

    // Nothing under an empty area.
    EXPECT_TRUE(text.InRect({600, 600, 700, 700}).empty());
    EXPECT_EQ(text.TextOf({}), u"");
}

TEST(PageText, AHitsCharactersAreThoseOfItsPlacement)
{
    TOnePage page({
            {"Subtotal", {40, 100, 240, 116}},
            {"Grand TOTAL", {40, 130, 240, 146}, TAlignment::taRightJustify},
    });
    const TrwPageText text = TrwPageText::Read(page.Page(), 1.5);
    const TrwTextRun& grand = text.Runs()[1];
    const TrwTextSelection hit = text.Characters(grand.Position, 6, 5);
    EXPECT_EQ(Utf8(text.TextOf(hit)), "TOTAL");
    const auto boxes = text.BoxesOf(hit);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Left, grand.Boxes[6].Left);
    EXPECT_EQ(boxes[0].Right, grand.Boxes[10].Right);
    EXPECT_LT(boxes[0].Width(), grand.Clip.Width());
    // Another placement's position gives nothing.
    EXPECT_TRUE(text.Characters(grand.Position + 1, 0, 5).empty());
}

// The payroll register as a peer of the layout: its first page reads as the table it is, and
// every visible text placement's characters are there, each once.
TEST(PageText, ThePayrollRegisterReadsAsItsTable)
{
    RegisterResultModelClasses();
    TCvFileStream stream(kPayroll, fmOpenRead);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(1, stream);
    const TrwPageText text = TrwPageText::Read(page, 1.0);
    const std::string all = Utf8(text.Text());
    EXPECT_EQ(all.rfind("Payroll Register\n", 0), 0u) << all.substr(0, 200);
    EXPECT_NE(
            all.find("\nID\tEmployee\tHours\tRate\tGross\tIncome tax\tSocial sec.\tNet pay\n"),
            std::string::npos);
    const size_t anna = all.find("\nE10400\tM\xC3\xBCller, Anna\t");
    ASSERT_NE(anna, std::string::npos);
    EXPECT_LT(all.find("Payroll Register"), anna);
    EXPECT_NE(all.find("Page 1 of 7"), std::string::npos);

    std::map<int64_t, std::u16string> byPlacement;
    for (const TrwTextRun& run : text.Runs()) {
        byPlacement[run.Position] += run.Text;
    }
    // The texts as the page holds them.
    TStream& data = page.PageData();
    data.SetPosition(0);
    size_t placements = 0;
    while (data.GetPosition() < data.GetSize()) {
        const uint16_t index = data.ReadU16();
        const int64_t position = data.GetPosition();
        TrwPrintObject* object = page.Repository().Object(index);
        ASSERT_NE(object, nullptr);
        object->ReadPlacement(data);
        auto* placed = dynamic_cast<TrwPrintText*>(object);
        if (placed == nullptr || !object->Visible()) {
            continue;
        }
        ++placements;
        EXPECT_EQ(Utf8(byPlacement[position]), AnsiToUtf8(placed->Text));
    }
    EXPECT_EQ(byPlacement.size(), placements);
    EXPECT_GT(placements, 200u);
}

} // namespace
} // namespace dav
