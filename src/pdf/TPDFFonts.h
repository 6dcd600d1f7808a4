#pragma once

// The fonts of a PDF document: the 14 standard fonts (never embedded, no widths written),
// installed TrueType fonts (widths written; the program embedded whole, as a subset of its code
// page, as a subset of the characters shown, or not at all) and four fixed Asian CID fonts.

#include "pdf/TPDFDocument.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace dav {

class TStream;

class TPDFFont
{
public:
    int ObjectNumber = 0;
    int DescriptorNumber = 0;
    int FontFileNumber = -1;
    bool Standard = false;
    std::string ResourceName;
    int StandardIndex = 0; // 1..14 for a standard font
    bool CID = false;
    int CIDKind = 0; // 2 Japanese, 3 Korean, 1 Simplified Chinese, 0 Traditional Chinese
    std::array<uint16_t, 256> Widths{};
    TPDFFontEmbeddingType Embedding = TPDFFontEmbeddingType::fetUsedGlyphsOnly;
    int Style = 0;
    int Charset = 0;
    std::string FaceName;
    std::string BaseFontName;
    std::array<bool, 256> UsedChars{};

    bool Bold() const { return (Style & 1) != 0; }

    bool Italic() const { return (Style & 2) != 0; }

    // Width of a code in thousandths of the text size.
    int GlyphWidth(uint8_t code) const;
};

class TPDFFonts
{
public:
    static const char* const kStandardNames[14];

    explicit TPDFFonts(TPDFDocument& document)
        : m_document(document)
    {}

    TPDFFont& FindOrAddFont(const std::string& faceName, int style, int charset);
    int IndexOfFont(const std::string& faceName, int style, int charset) const;
    void MeasureWidths(TPDFFont& font);
    void PrepareFonts();
    void WriteFont(TPDFFont& font);
    void MakeFontSubset(TPDFFontEmbeddingType embedding, TPDFFont& font, TStream& target);
    void Clear();

    size_t Count() const { return m_fonts.size(); }

    TPDFFont& operator[](size_t index) const { return *m_fonts[index]; }

    TPDFFont* Current() const { return m_current; }

    int CurrentIndex() const { return m_currentIndex; }

    // Glyph name for a Unicode value in encoding differences.
    static std::string GlyphName(uint16_t unicode);
    static uint16_t StandardWidth(int standardIndex, uint8_t code);

private:
    struct TFoundFace
    {
        bool Bold;
        bool Italic;
        int Charset;
    };

    bool FindInstalledFont(
            const std::string& faceName, bool bold, bool italic, int charset, TFoundFace& found);
    TPDFFont& AddOrGet(const std::string& faceName, int style, int charset);
    void SetCurrent(int index);
    void WriteStandardFont(TPDFFont& font);
    void WriteCIDFont(TPDFFont& font);
    void WriteTrueTypeFont(TPDFFont& font);
    void WriteFontFile(int& number, const std::string& data);
    std::string Encoding(const TPDFFont& font);
    std::string FontFile(const TPDFFont& font, const std::string& name);

    TPDFDocument& m_document;
    std::vector<std::unique_ptr<TPDFFont>> m_fonts;
    TPDFFont* m_current = nullptr;
    int m_currentIndex = -1;
};

} // namespace dav
