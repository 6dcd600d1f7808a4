#pragma once

// The text layout of text placements. Text is measured at a fixed reference scale (600 dots per
// inch for 96 page units per inch) and the measured advances are converted to the target scale
// with the rounding error carried from character to character, so that a text breaks into the
// same lines and keeps its characters within one device pixel of their reference positions on
// every surface and at every zoom. Digit nets spread one character per cell over a row of boxes,
// as on pre-printed forms.

#include "QvClasses/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

class IDrawingSurface;
class TrwFont;

// Device pixels per page unit at which text is measured.
inline constexpr double kReferenceScale = 6.25;

struct TrwTextDrawRequest
{
    // Device pixels per page unit, used for both axes.
    double Scale = 1.0;
    // The target; null measures and draws on a scratch surface.
    IDrawingSurface* Canvas = nullptr;
    // 8-bit text in the font's character set.
    std::string Text;
    const TrwFont* Font = nullptr;
    // Background; clNone draws none.
    TColor Color = clNone;
    // The digit-net lines joined with CR LF; empty for ordinary text.
    std::string DigitNet;
    bool WordWrap = false;
    int32_t Alignment = 0; // 0 left, 1 right, 2 center
    int32_t Layout = 0;    // 0 top, 1 center, 2 bottom
    // Placement rectangle in page units.
    TRect Rect;
    // Output: the line step in device pixels.
    int32_t LineHeight = 0;
};

// Draws the text of a request; raises EConvertError for a digit-net line whose count or width is
// not a decimal integer.
void DrawLayoutText(TrwTextDrawRequest& request);

// One cell row of a digit net.
struct TrwDigitNetLine
{
    char Kind = 0; // 'C' cells, 'S' spaces
    int32_t Count = 0;
    int32_t Width = 0; // page units per cell or space
};

// The lines of a digit net separated by CR (lines of another kind are left out).
std::vector<TrwDigitNetLine> ParseDigitNet(std::u16string_view lines);

// Where the characters of a digit-net text go: character Index (from 0) centred in the device
// columns Left to Right.
struct TrwDigitNetCell
{
    size_t Index = 0;
    int32_t Left = 0;
    int32_t Right = 0;
};

struct TrwDigitNetPlan
{
    std::vector<TrwDigitNetCell> Cells;
    // Loop steps the plan took. Counts and widths come from the archive and may be two billion:
    // runs of cells and spaces that hold no character are passed in one step, so the work is
    // bounded by the sizes of the text and of the net, never by the counts.
    int64_t Steps = 0;
};

// The cells of a text of length characters in net at scale, from device column left; cells
// from right on are not drawn. alignment: 0 left, 1 right, 2 centre.
TrwDigitNetPlan PlanDigitNet(
        const std::vector<TrwDigitNetLine>& net,
        int64_t length,
        int32_t alignment,
        double scale,
        int32_t left,
        int32_t right);

// Breaks text (paragraphs separated by CR) into lines no wider than width at the canvas's
// current font, each break after a space that stays at the line's end; a word longer than the
// width stays whole on its own line. Answers the lines joined with CR.
std::u16string WrapText(IDrawingSurface& canvas, std::u16string_view text, int32_t width);

// Advances measured at the reference scale converted to scale, the fractional parts carried to
// the next character and the last one rounded.
std::vector<int32_t> ScaleAdvances(const std::vector<int32_t>& reference, double scale);

// The characters of a text as the layout draws them: the 8-bit text in the font's character set.
std::u16string LayoutCharacters(std::string_view text, const TrwFont& font);

// Where the layout draws one character.
struct TrwTextCharBox
{
    // Index of the character in LayoutCharacters of the request's text (a CR LF there is two).
    size_t Index = 0;
    char16_t Char = 0;
    // The line it is drawn on, from 0; a digit net is one line.
    int32_t Line = 0;
    // Device pixels at the request's scale: across, the character's advance (a digit net's cell);
    // down, the line step from the line's top. Not clipped.
    TRect Box;
    // False for a line below the rectangle, which is not drawn at all.
    bool Drawn = true;

    // Whether any of the character can be seen.
    bool Visible(const TRect& clip) const { return Drawn && Box.Intersects(clip); }
};

struct TrwTextGeometry
{
    // The device rectangle the characters are clipped to.
    TRect Clip;
    int32_t LineHeight = 0;
    // In drawing order: line by line, left to right.
    std::vector<TrwTextCharBox> Chars;
};

// The characters of a request where DrawLayoutText puts them, measured on a scratch surface
// (request.Canvas is not used and nothing is drawn). Empty lines, and lines the font cannot
// measure, have no characters here as they have none on the page. Raises as DrawLayoutText does.
TrwTextGeometry LayoutTextGeometry(const TrwTextDrawRequest& request);

} // namespace dav
