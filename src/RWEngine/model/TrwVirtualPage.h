#pragma once

// TrwVirtualPage: a report result seen one page at a time. It owns the result header, the
// repository of the page in view and the page's placement entries (PageData), and loads any page
// of an archive with its repository on request. The screen, printer and PDF pages derive from it.

#include "QvClasses/HeapMemoryStream.h"
#include "QvClasses/Types.h"
#include "RWEngine/model/ModelTypes.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/model/TrwPrintRepository.h"

#include <cstdint>
#include <string>

namespace dav {

class IDrawingSurface;
class TStream;

// The text placement found by the last search.
struct TrwHighlightInfoRec
{
    std::string Text;
    TRect Rect;            // page units
    int64_t Position = -1; // PageData position just after the entry's index; -1: none
};

class TrwVirtualPage : public TComponent
{
public:
    explicit TrwVirtualPage(TComponent* owner = nullptr);
    ~TrwVirtualPage() override;

    static const TClassInfo& StaticClassInfo();

    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TrwPrintHeader& Header() { return *m_header; }

    const TrwPrintHeader& Header() const { return *m_header; }

    TrwPrintRepository& Repository() { return *m_repository; }

    TCvBasicHeapMemoryStream& PageData() { return m_pageData; }

    // Size of the page (the control) in page units.
    int32_t Width() const { return m_width; }

    int32_t Height() const { return m_height; }

    void SetWidth(int32_t value);
    void SetHeight(int32_t value);

    const TRect& LoadedBounds() const { return m_loadedBounds; }

    TrwPaperSize PageSize = TrwPaperSize::psLetter;
    TrwPaperOrientation PageOrientation = TrwPaperOrientation::rpoPortrait;
    bool Duplexing = false;
    int32_t PageNum = 0;
    std::string TrayName;
    int32_t OutBin = 0;
    bool PicturesReleased = false;
    TrwHighlightInfoRec FoundText;
    int16_t Cursor = 0;
    std::string Hint;
    int32_t HelpType = 1;
    std::string HelpKeyword;
    int32_t HelpContext = 0;

    // Layers of the current print settings, ORed into every page's layer set.
    TrwLayers PrintLayers = 0;

    // The printer's resolution and the offset of its printable area on the sheet, in device
    // pixels, as PrepareForPrinter read them.
    int32_t DpiX = 0;
    int32_t DpiY = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;

    // Reads DpiX, DpiY, OffsetX and OffsetY from the process-wide printer, first turning it to
    // this page's orientation unless it is printing; without a printer 600 dpi and offsets 100,
    // 150. The scale is 1 afterwards.
    void PrepareForPrinter();

    double ScaleX() const { return m_scaleX; }

    double ScaleY() const { return m_scaleY; }

    void SetScale(double x, double y)
    {
        m_scaleX = x;
        m_scaleY = y;
    }

    // The placement rectangle in device pixels.
    TRect ScaleRect(const TRect& r) const;
    // The repository's PixelsPerInch when not 0, else the header's.
    int32_t PagePixelsPerInch() const;

    // Reads the header through the archive's trailer; the stream is left at 0.
    void ReadHeader(TStream& stream);
    // Writes the header record at the stream's position, then the 4-byte trailer pointing at it.
    void WriteHeader(TStream& stream);
    // Loads page n (from 1) with its repository.
    virtual void LoadPage(int32_t n, TStream& stream);

    int32_t PageCount() const { return static_cast<int32_t>(m_header->PageCount()); }

    TrwPrintMark& AddMark(
            int16_t left,
            int16_t top,
            int16_t width,
            int16_t height,
            const std::string& text,
            int32_t pageNumber = 0);
    // The first mark of the page in view containing the point (page units), or null.
    TrwPrintMark* MarkAt(int32_t x, int32_t y) const;
    // Once per loaded page: frees decoded pictures of images not placed on the page.
    void ReleaseIdlePictures();

    // Where Paint draws; not owned. Raises EAssertionFailed when none was given.
    IDrawingSurface& Canvas() const;

    void SetCanvas(IDrawingSurface* canvas) { m_canvas = canvas; }

    bool HasCanvas() const { return m_canvas != nullptr; }

    // Draws the page in view on Canvas at the page's scale: every visible placement that meets
    // the clip region, then the marks of this page. Errors of the placements' drawing (a picture
    // that does not decode, a broken entry) propagate; the canvas state is restored.
    virtual void Paint();
    // Draws the marks of the page in view that meet the clip region, at the page's scale.
    void PaintMarks(IDrawingSurface& canvas);
    // The device rectangle Paint clips to: the whole page at its scale.
    virtual TRect ClientRect() const;
    // Draws one mark at the page's scale: a magenta ellipse inside its rectangle, the pen as
    // wide as one page unit.
    void PaintMark(IDrawingSurface& canvas, const TrwPrintMark& mark) const;

    void DefineProperties(TFiler& filer) override;
    void Loaded() override;

protected:
    // Sets the control's bounds to LoadedBounds.
    virtual void ApplyLoadedBounds();

    // Called after a repository was read.
    virtual void RepositoryLoaded() {}

private:
    TrwPrintHeader* m_header;
    TrwPrintRepository* m_repository;
    TCvBasicHeapMemoryStream m_pageData;
    int32_t m_width = 0;
    int32_t m_height = 0;
    TRect m_loadedBounds;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    IDrawingSurface* m_canvas = nullptr;
    int32_t m_ignoredLeft = 0;
    int32_t m_ignoredTop = 0;
};

} // namespace dav
