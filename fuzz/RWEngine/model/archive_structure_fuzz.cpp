// Writes an archive from the fuzzer's bytes through the component writer, so that the reader meets
// well-formed records that byte mutation of seed archives hardly ever makes: root records and
// children at any depth of every registered class, properties of every kind with fitting or
// arbitrary values, page records whose placements name any object, and header lists and a
// trailer pointing anywhere. Then reads the header, loads every page and paints it on the null
// surface, as the viewer does.

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ClassRegistry.h"
#include "RWEngine/component/Writer.h"
#include "RWEngine/legacy/LegacyControls.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/NullSurface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dav;

// The fuzzer's bytes as choices; zeros once they are used up, so every loop ends.
class TChoices
{
public:
    // Keeps only the pointer and size, so the fuzzer's buffer must outlive the object; reading
    // starts at the first byte.
    TChoices(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}

    // Past the end it returns 0 without moving, so every later choice drawn from exhausted input
    // is zero and deterministic.
    uint8_t Byte() { return m_position < m_size ? m_data[m_position++] : 0; }

    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

    // 0 .. n - 1.
    size_t Below(size_t n) { return n == 0 ? 0 : (n <= 256 ? Byte() : U16()) % n; }

    // Rare choices; never taken once the bytes are used up.
    bool OneIn(size_t n) { return n > 0 && Below(n) == n - 1; }

    // A byte string of at most max bytes.
    std::string Bytes(size_t max)
    {
        // The length is capped by the bytes still unread, so it never reads past the buffer and
        // yields an empty string once input is used up.
        const size_t length = std::min<size_t>(Below(max + 1), m_size - m_position);
        // The bytes are taken raw from the input, zeros and all, rather than drawn one by one
        // through Byte().
        std::string bytes(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length;
        return bytes;
    }

    // Integers a parser gets wrong: limits, signs, small values.
    int64_t Integer()
    {
        // Values on either side of the 8-, 16- and 32-bit signed boundaries, plus 65535 and the
        // 32-bit extremes.
        static constexpr int64_t kEdges[] = {
                0,
                1,
                -1,
                127,
                128,
                -129,
                32767,
                -32769,
                65535,
                std::numeric_limits<int32_t>::max(),
                std::numeric_limits<int32_t>::min()};
        // One time in three an edge value is chosen by index, e.g. Below(11) of byte 25 gives 25 %
        // 11 = 3, which is 127.
        if (OneIn(3)) {
            return kEdges[Below(std::size(kEdges))];
        }
        // Otherwise a sign-extended byte (0xFF gives -1) or a full 32-bit draw cut to int32, so
        // the result always fits in int32.
        return static_cast<int32_t>(OneIn(2) ? static_cast<int8_t>(Byte()) : U32());
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    // Only grows and never passes m_size, so the Byte() check stays correct.
    size_t m_position = 0;
};

// One property name a record of a class may carry, with its descriptor when it is stored.
struct TPropertyName
{
    // Full dotted name as it is written into a record, e.g. a nested object's property under its
    // parent's name plus a dot.
    std::string Name;
    const TPropInfo* Info = nullptr; // null: a custom (defined) property
};

// Collects the names a define-properties hook offers.
class TNameCollector : public TFiler
{
public:
    // Holds a reference to the caller's vector, so the vector must outlive the collector.
    TNameCollector(std::vector<TPropertyName>& names, std::string prefix)
        : m_names(names)
        , m_prefix(std::move(prefix))
    {}

    // The read and write procedures are ignored; only the name matters, and the null Info later
    // routes the property to WriteCustomValue.
    void DefineProperty(std::string_view name, const TReadProc&, const TWriteProc&, bool) override
    {
        m_names.push_back({m_prefix + std::string(name), nullptr});
    }

    // Binary properties are collected the same way, with null Info, so they too get custom values
    // such as the Data bytes.
    void DefineBinaryProperty(
            std::string_view name, const TStreamProc&, const TStreamProc&, bool) override
    {
        m_names.push_back({m_prefix + std::string(name), nullptr});
    }

private:
    std::vector<TPropertyName>& m_names;
    std::string m_prefix;
};

// Stored properties (nested objects by dotted names) and custom properties of an instance.
void CollectNames(
        TPersistent& instance,
        const std::string& prefix,
        std::vector<TPropertyName>& names,
        int depth)
{
    // Each stored property is added with its descriptor, so WriteStoredValue can later match the
    // value to its kind.
    for (const TPropInfo& property : instance.ClassInfo().Properties()) {
        const std::string name = prefix + std::string(property.Name);
        names.push_back({name, &property});
        // Recursion follows only non-null object properties and stops at depth 3, giving at most
        // four name segments and bounding any cycle of nested objects.
        if (property.Kind == TPropKind::Object && depth < 3) {
            if (TPersistent* nested = property.GetObject(instance)) {
                CollectNames(*nested, name + ".", names, depth + 1);
            }
        }
    }
    // Custom properties get the same prefix and come after the stored ones of the same instance.
    TNameCollector collector(names, prefix);
    instance.DefineProperties(collector);
}

// One class that can be instantiated, with every property name a record of it may carry.
struct TClassEntry
{
    std::string Name;
    // True for classes deriving from TrwPrintObject; only these are normally chosen as repository
    // children.
    bool PrintObject = false;
    std::vector<TPropertyName> Properties;
};

const std::vector<TClassEntry>& Catalogue()
{
    // Built once per process on first use; legacy classes are registered first so they are in the
    // catalogue too.
    static const std::vector<TClassEntry> catalogue = [] {
        RegisterLegacyClasses();
        std::vector<TClassEntry> entries;
        for (const TClassInfo* info : RegisteredClasses()) {
            // Without a factory no instance can be made to collect names from, so such classes are
            // never written.
            if (info->Factory() == nullptr) {
                continue;
            }
            TClassEntry entry;
            entry.Name = std::string(info->Name());
            entry.PrintObject = info->InheritsFrom(TrwPrintObject::StaticClassInfo());
            // The instance exists only to collect names and is destroyed when the unique_ptr
            // leaves scope.
            std::unique_ptr<TPersistent> instance(info->Factory()(nullptr));
            CollectNames(*instance, "", entry.Properties, 0);
            entries.push_back(std::move(entry));
        }
        return entries;
    }();
    return catalogue;
}

// Linear search by exact name; returns null when the class is absent, and callers dereference the
// result, so the names they ask for must be registered.
const TClassEntry* FindEntry(std::string_view name)
{
    for (const TClassEntry& entry : Catalogue()) {
        if (entry.Name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const TClassEntry& AnyClass(TChoices& in)
{
    const auto& catalogue = Catalogue();
    // Once the input is used up this always picks the first catalogue entry.
    return catalogue[in.Below(catalogue.size())];
}

const TClassEntry& AnyPrintObjectClass(TChoices& in)
{
    const auto& catalogue = Catalogue();
    // The filtered list is rebuilt on every call; the catalogue must hold at least one
    // print-object class.
    std::vector<const TClassEntry*> objects;
    for (const TClassEntry& entry : catalogue) {
        if (entry.PrintObject) {
            objects.push_back(&entry);
        }
    }
    return *objects[in.Below(objects.size())];
}

// What the writer knows while it writes: the offsets of the records so far.
struct TArchivePlan
{
    std::vector<uint32_t> Pages;
    std::vector<uint32_t> Repositories;
    // Every record written, pages and repositories included.
    std::vector<uint32_t> Records;
};

// Picks one of the three lists; an empty list or a 1-in-6 draw gives an arbitrary offset, else a
// real one, sometimes moved 0 to 7 bytes into its record, e.g. record at 120 plus byte 13 % 8 = 5
// gives 125.
uint32_t AnyOffset(TChoices& in, const TArchivePlan& plan)
{
    const std::vector<uint32_t>* lists[] = {&plan.Pages, &plan.Repositories, &plan.Records};
    const std::vector<uint32_t>& list = *lists[in.Below(3)];
    if (list.empty() || in.OneIn(6)) {
        return in.OneIn(2) ? in.U32() : in.Byte();
    }
    return list[in.Below(list.size())] + (in.OneIn(8) ? in.Byte() % 8 : 0);
}

void WriteAnyValue(TWriter& w, TChoices& in, int depth);

// A value of any tag, nested lists and collections included.
void WriteAnyValue(TWriter& w, TChoices& in, int depth)
{
    // Tags the switch does not list are written bare by the final WriteValue after it.
    const auto tag = static_cast<TValueType>(in.Below(21));
    switch (tag) {
    case TValueType::TagList:
        w.WriteValue(tag);
        // Lists hold up to three values and nest at most three deep; deeper lists are written
        // empty.
        for (size_t i = depth < 3 ? in.Below(4) : 0; i > 0; --i) {
            WriteAnyValue(w, in, depth + 1);
        }
        w.WriteListEnd();
        return;
    case TValueType::TagInt8:
    case TValueType::TagInt16:
    case TValueType::TagInt32:
        // The drawn tag itself is not written here; the value goes through WriteInteger instead.
        w.WriteInteger(in.Integer());
        return;
    case TValueType::TagExtended:
        // A ratio with divisor 1 to 1000, e.g. 7 / 4 gives 1.75.
        w.WriteFloat(static_cast<double>(in.Integer()) / (1 + in.Below(1000)));
        return;
    case TValueType::TagString:
    case TValueType::TagIdent:
        w.WriteValue(tag);
        w.WriteStr(in.Bytes(24));
        return;
    case TValueType::TagLongString:
    case TValueType::TagUtf8String:
    case TValueType::TagBinary: {
        // The 32-bit length written always equals the number of bytes that follow.
        const std::string bytes = in.Bytes(300);
        w.WriteValue(tag);
        w.WriteU32(static_cast<uint32_t>(bytes.size()));
        w.Write(bytes.data(), bytes.size());
        return;
    }
    case TValueType::TagWideString: {
        // The count is in two-byte units and an odd last byte is dropped, e.g. 7 bytes give count
        // 3 and 6 bytes written.
        const std::string bytes = in.Bytes(40);
        w.WriteValue(tag);
        w.WriteU32(static_cast<uint32_t>(bytes.size() / 2));
        w.Write(bytes.data(), bytes.size() / 2 * 2);
        return;
    }
    case TValueType::TagSet:
        w.WriteValue(tag);
        // Up to two member names, then an empty name that ends the set.
        for (size_t i = in.Below(3); i > 0; --i) {
            w.WriteStr(in.Bytes(12));
        }
        w.WriteStr("");
        return;
    case TValueType::TagCollection:
        w.WriteValue(tag);
        // Each item is a list of name and value pairs, the name being Data half the time; the
        // outer WriteListEnd closes the collection.
        for (size_t i = depth < 3 ? in.Below(3) : 0; i > 0; --i) {
            w.WriteListBegin();
            for (size_t k = in.Below(3); k > 0; --k) {
                w.WriteStr(in.OneIn(2) ? std::string("Data") : in.Bytes(12));
                WriteAnyValue(w, in, depth + 1);
            }
            w.WriteListEnd();
        }
        w.WriteListEnd();
        return;
    case TValueType::TagSingle: {
        // Four raw bytes in host order, so any bit pattern, NaN included, can appear.
        const uint32_t bits = in.U32();
        w.WriteValue(tag);
        w.Write(&bits, 4);
        return;
    }
    case TValueType::TagCurrency:
    case TValueType::TagDate:
    case TValueType::TagInt64: {
        // Eight raw bytes, whatever the tag.
        const uint32_t bits[2] = {in.U32(), in.U32()};
        w.WriteValue(tag);
        w.Write(bits, 8);
        return;
    }
    case TValueType::TagNull:
    case TValueType::TagFalse:
    case TValueType::TagTrue:
    case TValueType::TagNil:
        w.WriteValue(tag);
        return;
    }
    w.WriteValue(tag);
}

// A value that fits the stored property's kind.
void WriteStoredValue(TWriter& w, TChoices& in, const TPropInfo& property)
{
    // Values are shaped to the property's kind so the reader gets past type checks and into the
    // setters.
    switch (property.Kind) {
    case TPropKind::Integer:
        // Half the time an integer property with named constants gets one of those names instead
        // of a number.
        if (!property.Idents.empty() && in.OneIn(2)) {
            w.WriteIdent(property.Idents[in.Below(property.Idents.size())].Name);
        } else {
            w.WriteInteger(in.Integer());
        }
        return;
    case TPropKind::Enumeration:
        // Mostly a real member name; one time in eight, or when there are none, arbitrary bytes as
        // the identifier.
        if (!property.Members.empty() && !in.OneIn(8)) {
            w.WriteIdent(property.Members[in.Below(property.Members.size())]);
        } else {
            w.WriteIdent(in.Bytes(12));
        }
        return;
    case TPropKind::Boolean:
        w.WriteBoolean(in.OneIn(2));
        return;
    case TPropKind::Set:
        // Each member is included with even odds, in declaration order, then an empty name ends
        // the set.
        w.WriteValue(TValueType::TagSet);
        for (const std::string_view member : property.Members) {
            if (in.OneIn(2)) {
                w.WriteStr(member);
            }
        }
        w.WriteStr("");
        return;
    case TPropKind::String:
        // Mostly up to 20 bytes, one time in eight up to 300.
        w.WritePropertyString(in.Bytes(in.OneIn(8) ? 300 : 20));
        return;
    case TPropKind::Float:
    case TPropKind::DateTime: {
        // Values that are not ordinary finite numbers, plus 1e308 and negative zero.
        static constexpr double kOdd[] = {
                std::numeric_limits<double>::quiet_NaN(),
                std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(),
                1e308,
                -0.0};
        w.WriteFloat(
                in.OneIn(4) ? kOdd[in.Below(std::size(kOdd))]
                            : static_cast<double>(in.Integer()) / (1 + in.Below(100)));
        return;
    }
    case TPropKind::Object:
        // Half the time nil; otherwise a collection whose items each carry one Data string.
        if (in.OneIn(2)) {
            w.WriteValue(TValueType::TagNil);
            return;
        }
        // A collection of marks or anything else; items of property records.
        w.WriteValue(TValueType::TagCollection);
        for (size_t i = in.Below(3); i > 0; --i) {
            w.WriteListBegin();
            w.WriteStr("Data");
            w.WritePropertyString(in.Bytes(40));
            w.WriteListEnd();
        }
        w.WriteListEnd();
        return;
    case TPropKind::ObjectRef:
        // References are always nil, so no reference has to resolve.
        w.WriteValue(TValueType::TagNil);
        return;
    }
}

// Placement entries: indexes mostly among the first objects, rectangles anywhere, texts.
std::string PageData(TChoices& in)
{
    // Each entry is a 16-bit object index, four 16-bit coordinates and optionally a
    // length-prefixed text, with every 16-bit value written low byte first.
    std::string data;
    auto put16 = [&data](uint32_t v) {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>((v >> 8) & 0xFF);
    };
    for (size_t i = in.Below(12); i > 0; --i) {
        // Up to 11 entries; indexes are mostly 0 to 5 so they name real objects, one time in eight
        // any 16-bit value.
        put16(in.OneIn(8) ? in.U16() : in.Below(6));
        for (int k = 0; k < 4; ++k) {
            // Coordinates are mostly 0 to 899, one time in four any 16-bit value.
            put16(in.OneIn(4) ? in.U16() : in.Below(900));
        }
        if (in.OneIn(2)) { // a text entry; the object decides whether it reads one
            const std::string text = in.Bytes(24);
            // One time in sixteen the length disagrees with the text that follows.
            put16(static_cast<uint32_t>(in.OneIn(16) ? in.U16() : text.size()));
            data += text;
        }
    }
    if (in.OneIn(8)) {
        // Trailing bytes too few to be a whole entry.
        data += in.Bytes(5); // a cut entry
    }
    return data;
}

// The bytes of a picture or PCL data property: a kind name, then bytes.
std::string BinaryData(TChoices& in)
{
    // One length byte, the class name, then up to 200 bytes; e.g. TBitmap is written after a byte
    // of 7.
    static constexpr std::string_view kKinds[] = {
            "TBitmap", "TIcon", "TMetafile", "TJPEGImage", "TPNGObject"};
    if (in.OneIn(3)) {
        // One time in three a fixed escape prefix and up to 60 bytes instead of a named kind.
        return "\x1B*c" + in.Bytes(60); // PCL data or a font download
    }
    const std::string_view kind = kKinds[in.Below(std::size(kKinds))];
    return static_cast<char>(kind.size()) + std::string(kind) + in.Bytes(200);
}

// The value is chosen by the last dotted segment, e.g. Header.ReposList is treated as ReposList.
void WriteCustomValue(TWriter& w, TChoices& in, std::string_view name, const TArchivePlan& plan)
{
    const size_t dot = name.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    if (last == "PageData") {
        const std::string data = PageData(in);
        // PageData is its byte count as an integer, then the raw bytes.
        w.WriteInteger(static_cast<int64_t>(data.size()));
        w.Write(data.data(), data.size());
    } else if (last.size() > 4 && last.substr(last.size() - 4) == "List" && last != "TraysList") {
        const size_t count = in.Below(6);
        w.WriteInteger(static_cast<int64_t>(count));
        for (size_t i = 0; i < count; ++i) {
            w.WriteU32(AnyOffset(in, plan));
        }
    } else if (last == "Left" || last == "Top") {
        w.WriteInteger(in.Integer());
    } else if (last == "TraysList") {
        w.WriteString(in.Bytes(30));
    } else if (last == "Strings") {
        w.WriteListBegin();
        for (size_t i = in.Below(4); i > 0; --i) {
            w.WriteString(in.Bytes(20));
        }
        w.WriteListEnd();
    } else if (last == "Data") {
        const std::string bytes = BinaryData(in);
        w.WriteValue(TValueType::TagBinary);
        w.WriteU32(static_cast<uint32_t>(bytes.size()));
        w.Write(bytes.data(), bytes.size());
    } else {
        WriteAnyValue(w, in, 0);
    }
}

// Writes up to five name and value pairs; an unknown name, or a wrongly typed value for a known
// name, is chosen now and then.
void WriteProperties(TWriter& w, TChoices& in, const TClassEntry& entry, const TArchivePlan& plan)
{
    for (size_t i = in.Below(6); i > 0; --i) {
        if (entry.Properties.empty() || in.OneIn(16)) {
            w.WriteStr(in.Bytes(12)); // a name no class has
            WriteAnyValue(w, in, 0);
            continue;
        }
        const TPropertyName& property = entry.Properties[in.Below(entry.Properties.size())];
        w.WriteStr(property.Name);
        if (in.OneIn(12)) {
            WriteAnyValue(w, in, 0);
        } else if (property.Info != nullptr) {
            WriteStoredValue(w, in, *property.Info);
        } else {
            WriteCustomValue(w, in, property.Name, plan);
        }
    }
}

// Decides which fixed properties a record carries and how its children are chosen.
enum class TRecordKind
{
    rkPage,
    rkRepository,
    rkRepositoryChild, // children at any depth belong to the repository
    rkAny
};

void WriteRecordBody(
        TWriter& w,
        TChoices& in,
        const TClassEntry& entry,
        TRecordKind kind,
        const TArchivePlan& plan,
        int depth)
{
    // One time in sixteen a prefix byte 0xF0 with three low flag bits; when bit value 2 is set an
    // integer follows.
    if (in.OneIn(16)) { // a child's prefix: inherited, with a position
        const uint8_t flags = in.Byte() & 0x07;
        w.WriteValue(static_cast<TValueType>(0xF0 | flags));
        if ((flags & 2) != 0) {
            w.WriteInteger(in.Integer());
        }
    }
    // Half the pages are written under the class name TrwRenderingPaper instead of their entry's
    // name.
    w.WriteStr(kind == TRecordKind::rkPage && in.OneIn(2) ? "TrwRenderingPaper" : entry.Name);
    // The record name is mostly empty, one time in eight up to 8 bytes.
    w.WriteStr(in.OneIn(8) ? in.Bytes(8) : std::string());
    // Pages always open with Width, Height and PageData; the random properties after them may
    // repeat these names.
    if (kind == TRecordKind::rkPage) {
        // What every page carries, before whatever else the choices add.
        w.WriteStr("Width");
        w.WriteInteger(in.Below(1200));
        w.WriteStr("Height");
        w.WriteInteger(in.Below(1200));
        w.WriteStr("PageData");
        WriteCustomValue(w, in, "PageData", plan);
    } else if (kind == TRecordKind::rkRepository) {
        w.WriteStr("PixelsPerInch");
        // PixelsPerInch is 96 unless a 1-in-4 draw gives an integer edge value.
        w.WriteInteger(in.OneIn(4) ? in.Integer() : 96);
    }
    WriteProperties(w, in, entry, plan);
    // Ends the property list; children follow, and the later WriteListEnd ends the children list.
    w.WriteListEnd();
    const bool repository =
            kind == TRecordKind::rkRepository || kind == TRecordKind::rkRepositoryChild;
    // No children below depth 4; repositories get 0 to 7, others 0 to 2 one time in four, else
    // Below(1), which is always 0 but still consumes a byte.
    const size_t children =
            depth >= 4 ? 0
                       : in.Below(kind == TRecordKind::rkRepository ? 8 : (in.OneIn(4) ? 3 : 1));
    for (size_t i = 0; i < children; ++i) {
        // Repository children and their descendants stay repository children; one time in 32 they
        // are of any class instead of a print object.
        const bool printObject = repository && !in.OneIn(32);
        const TClassEntry& child = printObject ? AnyPrintObjectClass(in) : AnyClass(in);
        WriteRecordBody(
                w,
                in,
                child,
                repository ? TRecordKind::rkRepositoryChild : TRecordKind::rkAny,
                plan,
                depth + 1);
    }
    w.WriteListEnd();
}

// Each record starts with the filer signature and is written through its own writer, flushed
// before the archive position is used again.
void WriteRecord(
        TMemoryStream& archive,
        TChoices& in,
        const TClassEntry& entry,
        TRecordKind kind,
        TArchivePlan& plan)
{
    const auto offset = static_cast<uint32_t>(archive.GetPosition());
    {
        TWriter w(archive);
        w.Write(kFilerSignature, sizeof(kFilerSignature));
        WriteRecordBody(w, in, entry, kind, plan, 0);
        w.FlushBuffer();
    }
    // Offsets are added only after the record is written, so AnyOffset inside a record never names
    // that record itself.
    plan.Records.push_back(offset);
    if (kind == TRecordKind::rkPage) {
        plan.Pages.push_back(offset);
    } else if (kind == TRecordKind::rkRepository) {
        plan.Repositories.push_back(offset);
    }
}

void WriteArchive(TMemoryStream& archive, TChoices& in)
{
    TArchivePlan plan;
    // Both classes must be in the catalogue, since the results are dereferenced unchecked.
    const TClassEntry& page = *FindEntry("TrwVirtualPage");
    const TClassEntry& repository = *FindEntry("TrwPrintRepository");
    // Runs of pages, each followed by the repository its pages use, as the engine writes them;
    // now and then a run without one, or a record of any class in between.
    for (size_t run = 1 + in.Below(3); run > 0; --run) {
        // One to three pages per run, or one time in eight none.
        for (size_t i = in.OneIn(8) ? 0 : 1 + in.Below(3); i > 0; --i) {
            WriteRecord(archive, in, page, TRecordKind::rkPage, plan);
        }
        if (in.OneIn(8)) {
            WriteRecord(archive, in, AnyClass(in), TRecordKind::rkAny, plan);
        }
        if (!in.OneIn(16)) {
            WriteRecord(archive, in, repository, TRecordKind::rkRepository, plan);
        }
    }
    if (in.OneIn(8)) {
        // Bytes that no header list is built to point to.
        archive.WriteBytes(in.Bytes(16)); // bytes no list points to
    }

    // The header record follows all others, and its offset is what the last four bytes hold unless
    // a 1-in-16 draw replaces it.
    const auto headerOffset = static_cast<uint32_t>(archive.GetPosition());
    {
        TWriter w(archive);
        w.Write(kFilerSignature, sizeof(kFilerSignature));
        w.WriteStr("TrwPrintHeader");
        w.WriteStr("");
        w.WriteStr("Version");
        w.WriteInteger(in.OneIn(4) ? in.Integer() : 1 + in.Below(2));
        // Takes the offsets by value so the plan stays intact; may append a stray offset and may
        // swap the first entry with a random one, possibly itself.
        auto list = [&](const char* name, std::vector<uint32_t> values) {
            if (in.OneIn(4)) {
                values.push_back(AnyOffset(in, plan));
            }
            if (in.OneIn(4) && values.size() > 1) {
                std::swap(values[0], values[in.Below(values.size())]);
            }
            w.WriteStr(name);
            w.WriteInteger(static_cast<int64_t>(values.size()));
            for (uint32_t v : values) {
                w.WriteU32(v);
            }
        };
        // ReposList comes before PagesList; LayersList, when present, has one random 32-bit value
        // per repository.
        list("ReposList", plan.Repositories);
        list("PagesList", plan.Pages);
        if (in.OneIn(2)) {
            std::vector<uint32_t> layers;
            for (size_t i = plan.Repositories.size(); i > 0; --i) {
                layers.push_back(in.U32());
            }
            list("LayersList", layers);
        }
        // TrwPrintHeader must be registered, since the result is dereferenced unchecked.
        WriteProperties(w, in, *FindEntry("TrwPrintHeader"), plan);
        w.WriteListEnd();
        // Two list ends, for properties and for children, as in WriteRecordBody.
        w.WriteListEnd();
        w.FlushBuffer();
    }
    archive.WriteU32(in.OneIn(16) ? AnyOffset(in, plan) : headerOffset);
}

} // namespace

// The same choices continue past the archive, so PrintLayers uses whatever bytes remain and is 0
// once they are used up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TChoices in(data, size);
    dav::TMemoryStream archive;
    WriteArchive(archive, in);
    archive.SetPosition(0);

    dav::TrwVirtualPage page;
    page.PrintLayers = in.OneIn(2) ? in.U32() : 0;
    try {
        page.ReadHeader(archive);
    } catch (const dav::Exception&) {
        return 0;
    }
    dav::gdi::TNullSurface canvas({dav::TDeviceTechnology::dtNone, 96, 96, 816, 1056});
    page.SetCanvas(&canvas);
    // At most 16 pages are loaded, whatever count the header claims.
    const int32_t pages = std::min(page.PageCount(), 16);
    for (int32_t n = 1; n <= pages; ++n) {
        try {
            page.LoadPage(n, archive);
            // Even pages are drawn at 1.5 and odd ones at 1.0, so both scaled and unscaled drawing
            // run.
            page.SetScale(n % 2 == 0 ? 1.5 : 1.0, n % 2 == 0 ? 1.5 : 1.0);
            page.Paint();
        } catch (const dav::Exception&) {
            // this page draws badly; the others may still draw
        }
    }
    return 0;
}
