/*
 * Stores the print header and its page marks. Each mark is packed into one binary Data string with
 * a fixed 14-byte head followed by its text, and SetData reads the same layout back in the same
 * order. The header exposes ReportType, Version, PixelsPerInch and Marks as properties. Its
 * integer lists are written as a count followed by raw 4-byte values, and TraysList as one
 * comma-separated string through ToCommaText and FromCommaText.
 */
#include "RWEngine/model/TrwPrintHeader.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Exceptions.h"
#include "RWEngine/component/Reader.h"
#include "RWEngine/component/Writer.h"

namespace dav {

const TClassInfo& TrwPrintMark::StaticClassInfo()
{
    using C = TrwPrintMark;
    static const TClassInfo info(
            "TrwPrintMark",
            &TCollectionItem::StaticClassInfo(),
            {TProps<C>::String("Data", &C::Data, &C::SetData)});
    return info;
}

std::string TrwPrintMark::Data() const
{
    // The text length must fit the 2-byte length field, so any text past 65535 bytes is left out.
    const size_t length = std::min<size_t>(Text.size(), 0xFFFF);
    std::string data(14, '\0');
    // Writes the lowest byte first: a PageNum of 258 becomes the bytes 02 01 00 00.
    auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            data[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
    };
    put(0, static_cast<uint32_t>(PageNum), 4);
    // Coordinates keep only their low 16 bits. SetData reads them back as signed, so -5
    // round-trips but 40000 does not.
    put(4, static_cast<uint16_t>(Left), 2);
    put(6, static_cast<uint16_t>(Top), 2);
    put(8, static_cast<uint16_t>(Width), 2);
    put(10, static_cast<uint16_t>(Height), 2);
    put(12, static_cast<uint32_t>(length), 2);
    data.append(Text, 0, length);
    return data;
}

void TrwPrintMark::SetData(const std::string& data)
{
    // Reads that run past the end of data raise EFilerError through the handler given here.
    TByteReader reader(data, [] { throw EFilerError("Invalid property value"); });
    PageNum = reader.I32();
    Left = reader.I16();
    Top = reader.I16();
    Width = reader.I16();
    Height = reader.I16();
    // The U16 length read here is the one Data wrote at offset 12, and the text follows it.
    Text = std::string(reader.Chars(reader.U16()));
}

// Copies the mark's six fields and nothing from the collection item it derives from.
void TrwPrintMark::Assign(const TrwPrintMark& source)
{
    PageNum = source.PageNum;
    Top = source.Top;
    Left = source.Left;
    Height = source.Height;
    Width = source.Width;
    Text = source.Text;
}

// The factory makes every item created by the collection a TrwPrintMark, which is what loading
// Marks relies on.
TrwPrintMarks::TrwPrintMarks()
    : TCollection([] { return std::unique_ptr<TCollectionItem>(new TrwPrintMark); })
{}

const TClassInfo& TrwPrintMarks::StaticClassInfo()
{
    static const TClassInfo info("TrwPrintMarks", &TCollection::StaticClassInfo(), {});
    return info;
}

TrwPrintHeader::TrwPrintHeader(TComponent* owner)
    : TComponent(owner)
{}

const TClassInfo& TrwPrintHeader::StaticClassInfo()
{
    using C = TrwPrintHeader;
    using P = TProps<C>;
    // Marks is stored only when it holds at least one mark; the other three properties have no
    // condition attached here.
    static const TClassInfo info(
            "TrwPrintHeader",
            &TComponent::StaticClassInfo(),
            {
                    P::Enum("ReportType", &C::ReportType, kReportTypeNames),
                    P::Integer("Version", &C::Version),
                    P::Integer("PixelsPerInch", &C::PixelsPerInch),
                    StoredWhen(
                            P::Object("Marks", &C::Marks),
                            [](const TPersistent& o) {
                                return static_cast<const C&>(o).Marks.Count() > 0;
                            }),
            },
            &CreateInstance<C>);
    return info;
}

namespace {

// An integer count, then that many raw 4-byte values without tags.
template <class T>
void DefineRawList(TFiler& filer, std::string_view name, std::vector<T>& list, bool always)
{
    filer.DefineProperty(
            name,
            [&list](TReader& reader) {
                // A negative count is treated as 0. Checking that count * 4 bytes remain comes
                // before the resize.
                const int64_t count = std::max<int64_t>(reader.ReadInteger(), 0);
                reader.CheckAvailable(count * 4);
                list.resize(static_cast<size_t>(count));
                for (T& value : list) {
                    // Each raw 4-byte value is cast straight to T with no range check.
                    value = static_cast<T>(reader.ReadU32());
                }
            },
            [&list](TWriter& writer) {
                writer.WriteInteger(static_cast<int64_t>(list.size()));
                for (T value : list) {
                    writer.WriteU32(static_cast<uint32_t>(value));
                }
            },
            always || !list.empty());
}

} // namespace

void TrwPrintHeader::DefineProperties(TFiler& filer)
{
    TComponent::DefineProperties(filer);
    // ReposList and PagesList are always written, even when empty; the other lists only when they
    // have entries.
    DefineRawList(filer, "ReposList", ReposList, true);
    DefineRawList(filer, "PagesList", PagesList, true);
    DefineRawList(filer, "LayersList", LayersList, false);
    // Trays are written as one string, so FromCommaText on read must undo ToCommaText.
    filer.DefineProperty(
            "TraysList",
            [this](TReader& reader) { TraysList = FromCommaText(reader.ReadString()); },
            [this](TWriter& writer) { writer.WriteString(ToCommaText(TraysList)); },
            !TraysList.empty());
    DefineRawList(filer, "OutBinsList", OutBinsList, false);
}

std::string ToCommaText(const std::vector<std::string>& items)
{
    // A single empty item is written as two quotes, because FromCommaText on an empty string
    // returns no items at all.
    if (items.size() == 1 && items[0].empty()) {
        return "\"\"";
    }
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (i > 0) {
            text += ',';
        }
        // An item is quoted if any byte before its first NUL is 32 or lower, a quote or a comma;
        // "A4 tray" is written with quotes around it.
        bool quote = false;
        for (char c : item) {
            const auto code = static_cast<unsigned char>(c);
            if (code == 0) {
                break; // the item ends there for the reader of the list
            }
            if (code <= 32 || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            text += item;
            continue;
        }
        // Quotes inside a quoted item are doubled: a"b is written as "a""b".
        text += '"';
        for (char c : item) {
            text += c;
            if (c == '"') {
                text += '"';
            }
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> FromCommaText(std::string_view text)
{
    std::vector<std::string> items;
    size_t i = 0;
    // NUL is not blank here; it ends the whole list at the loop below.
    auto isBlank = [&](size_t at) {
        const auto code = static_cast<unsigned char>(text[at]);
        return code >= 1 && code <= 32;
    };
    while (i < text.size() && isBlank(i)) {
        ++i;
    }
    while (i < text.size() && text[i] != '\0') {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // A doubled quote adds one quote to the item; a quote with no closing partner
                    // takes the rest of the text.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // An unquoted item stops at any byte of 32 or lower, including NUL, or at a comma.
            while (i < text.size() && static_cast<unsigned char>(text[i]) > 32 && text[i] != ',') {
                item += text[i++];
            }
        }
        items.push_back(std::move(item));
        while (i < text.size() && isBlank(i)) {
            ++i;
        }
        // A comma is optional between items, so "a b" reads as two items. "a," reads as "a"
        // followed by an empty item.
        if (i < text.size() && text[i] == ',') {
            ++i;
            while (i < text.size() && isBlank(i)) {
                ++i;
            }
            if (i >= text.size()) {
                items.emplace_back(); // a trailing comma ends with an empty item
            }
        }
    }
    return items;
}

} // namespace dav
