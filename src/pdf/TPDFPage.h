#pragma once

// TPDFPage: one page of a TPDFDocument while it is drawn. Point operations take PDF user space
// (points, origin bottom left, y up) and append content-stream operators; device operations take
// units of 1/Resolution inch (origin top left, y down), convert and call the point forms. The
// page records the fonts, images and annotations it uses and writes its resources, content
// stream and page object when the document asks. A page of a form list is written as a form
// XObject instead.

#include "RWEngine/model/ModelTypes.h" // TFontStyle: the style bits of SetActiveFont
#include "pdf/IPDFMetafile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

class TPDFDocument;
class TPDFFont;
class TPDFActionAnnotation;

struct TPDFPointF
{
    double X = 0;
    double Y = 0;
};

// An 8 x 8 tiling pattern of 1/96-inch dots aligned to the page's top left: its set bits (row y,
// bit 7 - x) in Fore, the others in Back, or left alone when Back is negative.
struct TPDFTilePattern
{
    std::array<uint8_t, 8> Bits{};
    TColor Fore = 0;
    TColor Back = -1;
    friend bool operator==(const TPDFTilePattern&, const TPDFTilePattern&) = default;
};

struct TPDFTextMatrix
{
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

class TPDFPage
{
public:
    TPDFPage(TPDFDocument& document, bool isForm);
    ~TPDFPage();

    TPDFDocument& Document() const { return m_document; }

    bool IsForm() const { return m_isForm; }

    int ObjectNumber() const { return m_objectNumber; }

    int Width() const { return m_width; }

    int Height() const { return m_height; }

    int PageSize() const { return m_pageSize; }

    int Orientation() const { return m_orientation; }

    int Rotate() const { return m_rotate; }

    double DeviceFactor() const { return m_deviceFactor; }

    double FontSize() const { return m_fontSize; }

    const TPDFTextMatrix& TextMatrix() const { return m_textMatrix; }

    bool InText() const { return m_inText; }

    int GraphicsDepth() const { return m_depth; }

    // The content stream so far, each line followed by CR LF.
    const std::string& Content() const
    {
        FlushBlock();
        return m_content;
    }

    const std::vector<std::unique_ptr<TPDFActionAnnotation>>& Annotations() const
    {
        return m_annotations;
    }

    void AddAnnotation(std::unique_ptr<TPDFActionAnnotation> annotation);

    // An annotation the document writes itself (a signature field), listed in /Annots after the
    // page's own.
    void AddAnnotationReference(int objectNumber)
    {
        m_annotationReferences.push_back(objectNumber);
    }

    void SetBackgroundForm(int index) { m_backgroundForm = index; }

    void SetThumbnail(int index) { m_thumbnail = index; }

    // Conversions (each marks drawing as started).
    double ToPointsX(double x)
    {
        m_drawingStarted = true;
        return x / m_deviceFactor;
    }

    double ToPointsY(double y)
    {
        m_drawingStarted = true;
        return m_height - y / m_deviceFactor;
    }

    double ToDeviceX(double x)
    {
        m_drawingStarted = true;
        return x * m_deviceFactor;
    }

    double ToDeviceY(double y)
    {
        m_drawingStarted = true;
        return (m_height - y) * m_deviceFactor;
    }

    // Page setup: "Page in progress" once drawing started.
    void SetPageSize(int code);
    void SetOrientation(int orientation);
    void SetWidth(double deviceUnits);
    void SetHeight(double deviceUnits);

    void SetRotate(int code) { m_rotate = code; }

    // Metafile canvas.
    void CreateCanvas();
    void CloseCanvas();

    IPDFMetafile* Metafile() const { return m_metafile.get(); }

    bool CanvasTaken() const { return m_canvasTaken; }

    void SetCanvasTaken(bool value) { m_canvasTaken = value; }

    // Graphics state and paths (points).
    void GSave();
    void GRestore();
    void Concat(double a, double b, double c, double d, double e, double f);
    void Translate(double x, double y);
    void Rotate(double degrees);
    void MoveToPt(double x, double y);
    void LineToPt(double x, double y);
    void CurveToPt(double x1, double y1, double x2, double y2, double x3, double y3);
    void RectanglePt(double x, double y, double w, double h);
    void ClosePath();
    void NewPath();
    void Fill();
    void EoFill();
    void Stroke();
    void FillAndStroke();
    void EoFillAndStroke();
    void Clip();
    void EoClip();
    void SetLineWidth(double deviceUnits);
    void SetDash(const std::string& pattern);
    void NoDash();
    void SetRGBFillColor(double r, double g, double b);
    void SetRGBStrokeColor(double r, double g, double b);
    // Makes the pattern the fill colour; a page names each distinct pattern once.
    void SetPatternFill(const TPDFTilePattern& pattern);

    // Shapes in points.
    void EllipsePt(double x1, double y1, double x2, double y2);
    TPDFPointF ArcPt(double x1, double y1, double x2, double y2, double a1, double a2);
    TPDFPointF ArcByRadialPointsPt(
            double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void PiePt(
            double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void SlantedBarPt(double x, double y, double width, double thickness, double degrees);

    // Device forms.
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void Rectangle(double x1, double y1, double x2, double y2);
    // "n", the rectangle, "W n": the rectangle becomes the clip.
    void ClipRectangle(double x1, double y1, double x2, double y2);
    void Ellipse(double x1, double y1, double x2, double y2);
    TPDFPointF ArcByAngles(double x1, double y1, double x2, double y2, double start, double end);
    TPDFPointF ArcByPoints(
            double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void Pie(
            double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    void RoundRect(double x1, double y1, double x2, double y2, double w, double h);

    // Text.
    void BeginText();
    void EndText();
    void SetActiveFont(const std::string& faceName, int style, int charset, double size);
    void SetCharacterSpacing(double deviceUnits);
    void SetTextMatrix(double a, double b, double c, double d, double e, double f);
    void SetTextPosition(double x, double y);
    void ConcatTextMatrix(const TPDFTextMatrix& m);
    void SetTextRotation(double degrees);
    void MoveTextTo(double x, double y);
    void TextShowPt(std::string_view text, double x, double y, double degrees);
    void TextOut(std::string_view text, double x, double y, double degrees);
    void ShowText(std::string_view text);
    double TextWidth(std::string_view text);
    TPDFFont* ActiveFont() const;

    // Images.
    void ShowImagePt(int index, double x, double y, double w, double h, double degrees);
    void ShowImage(int index, double x, double y, double w, double h, double degrees);

    // Writing, called by the document.
    void AssignResourceNumbers();
    void WritePage();

    // Appends one content line (followed by CR LF).
    void AppendLine(std::string_view line);
    // Appends content lines as they are (each already ending in CR LF).
    void AppendContent(std::string_view lines);
    // Removes the content from a position (a size Content() had) on and answers it.
    std::string TakeContentFrom(size_t position);

private:
    // Content bytes go to a block on the page and from there to the content string a block at
    // a time: a string append for each short line was a large part of the cost of a page.
    void Append(std::string_view bytes)
    {
        if (bytes.size() > kBlockSize - m_blockSize) {
            FlushBlock();
            if (bytes.size() > kBlockSize) {
                m_content.append(bytes);
                return;
            }
        }
        std::memcpy(m_block.get() + m_blockSize, bytes.data(), bytes.size());
        m_blockSize += bytes.size();
    }

    // A fixed content line, its CR LF included (copied by a few moves, its size being known).
    template <size_t N>
    void AppendLiteral(const char (&line)[N])
    {
        if (N - 1 <= kBlockSize - m_blockSize) {
            std::memcpy(m_block.get() + m_blockSize, line, N - 1);
            m_blockSize += N - 1;
        } else {
            Append({line, N - 1});
        }
    }

    // A line written straight into the block: BeginLine answers room for kLineRoom bytes (six
    // numbers and an operator), EndLine takes where the line ends.
    static constexpr size_t kLineRoom = 256;

    char* BeginLine()
    {
        if (kBlockSize - m_blockSize < kLineRoom) {
            FlushBlock();
        }
        return m_block.get() + m_blockSize;
    }

    void EndLine(const char* end) { m_blockSize = static_cast<size_t>(end - m_block.get()); }

    // Moves the block's bytes to the string; a page gets its block with its first content.
    void FlushBlock() const
    {
        if (!m_block) {
            m_block = std::make_unique_for_overwrite<char[]>(kBlockSize);
        } else if (m_blockSize != 0) {
            m_content.append(m_block.get(), m_blockSize);
        }
        m_blockSize = 0;
    }

    // A written page keeps no block: documents can hold many pages.
    void ReleaseBlock()
    {
        FlushBlock();
        m_block.reset();
        m_blockSize = kBlockSize;
    }

    void Operator(std::initializer_list<double> operands, std::string_view op);
    void CheckNotInText() const;
    void CheckInText() const;
    void CheckFont() const;
    void CheckSetup() const;
    void ResizeMetafile();
    void ApplyItalic();
    void AddLinks(std::string_view text, double x, double y);
    void ShowTextEscaped(std::string_view text);
    void WritePatterns();

    TPDFDocument& m_document;
    bool m_isForm;
    int m_objectNumber;
    int m_resourcesNumber = 0;
    int m_contentNumber = 0;
    // The content is the string and then the block; reading it moves the block over.
    static constexpr size_t kBlockSize = 2048;
    mutable std::string m_content;
    mutable std::unique_ptr<char[]> m_block;
    mutable size_t m_blockSize = kBlockSize; // no room until the block is made
    int m_width = 595;
    int m_height = 842;
    int m_pageSize = 2;
    int m_orientation = 0;
    int m_rotate = 0;
    int m_resolution;
    double m_deviceFactor;
    bool m_drawingStarted = false;
    std::vector<int> m_fonts;                // indexes into the document's font list
    std::vector<int> m_images;               // indexes into the document's image list
    std::vector<TPDFTilePattern> m_patterns; // named /P0, /P1, ... in order
    std::vector<int> m_patternNumbers;
    std::vector<std::unique_ptr<TPDFActionAnnotation>> m_annotations;
    std::vector<int> m_annotationReferences;
    int m_backgroundForm = -1;
    int m_thumbnail = -1;
    bool m_textUsed = false;
    bool m_greyImageUsed = false;
    bool m_colorImageUsed = false;
    int m_depth = 1;
    std::string m_dash = "[] 0";
    std::vector<std::string> m_savedDashes; // m_dash at each open GSave
    bool m_inText = false;
    bool m_fontSet = false;
    int m_fontIndex = -1;
    // The last font request and the font list's answer.
    int m_lastFontIndex = -1;
    std::string m_lastFontFace;
    int m_lastFontStyle = 0;
    int m_lastFontCharset = 0;
    double m_fontSize = 10;
    double m_charSpacing = 0;
    double m_wordSpacing = 0;
    double m_scaling = 100;
    TPDFTextMatrix m_textMatrix;
    double m_textAngle = 0;
    bool m_emulateBold = false;
    bool m_emulateItalic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    bool m_styleEmulation = true;
    bool m_canvasFirst = true;
    std::unique_ptr<IPDFMetafile> m_metafile;
    bool m_canvasTaken = false;
    double m_formMatrix[6] = {1, 0, 0, 1, 0, 0};
};

class TPDFPages
{
public:
    explicit TPDFPages(bool isForm)
        : m_isForm(isForm)
    {}

    TPDFPage& Add(TPDFDocument& document);

    size_t Count() const { return m_pages.size(); }

    TPDFPage& operator[](size_t index) const { return *m_pages[index]; }

    void Clear() { m_pages.clear(); }

    bool IsForm() const { return m_isForm; }

private:
    bool m_isForm;
    std::vector<std::unique_ptr<TPDFPage>> m_pages;
};

} // namespace dav
