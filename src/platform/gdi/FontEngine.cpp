/*
 * Implements the font engine on fontconfig and FreeType. TFcFontEngine turns a face name, weight,
 * slant and charset into a font file through fontconfig, reads the whole file into a TFtFace, and
 * wraps a face at a requested size in a TFtInstance. A face reads its outline and Windows-style
 * cell metrics once and caches design-unit advances per glyph; an instance converts these to whole
 * pixels with one per-size factor and caches advances and kerning pairs. Matches, loaded faces and
 * instances are cached in maps under normalised string keys, so equal requests share objects. One
 * recursive FreeType mutex serialises engine calls and face queries, and each instance adds its
 * own mutex for its caches.
 */
#include "platform/gdi/FontEngine.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "platform/gdi/FontAliases.h"

#include <ft2build.h>

#include <array>
#include <cctype>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

namespace dav::gdi {

namespace {

// FreeType faces are not thread-safe; one lock guards the library and every face.
std::recursive_mutex& FtMutex()
{
    // The lock is recursive because calls that hold it call back into code that takes it again:
    // Select calls MatchFace, and the TFtInstance constructor it runs calls GlyphIndex.
    static std::recursive_mutex m;
    return m;
}

// Lowercases byte by byte for case-insensitive cache keys and family comparison. The cast to
// unsigned char keeps bytes of UTF-8 names from reaching tolower as negative values.
std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return r;
}

// Strips only ASCII spaces at both ends, so "  Arial " becomes "Arial"; tabs and other blanks
// stay.
std::string Trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Gives fontconfig a language tag for a charset code, so matching prefers fonts that cover it. Any
// other code returns nullptr and adds no language, including the 1 that FindTrueType passes.
const char* CharsetLang(uint8_t charset)
{
    switch (charset) {
    case 128:
        return "ja";
    case 129:
        return "ko";
    case 134:
        return "zh-cn";
    case 136:
        return "zh-tw";
    case 161:
        return "el";
    case 162:
        return "tr";
    case 177:
        return "he";
    case 178:
        return "ar";
    case 186:
        return "lt";
    case 204:
        return "ru";
    case 222:
        return "th";
    case 238:
        return "cs";
    default:
        return nullptr;
    }
}

// The face keeps its own copy of the file bytes because FT_New_Memory_Face reads from that buffer
// for as long as the face exists.
class TFtFace final : public TFontFace
{
public:
    TFtFace(FT_Library library,
            std::string path,
            int32_t index,
            std::vector<uint8_t> bytes,
            bool syntheticBold,
            bool syntheticItalic)
        : m_path(std::move(path))
        , m_index(index)
        , m_bytes(std::move(bytes))
        , m_syntheticBold(syntheticBold)
        , m_syntheticItalic(syntheticItalic)
    {
        // m_bytes.data() is the member the bytes were just moved into, so the face points at
        // storage this object owns.
        if (FT_New_Memory_Face(
                    library, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), index, &m_face)
            != 0) {
            // LoadFace catches this and reports the file as unusable.
            throw EOSError(0, Format("Cannot load the font file %s", {m_path}));
        }
        // A Unicode cmap is preferred. Only when there is none does the face fall back to the
        // Microsoft symbol cmap and set m_symbol, which GlyphIndex uses to remap characters.
        FT_Select_Charmap(m_face, FT_ENCODING_UNICODE);
        m_symbol = false;
        if (m_face->charmap == nullptr || m_face->charmap->encoding != FT_ENCODING_UNICODE) {
            if (FT_Select_Charmap(m_face, FT_ENCODING_MS_SYMBOL) == 0) {
                m_symbol = true;
            }
        }
        // A null buffer only asks FreeType for the table's length. The face counts as TrueType
        // when it is an sfnt file with a 'glyf' table, so CFF-flavoured OpenType does not qualify.
        FT_ULong glyfLength = 0;
        m_trueType = FT_IS_SFNT(m_face)
                     && FT_Load_Sfnt_Table(m_face, TTAG_glyf, 0, nullptr, &glyfLength) == 0;
        FillMetrics();
        // One slot per glyph, with -1 meaning the advance has not been fetched yet.
        m_advances.assign(static_cast<size_t>(m_face->num_glyphs), -1);
    }

    // The destructor body runs before members are destroyed, so the face is released while m_bytes
    // still holds its data.
    ~TFtFace() override { FT_Done_Face(m_face); }

    const std::string& FilePath() const override { return m_path; }

    int32_t FaceIndex() const override { return m_index; }

    const std::vector<uint8_t>& FileBytes() const override { return m_bytes; }

    bool IsTrueType() const override { return m_trueType; }

    const TFontOutlineMetrics& OutlineMetrics() const override { return m_metrics; }

    bool SyntheticBold() const override { return m_syntheticBold; }

    bool SyntheticItalic() const override { return m_syntheticItalic; }

    void* NativeHandle() const override { return m_face; }

    uint32_t GlyphIndex(char32_t ch) const override
    {
        std::lock_guard lock(FtMutex());
        FT_UInt g = FT_Get_Char_Index(m_face, ch);
        // Symbol fonts often place byte-coded glyphs in the U+F0xx range. A character below 0x100
        // with no direct glyph is retried there, so 'A' (0x41) is looked up as U+F041.
        if (g == 0 && m_symbol && ch < 0x100) {
            g = FT_Get_Char_Index(m_face, 0xF000 + ch);
        }
        return g;
    }

    // Fetches the unscaled, unhinted advance in design units on first request and keeps it. A
    // glyph index past the table gives 0, and a FreeType failure is cached as 0.
    int32_t GlyphAdvance(uint32_t glyph) const override
    {
        std::lock_guard lock(FtMutex());
        if (glyph >= m_advances.size()) {
            return 0;
        }
        // This reference points into the mutable cache, so the const method can write it; the
        // write happens under FtMutex.
        int32_t& cached = m_advances[glyph];
        if (cached < 0) {
            FT_Fixed advance = 0;
            if (FT_Get_Advance(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance)
                != 0) {
                advance = 0;
            }
            cached = static_cast<int32_t>(advance);
        }
        return cached;
    }

    int32_t Kerning(uint32_t left, uint32_t right) const override
    {
        // Faces without kerning, and pairs involving glyph 0 (a missing character), return 0
        // before taking the lock.
        if (!FT_HAS_KERNING(m_face) || left == 0 || right == 0) {
            return 0;
        }
        std::lock_guard lock(FtMutex());
        FT_Vector v{};
        if (FT_Get_Kerning(m_face, left, right, FT_KERNING_UNSCALED, &v) != 0) {
            return 0;
        }
        // Only the horizontal component is used, in design units because of FT_KERNING_UNSCALED.
        return static_cast<int32_t>(v.x);
    }

    // TFtInstance reads this once, so it can skip its kerning cache entirely for faces that have
    // no kerning.
    bool HasKerning() const { return FT_HAS_KERNING(m_face); }

    // Windows cell metrics in design units.
    int32_t WinAscent() const { return m_winAscent; }

    int32_t WinDescent() const { return m_winDescent; }

    int32_t LineGap() const { return m_lineGap; }

    int32_t AvgCharWidth() const { return m_avgCharWidth; }

    // Design units, negative below the baseline; UnderlinePosition in the instance flips the sign.
    int32_t UnderlinePos() const { return m_face->underline_position; }

    int32_t UnderlineThickness() const { return m_face->underline_thickness; }

    int32_t StrikeOutPos() const { return m_strikePos; }

private:
    // Starts from FreeType's face values plus rough defaults, then overrides them from the OS/2,
    // post and hhea tables when the font has them. The defaults are: cell = ascender and minus
    // descender, average width half an em, strike-out a quarter em, cap height 70% and x-height
    // 50% of ascent. With 2048 units per em and no OS/2 table, the average width is 1024 and the
    // strike-out position is 512.
    void FillMetrics()
    {
        TFontOutlineMetrics& m = m_metrics;
        // Zero units per em would make TFtInstance divide by zero when it computes m_units, so
        // 1000 is used instead.
        m.UnitsPerEm = m_face->units_per_EM > 0 ? m_face->units_per_EM : 1000;
        m.Ascent = m_face->ascender;
        m.Descent = m_face->descender;
        m.BBoxLeft = static_cast<int32_t>(m_face->bbox.xMin);
        m.BBoxBottom = static_cast<int32_t>(m_face->bbox.yMin);
        m.BBoxRight = static_cast<int32_t>(m_face->bbox.xMax);
        m.BBoxTop = static_cast<int32_t>(m_face->bbox.yMax);
        m.FixedPitch = FT_IS_FIXED_WIDTH(m_face);
        m.Bold = (m_face->style_flags & FT_STYLE_FLAG_BOLD) != 0 || m_syntheticBold;
        m.Italic = (m_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 || m_syntheticItalic;
        m.Symbolic = m_symbol;
        m.FamilyName = m_face->family_name ? m_face->family_name : "";
        const char* ps = FT_Get_Postscript_Name(m_face);
        m.PostScriptName = ps ? ps : m.FamilyName;
        m_winAscent = m.Ascent;
        // FreeType's descender is negative; the Windows descent is kept positive.
        m_winDescent = -m.Descent;
        // The default gap is whatever the face's line height adds beyond ascent plus descent. The
        // hhea step below replaces it whenever that table exists.
        m_lineGap = m_face->height - (m.Ascent - m.Descent);
        m_avgCharWidth = m.UnitsPerEm / 2;
        m_strikePos = m.UnitsPerEm / 4;
        m.CapHeight = m.Ascent * 7 / 10;
        m.XHeight = m.Ascent / 2;
        // A version of 0xFFFF is skipped; FreeType uses that value for an OS/2 table it could not
        // use.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_OS2));
            os2 && os2->version != 0xFFFF) {
            // The Windows ascent and descent replace the defaults only when their sum is positive,
            // so a zeroed table keeps the ascender and descender.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                m_winAscent = os2->usWinAscent;
                m_winDescent = os2->usWinDescent;
            }
            if (os2->xAvgCharWidth > 0) {
                m_avgCharWidth = os2->xAvgCharWidth;
            }
            if (os2->yStrikeoutPosition > 0) {
                m_strikePos = os2->yStrikeoutPosition;
            }
            // Cap height and x-height exist from OS/2 version 2 on. The x-height is taken together
            // with the cap height even when it is zero.
            if (os2->version >= 2 && os2->sCapHeight > 0) {
                m.CapHeight = os2->sCapHeight;
                m.XHeight = os2->sxHeight;
            }
            // The high byte of sFamilyClass is the class; values 1 to 7 count as serif.
            m.Serif = ((os2->sFamilyClass >> 8) & 0xFF) >= 1
                      && ((os2->sFamilyClass >> 8) & 0xFF) <= 7;
            // A two-value guess: 140 from weight class 600 up, otherwise 80. Without an OS/2 table
            // the struct default of 80 stays.
            m.StemV = os2->usWeightClass >= 600 ? 140 : 80;
        }
        if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_POST))) {
            // italicAngle is 16.16 fixed point, so -786432 becomes -12.0 degrees.
            m.ItalicAngle = static_cast<double>(post->italicAngle) / 65536.0;
        }
        // A synthetic italic drawn from an upright file still reports a lean, using the header's
        // convention that negative means leaning right.
        if (m_syntheticItalic && m.ItalicAngle == 0) {
            m.ItalicAngle = -12;
        }
        if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(m_face, FT_SFNT_HHEA))) {
            // The gap is the hhea gap minus how far the Windows cell exceeds the hhea height,
            // never below 0. For example, an hhea ascender of 1900, descender of -500 and gap of
            // 100, with Windows metrics of 2000 and 600, gives 100 - (2600 - 2400) = -100, which
            // becomes 0.
            const int32_t hheaHeight = hhea->Ascender - hhea->Descender;
            m_lineGap = std::max<int32_t>(
                    0, hhea->Line_Gap - ((m_winAscent + m_winDescent) - hheaHeight));
        }
    }

    std::string m_path;
    int32_t m_index;
    std::vector<uint8_t> m_bytes;
    bool m_syntheticBold;
    bool m_syntheticItalic;
    FT_Face m_face = nullptr;
    bool m_symbol = false;
    bool m_trueType = false;
    TFontOutlineMetrics m_metrics;
    int32_t m_winAscent = 0, m_winDescent = 0, m_lineGap = 0, m_avgCharWidth = 0, m_strikePos = 0;
    // Indexed by glyph and guarded by FtMutex, not by the instance mutex.
    mutable std::vector<int32_t> m_advances;
};

// Every pixel value it reports is a design-unit value times m_units (pixels per design unit);
// horizontal values are also multiplied by m_hscale.
class TFtInstance final : public TFontInstance
{
public:
    TFtInstance(std::shared_ptr<TFtFace> face, const TFontSpec& fontSpec)
        : m_ftFace(std::move(face))
        , m_face(m_ftFace)
        , m_spec(fontSpec)
    {
        const double upem = m_ftFace->OutlineMetrics().UnitsPerEm;
        const double cell = m_ftFace->WinAscent() + m_ftFace->WinDescent();
        // A negative height is the em size in pixels. A positive height is the full cell, so 20
        // with 2048 units per em and a 2400-unit cell gives 20 * 2048 / 2400 ≈ 17.07 pixels per
        // em. Zero is treated as a 16-pixel cell.
        if (fontSpec.Height < 0) {
            m_ppem = -static_cast<double>(fontSpec.Height);
        } else if (fontSpec.Height > 0) {
            m_ppem = fontSpec.Height * upem / (cell > 0 ? cell : upem);
        } else {
            m_ppem = 16 * upem / (cell > 0 ? cell : upem);
        }
        // Far beyond any real size; keeps every metric within 32-bit integers.
        m_ppem = std::clamp(m_ppem, 0.0, 32767.0);
        m_units = m_ppem / upem;
        const double naturalAve = m_ftFace->AvgCharWidth() * m_units;
        // Width asks for an average character width in pixels. For example, a natural average of 8
        // px with Width 12 gives a scale of 1.5, capped at 100. A width of zero or less, or a zero
        // natural average, keeps the scale at 1.
        m_hscale = fontSpec.Width > 0 && naturalAve > 0
                           ? std::min(fontSpec.Width / naturalAve, 100.0)
                           : 1.0;
        TTextMetrics& t = m_metrics;
        t.Ascent = Round(m_ftFace->WinAscent() * m_units);
        t.Descent = Round(m_ftFace->WinDescent() * m_units);
        t.Height = t.Ascent + t.Descent;
        // The internal leading is the part of the cell above the em, floored at 0 when rounding
        // makes the em taller than the cell.
        t.InternalLeading = std::max(0, t.Height - Round(m_ppem));
        t.ExternalLeading = Round(m_ftFace->LineGap() * m_units);
        t.AveCharWidth = Round(m_ftFace->AvgCharWidth() * m_units * m_hscale);
        const auto& om = m_ftFace->OutlineMetrics();
        // The maximum width comes from the face's bounding box, not from measuring glyphs.
        t.MaxCharWidth = Round((om.BBoxRight - om.BBoxLeft) * m_units * m_hscale);
        // A weight of zero or less is reported as 400.
        t.Weight = fontSpec.Weight > 0 ? fontSpec.Weight : 400;
        t.Italic = fontSpec.Italic;
        t.Charset = fontSpec.Charset;
        t.FixedPitch = om.FixedPitch;
        m_kerning = m_ftFace->HasKerning();
        // Glyphs and advances for codes 0–255 are filled here, so Advance and Glyph answer those
        // codes from arrays that never change afterwards and need no lock.
        for (size_t c = 0; c < m_low.size(); ++c) {
            const uint32_t g = m_ftFace->GlyphIndex(static_cast<char32_t>(c));
            m_lowGlyph[c] = g;
            m_low[c] = ScaledAdvance(g);
        }
    }

    const TFontFacePtr& Face() const override { return m_face; }

    const TFontSpec& Spec() const override { return m_spec; }

    double PixelSize() const override { return m_ppem; }

    double HorizontalScale() const override { return m_hscale; }

    const TTextMetrics& Metrics() const override { return m_metrics; }

    // Codes from 256 up are computed once and kept in m_high under m_mutex; the low path reads the
    // constructor-filled array without locking.
    int32_t Advance(char16_t ch) const override
    {
        if (ch < m_low.size()) {
            return m_low[ch];
        }
        std::lock_guard lock(m_mutex);
        auto it = m_high.find(ch);
        if (it == m_high.end()) {
            it = m_high.emplace(ch, ScaledAdvance(m_ftFace->GlyphIndex(ch))).first;
        }
        return it->second;
    }

    int32_t KerningPair(char16_t left, char16_t right) const override
    {
        if (!m_kerning) {
            return 0;
        }
        // The key packs the left character into the high 16 bits and the right into the low 16, so
        // 'A','V' gives 0x00410056.
        const uint32_t key = (static_cast<uint32_t>(left) << 16) | right;
        std::lock_guard lock(m_mutex);
        auto it = m_kern.find(key);
        if (it == m_kern.end()) {
            const uint32_t gl = Glyph(left);
            const uint32_t gr = Glyph(right);
            // Each pair is rounded to whole pixels on its own and includes the horizontal scale,
            // matching how advances are rounded.
            it = m_kern.emplace(key, Round(m_ftFace->Kerning(gl, gr) * m_units * m_hscale)).first;
        }
        return it->second;
    }

    // Each entry is the character's advance plus its kerning with the next character, so the last
    // character has no kerning. Fit stops growing at the first character whose running total
    // passes maxExtent, even if a later negative kern brings the total back under. For example,
    // advances 5, 6, 7 with maxExtent 11 give running totals 5, 11, 18, so Fit is 2 and Width is
    // 18.
    TTextMeasure Measure(std::u16string_view text, int32_t maxExtent) const override
    {
        TTextMeasure m;
        m.Advances.resize(text.size());
        m.Height = m_metrics.Height;
        int64_t total = 0;
        bool fitting = true;
        for (size_t i = 0; i < text.size(); ++i) {
            int32_t a = Advance(text[i]);
            if (i + 1 < text.size()) {
                a += KerningPair(text[i], text[i + 1]);
            }
            m.Advances[i] = a;
            total += a;
            if (fitting && (maxExtent < 0 || total <= maxExtent)) {
                ++m.Fit;
            } else {
                fitting = false;
            }
        }
        // The total is summed in 64 bits and only clamped when stored, so long strings cannot wrap
        // around.
        m.Width = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
        return m;
    }

    int32_t UnderlinePosition() const override
    {
        // The sign is flipped so that positive means below the baseline. The result is at least 1
        // pixel, as are the two values below.
        return std::max(1, Round(-m_ftFace->UnderlinePos() * m_units));
    }

    int32_t StrikeOutPosition() const override
    {
        return std::max(1, Round(m_ftFace->StrikeOutPos() * m_units));
    }

    int32_t LineThickness() const override
    {
        return std::max(1, Round(m_ftFace->UnderlineThickness() * m_units));
    }

    uint32_t Glyph(char16_t ch) const override
    {
        // Codes 256 and up are looked up in the face each time, under FtMutex.
        return ch < m_lowGlyph.size() ? m_lowGlyph[ch] : m_ftFace->GlyphIndex(ch);
    }

private:
    int32_t ScaledAdvance(uint32_t glyph) const
    {
        // For example, an advance of 1139 units at 16 pixels per em with 2048 units per em gives
        // 8.9, rounded to 9 pixels when the scale is 1.
        return Round(m_ftFace->GlyphAdvance(glyph) * m_units * m_hscale);
    }

    std::shared_ptr<TFtFace> m_ftFace;
    TFontFacePtr m_face;
    TFontSpec m_spec;
    double m_ppem = 0;
    double m_units = 0;
    double m_hscale = 1;
    bool m_kerning = false;
    TTextMetrics m_metrics;
    std::array<int32_t, 256> m_low{};
    std::array<uint32_t, 256> m_lowGlyph{};
    mutable std::mutex m_mutex;
    // m_high and m_kern are written from const methods and guarded by m_mutex.
    mutable std::unordered_map<char16_t, int32_t> m_high;
    mutable std::unordered_map<uint32_t, int32_t> m_kern;
};

// The process-wide engine; each public method takes FtMutex for its whole duration.
class TFcFontEngine final : public TFontEngine
{
public:
    TFcFontEngine()
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            throw EOSError(0, "Cannot initialise FreeType");
        }
        FcInit();
        m_config = FcConfigGetCurrent();
        // The alias rules are loaded from memory on top of the current configuration, so they take
        // part in every substitution Match performs.
        FcConfigParseAndLoadFromMemory(
                m_config, reinterpret_cast<const FcChar8*>(kFontAliasesConf), FcFalse);
    }

    TFontFacePtr MatchFace(
            std::string_view face, int32_t weight, bool italic, uint8_t charset) override
    {
        std::lock_guard lock(FtMutex());
        // Weights from 600 up ask for bold. If neither the requested family nor the first fallback
        // gives a matching family, the last try accepts whatever fontconfig returns, so this
        // throws only when even that finds nothing.
        auto found = Match(face, weight >= 600, italic, charset, false);
        if (!found) {
            found = Match("Liberation Sans", weight >= 600, italic, charset, false);
        }
        if (!found) {
            found = Match("DejaVu Sans", weight >= 600, italic, charset, true);
        }
        if (!found) {
            throw EOSError(0, "No font is installed");
        }
        return *found;
    }

    std::optional<TFontFacePtr> FindTrueType(std::string_view face, bool bold, bool italic) override
    {
        std::lock_guard lock(FtMutex());
        // Charset 1 adds no language, so this shares Match's cache entries with MatchFace calls
        // that use the default charset. The result counts only when the family matched exactly and
        // the file has a 'glyf' table.
        auto found = Match(face, bold, italic, 1, false);
        if (found && (*found)->IsTrueType()) {
            return found;
        }
        return std::nullopt;
    }

    TFontInstancePtr Select(const TFontSpec& fontSpec) override
    {
        std::lock_guard lock(FtMutex());
        // Every field of the spec goes into the key, with the face lowercased and separated by
        // 0x1f so the name cannot run into the numbers. The three flags need no commas because
        // each is a single digit.
        const std::string key =
                Lower(fontSpec.Face) + '\x1f' + std::to_string(fontSpec.Height) + ','
                + std::to_string(fontSpec.Width) + ',' + std::to_string(fontSpec.Weight) + ','
                + std::to_string(fontSpec.Italic) + std::to_string(fontSpec.Underline)
                + std::to_string(fontSpec.StrikeOut) + ',' + std::to_string(fontSpec.Charset) + ','
                + std::to_string(static_cast<int>(fontSpec.Pitch)) + ','
                + std::to_string(fontSpec.Escapement) + ',' + std::to_string(fontSpec.Orientation);
        auto it = m_instances.find(key);
        if (it != m_instances.end()) {
            return it->second;
        }
        // The cast relies on LoadFace being the only producer of faces for this engine, and it
        // always creates a TFtFace.
        auto matched = std::static_pointer_cast<TFtFace>(
                MatchFace(fontSpec.Face, fontSpec.Weight, fontSpec.Italic, fontSpec.Charset));
        auto inst = std::make_shared<TFtInstance>(matched, fontSpec);
        // Past 4096 entries the cache is emptied in one go; instances that callers still hold stay
        // alive through their shared pointers.
        if (m_instances.size() > 4096) {
            m_instances.clear();
        }
        m_instances.emplace(key, inst);
        return inst;
    }

private:
    // The face fontconfig picks when it honours the family (the requested one, or our alias
    // for it); anything else would make layout depend on what happens to be installed.
    std::optional<TFontFacePtr> Match(
            std::string_view face, bool bold, bool italic, uint8_t charset, bool anyFamily)
    {
        const std::string name = Trimmed(face);
        // Failures are cached too, as an empty optional, so a family that is not installed is
        // queried only once.
        const std::string cacheKey = Lower(name) + '\x1f' + (bold ? 'b' : '-')
                                     + (italic ? 'i' : '-') + std::to_string(charset)
                                     + (anyFamily ? '*' : '=');
        if (auto it = m_matches.find(cacheKey); it != m_matches.end()) {
            return it->second;
        }
        std::optional<TFontFacePtr> result;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (const char* lang = CharsetLang(charset)) {
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
        }
        // Configuration substitution, which includes the alias rules, runs before the defaults are
        // filled. After it, the pattern's first family is the name the match must carry.
        FcConfigSubstitute(m_config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcChar8* wanted = nullptr;
        std::string wantedFamily;
        if (FcPatternGetString(pattern, FC_FAMILY, 0, &wanted) == FcResultMatch) {
            wantedFamily = Lower(reinterpret_cast<const char*>(wanted));
        }
        FcResult res = FcResultNoMatch;
        FcPattern* match = FcFontMatch(m_config, pattern, &res);
        if (match) {
            FcChar8* family = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            bool familyOk = anyFamily;
            // A font can list several family names, so each one is compared until one equals the
            // wanted family; anyFamily skips the test altogether.
            for (int i = 0;
                 !familyOk && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch;
                 ++i) {
                familyOk = Lower(reinterpret_cast<const char*>(family)) == wantedFamily;
            }
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &slant);
            if (familyOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                // Synthesis is asked for only where the file falls short of the request: bold on a
                // file lighter than demibold, or italic on an upright roman file. An oblique file
                // counts as slanted.
                const bool synthBold = bold && weight < FC_WEIGHT_DEMIBOLD;
                const bool synthItalic = italic && slant == FC_SLANT_ROMAN;
                result = LoadFace(
                        reinterpret_cast<const char*>(file), index, synthBold, synthItalic);
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        m_matches.emplace(cacheKey, result);
        return result;
    }

    std::optional<TFontFacePtr> LoadFace(
            const std::string& path, int32_t index, bool synthBold, bool synthItalic)
    {
        // The synthetic flags are part of the key, so one file used with different flags loads as
        // separate faces, each with its own copy of the bytes.
        const std::string key = path + '#' + std::to_string(index) + (synthBold ? "b" : "")
                                + (synthItalic ? "i" : "");
        if (auto it = m_faces.find(key); it != m_faces.end()) {
            return it->second;
        }
        std::ifstream in(path, std::ios::binary);
        // An unreadable file and a file FreeType rejects both give an empty optional and are not
        // stored here, although Match still caches its own empty result.
        if (!in) {
            return std::nullopt;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<uint8_t> bytes(
                (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        try {
            auto face = std::make_shared<TFtFace>(
                    m_library, path, index, std::move(bytes), synthBold, synthItalic);
            m_faces.emplace(key, face);
            return face;
        } catch (const Exception&) {
            return std::nullopt;
        }
    }

    FT_Library m_library = nullptr;
    FcConfig* m_config = nullptr;
    // All three maps are guarded by FtMutex: matches by name, style, charset and anyFamily flag;
    // faces by path, index and synthetic flags; instances by the full spec.
    std::map<std::string, std::optional<TFontFacePtr>> m_matches;
    std::map<std::string, std::shared_ptr<TFtFace>> m_faces;
    std::map<std::string, TFontInstancePtr> m_instances;
};

} // namespace

TFontEngine& TFontEngine::Instance()
{
    // The engine is built on first call. A FreeType initialisation failure throws out of that
    // call, and the next call tries to build it again.
    static TFcFontEngine engine;
    return engine;
}

} // namespace dav::gdi
