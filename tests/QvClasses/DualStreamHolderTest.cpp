/*
 * Tests TCvDualStreamHolder, the reference-counted holder that puts typed reads and writes over
 * either a memory stream or a file stream. The tests check the exact byte layouts of strings,
 * booleans, numbers, byte arrays and variants, and check that bad or unsupported data is refused
 * before anything is written. They also cover the temporary files a non-memory holder makes in an
 * owner-only folder. HolderWith builds a rewound holder from raw bytes, Content reads back
 * everything without moving the position, and Hex shows bytes for comparison. A global environment
 * points TMPDIR at a fresh folder for the whole run.
 */
#include "QvClasses/ComponentStreaming.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/HeapMemoryStream.h"
#include "QvClasses/StreamTempFolder.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace dav {
namespace {

using test::FileExists;
using test::ReadFile;
using test::TTestFolder;
using test::WriteFile;

// Every temporary file of this program goes below a folder of its own.
class TTempEnvironment : public ::testing::Environment
{
public:
    // Runs once before the tests: mkdtemp turns the XXXXXX pattern into a unique new folder, and
    // TMPDIR is set to it, replacing any earlier value.
    void SetUp() override
    {
        std::string pattern = "/tmp/qvholder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        ::setenv("TMPDIR", m_folder.c_str(), 1);
    }

    // Errors from the removal go into the error_code and are ignored.
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

private:
    std::string m_folder;
};

// Registering during static initialization installs the environment before any test runs, and
// gtest takes ownership of the object.
[[maybe_unused]] const auto* g_environment =
        ::testing::AddGlobalTestEnvironment(new TTempEnvironment);

// Each byte becomes two upper-case hex digits and a space, and the last space is dropped, so "hi"
// gives "68 69".
std::string Hex(const std::string& bytes)
{
    std::string text;
    for (unsigned char ch : bytes) {
        // Four chars hold the two digits, the space and the terminator.
        char item[4];
        std::snprintf(item, sizeof(item), "%02X ", ch);
        text += item;
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Works on the underlying stream and restores the position, so checking the content does not
// disturb later reads.
std::string Content(ICvDualStream& holder)
{
    TStream& stream = holder.GetStream();
    const int64_t position = stream.GetPosition();
    stream.SetPosition(0);
    std::string bytes = stream.ReadBytes(stream.GetSize());
    stream.SetPosition(position);
    return bytes;
}

// The holder is in memory and rewound, ready to be read from the start.
TComPtr<ICvDualStream> HolderWith(const std::string& bytes)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->GetStream().WriteBytes(bytes);
    holder->SetPosition(0);
    return holder;
}

// Works only for a holder whose stream is a TCvUniqueFileStream; otherwise the reference
// dynamic_cast throws std::bad_cast.
std::string FileNameOf(ICvDualStream& holder)
{
    return dynamic_cast<TCvUniqueFileStream&>(holder.GetStream()).FileName();
}

struct TLayoutCase
{
    const char* Name;
    std::function<void(ICvDualStream&)> Write;
    const char* Expected;
};

TEST(DualStreamHolder, WritesTheDocumentedByteLayouts)
{
    // CreateArray bounds are a low bound and an element count, so {0, 2} makes elements 0 and 1,
    // as the shape checks in a later test confirm.
    const TVariant variantArray = [] {
        TVariant v = TVariant::CreateArray({{0, 2}}, varVariant);
        v.ArrayElements()[0] = TVariant::Integer(1);
        v.ArrayElements()[1] = TVariant::OleStr(u"ab");
        return v;
    }();
    const uint8_t threeBytes[] = {7, 8, 9};
    const TLayoutCase cases[] = {
            {"empty string", [](ICvDualStream& h) { h.WriteString(""); }, "00 00 00 00"},
            {"string", [](ICvDualStream& h) { h.WriteString("hi"); }, "02 00 00 00 68 69"},
            {"true", [](ICvDualStream& h) { h.WriteBoolean(true); }, "01"},
            {"false", [](ICvDualStream& h) { h.WriteBoolean(false); }, "00"},
            {"integer", [](ICvDualStream& h) { h.WriteInteger(-2); }, "FE FF FF FF"},
            {"int64",
             [](ICvDualStream& h) { h.WriteInt64(0x0102030405060708); },
             "08 07 06 05 04 03 02 01"},
            {"double", [](ICvDualStream& h) { h.WriteDouble(1.0); }, "00 00 00 00 00 00 F0 3F"},
            {"byte array",
             [&](ICvDualStream& h) { h.WriteByteArray(TVariant::ByteArray(threeBytes)); },
             "03 00 00 00 07 08 09"},
            {"null byte array",
             [](ICvDualStream& h) { h.WriteByteArray(TVariant::Null()); },
             "00 00 00 00"},
            {"variant integer",
             [](ICvDualStream& h) { h.WriteVariant(TVariant::Integer(5)); },
             "FF 03 00 00 00 05 00 00 00"},
            {"variant boolean",
             [](ICvDualStream& h) { h.WriteVariant(TVariant::Boolean(true)); },
             "FF 0B 00 00 00 FF FF"},
            {"variant 8-bit string",
             [](ICvDualStream& h) { h.WriteVariant(TVariant::String("ab")); },
             "FF 00 01 00 00 02 00 00 00 61 62"},
            {"variant null",
             [](ICvDualStream& h) { h.WriteVariant(TVariant::Null()); },
             "FF 01 00 00 00"},
            {"variant array",
             [&](ICvDualStream& h) { h.WriteVariant(variantArray); },
             "FF 0C 20 00 00 01 00 00 00 02 00 00 00 03 00 00 00 01 00 00 00 "
             "08 00 00 00 02 00 00 00 61 00 62 00"},
    };
    // Each case starts from a fresh memory holder and also checks that writing leaves the position
    // at the end.
    for (const TLayoutCase& c : cases) {
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
        c.Write(*holder);
        EXPECT_EQ(Hex(Content(*holder)), c.Expected) << c.Name;
        EXPECT_EQ(holder->GetPosition(), holder->GetSize()) << c.Name;
    }
}

TEST(DualStreamHolder, ReadsWhatTheLayoutsHold)
{
    EXPECT_EQ(HolderWith(std::string("\0\0\0\0", 4))->ReadString(), "");
    EXPECT_EQ(HolderWith(std::string("\x02\0\0\0hi", 6))->ReadString(), "hi");
    // A negative length, here -2, reads as an empty string rather than an error.
    EXPECT_EQ(HolderWith("\xFE\xFF\xFF\xFF")->ReadString(), "");
    EXPECT_TRUE(HolderWith("\x01")->ReadBoolean());
    // The byte 2 reads as false, not as true.
    EXPECT_FALSE(HolderWith("\x02")->ReadBoolean());
    // A zero length reads as a null variant, not an empty array.
    EXPECT_TRUE(HolderWith(std::string("\0\0\0\0", 4))->ReadByteArray().IsNull());
    const TVariant bytes = HolderWith(std::string("\x03\0\0\0\x07\x08\x09", 7))->ReadByteArray();
    ASSERT_EQ(bytes.VarType(), varArray | varByte);
    // Byte arrays come back with low bound 0 and a high bound of the count minus one.
    EXPECT_EQ(bytes.LowBound(1), 0);
    EXPECT_EQ(bytes.HighBound(1), 2);
    EXPECT_EQ(bytes.ArrayData(), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(
            HolderWith(std::string("\xFF\x03\0\0\0\x05\0\0\0", 9))->ReadVariant(),
            TVariant::Integer(5));
    const std::string one("\0\0\0\0\0\0\xF0\x3F", 8);
    // The same eight bytes give their raw value when read as an integer and 1.0 when read as a
    // double.
    EXPECT_EQ(HolderWith(one)->ReadInt64(), 0x3FF0000000000000);
    EXPECT_EQ(HolderWith(one)->ReadDouble(), 1.0);
}

TEST(DualStreamHolder, VariantValuesSurviveARoundTrip)
{
    // Six two-byte elements take 12 bytes, and the loop sets the first byte of each to 0 through
    // 5.
    TVariant grid = TVariant::CreateArray({{0, 2}, {0, 3}}, varSmallint);
    for (int i = 0; i < 6; ++i) {
        grid.ArrayData()[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(i);
    }
    TVariant nested = TVariant::CreateArray({{0, 3}}, varVariant);
    nested.ArrayElements()[0] = grid;
    nested.ArrayElements()[1] = TVariant::String("text");
    const std::vector<TVariant> values = {
            TVariant(),
            TVariant::Null(),
            TVariant::Smallint(-3),
            TVariant::Integer(-70000),
            TVariant::Single(1.5F),
            TVariant::Double(-2.25),
            TVariant::Currency(123456789),
            TVariant::Date(45366.5),
            TVariant::OleStr(u"\u00e9t\u00e9"),
            TVariant::Boolean(false),
            TVariant::ShortInt(-5),
            TVariant::Byte(200),
            TVariant::Word(65535),
            TVariant::LongWord(4000000000U),
            TVariant::String(std::string("a\0b", 3)),
            grid,
            nested,
    };
    TTestFolder folder;
    // Both the memory kind and the file kind are checked. Clear empties the holder between values,
    // so each read sees only its own block.
    for (bool inMemory : {true, false}) {
        TComPtr<ICvDualStream> holder =
                inMemory ? TCvDualStreamHolder::Create(true)
                         : TCvDualStreamHolder::CreateForFile(folder / "v", false);
        for (const TVariant& value : values) {
            holder->Clear();
            holder->WriteVariant(value);
            holder->SetPosition(0);
            // The read must consume exactly the written block, which AtEnd confirms.
            EXPECT_EQ(holder->ReadVariant(), value) << "type " << value.VarType();
            EXPECT_TRUE(holder->AtEnd());
        }
    }
}

TEST(DualStreamHolder, TwoDimensionalByteArrayKeepsItsShape)
{
    // Two dimensions of 2 and 3 elements, filled with 1 to 6.
    TVariant grid = TVariant::CreateArray({{0, 2}, {0, 3}}, varByte);
    grid.ArrayData() = {1, 2, 3, 4, 5, 6};
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteVariant(grid);
    EXPECT_EQ(
            Hex(Content(*holder)),
            "FF 11 20 00 00 02 00 00 00 02 00 00 00 03 00 00 00 01 02 03 04 05 06");
    holder->SetPosition(0);
    const TVariant read = holder->ReadVariant();
    ASSERT_EQ(read.DimCount(), 2);
    EXPECT_EQ(read.LowBound(1), 0);
    // With low bound and count given to CreateArray, the high bounds are 1 and 2.
    EXPECT_EQ(read.HighBound(1), 1);
    EXPECT_EQ(read.LowBound(2), 0);
    EXPECT_EQ(read.HighBound(2), 2);
    // The first dimension varies fastest.
    const int32_t at[] = {1, 2};
    // Index {1, 2} is the last element. With the first dimension varying fastest, its flat index
    // is 1 + 2 * 2 = 5, which holds 6.
    EXPECT_EQ(read.GetElement(read.ElementIndex(at)), TVariant::Byte(6));
}

TEST(DualStreamHolder, WriteVariantCutsTheStreamAfterTheBlock)
{
    TTestFolder folder;
    const TVariant array = TVariant::ByteArray(std::vector<uint8_t>(10, 0x55));
    // Kind 0 is memory, kind 1 a temporary file and kind 2 a named file.
    for (int kind = 0; kind < 3; ++kind) {
        TComPtr<ICvDualStream> holder =
                kind == 0   ? TCvDualStreamHolder::Create(true)
                : kind == 1 ? TCvDualStreamHolder::Create(false)
                            : TCvDualStreamHolder::CreateForFile(folder / "cut.bin", false);
        holder->GetStream().WriteBytes(std::string(100, 'x'));
        holder->SetPosition(20);
        // An integer variant takes 9 bytes, so a write at position 20 ends at 29, and the stream
        // is cut there although it held 100 bytes.
        holder->WriteVariant(TVariant::Integer(5));
        EXPECT_EQ(holder->GetSize(), 29) << kind;
        // An array grows the stream ahead in 1 MiB steps and then cuts it again.
        holder->SetPosition(4);
        holder->WriteVariant(array);
        // From position 4 the array block takes 23 bytes, so the size is 27 and the rest of the
        // earlier content is cut.
        EXPECT_EQ(holder->GetSize(), 4 + 1 + 4 + 4 + 4 + 10) << kind;
        // Bytes before the write position are left alone.
        EXPECT_EQ(Content(*holder).substr(0, 4), "xxxx") << kind;
        holder->SetPosition(4);
        EXPECT_EQ(holder->ReadVariant(), array) << kind;
    }
}

TEST(DualStreamHolder, UnsupportedTypesAreRefusedBeforeWriting)
{
    struct TCase
    {
        TVariant Value;
        const char* Message;
    };

    TVariant stringArray = TVariant::CreateArray({{0, 1}}, varOleStr);
    TVariant deepArray = TVariant::CreateArray({{0, 2}}, varVariant);
    deepArray.ArrayElements()[1] = TVariant::FromRaw(varInt64, 1);
    // In each case "keep" is unchanged afterwards, because the type is checked before any byte is
    // written, including a bad element nested inside a variant array.
    const TCase cases[] = {
            {stringArray, "Unsupported type: 8200"},
            {TVariant::FromRaw(varInt64, 7), "Unsupported type: 20"},
            {TVariant::FromRaw(varDispatch, 0), "Unsupported type: 9"},
            {deepArray, "Unsupported type: 20"},
    };
    for (const TCase& c : cases) {
        TComPtr<ICvDualStream> holder = HolderWith("keep");
        try {
            holder->WriteVariant(c.Value);
            ADD_FAILURE() << c.Message;
        } catch (const QvException& error) {
            EXPECT_EQ(error.Message(), c.Message);
        }
        EXPECT_EQ(Content(*holder), "keep");
    }
}

TEST(DualStreamHolder, ReadVariantRefusesBadBlocks)
{
    struct TCase
    {
        std::string Bytes;
        std::function<void(ICvDualStream&)> Check;
    };

    // Three kinds of failure are told apart. A block whose first byte is not 0xFF, as every
    // written variant block's is, raises an assertion. An unsupported type raises a message. Data
    // that ends too early raises EReadError.
    const auto throwsAssertion = [](ICvDualStream& h) {
        EXPECT_THROW(h.ReadVariant(), EAssertionFailed);
    };
    const auto throwsUnsupported = [](const std::string& message) {
        return [message](ICvDualStream& h) {
            try {
                h.ReadVariant();
                ADD_FAILURE() << message;
            } catch (const QvException& error) {
                EXPECT_EQ(error.Message(), message);
            }
        };
    };
    const auto throwsRead = [](ICvDualStream& h) {
        EXPECT_THROW(h.ReadVariant(), EReadError);
    };
    // A huge array needs no memory before its elements are seen to be missing.
    const std::string hugeArray = std::string("\xFF\x11\x20\0\0\x01\0\0\0\xFF\xFF\xFF\x7F", 13);
    std::string deep;
    // Builds 100 levels of one-element variant arrays, deeper than the reader accepts.
    for (int i = 0; i < 100; ++i) {
        deep += std::string("\x0C\x20\0\0\x01\0\0\0\x01\0\0\0", 12);
    }
    const TCase cases[] = {
            {std::string("\x03\0\0\0\x05\0\0\0", 8), throwsAssertion},
            {std::string("\xFF\x14\0\0\0\0\0\0\0\0\0\0\0", 13),
             throwsUnsupported("Unsupported type: 20")},
            {std::string("\xFF\x08\x20\0\0\x01\0\0\0\x01\0\0\0", 13),
             throwsUnsupported("Unsupported type: 8200")},
            {std::string("\xFF\0\0\x01\0", 5), throwsUnsupported("Unsupported type: 65536")},
            {hugeArray, throwsRead},
            {std::string("\xFF\x08\0\0\0\xFF\xFF\xFF\x0F", 9), throwsRead},
            {std::string("\xFF\x03\0\0\0\x05", 6), throwsRead},
            {"\xFF" + deep, throwsUnsupported("Variant arrays are nested too deeply")},
    };
    for (const TCase& c : cases) {
        TComPtr<ICvDualStream> holder = HolderWith(c.Bytes);
        c.Check(*holder);
    }
}

TEST(DualStreamHolder, WriteByteArrayChecksTypeAndLowerBound)
{
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    // A non-array value is refused with a general Exception carrying a message, not with
    // EAssertionFailed; the order of the catches checks that.
    try {
        holder->WriteByteArray(TVariant::Integer(3));
        FAIL();
    } catch (const EAssertionFailed&) {
        FAIL() << "wrong class";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Should be Vararray of Bytes");
    }
    // A byte array with low bound 1 is refused with an assertion whose message is the bound.
    try {
        holder->WriteByteArray(TVariant::CreateArray({{1, 3}}, varByte));
        FAIL();
    } catch (const EAssertionFailed& error) {
        EXPECT_EQ(error.Message(), "1");
    }
    // Neither refused call wrote anything.
    EXPECT_EQ(holder->GetSize(), 0);
}

TEST(DualStreamHolder, ReadStreamNilIfEmpty)
{
    const std::string zero("\0\0\0\0", 4);
    // With true, a stored length of zero gives no holder; with false, it gives an empty one.
    EXPECT_FALSE(HolderWith(zero)->ReadStream(nullptr, true));
    TComPtr<ICvDualStream> empty = HolderWith(zero)->ReadStream(nullptr, false);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0);
    // A given destination is always answered, emptied to the stored size.
    TComPtr<ICvDualStream> dest = HolderWith("old content");
    EXPECT_EQ(HolderWith(zero)->ReadStream(dest.Get(), true), dest);
    EXPECT_EQ(dest->GetSize(), 0);
}

TEST(DualStreamHolder, NestedStreamsRoundTrip)
{
    TComPtr<ICvDualStream> inner = HolderWith("payload");
    inner->SetPosition(3);
    TComPtr<ICvDualStream> outer = TCvDualStreamHolder::Create(true);
    // WriteStream writes the whole inner content whatever its position and leaves the inner holder
    // rewound to 0. The null stream written next reads back below as no holder.
    outer->WriteStream(inner.Get());
    outer->WriteStream(nullptr);
    outer->WriteInteger(42);
    EXPECT_EQ(inner->GetPosition(), 0);
    // The block begins with the length 7 of "payload".
    EXPECT_EQ(Hex(Content(*outer)).substr(0, 11), "07 00 00 00");
    outer->SetPosition(0);
    TComPtr<ICvDualStream> copy = outer->ReadStream(nullptr, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetPosition(), 0);
    EXPECT_EQ(Content(*copy), "payload");
    EXPECT_TRUE(FileExists(FileNameOf(*copy))); // a new holder is a temporary file
    EXPECT_FALSE(outer->ReadStream(nullptr, true));
    EXPECT_EQ(outer->ReadInteger(), 42);
}

TEST(DualStreamHolder, ReadStreamRefusesLengthsBeyondTheData)
{
    // The four-byte length declares more than the three bytes that follow, so each reader fails
    // instead of returning a short result.
    TComPtr<ICvDualStream> holder = HolderWith(std::string("\x00\x10\0\0abc", 7));
    EXPECT_THROW(holder->ReadStream(nullptr, false), EReadError);
    // For ReadStream, a length of all FF bytes is refused as well.
    EXPECT_THROW(HolderWith("\xFF\xFF\xFF\xFF")->ReadStream(nullptr, false), EReadError);
    EXPECT_THROW(HolderWith(std::string("\x00\x10\0\0abc", 7))->ReadByteArray(), EReadError);
    EXPECT_THROW(HolderWith(std::string("\x00\x10\0\0abc", 7))->ReadString(), EReadError);
}

TEST(DualStreamHolder, TemporaryFileNameFormat)
{
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 15;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 7;
    // The name is "@", then month-day-year-hour-minute, the milliseconds in three digits and the
    // last number unpadded. tm_mon counts from 0, so 2 shows as 03.
    EXPECT_EQ(StreamTempFileName(local, 123, 4711), "@03-15-2024-14-05-123-4711");
    EXPECT_EQ(StreamTempFileName(local, 5, 0), "@03-15-2024-14-05-005-0");
}

TEST(DualStreamHolder, TemporaryFilesLiveInAPrivateFolder)
{
    const std::string folder = StreamTempFolder();
    // The folder is the system temporary path, a fixed program folder and the program's base name,
    // ending in a slash.
    EXPECT_EQ(folder, SystemTempPath() + "Quorvane/" + ProgramBaseName() + "/");
    EXPECT_EQ(ProgramBaseName(), "qvclasses_test");

    struct stat info
    {};

    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The program's folder and its parent must both be owner-only, mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((SystemTempPath() + "Quorvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::string name;
    {
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(false);
        name = FileNameOf(*holder);
        // Temporary names start with "@" directly inside that folder.
        EXPECT_EQ(name.substr(0, folder.size() + 1), folder + "@");
        EXPECT_TRUE(FileExists(name));
    }
    // The file goes when the holder's last reference goes.
    EXPECT_FALSE(FileExists(name));
}

TEST(DualStreamHolder, UnsafeTemporaryFoldersAreRefused)
{
    TTestFolder base;
    ASSERT_EQ(::mkdir((base / "Quorvane").c_str(), 0755), 0);
    // A parent folder with mode 0755 is refused. After chmod to 0700 the same call succeeds and
    // returns the program's folder with a trailing slash.
    EXPECT_THROW(MakeStreamTempFolder(base.Path(), "prog"), EFCreateError);
    ASSERT_EQ(::chmod((base / "Quorvane").c_str(), 0700), 0);
    EXPECT_EQ(MakeStreamTempFolder(base.Path(), "prog"), base / "Quorvane/prog/");
    // A link planted in place of the program's folder.
    ASSERT_EQ(::symlink(base.Path().c_str(), (base / "Quorvane/linked").c_str()), 0);
    // A link in place of the program's folder is refused with a message naming the path, not
    // followed.
    try {
        MakeStreamTempFolder(base.Path(), "linked");
        FAIL();
    } catch (const EFCreateError& error) {
        EXPECT_EQ(
                error.Message(),
                "Unsafe temporary folder \"" + base / "Quorvane/linked/"
                        + "\": it is not a folder");
    }
    // Only root can give a folder to another owner with chown, so this case runs only as root; a
    // folder owned by another user is refused.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir((base / "Quorvane/other").c_str(), 0700), 0);
        ASSERT_EQ(::chown((base / "Quorvane/other").c_str(), 65534, 65534), 0);
        EXPECT_THROW(MakeStreamTempFolder(base.Path(), "other"), EFCreateError);
    }
}

// Always returning one name forces consecutive creations to collide.
std::string FixedName()
{
    return "@same-name";
}

TEST(DualStreamHolder, CreateTwiceInOneMillisecondGivesTwoFiles)
{
    {
        TComPtr<ICvDualStream> a = TCvDualStreamHolder::Create(false);
        TComPtr<ICvDualStream> b = TCvDualStreamHolder::Create(false);
        // Two creations in a row get different names.
        EXPECT_NE(FileNameOf(*a), FileNameOf(*b));
    }
    // Equal names (same millisecond, same random number) fall back to the numbered name.
    SetStreamTempNameGenerator(&FixedName);
    std::string first;
    std::string second;
    {
        TComPtr<ICvDualStream> a = TCvDualStreamHolder::Create(false);
        TComPtr<ICvDualStream> b = TCvDualStreamHolder::Create(false);
        SetStreamTempNameGenerator(nullptr);
        first = FileNameOf(*a);
        second = FileNameOf(*b);
        EXPECT_EQ(first, StreamTempFolder() + "@same-name");
        // The second holder gets "(1)" appended to the colliding name.
        EXPECT_EQ(second, StreamTempFolder() + "@same-name(1)");
        a->WriteString("a");
        b->WriteString("b");
        // The two files are distinct: writing to one does not show in the other.
        EXPECT_NE(Content(*a), Content(*b));
    }
    EXPECT_FALSE(FileExists(first));
    EXPECT_FALSE(FileExists(second));
}

TEST(DualStreamHolder, ReferenceCountStartsAtZeroAndTheLastReleaseFrees)
{
    TTestFolder folder;
    // A holder constructed directly starts with no references. The first TComPtr takes one, and
    // the last release frees the holder and deletes its auto-delete file.
    auto* holder = new TCvDualStreamHolder(
            std::make_unique<TAutoDeleteFileStream>(folder / "counted.bin", fmCreate));
    EXPECT_EQ(holder->RefCount(), 0u);
    {
        TComPtr<ICvDualStream> first(holder);
        EXPECT_EQ(holder->RefCount(), 1u);
        TComPtr<ICvDualStream> second = first;
        EXPECT_EQ(holder->RefCount(), 2u);
        EXPECT_EQ(first->AsDualStream(), holder);
        EXPECT_TRUE(first.As<IUnknown>());
        // The holder answers IUnknown but not IStream; an IStream comes only through AsIStream.
        EXPECT_FALSE(first.As<IStream>());
    }
    // Once both pointers are gone, the holder is freed and its auto-delete file is gone too.
    EXPECT_FALSE(FileExists(folder / "counted.bin"));
}

TEST(DualStreamHolder, FileHoldersKeepOrDeleteTheirFile)
{
    TTestFolder folder;
    WriteFile(folder / "keep.bin", "old");
    {
        TComPtr<ICvDualStream> keep =
                TCvDualStreamHolder::CreateForFile(folder / "keep.bin", false);
        TComPtr<ICvDualStream> drop = TCvDualStreamHolder::CreateForFile(folder / "drop.bin", true);
        // Opening an existing file to keep starts it empty: the old content is gone.
        EXPECT_EQ(keep->GetSize(), 0);
        keep->WriteString("new");
        drop->WriteString("new");
    }
    // The kept file holds the length-prefixed string: length 3, then "new".
    EXPECT_EQ(ReadFile(folder / "keep.bin"), std::string("\x03\0\0\0new", 7));
    EXPECT_FALSE(FileExists(folder / "drop.bin"));
    // A missing parent folder makes creation fail with EFCreateError.
    EXPECT_THROW(
            TCvDualStreamHolder::CreateForFile(folder / "no/folder.bin", false), EFCreateError);
}

TEST(DualStreamHolder, LoadAndSaveFiles)
{
    TTestFolder folder;
    const std::string data(100000, 'q');
    WriteFile(folder / "in.bin", data);
    for (bool inMemory : {true, false}) {
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(inMemory);
        holder->WriteString("previous content that is longer than nothing");
        // Loading replaces the earlier, longer content entirely and rewinds to 0.
        holder->LoadFromFile(folder / "in.bin");
        EXPECT_EQ(Content(*holder), data);
        EXPECT_EQ(holder->GetPosition(), 0);
        holder->SetPosition(17);
        // Saving writes the whole content whatever the position and leaves the position at 0.
        holder->SaveToFile(folder / "out.bin");
        EXPECT_EQ(holder->GetPosition(), 0);
        EXPECT_EQ(ReadFile(folder / "out.bin"), data);
        // A memory holder exposes its block through GetMemory; a file holder gives null.
        EXPECT_EQ(holder->GetMemory() != nullptr, inMemory);
    }
    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    EXPECT_THROW(holder->LoadFromFile(folder / "missing.bin"), EFOpenError);
    // A save that cannot complete leaves no partial file, and an existing file as it was.
    holder->GetStream().WriteBytes(data);
    WriteFile(folder / "existing.bin", "precious");
    // With a file size limit of 1000 in force, the 100000-byte save cannot complete.
    test::TFileSizeLimit limit(1000);
    EXPECT_THROW(holder->SaveToFile(folder / "partial.bin"), Exception);
    // The failed save leaves no new file behind.
    EXPECT_FALSE(FileExists(folder / "partial.bin"));
    EXPECT_THROW(holder->SaveToFile(folder / "existing.bin"), Exception);
    EXPECT_EQ(ReadFile(folder / "existing.bin"), "precious");
    EXPECT_EQ(
            test::FileNames(folder.Path()),
            (std::vector<std::string>{"existing.bin", "in.bin", "out.bin"}))
            << "no temporary file is left behind";
}

TEST(DualStreamHolder, ByteArrayAndVariantLoading)
{
    TComPtr<ICvDualStream> holder = HolderWith("abc");
    holder->SetPosition(2);
    // GetAsByteArray takes the whole content, not only what follows position 2, and rewinds to 0.
    const TVariant all = holder->GetAsByteArray();
    EXPECT_EQ(all.VarType(), varArray | varByte);
    EXPECT_EQ(all.HighBound(1), 2);
    EXPECT_EQ(all.ArrayData(), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(holder->GetPosition(), 0);

    // LoadVariant reads a boolean first. A leading true gives null, a false is followed by a
    // variant block, and an empty holder throws.
    EXPECT_TRUE(HolderWith("\x01")->LoadVariant().IsNull());
    TComPtr<ICvDualStream> stored = TCvDualStreamHolder::Create(true);
    stored->WriteBoolean(false);
    stored->WriteVariant(TVariant::Double(2.5));
    EXPECT_EQ(stored->LoadVariant(), TVariant::Double(2.5));
    EXPECT_THROW(HolderWith("")->LoadVariant(), EReadError);
}

TEST(DualStreamHolder, PositionSizeAndSeek)
{
    TComPtr<ICvDualStream> holder = HolderWith("0123456789");
    // Seek returns the new position: 10 - 3 = 7, then 7 + 1 = 8.
    EXPECT_EQ(holder->Seek(-3, TSeekOrigin::soEnd), 7);
    EXPECT_EQ(holder->Seek(1, TSeekOrigin::soCurrent), 8);
    EXPECT_FALSE(holder->AtEnd());
    holder->SetPosition(10);
    EXPECT_TRUE(holder->AtEnd());
    holder->SetSize(4);
    EXPECT_EQ(holder->GetSize(), 4);
    holder->Clear();
    EXPECT_EQ(holder->GetSize(), 0);
    uint8_t bytes[2] = {1, 2};
    holder->WriteBuffer(bytes, 2);
    holder->SetPosition(0);
    // Only two bytes are present, so a three-byte read fails.
    EXPECT_THROW(holder->ReadBuffer(bytes, 3), EReadError);
    holder->SetPosition(0);
    EXPECT_EQ(holder->ReadByte(), 1);
}

TEST(DualStreamHolder, PeekClassNameKeepsThePosition)
{
    // After "xx" comes "TPF0", a length byte of 6, the six-letter name and further data, so a peek
    // from position 2 finds "TrwFoo".
    TComPtr<ICvDualStream> holder = HolderWith(std::string("xxTPF0\x06TrwFooREST", 17));
    holder->SetPosition(2);
    EXPECT_EQ(holder->PeekClassName(), "TrwFoo");
    EXPECT_EQ(holder->GetPosition(), 2);
    holder->SetPosition(10);
    // From position 10 there is no record header, so the peek fails, and the position is still
    // restored.
    EXPECT_THROW(holder->PeekClassName(), EReadError);
    EXPECT_EQ(holder->GetPosition(), 10);
}

// A stand-in for the component-stream library: a record is "TPF0", the name as a short string
// and one byte.
struct TFakeComponentLog
{
    // The counters show which entry each holder call went through and with what owner.
    int Reads = 0;
    int NewReads = 0;
    TComponent* LastOwner = nullptr;
};

TFakeComponentLog g_fakeLog;
int g_fakeObject = 0;

TComponent* FakeObject()
{
    return reinterpret_cast<TComponent*>(&g_fakeObject);
}

TEST(DualStreamHolder, ComponentOperationsGoThroughTheInstalledStreaming)
{
    TComponentStreaming entries;
    // Each written record is 10 bytes, and each reader below consumes exactly one record.
    entries.WriteComponent = [](TStream& stream, TComponent&) {
        stream.WriteBytes(std::string("TPF0\x04TFooZ", 10));
    };
    entries.ReadComponent = [](TStream& stream, TComponent* instance) {
        ++g_fakeLog.Reads;
        stream.ReadBytes(10);
        return instance != nullptr ? instance : FakeObject();
    };
    entries.ReadNewComponent = [](TStream& stream, TComponent* owner) {
        ++g_fakeLog.NewReads;
        g_fakeLog.LastOwner = owner;
        stream.ReadBytes(10);
        return FakeObject();
    };
    SetComponentStreaming(entries);

    TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(true);
    holder->WriteComponent(*FakeObject());
    holder->WriteComponent(*FakeObject());
    holder->SetPosition(0);
    EXPECT_EQ(holder->PeekClassName(), "TFoo");
    // ReadComponent with no instance returns the object its entry made.
    EXPECT_EQ(holder->ReadComponent(nullptr), FakeObject());
    EXPECT_EQ(holder->ReadNewComponent(FakeObject()), FakeObject());
    EXPECT_EQ(g_fakeLog.Reads, 1);
    EXPECT_EQ(g_fakeLog.NewReads, 1);
    EXPECT_EQ(g_fakeLog.LastOwner, FakeObject());
    EXPECT_TRUE(holder->AtEnd());
    // With empty entries installed, a component write fails with EStreamError.
    SetComponentStreaming({});
    EXPECT_THROW(holder->WriteComponent(*FakeObject()), EStreamError);
}

TEST(DualStreamHolder, DualStreamsEqualOnMemoryAndFileHolders)
{
    TTestFolder folder;
    const std::string big(600000, 'z');
    std::string bigChanged = big;
    bigChanged.back() = 'y';
    // Each holder is left at half its size, so the check below can show that DualStreamsEqual
    // restores both positions.
    const auto make = [&](bool inMemory, const std::string& bytes) {
        TComPtr<ICvDualStream> holder = TCvDualStreamHolder::Create(inMemory);
        holder->GetStream().WriteBytes(bytes);
        holder->SetPosition(bytes.size() / 2);
        return holder;
    };

    struct TCase
    {
        bool MemoryA;
        std::string A;
        bool MemoryB;
        std::string B;
        bool Equal;
    };

    // The cases mix memory and file holders, equal and differing content, different lengths, and
    // 600000-byte streams that differ only in the last byte.
    const TCase cases[] = {
            {true, "abc", true, "abc", true},
            {true, "abc", true, "abd", false},
            {true, "abc", true, "abcd", false},
            {false, "abc", true, "abc", true},
            {false, "abc", false, "abd", false},
            {false, big, false, big, true},
            {false, big, true, bigChanged, false},
            {true, big, true, bigChanged, false},
            {false, "", false, "", true},
    };
    for (const TCase& c : cases) {
        TComPtr<ICvDualStream> a = make(c.MemoryA, c.A);
        TComPtr<ICvDualStream> b = make(c.MemoryB, c.B);
        EXPECT_EQ(DualStreamsEqual(a.Get(), b.Get()), c.Equal) << c.A.size() << " " << c.B.size();
        EXPECT_EQ(a->GetPosition(), static_cast<int64_t>(c.A.size() / 2));
        EXPECT_EQ(b->GetPosition(), static_cast<int64_t>(c.B.size() / 2));
    }
    // Two nulls compare equal; a null and an empty holder do not.
    EXPECT_TRUE(DualStreamsEqual(nullptr, nullptr));
    EXPECT_FALSE(DualStreamsEqual(make(true, "").Get(), nullptr));
}

} // namespace
} // namespace dav
