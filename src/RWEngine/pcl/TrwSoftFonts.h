#pragma once

// PCL 5 bitmap soft fonts: the fonts a PCL stream downloads (bitmap font header, format 0, and
// LaserJet character descriptors, format 4, classes 1 and 2), the font management commands that
// apply to them, and selection by attributes.
//
// Multi-byte header and descriptor fields arrive big-endian. A font's character bitmaps are kept
// as downloaded until PrepareGlyphs converts them into the drawable form: one bit per dot, 0 for
// ink, rows padded to whole 16-bit words.

#include "RWEngine/pcl/TrwFontRec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dav {

class TrwSoftChar
{
public:
    uint8_t DescriptorSize = 0;
    uint8_t Class = 0;       // 1 uncompressed bitmap, 2 compressed bitmap
    uint8_t Orientation = 0; // 0 portrait, 1 landscape
    uint8_t Reserved = 0;
    int16_t LeftOffset = 0; // dots from the reference point to the bitmap's left edge
    int16_t TopOffset = 0;  // dots from the reference point up to the bitmap's top edge
    uint16_t Width = 0;     // dots
    uint16_t Height = 0;    // dots
    int16_t DeltaX = 0;     // advance in quarter-dots
    int16_t Code = 0;
    uint8_t Format = 0;
    // As downloaded until the character is prepared, then the drawable form.
    std::vector<uint8_t> Bitmap;
    // Bitmap holds the drawable form (height rows of RowBytes()).
    bool GlyphPrepared = false;

    // Bytes per row of the downloaded form: ceil(width / 8).
    int32_t DownloadRowBytes() const { return (Width + 7) / 8; }

    // Bytes per row of the drawable form: the download rows padded to whole 16-bit words.
    int32_t RowBytes() const { return (DownloadRowBytes() + 1) / 2 * 2; }

    // Converts Bitmap into the drawable form; raises "Unknown char class N" for a class other
    // than 1 or 2.
    void Prepare();

    // Size of the drawable form.
    int64_t DrawableBytes() const { return int64_t{RowBytes()} * Height; }

    // The largest drawable form: 2896 x 2896 dots, a character of about 700 points at 300 dots
    // per inch.
    static constexpr int64_t kMaxDrawableBytes = 1024 * 1024;
};

class TrwSoftFont
{
public:
    static constexpr size_t kHeaderSize = 64;

    bool Prepared = false;
    bool Permanent = false;
    // Read-only: the font belongs to a cached download and is shared by every collection that
    // took it; a collection copies it before changing it.
    bool Shared = false;
    int16_t FontID = 0;
    // The 64-byte font header as downloaded (big-endian fields).
    std::array<uint8_t, kHeaderSize> Header{};
    // Bytes that followed the header inside the same download.
    std::string ExtraText;

    // The first character with that code, or nullptr.
    TrwSoftChar* FindChar(int code);
    const TrwSoftChar* FindChar(int code) const;
    // Appends an empty character with that code.
    TrwSoftChar& AddChar(int16_t code);

    void ReserveChars(size_t count) { m_chars.reserve(count); }

    std::span<TrwSoftChar> Characters() { return m_chars; }

    std::span<const TrwSoftChar> Characters() const { return m_chars; }

    // Header fields.
    uint16_t DescriptorSize() const { return Be16(0); }

    uint16_t BaselinePosition() const { return Be16(6); }

    uint16_t CellWidth() const { return Be16(8); }

    uint16_t CellHeight() const { return Be16(10); }

    uint8_t Orientation() const { return Header[12]; }

    uint8_t Spacing() const { return Header[13]; }

    uint16_t SymbolSet() const { return Be16(14); }

    uint16_t Pitch() const { return Be16(16); } // quarter-dots

    uint16_t Height() const { return Be16(18); } // quarter-dots

    uint16_t XHeight() const { return Be16(20); }

    int Style() const { return Header[4] * 256 + Header[23]; }

    int8_t StrokeWeight() const { return static_cast<int8_t>(Header[24]); }

    int Typeface() const { return Header[26] * 256 + Header[25]; }

    uint16_t TextHeight() const { return Be16(32); }

    uint16_t TextWidth() const { return Be16(34); }

    uint16_t FirstCode() const { return Be16(36); }

    uint16_t LastCode() const { return Be16(38); }

    uint16_t CapHeight() const { return Be16(42); }

    // Some character still holds its downloaded form.
    bool HasUnpreparedGlyphs() const;

private:
    uint16_t Be16(size_t offset) const
    {
        return static_cast<uint16_t>(Header[offset] << 8 | Header[offset + 1]);
    }

    std::vector<TrwSoftChar> m_chars;
    // Index into m_chars of the first character of each code 0..255, -1 when there is none.
    std::array<int32_t, 256> m_byCode = MakeEmptyIndex();

    static std::array<int32_t, 256> MakeEmptyIndex();
};

using TrwSoftFontPtr = std::shared_ptr<TrwSoftFont>;

class TrwSoftFonts
{
public:
    TrwSoftFonts() = default;

    TrwSoftFonts(const TrwSoftFonts& other) { Assign(other); }

    TrwSoftFonts& operator=(const TrwSoftFonts& other)
    {
        if (this != &other) {
            Assign(other);
        }
        return *this;
    }

    // The font most recently created by a header download; nullptr when there is none (or it
    // was deleted since).
    TrwSoftFontPtr CurrentFont;

    size_t Count() const { return m_fonts.size(); }

    const TrwSoftFontPtr& operator[](size_t index) const { return m_fonts[index]; }

    TrwSoftFontPtr FindByID(int16_t id) const;
    // The font chosen by attributes, or nullptr.
    TrwSoftFontPtr FindFont(const TrwFontRec& font) const;
    // Removes every font, or with temporaryOnly the fonts that are not permanent.
    void DeleteFonts(bool temporaryOnly);
    void DeleteFont(int16_t id);
    void SetPermanent(int16_t id, bool permanent);
    // Converts the characters of a font of this collection that still hold their downloaded
    // form. A few bytes of a compressed or short download can claim huge glyphs: raises "Soft
    // font character too large" for a character beyond TrwSoftChar::kMaxDrawableBytes and "Soft
    // fonts too large" when the drawable forms of the collection would pass kMaxGlyphBytes.
    void PrepareGlyphs(TrwSoftFont& font);
    // Appends a new empty font with that ID and makes it the current font.
    TrwSoftFont& AddFont(int16_t id);
    // Deep copy; the copies start unprepared.
    void Assign(const TrwSoftFonts& other);
    // Takes the fonts of a collection whose fonts are all Shared without copying them.
    void Share(const TrwSoftFonts& cached);
    // Replaces every shared font of the collection by a private copy, so that it can change;
    // answers what `font` became (`font` itself when it was not replaced).
    TrwSoftFontPtr Unshare(const TrwSoftFontPtr& font);
    // Marks every font Shared: the collection is about to be cached and must not change again.
    void Freeze();

    // Font header download (ESC ) s # W): replaces the font with that ID by a new current font
    // holding the header. Raises "Unknown font format N" when the descriptor size is not 64.
    void DownloadHeader(int16_t id, std::span<const uint8_t> data);
    // Character code (ESC * c # E): selects the character with that code in the current font,
    // appending it when new, and empties its bitmap. Ignored without a current font.
    void SetCharCode(int16_t code);
    // Character download (ESC ( s # W) into the selected character: a format 4 descriptor and its
    // raster data, or with the continuation flag more raster data. Raises "Unknown char
    // description format N" for another format. Ignored without a selected character.
    void DownloadChar(std::span<const uint8_t> data);

    // Drawable glyph bytes a collection may hold: far more than any real fonts need (256
    // glyphs of 500 x 500 dots take 8 MB).
    static constexpr int64_t kMaxGlyphBytes = 64 * 1024 * 1024;

private:
    std::vector<TrwSoftFontPtr> m_fonts;
    // Index of the character that downloads go to in CurrentFont, -1 for none.
    int32_t m_currentChar = -1;
};

// The process-wide collection of built-in fonts, loaded on first use under the process lock and
// read without locking afterwards.
const TrwSoftFonts& BuiltInSoftFonts();

} // namespace dav
