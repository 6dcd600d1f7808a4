#include "pdf/TPDFFontEngineSource.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Rounding.h"
#include "pdf/PDFCodePage.h"
#include "platform/gdi/FontEngine.h"

#include <algorithm>

namespace dav {

namespace {

// Windows character sets and letters their code pages add, which a face must map to count as
// offering the set.
struct TCharsetProbe
{
    int Charset;
    char32_t Letters[2];
};

constexpr TCharsetProbe kProbes[] = {
        {0, {U'A', U'\u00E9'}},        // Western
        {238, {U'\u0158', U'\u0151'}}, // Central European: R caron, o double acute
        {204, {U'\u0416', U'\u044F'}}, // Cyrillic
        {161, {U'\u03A9', U'\u03B1'}}, // Greek
        {162, {U'\u011E', U'\u0131'}}, // Turkish
        {186, {U'\u0116', U'\u0173'}}, // Baltic
};

// Only single-font TrueType files can be embedded; collections and CFF outlines are not offered.
bool Embeddable(const gdi::TFontFace& face)
{
    const std::vector<uint8_t>& bytes = face.FileBytes();
    return face.IsTrueType() && face.FaceIndex() == 0 && bytes.size() >= 4 && bytes[0] == 0
           && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0;
}

// Font units to thousandths of the em, halves to even like every other rounding here.
int Scale(double value, double unitsPerEm)
{
    return unitsPerEm > 0 ? Round(value * 1000.0 / unitsPerEm) : 0;
}

} // namespace

TPDFFontEngineSource::TPDFFontEngineSource(gdi::TFontEngine* engine)
    : m_engine(engine != nullptr ? *engine : gdi::TFontEngine::Instance())
{}

std::vector<TPDFFontFace> TPDFFontEngineSource::EnumerateFaces(const std::string& faceName)
{
    std::vector<TPDFFontFace> faces;
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            const auto face = m_engine.FindTrueType(faceName, bold, italic);
            // A style the engine would only synthesise is not an installed face.
            if (!face || !(*face)->IsTrueType() || (*face)->SyntheticBold()
                || (*face)->SyntheticItalic()) {
                continue;
            }
            for (const auto& probe : kProbes) {
                if ((*face)->GlyphIndex(probe.Letters[0]) != 0
                    && (*face)->GlyphIndex(probe.Letters[1]) != 0) {
                    faces.push_back({bold, italic, probe.Charset});
                }
            }
        }
    }
    return faces;
}

std::string TPDFFontEngineSource::FontFileData(const std::string& faceName, bool bold, bool italic)
{
    const auto face = m_engine.FindTrueType(faceName, bold, italic);
    if (!face || !Embeddable(**face)) {
        return {};
    }
    const std::vector<uint8_t>& bytes = (*face)->FileBytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::array<uint16_t, 256> TPDFFontEngineSource::CharacterWidths(
        const std::string& faceName, bool bold, bool italic, int charset)
{
    std::array<uint16_t, 256> widths{};
    const auto face = m_engine.FindTrueType(faceName, bold, italic);
    if (!face) {
        return widths;
    }
    const double unitsPerEm = (*face)->OutlineMetrics().UnitsPerEm;
    const auto unicode = CodePageByteTable(CodePageOfCharsetForSubset(charset));
    for (int code = 0; code < 256; ++code) {
        const char32_t u =
                unicode ? (*unicode)[static_cast<size_t>(code)] : static_cast<char32_t>(code);
        const int width = Scale((*face)->GlyphAdvance((*face)->GlyphIndex(u)), unitsPerEm);
        widths[static_cast<size_t>(code)] = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
    }
    return widths;
}

TPDFOutlineMetrics TPDFFontEngineSource::OutlineMetrics(
        const std::string& faceName, bool bold, bool italic, int /*charset*/)
{
    TPDFOutlineMetrics metrics;
    const auto face = m_engine.FindTrueType(faceName, bold, italic);
    if (!face) {
        return metrics;
    }
    const gdi::TFontOutlineMetrics& m = (*face)->OutlineMetrics();
    const double units = m.UnitsPerEm;
    metrics.Ascent = Scale(m.Ascent, units);
    metrics.Descent = Scale(m.Descent, units);
    metrics.BoxLeft = Scale(m.BBoxLeft, units);
    metrics.BoxBottom = Scale(m.BBoxBottom, units);
    metrics.BoxRight = Scale(m.BBoxRight, units);
    metrics.BoxTop = Scale(m.BBoxTop, units);
    metrics.ItalicAngle = Round(m.ItalicAngle);
    return metrics;
}

} // namespace dav
