/*
 * Builds path geometry on the page: ellipses, elliptical arcs, pies, slanted bars and rounded
 * rectangles, each as a run of MoveToPt, LineToPt and CurveToPt calls with no painting operator,
 * so the caller follows with Fill, Stroke or Clip. The Pt forms work in points with y up. The
 * device forms convert every coordinate with ToPointsX and ToPointsY and call the point forms, and
 * the arc forms convert the point they answer back to device units. Curved parts are cubic
 * Béziers: four quarters for an ellipse, and pieces of at most 90 degrees for arcs.
 */
#include "pdf/PDFFormat.h"
#include "pdf/PDFGeometry.h"
#include "pdf/TPDFPage.h"

#include <algorithm>
#include <cmath>

namespace dav {

// Starts at (cx + rx, cy) and draws four quarter curves back to it, each control point lying
// kBezier times the radius along the tangent from its axis end.
void TPDFPage::EllipsePt(double x1, double y1, double x2, double y2)
{
    const double rx = (x2 - x1) / 2;
    const double ry = (y2 - y1) / 2;
    const double cx = x1 + rx;
    const double cy = y1 + ry;
    const double k = kBezier;
    MoveToPt(cx + rx, cy);
    CurveToPt(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    CurveToPt(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    CurveToPt(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    CurveToPt(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
}

// Angles are degrees from the centre's right, growing clockwise on the page (the sine is
// subtracted), and the arc runs from a1 through growing angles to a2; a negative difference gets a
// full turn, so a1 = 90, a2 = 0 sweeps 270 degrees. The radii are half the box size less one
// point, never below 0. Answers the arc's start point.
TPDFPointF TPDFPage::ArcPt(double x1, double y1, double x2, double y2, double a1, double a2)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const double rx = std::max(0.0, (std::fabs(x2 - x1) - 1) / 2);
    const double ry = std::max(0.0, (std::fabs(y2 - y1) - 1) / 2);
    const double start = Radians(a1);
    double sweep = Radians(a2 - a1);
    if (sweep < 0) {
        sweep += 2 * std::numbers::pi;
    }
    const TPDFPointF first{cx + rx * std::cos(start), cy - ry * std::sin(start)};
    const double quarter = std::numbers::pi / 2;
    // E.g. 135 degrees: sweep / quarter is 1.5, so one 90-degree piece and then a 45-degree rest.
    const int fullPieces = static_cast<int>(std::floor(sweep / quarter));
    double phi0 = start;
    // Pieces of 90 degrees, then the rest (a rest of 0 is still drawn, as a line).
    for (int piece = 0; piece <= fullPieces; ++piece) {
        const double s = piece < fullPieces ? quarter : sweep - fullPieces * quarter;
        if (s <= 0) {
            const TPDFPointF at{cx + rx * std::cos(phi0), cy - ry * std::sin(phi0)};
            if (piece == 0) {
                MoveToPt(at.X, at.Y);
            }
            LineToPt(at.X, at.Y);
            break;
        }
        // Each piece is the usual cubic for an arc of half-angle h about the x axis, ends (cos h,
        // ±sin h) and controls ((4 - cos h)/3, ±(1 - cos h)(3 - cos h)/(3 sin h)), written with k
        // and t, then turned to its middle angle m, flipped in y and scaled by the radii.
        const double h = s / 2;
        const double m = phi0 + h;
        const double cosH = std::cos(h);
        const double sinH = std::sin(h);
        const double k = 4.0 / 3.0 * (1 - cosH);
        const double t = sinH - k * cosH / sinH;
        const double u[4] = {cosH, cosH + k, cosH + k, cosH};
        const double v[4] = {sinH, t, -t, -sinH};
        TPDFPointF p[4];
        for (int i = 0; i < 4; ++i) {
            p[i].X = cx + rx * (u[i] * std::cos(m) + v[i] * std::sin(m)) - 0.0001;
            p[i].Y = cy + ry * (-u[i] * std::sin(m) + v[i] * std::cos(m)) - 0.0001;
        }
        // Only the first piece moves; later pieces go on from the previous end, where phi0 now
        // points.
        if (piece == 0) {
            MoveToPt(p[0].X, p[0].Y);
        }
        CurveToPt(p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y);
        phi0 += s;
    }
    return first;
}

// Each radial point becomes the ArcPt angle of the ellipse point on the same ray from the centre:
// cross-multiplying by the radii in atan2 maps the ellipse onto a circle, and negating y matches
// ArcPt's clockwise angles. The arc runs from the (x3, y3) ray to the (x4, y4) ray.
TPDFPointF TPDFPage::ArcByRadialPointsPt(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    const double rx = std::max(0.0, (std::fabs(x2 - x1) - 1) / 2);
    const double ry = std::max(0.0, (std::fabs(y2 - y1) - 1) / 2);
    const double a1 = std::atan2(-rx * (y3 - cy), ry * (x3 - cx)) * 180 / std::numbers::pi;
    const double a2 = std::atan2(-rx * (y4 - cy), ry * (x4 - cx)) * 180 / std::numbers::pi;
    return ArcPt(x1, y1, x2, y2, a1, a2);
}

// The arc and its line to the centre form one open subpath, which a fill closes back to the arc's
// start, giving the wedge; the second subpath gives a stroke the wedge's other radius.
void TPDFPage::PiePt(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const TPDFPointF start = ArcByRadialPointsPt(x1, y1, x2, y2, x3, y3, x4, y4);
    const double cx = (x1 + x2) / 2;
    const double cy = (y1 + y2) / 2;
    LineToPt(cx, cy);
    MoveToPt(start.X, start.Y);
    LineToPt(cx, cy);
}

// Traces a rectangle width long and thickness across, turned degrees counterclockwise about (x,
// y); e.g. 0 degrees, width 10, thickness 2 gives (x, y), (x + 10, y), (x + 10, y + 2), (x, y +
// 2). The fourth side is not drawn; a fill closes it.
void TPDFPage::SlantedBarPt(double x, double y, double width, double thickness, double degrees)
{
    const double r = Radians(degrees);
    const double dx = width * std::cos(r);
    const double dy = width * std::sin(r);
    const double ex = -thickness * std::sin(r);
    const double ey = thickness * std::cos(r);
    MoveToPt(x, y);
    LineToPt(x + dx, y + dy);
    LineToPt(x + dx + ex, y + dy + ey);
    LineToPt(x + ex, y + ey);
}

void TPDFPage::MoveTo(double x, double y)
{
    MoveToPt(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::LineTo(double x, double y)
{
    LineToPt(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    CurveToPt(
            ToPointsX(x1),
            ToPointsY(y1),
            ToPointsX(x2),
            ToPointsY(y2),
            ToPointsX(x3),
            ToPointsY(y3));
}

// Sorted so (x1, y1) is the top left; RectanglePt gets that corner and a negative height, since y2
// lies lower on the page. E.g. device factor 2, page height 842: (10, 20)-(50, 60) gives corner
// (5, 832), width 20, height -20.
void TPDFPage::Rectangle(double x1, double y1, double x2, double y2)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    RectanglePt(
            ToPointsX(x1),
            ToPointsY(y1),
            (x2 - x1) / m_deviceFactor,
            ToPointsY(y2) - ToPointsY(y1));
}

void TPDFPage::Ellipse(double x1, double y1, double x2, double y2)
{
    EllipsePt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2));
}

// Negating and swapping the angles makes the arc run counterclockwise on the page from start to
// end, drawn from the end angle back; the point answered is the one at end, in device units.
TPDFPointF TPDFPage::ArcByAngles(
        double x1, double y1, double x2, double y2, double start, double end)
{
    const TPDFPointF p =
            ArcPt(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), -end, -start);
    return {p.X * m_deviceFactor, (m_height - p.Y) * m_deviceFactor};
}

// Swapping the radial points does the same here: the arc runs counterclockwise on the page from
// the (x3, y3) ray to the (x4, y4) ray, drawn from the latter, whose ellipse point is answered in
// device units.
TPDFPointF TPDFPage::ArcByPoints(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const TPDFPointF p = ArcByRadialPointsPt(
            ToPointsX(x1),
            ToPointsY(y1),
            ToPointsX(x2),
            ToPointsY(y2),
            ToPointsX(x4),
            ToPointsY(y4),
            ToPointsX(x3),
            ToPointsY(y3));
    return {p.X * m_deviceFactor, (m_height - p.Y) * m_deviceFactor};
}

// The same swap gives the wedge counterclockwise on the page from the (x3, y3) ray to the (x4, y4)
// ray.
void TPDFPage::Pie(
        double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    PiePt(ToPointsX(x1),
          ToPointsY(y1),
          ToPointsX(x2),
          ToPointsY(y2),
          ToPointsX(x4),
          ToPointsY(y4),
          ToPointsX(x3),
          ToPointsY(y3));
}

// Rounds each corner with a quarter ellipse w wide and h high, starting just right of the top-left
// corner and going clockwise on the page, each edge shortened by the corner radii, and closes the
// path.
void TPDFPage::RoundRect(double x1, double y1, double x2, double y2, double w, double h)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    const double rx = w / 2;
    const double ry = h / 2;
    const double k = kBezier;
    MoveTo(x1 + rx, y1);
    LineTo(x2 - rx, y1);
    CurveTo(x2 - rx + k * rx, y1, x2, y1 + ry - k * ry, x2, y1 + ry);
    LineTo(x2, y2 - ry);
    CurveTo(x2, y2 - ry + k * ry, x2 - rx + k * rx, y2, x2 - rx, y2);
    LineTo(x1 + rx, y2);
    CurveTo(x1 + rx - k * rx, y2, x1, y2 - ry + k * ry, x1, y2 - ry);
    LineTo(x1, y1 + ry);
    CurveTo(x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
    ClosePath();
}

} // namespace dav
