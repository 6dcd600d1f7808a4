/*
 * Stores PCL soft fonts: headers and character downloads are parsed into fonts whose glyphs are
 * later converted to inverted, padded rows for drawing, under per-character and per-collection
 * byte limits. A collection holds shared pointers to fonts. Freeze marks every font as shared,
 * Share copies the pointers, and each method that writes into a font first calls Unshare, which
 * replaces shared fonts with private copies. FindFont chooses a font for a font request by
 * narrowing the candidates attribute by attribute. BuiltInSoftFonts interprets the built-in
 * resources once per process.
 */
#include "RWEngine/pcl/TrwSoftFonts.h"

#include "QvClasses/ByteReader.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/ProcessLock.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/pcl/BuiltInSoftFontData.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace dav {

namespace {

// PCL compressed character bitmap (class 2): per row a repeat count, then run lengths
// alternating between 0 bits and 1 bits until they cover the width. Rows beyond the height are
// dropped; rows the data does not reach stay blank.
std::vector<uint8_t> DecodeCompressedGlyph(
        std::span<const uint8_t> data, int32_t width, int32_t height, int32_t rowBytes)
{
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    size_t pos = 0;
    int32_t y = 0;
    // Example: width 10, rowBytes 2, data {1, 2, 3, 5}: repeat 1, then 2 blank, 3 ink and 5 blank
    // bits. Byte 0 becomes 0x38, and that row fills y 0 and 1.
    while (y < height && pos < data.size()) {
        const int repeat = data[pos++];
        std::fill(row.begin(), row.end(), 0);
        int32_t x = 0;
        bool ink = false;
        // A run of 0 flips ink without advancing x, which lets a row begin with ink. Runs are
        // clipped at the width, and the row ends when x reaches it.
        while (x < width && pos < data.size()) {
            const int32_t run = std::min<int32_t>(data[pos++], width - x);
            if (ink) {
                for (int32_t i = x; i < x + run; ++i) {
                    row[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(0x80 >> (i & 7));
                }
            }
            x += run;
            ink = !ink;
        }
        // A repeat count of n writes the row n+1 times. A row cut short by the end of the data is
        // still written.
        for (int r = 0; r <= repeat && y < height; ++r, ++y) {
            std::copy(row.begin(), row.end(), out.begin() + static_cast<ptrdiff_t>(y) * rowBytes);
        }
    }
    return out;
}

// A download shorter than the header or descriptor it announces.
[[noreturn]] void DownloadTooShort()
{
    throw ErwException("Soft font download too short");
}

// Example: pitch 10 gives 1200/10 = 120, and height 12 points gives 12/72*1200 = 200. Pitch 0
// gives infinity, and so -1.
int32_t RoundQuarterDots(double value)
{
    // A request no header can hold (0 pitch, absurd height) matches nothing.
    if (!std::isfinite(value) || value < 0 || value > 65535) {
        return -1;
    }
    return Round(value);
}

} // namespace

void TrwSoftChar::Prepare()
{
    if (GlyphPrepared) {
        return;
    }
    // The flag is set before the checks, so a character without raster data counts as prepared. An
    // unknown class clears it again before throwing, so HasUnpreparedGlyphs still reports the
    // character.
    GlyphPrepared = true;
    if (Bitmap.empty()) {
        return;
    }
    // The downloaded stride b is used to read the rows, and RowBytes is used to write them. The
    // bytes between b and RowBytes are the pad.
    const int32_t b = DownloadRowBytes();
    const int64_t size = DrawableBytes();
    if (Class != 1 && Class != 2) {
        GlyphPrepared = false;
        throw ErwException("Unknown char class " + std::to_string(Class));
    }
    std::vector<uint8_t> decoded;
    if (Class == 2) {
        decoded = DecodeCompressedGlyph(Bitmap, Width, Height, b);
    }
    const std::vector<uint8_t>& rows = Class == 2 ? decoded : Bitmap;
    // Inverted rows; rows the data does not reach are blank, and the pad byte stays 0.
    std::vector<uint8_t> drawable(static_cast<size_t>(size), 0);
    const int32_t rowBytes = RowBytes();
    for (int32_t y = 0; y < Height; ++y) {
        uint8_t* out = drawable.data() + static_cast<ptrdiff_t>(y) * rowBytes;
        const size_t first = static_cast<size_t>(y) * static_cast<size_t>(b);
        const size_t count =
                first >= rows.size() ? 0 : std::min(static_cast<size_t>(b), rows.size() - first);
        const uint8_t* in = count > 0 ? rows.data() + first : nullptr;
        for (size_t i = 0; i < count; ++i) {
            out[i] = static_cast<uint8_t>(~in[i]);
        }
        // Missing bytes are 0xFF, the inverted form of blank, so short data draws the same as zero
        // data.
        std::fill(out + count, out + b, uint8_t{0xFF});
    }
    Bitmap = std::move(drawable);
}

std::array<int32_t, 256> TrwSoftFont::MakeEmptyIndex()
{
    std::array<int32_t, 256> index;
    index.fill(-1);
    return index;
}

TrwSoftChar* TrwSoftFont::FindChar(int code)
{
    // The non-const overload reuses the const lookup and removes const from its result.
    return const_cast<TrwSoftChar*>(std::as_const(*this).FindChar(code));
}

const TrwSoftChar* TrwSoftFont::FindChar(int code) const
{
    if (code >= 0 && code < 256) {
        const int32_t i = m_byCode[static_cast<size_t>(code)];
        return i < 0 ? nullptr : &m_chars[static_cast<size_t>(i)];
    }
    for (const TrwSoftChar& ch : m_chars) {
        if (ch.Code == code) {
            return &ch;
        }
    }
    return nullptr;
}

TrwSoftChar& TrwSoftFont::AddChar(int16_t code)
{
    TrwSoftChar& ch = m_chars.emplace_back();
    ch.Code = code;
    // The index stores positions, not pointers, so it survives emplace_back reallocating m_chars.
    // Only the first character added with a code enters the index, and codes outside 0..255 are
    // found by scanning.
    if (code >= 0 && code < 256 && m_byCode[static_cast<size_t>(code)] < 0) {
        m_byCode[static_cast<size_t>(code)] = static_cast<int32_t>(m_chars.size() - 1);
    }
    return ch;
}

bool TrwSoftFont::HasUnpreparedGlyphs() const
{
    return std::any_of(m_chars.begin(), m_chars.end(), [](const TrwSoftChar& ch) {
        return !ch.GlyphPrepared && !ch.Bitmap.empty();
    });
}

TrwSoftFontPtr TrwSoftFonts::FindByID(int16_t id) const
{
    for (const TrwSoftFontPtr& font : m_fonts) {
        if (font->FontID == id) {
            return font;
        }
    }
    return nullptr;
}

TrwSoftFontPtr TrwSoftFonts::FindFont(const TrwFontRec& request) const
{
    // Each filter removes the fonts that differ, and an empty list ends the search with nullptr.
    // Symbol set, spacing, pitch, height and style must all match, in that order. Stroke weight
    // and typeface only narrow a tie.
    const int symbolSet = SymbolSetCode(request.SymbolSet);
    const int32_t pitch = RoundQuarterDots(1200.0 / request.Pitch);
    const int32_t height = RoundQuarterDots(request.Height / 72.0 * 1200.0);

    std::vector<TrwSoftFont*> candidates;
    candidates.reserve(m_fonts.size());
    for (const TrwSoftFontPtr& font : m_fonts) {
        candidates.push_back(font.get());
    }
    const auto keep = [&candidates](auto matches) {
        std::erase_if(candidates, [&](const TrwSoftFont* f) { return !matches(*f); });
        return !candidates.empty();
    };
    const bool found = keep([&](const TrwSoftFont& f) { return f.SymbolSet() == symbolSet; })
                       && keep([&](const TrwSoftFont& f) { return f.Spacing() == request.Spacing; })
                       && keep([&](const TrwSoftFont& f) { return f.Pitch() == pitch; })
                       && keep([&](const TrwSoftFont& f) { return f.Height() == height; })
                       && keep([&](const TrwSoftFont& f) {
                              return StyleIndexFromPcl(f.Style()).value_or(0) == request.Style;
                          });
    if (!found) {
        return nullptr;
    }
    if (candidates.size() > 1) {
        // The request's stroke weight is 7 above the header's value: header 0 matches request 7.
        keep([&](const TrwSoftFont& f) { return f.StrokeWeight() + 7 == request.StrokeWeight; });
    }
    if (candidates.size() > 1) {
        keep([&](const TrwSoftFont& f) {
            // Typeface names are compared whole and case-insensitively. A typeface code with no
            // name compares as an empty string.
            const std::string_view name = TypefaceName(f.Typeface()).value_or("");
            return std::equal(
                    name.begin(),
                    name.end(),
                    request.Typeface.begin(),
                    request.Typeface.end(),
                    [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a))
                               == std::tolower(static_cast<unsigned char>(b));
                    });
        });
    }
    if (candidates.empty()) {
        return nullptr;
    }
    // Candidates keep m_fonts order, so the earliest matching font wins. This loop finds its
    // shared pointer again.
    for (const TrwSoftFontPtr& font : m_fonts) {
        if (font.get() == candidates.front()) {
            return font;
        }
    }
    return nullptr;
}

void TrwSoftFonts::DeleteFonts(bool temporaryOnly)
{
    // With temporaryOnly false every font goes; with true only fonts not marked Permanent go.
    std::erase_if(m_fonts, [temporaryOnly](const TrwSoftFontPtr& font) {
        return !temporaryOnly || !font->Permanent;
    });
    if (CurrentFont && std::find(m_fonts.begin(), m_fonts.end(), CurrentFont) == m_fonts.end()) {
        CurrentFont = nullptr;
        m_currentChar = -1;
    }
}

void TrwSoftFonts::DeleteFont(int16_t id)
{
    const TrwSoftFontPtr font = FindByID(id);
    if (!font) {
        return;
    }
    std::erase(m_fonts, font);
    if (CurrentFont == font) {
        CurrentFont = nullptr;
        m_currentChar = -1;
    }
}

void TrwSoftFonts::SetPermanent(int16_t id, bool permanent)
{
    if (TrwSoftFontPtr font = FindByID(id)) {
        // The font may be shared with the download cache, so the flag is written on a private
        // copy.
        font = Unshare(font);
        font->Permanent = permanent;
        PrepareGlyphs(*font);
    }
}

void TrwSoftFonts::PrepareGlyphs(TrwSoftFont& font)
{
    // Characters downloaded after an earlier preparation are converted too.
    if (font.Prepared && !font.HasUnpreparedGlyphs()) {
        return;
    }
    // What the drawable glyphs of the collection take once this font's are made, checked before
    // any is made.
    int64_t total = 0;
    // Already converted glyphs count at their real size, and pending ones at DrawableBytes. The
    // limit is checked before any glyph is converted, so a throw leaves every glyph as it was.
    for (const TrwSoftChar& ch : font.Characters()) {
        if (ch.GlyphPrepared) {
            total += static_cast<int64_t>(ch.Bitmap.size());
        } else if (!ch.Bitmap.empty()) {
            if (ch.DrawableBytes() > TrwSoftChar::kMaxDrawableBytes) {
                throw ErwException("Soft font character too large");
            }
            total += ch.DrawableBytes();
        }
    }
    for (const TrwSoftFontPtr& other : m_fonts) {
        if (other.get() == &font) {
            continue;
        }
        for (const TrwSoftChar& ch : other->Characters()) {
            total += ch.GlyphPrepared ? static_cast<int64_t>(ch.Bitmap.size()) : 0;
        }
    }
    if (total > kMaxGlyphBytes) {
        throw ErwException("Soft fonts too large");
    }
    for (TrwSoftChar& ch : font.Characters()) {
        ch.Prepare();
    }
    font.Prepared = true;
}

TrwSoftFont& TrwSoftFonts::AddFont(int16_t id)
{
    auto font = std::make_shared<TrwSoftFont>();
    font->FontID = id;
    m_fonts.push_back(font);
    CurrentFont = font;
    m_currentChar = -1;
    return *font;
}

void TrwSoftFonts::Assign(const TrwSoftFonts& other)
{
    std::vector<TrwSoftFontPtr> copies;
    copies.reserve(other.m_fonts.size());
    TrwSoftFontPtr current;
    for (const TrwSoftFontPtr& font : other.m_fonts) {
        // The copies are private and have Prepared cleared, so PrepareGlyphs checks them again.
        // Each character keeps its own GlyphPrepared flag.
        auto copy = std::make_shared<TrwSoftFont>(*font);
        copy->Prepared = false;
        copy->Shared = false;
        if (font == other.CurrentFont) {
            current = copy;
        }
        copies.push_back(std::move(copy));
    }
    m_fonts = std::move(copies);
    CurrentFont = current;
    m_currentChar = -1;
}

void TrwSoftFonts::Share(const TrwSoftFonts& cached)
{
    // Only the pointers are copied. Fonts frozen in the other collection stay marked Shared, so
    // the first write through this collection copies them.
    m_fonts = cached.m_fonts;
    CurrentFont = cached.CurrentFont;
    m_currentChar = cached.m_currentChar;
}

TrwSoftFontPtr TrwSoftFonts::Unshare(const TrwSoftFontPtr& font)
{
    TrwSoftFontPtr result = font;
    // Every shared font in the collection is replaced with a copy, not only the requested one.
    // CurrentFont and the result are moved to the copies, and character positions are unchanged.
    for (TrwSoftFontPtr& slot : m_fonts) {
        if (!slot->Shared) {
            continue;
        }
        auto copy = std::make_shared<TrwSoftFont>(*slot);
        copy->Shared = false;
        if (CurrentFont == slot) {
            CurrentFont = copy;
        }
        if (result == slot) {
            result = copy;
        }
        slot = std::move(copy);
    }
    return result;
}

void TrwSoftFonts::Freeze()
{
    for (const TrwSoftFontPtr& font : m_fonts) {
        font->Shared = true;
    }
}

void TrwSoftFonts::DownloadHeader(int16_t id, std::span<const uint8_t> data)
{
    // Downloading a header with an ID already in use replaces that font.
    DeleteFont(id);
    CurrentFont = nullptr;
    m_currentChar = -1;
    TByteReader r(data, &DownloadTooShort);
    const uint16_t size = r.U16BE();
    if (size != TrwSoftFont::kHeaderSize) {
        throw ErwException("Unknown font format " + std::to_string(size));
    }
    // The size field is the header's first two bytes, so the copy starts over at 0.
    r.Seek(0);
    const std::span<const uint8_t> header = r.Bytes(TrwSoftFont::kHeaderSize);
    TrwSoftFont& font = AddFont(id);
    std::copy(header.begin(), header.end(), font.Header.begin());
    if (font.LastCode() >= font.FirstCode()) {
        // Example: FirstCode 32 and LastCode 126 reserve 95 characters. Larger spans are capped at
        // 256.
        font.ReserveChars(std::min<size_t>(font.LastCode() - font.FirstCode() + 1u, 256));
    }
    if (data.size() > TrwSoftFont::kHeaderSize) {
        font.ExtraText.assign(
                reinterpret_cast<const char*>(data.data()) + TrwSoftFont::kHeaderSize,
                data.size() - TrwSoftFont::kHeaderSize);
    }
}

void TrwSoftFonts::SetCharCode(int16_t code)
{
    if (!CurrentFont) {
        return;
    }
    // Unshare is called with nullptr only to copy the shared fonts before CurrentFont is changed.
    Unshare(nullptr);
    TrwSoftChar* ch = CurrentFont->FindChar(code);
    if (ch == nullptr) {
        ch = &CurrentFont->AddChar(code);
    }
    ch->Bitmap.clear();
    ch->GlyphPrepared = false;
    ch->Code = code;
    // A position is kept rather than a pointer, because AddChar may reallocate the character
    // vector.
    m_currentChar = static_cast<int32_t>(ch - CurrentFont->Characters().data());
}

void TrwSoftFonts::DownloadChar(std::span<const uint8_t> data)
{
    if (!CurrentFont || m_currentChar < 0) {
        return;
    }
    Unshare(nullptr);
    TrwSoftChar& ch = CurrentFont->Characters()[static_cast<size_t>(m_currentChar)];
    TByteReader r(data, &DownloadTooShort);
    const uint8_t format = r.U8();
    const uint8_t continuation = r.U8();
    ch.Format = format;
    // Continuation 0 starts a character with its descriptor. Any other value carries raster data
    // directly after the first two bytes.
    if (continuation == 0) {
        if (format != 4) {
            throw ErwException("Unknown char description format " + std::to_string(format));
        }
        // The whole descriptor is read before the character changes.
        TByteReader d(r.Bytes(14), &DownloadTooShort);
        ch.DescriptorSize = d.U8();
        ch.Class = d.U8();
        ch.Orientation = d.U8();
        ch.Reserved = d.U8();
        ch.LeftOffset = d.I16BE();
        ch.TopOffset = d.I16BE();
        ch.Width = d.U16BE();
        ch.Height = d.U16BE();
        ch.DeltaX = d.I16BE();
        // The raster data follows the descriptor, whose size the descriptor gives.
        r.Seek(std::min<size_t>(size_t{ch.DescriptorSize} + 2, data.size()));
    }
    const std::span<const uint8_t> raster = r.Bytes(r.Remaining());
    // A character already converted takes new raster data as downloaded again.
    ch.GlyphPrepared = false;
    // Continuation blocks append to the raster data that earlier blocks downloaded.
    ch.Bitmap.insert(ch.Bitmap.end(), raster.begin(), raster.end());
}

const TrwSoftFonts& BuiltInSoftFonts()
{
    static TrwSoftFonts* s_fonts = nullptr; // guarded by ProcessLock()
    // After its first call, each thread reads its own pointer and skips the process lock.
    thread_local const TrwSoftFonts* t_fonts = nullptr;
    if (t_fonts != nullptr) {
        return *t_fonts;
    }
    std::lock_guard lock(ProcessLock());
    if (s_fonts == nullptr) {
        // The collection is built once, under the lock, by running every built-in resource through
        // one canvas.
        TrwPCLCanvas canvas;
        for (const TrwBuiltInSoftFont& resource : BuiltInSoftFontResources()) {
            canvas.Run(resource.Bytes);
        }
        // Freed at exit with the static below.
        static TrwSoftFonts fonts;
        // Assign makes private copies, so the returned fonts do not depend on the canvas, which is
        // destroyed at the end of this block.
        fonts.Assign(canvas.SoftFonts());
        s_fonts = &fonts;
    }
    t_fonts = s_fonts;
    return *t_fonts;
}

} // namespace dav
