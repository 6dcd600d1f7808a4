/*
 * Keeps the list of fonts a document uses and writes their PDF objects. FindOrAddFont resolves a
 * face name, style and Windows character set to one entry: East Asian sets become fixed CID fonts,
 * Arial, Courier New, Times New Roman and the base-14 names become standard Type 1 fonts, and
 * other faces are looked up through the document's font source, falling back to Arial and then
 * Helvetica. PrepareFonts then settles each TrueType font's embedding and writes full font files
 * shared by equal base names, and WriteFont writes dictionaries, descriptors and subset files.
 */
#include "pdf/TPDFFonts.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/Rounding.h"
#include "pdf/IPDFFontSource.h"
#include "pdf/PDFCodePage.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/Pipeline.h"
#include "pdf/TTrueTypeFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <strings.h>

namespace dav {

namespace {

#include "pdf/PDFFontTables.inc"

// ASCII-only upper-casing; other bytes pass unchanged, so non-ASCII face names compare byte for
// byte.
std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return text;
}

std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

// The fixed dictionary values written for one CID font; Prefix begins its resource name.
struct TCIDData
{
    const char* FaceName;
    const char* BaseFont;
    const char* Encoding;
    const char* Ordering;
    int Supplement;
    const char* Widths;
    int Ascent;
    int CapHeight;
    int Descent;
    const char* FontBBox;
    int XHeight;
    int AvgWidth;
    const char* Prefix;
};

// By CID kind: 0 Traditional Chinese, 1 Simplified Chinese, 2 Japanese, 3 Korean.
constexpr TCIDData kCIDFonts[4] = {
        {"ChineseTraditionalFont",
         "MSung-Light",
         "ETenms-B5-H",
         "CNS1",
         0,
         "[ 1 95 500 13648 13742 500 ]",
         880,
         880,
         -120,
         "[-160 -249 1015 888]",
         616,
         1000,
         "CIDCT"},
        {"ChineseSimplifiedFont",
         "STSong-Light",
         "GB-EUC-H",
         "GB1",
         2,
         "[ 1 95 500 814 939 500 7712 [ 500 ] 7716 [ 500 ] ]",
         880,
         880,
         -120,
         "[-25 -254 1000 880]",
         616,
         1000,
         "CIDCS"},
        {"JapanFont",
         "HeiseiMin-W3",
         "90msp-RKSJ-H",
         "Japan1",
         2,
         "[ 1 95 500 231 632 500 ]",
         857,
         718,
         -143,
         "[-123 -257 1001 910]",
         500,
         702,
         "CIDJ"},
        {"KoreanFont",
         "HYSMyeongJo-Medium",
         "KSCms-UHC-H",
         "Korea1",
         1,
         "[ 1 95 500 8094 8190 500 ]",
         880,
         800,
         -120,
         "[-0 -148 1001 880]",
         616,
         1000,
         "CIDK"},
};

} // namespace

// Ordered so that family times four plus 1 for bold plus 2 for italic gives the index, as
// FindOrAddFont computes it.
const char* const TPDFFonts::kStandardNames[14] = {
        "Helvetica",
        "Helvetica-Bold",
        "Helvetica-Oblique",
        "Helvetica-BoldOblique",
        "Times-Roman",
        "Times-Bold",
        "Times-Italic",
        "Times-BoldItalic",
        "Courier",
        "Courier-Bold",
        "Courier-Oblique",
        "Courier-BoldOblique",
        "Symbol",
        "ZapfDingbats"};

uint16_t TPDFFonts::StandardWidth(int standardIndex, uint8_t code)
{
    // Takes a zero-based index, while TPDFFont::StandardIndex is one-based, hence the subtraction
    // in GlyphWidth; an index outside 0 to 13 gives width 0.
    if (standardIndex < 0 || standardIndex > 13) {
        return 0;
    }
    return kStandardFontWidths[standardIndex][code];
}

std::string TPDFFonts::GlyphName(uint16_t unicode)
{
    // kGlyphNames must be sorted by Unicode value for this binary search.
    const auto* begin = std::begin(kGlyphNames);
    const auto* end = std::end(kGlyphNames);
    const auto* found =
            std::lower_bound(begin, end, unicode, [](const TGlyphNameEntry& e, uint16_t u) {
                return e.Unicode < u;
            });
    if (found != end && found->Unicode == unicode) {
        return found->Name;
    }
    // Unnamed values below 257 become space; others get uni and four upper-case hex digits, so
    // 0x0416 without an entry becomes uni0416.
    if (unicode < 257) {
        return "space";
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = "uni";
    for (int shift = 12; shift >= 0; shift -= 4) {
        name += digits[(unicode >> shift) & 15];
    }
    return name;
}

int TPDFFont::GlyphWidth(uint8_t code) const
{
    // CID fonts report 1000 for every code, matching the /DW 1000 written for them; standard fonts
    // use the built-in tables and TrueType fonts their measured widths.
    if (CID) {
        return 1000;
    }
    if (Standard) {
        return TPDFFonts::StandardWidth(StandardIndex - 1, code);
    }
    return Widths[code];
}

int TPDFFonts::IndexOfFont(const std::string& faceName, int style, int charset) const
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        const TPDFFont& font = *m_fonts[i];
        // Face names compare case-insensitively, style and charset exactly; -1 means no entry.
        if (strcasecmp(font.FaceName.c_str(), faceName.c_str()) == 0 && font.Style == style
            && font.Charset == charset) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TPDFFonts::SetCurrent(int index)
{
    // Callers pass an index from IndexOfFont or of the entry just appended, never -1.
    m_currentIndex = index;
    m_current = m_fonts[static_cast<size_t>(index)].get();
}

bool TPDFFonts::FindInstalledFont(
        const std::string& faceName, bool bold, bool italic, int charset, TFoundFace& found)
{
    IPDFFontSource* source = m_document.FontSource();
    if (source == nullptr) {
        return false;
    }
    const std::vector<TPDFFontFace> faces = source->EnumerateFaces(faceName);
    if (faces.empty()) {
        return false;
    }
    // The first face offered supplies the last-resort style and character set.
    const TPDFFontFace& first = faces.front();
    auto match = [&](bool b, bool i, int c) {
        for (const auto& face : faces) {
            if (face.Bold == b && face.Italic == i && face.Charset == c) {
                found = {b, i, c};
                return true;
            }
        }
        return false;
    };
    // The wanted style, then without italic, without bold, the first face's own style; then the
    // same with the first face's character set.
    for (const int c : {charset, first.Charset}) {
        // Example: bold italic in charset 238 with only a regular face in set 0 installed fails
        // all four tries with 238, then with 0 fails bold italic and bold but matches regular, so
        // found becomes regular in set 0.
        if (match(bold, italic, c) || match(bold, false, c) || match(false, false, c)
            || match(first.Bold, first.Italic, c)) {
            return true;
        }
    }
    return false;
}

TPDFFont& TPDFFonts::FindOrAddFont(const std::string& faceName, int style, int charset)
{
    // Windows' default character set 1 is handled as the Western set 0.
    if (charset == 1) {
        charset = 0;
    }
    int cidKind = -1;
    // Windows' Shift-JIS, Hangul, GB2312 and Big5 sets select the Japanese, Korean, Simplified and
    // Traditional Chinese rows of kCIDFonts.
    switch (charset) {
    case 128:
        cidKind = 2;
        break;
    case 129:
        cidKind = 3;
        break;
    case 134:
        cidKind = 1;
        break;
    case 136:
        cidKind = 0;
        break;
    default:
        break;
    }
    // CID fonts ignore the requested face; they are keyed by the row's fixed name, the style and
    // charset, and marked Standard so PrepareFonts never embeds them. A bold italic Japanese
    // request gets resource name CIDJBI.
    if (cidKind >= 0) {
        const TCIDData& data = kCIDFonts[cidKind];
        int index = IndexOfFont(data.FaceName, style, charset);
        if (index < 0) {
            auto font = std::make_unique<TPDFFont>();
            font->ObjectNumber = m_document.NewObjectNumber();
            font->Standard = true;
            font->CID = true;
            font->CIDKind = cidKind;
            font->Style = style;
            font->Charset = charset;
            font->FaceName = data.FaceName;
            font->BaseFontName = data.FaceName;
            font->ResourceName =
                    std::string(data.Prefix) + ((style & 1) ? "B" : "") + ((style & 2) ? "I" : "");
            m_fonts.push_back(std::move(font));
            index = static_cast<int>(m_fonts.size()) - 1;
        }
        SetCurrent(index);
        return *m_current;
    }

    std::string name = faceName;
    const std::string upper = Upper(name);
    IPDFFontSource* source = m_document.FontSource();
    // Tells whether the font source offers the face in exactly the requested character set.
    auto installedIn = [&](const char* face) {
        if (source == nullptr) {
            return false;
        }
        for (const auto& f : source->EnumerateFaces(face)) {
            if (f.Charset == charset) {
                return true;
            }
        }
        return false;
    };

    static constexpr struct
    {
        const char* Face;
        const char* Standard;
    } mapped[] = {{"ARIAL", "Helvetica"}, {"COURIER NEW", "Courier"}, {"TIMES NEW ROMAN", "Times"}};

    // Arial, Courier New and Times New Roman become standard fonts in the Western set or when the
    // source lacks them in the requested set; Arial asked for in set 204 and offered there stays a
    // TrueType font.
    for (const auto& m : mapped) {
        if (upper == m.Face && (charset == 0 || !installedIn(m.Face))) {
            name = m.Standard;
        }
    }
    // Only the bold and italic bits survive from here on.
    style &= 3;
    const bool bold = (style & 1) != 0;
    const bool italic = (style & 2) != 0;
    const std::string standard = Upper(name);
    // Example: Times bold italic gives 4 + 1 + 2 = 7, which is Times-BoldItalic.
    int standardIndex = -1;
    if (standard == "HELVETICA") {
        standardIndex = (bold ? 1 : 0) + (italic ? 2 : 0);
    } else if (standard == "TIMES") {
        standardIndex = 4 + (bold ? 1 : 0) + (italic ? 2 : 0);
    } else if (standard == "COURIER") {
        standardIndex = 8 + (bold ? 1 : 0) + (italic ? 2 : 0);
    } else if (standard == "SYMBOL") {
        standardIndex = 12;
    } else if (standard == "ZAPFDINGBATS") {
        standardIndex = 13;
    }
    // Standard fonts are keyed by PDF name with charset 0, so requests in any character set share
    // one entry; StandardIndex is stored one-based and the resource name uses the zero-based
    // index, as F7 for Times-BoldItalic.
    if (standardIndex >= 0) {
        const char* pdfName = kStandardNames[standardIndex];
        int index = IndexOfFont(pdfName, style, 0);
        if (index < 0) {
            auto font = std::make_unique<TPDFFont>();
            font->ObjectNumber = m_document.NewObjectNumber();
            font->Standard = true;
            font->StandardIndex = standardIndex + 1;
            font->Style = style;
            font->Charset = 0;
            font->FaceName = pdfName;
            font->BaseFontName = pdfName;
            font->ResourceName = "F" + std::to_string(standardIndex);
            m_fonts.push_back(std::move(font));
            index = static_cast<int>(m_fonts.size()) - 1;
        }
        SetCurrent(index);
        return *m_current;
    }

    TFoundFace found{};
    // The entry is keyed by the style and charset actually found, so requests that settle on the
    // same face share one entry.
    if (FindInstalledFont(name, bold, italic, charset, found)) {
        const int foundStyle = (found.Bold ? 1 : 0) | (found.Italic ? 2 : 0);
        int index = IndexOfFont(name, foundStyle, found.Charset);
        if (index < 0) {
            auto font = std::make_unique<TPDFFont>();
            font->ObjectNumber = m_document.NewObjectNumber();
            font->Style = foundStyle;
            font->Charset = found.Charset;
            font->FaceName = name;
            // Spaces in the base name are escaped as #20, so My Face in bold becomes
            // My#20Face#20Bold.
            std::string base = name + (found.Bold ? " Bold" : "") + (found.Italic ? " Italic" : "");
            std::string escaped;
            for (const char c : base) {
                escaped += c == ' ' ? std::string("#20") : std::string(1, c);
            }
            font->BaseFontName = escaped;
            // Numbering counts the non-standard entries already present plus one, so the first
            // TrueType font is TT1; CID fonts count as standard and are skipped.
            int trueTypeCount = 1;
            for (const auto& f : m_fonts) {
                trueTypeCount += (!f->Standard) ? 1 : 0;
            }
            font->ResourceName = "TT" + std::to_string(trueTypeCount);
            m_fonts.push_back(std::move(font));
            index = static_cast<int>(m_fonts.size()) - 1;
            // Widths are measured as soon as the entry exists, so GlyphWidth can serve text layout
            // before the font is written.
            MeasureWidths(*m_fonts.back());
        }
        SetCurrent(index);
        return *m_current;
    }
    // A missing face becomes Arial; a missing Arial becomes Helvetica rather than asking again.
    if (upper == "ARIAL") {
        return FindOrAddFont("Helvetica", style, charset);
    }
    return FindOrAddFont("Arial", style, charset);
}

void TPDFFonts::MeasureWidths(TPDFFont& font)
{
    // Without a font source the widths are left as they were.
    if (IPDFFontSource* source = m_document.FontSource()) {
        font.Widths =
                source->CharacterWidths(font.FaceName, font.Bold(), font.Italic(), font.Charset);
    }
}

void TPDFFonts::Clear()
{
    m_fonts.clear();
    // The current font is reset with the list, since it points into it.
    m_current = nullptr;
    m_currentIndex = -1;
}

void TPDFFonts::WriteFontFile(int& number, const std::string& data)
{
    // /Length is the stored size of the deflated data after encryption, /Length1 the uncompressed
    // font length that TrueType font file streams carry.
    const std::string deflated = Deflate(data);
    m_document.BeginObject(number);
    m_document.WriteLine(
            "/Filter /FlateDecode /Length " + IntToPDF(m_document.EncryptedSize(deflated.size()))
            + " /Length1 " + IntToPDF(static_cast<int64_t>(data.size())));
    m_document.WriteStream(deflated, number, true);
    m_document.EndObject();
}

std::string TPDFFonts::FontFile(const TPDFFont& font, const std::string& name)
{
    IPDFFontSource* source = m_document.FontSource();
    std::string data;
    if (source != nullptr) {
        data = source->FontFileData(font.FaceName, font.Bold(), font.Italic());
    }
    // An empty result, from no source or no data, is an error naming the font.
    if (data.empty()) {
        throw TPDFException("Cannot receive data for font " + name);
    }
    return data;
}

void TPDFFonts::PrepareFonts()
{
    // Standard and CID fonts are skipped. For styles other than full embedding only the mode is
    // settled here; their subset files are written in WriteTrueTypeFont.
    const TPDFFontEmbeddingType style = m_document.EmbeddingStyle();
    auto notEmbedded = [&](const TPDFFont& font) {
        const std::string upper = Upper(font.FaceName);
        for (const auto& face : m_document.NonEmbeddedFont()) {
            if (Upper(face) == upper) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        TPDFFont& font = *m_fonts[i];
        if (font.Standard) {
            continue;
        }
        if (style != TPDFFontEmbeddingType::fetFullFont) {
            font.Embedding = notEmbedded(font) ? TPDFFontEmbeddingType::fetNotEmbed : style;
            continue;
        }
        font.Embedding = TPDFFontEmbeddingType::fetFullFont;
        if (notEmbedded(font)) {
            // -1 marks a font without a file, and the descriptor writes /FontFile2 only for
            // positive numbers.
            font.FontFileNumber = -1;
            font.Embedding = TPDFFontEmbeddingType::fetNotEmbed;
            continue;
        }
        const TPDFFont* groupFirst = nullptr;
        // BaseFontName carries the face and style, so the same face in several character sets
        // reuses the first entry's file object instead of embedding the font again.
        for (size_t k = 0; k < i; ++k) {
            const TPDFFont& other = *m_fonts[k];
            if (!other.Standard && other.BaseFontName == font.BaseFontName
                && other.FontFileNumber > 0) {
                groupFirst = &other;
                break;
            }
        }
        if (groupFirst != nullptr) {
            font.FontFileNumber = groupFirst->FontFileNumber;
            continue;
        }
        // The full font file object is written now, before any font dictionary that refers to it.
        const std::string data = FontFile(font, font.BaseFontName);
        font.FontFileNumber = m_document.NewObjectNumber();
        WriteFontFile(font.FontFileNumber, data);
    }
}

void TPDFFonts::WriteFont(TPDFFont& font)
{
    if (font.CID) {
        WriteCIDFont(font);
    } else if (font.Standard) {
        WriteStandardFont(font);
    } else {
        WriteTrueTypeFont(font);
    }
}

void TPDFFonts::WriteStandardFont(TPDFFont& font)
{
    TPDFDocument& doc = m_document;
    doc.BeginObject(font.ObjectNumber);
    doc.WriteLine("/Type /Font");
    doc.WriteLine("/Subtype /Type1");
    doc.WriteLine("/BaseFont /" + font.BaseFontName);
    // One-based indexes 1 to 12 are the Helvetica, Times and Courier styles; Symbol and
    // ZapfDingbats keep their built-in encodings.
    if (font.StandardIndex <= 12) {
        doc.WriteLine("/Encoding /WinAnsiEncoding");
    }
    doc.WriteLine("/FirstChar 32");
    doc.WriteLine("/LastChar 255");
    doc.EndDictionary();
    doc.EndObject();
}

void TPDFFonts::WriteCIDFont(TPDFFont& font)
{
    TPDFDocument& doc = m_document;
    const TCIDData& data = kCIDFonts[font.CIDKind];
    std::string suffix;
    // Styled requests append ,Bold, ,Italic or ,BoldItalic to the base font and font name.
    if (font.Style & 3) {
        suffix = std::string(",") + ((font.Style & 1) ? "Bold" : "")
                 + ((font.Style & 2) ? "Italic" : "");
    }
    // Both numbers are taken here: the Type0 dictionary refers to the descendant CID font, which
    // refers to the descriptor.
    int cidNumber = doc.NewObjectNumber();
    font.DescriptorNumber = doc.NewObjectNumber();
    doc.BeginObject(font.ObjectNumber);
    doc.WriteLine(std::string("/Type /Font /Subtype /Type0  /BaseFont /") + data.BaseFont + suffix);
    doc.WriteLine(
            "/DescendantFonts  [ " + IntToPDF(cidNumber) + " 0 R ] /Encoding /" + data.Encoding);
    doc.EndDictionary();
    doc.EndObject();

    doc.BeginObject(cidNumber);
    doc.WriteLine(
            std::string("/Type /Font /Subtype /CIDFontType2 /BaseFont /") + data.BaseFont + suffix);
    doc.WriteLine("/WinCharSet 128 /FontDescriptor " + Ref(font.DescriptorNumber));
    doc.WriteLine(
            "/CIDSystemInfo << /Registry " + doc.LiteralString("Adobe", cidNumber) + " /Ordering "
            + doc.LiteralString(data.Ordering, cidNumber) + " /Supplement "
            + IntToPDF(data.Supplement) + " >>");
    doc.WriteLine(std::string("/DW 1000 /W ") + data.Widths);
    doc.EndDictionary();
    doc.EndObject();

    doc.BeginObject(font.DescriptorNumber);
    doc.WriteLine("/Type /FontDescriptor");
    doc.WriteLine("/Ascent " + IntToPDF(data.Ascent));
    doc.WriteLine("/CapHeight " + IntToPDF(data.CapHeight));
    doc.WriteLine("/Descent " + IntToPDF(data.Descent));
    doc.WriteLine("/Flags 6");
    doc.WriteLine(std::string("/FontBBox ") + data.FontBBox);
    doc.WriteLine(std::string("/FontName /") + data.BaseFont + suffix);
    doc.WriteLine("/ItalicAngle 0");
    doc.WriteLine("/MissingWidth 500");
    doc.WriteLine("/StemV 93");
    doc.WriteLine("/StemH 31");
    doc.WriteLine("/XHeight " + IntToPDF(data.XHeight));
    doc.WriteLine("/Leading 250");
    doc.WriteLine("/MaxWidth 1000");
    doc.WriteLine("/AvgWidth " + IntToPDF(data.AvgWidth));
    doc.WriteLine("/Style << /Panose <010502020400000000000000> >>");
    doc.EndDictionary();
    doc.EndObject();
}

std::string TPDFFonts::Encoding(const TPDFFont& font)
{
    // Western and symbol sets use WinAnsi, except a face whose base name is exactly Wingdings,
    // which uses MacExpert; set 77 uses MacRoman. Other sets get a Differences array for codes 129
    // to 255 from their code page, or WinAnsi as base when no table exists.
    switch (font.Charset) {
    case 0:
        return "/Encoding /WinAnsiEncoding";
    case 2:
        return Upper(font.BaseFontName) == "WINGDINGS" ? "/Encoding /MacExpertEncoding"
                                                       : "/Encoding /WinAnsiEncoding";
    case 77:
        return "/Encoding /MacRomanEncoding";
    default:
        break;
    }
    std::string text = "/Encoding <</Type/Encoding\r\n";
    const auto unicode = CodePageByteTable(CodePageOfCharsetForEncoding(font.Charset));
    if (!unicode) {
        text += "/BaseEncoding /WinAnsiEncoding\r\n";
    } else {
        // Only codes 129 to 255 are overridden; a line break follows the first name and then every
        // sixteenth.
        text += "/Differences [129 ";
        for (int code = 129; code <= 255; ++code) {
            text += "/" + GlyphName((*unicode)[static_cast<size_t>(code)]);
            if ((code - 129) % 16 == 0) {
                text += "\r\n";
            }
        }
        text += "]\r\n";
    }
    text += ">>";
    return text;
}

void TPDFFonts::WriteTrueTypeFont(TPDFFont& font)
{
    TPDFDocument& doc = m_document;
    // Widths are measured again from the source right before writing.
    MeasureWidths(font);
    TPDFOutlineMetrics metrics;
    if (IPDFFontSource* source = doc.FontSource()) {
        metrics = source->OutlineMetrics(font.FaceName, font.Bold(), font.Italic(), font.Charset);
    }
    // Used-glyph subsets write width 0 for every code the text never used.
    const bool usedOnly = font.Embedding == TPDFFontEmbeddingType::fetUsedGlyphsOnly;
    std::string widths;
    // Sixteen rows of sixteen widths cover codes 0 to 255, matching /FirstChar 0 and /LastChar
    // 255.
    for (int row = 0; row < 16; ++row) {
        widths += "\r\n";
        for (int col = 0; col < 16; ++col) {
            const int code = row * 16 + col;
            const int width = usedOnly && !font.UsedChars[static_cast<size_t>(code)]
                                      ? 0
                                      : font.Widths[static_cast<size_t>(code)];
            widths += IntToPDF(width) + " ";
        }
    }
    std::string suffix;
    // The character-set suffix goes only on the descriptor's /FontName, not on the font's
    // /BaseFont.
    switch (font.Charset) {
    case 2:
        suffix = "-Symbol";
        break;
    case 77:
        suffix = "-MAC";
        break;
    case 161:
        suffix = "-Greek";
        break;
    case 162:
        suffix = "-Turkish";
        break;
    case 186:
        suffix = "-Baltic";
        break;
    case 204:
        suffix = "-Russian";
        break;
    case 238:
        suffix = "-EastEurope";
        break;
    case 255:
        suffix = "-OEM";
        break;
    default:
        break;
    }
    // Subset files are written here, full files already in PrepareFonts; an empty subset adds no
    // file object.
    if (font.Embedding == TPDFFontEmbeddingType::fetFullCharset || usedOnly) {
        TMemoryStream subset;
        MakeFontSubset(font.Embedding, font, subset);
        subset.SetPosition(0);
        const std::string data = subset.ReadBytes(subset.GetSize());
        if (!data.empty()) {
            font.FontFileNumber = doc.NewObjectNumber();
            WriteFontFile(font.FontFileNumber, data);
        }
    }
    doc.BeginObject(font.DescriptorNumber);
    doc.WriteLine("/Type /FontDescriptor");
    doc.WriteLine("/Ascent " + IntToPDF(metrics.Ascent));
    doc.WriteLine("/CapHeight 666");
    doc.WriteLine("/Descent " + IntToPDF(metrics.Descent));
    doc.WriteLine("/Flags 32");
    doc.WriteLine(
            "/FontBBox [" + IntToPDF(metrics.BoxLeft) + " " + IntToPDF(metrics.BoxBottom) + " "
            + IntToPDF(metrics.BoxRight) + " " + IntToPDF(metrics.BoxTop) + "]");
    doc.WriteLine("/FontName /" + font.BaseFontName + suffix);
    doc.WriteLine("/ItalicAngle " + IntToPDF(metrics.ItalicAngle));
    doc.WriteLine("/StemV 87");
    // Fonts not embedded, with -1 or no file, get no /FontFile2 entry.
    if (font.FontFileNumber > 0) {
        doc.WriteLine("/FontFile2 " + Ref(font.FontFileNumber));
    }
    doc.EndDictionary();
    doc.EndObject();

    doc.BeginObject(font.ObjectNumber);
    doc.WriteLine("/Type /Font");
    doc.WriteLine("/Subtype /TrueType");
    doc.WriteLine("/BaseFont /" + font.BaseFontName);
    doc.WriteLine("/FirstChar 0");
    doc.WriteLine("/LastChar 255");
    doc.WriteLine(Encoding(font));
    doc.WriteLine("/FontDescriptor " + Ref(font.DescriptorNumber));
    doc.WriteLine("/Widths [" + widths + "]");
    doc.EndDictionary();
    doc.EndObject();
}

void TPDFFonts::MakeFontSubset(TPDFFontEmbeddingType embedding, TPDFFont& font, TStream& target)
{
    TMemoryStream file;
    // The whole font is loaded first; the subsetter then keeps the glyphs of the chosen
    // characters.
    file.WriteBytes(FontFile(font, font.FaceName));
    TTrueTypeFile subsetter;
    subsetter.LoadFromStream(file);
    const auto unicode = CodePageByteTable(CodePageOfCharsetForSubset(font.Charset));
    // Without a code page table nothing is written to target, so the caller sees an empty subset.
    if (!unicode) {
        return;
    }
    // Codes below 32 are never added; in used-glyph mode unused codes are skipped too.
    for (int code = 32; code <= 255; ++code) {
        if (embedding == TPDFFontEmbeddingType::fetUsedGlyphsOnly
            && !font.UsedChars[static_cast<size_t>(code)]) {
            continue;
        }
        const uint16_t u = (*unicode)[static_cast<size_t>(code)];
        // Code-page entries of 0 have no character and add no glyph.
        if (u != 0) {
            subsetter.UseCharacter(u);
        }
    }
    subsetter.SaveToStream(file, target);
}

} // namespace dav
