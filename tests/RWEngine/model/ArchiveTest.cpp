/*
 * Checks reading, rewriting, merging and recognising of print archives against byte fixtures
 * assembled by hand with the ArchiveBytes helpers. ThreePageArchive lays out page records and
 * repository records and notes the offset of each. It then stores a header record listing those
 * offsets and ends with a four-byte trailer holding the header's offset. Each test calls
 * ReadHeader first, which finds the header through the trailer, and only then LoadPage with a
 * 1-based page number, which reads that page and its repository from the same stream. The last
 * test covers the comma-text helpers used for the trays list.
 */
#include "ArchiveBytes.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "TestErrors.h"

#include <gtest/gtest.h>

namespace dav {
namespace {

using namespace dav::testing;
using namespace std::string_literals;

// A layer of 0 leaves out the LayerNumber property. Any other layer writes it before the font
// properties.
std::string TextObject(int layer, const std::string& font)
{
    std::string props;
    if (layer != 0) {
        props += Prop("LayerNumber", Int(layer));
    }
    props += Prop("Font.Charset", Ident("DEFAULT_CHARSET")) + Prop("Font.Color", Ident("clBlack"))
             + Prop("Font.Height", Int(-11)) + Prop("Font.Name", Str(font))
             + Prop("Font.Pitch", Ident("fpDefault")) + Prop("Font.Style", "\x0B\x00"s)
             + Prop("Font.TextAngle", Int(0)) + Prop("WordWrap", "\x08");
    return Child("TrwPrintText", props);
}

// RepositoryA and RepositoryB are the offsets of the two repository records inside Bytes. Tests
// compare them with Repository().Tag() and with the merged ReposList.
struct TArchiveFixture
{
    std::string Bytes;
    uint32_t RepositoryA = 0;
    uint32_t RepositoryB = 0;
};

// Pages 1 and 2 use repository A (stored after page 2), page 3 uses repository B.
TArchiveFixture ThreePageArchive(
        const std::string& layersList, const std::string& traysList, uint8_t version = 2)
{
    TArchiveFixture f;
    std::vector<uint32_t> pages;
    // Each offset is taken before its record is appended, so it points at that record's signature.
    pages.push_back(static_cast<uint32_t>(f.Bytes.size()));
    f.Bytes += PageRecord(
            816, 1056, TextEntry(0, 10, 20, 110, 40, "Alpha") + Entry(1, 0, 0, 50, 50), true);
    pages.push_back(static_cast<uint32_t>(f.Bytes.size()));
    f.Bytes += PageRecord(816, 1056, TextEntry(0, 10, 20, 110, 40, "Beta"));
    // Repository A holds a layer-0 text and a frame on layer 3. Its PixelsPerInch is 0.
    f.RepositoryA = static_cast<uint32_t>(f.Bytes.size());
    f.Bytes +=
            Record("TrwPrintRepository",
                   Prop("PixelsPerInch", Int(0)),
                   TextObject(0, "Arial") + Child("TrwPrintFrame", Prop("LayerNumber", Int(3))));
    pages.push_back(static_cast<uint32_t>(f.Bytes.size()));
    f.Bytes += PageRecord(
            1056, 816, TextEntry(1, 1, 2, 3, 4, "Gamma") + TextEntry(0, 5, 6, 7, 8, "Delta"));
    // Repository B has texts on layers 1 and 31 and its own PixelsPerInch of 300.
    f.RepositoryB = static_cast<uint32_t>(f.Bytes.size());
    f.Bytes +=
            Record("TrwPrintRepository",
                   Prop("PixelsPerInch", Int(300)),
                   TextObject(1, "Courier New") + TextObject(31, "Arial"));
    const auto header = static_cast<uint32_t>(f.Bytes.size());
    // The mark's bytes are page 2 as four bytes, then 5, 6, 70, 80 and the text length 5 as two
    // bytes each, then the text: 4 + 5 * 2 + 5 = 19 bytes.
    const std::string mark = U32(2) + U16(5) + U16(6) + U16(70) + U16(80) + U16(5) + "Check";
    // ReposList and OutBinsList hold one entry per repository. LayersList and TraysList arrive
    // already encoded from the caller, or as empty strings to leave them out.
    f.Bytes +=
            Record("TrwPrintHeader",
                   Prop("ReportType", Ident("rtReport")) + Prop("Version", Int(version))
                           + Prop("PixelsPerInch", Int(96))
                           + Prop("Marks", "\x0E\x01"s + Prop("Data", Str(mark)) + "\x00\x00"s)
                           + Prop("ReposList", RawList({f.RepositoryA, f.RepositoryB}))
                           + Prop("PagesList", RawList(pages)) + layersList + traysList
                           + Prop("OutBinsList", RawList({1, 2})));
    // The trailer is the header's offset, stored as the archive's last four bytes.
    f.Bytes += U32(header);
    return f;
}

uint32_t TrailerOf(const std::string& bytes)
{
    // The string must hold at least four bytes. The top byte is widened to unsigned before the
    // shift, so that bytes of 0x80 and above still give an unsigned result.
    const auto* end = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - 4);
    return end[0] | (end[1] << 8) | (end[2] << 16) | (static_cast<uint32_t>(end[3]) << 24);
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes)
{
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBytes(bytes);
    // Rewound so that readers start at the first byte.
    stream->SetPosition(0);
    return stream;
}

class Archive : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterResultModelClasses(); }
};

TEST_F(Archive, HeaderIsFoundThroughTheTrailerAndPagesLoadWithTheirRepository)
{
    // LayersList gives 0x06, bits 1 and 2, to repository A and 0 to repository B. The trays list
    // gives "Tray 1" to A and Tray2 to B.
    const TArchiveFixture f = ThreePageArchive(
            Prop("LayersList", RawList({0x06, 0x00})), Prop("TraysList", Str("\"Tray 1\",Tray2")));
    auto streamOwner = StreamOf(f.Bytes);
    TMemoryStream& stream = *streamOwner;
    TrwVirtualPage page;
    page.ReadHeader(stream);
    // ReadHeader reaches the header through the trailer but leaves the stream where it found it,
    // here at the start.
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(page.PageCount(), 3);
    EXPECT_EQ(page.Header().ReportType, TReportType::rtReport);
    ASSERT_EQ(page.Header().Marks.Count(), 1u);
    EXPECT_EQ(page.Header().Marks.Mark(0).Text, "Check");
    // The 19 bytes are those worked out for the mark in ThreePageArchive.
    EXPECT_EQ(page.Header().Marks.Mark(0).Data().size(), 19u) << "a mark of a 5-character text";

    page.LoadPage(1, stream);
    // A repository's tag is the offset it was read from.
    EXPECT_EQ(page.Repository().Tag(), static_cast<int32_t>(f.RepositoryA));
    EXPECT_EQ(page.Width(), 816);
    EXPECT_EQ(page.Height(), 1056);
    EXPECT_TRUE(page.Duplexing);
    EXPECT_EQ(page.PageNum, 1);
    EXPECT_EQ(page.TrayName, "Tray 1");
    EXPECT_EQ(page.OutBin, 1);
    // Repository A stores PixelsPerInch 0, so the page reports the header's 96. Page 3 below gets
    // 300 from repository B.
    EXPECT_EQ(page.PagePixelsPerInch(), 96);
    ASSERT_EQ(page.Repository().Count(), 2u);
    TrwPrintObject* text = page.Repository().Object(0);
    EXPECT_TRUE(text->Visible()) << "layer 0 is always visible";
    // The frame is on layer 3, which needs bit 3, while 0x06 sets only bits 1 and 2.
    EXPECT_FALSE(page.Repository().Object(1)->Visible()) << "layer 3 is not in 0x06";

    // Skips the two-byte object index of the first entry so that ReadPlacement starts at the
    // rectangle.
    page.PageData().SetPosition(2);
    text->ReadPlacement(page.PageData());
    EXPECT_EQ(static_cast<TrwPrintText*>(text)->Text, "Alpha");
    EXPECT_EQ(text->PlacementRect(), (TRect{10, 20, 110, 40}));

    // Page 2 shares repository A with page 1. Going back to page 1 must therefore find the very
    // same objects, not a copy read again.
    page.LoadPage(2, stream);
    EXPECT_FALSE(page.Duplexing) << "a page record without Duplexing loads as simplex";
    page.LoadPage(1, stream);
    EXPECT_EQ(page.Repository().Object(0), text) << "pages of the same repository read it once";

    page.LoadPage(3, stream);
    EXPECT_EQ(page.Repository().Tag(), static_cast<int32_t>(f.RepositoryB));
    EXPECT_EQ(
            static_cast<TrwPrintText*>(page.Repository().Object(0))->Font().Name(), "Courier New");
    EXPECT_EQ(page.Width(), 1056);
    EXPECT_EQ(page.TrayName, "Tray2");
    EXPECT_EQ(page.OutBin, 2);
    EXPECT_EQ(page.PagePixelsPerInch(), 300);
    EXPECT_TRUE(page.Repository().Object(0)->Visible())
            << "an entry of 0 leaves every object visible";
    EXPECT_TRUE(page.Repository().Object(1)->Visible());

    // Only three pages exist, so page 4 is refused.
    EXPECT_THROW(page.LoadPage(4, stream), ErwException);
}

TEST_F(Archive, PrintLayersAndListsThatDoNotMatchTheRepositories)
{
    // TraysList with fewer entries than ReposList is ignored; LayersList of another length too.
    const TArchiveFixture f = ThreePageArchive(
            Prop("LayersList", RawList({0x06})), Prop("TraysList", Str("OnlyOne")));
    auto streamOwner = StreamOf(f.Bytes);
    TMemoryStream& stream = *streamOwner;
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(1, stream);
    // One tray name for two repositories is dropped, so the page gets an empty name.
    EXPECT_EQ(page.TrayName, "");
    // The one-entry LayersList is dropped too, so the layer-3 frame stays visible.
    EXPECT_TRUE(page.Repository().Object(1)->Visible());

    TrwVirtualPage printing;
    // Bit n of PrintLayers stands for layer n. Here 1u << 1 shows the layer-1 text and hides the
    // layer-31 one, and 1u << 31 below does the reverse.
    printing.PrintLayers = 1u << 1;
    printing.ReadHeader(stream);
    printing.LoadPage(3, stream);
    EXPECT_TRUE(printing.Repository().Object(0)->Visible()) << "layer 1 from the print settings";
    EXPECT_FALSE(printing.Repository().Object(1)->Visible())
            << "layer 31 needs bit 31 of the print settings";

    TrwVirtualPage all;
    all.PrintLayers = 1u << 31;
    all.ReadHeader(stream);
    all.LoadPage(3, stream);
    EXPECT_FALSE(all.Repository().Object(0)->Visible());
    EXPECT_TRUE(all.Repository().Object(1)->Visible());
}

TEST_F(Archive, OurHeaderRecordMatchesTheHandWrittenBytes)
{
    const TArchiveFixture f = ThreePageArchive(
            Prop("LayersList", RawList({0x06, 0x00})), Prop("TraysList", Str("\"Tray 1\",Tray2")));
    auto streamOwner = StreamOf(f.Bytes);
    TMemoryStream& stream = *streamOwner;
    TrwVirtualPage page;
    page.ReadHeader(stream);
    TMemoryStream ours;
    page.WriteHeader(ours);
    // The hand-written header record runs from the trailer's offset up to the last four bytes. It
    // is compared with WriteHeader's bytes, which end with their own trailer.
    const size_t headerOffset = TrailerOf(f.Bytes);
    EXPECT_EQ(
            std::string(
                    static_cast<const char*>(ours.Memory()), static_cast<size_t>(ours.GetSize())),
            f.Bytes.substr(headerOffset, f.Bytes.size() - 4 - headerOffset) + U32(0))
            << "written at offset 0, so the trailer is 0";
}

TEST_F(Archive, RewriteHeaderKeepsPagesAndMovesTheTrailer)
{
    // No LayersList or TraysList, so neither property appears in the header.
    const TArchiveFixture f = ThreePageArchive("", "");
    auto streamOwner = StreamOf(f.Bytes);
    TMemoryStream& stream = *streamOwner;
    TrwVirtualPage page;
    page.ReadHeader(stream);
    page.LoadPage(2, stream);
    // The new mark belongs to the loaded page, page 2, as the reread PageNum shows.
    page.AddMark(1, 2, 30, 40, "Longer note for the rewrite test");
    // The longer marks list makes the header bigger, so the stream grows, while the page records
    // before it stay where they were.
    RewriteHeader(stream, page.Header());
    EXPECT_GT(stream.GetSize(), static_cast<int64_t>(f.Bytes.size()));

    TrwVirtualPage reread;
    reread.ReadHeader(stream);
    ASSERT_EQ(reread.Header().Marks.Count(), 2u);
    EXPECT_EQ(reread.Header().Marks.Mark(1).PageNum, 2);
    reread.LoadPage(3, stream);
    EXPECT_EQ(reread.Width(), 1056);
    // MarkAt only considers marks of the loaded page.
    EXPECT_EQ(reread.MarkAt(5, 6), nullptr) << "the marks are on page 2";
    reread.LoadPage(2, stream);
    EXPECT_EQ(reread.MarkAt(5, 6), &reread.Header().Marks.Mark(0));
    EXPECT_EQ(reread.MarkAt(1, 2), &reread.Header().Marks.Mark(1))
            << "the mark area starts at its corner";
    // Mark 0 spans 5 to 75 across and 6 to 86 down (5 + 70, 6 + 80), so 75,86 lies just outside
    // it.
    EXPECT_EQ(reread.MarkAt(75, 86), nullptr) << "right and bottom are exclusive";
}

TEST_F(Archive, MergeShiftsOffsetsAndPageNumbersAndHonoursCopies)
{
    const TArchiveFixture first = ThreePageArchive("", "", 2);
    const TArchiveFixture second = ThreePageArchive("", "", 1);
    auto aOwner = StreamOf(first.Bytes);
    TMemoryStream& a = *aOwner;
    auto bOwner = StreamOf(second.Bytes);
    TMemoryStream& b = *bOwner;
    TMemoryStream out;
    // The expectations below read each input as stream, copies, layer set, tray name and out bin.
    // The third input has 0 copies and adds nothing.
    ASSERT_TRUE(MergeArchives(
            {TrwMergeInput{&a, 1, 0, "", 0},
             TrwMergeInput{&b, 2, 0x05, "Manual", 3},
             TrwMergeInput{&a, 0, 0, "", 0}},
            out));

    TrwVirtualPage page;
    page.ReadHeader(out);
    const TrwPrintHeader& header = page.Header();
    // 3 pages come from one copy of the first input, plus 3 for each of two copies of the second:
    // 3 + 6 = 9.
    EXPECT_EQ(page.PageCount(), 9);
    EXPECT_EQ(header.Version, 1) << "the lowest version of the inputs";
    // The trailer holds the header offset, which is also where that input's page and repository
    // data ends.
    const uint32_t shift = TrailerOf(first.Bytes);
    EXPECT_EQ(header.PagesList[0], 0u);
    EXPECT_EQ(header.PagesList[3], shift)
            << "the second input starts where the first one's data ended";
    EXPECT_EQ(header.PagesList[6], shift + TrailerOf(second.Bytes))
            << "its second copy follows the first";
    // There are two repositories per copy, so entry 2 is the second input's repository A, moved by
    // the first input's data length.
    EXPECT_EQ(header.ReposList[2], second.RepositoryA + shift);
    ASSERT_EQ(header.Marks.Count(), 3u);
    EXPECT_EQ(header.Marks.Mark(1).PageNum, 2 + 3)
            << "a mark of the second input moves behind the first input's pages";
    EXPECT_EQ(header.Marks.Mark(2).PageNum, 2 + 6);
    // There is one layers entry per repository of each copy: 2 + 2 * 2 = 6. The first input has
    // neither a LayersList nor a layer set, so its entries are 0.
    ASSERT_EQ(header.LayersList.size(), 6u);
    EXPECT_EQ(header.LayersList[0], 0u);
    EXPECT_EQ(header.LayersList[2], 0x05u);
    EXPECT_EQ(header.TraysList[1], "");
    EXPECT_EQ(header.TraysList[2], "Manual");
    EXPECT_EQ(header.OutBinsList[0], 1) << "the input's own list when no out bin is given";
    // Entry 4 is repository A of the second copy of the second input, which takes the given out
    // bin 3.
    EXPECT_EQ(header.OutBinsList[4], 3);

    // Page 9 is page 3 of the second copy of the second input.
    page.LoadPage(9, out);
    EXPECT_EQ(page.Width(), 1056);
    EXPECT_EQ(page.TrayName, "Manual");

    TMemoryStream none;
    // An input with no copies gives no pages, and the merge reports failure.
    EXPECT_FALSE(MergeArchives({TrwMergeInput{&a, 0, 0, "", 0}}, none));
}

TEST_F(Archive, MergedLayersComeFromTheInputsLayerSetWhenItIsNotEmpty)
{
    // The archive's own LayersList gives 0x06 to repository A and 0x03 to B.
    const TArchiveFixture f = ThreePageArchive(Prop("LayersList", RawList({0x06, 0x03})), "");

    struct Case
    {
        const char* Name;
        TrwLayers Layers;
        std::vector<uint32_t> Expected;
    };

    const Case cases[] = {
            {"an empty set keeps the archive's own list", 0, {0x06, 0x03}},
            {"layers 0 to 7 give their bits", 0x05, {0x05, 0x05}},
            {"the low 8 bits of a set that also holds higher layers", 0x105, {0x05, 0x05}},
            {"a set of higher layers only gives 0", 0x200, {0, 0}},
            {"layer 31 alone gives 0", 0x80000000u, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new stream per case, so every merge reads the same bytes from the start.
        auto input = StreamOf(f.Bytes);
        TMemoryStream out;
        ASSERT_TRUE(MergeArchives({TrwMergeInput{input.get(), 1, c.Layers, "", 0}}, out));
        TrwVirtualPage page;
        page.ReadHeader(out);
        EXPECT_EQ(page.Header().LayersList, c.Expected);
    }
}

TEST_F(Archive, ContentIsRecognisedWithoutErrorsOnShortStreams)
{
    struct Case
    {
        std::string bytes;
        bool rwa;
        bool xml;
        uint8_t envelope;
        bool legacy;
    };

    // A signature, the class name with its one-byte length, and the zero byte after it. Cutting it
    // to 26 bytes drops the name's last character and that zero byte.
    const std::string legacy = "TPF0\x16TrwReportArchiveHeader\x00"s;
    // Class names match regardless of case, as the lower-case repository shows, while the XML
    // check is case sensitive. RWS alone has no flags byte and gives 0. A name length running past
    // the end gives false without an exception.
    const Case cases[] = {
            {Record("TrwVirtualPage", ""), true, false, 0, false},
            {Record("trwprintrepository", ""), true, false, 0, false},
            {Record("TrwEnginePaper", ""), true, false, 0, false},
            {Record("TrwPrintHeader", ""), false, false, 0, false},
            {"<?xml version=\"1.0\"?>", false, true, 0, false},
            {"<?XML", false, false, 0, false},
            {"RWS\x03rest", false, false, 3, false},
            {"RWS", false, false, 0, false},
            {legacy, false, false, 0, true},
            {legacy.substr(0, 26), false, false, 0, false},
            {"", false, false, 0, false},
            {"TPF0\xFFTrw", false, false, 0, false},
    };
    for (const Case& c : cases) {
        auto streamOwner = StreamOf(c.bytes);
        TMemoryStream& stream = *streamOwner;
        // Starting at 1 rather than 0 shows that the checks read from the start of the stream and
        // restore the caller's position. The empty case can only start at 0.
        stream.SetPosition(1 < c.bytes.size() ? 1 : 0);
        const int64_t position = stream.GetPosition();
        EXPECT_EQ(LooksLikeRwa(stream), c.rwa) << c.bytes;
        EXPECT_EQ(LooksLikeXml(stream), c.xml) << c.bytes;
        EXPECT_EQ(EnvelopeFlags(stream), c.envelope) << c.bytes;
        EXPECT_EQ(stream.GetPosition(), position);
        EXPECT_EQ(LooksLikeLegacyArchive(stream), c.legacy) << c.bytes;
    }
}

TEST_F(Archive, MalformedArchivesFailWithAnError)
{
    TrwVirtualPage page;
    auto tooShortOwner = StreamOf("TP");
    TMemoryStream& tooShort = *tooShortOwner;
    // Two bytes hold neither a signature nor a trailer.
    EXPECT_THROW(page.ReadHeader(tooShort), EReadError);

    // A page with no repository stored after it.
    std::string bytes = Record("TrwPrintRepository", Prop("PixelsPerInch", Int(0)));
    // The only repository lies before the page, so no repository follows the page for it to load.
    const auto pageOffset = static_cast<uint32_t>(bytes.size());
    bytes += PageRecord(10, 10, "");
    const auto header = static_cast<uint32_t>(bytes.size());
    bytes += Record("TrwPrintHeader",
                    Prop("ReposList", RawList({0})) + Prop("PagesList", RawList({pageOffset})))
             + U32(header);
    auto streamOwner = StreamOf(bytes);
    TMemoryStream& stream = *streamOwner;
    TrwVirtualPage reader;
    reader.ReadHeader(stream);
    EXPECT_THROW(reader.LoadPage(1, stream), ErwException);

    // A list whose count is larger than the stream.
    const std::string hostile =
            Record("TrwPrintHeader", Prop("PagesList", Int(0x7FFFFFFF))) + U32(0);
    auto hostileStreamOwner = StreamOf(hostile);
    TMemoryStream& hostileStream = *hostileStreamOwner;
    EXPECT_THROW(TrwVirtualPage().ReadHeader(hostileStream), EFilerError);
}

// A page of one text placement whose repository holds the given children.
std::string ArchiveWithRepositoryChildren(const std::string& children)
{
    // The page sits at offset 0, its repository right after it, then the header listing both, then
    // the trailer.
    std::string bytes = PageRecord(200, 100, TextEntry(0, 10, 10, 150, 30, "Hello"));
    const auto repository = static_cast<uint32_t>(bytes.size());
    bytes += Record("TrwPrintRepository", Prop("PixelsPerInch", Int(96)), children);
    const auto header = static_cast<uint32_t>(bytes.size());
    bytes += Record("TrwPrintHeader",
                    Prop("ReposList", RawList({repository})) + Prop("PagesList", RawList({0})))
             + U32(header);
    return bytes;
}

TEST_F(Archive, ARepositoryHoldingOtherThanPrintObjectsIsRefused)
{
    struct Case
    {
        const char* Name;
        std::string Children;
    };

    const Case cases[] = {
            {"a header", Child("TrwPrintHeader", "")},
            {"a page", Child("TrwVirtualPage", "")},
            {"a repository", Child("TrwPrintRepository", "")},
            {"a header after a text", TextObject(0, "Arial") + Child("TrwPrintHeader", "")},
            {"a page nested in a text",
             Child("TrwPrintText", "", Child("TrwVirtualPage", Prop("Width", Int(5))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto stream = StreamOf(ArchiveWithRepositoryChildren(c.Children));
        TrwVirtualPage page;
        page.ReadHeader(*stream);
        EXPECT_EQ(test::ErrorOf([&] { page.LoadPage(1, *stream); }), "RWA stream error");
        EXPECT_EQ(page.Repository().Count(), 0u) << "nothing of the refused record is kept";
        EXPECT_EQ(page.Repository().Tag(), 0);
    }

    // A record read through a stream holder into a repository is checked the same way.
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    TrwPrintHeader header;
    holder->WriteComponent(header);
    holder->SetPosition(0);
    TrwPrintRepository repository;
    EXPECT_EQ(test::ErrorOf([&] { holder->ReadNewComponent(&repository); }), "RWA stream error");
    EXPECT_EQ(repository.Count(), 0u);

    // The same archive with print objects only loads.
    auto good = StreamOf(ArchiveWithRepositoryChildren(
            TextObject(0, "Arial") + Child("TrwPrintText", "", Child("TrwPrintFrame", ""))));
    TrwVirtualPage page;
    page.ReadHeader(*good);
    page.LoadPage(1, *good);
    // The nested frame counts as the third object, after the two texts.
    ASSERT_EQ(page.Repository().Count(), 3u) << "children at any depth belong to the repository";
    EXPECT_EQ(page.Repository().Object(2)->ClassName(), "TrwPrintFrame");
}

TEST(CommaText, QuotesAndSplitsLikeTheEngine)
{
    struct Case
    {
        std::vector<std::string> items;
        std::string text;
    };

    // Items with a space, a quote or a comma are quoted, with inner quotes doubled. A lone empty
    // item is written as two quotes so that it differs from the empty list, while an empty item
    // between others stays bare.
    const Case cases[] = {
            {{"a", "b"}, "a,b"},
            {{"Tray 1", "x\"y", "c,d"}, "\"Tray 1\",\"x\"\"y\",\"c,d\""},
            {{""}, "\"\""},
            {{"a", "", "b"}, "a,,b"},
            {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToCommaText(c.items), c.text);
        EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
    }
    // Unquoted spaces and tabs also split items, a trailing comma adds an empty item, and blanks
    // around a quoted item are dropped.
    EXPECT_EQ(FromCommaText("a b\tc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(FromCommaText("a,"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(FromCommaText("  \"q\" , r"), (std::vector<std::string>{"q", "r"}));
}

} // namespace
} // namespace dav
