// Text of TrwPCLCanvas: runs drawn glyph by glyph from a soft font, or with a system font built
// from the PCL font selection when no soft font serves.

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/pcl/TrwPCLCanvas.h"

#include <algorithm>
#include <array>

namespace dav {

namespace {

// Font weights by stroke weight index (PCL stroke weight + 7).
constexpr std::array<int32_t, 15> kWeights{
        0, 100, 200, 200, 300, 400, 400, 500, 600, 600, 700, 800, 800, 900, 900};

} // namespace

// Text goes to a system font once one has been built. Otherwise the font is looked up by m_font,
// first among the downloaded soft fonts and then among the built-in ones. The found font is kept
// in m_softFont, so later runs skip the lookup while it is set.
void TrwPCLCanvas::DrawText(const std::string& run)
{
    m_fontsOnly = false;
    if (m_systemFont) {
        DrawSystemText(run);
        return;
    }
    if (!m_softFont) {
        m_softFont = m_softFonts.FindFont(m_font);
        if (!m_softFont) {
            m_softFont = BuiltInSoftFonts().FindFont(m_font);
        }
    }
    if (m_softFont) {
        DrawSoftText(run);
    } else {
        DrawSystemText(run);
    }
}

// The font spec is built from the PCL selection on the first call and kept in m_systemFont, so
// later selection changes do not reach it while it is set.
void TrwPCLCanvas::DrawSystemText(const std::string& run)
{
    if (m_target == nullptr) {
        return; // nothing to measure the text with
    }
    if (!m_systemFont) {
        TFontSpec fontSpec;
        fontSpec.Face = m_font.Typeface;
        // The height in points becomes pixels: 12 points at 96 dpi gives 16, which is stored as
        // -16.
        fontSpec.Height = -ClampRound(m_font.Height / 72.0 * m_resolution);
        if (m_font.Spacing == 0) {
            // The pitch in characters per inch becomes a character width: 10 at 96 dpi gives 9.6,
            // rounded to 10.
            fontSpec.Width = ClampRound(m_resolution / m_font.Pitch);
            fontSpec.Pitch = TFontPitchRequest::fprFixed;
        } else {
            fontSpec.Width = 0;
            fontSpec.Pitch = TFontPitchRequest::fprVariable;
        }
        // Each step of print direction adds 900, so direction 1 gives 900.
        fontSpec.Escapement = m_printDirection * 900;
        fontSpec.Orientation = fontSpec.Escapement;
        // Stroke weights beyond -7..7 take the weight of the nearest end of the table.
        const int weightIndex = std::clamp<int>(static_cast<int8_t>(m_font.StrokeWeight), 0, 14);
        // An index of 7 gives 500, and indexes 5 and 6 both give 400.
        fontSpec.Weight = kWeights[static_cast<size_t>(weightIndex)];
        fontSpec.Italic = m_font.Style == 2;
        fontSpec.Underline = false;
        fontSpec.StrikeOut = false;
        fontSpec.Charset = 0; // ANSI
        m_systemFont = fontSpec;
    }
    m_target->SetFont(*m_systemFont);
    const TTextMetrics metrics = m_target->GetTextMetrics();
    TPoint offset;
    // Moves the text origin from the cursor by the ascent, turned with the print direction.
    // Direction 0 also takes back half the internal leading.
    switch (m_printDirection) {
    case 1:
        offset = {-metrics.Ascent, 0};
        break;
    case 2:
        offset = {0, -metrics.Ascent};
        break;
    case 3:
        offset = {metrics.Ascent, 0};
        break;
    default:
        offset = {0, metrics.InternalLeading / 2 - metrics.Ascent};
        break;
    }
    const std::u16string text = AnsiToUtf16(run);
    const TTextMeasure measure = m_target->MeasureText(text);
    // A measuring run draws nothing but still advances the cursor by the measured width.
    if (!m_measureOnly) {
        m_target->SetBkMode(TBkMode::bkTransparent);
        m_target->SetTextColor(clBlack);
        m_target->SetTextAlign({});
        m_target->TextOut(
                DeviceX(m_cursorX + offset.x),
                DeviceY(m_cursorY + offset.y),
                text,
                measure.Advances);
    }
    const int32_t width = measure.Width;
    // The cursor moves along the print direction: right for 0, up for 1, left for 2, down for 3.
    // 64-bit sums are passed so that MoveTo sees values past the int32 range.
    switch (m_printDirection) {
    case 1:
        MoveTo(m_cursorX, int64_t{m_cursorY} - width);
        break;
    case 2:
        MoveTo(int64_t{m_cursorX} - width, m_cursorY);
        break;
    case 3:
        MoveTo(m_cursorX, int64_t{m_cursorY} + width);
        break;
    default:
        MoveTo(int64_t{m_cursorX} + width, m_cursorY);
        break;
    }
}

// Draws each byte of the run as a bitmap glyph, with metrics scaled from 300 dpi. A pen point p
// moves from glyph to glyph, and the cursor follows p's displacement from where it started. When
// measuring, p starts at a fixed origin and a box collects every glyph rectangle.
void TrwPCLCanvas::DrawSoftText(const std::string& run)
{
    TrwSoftFont& font = *m_softFont;
    if (font.HasUnpreparedGlyphs()) {
        // Characters downloaded before font control made the font permanent, or after it, are
        // still as downloaded and must be converted before they can be drawn.
        m_softFonts.PrepareGlyphs(font);
    }
    // At 96 dpi the scale is 96 / 300 = 0.32.
    const double s = m_resolution / 300.0;
    const int32_t fixedAdvance =
            font.Spacing() == 0 ? Round(font.Pitch() * m_resolution / 1200.0) : 0;
    const bool proportional = font.Spacing() != 0;
    const uint8_t orientation = font.Orientation();
    const int32_t cellWidth = Round(font.CellWidth() * s);
    const int32_t cellHeight = Round(font.CellHeight() * s);

    TPoint p;
    TRect box;
    if (m_measureOnly) {
        p = {10000, 10000};
        // The measuring origin is moved by one cell height for orientations 0 and 2, or one cell
        // width for 1 and 3, and the box starts as that span.
        if (orientation == 0 || orientation == 2) {
            p.y += cellHeight;
        } else if (orientation == 1 || orientation == 3) {
            p.x += cellWidth;
        }
        box = {10000, 10000, p.x, p.y};
    } else {
        p = {DeviceX(m_cursorX), DeviceY(m_cursorY)};
    }
    const TPoint origin = p;
    const TPoint startCursor{m_cursorX, m_cursorY};

    for (const char c : run) {
        const TrwSoftChar* ch = font.FindChar(static_cast<uint8_t>(c));
        TRect rect;
        // A glyph whose orientation differs from the font's is handled like a missing character.
        if (ch != nullptr && ch->Orientation == orientation) {
            const int32_t lo = Round(ch->LeftOffset * s);
            const int32_t to = Round(ch->TopOffset * s);
            // At scale 1 with p = (0, 100), left offset 3, top offset 20 and a 10 by 20 glyph, the
            // rectangle is (3, 80, 13, 100).
            if (orientation == 0) {
                rect = {p.x + lo,
                        p.y - to,
                        Round(ch->Width * s + p.x + lo),
                        Round(ch->Height * s + p.y) - to};
            } else if (orientation == 1) {
                rect = {p.x + lo,
                        p.y - to,
                        Round(ch->Width * s + p.x),
                        Round(ch->Height * s + p.y - to)};
            } else {
                throw ErwException("PCL Soft Font: Not implemented branch");
            }
            // Only glyphs that have a prepared bitmap and a positive size are drawn. Their
            // rectangle still moves the pen and grows the box.
            if (Drawing() && ch->Width > 0 && ch->Height > 0 && ch->GlyphPrepared
                && !ch->Bitmap.empty()) {
                TMonoBitmap glyph;
                glyph.Width = ch->Width;
                glyph.Height = ch->Height;
                glyph.RowBytes = ch->RowBytes();
                glyph.Bits = ch->Bitmap;
                glyph.Colors = {clBlack, clWhite};
                m_target->DrawMonoBitmap(rect, glyph, clWhite);
            }
            if (orientation == 0) {
                if (proportional && ch->DeltaX != 0) {
                    // The scaled quarter of DeltaX is the advance: 80 at scale 1 moves 20 pixels.
                    p.x += Round(ch->DeltaX / 4.0 * s);
                } else {
                    p.x = rect.Right;
                }
                if (fixedAdvance > 0) {
                    // With fixed pitch, the glyph's own width is swapped for the fixed advance.
                    p.x += fixedAdvance - Round(ch->Width * s);
                }
            } else {
                if (proportional && ch->DeltaX != 0) {
                    p.y -= Round(ch->DeltaX / 4.0 * s);
                } else {
                    p.y = rect.Top;
                }
                if (fixedAdvance > 0) {
                    p.y += fixedAdvance - Round(ch->Height * s);
                }
            }
        } else {
            // A missing character takes a full empty cell. In orientation 0 it advances the pen,
            // and in orientation 1 it leaves the pen where it is.
            rect = {p.x,
                    p.y,
                    Round(font.CellWidth() * s + p.x),
                    Round(font.CellHeight() * s + p.y)};
            if (orientation == 0) {
                p.x = rect.Right;
            } else if (orientation != 1) {
                throw ErwException("PCL Soft Font: Not implemented branch");
            }
        }
        if (m_measureOnly) {
            box.Left = std::min({box.Left, rect.Left, rect.Right});
            box.Right = std::max({box.Right, rect.Left, rect.Right});
            box.Top = std::min({box.Top, rect.Top, rect.Bottom});
            box.Bottom = std::max({box.Bottom, rect.Top, rect.Bottom});
        }
        // Hostile runs of huge advances must not overflow the coordinates.
        p.x = std::clamp<int32_t>(p.x, -4 * kMaxPosition, 4 * kMaxPosition);
        p.y = std::clamp<int32_t>(p.y, -4 * kMaxPosition, 4 * kMaxPosition);
        // Moving by displacement keeps the measuring origin of 10000 from reaching the cursor.
        MoveTo(int64_t{startCursor.x} + (int64_t{p.x} - origin.x),
               int64_t{startCursor.y} + (int64_t{p.y} - origin.y));
    }
    if (m_measureOnly) {
        // After a measuring run, the cursor holds the box's width and height instead of a
        // position.
        m_cursorX = std::abs(box.Right - box.Left);
        m_cursorY = std::abs(box.Bottom - box.Top);
    }
}

} // namespace dav
