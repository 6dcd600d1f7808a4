/*
 * Turns each drawing call into one text line: the call's name and arguments, then the pen, brush,
 * font or colours it draws with, read from State(). A transform suffix follows when the transform
 * is not identity. The anonymous helpers format numbers, points, rectangles and colours. Line()
 * appends to m_text, which Text() exposes. Calls that only add to an open path print "path" in
 * place of pen and brush.
 */
#include "platform/gdi/TraceSurface.h"

#include "QvClasses/CodePage.h"
#include "platform/gdi/EmfPlayer.h"

#include <cstdio>

namespace dav::gdi {

namespace {

// Four significant digits with trailing zeros dropped, so transform factors print compactly:
// 0.70710678 gives "0.7071", 2.0 gives "2", 123456 gives "1.235e+05".
std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

std::string Pt(TPoint p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string Rc(const TRect& r)
{
    return "[" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ","
           + std::to_string(r.Right) + "," + std::to_string(r.Bottom) + "]";
}

// clNone prints "none". Other colours go through ColorToRGB first and print as #RRGGBB from the
// 0x00BBGGRR value, so a resolved 0x00FF8000 prints "#0080FF".
std::string Col(TColor c)
{
    if (c == clNone) {
        return "none";
    }
    const TColor rgb = ColorToRGB(c);
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return buf;
}

// The names are indexed by the enum's value, so their order must follow the declaration order of
// TRasterOp.
const char* RopName(TRasterOp rop)
{
    static const char* names[] = {"copy", "and", "or", "xor", "dstinvert", "black", "white"};
    return names[static_cast<int>(rop)];
}

// Indexed by TRegionMode's value in the same way as RopName.
const char* RegionName(TRegionMode mode)
{
    static const char* names[] = {"and", "or", "xor", "diff", "copy"};
    return names[static_cast<int>(mode)];
}

} // namespace

TTraceSurface::TTraceSurface(const TDeviceInfo& device)
    : TSurfaceBase(device)
{}

// Every line except restore and clip.region is written through here, so it ends with the transform
// in effect and the same drawing under two transforms traces differently.
void TTraceSurface::Line(const std::string& text)
{
    m_text += text;
    m_text += XForm();
    m_text += '\n';
}

std::string TTraceSurface::XForm() const
{
    const TXForm& t = State().Transform;
    // Identity adds nothing, so untransformed scenes trace without a suffix.
    if (t.IsIdentity()) {
        return {};
    }
    return " xf(" + Num(t.m11) + "," + Num(t.m12) + "," + Num(t.m21) + "," + Num(t.m22) + ","
           + Num(t.dx) + "," + Num(t.dy) + ")";
}

// Gives colour, integer width, style and mix mode, e.g. " pen(#000000,0,solid,copy)". Both name
// tables follow their enums' order.
std::string TTraceSurface::Pen() const
{
    static const char* styles[] = {
            "solid", "dash", "dot", "dashdot", "dashdotdot", "clear", "inside"};
    static const char* modes[] = {"copy", "mask", "black", "white", "not", "xor", "merge"};
    const TSurfacePen& p = State().Pen;
    return " pen(" + Col(p.Color) + "," + std::to_string(p.Width) + ","
           + styles[static_cast<int>(p.Style)] + "," + modes[static_cast<int>(p.Mode)] + ")";
}

std::string TTraceSurface::Brush() const
{
    static const char* styles[] = {
            "solid",
            "clear",
            "horz",
            "vert",
            "fdiag",
            "bdiag",
            "cross",
            "diagcross",
            "pattern",
            "monopattern"};
    const TSurfaceBrush& b = State().Brush;
    std::string s = " brush(";
    s += styles[static_cast<int>(b.Style)];
    // For a mono pattern, the eight pattern bytes print in hex, followed by the text colour "on"
    // the background colour. The brush colour is left out.
    if (b.Style == TBrushStyle::bsMonoPattern) {
        char bits[24];
        std::snprintf(
                bits,
                sizeof bits,
                "%02X%02X%02X%02X%02X%02X%02X%02X",
                b.Pattern[0],
                b.Pattern[1],
                b.Pattern[2],
                b.Pattern[3],
                b.Pattern[4],
                b.Pattern[5],
                b.Pattern[6],
                b.Pattern[7]);
        return s + "," + bits + "," + Col(State().TextColor) + " on " + Col(State().BkColor) + ")";
    }
    if (b.Style != TBrushStyle::bsClear) {
        s += "," + Col(b.Color);
    }
    // Any style but solid and clear also records the background: its colour in opaque mode,
    // otherwise "transparent". A horizontal hatch in #FF0000 on opaque white gives "
    // brush(horz,#FF0000,bk #FFFFFF)".
    if (b.Style != TBrushStyle::bsSolid && b.Style != TBrushStyle::bsClear) {
        s += State().BkMode == TBkMode::bkOpaque ? ",bk " + Col(State().BkColor) : ",transparent";
    }
    return s + ")";
}

void TTraceSurface::onSave()
{
    Line("save");
}

void TTraceSurface::onRestore(int32_t levels)
{
    // Written without the transform suffix.
    m_text += "restore " + std::to_string(levels) + "\n";
}

void TTraceSurface::onIntersectClipRect(const TRect& rect)
{
    Line("clip.intersect " + Rc(rect));
}

void TTraceSurface::onExcludeClipRect(const TRect& rect)
{
    Line("clip.exclude " + Rc(rect));
}

void TTraceSurface::onSelectClipRegion(std::span<const TRect> deviceRects, TRegionMode mode)
{
    // Lists each rectangle after the combine mode and carries no transform suffix. An empty span
    // leaves just the mode.
    std::string s = "clip.region ";
    s += RegionName(mode);
    for (const TRect& r : deviceRects) {
        s += " " + Rc(r);
    }
    m_text += s + "\n";
}

void TTraceSurface::onSelectClipPath(TRegionMode mode)
{
    Line(std::string("clip.path ") + RegionName(mode));
}

void TTraceSurface::onMoveTo(TPoint)
{
    // The position shows in the calls that use it.
}

void TTraceSurface::onLineTo(TPoint from, TPoint to)
{
    // Inside a path the call only adds geometry, so "path" replaces the pen. The pen appears later
    // on the path.stroke line.
    Line("line " + Pt(from) + " " + Pt(to) + (InPath() ? " path" : Pen()));
}

void TTraceSurface::onRectangle(const TRect& box)
{
    Line("rectangle " + Rc(box) + (InPath() ? " path" : Pen() + Brush()));
}

void TTraceSurface::onRoundRect(const TRect& box, int32_t cornerWidth, int32_t cornerHeight)
{
    Line("roundrect " + Rc(box) + " " + std::to_string(cornerWidth) + ","
         + std::to_string(cornerHeight) + (InPath() ? " path" : Pen() + Brush()));
}

void TTraceSurface::onEllipse(const TRect& box)
{
    Line("ellipse " + Rc(box) + (InPath() ? " path" : Pen() + Brush()));
}

void TTraceSurface::onArc(TArcKind kind, const TRect& box, TPoint start, TPoint end)
{
    static const char* names[] = {"arc", "arcto", "chord", "pie"};
    const bool filled = kind == TArcKind::akChord || kind == TArcKind::akPie;
    // The arc direction is part of the line since it decides which of the two arcs between start
    // and end is drawn. Only chord and pie are filled, so only they show the brush.
    Line(std::string(names[static_cast<int>(kind)]) + " " + Rc(box) + " " + Pt(start) + " "
         + Pt(end) + (State().ArcDirection == TArcDirection::adClockwise ? " cw" : " ccw")
         + (InPath() ? " path" : Pen() + (filled ? Brush() : "")));
}

void TTraceSurface::onPoly(
        TPolyKind kind,
        TPoint from,
        std::span<const TPoint> points,
        std::span<const int32_t> counts)
{
    static const char* names[] = {
            "polyline", "polylineto", "polygon", "polybezier", "polybezierto"};
    std::string s = names[static_cast<int>(kind)];
    // Only the "to" kinds start at the current position, so only they print it.
    if (kind == TPolyKind::pkPolylineTo || kind == TPolyKind::pkPolyBezierTo) {
        s += " from " + Pt(from);
    }
    // i walks the flat point list across all figures while counts splits it: counts {2,3} over
    // points a..e prints " {a b} {c d e}".
    size_t i = 0;
    for (int32_t c : counts) {
        s += " {";
        for (int32_t k = 0; k < c; ++k, ++i) {
            s += (k ? " " : "") + Pt(points[i]);
        }
        s += "}";
    }
    // Only a polygon is filled, so only it shows the fill mode and the brush.
    if (kind == TPolyKind::pkPolygon) {
        s += State().PolyFillMode == TPolyFillMode::pfWinding ? " winding" : " alternate";
    }
    Line(s + (InPath() ? " path" : Pen() + (kind == TPolyKind::pkPolygon ? Brush() : "")));
}

void TTraceSurface::onPolyDraw(
        TPoint from, std::span<const TPoint> points, std::span<const uint8_t> types)
{
    std::string s = "polydraw from " + Pt(from);
    // Each point is paired with its type byte, printed in decimal. types is read at the same
    // index, so it must be at least as long as points.
    for (size_t i = 0; i < points.size(); ++i) {
        s += " " + Pt(points[i]) + ":" + std::to_string(types[i]);
    }
    Line(s + (InPath() ? " path" : Pen()));
}

void TTraceSurface::onSetPixel(TPoint at, TColor color)
{
    Line("pixel " + Pt(at) + " " + Col(color));
}

void TTraceSurface::onPatBlt(const TRect& rect, TRasterOp rop)
{
    // A pattern fill records the raster op and the brush but no pen.
    Line("fill " + Rc(rect) + " " + RopName(rop) + Brush());
}

void TTraceSurface::onBeginPath()
{
    Line("path.begin");
}

void TTraceSurface::onEndPath()
{
    Line("path.end");
}

void TTraceSurface::onAbortPath()
{
    Line("path.abort");
}

void TTraceSurface::onCloseFigure()
{
    Line("path.close");
}

void TTraceSurface::onPaintPath(TPathPaint paint)
{
    static const char* names[] = {"path.fill", "path.stroke", "path.strokefill"};
    // A fill shows only the brush, a stroke only the pen, and stroke-and-fill shows both.
    Line(std::string(names[static_cast<int>(paint)]) + (paint == TPathPaint::ppFill ? "" : Pen())
         + (paint == TPathPaint::ppStroke ? "" : Brush()));
}

void TTraceSurface::onTextOut(
        TPoint at,
        std::u16string_view text,
        std::span<const int32_t> advances,
        TTextOutOption options,
        const TRect& rect)
{
    static const char* horz[] = {"left", "center", "right"};
    static const char* vert[] = {"top", "baseline", "bottom"};
    const TSurfaceState& s = State();
    const TFontSpec& f = s.Font;
    // The text is converted to UTF-8 and quoted as is. Each advance follows as its own number.
    std::string line = "text " + Pt(at) + " \"" + Utf16ToUtf8(text) + "\" adv";
    for (int32_t a : advances) {
        line += " " + std::to_string(a);
    }
    // Italic, underline, strike-out and a non-zero escapement are printed only when set, so plain
    // fonts give short lines.
    line += " font(" + f.Face + "," + std::to_string(f.Height) + "," + std::to_string(f.Width) + ","
            + std::to_string(f.Weight) + (f.Italic ? ",i" : "") + (f.Underline ? ",u" : "")
            + (f.StrikeOut ? ",s" : "") + ",cs" + std::to_string(f.Charset)
            + (f.Escapement ? ",esc" + std::to_string(f.Escapement) : "") + ")";
    line += " color " + Col(s.TextColor) + " align " + horz[static_cast<int>(s.TextAlign.Horz)]
            + "/" + vert[static_cast<int>(s.TextAlign.Vert)];
    // The background colour appears only in opaque mode.
    if (s.BkMode == TBkMode::bkOpaque) {
        line += " bk " + Col(s.BkColor);
    }
    // The rectangle is printed once per option, so a clipped opaque call shows it twice.
    if (HasOption(options, TTextOutOption::tooClipped)) {
        line += " clipped " + Rc(rect);
    }
    if (HasOption(options, TTextOutOption::tooOpaque)) {
        line += " opaque " + Rc(rect);
    }
    Line(line);
}

void TTraceSurface::onDrawBitmap(
        const TRect& dest,
        const TSurfaceBitmap& bitmap,
        const TRect& src,
        TRasterOp rop,
        TColor transparent)
{
    // A checksum of the pixels shows content changes without dumping them.
    uint32_t sum = 0;
    // Rows and columns stop at both src and the bitmap's size, and negative coordinates are
    // skipped. A src reaching outside the bitmap therefore sums only its overlapping pixels.
    for (int32_t y = src.Top; y < src.Bottom && y < bitmap.Height; ++y) {
        for (int32_t x = src.Left; x < src.Right && x < bitmap.Width; ++x) {
            if (x >= 0 && y >= 0) {
                // The top byte is masked off and the product wraps modulo 2^32. Pixels 0x000001
                // then 0x000002 give 1, then 1*31+2 = 33, printed as "00000021".
                sum = sum * 31 + (bitmap.Pixel(x, y) & 0xFFFFFFu);
            }
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", sum);
    Line("bitmap " + Rc(dest) + " " + std::to_string(bitmap.Width) + "x"
         + std::to_string(bitmap.Height) + " src " + Rc(src) + " " + RopName(rop) + " sum " + buf
         + (transparent == clNone ? "" : " transparent " + Col(transparent)));
}

void TTraceSurface::onDrawMonoBitmap(
        const TRect& dest, const TMonoBitmap& bitmap, TColor transparent, TRasterOp rop)
{
    uint32_t sum = 0;
    // Unlike the colour bitmap, this sums the whole bitmap rather than a source rectangle, one bit
    // per step in base 3: bits 1,0,1 give 1, 3, 10, printed as "0000000A".
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            sum = sum * 3 + (bitmap.Bit(x, y) ? 1u : 0u);
        }
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", sum);
    // Both palette entries are printed, Colors[0] first, then the raster op and the checksum.
    Line("mono " + Rc(dest) + " " + std::to_string(bitmap.Width) + "x"
         + std::to_string(bitmap.Height) + " " + Col(bitmap.Colors[0]) + "/" + Col(bitmap.Colors[1])
         + " " + RopName(rop) + " sum " + buf
         + (transparent == clNone ? "" : " transparent " + Col(transparent)));
}

void TTraceSurface::onPlayMetafile(const TMetafile& metafile, const TXForm& placement)
{
    // The player is given this surface, so the metafile's records come back as calls that each
    // write their own lines. No line is written for the metafile itself.
    PlayEnhMetafile(*this, metafile.Bytes, placement);
}

} // namespace dav::gdi
