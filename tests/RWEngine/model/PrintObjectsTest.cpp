/*
 * Tests for the print model classes, built around the Record, Prop and Child byte builders of
 * ArchiveBytes.h. TrwFont is checked first for its size-to-height conversion, its equality and its
 * change notification. Repositories of print objects are then written with WriteComponent,
 * compared byte for byte, and read back with ReadComponent. Further tests cover Transparent as a
 * read-time flag, images that carry either a picture or PCL data, and the placement entries that
 * objects write into a page's data. A TrwVirtualPage record is also read, scaled and written
 * again.
 */
#include "ArchiveBytes.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <gtest/gtest.h>

#include <limits>

namespace dav {
namespace {

using namespace dav::testing;
using namespace std::string_literals;

// Copies everything from Memory() up to GetSize(), whatever the stream's current position is.
std::string Bytes(TMemoryStream& stream)
{
    return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

// Serialises the repository with WriteComponent into a fresh memory stream, so the result holds
// only this one record.
std::string RepositoryBytes(TrwPrintRepository& repository)
{
    TMemoryStream stream;
    WriteComponent(stream, repository);
    return Bytes(stream);
}

// Builds a new repository from record bytes and returns it to the caller, who owns it; read errors
// propagate from ReadComponent.
std::unique_ptr<TrwPrintRepository> ReadRepository(const std::string& bytes)
{
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    // Rewinds to the first byte, so ReadComponent reads the record just written rather than
    // starting at its end.
    stream.SetPosition(0);
    auto repository = std::make_unique<TrwPrintRepository>();
    ReadComponent(stream, repository.get());
    return repository;
}

// Fixture for the tests that read records naming result-model classes.
class PrintObjects : public ::testing::Test
{
protected:
    // Registers the classes once for the whole suite, before any of its tests reads a record.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }
};

TEST(TrwFont, SizeAndHeightAtNinetySixUnitsPerInch)
{
    TrwFont font;
    // A default font is 8 points; at 96 units per inch its height is -(8 x 96 / 72) = -10.67,
    // which becomes -11.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(12);
    // 12 x 96 / 72 = 16 exactly, so the height is -16.
    EXPECT_EQ(font.Height(), -16);
    // Sizes from a record can be anything: the height saturates.
    font.SetSize(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(font.Height(), std::numeric_limits<int32_t>::min());
    font.SetSize(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(font.Height(), std::numeric_limits<int32_t>::max());
    // The size is derived back from the saturated height: -2147483647 x 72 / 96 = -1610612735.25,
    // which gives -1610612735, so the size does not round-trip.
    EXPECT_EQ(font.Size(), -1610612735);
    font.SetSize(12);
    TrwFont other;
    other.Assign(font);
    EXPECT_TRUE(other.SameAs(font));
    other.SetTextAngle(900);
    EXPECT_FALSE(other.SameAs(font)) << "TextAngle is part of a font's equality";
    int changes = 0;
    // Counts every change notification from here on; the second SetName with the same name must
    // not count.
    font.SetOnChange([&](TrwPersistent&) { ++changes; });
    font.SetName("Arial");
    font.SetName("Arial");
    EXPECT_EQ(changes, 1) << "only a real change notifies";
    EXPECT_EQ(font.Handle().Face, "Arial");
    font.SetStyle(fsBold | fsItalic);
    // fsBold appears in the handle as weight 700, and fsItalic as the Italic flag.
    EXPECT_EQ(font.Handle().Weight, 700);
    EXPECT_TRUE(font.Handle().Italic);
}

TEST_F(PrintObjects, RecordsAreWrittenInTheirPropertyOrderWithoutDefaults)
{
    TrwPrintRepository repository;
    repository.SetPixelsPerInch(96);
    // Constructed with the repository as owner, so it is not deleted here and is written as the
    // repository's child, in creation order.
    auto* text = new TrwPrintText(&repository);
    text->SetAlignment(TAlignment::taRightJustify);
    text->Font().SetColor(clBlack);
    text->DigitNet().Add("C5");
    auto* frame = new TrwPrintFrame(&repository);
    frame->SetBoundLines(rclTop);
    frame->SetBoundLinesWidth(0);
    auto* line = new TrwPrintLine(&repository);
    line->SetLayerNumber(4);
    auto* shape = new TrwPrintShape(&repository);
    shape->SetShapeType(TShapeType::stCircle);
    shape->SetCompare(false);

    // One Child per object, in the order the objects were created, with its properties in the
    // listed order.
    const std::string expected = Record(
            "TrwPrintRepository",
            Prop("PixelsPerInch", Int(96)),
            Child("TrwPrintText",
                  Prop("Alignment", Ident("taRightJustify"))
                          + Prop("Font.Charset", Ident("DEFAULT_CHARSET"))
                          + Prop("Font.Color", Ident("clBlack")) + Prop("Font.Height", Int(-11))
                          + Prop("Font.Name", Str("MS Sans Serif"))
                          + Prop("Font.Pitch", Ident("fpDefault")) + Prop("Font.Style", "\x0B\x00"s)
                          + Prop("Font.TextAngle", Int(0)) + Prop("WordWrap", "\x08")
                          + Prop("DigitNet.Strings", "\x01"s + Str("C5") + "\x00"s))
                    + Child("TrwPrintFrame",
                            Prop("BoundLines", "\x0B\x06rclTop\x00"s)
                                    + Prop("BoundLinesWidth", Int(0)))
                    + Child("TrwPrintLine", Prop("LayerNumber", Int(4)))
                    + Child("TrwPrintShape",
                            Prop("Compare", "\x08") + Prop("ShapeType", Ident("stCircle"))));
    EXPECT_EQ(RepositoryBytes(repository), expected);

    // Reading the expected bytes must give four objects, each SameAs the original at the same
    // index.
    const auto read = ReadRepository(expected);
    ASSERT_EQ(read->Count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(read->Object(i)->SameAs(*repository.Object(i))) << i;
    }
}

TEST_F(PrintObjects, TransparentIsReadThroughThePendingFlag)
{
    const auto read = ReadRepository(
            Record("TrwPrintRepository",
                   "",
                   Child("TrwPrintText", Prop("Transparent", "\x09"))
                           + Child("TrwPrintFrame",
                                   Prop("Color", Ident("clRed")) + Prop("Transparent", "\x09"))
                           + Child("TrwPrintShape", "")
                           + Child("TrwPrintImage", Prop("Transparent", "\x09"))));
    // Transparent in a record does not set the colour directly: it is held as pending and becomes
    // clNone for text, frame and image alike.
    EXPECT_EQ(read->Object(0)->Color(), clNone);
    // The frame's Color clRed comes before Transparent in its record, yet it still ends as clNone.
    EXPECT_EQ(read->Object(1)->Color(), clNone) << "applied after the whole record was read";
    // A shape whose record has no Transparent property stays opaque.
    EXPECT_FALSE(read->Object(2)->GetTransparent());
    EXPECT_TRUE(read->Object(3)->GetTransparent());

    // Outside reading, SetTransparent switches a shape's colour at once, between clNone and
    // clWhite.
    TrwPrintShape shape;
    shape.SetTransparent(true);
    EXPECT_EQ(shape.Color(), clNone);
    shape.SetTransparent(false);
    EXPECT_EQ(shape.Color(), clWhite);
}

TEST_F(PrintObjects, ImagesStorePictureOrPCLData)
{
    TrwPrintRepository repository;
    auto* picture = new TrwPrintImage(&repository);
    // The suffix applies to the whole concatenated literal, so the embedded zero bytes stay in the
    // picture data (14 bytes).
    picture->Picture().SetData("\x07TBitmap\x02\x00\x00\x00"
                               "BM"s);
    auto* pcl = new TrwPrintImage(&repository);
    // Split into two literals so that E is not taken as part of the \x1B escape.
    pcl->PCLData().SetData("\x1B"
                           "E");
    // Set only to check that, once PCL data is present, neither the picture nor Stretch reaches
    // the record.
    pcl->Picture().SetData("ignored");
    pcl->SetStretch(false);
    const std::string bytes = RepositoryBytes(repository);
    const std::string pictureData = "\x07TBitmap\x02\x00\x00\x00"
                                    "BM"s;
    // Picture.Data is stored with a 32-bit length before the bytes, here 14.
    EXPECT_NE(
            bytes.find(
                    Prop("Picture.Data",
                         "\x0A"s + U32(static_cast<uint32_t>(pictureData.size())) + pictureData)),
            std::string::npos);
    EXPECT_NE(
            bytes.find(
                    Child("TrwPrintImage",
                          Prop("PCLData.Data",
                               Str("\x1B"
                                   "E")))),
            std::string::npos)
            << "with PCL data neither the picture nor Stretch is stored";

    const auto read = ReadRepository(bytes);
    EXPECT_TRUE(
            static_cast<TrwPrintImage*>(read->Object(0))->Picture().SameData(picture->Picture()));
    // The PCL image reads back equal to its original, and the picture image differs from it.
    EXPECT_TRUE(read->Object(1)->SameAs(*pcl));
    EXPECT_FALSE(read->Object(0)->SameAs(*pcl));

    // A picture record with a length of 0 reads back as an empty picture.
    const auto empty = ReadRepository(
            Record("TrwPrintRepository",
                   "",
                   Child("TrwPrintImage", Prop("Picture.Data", "\x0A"s + U32(0)))));
    EXPECT_TRUE(static_cast<TrwPrintImage*>(empty->Object(0))->Picture().Empty());
}

TEST_F(PrintObjects, PlacementEntriesAndSharedObjects)
{
    TrwPrintRepository repository;
    TrwPrintText sample;
    sample.Font().SetName("Arial");
    TrwPrintText& a = static_cast<TrwPrintText&>(repository.FindOrAdd(sample));
    // A frame is written here too, as entry 2, only to check Entry's byte layout.
    sample.Font().SetTextAngle(450); // not part of a text's equality
    // FindOrAdd returns the existing equal object, so changing TextAngle adds nothing.
    EXPECT_EQ(&repository.FindOrAdd(sample), &a);
    sample.SetWordWrap(true);
    // WordWrap is part of a text's equality, so this adds a second object, at index 1.
    TrwPrintText& b = static_cast<TrwPrintText&>(repository.FindOrAdd(sample));
    EXPECT_NE(&b, &a);
    EXPECT_EQ(b.Index(), 1);

    TMemoryStream pageData;
    b.SetPlacementRect({-5, 10, 300, 40});
    b.Text = "Net pay";
    // The text entry is written with b's index 1, its rect and its text, which Bytes then compares
    // with the helpers' encoding.
    b.WritePlacement(pageData);
    TrwPrintFrame frame(&repository);
    frame.SetPlacementRect({1, 2, 3, 4});
    frame.WritePlacement(pageData);
    EXPECT_EQ(Bytes(pageData), TextEntry(1, -5, 10, 300, 40, "Net pay") + Entry(2, 1, 2, 3, 4));
    // The frame lives on the stack, so it is taken out of the repository before it goes out of
    // scope.
    repository.RemoveComponent(&frame);

    // Starts past the first two bytes of the text entry; ReadPlacement reads what follows them.
    pageData.SetPosition(2);
    a.ReadPlacement(pageData);
    EXPECT_EQ(a.Text, "Net pay");
    EXPECT_EQ(a.Left, -5);
    // From position 2 it consumes 10 more bytes and the 7 characters of "Net pay", so it ends at
    // 19.
    EXPECT_EQ(pageData.GetPosition(), 2 + 10 + 7);

    TMemoryStream longText;
    a.Text.assign(70000, 'x');
    a.WritePlacement(longText);
    // 70000 characters are cut to 65535, so the entry is 2 + 10 + 65535 bytes.
    EXPECT_EQ(longText.GetSize(), 2 + 10 + 65535) << "a text is cut to what an entry holds";

    TMemoryStream truncated;
    // Keeps 11 bytes after the first two, fewer than the 10 + 3 that the entry needs, so reading
    // must throw EReadError.
    truncated.WriteBytes(TextEntry(0, 0, 0, 1, 1, "abc").substr(2, 11));
    truncated.SetPosition(0);
    EXPECT_THROW(a.ReadPlacement(truncated), EReadError);
}

TEST_F(PrintObjects, PageRecordScaleAndMarks)
{
    TrwVirtualPage page;
    TMemoryStream stream;
    // Two page records follow each other in one stream; ReadComponent must stop after the first.
    stream.WriteBytes(PageRecord(816, 1056, Entry(0, 1, 1, 2, 2), true) + PageRecord(100, 50, ""));
    stream.SetPosition(0);
    ReadComponent(stream, &page);
    EXPECT_EQ(page.Width(), 816);
    EXPECT_EQ(page.Height(), 1056);
    EXPECT_TRUE(page.Duplexing);
    // The page data holds the single entry's bytes as they were read.
    EXPECT_EQ(page.PageData().GetSize(), 10);

    // Scales x by 1.5 and y by 2: {10, 10, 21, 20} becomes {15, 20, 31.5, 40}.
    page.SetScale(1.5, 2);
    EXPECT_EQ(page.ScaleRect({10, 10, 21, 20}), (TRect{15, 20, 32, 40}))
            << "31.5 rounds to the even 32";

    TMemoryStream written;
    WriteComponent(written, page);
    // Writing gives back exactly the first record; the second page record is not part of the page.
    EXPECT_EQ(Bytes(written), PageRecord(816, 1056, Entry(0, 1, 1, 2, 2), true));
}

} // namespace
} // namespace dav
