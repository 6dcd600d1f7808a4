// Generates the eight built-in PCL bitmap soft fonts from free outline fonts.
//
// Each output file is a PCL 5 stream that downloads one font: ESC*c#D with the font ID, ESC)s64W
// with the 64-byte bitmap font header (format 0), then for every character ESC*c#E and ESC(s#W
// with a format 4, class 1 character descriptor and its bitmap, and last ESC*c5F (make the font
// permanent). Glyphs are rasterised by FreeType at 300 dots per inch in monochrome.
//
// usage: dav_softfont_generator OUTPUT_FOLDER [FONT_FOLDER]
// The font folder defaults to /usr/share/fonts/truetype (Debian's fonts-liberation2,
// fonts-dejavu-core and fonts-ocr-a).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class TGlyphSource
{
    Text,     // proportional text face, em size from the header's height
    LineDraw, // box-drawing glyphs stretched to fill the cell
    Ocr,      // fixed-pitch face scaled so its advance equals the pitch
};

struct TFontSpec
{
    const char* Name;
    int FontId;
    TGlyphSource Source;
    const char* FaceFile;
    uint8_t Spacing;     // 0 fixed, 1 proportional
    uint16_t SymbolSet;  // number * 32 + letter - 64
    uint16_t Pitch;      // quarter-dots
    uint16_t Height;     // quarter-dots
    int8_t StrokeWeight; // -7..7
    uint16_t Typeface;
    uint16_t CellWidth;  // dots
    uint16_t CellHeight; // dots
    uint16_t Baseline;   // dots from the cell top
    int FirstCode;
    int LastCode;
};

const TFontSpec kFonts[] = {
        {"NELTX06M",
         85,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Regular.ttf",
         1,
         21,
         24,
         100,
         0,
         4,
         26,
         32,
         24,
         33,
         126},
        {"NELTX08B",
         83,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Bold.ttf",
         1,
         21,
         40,
         131,
         1,
         4,
         32,
         40,
         24,
         33,
         126},
        {"NELTX08M",
         84,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Regular.ttf",
         1,
         21,
         40,
         131,
         0,
         4,
         31,
         40,
         24,
         33,
         126},
        {"NELTX10B",
         82,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Bold.ttf",
         1,
         21,
         60,
         168,
         1,
         4,
         39,
         48,
         32,
         33,
         126},
        {"NELTX12B",
         81,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Bold.ttf",
         1,
         21,
         72,
         200,
         1,
         4,
         47,
         56,
         40,
         33,
         126},
        {"NELTX14B",
         80,
         TGlyphSource::Text,
         "liberation2/LiberationSans-Bold.ttf",
         1,
         21,
         92,
         231,
         1,
         4,
         54,
         64,
         48,
         33,
         126},
        {"NELTXLIN",
         86,
         TGlyphSource::LineDraw,
         "dejavu/DejaVuSansMono.ttf",
         0,
         2,
         120,
         200,
         1,
         0,
         30,
         56,
         40,
         33,
         126},
        {"NELTXOCR",
         91,
         TGlyphSource::Ocr,
         "ocr-a/OCRA.ttf",
         0,
         15,
         120,
         200,
         0,
         0,
         22,
         56,
         40,
         33,
         127},
};

// The line-drawing set: codes 33..126 except 104, in order, each drawn from this box-drawing or
// block element of the outline font.
const char32_t kLineDrawGlyphs[] = {
        // single
        U'─',
        U'│',
        U'┌',
        U'┐',
        U'└',
        U'┘',
        U'├',
        U'┤',
        U'┬',
        U'┴',
        U'┼',
        // double
        U'═',
        U'║',
        U'╔',
        U'╗',
        U'╚',
        U'╝',
        U'╠',
        U'╣',
        U'╦',
        U'╩',
        U'╬',
        // single and double mixed
        U'╒',
        U'╓',
        U'╕',
        U'╖',
        U'╘',
        U'╙',
        U'╛',
        U'╜',
        U'╞',
        U'╟',
        U'╡',
        U'╢',
        U'╤',
        U'╥',
        U'╧',
        U'╨',
        U'╪',
        U'╫',
        // heavy
        U'━',
        U'┃',
        U'┏',
        U'┓',
        U'┗',
        U'┛',
        U'┣',
        U'┫',
        U'┳',
        U'┻',
        U'╋',
        // half lines
        U'╴',
        U'╵',
        U'╶',
        U'╷',
        U'╸',
        U'╹',
        U'╺',
        U'╻',
        // blocks and shades
        U'█',
        U'▀',
        U'▄',
        U'▌',
        U'▐',
        U'░',
        U'▒',
        U'▓',
        // rounded corners and diagonals
        U'╭',
        U'╮',
        U'╯',
        U'╰',
        U'╱',
        U'╲',
        U'╳',
        // dashed
        U'┄',
        U'┆',
        U'┈',
        U'┊',
        U'╌',
        U'╎',
        // light and heavy mixed
        U'┍',
        U'┎',
        U'┑',
        U'┒',
        U'┕',
        U'┖',
        U'┙',
        U'┚',
        U'┝',
        U'┠',
        U'┥',
        U'┨',
        U'┿'};

static_assert(std::size(kLineDrawGlyphs) == 93);

struct TGlyph
{
    int Code = 0;
    int16_t Left = 0;
    int16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    int16_t DeltaX = 0; // quarter-dots
    std::vector<uint8_t> Bits;
};

void Check(FT_Error error, const char* what)
{
    if (error != 0) {
        throw std::runtime_error(std::string("FreeType: ") + what + " failed");
    }
}

void PutBE16(std::string& out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// Copies FreeType's monochrome bitmap, cropped to the columns [x0, x1) and rows [y0, y1) of it.
TGlyph Crop(const FT_Bitmap& bitmap, int left, int top, int x0, int y0, int x1, int y1)
{
    TGlyph glyph;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int>(bitmap.width));
    y1 = std::min(y1, static_cast<int>(bitmap.rows));
    if (x1 <= x0 || y1 <= y0) {
        glyph.Left = static_cast<int16_t>(left);
        glyph.Top = static_cast<int16_t>(top);
        glyph.Width = 1;
        glyph.Height = 1;
        glyph.Bits.assign(1, 0);
        return glyph;
    }
    glyph.Left = static_cast<int16_t>(left + x0);
    glyph.Top = static_cast<int16_t>(top - y0);
    glyph.Width = static_cast<uint16_t>(x1 - x0);
    glyph.Height = static_cast<uint16_t>(y1 - y0);
    const int rowBytes = (glyph.Width + 7) / 8;
    glyph.Bits.assign(static_cast<size_t>(rowBytes) * glyph.Height, 0);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = x0; x < x1; ++x) {
            if (src[x / 8] & (0x80 >> (x % 8))) {
                const int dx = x - x0;
                glyph.Bits[static_cast<size_t>((y - y0) * rowBytes + dx / 8)] |=
                        static_cast<uint8_t>(0x80 >> (dx % 8));
            }
        }
    }
    return glyph;
}

// Trims empty rows and columns so the bitmap is the glyph's ink box.
TGlyph RenderInkBox(FT_Face face, int left, int top)
{
    const FT_Bitmap& bm = face->glyph->bitmap;
    int x0 = static_cast<int>(bm.width), x1 = 0, y0 = static_cast<int>(bm.rows), y1 = 0;
    for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
        for (int x = 0; x < static_cast<int>(bm.width); ++x) {
            if (bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x / 8] & (0x80 >> (x % 8))) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
        }
    }
    return Crop(bm, left, top, x0, y0, x1, y1);
}

std::vector<TGlyph> RenderGlyphs(
        FT_Library library, const TFontSpec& fontSpec, const std::string& fontFolder)
{
    FT_Face face = nullptr;
    Check(FT_New_Face(library, (fontFolder + "/" + fontSpec.FaceFile).c_str(), 0, &face),
          fontSpec.FaceFile);
    std::vector<TGlyph> glyphs;
    const double emDots = fontSpec.Height / 4.0;
    if (fontSpec.Source == TGlyphSource::Text) {
        Check(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::lround(emDots))), "size");
    } else if (fontSpec.Source == TGlyphSource::Ocr) {
        const FT_UInt glyphA = FT_Get_Char_Index(face, 'A');
        Check(FT_Load_Glyph(face, glyphA, FT_LOAD_NO_SCALE), "load");
        const double advance = static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
        const double em = fontSpec.Pitch / 4.0 / advance;
        Check(FT_Set_Char_Size(face, 0, std::lround(em * 64), 72, 72), "size");
    } else {
        // Fit the vertical bar of the box-drawing block to the cell height and the advance to the
        // cell width, baseline at the cell's baseline, so neighbouring glyphs join.
        const FT_UInt bar = FT_Get_Char_Index(face, U'│');
        Check(FT_Load_Glyph(face, bar, FT_LOAD_NO_SCALE), "load");
        FT_Glyph_Metrics m = face->glyph->metrics;
        const double units = face->units_per_EM;
        const double scaleY = fontSpec.CellHeight / static_cast<double>(m.height);
        const double scaleX = fontSpec.CellWidth / static_cast<double>(face->glyph->advance.x);
        Check(FT_Set_Char_Size(
                      face,
                      std::lround(scaleX * units * 64),
                      std::lround(scaleY * units * 64),
                      72,
                      72),
              "size");
        const double below = fontSpec.CellHeight - fontSpec.Baseline;
        const double barBottom = (m.horiBearingY - m.height) * scaleY; // negative
        FT_Vector delta{0, std::lround((-below - barBottom) * 64)};
        FT_Set_Transform(face, nullptr, &delta);
    }
    for (int code = fontSpec.FirstCode; code <= fontSpec.LastCode; ++code) {
        char32_t ch = static_cast<char32_t>(code);
        if (fontSpec.Source == TGlyphSource::LineDraw) {
            if (code == 104) {
                continue;
            }
            ch = kLineDrawGlyphs[code - 33 - (code > 104 ? 1 : 0)];
        }
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        if (index == 0) {
            throw std::runtime_error(
                    std::string(fontSpec.Name) + ": no glyph for code " + std::to_string(code));
        }
        Check(FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO), "load");
        Check(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), "render");
        const FT_GlyphSlot slot = face->glyph;
        TGlyph glyph;
        if (fontSpec.Source == TGlyphSource::LineDraw) {
            // Keep exactly the cell: columns 0..width, rows from baseline-top to below.
            const int x0 = -slot->bitmap_left;
            const int y0 = slot->bitmap_top - fontSpec.Baseline;
            glyph =
                    Crop(slot->bitmap,
                         slot->bitmap_left,
                         slot->bitmap_top,
                         x0,
                         y0,
                         x0 + fontSpec.CellWidth,
                         y0 + fontSpec.CellHeight);
        } else {
            glyph = RenderInkBox(face, slot->bitmap_left, slot->bitmap_top);
        }
        glyph.Code = code;
        glyph.DeltaX = static_cast<int16_t>(
                fontSpec.Spacing == 0 ? fontSpec.Pitch : (slot->advance.x + 8) / 16);
        glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    return glyphs;
}

std::string Header(const TFontSpec& fontSpec, const std::vector<TGlyph>& glyphs)
{
    int xHeight = 0, capHeight = 0, widthSum = 0;
    for (const TGlyph& g : glyphs) {
        if (g.Code == 'x') {
            xHeight = g.Top * 4;
        }
        if (g.Code == 'H') {
            capHeight = g.Top * 4;
        }
        widthSum += g.DeltaX;
    }
    std::string h;
    PutBE16(h, 64);                                   // 0 descriptor size
    h += '\0';                                        // 2 format: bitmap
    h += '\0';                                        // 3 font type: 7-bit
    h += '\0';                                        // 4 style MSB
    h += '\0';                                        // 5 reserved
    PutBE16(h, fontSpec.Baseline);                    // 6 baseline position
    PutBE16(h, fontSpec.CellWidth);                   // 8 cell width
    PutBE16(h, fontSpec.CellHeight);                  // 10 cell height
    h += '\0';                                        // 12 orientation: portrait
    h += static_cast<char>(fontSpec.Spacing);         // 13 spacing
    PutBE16(h, fontSpec.SymbolSet);                   // 14 symbol set
    PutBE16(h, fontSpec.Pitch);                       // 16 pitch
    PutBE16(h, fontSpec.Height);                      // 18 height
    PutBE16(h, xHeight);                              // 20 x-height
    h += '\0';                                        // 22 width type
    h += '\0';                                        // 23 style LSB
    h += static_cast<char>(fontSpec.StrokeWeight);    // 24 stroke weight
    h += static_cast<char>(fontSpec.Typeface & 0xFF); // 25 typeface LSB
    h += static_cast<char>(fontSpec.Typeface >> 8);   // 26 typeface MSB
    h += '\0';                                        // 27 serif style
    h += '\0';                                        // 28 quality
    h += '\0';                                        // 29 placement
    h += static_cast<char>(-(fontSpec.CellHeight - fontSpec.Baseline) / 3); // 30 underline distance
    h += '\3';                                                              // 31 underline height
    PutBE16(h, fontSpec.CellHeight * 4);                                    // 32 text height
    PutBE16(h, glyphs.empty() ? 0 : widthSum / static_cast<int>(glyphs.size())); // 34 text width
    PutBE16(h, fontSpec.FirstCode);                                              // 36 first code
    PutBE16(h, fontSpec.LastCode);                                               // 38 last code
    h += '\0';             // 40 pitch extended
    h += '\0';             // 41 height extended
    PutBE16(h, capHeight); // 42 cap height
    h.append(4, '\0');     // 44 font number
    std::string name = fontSpec.Name;
    name.resize(16, ' ');
    h += name; // 48 font name
    if (h.size() != 64) {
        throw std::logic_error("header size");
    }
    return h;
}

std::string Download(const TFontSpec& fontSpec, const std::vector<TGlyph>& glyphs)
{
    std::string out = "\033*c" + std::to_string(fontSpec.FontId) + "D";
    out += "\033)s64W" + Header(fontSpec, glyphs);
    for (const TGlyph& g : glyphs) {
        std::string d;
        d += '\4';  // format 4
        d += '\0';  // no continuation
        d += '\16'; // descriptor size 14
        d += '\1';  // class 1: uncompressed
        d += '\0';  // portrait
        d += '\0';  // reserved
        PutBE16(d, g.Left);
        PutBE16(d, g.Top);
        PutBE16(d, g.Width);
        PutBE16(d, g.Height);
        PutBE16(d, g.DeltaX);
        d.append(g.Bits.begin(), g.Bits.end());
        out += "\033*c" + std::to_string(g.Code) + "E";
        out += "\033(s" + std::to_string(d.size()) + "W" + d;
    }
    out += "\033*c5F";
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: dav_softfont_generator OUTPUT_FOLDER [FONT_FOLDER]\n", stderr);
        return 2;
    }
    const std::string outFolder = argv[1];
    const std::string fontFolder = argc > 2 ? argv[2] : "/usr/share/fonts/truetype";
    try {
        FT_Library library = nullptr;
        Check(FT_Init_FreeType(&library), "init");
        for (const TFontSpec& fontSpec : kFonts) {
            const std::string bytes =
                    Download(fontSpec, RenderGlyphs(library, fontSpec, fontFolder));
            const std::string path = outFolder + "/" + fontSpec.Name + ".pcl";
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!file) {
                throw std::runtime_error("cannot write " + path);
            }
        }
        FT_Done_FreeType(library);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dav_softfont_generator: %s\n", e.what());
        return 1;
    }
    return 0;
}
