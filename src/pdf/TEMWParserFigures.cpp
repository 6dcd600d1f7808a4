// Lines, curves, shapes and paths of the metafile translator. Figures are painted at once
// outside a path bracket; inside one they only add to the path, which the path records paint or
// turn into a clip.

#include "QvClasses/DrawingSurface.h"
#include "pdf/PDFGeometry.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/MetafileErrors.h"

#include <cmath>

namespace dav {

namespace {

// The x coordinate is read in its own statement so that the two reads keep the record's order of x
// before y.
TPoint ReadPoint(TByteReader& r)
{
    const int32_t x = r.I32();
    return {x, r.I32()};
}

// Reads four signed 32-bit values in the record's order of left, top, right and bottom.
TRect ReadRect(TByteReader& r)
{
    TRect rc;
    rc.Left = r.I32();
    rc.Top = r.I32();
    rc.Right = r.I32();
    rc.Bottom = r.I32();
    return rc;
}

} // namespace

// --- Painting --------------------------------------------------------------------------------

void TEMWParser::PaintOpen()
{
    // Inside a path bracket nothing is painted; the path-ending records paint the path or turn it
    // into a clip.
    if (m_inPath) {
        return;
    }
    // With a visible pen the pen's colour, width and dash are written before stroking. Otherwise
    // NewPath discards the built path, so the next figure does not start with it.
    if (PenVisible()) {
        EnsurePen();
        m_page->Stroke();
    } else {
        m_page->NewPath();
    }
}

// Paints the path just built with the brush and, when the pen is visible, also strokes it. evenOdd
// picks the even-odd fill rule.
void TEMWParser::PaintFilled(bool evenOdd)
{
    if (m_inPath) {
        return;
    }
    // A null brush fills nothing, so the figure is only stroked, or dropped when the pen is
    // invisible too.
    if (m_brush.Style == static_cast<uint32_t>(gdi::TBrushStyleCode::BS_NULL)) {
        PaintOpen();
        return;
    }
    // The brush's colour or pattern must be the page's fill before any fill operator is written.
    EnsureBrushFill();
    if (PenVisible()) {
        EnsurePen();
        if (evenOdd) {
            m_page->EoFillAndStroke();
        } else {
            m_page->FillAndStroke();
        }
    } else if (evenOdd) {
        m_page->EoFill();
    } else {
        m_page->Fill();
    }
}

// --- Polygons, polylines, Béziers ------------------------------------------------------------

std::vector<TPoint> TEMWParser::ReadPoints(TByteReader& r, uint32_t count, bool small)
{
    // The count is checked by division against the bytes left: 4 per 16-bit point and 8 per 32-bit
    // point. For example, 1000 small points with 3000 bytes left need 4000, so the record
    // overruns. Dividing also avoids overflowing count times 8.
    if (count > r.Remaining() / (small ? 4 : 8)) {
        gdi::RecordOverrun();
    }
    std::vector<TPoint> points(count);
    for (TPoint& p : points) {
        if (small) {
            p.x = r.I16();
            p.y = r.I16();
        } else {
            p = ReadPoint(r);
        }
    }
    return points;
}

// The first point starts the figure and each following group of three makes one cubic curve. With
// fewer than four points there is no whole curve, so nothing is drawn.
void TEMWParser::PolyBezier(TByteReader& r, bool small)
{
    r.Skip(16); // bounds
    const auto points = ReadPoints(r, r.U32(), small);
    if (points.size() < 4) {
        return;
    }
    m_page->MoveTo(MapX(points[0].x), MapY(points[0].y));
    TraceCurves(points, 1);
    PaintOpen();
}

// Writes one CurveTo for each whole triple from index first and returns the last end point, or
// m_position when there is no triple. With 7 points and first 1, the triples start at 1 and 4 and
// the result is points[6]. Points left over after the last triple are ignored.
TPoint TEMWParser::TraceCurves(const std::vector<TPoint>& points, size_t first)
{
    TPoint end = m_position;
    for (size_t i = first; i + 2 < points.size(); i += 3) {
        m_page->CurveTo(
                MapX(points[i].x),
                MapY(points[i].y),
                MapX(points[i + 1].x),
                MapY(points[i + 1].y),
                MapX(points[i + 2].x),
                MapY(points[i + 2].y));
        end = points[i + 2];
    }
    return end;
}

// Curves continue from the current position, so every group of three points makes a curve and at
// least three are needed.
void TEMWParser::PolyBezierTo(TByteReader& r, bool small)
{
    r.Skip(16);
    const auto points = ReadPoints(r, r.U32(), small);
    if (points.size() < 3) {
        return;
    }
    // Inside a bracket the path already stands at the current position, so only a figure painted
    // at once needs its own MoveTo.
    if (!m_inPath) {
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    // The end of the last curve becomes the current position for the next "To" record.
    m_position = TraceCurves(points, 0);
    PaintOpen();
}

// Callers must pass at least one point, since points[0] is read without a check.
void TEMWParser::TracePoints(const std::vector<TPoint>& points)
{
    // Inside a path bracket each figure adds to the path.
    if (!m_inPath) {
        m_page->NewPath();
    }
    m_page->MoveTo(MapX(points[0].x), MapY(points[0].y));
    for (size_t i = 1; i < points.size(); ++i) {
        m_page->LineTo(MapX(points[i].x), MapY(points[i].y));
    }
}

// Inside a path bracket the polygon only adds its points and stays open; outside, it is closed and
// filled under the current fill mode.
void TEMWParser::Polygon(TByteReader& r, bool small)
{
    r.Skip(16);
    const auto points = ReadPoints(r, r.U32(), small);
    if (points.empty()) {
        return;
    }
    TracePoints(points);
    if (!m_inPath) {
        m_page->ClosePath();
        PaintFilled(m_evenOdd);
    }
}

// Unlike PolylineTo, the line starts at its own first point and leaves the current position
// unchanged.
void TEMWParser::Polyline(TByteReader& r, bool small)
{
    r.Skip(16);
    const auto points = ReadPoints(r, r.U32(), small);
    if (points.empty()) {
        return;
    }
    TracePoints(points);
    PaintOpen();
}

// Draws a line from the current position through every point and moves the current position to the
// last point.
void TEMWParser::PolylineTo(TByteReader& r, bool small)
{
    r.Skip(16);
    const auto points = ReadPoints(r, r.U32(), small);
    if (points.empty()) {
        return;
    }
    // Inside a path bracket the line continues the figure from the current position.
    if (!m_inPath) {
        m_page->NewPath();
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    for (const TPoint& p : points) {
        m_page->LineTo(MapX(p.x), MapY(p.y));
    }
    PaintOpen();
    m_position = points.back();
}

// Draws several polylines or polygons as one path, so a polygon set is filled together under one
// fill rule.
void TEMWParser::PolyPoly(TByteReader& r, bool small, bool polygon)
{
    r.Skip(16);
    const uint32_t figures = r.U32();
    const uint32_t total = r.U32();
    // Each figure's count takes 4 bytes, so a count of figures larger than the bytes left cannot
    // be genuine.
    if (figures > r.Remaining() / 4) {
        gdi::RecordOverrun();
    }
    std::vector<uint32_t> counts(figures);
    // The sum is kept in 64 bits so that large counts cannot wrap. Requiring it to be at most
    // total keeps every points[at + i] below points.size().
    uint64_t sum = 0;
    for (uint32_t& count : counts) {
        count = r.U32();
        sum += count;
    }
    if (sum > total) {
        gdi::RecordOverrun();
    }
    const auto points = ReadPoints(r, total, small);
    if (!m_inPath) {
        m_page->NewPath();
    }
    size_t at = 0;
    for (const uint32_t count : counts) {
        // An empty figure has no first point and is skipped.
        if (count == 0) {
            continue;
        }
        const TPoint first = points[at];
        m_page->MoveTo(MapX(first.x), MapY(first.y));
        for (uint32_t i = 1; i < count; ++i) {
            m_page->LineTo(MapX(points[at + i].x), MapY(points[at + i].y));
        }
        // A polygon is closed by a line back to its first point rather than by ClosePath.
        if (polygon) {
            m_page->LineTo(MapX(first.x), MapY(first.y));
        }
        at += count;
    }
    if (polygon) {
        PaintFilled(m_evenOdd);
    } else {
        PaintOpen();
    }
}

// Each point has one type byte, stored after all the points. start remembers where the current
// figure began, for the close flag.
void TEMWParser::PolyDraw(TByteReader& r, bool small)
{
    r.Skip(16);
    const uint32_t count = r.U32();
    const auto points = ReadPoints(r, count, small);
    const auto types = r.Bytes(count);
    TPoint start = m_position;
    if (!m_inPath) {
        m_page->NewPath();
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t type = types[i];
        // A move must carry all of PT_MOVETO's bits, so it is tested before the one-bit tests for
        // line and Bézier.
        if ((type & PT_MOVETO) == PT_MOVETO) {
            m_page->MoveTo(MapX(points[i].x), MapY(points[i].y));
            start = points[i];
            m_position = points[i];
        } else if ((type & PT_LINETO) != 0) {
            m_page->LineTo(MapX(points[i].x), MapY(points[i].y));
            m_position = points[i];
        } else if ((type & PT_BEZIERTO) != 0) {
            // A curve needs this point and the two after it. If fewer remain, the rest of the
            // record is dropped.
            if (i + 2 >= points.size()) {
                break;
            }
            m_page->CurveTo(
                    MapX(points[i].x),
                    MapY(points[i].y),
                    MapX(points[i + 1].x),
                    MapY(points[i + 1].y),
                    MapX(points[i + 2].x),
                    MapY(points[i + 2].y));
            // i moves to the curve's end point, so the close flag below is read from that point's
            // type.
            i += 2;
            m_position = points[i];
        } else {
            // A type of none of these kinds draws nothing and its close flag is not looked at.
            continue;
        }
        if ((types[i] & PT_CLOSEFIGURE) != 0) {
            m_page->LineTo(MapX(start.x), MapY(start.y));
            m_position = start;
        }
    }
    PaintOpen();
}

// Outside a bracket each line is its own figure from the current position, which then moves to the
// line's end.
void TEMWParser::LineTo(TByteReader& r)
{
    const TPoint p = ReadPoint(r);
    if (!m_inPath) {
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    m_page->LineTo(MapX(p.x), MapY(p.y));
    m_position = p;
    PaintOpen();
}

// Outside a path bracket a move only changes the current position; later "To" records and
// BeginPath start from it.
void TEMWParser::MoveToEx(TByteReader& r)
{
    m_position = ReadPoint(r);
    if (m_inPath) {
        // An open text object is closed first, so the new subpath is not written inside it.
        if (m_inText) {
            CloseTextObject();
        }
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
}

// --- Shapes ----------------------------------------------------------------------------------

void TEMWParser::RectangleRecord(TByteReader& r)
{
    // A rectangle with no width or height paints nothing. Outside a bracket, any path being built
    // is discarded.
    const TRect box = ReadRect(r);
    if (box.Left == box.Right || box.Top == box.Bottom) {
        if (!m_inPath) {
            m_page->NewPath();
        }
        return;
    }
    // The right and bottom edges are pulled in by one logical unit; a box of 10,10 to 20,20 is
    // drawn from 10,10 to 19,19.
    m_page->Rectangle(MapX(box.Left), MapY(box.Top), MapX(box.Right - 1), MapY(box.Bottom - 1));
    PaintFilled(false);
}

// The corner ellipse's width and height are lengths, so they go through SizeX and SizeY, which
// ignore origins and sign.
void TEMWParser::RoundRect(TByteReader& r)
{
    const TRect box = ReadRect(r);
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    m_page->RoundRect(
            RoundCoordinate(MapX(box.Left)),
            RoundCoordinate(MapY(box.Top)),
            RoundCoordinate(MapX(box.Right)),
            RoundCoordinate(MapY(box.Bottom)),
            SizeX(width),
            SizeY(height));
    PaintFilled(false);
}

// The ellipse fills the bounding box and is painted with the nonzero fill rule.
void TEMWParser::EllipseRecord(TByteReader& r)
{
    const TRect box = ReadRect(r);
    m_page->Ellipse(MapX(box.Left), MapY(box.Top), MapX(box.Right), MapY(box.Bottom));
    PaintFilled(false);
}

// One handler serves pie, chord and plain arcs, told apart by the record type.
void TEMWParser::ArcRecord(TByteReader& r, uint32_t type)
{
    const TRect box = ReadRect(r);
    TPoint start = ReadPoint(r);
    TPoint end = ReadPoint(r);
    // The page draws counter-clockwise from start to end; clockwise arcs run the other way.
    if (m_clockwise) {
        std::swap(start, end);
    }
    const double x1 = MapX(box.Left), y1 = MapY(box.Top);
    const double x2 = MapX(box.Right), y2 = MapY(box.Bottom);
    if (type == static_cast<uint32_t>(gdi::TEmr::EMR_PIE)) {
        m_page->Pie(x1, y1, x2, y2, MapX(start.x), MapY(start.y), MapX(end.x), MapY(end.y));
        PaintFilled(m_evenOdd);
        return;
    }
    // ArcByPoints returns the arc's first point. A chord closes with a straight line back to it
    // and is filled; a plain arc is only stroked.
    const TPDFPointF from = m_page->ArcByPoints(
            x1, y1, x2, y2, MapX(start.x), MapY(start.y), MapX(end.x), MapY(end.y));
    if (type == static_cast<uint32_t>(gdi::TEmr::EMR_CHORD)) {
        m_page->LineTo(from.X, from.Y);
        PaintFilled(m_evenOdd);
    } else {
        PaintOpen();
    }
}

void TEMWParser::AngleArc(TByteReader& r)
{
    const TPoint centre = ReadPoint(r);
    // The radius is capped at 2^30 so that later arithmetic stays in a sane range.
    const double radius = std::min<uint32_t>(r.U32(), 1u << 30);
    // The angles are stored as 32-bit floats and are taken from their bits. A NaN or infinite
    // value counts as 0 degrees.
    auto real = [&r] {
        const uint32_t bits = r.U32();
        float value = 0;
        __builtin_memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? static_cast<double>(value) : 0.0;
    };
    const double startAngle = real();
    const double sweep = real();
    const double a = Radians(startAngle);
    const double b = Radians(startAngle + sweep);
    // A straight line joins the current position to the arc's start. The sine is subtracted from
    // y, so a positive angle moves towards smaller y.
    if (!m_inPath) {
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    m_page->LineTo(MapX(centre.x + radius * std::cos(a)), MapY(centre.y - radius * std::sin(a)));
    const double x1 = MapX(centre.x - radius), y1 = MapY(centre.y - radius);
    const double x2 = MapX(centre.x + radius), y2 = MapY(centre.y + radius);
    // A sweep of 360 degrees or more in either direction is drawn as the whole ellipse.
    if (std::fabs(sweep) >= 360) {
        m_page->Ellipse(x1, y1, x2, y2);
    } else if (sweep >= 0) {
        m_page->ArcByAngles(x1, y1, x2, y2, startAngle, startAngle + sweep);
    } else {
        // A negative sweep is drawn over the same range in ascending order; a start of 90 with a
        // sweep of -30 becomes 60 to 90.
        m_page->ArcByAngles(x1, y1, x2, y2, startAngle + sweep, startAngle);
    }
    // The current position becomes the point at the arc's end angle, rounded to whole units.
    m_position = {
            RoundCoordinate(centre.x + radius * std::cos(b)),
            RoundCoordinate(centre.y - radius * std::sin(b))};
    PaintOpen();
}

// The record's start and end points only give directions from the box's centre. They are first
// moved onto the ellipse, so the joining line and the new current position lie on the arc.
void TEMWParser::ArcTo(TByteReader& r)
{
    const TRect box = ReadRect(r);
    const TPoint start = ReadPoint(r);
    const TPoint end = ReadPoint(r);
    if (!m_inPath) {
        m_page->MoveTo(MapX(m_position.x), MapY(m_position.y));
    }
    // The radii take one unit off the box's size and never go below zero. A box of 0,0 to 11,21
    // gives rx 5, ry 10 and centre 5.5,10.5.
    const double rx = std::max(0.0, (std::fabs(static_cast<double>(box.Right) - box.Left) - 1) / 2);
    const double ry = std::max(0.0, (std::fabs(static_cast<double>(box.Bottom) - box.Top) - 1) / 2);
    const double cx = (static_cast<double>(box.Left) + box.Right) / 2;
    const double cy = (static_cast<double>(box.Top) + box.Bottom) / 2;
    // Scaling atan2's arguments by the other radius gives the ellipse's parameter angle. In the
    // box above, point 15.5,10.5 gives theta 0 and lands on 10.5,10.5.
    auto onArc = [&](const TPoint& p, double& x, double& y) {
        const double theta = std::atan2(-(p.y - cy) * rx, (p.x - cx) * ry);
        x = cx + rx * std::cos(theta);
        y = cy - ry * std::sin(theta);
    };
    double sx = 0, sy = 0, ex = 0, ey = 0;
    onArc(start, sx, sy);
    onArc(end, ex, ey);
    m_page->LineTo(MapX(sx), MapY(sy));
    const TPoint a = m_clockwise ? end : start;
    const TPoint b = m_clockwise ? start : end;
    m_page->ArcByPoints(
            MapX(box.Left),
            MapY(box.Top),
            MapX(box.Right),
            MapY(box.Bottom),
            MapX(a.x),
            MapY(a.y),
            MapX(b.x),
            MapY(b.y));
    // The end point on the arc, rounded, becomes the current position.
    m_position = {RoundCoordinate(ex), RoundCoordinate(ey)};
    PaintOpen();
}

// The colour is masked to its low 24 bits. Inside a path bracket the record draws nothing.
void TEMWParser::SetPixelV(TByteReader& r)
{
    const TPoint p = ReadPoint(r);
    const auto color = static_cast<TColor>(r.U32() & 0xFFFFFF);
    if (m_inPath) {
        return;
    }
    // A pixel is drawn whatever the pen: a tiny line in the colour, one device pixel wide.
    const TColor stroke = m_written.Stroke;
    const double width = m_written.LineWidth;
    m_page->NewPath();
    if (color != stroke) {
        WriteStrokeColor(color);
    }
    if (width != 1) {
        WriteLineWidth(1);
    }
    const double x = MapX(p.x), y = MapY(p.y);
    m_page->MoveTo(x, y);
    // A zero-length line might not show, so the dot is a diagonal of a hundredth of a unit.
    m_page->LineTo(x + 0.01, y + 0.01);
    m_page->Stroke();
    if (width != 1 && width >= 0) {
        WriteLineWidth(width);
    }
    if (color != stroke) {
        WriteStrokeColor(stroke);
    }
}

// --- Path bracket ----------------------------------------------------------------------------

void TEMWParser::BeginPath()
{
    // m_pathStart marks where the bracket's content begins. SelectClipPath takes the lines from
    // there to turn them into a clip.
    m_inPath = true;
    m_hasPath = true;
    m_pathStart = m_page->Content().size();
    const double x = MapX(m_position.x), y = MapY(m_position.y);
    // The path opens at the current position, because LineTo, PolylineTo and the other "To"
    // records skip their own MoveTo inside a bracket.
    m_page->MoveTo(x, y);
    m_page->NewPath();
    m_page->MoveTo(x, y);
}

// Handles the records that end or change a path bracket; any other type passed in is ignored.
void TEMWParser::PathEnd(uint32_t type)
{
    switch (static_cast<gdi::TEmr>(type)) {
    case gdi::TEmr::EMR_ABORTPATH:
        // Aborting throws the path away without painting and ends the bracket.
        m_page->NewPath();
        m_inPath = false;
        m_hasPath = false;
        break;
    case gdi::TEmr::EMR_CLOSEFIGURE:
        // Closing a figure keeps the bracket open for more figures.
        m_page->ClosePath();
        break;
    case gdi::TEmr::EMR_FILLPATH:
        // The bracket ends before painting. With a null brush nothing is filled, and NewPath still
        // ends the path.
        m_inPath = false;
        m_hasPath = false;
        if (m_brush.Style != static_cast<uint32_t>(gdi::TBrushStyleCode::BS_NULL)) {
            EnsureBrushFill();
            // The path is filled by the polygon fill mode.
            if (m_evenOdd) {
                m_page->EoFill();
            } else {
                m_page->Fill();
            }
        }
        m_page->NewPath();
        break;
    case gdi::TEmr::EMR_STROKEANDFILLPATH:
        // m_inPath must be false before PaintFilled, which returns at once inside a bracket.
        m_inPath = false;
        m_hasPath = false;
        PaintFilled(m_evenOdd);
        m_page->NewPath();
        break;
    case gdi::TEmr::EMR_STROKEPATH:
        m_inPath = false;
        m_hasPath = false;
        PaintOpen();
        m_page->NewPath();
        break;
    default:
        break;
    }
}

} // namespace dav
