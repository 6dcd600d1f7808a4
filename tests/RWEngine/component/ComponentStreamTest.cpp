/*
 * Tests the component stream format using a small family of test classes whose property tables
 * cover each property kind. Written serialises a TTestThing to bytes, Record and Prop build
 * expected bytes by hand, and Read parses bytes back while checking that the reader stopped
 * exactly at the record's end. The cases pin down several things: the tag chosen for integers and
 * strings, identifier maps for colours, charsets, enumerations and sets, nested objects,
 * collections, child components and the order of Loaded calls, lenient reading of hand-written
 * records, error messages, a nesting limit, and conversion to and from 80-bit floats.
 */
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/Extended.h"
#include "RWEngine/component/Reader.h"
#include "RWEngine/component/TrwStrings.h"
#include "RWEngine/component/Writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dav {
namespace {

using namespace std::string_literals;

// A small class family with one property of every kind.
constexpr std::string_view kKinds[] = {"tkOne", "tkTwo", "tkThree"};
// Set bits map to these names by position: bit 0 is fsBold and bit 2 is fsUnderline, as the 0b0101
// case below shows.
constexpr std::string_view kStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

class TTestFont : public TPersistent
{
public:
    static const TClassInfo& StaticClassInfo()
    {
        // The function-local static builds the table once, on first call; the second argument
        // links it to the parent class's table.
        static const TClassInfo info(
                "TTestFont",
                &TPersistent::StaticClassInfo(),
                {
                        TProps<TTestFont>::String("Name", &TTestFont::Name),
                        TProps<TTestFont>::Integer("Height", &TTestFont::Height, 0),
                });
        return info;
    }

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Name;
    int32_t Height = 0;
};

class TTestItem : public TCollectionItem
{
public:
    static const TClassInfo& StaticClassInfo()
    {
        static const TClassInfo info(
                "TTestItem",
                &TCollectionItem::StaticClassInfo(),
                {TProps<TTestItem>::String("Data", &TTestItem::Data)});
        return info;
    }

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Data;
};

// Non-null only while one test reads, so Loaded calls from other tests are not recorded.
std::vector<std::string>* g_loadedLog = nullptr;

class TTestThing : public TComponent
{
public:
    explicit TTestThing(TComponent* owner = nullptr)
        : TComponent(owner)
        , Items([] { return std::unique_ptr<TCollectionItem>(new TTestItem); })
    {}

    static const TClassInfo& StaticClassInfo()
    {
        using C = TTestThing;
        using P = TProps<C>;
        static const TClassInfo info(
                "TTestThing",
                &TComponent::StaticClassInfo(),
                {
                        P::Integer("Count", &C::Count, 0),
                        P::Color("Color", &C::Color, 0x1FFFFFFF),
                        WithIdents(P::Integer("Charset", &C::Charset), CharsetIdents()),
                        P::Enum("Kind", &C::Kind, kKinds, 0),
                        P::Boolean("Flag", &C::Flag),
                        P::Set("Style", &C::Style, kStyles),
                        P::String("Caption", &C::Caption),
                        P::Float("Ratio", &C::Ratio),
                        P::Object("Font", &C::Font),
                        P::Object("Lines", &C::Lines),
                        StoredWhen(
                                P::Object("Items", &C::Items),
                                [](const TPersistent& o) {
                                    return static_cast<const C&>(o).Items.Count() > 0;
                                }),
                },
                &CreateInstance<TTestThing>);
        return info;
    }

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Reports each owned component as a child, in ownership order, so each is written as a nested
    // record after the root's properties.
    void GetChildren(const std::function<void(TComponent&)>& proc) override
    {
        for (size_t i = 0; i < ComponentCount(); ++i) {
            proc(*Components(i));
        }
    }

    // Records the name on each load; the round-trip test expects the root's entry before its
    // child's.
    void Loaded() override
    {
        if (g_loadedLog != nullptr) {
            g_loadedLog->push_back(Name());
        }
    }

    int32_t Count = 0;
    int32_t Color = 0x1FFFFFFF;
    uint8_t Charset = 0;
    int Kind = 0;
    bool Flag = false;
    uint32_t Style = 0;
    std::string Caption;
    double Ratio = 0;
    TTestFont Font;
    TrwStrings Lines;
    TCollection Items;
};

class ComponentStream : public ::testing::Test
{
protected:
    // Registering the class info lets ReadNewComponent create a TTestThing from the class name in
    // a record.
    static void SetUpTestSuite() { RegisterClasses({&TTestThing::StaticClassInfo()}); }

    static std::string Written(TTestThing& thing)
    {
        TMemoryStream stream;
        WriteComponent(stream, thing);
        return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
    }

    // The bytes of a root record of class TTestThing, object name "", holding properties.
    static std::string Record(const std::string& properties, const std::string& children = "")
    {
        // Layout: the TPF0 signature, the class name with a length byte (0x0A for the 10 letters
        // of TTestThing), an empty object name (0x00), the properties, a 0 ending them, the
        // children, and a 0 ending those; the s suffix keeps the embedded zero bytes.
        return "TPF0\x0ATTestThing\x00"s + properties + "\x00"s + children + "\x00"s;
    }

    static std::string Prop(const std::string& name, const std::string& value)
    {
        // One length byte, then the name, then the raw value bytes; for example Prop("Flag",
        // "\x08") gives \x04, "Flag", \x08.
        return static_cast<char>(name.size()) + name + value;
    }

    static std::unique_ptr<TTestThing> Read(const std::string& bytes)
    {
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        stream.SetPosition(0);
        std::unique_ptr<TComponent> read = ReadNewComponent(stream);
        EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << "the reader gives its read-ahead back";
        // Ownership moves out of the base pointer; the downcast holds because every record the
        // tests read names TTestThing.
        return std::unique_ptr<TTestThing>(static_cast<TTestThing*>(read.release()));
    }
};

TEST_F(ComponentStream, IntegersTakeTheSmallestTagAndAnyTagIsRead)
{
    struct Case
    {
        int32_t value;
        std::string encoded;
    };

    // Values that fit a signed byte take tag 2 and one byte; values that fit 16 bits take tag 3
    // and two bytes, low byte first; anything else takes tag 4 and four bytes. For example, 128
    // does not fit a signed byte, so it becomes 03 80 00.
    const Case cases[] = {
            {127, "\x02\x7F"s},
            {-128, "\x02\x80"s},
            {128, "\x03\x80\x00"s},
            {-32768, "\x03\x00\x80"s},
            {32768, "\x04\x00\x80\x00\x00"s},
            {-32769, "\x04\xFF\x7F\xFF\xFF"s},
    };
    for (const Case& c : cases) {
        TTestThing thing;
        thing.Count = c.value;
        // Charset is set to 1 so the expected record spells DEFAULT_CHARSET.
        thing.Charset = 1;
        EXPECT_EQ(
                Written(thing),
                Record(Prop("Count", c.encoded)
                       + Prop("Charset",
                              "\x07\x0F"
                              "DEFAULT_CHARSET"s)
                       + Prop("Flag", "\x08") + Prop("Style", "\x0B\x00"s)))
                << c.value;
    }
    // The reader takes any of the three tags for any integer property.
    for (const std::string& encoded : {"\x02\x05"s, "\x03\x05\x00"s, "\x04\x05\x00\x00\x00"s}) {
        EXPECT_EQ(Read(Record(Prop("Count", encoded)))->Count, 5);
    }
}

TEST_F(ComponentStream, IdentifierMapsSetsAndEnumerations)
{
    TTestThing thing;
    // 0xFFFFFF is written as the identifier clWhite, and Kind 2 as the third name in kKinds,
    // tkThree.
    thing.Color = 0xFFFFFF;
    thing.Kind = 2;
    thing.Style = 0b0101;
    EXPECT_EQ(
            Written(thing),
            Record(Prop("Color",
                        "\x07\x07"
                        "clWhite"s)
                   + Prop("Charset",
                          "\x07\x0C"
                          "ANSI_CHARSET"s)
                   + Prop("Kind", "\x07\x07tkThree"s) + Prop("Flag", "\x08")
                   + Prop("Style",
                          "\x0B\x06"
                          "fsBold\x0B"
                          "fsUnderline\x00"s)));

    thing.Color = 1; // in no row of the map
    thing.Style = 0;
    const std::string bytes = Written(thing);
    // A colour found in no row of the identifier map falls back to a plain integer, here tag 2
    // with one byte.
    EXPECT_NE(bytes.find(Prop("Color", "\x02\x01"s)), std::string::npos);
    EXPECT_NE(bytes.find(Prop("Style", "\x0B\x00"s)), std::string::npos)
            << "an empty set is the tag and one 0";

    // Identifiers and enumeration names are matched ignoring case; unknown ones are refused.
    const auto read = Read(
            Record(Prop("color",
                        "\x07\x05"
                        "CLRED"s)
                   + Prop("KIND", "\x07\x05TKTWO"s)));
    EXPECT_EQ(read->Color, 0x0000FF);
    EXPECT_EQ(read->Kind, 1);
    try {
        Read(Record(Prop("Kind", "\x07\x06tkFour"s)));
        FAIL();
    } catch (const EFilerError& e) {
        // The message names the class and the property path being read.
        EXPECT_STREQ(e.what(), "Error reading TTestThing.Kind: Invalid property value");
    }
}

TEST_F(ComponentStream, StringTagRules)
{
    struct Case
    {
        std::string text;
        std::string encoded;
    };

    // 300 characters exceed a one-byte length, so the second case expects tag 0x0C followed by a
    // four-byte length, 0x012C = 300.
    const std::string ascii300(300, 'x');
    // Short ASCII uses tag 6 with a one-byte length. Other text goes as UTF-16 (tag 0x12, count of
    // units) or UTF-8 (tag 0x14, count of bytes), whichever is shorter, and UTF-16 wins a tie;
    // each case must also read back to the same ANSI text.
    const Case cases[] = {
            {"abc",
             "\x06\x03"
             "abc"s},
            {ascii300, "\x0C\x2C\x01\x00\x00"s + ascii300},
            {"\xE9", "\x12\x01\x00\x00\x00\xE9\x00"s}, // UTF-8 2 bytes, not shorter than 2 x 1 unit
            {"Caf\xE9",
             "\x14\x05\x00\x00\x00"
             "Caf\xC3\xA9"s},                          // 5 bytes against 8
            {"\x80", "\x12\x01\x00\x00\x00\xAC\x20"s}, // euro sign: 3 bytes against 2
    };
    for (const Case& c : cases) {
        TTestThing thing;
        thing.Caption = c.text;
        const std::string bytes = Written(thing);
        EXPECT_NE(bytes.find(Prop("Caption", c.encoded)), std::string::npos) << c.text;
        EXPECT_EQ(Read(bytes)->Caption, c.text);
    }
    // A string-list line with a byte of 0x80 or above is always UTF-8.
    TTestThing thing;
    thing.Lines.Add("\xE9");
    thing.Lines.Add("ok");
    // The list is stored as the property Lines.Strings: a list-start byte, each line with its own
    // string tag, and a 0 closing the list.
    EXPECT_NE(
            Written(thing).find(
                    Prop("Lines.Strings", "\x01\x14\x02\x00\x00\x00\xC3\xA9\x06\x02ok\x00"s)),
            std::string::npos);
    EXPECT_EQ(Read(Written(thing))->Lines, thing.Lines);
}

TEST_F(ComponentStream, NestedObjectsCollectionsFloatsAndChildrenRoundTrip)
{
    TTestThing thing;
    thing.SetName("Root");
    thing.Font.Name = "Arial";
    thing.Font.Height = -11;
    thing.Ratio = 1.0;
    // Add returns the base item type; the factory in the constructor made a TTestItem, so the cast
    // holds.
    static_cast<TTestItem&>(thing.Items.Add()).Data = "first";
    static_cast<TTestItem&>(thing.Items.Add()).Data = "second";
    // Passing &thing as owner puts the child in thing's component list, which GetChildren reports
    // for writing.
    auto* child = new TTestThing(&thing);
    child->SetName("Child");
    child->Count = 7;

    const std::string bytes = Written(thing);
    EXPECT_NE(
            bytes.find(
                    Prop("Font.Name",
                         "\x06\x05"
                         "Arial"s)),
            std::string::npos);
    EXPECT_NE(
            bytes.find(Prop("Ratio", "\x05\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F"s)),
            std::string::npos);
    EXPECT_NE(
            bytes.find(
                    Prop("Items",
                         "\x0E\x01\x04"
                         "Data\x06\x05"
                         "first\x00\x01\x04"
                         "Data\x06\x06second\x00\x00"s)),
            std::string::npos);

    std::vector<std::string> log;
    // The log is hooked up only around this one Read, so only the root and its child are recorded.
    g_loadedLog = &log;
    const auto read = Read(bytes);
    g_loadedLog = nullptr;
    EXPECT_EQ(read->Name(), "Root");
    EXPECT_EQ(read->Font.Name, "Arial");
    EXPECT_EQ(read->Font.Height, -11);
    EXPECT_EQ(read->Ratio, 1.0);
    ASSERT_EQ(read->Items.Count(), 2u);
    EXPECT_EQ(static_cast<TTestItem&>(read->Items.Item(1)).Data, "second");
    ASSERT_EQ(read->ComponentCount(), 1u);
    EXPECT_EQ(read->Components(0)->Name(), "Child");
    EXPECT_EQ(static_cast<TTestThing*>(read->Components(0))->Count, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"Root", "Child"})) << "the root's Loaded comes first";
}

TEST_F(ComponentStream, HandWrittenRecordsWithPrefixesAndForeignClassNames)
{
    // A prefix byte with flag 2 (child position follows) on a child, Left/Top on the root, an
    // integer before a collection item, and a float given as an integer.
    const std::string bytes = "TPF0\x0CTEngineThing\x04Page"s + Prop("Left", "\x02\x10")
                              + Prop("Ratio", "\x02\x03")
                              + Prop("Items",
                                     "\x0E\x02\x00\x01\x04"
                                     "Data\x06\x01z\x00\x00"s)
                              + "\x00"s
                              + "\xF2\x02\x00\x0ATTestThing\x01"
                                "c\x00\x00"s
                              + "\x00"s;
    // ReadComponent fills an existing instance, so the unregistered TEngineThing name in the
    // record does no harm.
    TTestThing instance;
    TMemoryStream stream;
    stream.WriteBytes(bytes);
    // These trailing bytes must stay unread; the position check against bytes.size() proves the
    // reader stopped at the record's end.
    stream.WriteBytes("trailing");
    stream.SetPosition(0);
    ReadComponent(stream, &instance); // any class name is accepted for a given instance
    EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(instance.Name(), "Page");
    EXPECT_EQ(instance.Ratio, 3.0);
    EXPECT_EQ(static_cast<TTestItem&>(instance.Items.Item(0)).Data, "z");
    ASSERT_EQ(instance.ComponentCount(), 1u);
    EXPECT_EQ(instance.Components(0)->Name(), "c");
}

TEST_F(ComponentStream, TwoRecordsBackToBackAreReadOneAfterTheOther)
{
    TTestThing a;
    a.Count = 1;
    TTestThing b;
    b.Count = 2;
    TMemoryStream stream;
    // Two records are written back to back. Each read must stop at its own record's end, or the
    // second read would not start on b's signature.
    WriteComponent(stream, a);
    WriteComponent(stream, b);
    stream.SetPosition(0);
    EXPECT_EQ(static_cast<TTestThing*>(ReadNewComponent(stream).get())->Count, 1);
    EXPECT_EQ(static_cast<TTestThing*>(ReadNewComponent(stream).get())->Count, 2);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

TEST_F(ComponentStream, ErrorsCarryTheirMessages)
{
    struct Case
    {
        std::string bytes;
        std::string message;
    };

    // The cases cover a wrong signature, an unregistered class, unknown names at each level of a
    // dotted path, a path through a non-object property, a value tag the property cannot take, a
    // string length larger than the data, and a record cut off in the middle of a property name.
    // The last case has no property prefix because the failure happens before a name is complete.
    const Case cases[] = {
            {"TPF1", "Invalid stream format"},
            {"TPF0\x09TNoSuchCl\x00\x00\x00"s, "Class TNoSuchCl not found"},
            {Record(Prop("Bogus", "\x02\x01")),
             "Error reading TTestThing.Bogus: Property Bogus does not exist"},
            {Record(Prop("Nope.Name", "\x06\x00"s)),
             "Error reading TTestThing.Nope.Name: Property Nope does not exist"},
            {Record(Prop("Count.Name", "\x06\x00"s)),
             "Error reading TTestThing.Count.Name: Invalid property path"},
            {Record(Prop("Count", "\x06\x01x")),
             "Error reading TTestThing.Count: Invalid property value"},
            {Record(Prop("Caption", "\x0C\xFF\xFF\xFF\x7F")),
             "Error reading TTestThing.Caption: Stream read error"},
            {"TPF0\x0ATTestThing\x00\x05"
             "Cou"s,
             "Stream read error"},
    };
    for (const Case& c : cases) {
        try {
            Read(c.bytes);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(ComponentStream, DeepNestingIsRefusedInsteadOfExhaustingTheStack)
{
    std::string bytes = "TPF0";
    // Each repetition closes the properties and then opens the next child without ever ending one,
    // so nesting reaches 10000 levels; the reader must refuse this with EFilerError.
    for (int i = 0; i < 10000; ++i) {
        bytes += "\x0ATTestThing\x00\x00"s;
    }
    EXPECT_THROW(Read(bytes), EFilerError);
}

TEST(Extended, ConvertsToAndFromTheEightyBitFormat)
{
    // 1e-310 is a subnormal double and 0.1 is not exact in binary; both must come back equal to
    // the value sent.
    for (double value : {0.0, 1.0, -2.5, 1e300, 1e-310, 0.1, 123456789.125}) {
        const auto bytes = DoubleToExtended(value);
        EXPECT_EQ(ExtendedToDouble(bytes.data()), value) << value;
    }
    const uint8_t two[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40};
    EXPECT_EQ(ExtendedToDouble(two), 2.0);
}

} // namespace
} // namespace dav
