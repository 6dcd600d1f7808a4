/*
 * Writes one page, or one form XObject, into the document's output, together with the objects its
 * drawing refers to. WritePage drives the whole run. AssignResourceNumbers first numbers the fonts
 * and annotations, writes the images and thumbnail, and writes the tiling patterns. Then come the
 * annotation objects, the resources dictionary, the content stream (deflated when the document
 * compresses) and, for a page only, the page dictionary that points at the resources and content.
 * The resources dictionary refers to the numbers given in the first step, so that step must come
 * first. The content buffer is cleared and released once written.
 */
#include "pdf/PDFFormat.h"
#include "pdf/Pipeline.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFImages.h"
#include "pdf/TPDFPage.h"

#include <algorithm>

namespace dav {

namespace {

// An indirect reference with generation 0, in the form "n 0 R" for object n.
std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

// Scales each 0–255 channel of the colour to the 0–1 range of the rg operator; a channel of 51
// becomes 0.2 before formatting.
std::string RGBOperands(TColor color)
{
    return FormatPDFNumber(GetRValue(color) / 255.0) + " "
           + FormatPDFNumber(GetGValue(color) / 255.0) + " "
           + FormatPDFNumber(GetBValue(color) / 255.0);
}

// The cell of a tiling pattern in its own space (one unit a dot, y down): the background, then
// the set bits as a stencil mask in the foreground colour. A mask of whole dots is drawn dot for
// dot by readers, where small rectangles would be anti-aliased into their neighbours.
std::string PatternCell(const TPDFTilePattern& pattern)
{
    std::string cell;
    // A negative Back paints no background, so the unset bits let whatever lies beneath show
    // through.
    if (pattern.Back >= 0) {
        cell += RGBOperands(pattern.Back) + " rg 0 0 8 8 re f\r\n";
    }
    // A mask paints its 0 bits.
    std::string mask;
    // Each row of Bits is one byte, leftmost dot in the high bit. Inverting it turns the set bits
    // into the 0 bits the mask paints.
    for (const uint8_t row : pattern.Bits) {
        mask.push_back(static_cast<char>(~row));
    }
    cell += RGBOperands(pattern.Fore) + " rg\r\n";
    // Maps the unit square of the inline image onto the 8 by 8 cell, flipped so the image's first
    // row lands at y 0, the top in this y-down space.
    cell += "8 0 0 -8 0 8 cm\r\n";
    // /AHx has the reader decode the hex text that runs up to the > terminator.
    cell += "BI /IM true /W 8 /H 8 /BPC 1 /F /AHx ID " + ToHex(mask) + "> EI\r\n";
    return cell;
}

} // namespace

// Fonts and annotations only receive an object number here, while images are written at once. An
// entry that already has a number, or is already written, is left alone, so a resource shared by
// several pages is emitted once.
void TPDFPage::AssignResourceNumbers()
{
    for (const int index : m_fonts) {
        TPDFFont& font = m_document.Fonts()[static_cast<size_t>(index)];
        if (font.ObjectNumber <= 0) {
            font.ObjectNumber = m_document.NewObjectNumber();
        }
    }
    for (const int index : m_images) {
        TPDFImage& image = m_document.Images()[static_cast<size_t>(index)];
        if (!image.Written()) {
            image.Write();
        }
    }
    for (auto& annotation : m_annotations) {
        if (annotation->ObjectNumber <= 0) {
            annotation->ObjectNumber = m_document.NewObjectNumber();
        }
    }
    // A negative or out-of-range thumbnail index means no thumbnail and is skipped.
    if (m_thumbnail >= 0 && static_cast<size_t>(m_thumbnail) < m_document.Images().Count()) {
        TPDFImage& image = m_document.Images()[static_cast<size_t>(m_thumbnail)];
        if (!image.Written()) {
            image.Write();
        }
    }
    // Patterns are written now so that every /P name in the resources dictionary has its object
    // number.
    WritePatterns();
}

void TPDFPage::WritePatterns()
{
    // The pattern matrix maps a dot to 1/96 inch from the top left of the page (or form), the
    // origin the dots of the drawing are aligned to.
    const std::string matrix = "/Matrix [0.75 0 0 -0.75 0 " + IntToPDF(m_height) + "]";
    // Only patterns added since the last call are written: m_patternNumbers grows in step with
    // m_patterns, so its size is the index of the next unwritten one. The 0.75 scale makes 96 dots
    // 72 points, one inch, and the -0.75 with the m_height translation puts dot row 0 at the top
    // edge.
    while (m_patternNumbers.size() < m_patterns.size()) {
        const std::string cell = PatternCell(m_patterns[m_patternNumbers.size()]);
        int number = 0;
        // number starts at 0 and is passed by reference; the value it holds afterwards is the one
        // recorded for this pattern.
        m_document.BeginObject(number);
        m_document.WriteLine("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1");
        m_document.WriteLine("/BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >>");
        m_document.WriteLine(matrix);
        // /Length must count the bytes as stored, which EncryptedSize gives from the plain cell
        // size.
        m_document.WriteLine("/Length " + IntToPDF(m_document.EncryptedSize(cell.size())));
        m_document.WriteStream(cell, number, false);
        m_document.EndObject();
        m_patternNumbers.push_back(number);
    }
}

void TPDFPage::WritePage()
{
    TPDFDocument& doc = m_document;
    AssignResourceNumbers();
    // Pops the graphics states the drawing left open, down to depth 1. m_depth is then set to 2 so
    // that the GRestore below runs once more.
    while (m_depth > 1) {
        GRestore();
    }
    // A form gets no separate content number: its stream lives in the form XObject itself,
    // m_objectNumber.
    m_resourcesNumber = doc.NewObjectNumber();
    if (!m_isForm) {
        m_contentNumber = doc.NewObjectNumber();
    }
    m_depth = 2;
    GRestore();
    FlushBlock();
    // Each annotation object is written whole before the resources object is begun.
    for (auto& annotation : m_annotations) {
        annotation->Write(doc);
    }

    doc.BeginObject(m_resourcesNumber);
    // Lists only the procedure sets the drawing used; text plus a colour image gives [/PDF /Text
    // /ImageC ].
    std::string procSet = " /ProcSet [/PDF ";
    if (m_textUsed) {
        procSet += "/Text ";
    }
    if (m_greyImageUsed) {
        procSet += "/ImageB ";
    }
    if (m_colorImageUsed) {
        procSet += "/ImageC ";
    }
    procSet += "]";
    doc.WriteLine(procSet);
    if (!m_fonts.empty()) {
        doc.WriteLine("/Font <<");
        std::vector<std::string> written;
        for (const int index : m_fonts) {
            const TPDFFont& font = doc.Fonts()[static_cast<size_t>(index)];
            // Two requests can share a resource name (Symbol plain and bold): name it once.
            if (std::find(written.begin(), written.end(), font.ResourceName) != written.end()) {
                continue;
            }
            written.push_back(font.ResourceName);
            doc.WriteLine("/" + font.ResourceName + " " + Ref(font.ObjectNumber));
        }
        doc.WriteLine(">>");
    }
    // A background form index is used only when it lies within the document's form pages; a
    // negative value means none.
    const bool hasBackground = m_backgroundForm >= 0
                               && static_cast<size_t>(m_backgroundForm) < doc.FormPages().Count();
    if (!m_images.empty() || hasBackground) {
        doc.WriteLine(" /XObject <<");
        for (const int index : m_images) {
            const TPDFImage& image = doc.Images()[static_cast<size_t>(index)];
            doc.WriteLine("/" + image.Name() + " " + Ref(image.ObjectNumber()));
        }
        if (hasBackground) {
            // The name /Form followed by the index is the same one the Do operator prefixed to the
            // content below uses.
            doc.WriteLine(
                    "/Form" + IntToPDF(m_backgroundForm) + " "
                    + Ref(doc.FormPages()[static_cast<size_t>(m_backgroundForm)].ObjectNumber()));
        }
        doc.WriteLine(">>");
    }
    // Patterns are named /P0, /P1, … by position, and m_patternNumbers holds one number for each
    // because WritePatterns has run.
    if (!m_patterns.empty()) {
        doc.WriteLine(" /Pattern <<");
        for (size_t i = 0; i < m_patterns.size(); ++i) {
            doc.WriteLine(
                    "/P" + IntToPDF(static_cast<int64_t>(i)) + " " + Ref(m_patternNumbers[i]));
        }
        doc.WriteLine(">>");
    }
    doc.EndDictionary();
    doc.EndObject();

    // Only a page draws its background form, and draws it first, so it lies beneath all other
    // drawing; the q and Q keep its graphics state from leaking into the page.
    if (!m_isForm && hasBackground) {
        m_content.insert(0, "q /Form" + IntToPDF(m_backgroundForm) + " Do   Q\r\n");
    }
    // The number of the object that holds the stream is passed with it: the content object for a
    // page, the form object itself for a form.
    int streamNumber = m_contentNumber;
    if (m_isForm) {
        doc.BeginObject(m_objectNumber);
        doc.WriteLine("/Type /XObject");
        doc.WriteLine("/Subtype /Form");
        doc.WriteLine("/Resources " + Ref(m_resourcesNumber));
        std::string matrix = "/Matrix [";
        // The six matrix entries are written separated by single spaces.
        for (int i = 0; i < 6; ++i) {
            matrix += (i == 0 ? "" : " ") + FormatPDFNumber(m_formMatrix[i]);
        }
        doc.WriteLine(matrix + " ]");
        doc.WriteLine("/BBox [0 0 " + IntToPDF(m_width) + " " + IntToPDF(m_height) + "]");
        streamNumber = m_objectNumber;
    } else {
        doc.BeginObject(m_contentNumber);
    }
    // With Flate compression, /Length is the deflated size, as stored after encryption.
    if (doc.Compression() == TCompressionType::ctFlate) {
        const std::string deflated = Deflate(m_content);
        doc.WriteLine("/Length " + IntToPDF(doc.EncryptedSize(deflated.size())));
        doc.WriteLine("/Filter /FlateDecode");
        doc.WriteStream(deflated, streamNumber, true);
    } else {
        doc.WriteLine("/Length " + IntToPDF(doc.EncryptedSize(m_content.size())));
        doc.WriteStream(m_content, streamNumber, true);
    }
    doc.EndObject();
    // Clearing and shrinking frees the drawing's memory; after this the page has no content left
    // to write.
    m_content.clear();
    m_content.shrink_to_fit();
    ReleaseBlock();
    // A form ends with its stream object; it has no page dictionary.
    if (m_isForm) {
        return;
    }

    doc.BeginObject(m_objectNumber);
    doc.WriteLine("/Type /Page");
    doc.WriteLine("/Parent " + Ref(doc.PageTreeNumber()));
    doc.WriteLine("/Resources " + Ref(m_resourcesNumber));
    doc.WriteLine("/Contents [" + Ref(m_contentNumber) + "]");
    if (m_thumbnail >= 0 && static_cast<size_t>(m_thumbnail) < doc.Images().Count()) {
        doc.WriteLine(
                "/Thumb " + Ref(doc.Images()[static_cast<size_t>(m_thumbnail)].ObjectNumber()));
    }
    doc.WriteLine("/MediaBox [0 0 " + IntToPDF(m_width) + " " + IntToPDF(m_height) + "]");
    // Entry 0 is never written: a rotation outside 1 to 3 emits no /Rotate.
    static constexpr const char* rotations[] = {"", "/Rotate 90", "/Rotate 180", "/Rotate 270"};
    if (m_rotate >= 1 && m_rotate <= 3) {
        doc.WriteLine(rotations[m_rotate]);
    }
    // /Annots lists this page's own annotation objects first, then the annotation object numbers
    // it was given to refer to.
    if (!m_annotations.empty() || !m_annotationReferences.empty()) {
        doc.WriteLine("/Annots [");
        for (const auto& annotation : m_annotations) {
            doc.WriteLine(Ref(annotation->ObjectNumber));
        }
        for (const int number : m_annotationReferences) {
            doc.WriteLine(Ref(number));
        }
        doc.WriteLine("]");
    }
    doc.EndDictionary();
    doc.EndObject();
}

} // namespace dav
