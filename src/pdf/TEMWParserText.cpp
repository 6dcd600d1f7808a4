// Text of the metafile translator: choosing the page font for the logical font, its width
// table, and placing EXTTEXTOUTA/W and SMALLTEXTOUT texts with character spacing, alignment and
// escapement.

#include "QvClasses/CodePage.h"
#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Rounding.h"
#include "pdf/IPDFFontSource.h"
#include "pdf/PDFFormat.h"
#include "pdf/PDFGeometry.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/MetafileErrors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace dav {

// Unicode to bytes of a single-byte code page: ASCII as it is, the rest looked up.
struct TEMWReverseCodePage
{
    // Holds only the bytes 0x80 to 0xFF whose table entry is non-zero; TextBytes binary-searches
    // it and writes '?' for any character it lacks.
    std::vector<std::pair<char16_t, char>> Upper; // sorted by character
};

namespace {

// Screen resolution the em is measured at: SelectPageFont turns the em from these pixels into
// points by 72 / 96, so an em of 16 becomes 12 points before the scale is applied.
constexpr double kReferencePixelsPerInch = 96;

// Upper-cases only the ASCII letters, byte by byte, leaving every other byte as it is; used to
// compare face names without regard to case and as the key of the TrueType cache.
std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return result;
}

// Texts in these charsets get no reverse table in TextBytes and are written by ShowTextAt in one
// piece with a fixed spacing instead of measured advances.
bool IsCJKCharset(uint8_t charset)
{
    return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

// Builds at most one table per code page and keeps it for the life of the process, under a mutex
// because the map is shared by every parser; a code page without a byte table is stored as null,
// so it is not looked up again and TextBytes falls back to the converter.
const TEMWReverseCodePage* ReverseCodePage(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<TEMWReverseCodePage>> tables;
    std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it != tables.end()) {
        return it->second.get();
    }
    std::unique_ptr<TEMWReverseCodePage> table;
    if (const auto bytes = CodePageByteTable(codePage)) {
        table = std::make_unique<TEMWReverseCodePage>();
        // Bytes below 0x80 are left out since TextBytes passes ASCII through, and a zero entry
        // marks a byte with no character.
        for (int b = 0x80; b < 256; ++b) {
            const char16_t c = (*bytes)[static_cast<size_t>(b)];
            if (c != 0) {
                table->Upper.emplace_back(c, static_cast<char>(b));
            }
        }
        // Pairs sort by character, then byte, so when two bytes give the same character
        // lower_bound finds the lower byte.
        std::sort(table->Upper.begin(), table->Upper.end());
    }
    // The pointer handed out stays valid after later insertions, because the map owns each table
    // through a unique_ptr.
    return tables.emplace(codePage, std::move(table)).first->second.get();
}

// Asks the font engine for the logical font with its face converted from code page 1252; its
// metrics give the em, ascent and cell, and its measurement the advances when a record carries
// none.
gdi::TFontInstancePtr ReferenceFont(const TEMWLogFont& font)
{
    TFontSpec request;
    request.Face = Utf16ToUtf8(CodePageToUtf16(font.FaceName, 1252));
    request.Height = font.Height;
    request.Width = font.Width;
    request.Weight = font.Weight;
    request.Italic = font.Italic;
    request.Underline = font.Underline;
    request.StrikeOut = font.StrikeOut;
    request.Charset = font.Charset;
    return gdi::TFontEngine::Instance().Select(request);
}

} // namespace

namespace {

// count little-endian units of a record into a buffer, in one bounded read.
template <class TUnit, class TBuffer>
void ReadUnits(TByteReader& r, size_t count, TBuffer& out)
{
    static_assert(sizeof(TUnit) == sizeof(typename TBuffer::value_type));
    // Compares by division so count * sizeof(TUnit) cannot overflow: with 10 bytes left, 6 units
    // of 2 bytes give 6 > 5 and raise the overrun.
    if (count > r.Remaining() / sizeof(TUnit)) {
        gdi::RecordOverrun();
    }
    const auto bytes = r.Bytes(count * sizeof(TUnit));
    out.resize(count);
    // On a little-endian host the bytes already have the buffer's layout and are copied in one go.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    } else {
        for (size_t i = 0; i < count; ++i) {
            TUnit v = 0;
            // Builds each unit from its highest byte down: bytes 0x34 0x12 give 0x12, then 0x1234.
            for (size_t k = sizeof(TUnit); k-- > 0;) {
                v = static_cast<TUnit>((v << 8) | bytes[i * sizeof(TUnit) + k]);
            }
            out[i] = static_cast<typename TBuffer::value_type>(v);
        }
    }
}

} // namespace

// Caches the answer per font source and upper-cased face, so the source enumerates each face once;
// a face counts as TrueType when the enumeration returns anything, and with no source nothing
// does.
bool TEMWParser::IsTrueTypeFace(const std::string& face)
{
    IPDFFontSource* source = m_page->Document().FontSource();
    if (source == nullptr) {
        return false;
    }
    auto key = std::make_pair(static_cast<const IPDFFontSource*>(source), Upper(face));
    auto it = m_fonts->TrueType.find(key);
    if (it == m_fonts->TrueType.end()) {
        it = m_fonts->TrueType.emplace(std::move(key), !source->EnumerateFaces(face).empty()).first;
    }
    return it->second;
}

const TEMWFontChoice& TEMWParser::ChooseFont(const TEMWLogFont& font)
{
    TEMWFontCache& cache = *m_fonts;
    const IPDFFontSource* source = m_page->Document().FontSource();
    // Choices depend on the document's font source, so they are dropped when it changes, and also
    // when more than 256 pile up, which bounds the linear search below.
    if (cache.ChoicesSource != source || cache.Choices.size() > 256) {
        cache.Choices.clear();
        cache.ChoicesSource = source;
    }
    // Texts mostly take turns between a few fonts: the last one is tried first.
    if (m_lastChoice < cache.Choices.size() && cache.Choices[m_lastChoice].first == font) {
        return cache.Choices[m_lastChoice].second;
    }
    for (size_t i = 0; i < cache.Choices.size(); ++i) {
        if (cache.Choices[i].first == font) {
            m_lastChoice = i;
            return cache.Choices[i].second;
        }
    }
    TEMWFontChoice choice;
    choice.Face = font.FaceName;
    const std::string upper = Upper(choice.Face);
    // Zapf Dingbats and Symbol keep their names whatever the source says; any other face that is
    // empty or unknown to the source becomes Arial.
    if (upper != "ZAPFDINGBATS" && upper != "SYMBOL"
        && (choice.Face.empty() || !IsTrueTypeFace(choice.Face))) {
        choice.Face = "Arial";
    }
    // The em of the logical font in logical units: a negative height is the em itself, a
    // positive one the cell, and 0 the default size.
    const gdi::TFontInstancePtr reference = ReferenceFont(font);
    // For Height -16 the em is 16; for a height of 20 or 0 it is the pixel size the font engine
    // realized.
    choice.Em = font.Height < 0 ? -static_cast<double>(font.Height) : reference->PixelSize();
    choice.Ascent = reference->Metrics().Ascent;
    choice.Cell = reference->Metrics().Height;
    // The reference returned lives in the vector and holds only until a later call adds or clears
    // a choice.
    cache.Choices.emplace_back(font, std::move(choice));
    m_lastChoice = cache.Choices.size() - 1;
    return cache.Choices.back().second;
}

// A table is reused only for the same font object with the same factor, style, charset, resource
// name and base font name, so a font object whose properties change gets a fresh table.
const TEMWWidthTable& TEMWParser::WidthTable(const TPDFFont& font, double factor)
{
    std::vector<TEMWWidthTable>& tables = m_fonts->WidthTables;
    for (const TEMWWidthTable& table : tables) {
        if (table.Font == &font && table.Factor == factor && table.Style == font.Style
            && table.Charset == font.Charset && table.ResourceName == font.ResourceName
            && table.BaseFontName == font.BaseFontName) {
            return table;
        }
    }
    // At most 64 tables are kept, the oldest dropped first.
    if (tables.size() >= 64) {
        tables.erase(tables.begin());
    }
    TEMWWidthTable& table = tables.emplace_back();
    table.Font = &font;
    table.ResourceName = font.ResourceName;
    table.BaseFontName = font.BaseFontName;
    table.Style = font.Style;
    table.Charset = font.Charset;
    table.Factor = factor;
    // Each of the 256 codes gets its width in thousandths times the factor, rounded; a CID font
    // counts every code as 1000. A glyph width of 500 with factor 12 stores 6000, which
    // WidthOfBytes divides back to 6.
    for (int code = 0; code < 256; ++code) {
        const double width = font.CID ? 1000 : font.GlyphWidth(static_cast<uint8_t>(code));
        table.Widths[static_cast<size_t>(code)] = RoundCoordinate(width * factor);
    }
    return table;
}

void TEMWParser::SelectPageFont()
{
    const TEMWLogFont& f = m_font;
    // Texts between saved and restored states select the same logical font again and again.
    if (m_pageFontValid && f == m_pageLogFont
        && std::fabs(WorldScaleY() * m_mapScaleY) == m_fontScale) {
        m_fontDirty = false;
        return;
    }
    // A weight of 600 or more is bold.
    const int style = (f.Weight >= 600 ? fsBold : 0) | (f.Italic ? fsItalic : 0)
                      | (f.Underline ? fsUnderline : 0) | (f.StrikeOut ? fsStrikeOut : 0);
    const TEMWFontChoice& choice = ChooseFont(f);
    // The length test comes first so most faces are not upper-cased.
    m_wingdings = f.FaceName.size() == 9 && Upper(f.FaceName) == "WINGDINGS";
    m_fontAscent = choice.Ascent;
    m_fontCell = choice.Cell;
    m_fontScale = std::fabs(WorldScaleY() * m_mapScaleY);
    // The em is converted at 96 pixels per inch, rounded, then scaled: an em of 16 with a scale of
    // 0.5 gives Round(12) * 0.5 = 6 points.
    const double size = Round(choice.Em * 72 / kReferencePixelsPerInch) * m_fontScale;
    const int charset = f.Charset == gdi::kSymbolCharset ? 0 : f.Charset;
    m_fontDirty = false;
    // A choice that gives the font the page has in force writes nothing (texts between saved
    // and restored states choose their font again and again).
    if (m_pageFontValid && style == m_pageFontStyle && charset == m_pageFontCharset
        && size == m_pageFontSize && choice.Face == m_pageFontFace) {
        // Remembered so the early test above matches next time even though nothing was written.
        m_pageLogFont = f;
        return;
    }
    m_page->SetActiveFont(choice.Face, style, charset, size);
    // Each font given to the page takes a new serial, recorded as the one in force.
    m_written.FontSerial = ++m_fontSerial;
    // Widths are built for the font the page now has active, scaled by the size in device terms,
    // so WidthOfBytes returns widths at this size.
    m_widthTable = &WidthTable(*m_page->ActiveFont(), size * m_page->DeviceFactor());
    m_pageFontValid = true;
    m_pageFontFace = choice.Face;
    m_pageFontStyle = style;
    m_pageFontCharset = charset;
    m_pageFontSize = size;
    m_pageLogFont = f;
}

void TEMWParser::TextBytes(std::u16string_view text, std::string& bytes)
{
    // The code page and its reverse table are looked up only when the charset changes; CJK
    // charsets get no table and go through the converter.
    if (m_codePageCharset != m_font.Charset) {
        m_codePageCharset = m_font.Charset;
        m_codePage = CharsetToCodePage(m_font.Charset);
        m_reverseCodePage = IsCJKCharset(m_font.Charset) ? nullptr : ReverseCodePage(m_codePage);
    }
    const TEMWReverseCodePage* table = m_reverseCodePage;
    if (table == nullptr) {
        bytes = Utf16ToCodePage(text, m_codePage);
        return;
    }
    // One output byte per UTF-16 unit: ASCII passes as is, the rest is looked up.
    bytes.resize(text.size());
    char* out = bytes.data();
    for (const char16_t c : text) {
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        const auto found = std::lower_bound(
                table->Upper.begin(),
                table->Upper.end(),
                c,
                [](const std::pair<char16_t, char>& entry, char16_t value) {
                    return entry.first < value;
                });
        *out++ = found != table->Upper.end() && found->first == c ? found->second : '?';
    }
}

// Sums the table entries of the bytes as integers and divides by 1000, so entries 6000 and 7000
// give 13; before any font is selected the width is 0.
double TEMWParser::WidthOfBytes(std::string_view bytes) const
{
    if (m_widthTable == nullptr) {
        return 0;
    }
    const auto& widths = m_widthTable->Widths;
    int64_t sum = 0;
    for (const char c : bytes) {
        sum += widths[static_cast<uint8_t>(c)];
    }
    return static_cast<double>(sum) / 1000;
}

double TEMWParser::CellAboveBaseline() const
{
    return m_fontAscent;
}

double TEMWParser::CellHeight() const
{
    return m_fontCell;
}

// Moves the point the alignment refers to back to the top-left of the text, along the escapement,
// and maps it to the page; advance is the text's width in logical units. Baseline lifts by the
// ascent, bottom by the cell height, centre and right shift back by half or all of the advance.
void TEMWParser::AlignReference(double& x, double& y, double advance) const
{
    double v = 0;
    if (m_textAlign.Vert == TVertAlign::vaBaseline) {
        v = CellAboveBaseline();
    } else if (m_textAlign.Vert == TVertAlign::vaBottom) {
        v = CellHeight();
    }
    double h = 0;
    if (m_textAlign.Horz == THorzAlign::haCenter) {
        h = advance / 2;
    } else if (m_textAlign.Horz == THorzAlign::haRight) {
        h = advance;
    }
    if (m_font.Escapement == 0) {
        x = MapX(x - h);
        y = MapY(y - v);
        return;
    }
    // The offset (h, v) is rotated with the text: d is its length and alpha its angle off the text
    // direction. For e = 0, h = 3, v = 4, d is 5, x drops by 3 and y by 4, as the unrotated branch
    // gives.
    const double e = Radians(m_font.Escapement / 10.0);
    if (v != 0) {
        const double d = std::sqrt(v * v + h * h);
        const double alpha = std::asin(v / d);
        x -= std::cos(e - alpha) * d;
        y += std::sin(e - alpha) * d;
    } else {
        // With no vertical offset only the horizontal shift is rotated.
        x -= std::cos(e) * h;
        y += std::sin(e) * h;
    }
    x = MapX(x);
    y = MapY(y);
}

// Reads an EXTTEXTOUTA or EXTTEXTOUTW record: the fixed fields in order up to the advances offset,
// then the string and the advances by their offsets from the record start.
void TEMWParser::ExtTextOut(TByteReader& r, bool wide)
{
    r.Skip(16); // bounds
    r.U32();    // graphics mode
    r.Skip(8);  // scales of the compatible graphics mode
    const int32_t refX = r.I32();
    const int32_t refY = r.I32();
    const uint32_t chars = r.U32();
    const uint32_t offString = r.U32();
    const uint32_t options = r.U32();
    TRect rect;
    // Without ETO_NO_RECT the rectangle follows; otherwise it stays default-constructed.
    if (!gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_NO_RECT)) {
        rect.Left = r.I32();
        rect.Top = r.I32();
        rect.Right = r.I32();
        rect.Bottom = r.I32();
    }
    const uint32_t offDx = r.U32();

    // The font is brought up to date before the empty test, so even a record with no characters
    // selects it.
    if (m_fontDirty || std::fabs(WorldScaleY() * m_mapScaleY) != m_fontScale) {
        SelectPageFont();
    }
    if (chars == 0) {
        return;
    }
    const size_t unit = wide ? 2 : 1;
    // Checked by division against the record size, so chars * unit cannot overflow.
    if (offString > r.Size() || chars > (r.Size() - offString) / unit) {
        gdi::RecordOverrun();
    }
    const bool clipped = gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_CLIPPED);
    const bool opaque = gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_OPAQUE);
    // Inside a path no clip, background or colour is written.
    if (!m_inPath) {
        if (clipped || opaque) {
            // Clip and background rectangle are drawn outside the text object, so text is ended
            // and begun again; the clip sits on a pushed state that is popped after the text.
            m_page->EndText();
            if (clipped) {
                PushGraphics();
                m_page->ClipRectangle(
                        MapX(rect.Left), MapY(rect.Top), MapX(rect.Right), MapY(rect.Bottom));
            }
            if (opaque) {
                MakeFillColor(m_bkColor);
                m_page->NewPath();
                m_page->Rectangle(
                        MapX(rect.Left), MapY(rect.Top), MapX(rect.Right), MapY(rect.Bottom));
                m_page->Fill();
            }
            m_page->BeginText();
        }
        MakeFillColor(m_textColor);
    }

    r.Seek(offString);
    std::string& bytes = m_bytes;
    if (!wide) {
        bytes.assign(r.Chars(chars));
    } else if (m_font.Charset == gdi::kSymbolCharset || m_wingdings) {
        bytes.resize(chars);
        for (char& c : bytes) {
            c = static_cast<char>(r.U16() & 0xFF);
        }
    } else {
        ReadUnits<uint16_t>(r, chars, m_text);
        TextBytes(m_text, bytes);
    }

    // The advances: the record's, or as the font sets them when it has none.
    std::vector<int32_t>& advances = m_advances;
    // With ETO_PDY each entry pairs a horizontal and a vertical advance, 8 bytes instead of 4.
    const size_t step = gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_PDY) ? 2 : 1;
    // An offset past the end or an array too short for the characters falls back to measuring
    // instead of failing.
    if (offDx != 0 && offDx <= r.Size() && chars <= (r.Size() - offDx) / (4 * step)) {
        r.Seek(offDx);
        if (step == 1) {
            ReadUnits<uint32_t>(r, chars, advances);
        } else {
            advances.resize(chars);
            for (int32_t& a : advances) {
                a = r.I32();
                r.I32(); // the vertical advance
            }
        }
    } else {
        // The bytes are decoded back to UTF-16, so the measure matches the bytes that will be
        // shown.
        const std::u16string text = CodePageToUtf16(bytes, CharsetToCodePage(m_font.Charset));
        advances = ReferenceFont(m_font)->Measure(text, -1).Advances;
    }
    // One advance per byte: missing ones become 0 and extras are dropped, since ShowTextAt indexes
    // advances by byte.
    advances.resize(bytes.size(), 0);
    ShowTextAt(bytes, refX, refY, advances);

    if (!m_inPath && clipped) {
        m_page->EndText();
        PopGraphics();
        m_page->BeginText();
    }
}

// Writes the text either in one TextOut whose character spacing stretches the font's widths to the
// record's total advance, or, for simple text, one glyph at a time moved by each advance; with
// UpdateCP it also moves the current position.
void TEMWParser::ShowTextAt(
        std::string_view bytes, double x, double y, std::span<const int32_t> advances)
{
    TPDFPage& page = *m_page;
    const double escapement = m_font.Escapement / 10.0;
    // CJK text goes out at once with a fixed spacing of -0.6, without alignment or advances.
    if (IsCJKCharset(m_font.Charset)) {
        page.SetCharacterSpacing(-0.6);
        page.TextOut(bytes, MapX(x), MapY(y), escapement);
        return;
    }
    const size_t n = bytes.size();
    // Glyph by glyph only when the document asks for it and the text is unrotated, not underlined
    // and not struck out.
    const bool simple = page.Document().EMFSimpleText() && m_font.Escapement == 0
                        && !m_font.Underline && !m_font.StrikeOut;
    double advance = 0; // logical units
    if (!simple) {
        // A trailing space spaces the characters but its glyph is not counted.
        const bool trailingSpace = bytes.back() == ' ';
        int64_t sum = 0;
        for (size_t i = 0; i + (trailingSpace ? 1 : 0) < n; ++i) {
            sum += advances[i];
        }
        // The trailing space counts in the alignment advance but not in the target: advances 10,
        // 10, 5 on "ab " give a target of SizeX(20) - 1 and an advance of 25.
        advance = static_cast<double>(sum) + (trailingSpace ? advances[n - 1] : 0);
        const double width = WidthOfBytes(bytes.substr(0, trailingSpace ? n - 1 : n));
        const double target = SizeX(static_cast<double>(sum)) - 1;
        // The gap between target and font width is spread over all n bytes, trailing space
        // included; a lone space gets 0.
        page.SetCharacterSpacing(bytes == " " ? 0 : (target - width) / static_cast<double>(n));
    } else {
        page.SetCharacterSpacing(0);
        int64_t sum = 0;
        for (const int32_t a : advances) {
            sum += a;
        }
        advance = static_cast<double>(sum);
    }
    // The text starts at the current position instead of the record's point, and the position
    // moves by the advance along the escapement, rounded.
    if (m_textAlign.UpdateCP) {
        x = m_position.x;
        y = m_position.y;
        const double e = Radians(escapement);
        m_position = {
                RoundCoordinate(m_position.x + std::cos(e) * advance),
                RoundCoordinate(m_position.y - std::sin(e) * advance)};
    }
    AlignReference(x, y, advance);
    if (!simple) {
        page.TextOut(bytes, x, y, escapement);
        return;
    }
    page.MoveTextTo(x, y);
    // Turns a logical advance into text units: the horizontal scales times 72 and the scale factor
    // over the resolution, so with scales 1, factor 1 and resolution 96 an advance of 8 moves 6.
    const double k = std::fabs(m_mapScaleX * WorldScaleX()) * 72 * m_scaleFactor
                     / page.Document().Resolution();
    for (size_t i = 0; i < n; ++i) {
        page.ShowText(bytes.substr(i, 1));
        if (i + 1 < n) {
            // Each next glyph is moved by the record's advance, so the font's own widths play no
            // part.
            page.AppendLine(FormatPDFNumber(advances[i] * k) + " 0 Td");
        }
    }
}

// Reads a SMALLTEXTOUT record: the text follows the fixed fields, one byte per character with
// ETO_SMALL_CHARS, otherwise UTF-16. There are no advances: the width the reference font measures
// sets the spacing.
void TEMWParser::SmallTextOut(TByteReader& r)
{
    const int32_t x = r.I32();
    const int32_t y = r.I32();
    const uint32_t chars = r.U32();
    const uint32_t options = r.U32();
    r.U32();   // graphics mode
    r.Skip(8); // scales
    if (!gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_NO_RECT)) {
        // The rectangle is skipped unread; this record draws neither clip nor background.
        r.Skip(16);
    }
    if (m_fontDirty || std::fabs(WorldScaleY() * m_mapScaleY) != m_fontScale) {
        SelectPageFont();
    }
    if (chars == 0) {
        return;
    }
    std::string bytes;
    std::u16string text;
    if (gdi::HasTextOutOption(options, gdi::TExtTextOutOption::ETO_SMALL_CHARS)) {
        bytes = r.Chars(chars);
        text = CodePageToUtf16(bytes, CharsetToCodePage(m_font.Charset));
    } else {
        ReadUnits<uint16_t>(r, chars, text);
        TextBytes(text, bytes);
    }
    const double advance = ReferenceFont(m_font)->Measure(text, -1).Width;
    const double target = SizeX(advance) - 1;
    // Spreads the gap between measured and font width over chars, which is non-zero here.
    m_page->SetCharacterSpacing((target - WidthOfBytes(bytes)) / static_cast<double>(chars));
    double px = x, py = y;
    if (m_textAlign.UpdateCP) {
        px = m_position.x;
        py = m_position.y;
        const double e = Radians(m_font.Escapement / 10.0);
        m_position = {
                RoundCoordinate(m_position.x + std::cos(e) * advance),
                RoundCoordinate(m_position.y - std::sin(e) * advance)};
    }
    AlignReference(px, py, advance);
    m_page->TextOut(bytes, px, py, m_font.Escapement / 10.0);
}

} // namespace dav
