#pragma once

// TEMWParser: turns the enhanced metafile (MS-EMF) recorded on a page's canvas into content of
// that page. It walks the records in order, keeps a model of the drawing state (mapping, world
// transform, pens, brushes, fonts, colours, clip, path bracket, open text object) and calls the
// page's device-unit drawing operations; consecutive text records share one text object. Records
// it does not handle are skipped. Every field is read through a bounded reader: a record whose
// fields run past its own size is skipped alone, and a record that does not fit the data ends
// the translation.
//
// One translator serves one page: Load the bytes, ask DrawingSize, then Translate once.

#include "QvClasses/ByteReader.h"
#include "pdf/IPDFMetafile.h"
#include "pdf/TEMWParserTypes.h"
#include "pdf/TPDFPage.h"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dav {

class IPDFFontSource;
struct TPDFBitmap;
class TPDFFont;
struct TEMWReverseCodePage;

// The page font a logical font becomes, and the cell of the logical font on the reference
// surface in logical units.
struct TEMWFontChoice
{
    std::string Face; // the face name asked of the page
    double Em = 0;
    double Ascent = 0;
    double Cell = 0;
};

// A width table of a page font: its glyph widths times size and device factor, thousandths
// of a device unit, rounded per glyph.
struct TEMWWidthTable
{
    // The font it was made for; a font of another document at the same address is told apart
    // by its names and style.
    const TPDFFont* Font = nullptr;
    std::string ResourceName;
    std::string BaseFontName;
    int Style = 0;
    int Charset = 0;
    double Factor = 0;
    std::array<int32_t, 256> Widths{};
};

// The source part of a bitmap record: origin and size as the record gives them (a negative size
// counts back from the origin).
struct TEMWSourceRect
{
    int64_t X = 0;
    int64_t Y = 0;
    int64_t Width = 0;
    int64_t Height = 0;
};

// What the translators of one document share, so that each logical font is looked up once.
struct TEMWFontCache
{
    std::map<std::pair<const IPDFFontSource*, std::string>, bool> TrueType;
    std::vector<std::pair<TEMWLogFont, TEMWFontChoice>> Choices;
    const IPDFFontSource* ChoicesSource = nullptr; // the font source Choices were made with
    std::vector<TEMWWidthTable> WidthTables;
};

class TEMWParser final : public IPDFMetafileTranslator
{
public:
    // A translator for a page; its scale factor is the document's Resolution over the 96 pixels
    // per inch of the reference screen the metafile was recorded at.
    explicit TEMWParser(TPDFPage& page, std::shared_ptr<TEMWFontCache> fonts = {});
    ~TEMWParser() override;

    void Load(std::string metafile);

    bool Loaded() const { return m_loaded; }

    double ScaleFactor() const { return m_scaleFactor; }

    // The bounds' right and bottom times the scale factor, rounded, plus 1; "Metafile not
    // loaded" without bytes.
    TSize DrawingSize() override;
    // Appends the drawing to the page; "Metafile not loaded" without bytes.
    void Translate(TPDFPage& page) override;

private:
    // --- The walk (TEMWParser.cpp) -------------------------------------------------------------
    void Reset();
    void Dispatch(uint32_t type, TByteReader& r);
    void OpenTextObject();
    void CloseTextObject();

    // --- Mapping, objects and saved states (TEMWParserState.cpp) -------------------------------
    void UpdateMapping();
    double MapX(double x) const;
    double MapY(double y) const;

    double MapScaleX() const { return m_mapScaleX; }

    double MapScaleY() const { return m_mapScaleY; }

    double WorldScaleX() const { return m_mapping.World.m11; }

    double WorldScaleY() const { return m_mapping.World.m22; }

    // A logical width or height in device units of the page (no offsets).
    double SizeX(double v) const;
    double SizeY(double v) const;
    void WorldTransformRecord(TByteReader& r, bool modify);
    void SetWorldTransform(const TXForm& xform);
    void ModifyWorldTransform(const TXForm& xform, uint32_t mode);
    void StoreObject(uint32_t index, TEMWObject object);
    void SelectObject(uint32_t handle);
    void DeleteObject(uint32_t index);
    void SelectStockObject(uint32_t handle);
    void SelectPen(const TEMWLogPen& pen);
    void SelectBrush(const TEMWLogBrush& brush);
    void SelectFont(const TEMWLogFont& font);
    // The object records, each read into the slot it names.
    void CreatePen(TByteReader& r);
    void ExtCreatePen(TByteReader& r);
    void CreateBrushIndirect(TByteReader& r);
    void CreatePatternBrush(TByteReader& r, bool mono);
    void CreateFontIndirect(TByteReader& r);
    void SaveDC();
    void RestoreDC(int32_t level);
    // The written line width of the pen in device units at the current mapping.
    double PenWidth() const;
    bool PenVisible() const;
    // Makes a colour the fill colour of the page, writing it only when it differs.
    void MakeFillColor(TColor color);
    void WriteStrokeColor(TColor color);
    void WriteLineWidth(double width);
    // Brings the page's stroking state (colour, width, dash) to the pen's.
    void EnsurePen();
    // Brings the page's fill to the brush's colour or pattern.
    void EnsureBrushFill();
    // A pattern brush's colours follow the text and background colours: its fill is written
    // again when they change outside text.
    void BrushColoursChanged();
    // A graphics-state level of our own: "q" and "Q" with what the page had written kept.
    void PushGraphics();
    void PopGraphics();

    // --- Clipping (TEMWParserClip.cpp) ---------------------------------------------------------
    void DropClip();
    // Replaces the clip (copy) or narrows it (and) by content lines that make a clipping path.
    void SetClip(const std::string& path, bool intersect);
    void EstablishClip();
    std::string RectanglePath(double x1, double y1, double x2, double y2);
    void IntersectClipRect(TByteReader& r);
    void ExcludeClipRect(TByteReader& r);
    void ExtSelectClipRgn(TByteReader& r);
    void SelectClipPath(TByteReader& r);

    // --- Lines, shapes and paths (TEMWParserFigures.cpp) ---------------------------------------
    void PaintOpen();
    // Fills with the brush and outlines with the pen; shapes of one closed figure (rectangles,
    // ellipses) fill by the nonzero rule, polygons by the fill mode.
    void PaintFilled(bool evenOdd);
    std::vector<TPoint> ReadPoints(TByteReader& r, uint32_t count, bool small);
    void PolyBezier(TByteReader& r, bool small);
    void PolyBezierTo(TByteReader& r, bool small);
    // Béziers through the points from first on, three points a curve; answers the end of the
    // last one (the current position when there is none).
    TPoint TraceCurves(const std::vector<TPoint>& points, size_t first);
    // Starts a path unless inside a path bracket, and traces the points as one figure.
    void TracePoints(const std::vector<TPoint>& points);
    void Polygon(TByteReader& r, bool small);
    void Polyline(TByteReader& r, bool small);
    void PolylineTo(TByteReader& r, bool small);
    void PolyPoly(TByteReader& r, bool small, bool polygon);
    void PolyDraw(TByteReader& r, bool small);
    void LineTo(TByteReader& r);
    void MoveToEx(TByteReader& r);
    void RectangleRecord(TByteReader& r);
    void RoundRect(TByteReader& r);
    void EllipseRecord(TByteReader& r);
    void ArcRecord(TByteReader& r, uint32_t type);
    void AngleArc(TByteReader& r);
    void ArcTo(TByteReader& r);
    void SetPixelV(TByteReader& r);
    void BeginPath();
    void PathEnd(uint32_t type);

    // --- Text (TEMWParserText.cpp) -------------------------------------------------------------
    void SelectPageFont();
    bool IsTrueTypeFace(const std::string& face);
    const TEMWFontChoice& ChooseFont(const TEMWLogFont& font);
    const TEMWWidthTable& WidthTable(const TPDFFont& font, double factor);
    void ExtTextOut(TByteReader& r, bool wide);
    void SmallTextOut(TByteReader& r);
    // The bytes of a text in the code page of the font's character set.
    void TextBytes(std::u16string_view text, std::string& bytes);
    double WidthOfBytes(std::string_view bytes) const;
    double CellAboveBaseline() const;
    double CellHeight() const;
    // Moves the reference point to the text's top left by the alignment, in logical units.
    void AlignReference(double& x, double& y, double advance) const;
    void ShowTextAt(std::string_view bytes, double x, double y, std::span<const int32_t> advances);

    // --- Bitmaps (TEMWParserBitmaps.cpp) -------------------------------------------------------
    void BitBlt(TByteReader& r, bool stretch);
    void StretchDIBits(TByteReader& r);
    void SetDIBitsToDevice(TByteReader& r);
    void FillPattern(double x1, double y1, double x2, double y2, uint32_t rop);
    void Destination(
            int32_t x,
            int32_t y,
            int32_t cx,
            int32_t cy,
            double& left,
            double& top,
            double& w,
            double& h) const;
    // Registers the source part of a record's bitmap combined by the raster operation and places
    // it in the device rectangle (x, y, w, h); false when the bitmap cannot be read.
    bool PlaceBitmap(
            TByteReader& r,
            uint32_t offBmi,
            uint32_t cbBmi,
            uint32_t offBits,
            uint32_t cbBits,
            TEMWSourceRect source,
            bool sourceFromBottom,
            uint32_t rop,
            double x,
            double y,
            double w,
            double h,
            int32_t startScan = 0,
            int32_t scanCount = -1);

    TPDFPage* m_page;
    std::shared_ptr<TEMWFontCache> m_fonts;
    double m_scaleFactor;
    std::string m_data;
    bool m_loaded = false;

    // Header.
    TRect m_bounds;
    uint32_t m_handles = 0;
    double m_pixelsPerMmX = 96 / 25.4;
    double m_pixelsPerMmY = 96 / 25.4;

    // State, reset at the start of each translation.
    std::vector<TEMWObject> m_objects;
    TEMWMapping m_mapping;
    double m_mapScaleX = 1, m_mapScaleY = 1; // signed page-to-device scales
    TPoint m_position;
    TEMWLogPen m_pen;
    TEMWLogBrush m_brush;
    TColor m_textColor = 0;
    TColor m_bkColor = 0xFFFFFF;
    bool m_bkTransparent = false;
    bool m_evenOdd = true;
    bool m_clockwise = false;
    TEMWTextAlign m_textAlign;
    TEMWLogFont m_font;
    bool m_fontDirty = true;
    bool m_wingdings = false;

    const TEMWWidthTable* m_widthTable = nullptr; // the page font's, in m_fonts
    // The font the page has in force, as last chosen.
    bool m_pageFontValid = false;
    std::string m_pageFontFace;
    int m_pageFontStyle = 0;
    int m_pageFontCharset = 0;
    double m_pageFontSize = 0;
    TEMWLogFont m_pageLogFont; // the logical font the page font was last chosen for
    size_t m_lastChoice = 0;   // where the last font choice is in m_fonts
    double m_fontScale = 0;    // the mapping's text scale when the page font was chosen
    double m_fontAscent = 0, m_fontCell = 0; // reference metrics, logical units
    bool m_inPath = false;
    bool m_hasPath = false; // a path bracket was begun and its path not used up
    size_t m_pathStart = 0; // where the path bracket's content lines begin
    bool m_inText = false;
    std::string m_clip;      // lines that rebuild the clip; empty: none
    bool m_clipOpen = false; // its graphics-state level is open on the page
    std::vector<TEMWSavedState> m_saved;
    bool m_end = false;
    // The code page of the font's character set, and its table from characters to bytes.
    int m_codePageCharset = -1;
    int m_codePage = 1252;
    const TEMWReverseCodePage* m_reverseCodePage = nullptr;
    // Buffers of the text records, kept between records.
    std::string m_bytes;
    std::u16string m_text;
    std::vector<int32_t> m_advances;

    // What the page has written, and the same at each level of our own "q".
    struct TWritten
    {
        TColor Fill = 0; // kPatternFill: the pattern below
        TPDFTilePattern Pattern;
        TColor Stroke = 0;
        double LineWidth = -1; // unknown: written before the first stroke
        int FontSerial = 0;
    };

    TWritten m_written;
    std::vector<TWritten> m_writtenStack;
    int m_fontSerial = 0;
    std::string m_dash = "[] 0"; // the pattern the pen asks for
};

// Metafile services whose canvases record MS-EMF and whose translator is TEMWParser: what a
// document needs so that drawing on a page's canvas becomes page content.
TPDFMetafileServices EmfTranslatorServices();

} // namespace dav
