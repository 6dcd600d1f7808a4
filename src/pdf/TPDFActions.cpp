/*
 * Writes the interactive parts of a PDF: URI actions, link annotations with a rectangle in points,
 * and a tree of outline items with their titles. Actions get their object numbers when added to
 * TPDFActions, can chain through /Next, and annotations and outline items point to them by number.
 * Outlines are written in two passes: every item in the tree is numbered first, so /First, /Last,
 * /Next, /Prev and /Parent can name items not yet written; then each item is written before its
 * children, and the outline root last.
 */
#include "pdf/TPDFActions.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "pdf/PDFCodePage.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"

#include <functional>

namespace dav {

namespace {

// An indirect reference to generation 0: 12 gives "12 0 R".
std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

// Each channel becomes a fraction of 255: red 255, green 0, blue 128 give 1, 0 and 128/255.
std::string ColorArray(TColor color)
{
    return "[" + FormatPDFNumber(GetRValue(color) / 255.0) + " "
           + FormatPDFNumber(GetGValue(color) / 255.0) + " "
           + FormatPDFNumber(GetBValue(color) / 255.0) + " ]";
}

} // namespace

void TPDFURLAction::SetURL(const std::string& url)
{
    if (url.empty()) {
        throw TPDFException("URL cannot be empty");
    }
    m_url = url;
}

void TPDFURLAction::Write(TPDFDocument& document)
{
    document.BeginObject(ObjectNumber);
    // The URL goes out as a literal string built by the document for this object number.
    document.WriteLine("/S /URI /URI " + document.LiteralString(m_url, ObjectNumber));
    // The chained action is named by its number, so it must have been numbered.
    if (Next != nullptr) {
        document.WriteLine("/Next " + Ref(Next->ObjectNumber));
    }
    document.EndDictionary();
    document.EndObject();
}

// Fails unless the document is generating; an action keeps a positive number it already has, else
// takes a new one. The reference returned stays valid as the list grows, since it points into the
// owned object.
TPDFAction& TPDFActions::Add(TPDFDocument& document, std::unique_ptr<TPDFAction> action)
{
    if (!document.Active()) {
        throw TPDFException("Generation PDF file not activated");
    }
    if (action->ObjectNumber <= 0) {
        action->ObjectNumber = document.NewObjectNumber();
    }
    m_actions.push_back(std::move(action));
    return *m_actions.back();
}

TPDFActionAnnotation::TPDFActionAnnotation(TPDFPage* page)
    : m_page(page)
{
    if (page == nullptr) {
        throw TPDFException("Annotation must have TPDFPage as owner");
    }
    // A form page is drawn behind others (a watermark): links on it would never be reachable.
    if (page->IsForm()) {
        throw TPDFException("Cannot create URL to watermark");
    }
    ObjectNumber = page->Document().NewObjectNumber();
}

// Device coordinates become whole points.
void TPDFActionAnnotation::SetDeviceRect(double left, double top, double right, double bottom)
{
    Left = Round(m_page->ToPointsX(left));
    Right = Round(m_page->ToPointsX(right));
    Top = Round(m_page->ToPointsY(top));
    Bottom = Round(m_page->ToPointsY(bottom));
}

void TPDFActionAnnotation::Write(TPDFDocument& document)
{
    document.BeginObject(ObjectNumber);
    document.WriteLine("/Type /Annot");
    document.WriteLine("/Subtype /Link");
    document.WriteLine("/Border " + Border);
    // Only the low seven flag bits are written.
    document.WriteLine("/F " + IntToPDF(Flags & 127));
    document.WriteLine("/C " + ColorArray(Color));
    // A PDF rectangle lists left, bottom, right, top.
    document.WriteLine(
            "/Rect [" + IntToPDF(Left) + " " + IntToPDF(Bottom) + " " + IntToPDF(Right) + " "
            + IntToPDF(Top) + "]");
    if (Action != nullptr) {
        document.WriteLine("/A " + Ref(Action->ObjectNumber));
    }
    document.EndDictionary();
    document.EndObject();
}

TPDFOutlineItem& TPDFOutlineItem::AddChild(const std::string& title)
{
    auto item = std::make_unique<TPDFOutlineItem>();
    item->Title = title;
    item->Parent = this;
    Children.push_back(std::move(item));
    return *Children.back();
}

TPDFOutlineItem& TPDFOutlines::Add(const std::string& title)
{
    auto item = std::make_unique<TPDFOutlineItem>();
    item->Title = title;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

// Counts the items at every depth, recursing through std::function since a lambda cannot call
// itself: two top items with three children between them count 5.
size_t TPDFOutlines::Count() const
{
    std::function<size_t(const std::vector<std::unique_ptr<TPDFOutlineItem>>&)> count =
            [&](const auto& items) {
                size_t n = items.size();
                for (const auto& item : items) {
                    n += count(item->Children);
                }
                return n;
            };
    return count(m_items);
}

void TPDFOutlines::Write(TPDFDocument& document, int rootNumber)
{
    // Numbers every item before any is written, keeping numbers already set.
    std::function<void(std::vector<std::unique_ptr<TPDFOutlineItem>>&)> number = [&](auto& items) {
        for (auto& item : items) {
            if (item->ObjectNumber <= 0) {
                item->ObjectNumber = document.NewObjectNumber();
            }
            number(item->Children);
        }
    };
    number(m_items);
    std::function<void(std::vector<std::unique_ptr<TPDFOutlineItem>>&)> write = [&](auto& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            TPDFOutlineItem& item = *items[i];
            const int n = item.ObjectNumber;
            document.BeginObject(item.ObjectNumber);
            // A negative charset writes the title as it is; otherwise the title becomes big-endian
            // UTF-16.
            if (item.Charset < 0) {
                document.WriteLine("/Title " + document.LiteralString(item.Title, n));
            } else {
                // UTF-16 with a byte order mark, through the code page of the title's charset;
                // double-byte code pages convert character by character, not byte by byte.
                std::u16string unicode;
                try {
                    unicode = CodePageToUtf16(item.Title, CodePageOfCharsetForText(item.Charset));
                } catch (const EInvalidArgument&) {
                    // A charset with no usable code page falls back to 1252.
                    unicode = CodePageToUtf16(item.Title, 1252);
                }
                std::string bytes = "\xFE\xFF";
                for (const char16_t u : unicode) {
                    bytes += static_cast<char>(u >> 8);
                    bytes += static_cast<char>(u & 0xFF);
                }
                // The bytes are encrypted for this object and written as upper-case hex.
                std::string hex = ToHex(document.EncryptString(bytes, n));
                for (char& h : hex) {
                    if (h >= 'a' && h <= 'f') {
                        h = static_cast<char>(h - 32);
                    }
                }
                document.WriteLine("/Title <" + hex + ">");
            }
            // Colour and style are written only for version 1.4, and only when not black and not
            // plain; italic is 1, bold 2.
            if (document.Version() == TPDFVersion::v14) {
                if ((item.Color & 0xFFFFFF) != 0) {
                    document.WriteLine("/C " + ColorArray(item.Color));
                }
                const int flags = (item.Bold ? 2 : 0) + (item.Italic ? 1 : 0);
                if (flags != 0) {
                    document.WriteLine("/F " + IntToPDF(flags));
                }
            }
            if (!item.Children.empty()) {
                const auto count = static_cast<int64_t>(item.Children.size());
                // An open item gives its direct child count, a closed one its negative.
                document.WriteLine(
                        item.Opened ? "/Count " + IntToPDF(count) : "/Count -" + IntToPDF(count));
                document.WriteLine("/First " + Ref(item.Children.front()->ObjectNumber));
                document.WriteLine("/Last " + Ref(item.Children.back()->ObjectNumber));
            }
            // Top-level items name the outline root as their parent.
            document.WriteLine(
                    "/Parent "
                    + Ref(item.Parent != nullptr ? item.Parent->ObjectNumber : rootNumber));
            if (i + 1 < items.size()) {
                document.WriteLine("/Next " + Ref(items[i + 1]->ObjectNumber));
            }
            if (i > 0) {
                document.WriteLine("/Prev " + Ref(items[i - 1]->ObjectNumber));
            }
            if (item.Action != nullptr) {
                document.WriteLine("/A " + Ref(item.Action->ObjectNumber));
            }
            document.EndDictionary();
            document.EndObject();
            write(item.Children);
        }
    };
    // The root takes the count of all items and reads front() and back(), so m_items must not be
    // empty.
    write(m_items);
    document.BeginObject(rootNumber);
    document.WriteLine("/Type /Outlines");
    document.WriteLine("/Count " + IntToPDF(static_cast<int64_t>(Count())));
    document.WriteLine("/First " + Ref(m_items.front()->ObjectNumber));
    document.WriteLine("/Last " + Ref(m_items.back()->ObjectNumber));
    document.EndDictionary();
    document.EndObject();
}

} // namespace dav
