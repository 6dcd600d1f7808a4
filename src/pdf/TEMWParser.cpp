/*
 * Translates an enhanced metafile into drawing on a PDF page. Load keeps the metafile bytes and
 * reads the header for bounds, handle count and device size. Translate resets the device-context
 * state, walks the records in order and hands each to Dispatch, which updates state or calls a
 * drawing method. Text records are grouped into PDF text objects: one opens before a text record
 * and closes at the first record not listed by KeepsTextObject. Reset runs at the start of every
 * Translate, so one parser can translate again onto another page.
 */
#include "pdf/TEMWParser.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/DrawingSurface.h"
#include "pdf/PDFException.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFEmfMetafile.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfFields.h"
#include "platform/gdi/EmfPlayer.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/MetafileErrors.h"

namespace dav {

using gdi::TEmr;

namespace {

constexpr double kReferencePixelsPerInch = 96;

constexpr uint32_t Code(TEmr type)
{
    return static_cast<uint32_t>(type);
}

// Records that may come between two texts without ending their text object.
bool KeepsTextObject(uint32_t type)
{
    switch (static_cast<TEmr>(type)) {
    case TEmr::EMR_SETBKMODE:
    case TEmr::EMR_SETTEXTALIGN:
    case TEmr::EMR_SETTEXTCOLOR:
    case TEmr::EMR_SETBKCOLOR:
    case TEmr::EMR_MOVETOEX:
    case TEmr::EMR_SAVEDC:
    case TEmr::EMR_RESTOREDC:
    case TEmr::EMR_SELECTOBJECT:
    case TEmr::EMR_CREATEPEN:
    case TEmr::EMR_CREATEBRUSHINDIRECT:
    case TEmr::EMR_DELETEOBJECT:
    case TEmr::EMR_BITBLT:
    case TEmr::EMR_EXTCREATEFONTINDIRECTW:
    case TEmr::EMR_EXTTEXTOUTA:
    case TEmr::EMR_EXTTEXTOUTW:
    case TEmr::EMR_SMALLTEXTOUT:
        return true;
    default:
        return false;
    }
}

bool IsTextRecord(uint32_t type)
{
    return type == Code(TEmr::EMR_EXTTEXTOUTA) || type == Code(TEmr::EMR_EXTTEXTOUTW)
           || type == Code(TEmr::EMR_SMALLTEXTOUT);
}

} // namespace

// Without a given font cache the parser makes its own. The scale factor is the document resolution
// divided by 96; a resolution of 192 gives 2.
TEMWParser::TEMWParser(TPDFPage& page, std::shared_ptr<TEMWFontCache> fonts)
    : m_page(&page)
    , m_fonts(fonts ? std::move(fonts) : std::make_shared<TEMWFontCache>())
    , m_scaleFactor(page.Document().Resolution() / kReferencePixelsPerInch)
{}

TEMWParser::~TEMWParser() = default;

void TEMWParser::Load(std::string metafile)
{
    m_data = std::move(metafile);
    // An empty metafile only marks the parser as not loaded, and DrawingSize and Translate then
    // throw.
    m_loaded = !m_data.empty();
    if (!m_loaded) {
        return;
    }
    gdi::TEmfHeaderInfo header;
    try {
        header = gdi::ReadEmfHeader(
                std::span(reinterpret_cast<const uint8_t*>(m_data.data()), m_data.size()));
    } catch (const gdi::EInvalidGraphic&) {
        throw TPDFException("Metafile is not valid");
    }
    m_bounds = header.Bounds;
    m_handles = header.Handles;
    // The pixels-per-millimetre ratios are set only when all four header sizes are positive.
    // Otherwise they are left unchanged.
    if (header.Device.cx > 0 && header.Device.cy > 0 && header.Millimeters.cx > 0
        && header.Millimeters.cy > 0) {
        m_pixelsPerMmX = static_cast<double>(header.Device.cx) / header.Millimeters.cx;
        m_pixelsPerMmY = static_cast<double>(header.Device.cy) / header.Millimeters.cy;
    }
}

TSize TEMWParser::DrawingSize()
{
    if (!m_loaded) {
        throw TPDFException("Metafile not loaded");
    }
    // The bounds are inclusive, hence the plus one. Example: a right bound of 99 at scale 2 gives
    // a width of 199.
    return {RoundCoordinate(m_bounds.Right * m_scaleFactor) + 1,
            RoundCoordinate(m_bounds.Bottom * m_scaleFactor) + 1};
}

void TEMWParser::Reset()
{
    // One empty object slot for each handle the header declares.
    m_objects.assign(m_handles, TEMWObject{});
    m_mapping = {};
    m_position = {};
    // The objects and colours a device context starts with.
    m_pen = {0, 0, 0, false};
    m_brush = {0, 0xFFFFFF};
    m_textColor = 0;
    m_bkColor = 0xFFFFFF;
    m_bkTransparent = false;
    m_evenOdd = true;
    m_clockwise = false;
    m_textAlign = {};
    m_font = {};
    m_fontDirty = true;
    m_wingdings = false;
    m_widthTable = nullptr;
    m_pageFontValid = false;
    m_fontScale = 0;
    m_inPath = false;
    m_inText = false;
    m_clip.clear();
    m_clipOpen = false;
    m_saved.clear();
    m_end = false;
    m_written = {};
    m_writtenStack.clear();
    // A PDF dash pattern for a solid line.
    m_dash = "[] 0";
    UpdateMapping();
}

void TEMWParser::Translate(TPDFPage& page)
{
    if (!m_loaded) {
        throw TPDFException("Metafile not loaded");
    }
    m_page = &page;
    Reset();
    const std::span<const uint8_t> data(
            reinterpret_cast<const uint8_t*>(m_data.data()), m_data.size());
    TByteReader walk(data);
    // The header record's size sits at offset 4, after its type. The loop starts by stepping over
    // the header.
    walk.Seek(4);
    size_t position = 0;
    size_t size = walk.U32();
    // position is the start of the previous record and size its length. Each pass steps past it,
    // then reads the next record's type and size. Example: after a 108-byte header, the type is
    // read at 108 and the size at 112.
    while (!m_end) {
        // A previous size that would step past the data stops the walk.
        if (size > data.size() - position) {
            break;
        }
        position += size;
        // Fewer than 8 remaining bytes cannot hold a type and a size.
        if (data.size() - position < 8) {
            break;
        }
        walk.Seek(position);
        const uint32_t type = walk.U32();
        size = walk.U32();
        if (size < 8 || size > data.size() - position) {
            break; // a record that does not fit ends the drawing
        }
        // Closing comes before opening, so a non-text record ends the text object before it draws.
        // A text record then opens a new object when none is open.
        if (m_inText && !KeepsTextObject(type)) {
            CloseTextObject();
        }
        if (!m_inText && IsTextRecord(type)) {
            OpenTextObject();
        }
        try {
            // The reader covers only this record, and skipping 8 bytes places it at the first
            // field after type and size. A read past the record ends in gdi::TRecordEnd, caught
            // below.
            TByteReader r(data.subspan(position, size), &gdi::RecordOverrun);
            r.Skip(8);
            Dispatch(type, r);
        } catch (const gdi::TRecordEnd&) {
            // Fields running past the record: the record is skipped.
        }
    }
    // An EOF record or a stop on bad data can leave a text object open. Closing it keeps BeginText
    // and EndText paired.
    if (m_inText) {
        CloseTextObject();
    }
    m_objects.clear();
}

void TEMWParser::WorldTransformRecord(TByteReader& r, bool modify)
{
    const TXForm xform = gdi::ReadEmfXForm(r);
    // Only the modify form carries a mode after the matrix.
    if (modify) {
        ModifyWorldTransform(xform, r.U32());
    } else {
        SetWorldTransform(xform);
    }
}

void TEMWParser::OpenTextObject()
{
    // Text is not clipped by the clip in force; it comes back when the text object ends.
    if (m_clipOpen) {
        PopGraphics();
        m_clipOpen = false;
    }
    m_page->BeginText();
    m_inText = true;
    // Text is painted with the fill colour, so the fill becomes the text colour for the whole text
    // object.
    MakeFillColor(m_textColor);
}

void TEMWParser::CloseTextObject()
{
    m_page->EndText();
    m_inText = false;
    // The text object changed the fill and dropped the clip. Both are set up again here, the clip
    // only when one is in force.
    EnsureBrushFill();
    if (!m_clip.empty()) {
        EstablishClip();
    }
}

void TEMWParser::Dispatch(uint32_t type, TByteReader& r)
{
    // Record types with a 16-bit-point variant share one handler, told which by a flag.
    switch (static_cast<TEmr>(type)) {
    case TEmr::EMR_POLYBEZIER:
    case TEmr::EMR_POLYBEZIER16:
        PolyBezier(r, type == Code(TEmr::EMR_POLYBEZIER16));
        break;
    case TEmr::EMR_POLYBEZIERTO:
    case TEmr::EMR_POLYBEZIERTO16:
        PolyBezierTo(r, type == Code(TEmr::EMR_POLYBEZIERTO16));
        break;
    case TEmr::EMR_POLYGON:
    case TEmr::EMR_POLYGON16:
        Polygon(r, type == Code(TEmr::EMR_POLYGON16));
        break;
    case TEmr::EMR_POLYLINE:
    case TEmr::EMR_POLYLINE16:
        Polyline(r, type == Code(TEmr::EMR_POLYLINE16));
        break;
    case TEmr::EMR_POLYLINETO:
    case TEmr::EMR_POLYLINETO16:
        PolylineTo(r, type == Code(TEmr::EMR_POLYLINETO16));
        break;
    case TEmr::EMR_POLYPOLYLINE:
    case TEmr::EMR_POLYPOLYLINE16:
        PolyPoly(r, type == Code(TEmr::EMR_POLYPOLYLINE16), false);
        break;
    case TEmr::EMR_POLYPOLYGON:
    case TEmr::EMR_POLYPOLYGON16:
        PolyPoly(r, type == Code(TEmr::EMR_POLYPOLYGON16), true);
        break;
    case TEmr::EMR_POLYDRAW:
    case TEmr::EMR_POLYDRAW16:
        PolyDraw(r, type == Code(TEmr::EMR_POLYDRAW16));
        break;
    case TEmr::EMR_LINETO:
        LineTo(r);
        break;
    case TEmr::EMR_MOVETOEX:
        MoveToEx(r);
        break;
    case TEmr::EMR_RECTANGLE:
        RectangleRecord(r);
        break;
    case TEmr::EMR_ROUNDRECT:
        RoundRect(r);
        break;
    case TEmr::EMR_ELLIPSE:
        EllipseRecord(r);
        break;
    case TEmr::EMR_ARC:
    case TEmr::EMR_CHORD:
    case TEmr::EMR_PIE:
        ArcRecord(r, type);
        break;
    case TEmr::EMR_ANGLEARC:
        AngleArc(r);
        break;
    case TEmr::EMR_ARCTO:
        ArcTo(r);
        break;
    case TEmr::EMR_SETPIXELV:
        SetPixelV(r);
        break;
    case TEmr::EMR_BEGINPATH:
        BeginPath();
        break;
    case TEmr::EMR_ENDPATH:
        // Only clears m_inPath; the path is drawn or used by a later path record.
        m_inPath = false;
        break;
    case TEmr::EMR_ABORTPATH:
    case TEmr::EMR_CLOSEFIGURE:
    case TEmr::EMR_FILLPATH:
    case TEmr::EMR_STROKEANDFILLPATH:
    case TEmr::EMR_STROKEPATH:
        PathEnd(type);
        break;
    case TEmr::EMR_SELECTCLIPPATH:
        SelectClipPath(r);
        break;
    case TEmr::EMR_INTERSECTCLIPRECT:
        IntersectClipRect(r);
        break;
    case TEmr::EMR_EXCLUDECLIPRECT:
        ExcludeClipRect(r);
        break;
    case TEmr::EMR_EXTSELECTCLIPRGN:
        ExtSelectClipRgn(r);
        break;
    case TEmr::EMR_SAVEDC:
        SaveDC();
        break;
    case TEmr::EMR_RESTOREDC:
        RestoreDC(r.I32());
        break;
    case TEmr::EMR_SETWORLDTRANSFORM:
    case TEmr::EMR_MODIFYWORLDTRANSFORM:
        WorldTransformRecord(r, type == Code(TEmr::EMR_MODIFYWORLDTRANSFORM));
        break;
    case TEmr::EMR_SETMAPMODE:
        m_mapping.MapMode = r.U32();
        // A map-mode change marks the font as needing to be set again, and recomputes the mapping.
        m_fontDirty = true;
        UpdateMapping();
        break;
    case TEmr::EMR_SETWINDOWEXTEX:
        m_mapping.WindowExtX = r.I32();
        m_mapping.WindowExtY = r.I32();
        UpdateMapping();
        break;
    case TEmr::EMR_SETWINDOWORGEX:
        // Origins are stored without calling UpdateMapping, unlike the extents and the map mode.
        m_mapping.WindowOrgX = r.I32();
        m_mapping.WindowOrgY = r.I32();
        break;
    case TEmr::EMR_SETVIEWPORTEXTEX:
        m_mapping.ViewportExtX = r.I32();
        m_mapping.ViewportExtY = r.I32();
        UpdateMapping();
        break;
    case TEmr::EMR_SETVIEWPORTORGEX:
        m_mapping.ViewportOrgX = r.I32();
        m_mapping.ViewportOrgY = r.I32();
        break;
    case TEmr::EMR_SETBKMODE:
        m_bkTransparent = gdi::BkModeOfCode(r.U32()) == TBkMode::bkTransparent;
        BrushColoursChanged();
        break;
    case TEmr::EMR_SETBKCOLOR:
        // Only the low 24 bits of the colour value are kept.
        m_bkColor = static_cast<TColor>(r.U32() & 0xFFFFFF);
        BrushColoursChanged();
        break;
    case TEmr::EMR_SETTEXTCOLOR:
        m_textColor = static_cast<TColor>(r.U32() & 0xFFFFFF);
        // Inside a text object the text colour is the fill in use, so it is set at once. Outside
        // one, only the brush colours are recomputed.
        if (m_inText) {
            MakeFillColor(m_textColor);
        } else {
            BrushColoursChanged();
        }
        break;
    case TEmr::EMR_SETTEXTALIGN: {
        // Each part keeps its setting unless the value names one of its alignments.
        const uint32_t value = r.U32();
        const TTextAlign align = gdi::TextAlignOfCode(value);
        const uint32_t horz = value & gdi::kTextAlignHorzMask;
        if (horz == 0 || horz == static_cast<uint32_t>(gdi::TTextAlignFlag::TA_RIGHT)
            || horz == static_cast<uint32_t>(gdi::TTextAlignFlag::TA_CENTER)) {
            m_textAlign.Horz = align.Horz;
        }
        const uint32_t vert = value & gdi::kTextAlignVertMask;
        if (vert == 0 || vert == static_cast<uint32_t>(gdi::TTextAlignFlag::TA_BOTTOM)
            || vert == static_cast<uint32_t>(gdi::TTextAlignFlag::TA_BASELINE)) {
            m_textAlign.Vert = align.Vert;
        }
        // UpdateCP is taken from every value, whatever its alignment bits say.
        m_textAlign.UpdateCP = align.UpdateCP;
        break;
    }
    case TEmr::EMR_SETPOLYFILLMODE:
        m_evenOdd = gdi::PolyFillModeOfCode(r.U32()) == TPolyFillMode::pfAlternate;
        break;
    case TEmr::EMR_SETARCDIRECTION:
        m_clockwise = gdi::ArcDirectionOfCode(r.U32()) == TArcDirection::adClockwise;
        break;
    case TEmr::EMR_SETSTRETCHBLTMODE:
        break; // kept by the device context, nothing to draw
    case TEmr::EMR_CREATEPEN:
        CreatePen(r);
        break;
    case TEmr::EMR_EXTCREATEPEN:
        ExtCreatePen(r);
        break;
    case TEmr::EMR_CREATEBRUSHINDIRECT:
        CreateBrushIndirect(r);
        break;
    case TEmr::EMR_CREATEMONOBRUSH:
    case TEmr::EMR_CREATEDIBPATTERNBRUSHPT:
        CreatePatternBrush(r, type == Code(TEmr::EMR_CREATEMONOBRUSH));
        break;
    case TEmr::EMR_EXTCREATEFONTINDIRECTW:
        CreateFontIndirect(r);
        break;
    case TEmr::EMR_SELECTOBJECT:
        SelectObject(r.U32());
        break;
    case TEmr::EMR_DELETEOBJECT:
        DeleteObject(r.U32());
        break;
    case TEmr::EMR_EXTTEXTOUTA:
    case TEmr::EMR_EXTTEXTOUTW:
        ExtTextOut(r, type == Code(TEmr::EMR_EXTTEXTOUTW));
        break;
    case TEmr::EMR_SMALLTEXTOUT:
        SmallTextOut(r);
        break;
    case TEmr::EMR_BITBLT:
        BitBlt(r, false);
        break;
    case TEmr::EMR_STRETCHBLT:
        BitBlt(r, true);
        break;
    case TEmr::EMR_STRETCHDIBITS:
        StretchDIBits(r);
        break;
    case TEmr::EMR_SETDIBITSTODEVICE:
        SetDIBitsToDevice(r);
        break;
    case TEmr::EMR_EOF:
        // Setting m_end stops the record loop in Translate after this record.
        m_end = true;
        break;
    default:
        break; // not translated
    }
}

TPDFMetafileServices EmfTranslatorServices()
{
    // Every translator made through the returned services shares this one font cache, captured by
    // value in the lambda.
    auto fonts = std::make_shared<TEMWFontCache>();
    return EmfMetafileServices([fonts](TPDFPage& page, std::string metafile) {
        auto translator = std::make_unique<TEMWParser>(page, fonts);
        // Load runs before the translator is handed out, so a metafile whose header is rejected
        // throws here.
        translator->Load(std::move(metafile));
        return translator;
    });
}

} // namespace dav
