#include "RWEngine/pcl/TrwSoftFonts.h"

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
    while (y < height && pos < data.size()) {
        const int repeat = data[pos++];
        std::fill(row.begin(), row.end(), 0);
        int32_t x = 0;
        bool ink = false;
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
        for (int r = 0; r <= repeat && y < height; ++r, ++y) {
            std::copy(row.begin(), row.end(), out.begin() + static_cast<ptrdiff_t>(y) * rowBytes);
        }
    }
    return out;
}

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
    GlyphPrepared = true;
    if (Bitmap.empty()) {
        return;
    }
    const int32_t b = DownloadRowBytes();
    const int64_t size = static_cast<int64_t>(RowBytes()) * Height;
    if (Class != 1 && Class != 2) {
        GlyphPrepared = false;
        throw ErwException("Unknown char class " + std::to_string(Class));
    }
    if (size > kMaxGlyphBytes) {
        // No real glyph is this large; drawing it would only serve a hostile stream.
        Bitmap.clear();
        Width = 0;
        Height = 0;
        return;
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
        keep([&](const TrwSoftFont& f) { return f.StrokeWeight() + 7 == request.StrokeWeight; });
    }
    if (candidates.size() > 1) {
        keep([&](const TrwSoftFont& f) {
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
    for (const TrwSoftFontPtr& font : m_fonts) {
        if (font.get() == candidates.front()) {
            return font;
        }
    }
    return nullptr;
}

void TrwSoftFonts::DeleteFonts(bool temporaryOnly)
{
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
    m_fonts = cached.m_fonts;
    CurrentFont = cached.CurrentFont;
    m_currentChar = cached.m_currentChar;
}

TrwSoftFontPtr TrwSoftFonts::Unshare(const TrwSoftFontPtr& font)
{
    TrwSoftFontPtr result = font;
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
    DeleteFont(id);
    const int size = data.size() >= 2 ? data[0] << 8 | data[1] : data.empty() ? 0 : data[0] << 8;
    if (size != static_cast<int>(TrwSoftFont::kHeaderSize)) {
        CurrentFont = nullptr;
        m_currentChar = -1;
        throw ErwException("Unknown font format " + std::to_string(size));
    }
    TrwSoftFont& font = AddFont(id);
    const size_t headerBytes = std::min(data.size(), TrwSoftFont::kHeaderSize);
    std::copy_n(data.begin(), headerBytes, font.Header.begin());
    if (font.LastCode() >= font.FirstCode()) {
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
    Unshare(nullptr);
    TrwSoftChar* ch = CurrentFont->FindChar(code);
    if (ch == nullptr) {
        ch = &CurrentFont->AddChar(code);
    }
    ch->Bitmap.clear();
    ch->GlyphPrepared = false;
    ch->Code = code;
    m_currentChar = static_cast<int32_t>(ch - CurrentFont->Characters().data());
}

void TrwSoftFonts::DownloadChar(std::span<const uint8_t> data)
{
    if (!CurrentFont || m_currentChar < 0) {
        return;
    }
    Unshare(nullptr);
    TrwSoftChar& ch = CurrentFont->Characters()[static_cast<size_t>(m_currentChar)];
    const auto byte = [&data](size_t i) -> uint8_t {
        return i < data.size() ? data[i] : 0;
    };
    const auto be16 = [&byte](size_t i) {
        return static_cast<uint16_t>(byte(i) << 8 | byte(i + 1));
    };
    ch.Format = byte(0);
    const uint8_t continuation = byte(1);
    size_t rasterStart = 2;
    if (continuation == 0) {
        if (ch.Format != 4) {
            throw ErwException("Unknown char description format " + std::to_string(ch.Format));
        }
        ch.DescriptorSize = byte(2);
        ch.Class = byte(3);
        ch.Orientation = byte(4);
        ch.Reserved = byte(5);
        ch.LeftOffset = static_cast<int16_t>(be16(6));
        ch.TopOffset = static_cast<int16_t>(be16(8));
        ch.Width = be16(10);
        ch.Height = be16(12);
        ch.DeltaX = static_cast<int16_t>(be16(14));
        rasterStart = static_cast<size_t>(ch.DescriptorSize) + 2;
    }
    // A character already converted takes new raster data as downloaded again.
    ch.GlyphPrepared = false;
    if (rasterStart < data.size()) {
        ch.Bitmap.insert(
                ch.Bitmap.end(), data.begin() + static_cast<ptrdiff_t>(rasterStart), data.end());
    }
}

const TrwSoftFonts& BuiltInSoftFonts()
{
    static TrwSoftFonts* s_fonts = nullptr; // guarded by ProcessLock()
    thread_local const TrwSoftFonts* t_fonts = nullptr;
    if (t_fonts != nullptr) {
        return *t_fonts;
    }
    std::lock_guard lock(ProcessLock());
    if (s_fonts == nullptr) {
        TrwPCLCanvas canvas;
        for (const TrwBuiltInSoftFont& resource : BuiltInSoftFontResources()) {
            canvas.Run(resource.Bytes);
        }
        // Freed at exit with the static below.
        static TrwSoftFonts fonts;
        fonts.Assign(canvas.SoftFonts());
        s_fonts = &fonts;
    }
    t_fonts = s_fonts;
    return *t_fonts;
}

} // namespace dav
