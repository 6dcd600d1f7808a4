/*
 * Supplies named drawing scenes and small test inputs for the tests and benchmarks. Scenes returns
 * callbacks that each issue a fixed sequence of IDrawingSurface calls, mostly inside a 100 x 100
 * area. Between them they cover pens, shapes, fills, clipping, transforms, paths, bitmaps and
 * text. Checker and Glyph build the bitmaps used by the bitmaps scene. ReportPage draws a full
 * page of rules and text, which other tests also use as sample image data.
 */
#pragma once

// Drawing scenes shared by the tests and the benchmarks. Each draws in whole device units.

#include "QvClasses/DrawingSurface.h"

#include <functional>
#include <string>
#include <vector>

namespace dav::gdi::test {

// Pairs a display name with the calls that draw the scene on any surface.
struct TScene
{
    std::string Name;
    std::function<void(IDrawingSurface&)> Draw;
};

inline TSurfaceBitmap Checker(int32_t w, int32_t h)
{
    TSurfaceBitmap b;
    b.Width = w;
    b.Height = h;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // 2 x 2 blocks alternate between two opaque colours. When x / 2 + y / 2 is odd the
            // first colour is used: pixel (2,0) is odd, pixel (0,0) is even.
            b.Pixels.push_back(((x / 2 + y / 2) % 2) ? 0xFF2040C0u : 0xFFF0E010u);
        }
    }
    return b;
}

inline TMonoBitmap Glyph()
{
    // An 8 x 6 "A"-like glyph: 0 bits are ink (black), 1 bits paper (white).
    TMonoBitmap m;
    m.Width = 8;
    m.Height = 6;
    // Two bytes per row, of which the first holds the 8 pixels, so every row carries one byte of
    // padding.
    m.RowBytes = 2;
    m.Bits = {0xE7, 0, 0xDB, 0, 0xBD, 0, 0x81, 0, 0xBD, 0, 0xBD, 0};
    return m;
}

// A Letter page at 96 dpi of the kind reports draw: 60 text runs, 30 lines, frames.
inline void ReportPage(IDrawingSurface& s)
{
    TFontSpec font;
    font.Face = "Arial";
    // A negative height asks for a 13-pixel em.
    font.Height = -13;
    s.SetFont(font);
    s.SetBkMode(TBkMode::bkTransparent);
    s.SetTextColor(clBlack);
    for (int i = 0; i < 30; ++i) {
        // The colour steps by 0x060402 per line and the pen width cycles through 0, 1, 2. The
        // lines are 30 pixels apart, from y = 60 to y = 930.
        s.SetPen({static_cast<TColor>(i * 0x060402), i % 3, TPenStyle::psSolid, TPenMode::pmCopy});
        s.MoveTo(40, 60 + i * 30);
        s.LineTo(776, 60 + i * 30);
    }
    const std::u16string texts[] = {
            u"Invoice 2024-00017",
            u"Quantity",
            u"Unit price",
            u"Description of the goods delivered",
            u"Total amount due"};
    for (int i = 0; i < 60; ++i) {
        const int row = i / 2, col = i % 2;
        // Two columns 380 pixels apart, with the five strings repeating. The last row, 29, prints
        // at y = 42 + 870 + 2 = 914.
        s.TextOut(48 + col * 380, 42 + row * 30 + 2, texts[i % 5]);
    }
}

inline std::vector<TScene> Scenes()
{
    std::vector<TScene> scenes;
    scenes.push_back(
            {"lines", [](IDrawingSurface& s) {
                 s.SetPen({clBlack, 0, TPenStyle::psSolid, TPenMode::pmCopy});
                 s.MoveTo(5, 5);
                 s.LineTo(60, 5);
                 s.LineTo(60, 40);
                 s.LineTo(10, 70);
                 // Four 1-pixel red lines, 5 pixels apart, each drawn in the pen style whose value
                 // is st.
                 for (int st = 1; st <= 4; ++st) {
                     s.SetPen({RGB(200, 0, 0), 1, static_cast<TPenStyle>(st), TPenMode::pmCopy});
                     s.MoveTo(5, 75 + st * 5);
                     s.LineTo(95, 75 + st * 5);
                 }
                 // A 5-pixel diagonal exercises wide-line drawing.
                 s.SetPen({RGB(0, 128, 0), 5, TPenStyle::psSolid, TPenMode::pmCopy});
                 s.MoveTo(70, 10);
                 s.LineTo(95, 60);
             }});
    scenes.push_back({"shapes", [](IDrawingSurface& s) {
                          s.SetPen({clBlack, 1, TPenStyle::psSolid, TPenMode::pmCopy});
                          s.SetSolidBrush(RGB(255, 255, 0));
                          s.Rectangle({5, 5, 40, 30});
                          // With the clear pen, the second rectangle shows its yellow fill with no
                          // outline.
                          s.SetPen({clBlack, 1, TPenStyle::psClear, TPenMode::pmCopy});
                          s.Rectangle({45, 5, 80, 30});
                          // An inside-frame 3-pixel pen and a hatched brush on a rounded rectangle
                          // with 16 x 12 corners.
                          s.SetPen({RGB(0, 0, 255), 3, TPenStyle::psInsideFrame, TPenMode::pmCopy});
                          s.SetBrush({RGB(0, 128, 0), TBrushStyle::bsDiagCross, {}});
                          s.RoundRect({5, 35, 60, 70}, 16, 12);
                          s.SetPen({clBlack, 0, TPenStyle::psSolid, TPenMode::pmCopy});
                          // With the clear brush, only the ellipse outline is drawn.
                          s.SetBrush({clWhite, TBrushStyle::bsClear, {}});
                          s.Ellipse({62, 35, 98, 70});
                          s.SetSolidBrush(RGB(0, 200, 200));
                          const TPoint tri[] = {{10, 75}, {50, 98}, {5, 98}};
                          s.Polygon(tri);
                          // Pie and Chord take a bounding rectangle and two points that fix where
                          // the arc starts and ends.
                          s.Pie({55, 72, 95, 99}, {95, 85}, {75, 72});
                          s.SetBrush({RGB(128, 0, 128), TBrushStyle::bsHorizontal, {}});
                          s.Chord({60, 5, 99, 33}, {99, 20}, {60, 20});
                      }});
    scenes.push_back({"fills", [](IDrawingSurface& s) {
                          s.FillSolidRect({0, 0, 100, 50}, RGB(0, 128, 255));
                          s.SetSolidBrush(RGB(255, 0, 255));
                          // ropAnd combines the magenta brush with the blue fill already under it.
                          s.PatBlt({10, 10, 60, 40}, TRasterOp::ropAnd);
                          // This rectangle overlaps both earlier fills and the unfilled area below
                          // y = 50.
                          s.InvertRect({40, 20, 90, 80});
                          s.SetBrush({clBlack, TBrushStyle::bsBDiagonal, {}});
                          // The first hatched fill is transparent, so its gaps keep what was
                          // there. The second is opaque, so its gaps take the pale yellow
                          // background colour.
                          s.SetBkMode(TBkMode::bkTransparent);
                          s.FillRect({5, 55, 35, 95});
                          s.SetBkMode(TBkMode::bkOpaque);
                          s.SetBkColor(RGB(255, 255, 200));
                          s.SetBrush({RGB(200, 0, 0), TBrushStyle::bsCross, {}});
                          s.FillRect({60, 60, 98, 98});
                          s.SetPixel(3, 3, RGB(1, 2, 3));
                      }});
    scenes.push_back({"clip", [](IDrawingSurface& s) {
                          const int32_t level = s.Save();
                          s.IntersectClipRect({10, 10, 60, 60});
                          // The clip becomes a 50 x 50 square with a 10 x 10 hole, and the red
                          // fill shows only there.
                          s.ExcludeClipRect({20, 20, 30, 30});
                          s.FillSolidRect({0, 0, 100, 100}, RGB(255, 0, 0));
                          // Restore(level) unwinds to the level returned by Save, which drops both
                          // clip changes.
                          s.Restore(level);
                          s.Save();
                          const TRect region[] = {{70, 0, 80, 100}, {0, 70, 100, 80}};
                          // rmCopy replaces the clip with the two bands, a vertical one and a
                          // horizontal one.
                          s.SelectClipRegion(region, TRegionMode::rmCopy);
                          s.FillSolidRect({0, 0, 100, 100}, RGB(0, 0, 255));
                          // Undoes the second Save, so the diagonal line is drawn with the clip
                          // that was in place before it.
                          s.Restore();
                          s.SetPen({clBlack, 0, TPenStyle::psSolid, TPenMode::pmCopy});
                          s.MoveTo(0, 99);
                          s.LineTo(99, 0);
                      }});
    scenes.push_back({"transform", [](IDrawingSurface& s) {
                          // Scale 2 and offset 10: the rectangle lands on 10,10 to 50,40, and the
                          // line runs at y = 70 from x = 10 to x = 90.
                          s.SetWorldTransform({2, 0, 0, 2, 10, 10});
                          s.SetPen({clBlack, 0, TPenStyle::psSolid, TPenMode::pmCopy});
                          s.SetSolidBrush(RGB(0, 255, 0));
                          s.Rectangle({0, 0, 20, 15});
                          s.MoveTo(0, 30);
                          s.LineTo(40, 30);
                          s.SetWorldTransform({});
                          s.Ellipse({60, 60, 90, 90});
                      }});
    scenes.push_back({"paths", [](IDrawingSurface& s) {
                          s.SetPen({RGB(0, 0, 128), 0, TPenStyle::psSolid, TPenMode::pmCopy});
                          s.SetSolidBrush(RGB(255, 128, 0));
                          s.BeginPath();
                          s.MoveTo(10, 10);
                          s.LineTo(80, 15);
                          s.LineTo(50, 70);
                          s.CloseFigure();
                          s.EndPath();
                          s.StrokeAndFillPath();
                          // One cubic segment: a start point, two control points and an end point.
                          // The second control point lies outside the scene, at y = 130.
                          const TPoint bez[] = {{5, 90}, {30, 50}, {70, 130}, {95, 80}};
                          s.PolyBezier(bez);
                          const TPoint line[] = {{5, 95}, {50, 80}, {95, 95}};
                          s.Polyline(line);
                      }});
    scenes.push_back({"bitmaps", [](IDrawingSurface& s) {
                          s.FillSolidRect({0, 0, 100, 100}, RGB(200, 220, 255));
                          const TSurfaceBitmap b = Checker(6, 4);
                          // The 6 x 4 source is stretched to 36 x 24, six times its size.
                          s.DrawBitmap({5, 5, 41, 29}, b, {0, 0, 6, 4});
                          s.DrawBitmap(
                                  {50, 5, 95, 45},
                                  b,
                                  {0, 0, 6, 4},
                                  TRasterOp::ropCopy,
                                  RGB(0x10, 0xE0, 0xF0));
                          const TMonoBitmap g = Glyph();
                          // The 8 x 6 glyph is drawn at four times its size with clWhite passed,
                          // then at twice its size with the default arguments.
                          s.DrawMonoBitmap({10, 50, 42, 74}, g, clWhite);
                          s.DrawMonoBitmap({50, 50, 66, 62}, g);
                      }});
    scenes.push_back({"text", [](IDrawingSurface& s) {
                          TFontSpec f;
                          f.Face = "Arial";
                          f.Height = -12;
                          s.SetFont(f);
                          s.SetBkMode(TBkMode::bkTransparent);
                          s.TextOut(2, 2, u"Hello AV");
                          f.Weight = 700;
                          f.Underline = true;
                          s.SetFont(f);
                          s.SetTextColor(RGB(200, 0, 0));
                          // Right-aligned at x = 98, with the baseline at y = 40.
                          s.SetTextAlign({THorzAlign::haRight, TVertAlign::vaBaseline, false});
                          s.TextOut(98, 40, u"Right");
                          s.SetBkMode(TBkMode::bkOpaque);
                          s.SetBkColor(RGB(255, 255, 0));
                          s.SetTextAlign({THorzAlign::haCenter, TVertAlign::vaTop, false});
                          const int32_t adv[] = {10, 10, 10};
                          const TRect clip{30, 50, 70, 60};
                          // Three fixed 10-pixel advances, centred on x = 50 and clipped to x 30
                          // to 70, y 50 to 60.
                          s.TextOut(50, 50, u"abc", adv, TTextOutOption::tooClipped, &clip);
                          f = {};
                          f.Face = "Times New Roman";
                          // A positive height is a cell height. An escapement of 900, in tenths of
                          // a degree, turns the text to run upward.
                          f.Height = 16;
                          f.Escapement = 900;
                          s.SetFont(f);
                          s.SetTextAlign({});
                          s.SetBkMode(TBkMode::bkTransparent);
                          s.TextOut(10, 95, u"Up");
                          s.DrawCenteredChar(u'7', {70, 70, 90, 95});
                      }});
    return scenes;
}

} // namespace dav::gdi::test
