#pragma once

// TrwPCLCanvas: a PCL 5 interpreter that draws through IDrawingSurface.
//
// It covers a working subset of PCL 5: cursor positioning, margins, page size and orientation,
// font selection by attributes or ID, bitmap soft fonts (TrwSoftFonts), rectangle fills, raster
// graphics with compression methods 0, 1 and 2, underlining, and skipping of HP-GL/2. Escape
// sequences are tokenized byte by byte and looked up in a table of command groups (TrwPCLCommands)
// whose entries call one handler each. All coordinates are device pixels at Resolution.
//
// A canvas keeps its downloaded soft fonts, VMI, HMI, font ID and the other state the printer
// reset does not touch from one paint call to the next. Errors are ErwException with the texts
// the handlers give; drawing done before an error stays drawn.

#include "QvClasses/ByteReader.h"
#include "QvClasses/DrawingSurface.h"
#include "QvClasses/DrawingSurfaceFactory.h"
#include "QvClasses/Rounding.h"
#include "QvClasses/Types.h"
#include "RWEngine/pcl/TrwFontRec.h"
#include "RWEngine/pcl/TrwPCLCommands.h"
#include "RWEngine/pcl/TrwSoftFonts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dav {

class TStream;

struct TrwRasterGraphicRec
{
    int32_t Resolution = 0; // dots per inch; 0 until ESC*t#R, then 75 is used
    bool PresentationMode = false;
    uint8_t SimpleColor = 0;
    bool StartAtCursor = false;
    uint8_t CompressionMethod = 0;
    bool Active = false;
    // Decoded rows, back to back; RowEnds[i] is the end of row i in Buffer.
    std::vector<uint8_t> Buffer;
    std::vector<size_t> RowEnds;
    int64_t ByteCount = 0;
    int32_t RowCount = 0;
};

class TrwPCLCanvas
{
public:
    // A canvas that interprets and paints onto given surfaces; PaintToMetafile needs the one
    // below.
    TrwPCLCanvas();
    // A canvas that also records metafiles with surfaces from the factory.
    explicit TrwPCLCanvas(IDrawingSurfaceFactory& surfaces);
    ~TrwPCLCanvas();
    TrwPCLCanvas(const TrwPCLCanvas&) = delete;
    TrwPCLCanvas& operator=(const TrwPCLCanvas&) = delete;

    // Interprets the whole stream (from position 0) onto surface at resolution (96 when not
    // above 0), starting at start after a printer reset.
    void PaintToCanvas(TStream& stream, IDrawingSurface& surface, int32_t resolution, TPoint start);
    // Records the drawing into metafile, whose logical units are pixels at resolution. A metafile
    // without size (0 x 0) first takes the page size the stream sets. Raises EInvalidArgument on
    // a canvas made without a surface factory.
    void PaintToMetafile(TStream& stream, TMetafile& metafile, int32_t resolution, TPoint start);
    // Like PaintToCanvas with nothing drawn: answers (0, 0, width, height) of the text. Sets
    // NoMargins for good.
    TRect MeasureExtent(TStream& stream, IDrawingSurface& surface, int32_t resolution);
    // Interprets the data array from its first byte (no printer reset).
    void Run();
    // Takes data as the data array and interprets it.
    void Run(std::span<const uint8_t> data);

    bool NoMargins() const { return m_noMargins; }

    void SetNoMargins(bool value) { m_noMargins = value; }

    // Ends a run at the first form feed, so that only the first page of a multi-page stream is
    // drawn. Off unless set; a canvas that interprets PCL objects never sets it.
    void SetStopAtFormFeed(bool value) { m_stopAtFormFeed = value; }

    // The last run did nothing but manage soft fonts (font IDs, header and character downloads,
    // font control), so the fonts it left are all it changed.
    bool ManagedFontsOnly() const { return m_fontsOnly; }

    // The soft font in use after the last run; nullptr when text was drawn with a system font.
    const TrwSoftFontPtr& SoftFont() const { return m_softFont; }

    uint16_t PageWidth() const { return m_pageWidth; }

    uint16_t PageHeight() const { return m_pageHeight; }

    TrwSoftFonts& SoftFonts() { return m_softFonts; }

    const TrwSoftFonts& SoftFonts() const { return m_softFonts; }

    // State read by tests and by callers that place what was drawn.
    TPoint Cursor() const { return {m_cursorX, m_cursorY}; }

    int32_t Resolution() const { return m_resolution; }

    const TrwFontRec& Font() const { return m_font; }

    int32_t Vmi() const { return m_vmi; }

    int32_t Hmi() const { return m_hmi; }

    uint8_t Orientation() const { return m_orientation; }

    uint8_t PrintDirection() const { return m_printDirection; }

    bool HpglMode() const { return m_hpglMode; }

    uint8_t UnderlineMode() const { return m_underlineMode; }

    TRect Margins() const { return {m_leftMargin, m_topMargin, m_rightMargin, 0}; }

    TPoint Registration() const { return {m_leftRegistration, m_topRegistration}; }

    const TrwRasterGraphicRec& Raster() const { return m_raster; }

    uint16_t FontID() const { return m_fontId; }

    // Positions stay far inside int32 so that sums of a few of them cannot overflow.
    static constexpr int32_t kMaxPosition = 1 << 28;

    // Largest decoded raster row and image the interpreter accepts; more is an error.
    static constexpr size_t kMaxRasterRowBytes = 16 * 1024;
    static constexpr size_t kMaxRasterBytes = 64 * 1024 * 1024;

private:
    friend class TrwPCLCommands;

    // Interpretation.
    void Step();
    void InterpretEscape();
    void ExecuteCommand();
    std::span<const uint8_t> TakeData(int32_t count);
    [[noreturn]] void RaiseWrongParameters() const;
    [[noreturn]] void RaiseOutOfRange(size_t position) const;
    double Param() const;
    int32_t IntParam() const;

    // Units.
    static int32_t ClampRound(double value)
    {
        return RoundClamped(value, -kMaxPosition, kMaxPosition);
    }

    int32_t Decipoints(double value) const;
    int32_t Units(double value) const;

    // State changes.
    void PrinterReset();
    void MarginReset();
    void RecomputePageSize();
    void MoveTo(int64_t toX, int64_t toY);
    void ReleaseFont();
    void UnshareSoftFonts();
    void ApplyDefaultSpacing();

    // Drawing.
    bool Drawing() const { return m_target != nullptr && !m_measureOnly; }

    int32_t DeviceX(int32_t x) const { return x + m_leftRegistration + m_leftMargin; }

    int32_t DeviceY(int32_t y) const { return y + m_topRegistration + m_topMargin; }

    void DrawText(const std::string& run);
    void DrawSystemText(const std::string& run);
    void DrawSoftText(const std::string& run);
    void FillRectangle(int pattern);
    void EndRasterImage();
    void AppendRasterRow(std::span<const uint8_t> data);

    // Handlers, one per command of the table (n is the first parameter).
    void CmdMoveColumn();          // ESC&a#C
    void CmdMoveHorzDeci();        // ESC&a#H
    void CmdMoveRow();             // ESC&a#R
    void CmdMoveVertDeci();        // ESC&a#V
    void CmdMoveHorzUnits();       // ESC*p#X
    void CmdMoveVertUnits();       // ESC*p#Y
    void CmdPageSize();            // ESC&l#A
    void CmdOrientation();         // ESC&l#O
    void CmdTopMargin();           // ESC&l#E
    void CmdTextLength();          // ESC&l#F
    void CmdVmi();                 // ESC&l#C
    void CmdLinesPerInch();        // ESC&l#D
    void CmdLeftRegistration();    // ESC&l#U
    void CmdTopRegistration();     // ESC&l#Z
    void CmdPerforationSkip();     // ESC&l#L
    void CmdHmi();                 // ESC&k#H
    void CmdLineTermination();     // ESC&k#G
    void CmdLeftMargin();          // ESC&a#L
    void CmdRightMargin();         // ESC&a#M
    void CmdPrintDirection();      // ESC&a#P
    void CmdUnitOfMeasure();       // ESC&u#D
    void CmdSpacing();             // ESC(s#P
    void CmdPitch();               // ESC(s#H
    void CmdHeight();              // ESC(s#V
    void CmdStyle();               // ESC(s#S
    void CmdStrokeWeight();        // ESC(s#B
    void CmdTypeface();            // ESC(s#T
    void CmdFontIdSelect();        // ESC(#X, ESC*c#D
    void CmdSymbolSet();           // ESC(#letter
    void CmdFontControl();         // ESC*c#F
    void CmdCharCode();            // ESC*c#E
    void CmdFontHeader();          // ESC)s#W
    void CmdCharDownload();        // ESC(s#W
    void CmdRectWidthDeci();       // ESC*c#H
    void CmdRectWidthUnits();      // ESC*c#A
    void CmdRectHeightDeci();      // ESC*c#V
    void CmdRectHeightUnits();     // ESC*c#B
    void CmdAreaFill();            // ESC*c#G
    void CmdFillRect();            // ESC*c#P
    void CmdSkipPattern();         // ESC*c#W
    void CmdFrameWidth();          // ESC*c#X
    void CmdFrameHeight();         // ESC*c#Y
    void CmdFrameAnchor();         // ESC*c#T
    void CmdPatternReference();    // ESC*p#R
    void CmdSourceTransparency();  // ESC*v#O
    void CmdPatternTransparency(); // ESC*v#T
    void CmdRasterResolution();    // ESC*t#R
    void CmdRasterStart();         // ESC*r#A
    void CmdCompression();         // ESC*b#M
    void CmdRasterRow();           // ESC*b#W
    void CmdRasterEnd();           // ESC*rB
    void CmdRasterPresentation();  // ESC*r#F
    void CmdRasterColor();         // ESC*r#U
    void CmdUnderline();           // ESC&d#D
    void CmdUnderlineOff();        // ESC&d@
    void CmdHpglOn();              // ESC%#B
    void CmdHpglOff();             // ESC%#A, ESC%-12345X
    void CmdTextParsing();         // ESC&t#P
    void CmdIgnore();              // accepted, no effect

    IDrawingSurfaceFactory* m_surfaces = nullptr;
    const TrwPCLCommands m_commands;
    TrwParamCommandRec m_command;

    IDrawingSurface* m_target = nullptr;
    int32_t m_resolution = 96;
    int32_t m_deviceOffsetX = 0;
    int32_t m_deviceOffsetY = 0;
    // The bytes being interpreted; the reader's position is the current byte.
    std::vector<uint8_t> m_data;
    TByteReader m_reader{std::span<const uint8_t>{}};
    bool m_busy = false;
    bool m_measureOnly = false;
    bool m_fontsOnly = true;
    bool m_noMargins = false;
    bool m_stopAtFormFeed = false;

    uint8_t m_pageSizeCode = 1;
    uint16_t m_pageWidth = 0;
    uint16_t m_pageHeight = 0;
    uint8_t m_orientation = 0;
    int32_t m_leftRegistration = 0;
    int32_t m_topRegistration = 0;
    int32_t m_topMargin = 0;
    int32_t m_leftMargin = 0;
    int32_t m_rightMargin = 0;
    int32_t m_vmi = 0;
    int32_t m_hmi = 0;
    // No spacing command yet: VMI and HMI follow the resolution at PCL's 6 lines and 10
    // characters per inch.
    bool m_vmiSet = false;
    bool m_hmiSet = false;
    double m_unitOfMeasure = 300;
    int32_t m_textLength = 0;
    uint8_t m_perforationSkip = 0;
    uint8_t m_lineTermination = 0;
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    int32_t m_rectWidth = 0;
    int32_t m_rectHeight = 0;
    TPoint m_frameAnchor;
    TSize m_frameSize;
    TrwFontRec m_font;
    std::optional<TFontSpec> m_systemFont;
    TrwSoftFontPtr m_softFont;
    uint8_t m_patternReference = 1;
    uint8_t m_sourceTransparency = 0;
    uint8_t m_patternTransparency = 0;
    uint8_t m_textParsing = 0;
    int32_t m_areaFillId = 0;
    // Brush and pen colour of the last rectangle fill, reused by patterns the table lacks.
    TSurfaceBrush m_fillBrush;
    TSurfacePen m_fillPen;
    uint8_t m_printDirection = 0;
    TrwRasterGraphicRec m_raster;
    uint16_t m_fontId = 0;
    bool m_hpglMode = false;
    TrwSoftFonts m_softFonts;
    uint8_t m_underlineMode = 0;
};

} // namespace dav
