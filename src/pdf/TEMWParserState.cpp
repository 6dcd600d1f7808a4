// The drawing state of the metafile translator: mapping and world transform, the object table,
// selecting pens, brushes and fonts, saved states, and the colours and line state the page has
// written.

#include "QvClasses/CodePage.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfBrushes.h"
#include "platform/gdi/EmfRecords.h"

#include <algorithm>
#include <cmath>

namespace dav {

namespace {

// Used to turn inches into millimetres for the English and twips map modes.
constexpr double kMillimetresPerInch = 25.4;

// What the page's fill is when a pattern, never a colour of a record (colours are 24 bits).
constexpr TColor kPatternFill = -1;

} // namespace

// Works out the scale from logical units to the metafile's device pixels for each axis. MapX,
// MapY, SizeX, SizeY and PenWidth use it, so it must be called again after any change to the
// mapping.
void TEMWParser::UpdateMapping()
{
    const TEMWMapping& m = m_mapping;
    double sx = 1, sy = 1;
    // The metric modes have fixed units and y upwards; the device's pixels per millimetre come
    // from the header.
    switch (m.MapMode) {
    case static_cast<uint32_t>(gdi::TMapMode::MM_LOMETRIC):
        // A LOMETRIC unit is 0.1 mm, so at 4 pixels per mm it is 0.4 pixels. The y scale is
        // negative because y grows upwards.
        sx = m_pixelsPerMmX / 10;
        sy = -m_pixelsPerMmY / 10;
        break;
    case static_cast<uint32_t>(gdi::TMapMode::MM_HIMETRIC):
        sx = m_pixelsPerMmX / 100;
        sy = -m_pixelsPerMmY / 100;
        break;
    case static_cast<uint32_t>(gdi::TMapMode::MM_LOENGLISH):
        // A LOENGLISH unit is 0.01 inch, which is 0.254 mm; HIENGLISH and TWIPS below use 1/1000
        // and 1/1440 inch.
        sx = m_pixelsPerMmX * kMillimetresPerInch / 100;
        sy = -m_pixelsPerMmY * kMillimetresPerInch / 100;
        break;
    case static_cast<uint32_t>(gdi::TMapMode::MM_HIENGLISH):
        sx = m_pixelsPerMmX * kMillimetresPerInch / 1000;
        sy = -m_pixelsPerMmY * kMillimetresPerInch / 1000;
        break;
    case static_cast<uint32_t>(gdi::TMapMode::MM_TWIPS):
        sx = m_pixelsPerMmX * kMillimetresPerInch / 1440;
        sy = -m_pixelsPerMmY * kMillimetresPerInch / 1440;
        break;
    case static_cast<uint32_t>(gdi::TMapMode::MM_ISOTROPIC):
    case static_cast<uint32_t>(gdi::TMapMode::MM_ANISOTROPIC):
        // Scale is viewport extent over window extent. A zero window extent falls back to 1.
        sx = m.WindowExtX != 0 ? m.ViewportExtX / m.WindowExtX : 1;
        sy = m.WindowExtY != 0 ? m.ViewportExtY / m.WindowExtY : 1;
        if (m.MapMode == static_cast<uint32_t>(gdi::TMapMode::MM_ISOTROPIC)) {
            // Both axes take the smaller scale, keeping their directions.
            const double s = std::min(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(s, sx);
            sy = std::copysign(s, sy);
        }
        break;
    // Any other mode maps one logical unit to one device pixel.
    default:
        break;
    }
    m_mapScaleX = sx;
    m_mapScaleY = sy;
}

// World space to page space (scale and offset; rotation and shear are not applied), then page
// space to the metafile's device through window and viewport, then to the page's device units.
double TEMWParser::MapX(double x) const
{
    // For example, with an identity world transform, window origin 100, scale 2, viewport origin
    // 10 and m_scaleFactor 0.5, x = 150 maps to ((150 - 100) * 2 + 10) * 0.5 = 55.
    const TEMWMapping& m = m_mapping;
    const double page = x * m.World.m11 + m.World.dx;
    return ((page - m.WindowOrgX) * m_mapScaleX + m.ViewportOrgX) * m_scaleFactor;
}

double TEMWParser::MapY(double y) const
{
    const TEMWMapping& m = m_mapping;
    const double page = y * m.World.m22 + m.World.dy;
    return ((page - m.WindowOrgY) * m_mapScaleY + m.ViewportOrgY) * m_scaleFactor;
}

// Lengths take the absolute combined scale and no origin, so a flipped axis still gives a positive
// size.
double TEMWParser::SizeX(double v) const
{
    return v * std::fabs(m_mapScaleX * WorldScaleX()) * m_scaleFactor;
}

double TEMWParser::SizeY(double v) const
{
    return v * std::fabs(m_mapScaleY * WorldScaleY()) * m_scaleFactor;
}

void TEMWParser::SetWorldTransform(const TXForm& xform)
{
    // The transform is replaced as a whole. Mapping scales need no update, since MapX and MapY
    // read the transform on each call.
    m_mapping.World = xform;
}

void TEMWParser::ModifyWorldTransform(const TXForm& xform, uint32_t mode)
{
    TXFormCombine how = TXFormCombine::xcSet;
    // A combine mode that is not recognised leaves the transform unchanged.
    if (!gdi::XFormCombineOfCode(mode, how)) {
        return;
    }
    switch (how) {
    case TXFormCombine::xcIdentity:
        m_mapping.World = {};
        break;
    case TXFormCombine::xcLeftMultiply:
        // Left and right multiply differ only in which argument of Compose the record's transform
        // takes.
        m_mapping.World = TXForm::Compose(xform, m_mapping.World);
        break;
    case TXFormCombine::xcRightMultiply:
        m_mapping.World = TXForm::Compose(m_mapping.World, xform);
        break;
    case TXFormCombine::xcSet:
        m_mapping.World = xform;
        break;
    }
}

// --- Objects ---------------------------------------------------------------------------------

void TEMWParser::StoreObject(uint32_t index, TEMWObject object)
{
    // An index outside the table is ignored, and storing into an index replaces whatever it held.
    if (index < m_objects.size()) {
        m_objects[index] = std::move(object);
    }
}

void TEMWParser::DeleteObject(uint32_t index)
{
    // Deleting stores a default-constructed object in the slot.
    StoreObject(index, TEMWObject{});
}

void TEMWParser::SelectObject(uint32_t handle)
{
    // Stock handles carry a flag bit and are handled apart from the object table.
    if ((handle & gdi::kStockObjectFlag) != 0) {
        SelectStockObject(handle);
        return;
    }
    // Unknown handles, and slots holding no pen, brush or font, select nothing.
    if (handle >= m_objects.size()) {
        return;
    }
    const TEMWObject& object = m_objects[handle];
    if (const auto* pen = std::get_if<TEMWLogPen>(&object)) {
        SelectPen(*pen);
    } else if (const auto* brush = std::get_if<TEMWLogBrush>(&object)) {
        SelectBrush(*brush);
    } else if (const auto* font = std::get_if<TEMWLogFont>(&object)) {
        SelectFont(*font);
    }
}

void TEMWParser::SelectStockObject(uint32_t handle)
{
    using gdi::TStockObject;
    // Stock brushes are solid colours; the null brush keeps the BS_NULL style, which the painting
    // code checks.
    const uint32_t solid = static_cast<uint32_t>(gdi::TBrushStyleCode::BS_SOLID);
    switch (static_cast<TStockObject>(handle)) {
    case TStockObject::WHITE_BRUSH:
        SelectBrush({solid, 0xFFFFFF});
        break;
    case TStockObject::LTGRAY_BRUSH:
        SelectBrush({solid, 0xAAAAAA});
        break;
    case TStockObject::GRAY_BRUSH:
        SelectBrush({solid, 0x808080});
        break;
    case TStockObject::DKGRAY_BRUSH:
        SelectBrush({solid, 0x666666});
        break;
    case TStockObject::BLACK_BRUSH:
        SelectBrush({solid, 0x000000});
        break;
    case TStockObject::NULL_BRUSH:
        SelectBrush({static_cast<uint32_t>(gdi::TBrushStyleCode::BS_NULL), 0xFFFFFF});
        break;
    case TStockObject::WHITE_PEN:
    case TStockObject::BLACK_PEN: {
        // A stock pen is a whole pen: one pixel wide and solid, even after the null pen.
        const TColor color =
                static_cast<TStockObject>(handle) == TStockObject::WHITE_PEN ? 0xFFFFFF : 0;
        // The stroke colour is written before SelectPen. SelectPen then finds it already written
        // and does not write it again.
        WriteStrokeColor(color);
        SelectPen({static_cast<uint32_t>(gdi::TPenStyleCode::PS_SOLID), 0, color, false});
        break;
    }
    case TStockObject::NULL_PEN:
        // The null pen changes only the style bits and keeps the width and colour.
        m_pen.Style = (m_pen.Style & ~gdi::kPenStyleMask)
                      | static_cast<uint32_t>(gdi::TPenStyleCode::PS_NULL);
        break;
    case TStockObject::OEM_FIXED_FONT:
    case TStockObject::ANSI_FIXED_FONT:
    case TStockObject::ANSI_VAR_FONT:
    case TStockObject::SYSTEM_FONT:
        // Each stock font only changes the face name, keeping the other font fields, and the font
        // is marked for writing again.
        m_font.FaceName = "Arial";
        m_fontDirty = true;
        break;
    default:
        break;
    }
}

void TEMWParser::SelectPen(const TEMWLogPen& pen)
{
    // The pen's colour is written only when it differs from the one the page has.
    m_pen = pen;
    if (m_written.Stroke != pen.Color) {
        WriteStrokeColor(pen.Color);
    }
    switch (static_cast<gdi::TPenStyleCode>(pen.Style & gdi::kPenStyleMask)) {
    case gdi::TPenStyleCode::PS_SOLID:
    case gdi::TPenStyleCode::PS_INSIDEFRAME:
        // The dash arrays below are in the page's dash notation of lengths and phase; "[] 0" is a
        // solid line.
        m_dash = "[] 0";
        break;
    case gdi::TPenStyleCode::PS_DASH:
        m_dash = "[8 8] 0";
        break;
    case gdi::TPenStyleCode::PS_DOT:
        m_dash = "[2 2] 0";
        break;
    case gdi::TPenStyleCode::PS_DASHDOT:
        m_dash = "[8 2 2 2] 0";
        break;
    case gdi::TPenStyleCode::PS_DASHDOTDOT:
        m_dash = "[8 2 2 2 2 2] 0";
        break;
    default:
        break; // other styles keep the dash in force
    }
    // The dash is written on every selection, even when it has not changed.
    m_page->SetDash(m_dash);
    const double width = PenWidth();
    if (width != m_written.LineWidth) {
        WriteLineWidth(width);
    }
}

void TEMWParser::SelectBrush(const TEMWLogBrush& brush)
{
    m_brush = brush;
    // Inside a text object the fill carries the text colour, so the brush's fill is not written
    // then.
    if (!m_inText) {
        EnsureBrushFill();
    }
}

void TEMWParser::CreatePen(TByteReader& r)
{
    const uint32_t index = r.U32();
    TEMWLogPen pen;
    // The record holds the style, the x and y of the width, and a colour whose low 24 bits are
    // kept.
    pen.Style = r.U32();
    pen.Width = r.I32();
    r.I32(); // the y of the width is not used
    pen.Color = static_cast<TColor>(r.U32() & 0xFFFFFF);
    StoreObject(index, pen);
}

void TEMWParser::ExtCreatePen(TByteReader& r)
{
    const uint32_t index = r.U32();
    r.Skip(16); // the brush bitmap of the pen is not used
    TEMWLogPen pen;
    pen.Style = r.U32();
    // The width is capped at 2^24 before the cast, so it cannot turn negative as an int32.
    pen.Width = static_cast<int32_t>(std::min<uint32_t>(r.U32(), 1u << 24));
    const uint32_t brushStyle = r.U32();
    pen.Color = static_cast<TColor>(r.U32() & 0xFFFFFF);
    // A pen without the geometric flag is cosmetic and is always drawn one pixel wide.
    pen.Cosmetic = (pen.Style & gdi::kPenGeometric) == 0;
    // A pen painted with a null brush draws nothing, so it gets the null style while keeping its
    // other style bits.
    if (brushStyle == static_cast<uint32_t>(gdi::TBrushStyleCode::BS_NULL)) {
        pen.Style = (pen.Style & ~gdi::kPenStyleMask)
                    | static_cast<uint32_t>(gdi::TPenStyleCode::PS_NULL);
    }
    StoreObject(index, pen);
}

void TEMWParser::CreateBrushIndirect(TByteReader& r)
{
    const uint32_t index = r.U32();
    TEMWLogBrush brush;
    brush.Style = r.U32();
    brush.Color = static_cast<TColor>(r.U32() & 0xFFFFFF);
    StoreObject(index, brush);
}

void TEMWParser::CreateFontIndirect(TByteReader& r)
{
    const uint32_t index = r.U32();
    TEMWLogFont font;
    font.Height = r.I32();
    font.Width = r.I32();
    font.Escapement = r.I32();
    font.Orientation = r.I32();
    font.Weight = r.I32();
    // Italic, underline and strike-out are single bytes; any non-zero value turns the effect on.
    font.Italic = r.U8() != 0;
    font.Underline = r.U8() != 0;
    font.StrikeOut = r.U8() != 0;
    font.Charset = r.U8();
    r.Skip(4); // precisions, quality, pitch and family
    std::u16string face;
    // The face name has at most 32 UTF-16 units and ends at the first NUL.
    for (int i = 0; i < 32; ++i) {
        const char16_t c = r.U16();
        if (c == 0) {
            break;
        }
        face.push_back(c);
    }
    // The name is converted to code page 1252 and capped at 32 bytes after conversion.
    font.FaceName = Utf16ToCodePage(face, 1252);
    if (font.FaceName.size() > 32) {
        font.FaceName.resize(32);
    }
    StoreObject(index, std::move(font));
}

void TEMWParser::CreatePatternBrush(TByteReader& r, bool mono)
{
    gdi::TEmfPatternBrush record;
    try {
        record = mono ? gdi::ReadMonoBrush(r) : gdi::ReadDibPatternBrush(r);
    } catch (const gdi::EInvalidGraphic&) {
        // On such a failure the slot keeps whatever object it had.
        return; // a bitmap that cannot be read makes no brush
    }
    if (!record.Brush) {
        return;
    }
    const TSurfaceBrush& b = *record.Brush;
    TEMWLogBrush brush;
    brush.Color = b.Color & 0xFFFFFF;
    // A mono pattern takes its colours from the text and background colours when it is painted, so
    // only the bits are kept.
    brush.Mono = b.Style == TBrushStyle::bsMonoPattern;
    // Only patterned brushes get the BS_PATTERN style; any other kind keeps the default style of
    // TEMWLogBrush.
    if (brush.Mono || b.Style == TBrushStyle::bsPattern) {
        brush.Style = static_cast<uint32_t>(gdi::TBrushStyleCode::BS_PATTERN);
        brush.Pattern = b.Pattern;
    }
    StoreObject(record.Index, brush);
}

void TEMWParser::SelectFont(const TEMWLogFont& font)
{
    // A font equal to the current one is not marked dirty, so it is not written again.
    if (!(font == m_font)) {
        m_font = font;
        m_fontDirty = true;
    }
}

double TEMWParser::PenWidth() const
{
    // Width 0 and cosmetic pens draw one device pixel whatever the mapping.
    if (m_pen.Width == 0 || m_pen.Cosmetic) {
        return 1;
    }
    // A geometric pen's width scales with the x axis only. Width 3 at a map scale of 2 and a world
    // scale of 1 gives 6 pixels.
    return std::fabs(m_mapScaleX * WorldScaleX() * m_pen.Width);
}

bool TEMWParser::PenVisible() const
{
    // Besides the null style, a zero width also hides the pen; that happens only when a scale
    // factor is zero.
    return (m_pen.Style & gdi::kPenStyleMask) != static_cast<uint32_t>(gdi::TPenStyleCode::PS_NULL)
           && PenWidth() != 0;
}

// --- What the page has written ---------------------------------------------------------------

void TEMWParser::MakeFillColor(TColor color)
{
    // The fill is written only when it changes. Components go from 0–255 to 0–1, so 0x0000FF gives
    // red 1.0.
    if (color != m_written.Fill) {
        m_page->SetRGBFillColor(
                GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
        m_written.Fill = color;
    }
}

void TEMWParser::WriteStrokeColor(TColor color)
{
    // Unlike MakeFillColor this always writes, so callers compare with m_written.Stroke first.
    m_page->SetRGBStrokeColor(
            GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    m_written.Stroke = color;
}

void TEMWParser::WriteLineWidth(double width)
{
    // m_written keeps the width before m_scaleFactor. A width of 2 at factor 0.75 writes 1.5 but
    // records 2.
    m_page->SetLineWidth(width * m_scaleFactor);
    m_written.LineWidth = width;
}

void TEMWParser::EnsurePen()
{
    // The colour and width are written only when they differ; the dash is written each time.
    if (m_written.Stroke != m_pen.Color) {
        WriteStrokeColor(m_pen.Color);
    }
    const double width = PenWidth();
    if (width != m_written.LineWidth) {
        WriteLineWidth(width);
    }
    m_page->SetDash(m_dash);
}

void TEMWParser::EnsureBrushFill()
{
    // Solid and null brushes both set a plain fill colour.
    if (m_brush.Style != static_cast<uint32_t>(gdi::TBrushStyleCode::BS_PATTERN)) {
        MakeFillColor(m_brush.Color);
        return;
    }
    TPDFTilePattern pattern;
    pattern.Bits = m_brush.Pattern;
    // A mono pattern draws in the text colour on the background colour. A colour pattern gets the
    // background colour only when the background is opaque; otherwise -1 means no background.
    pattern.Fore = m_brush.Mono ? m_textColor : m_brush.Color;
    pattern.Back = m_brush.Mono || !m_bkTransparent ? m_bkColor : -1;
    // kPatternFill marks the fill as a pattern, so any later MakeFillColor call finds a difference
    // and writes its colour.
    if (m_written.Fill != kPatternFill || !(m_written.Pattern == pattern)) {
        m_page->SetPatternFill(pattern);
        m_written.Fill = kPatternFill;
        m_written.Pattern = pattern;
    }
}

void TEMWParser::BrushColoursChanged()
{
    // A pattern's colours come from the text and background colours, so changing them rewrites the
    // fill. This is skipped in text and path brackets, where the fill is not the brush's.
    if (!m_inText && !m_inPath
        && m_brush.Style == static_cast<uint32_t>(gdi::TBrushStyleCode::BS_PATTERN)) {
        EnsureBrushFill();
    }
}

void TEMWParser::PushGraphics()
{
    // m_written is pushed alongside GSave, so after GRestore it again matches what the page has in
    // force.
    m_page->GSave();
    m_writtenStack.push_back(m_written);
}

void TEMWParser::PopGraphics()
{
    m_page->GRestore();
    // With nothing pushed, m_written stays as it was.
    if (!m_writtenStack.empty()) {
        m_written = m_writtenStack.back();
        m_writtenStack.pop_back();
    }
    // A font chosen inside the level is gone with it.
    if (m_written.FontSerial != m_fontSerial) {
        m_fontDirty = true;
        m_pageFontValid = false;
    }
}

// --- Saved states ----------------------------------------------------------------------------

void TEMWParser::SaveDC()
{
    // Made in place: a saved state is made for nearly every text of a report page.
    m_saved.emplace_back(
            m_mapping,
            m_bkTransparent,
            m_bkColor,
            m_textColor,
            m_evenOdd,
            m_textAlign,
            m_pen,
            m_brush,
            m_font,
            m_clip);
}

void TEMWParser::RestoreDC(int32_t level)
{
    const auto depth = static_cast<int64_t>(m_saved.size());
    // A negative level counts back from the newest save, and a positive level counts from the
    // oldest, starting at 1. With three saves, -1 gives index 2 and 2 gives index 1.
    const int64_t index = level < 0 ? depth + level : int64_t{level} - 1;
    if (level == 0 || index < 0 || index >= depth) {
        return; // no such level: nothing changes
    }
    // The state is taken over before the levels above it go.
    TEMWSavedState& state = m_saved[static_cast<size_t>(index)];
    m_mapping = state.Mapping;
    UpdateMapping();
    m_bkTransparent = state.BkTransparent;
    m_bkColor = state.BkColor;
    m_textColor = state.TextColor;
    // Inside a text object the fill is the text colour, so the restored one is written at once.
    if (m_inText) {
        MakeFillColor(m_textColor);
    }
    m_evenOdd = state.EvenOdd;
    m_textAlign = state.TextAlign;
    // The clip is rebuilt only when it differs. Inside text it is set up later, since it must not
    // clip the text.
    if (state.Clip != m_clip) {
        DropClip();
        m_clip = state.Clip;
        if (!m_clip.empty() && !m_inText) {
            EstablishClip();
        }
    }
    // What did not change since SAVEDC needs nothing written.
    if (!(state.Pen == m_pen)) {
        SelectPen(state.Pen);
    }
    if (!(state.Brush == m_brush)) {
        SelectBrush(state.Brush);
    }
    // The font is moved out of the saved state, which is discarded below.
    if (!(state.Font == m_font)) {
        m_font = std::move(state.Font);
        m_fontDirty = true;
    }
    // The restored level and all above it are removed; with three saves and index 1, one save is
    // left.
    while (m_saved.size() > static_cast<size_t>(index)) {
        m_saved.pop_back();
    }
}

} // namespace dav
