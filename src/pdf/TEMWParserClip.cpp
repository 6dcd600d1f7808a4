// Clipping of the metafile translator. The clip in force is kept as the content lines that make
// its clipping path, so that it can be set up again on a graphics-state level of its own after
// text (which it does not clip) and after a restored state.

#include "pdf/TEMWParser.h"
#include "pdf/TPDFPage.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfRecords.h"
#include "platform/gdi/MetafileErrors.h"

namespace dav {

namespace {

// Content lines that build a path, as opposed to those that paint it or change the state.
bool IsPathConstruction(std::string_view line)
{
    const size_t space = line.rfind(' ');
    const std::string_view op = space == std::string_view::npos ? line : line.substr(space + 1);
    return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

} // namespace

void TEMWParser::DropClip()
{
    if (m_clipOpen) {
        if (m_inText) {
            m_page->EndText();
            PopGraphics();
            m_page->BeginText();
        } else {
            PopGraphics();
        }
        m_clipOpen = false;
        m_fontDirty = true;
    }
    m_clip.clear();
}

void TEMWParser::EstablishClip()
{
    PushGraphics();
    m_page->AppendContent(m_clip);
    m_clipOpen = true;
}

void TEMWParser::SetClip(const std::string& path, bool intersect)
{
    if (!intersect || m_clip.empty()) {
        DropClip();
        m_clip = path;
        if (!m_inText) {
            EstablishClip();
        }
        return;
    }
    // Clipping paths on one level narrow each other.
    m_clip += path;
    if (m_clipOpen) {
        m_page->AppendContent(path);
    }
}

std::string TEMWParser::RectanglePath(double x1, double y1, double x2, double y2)
{
    const size_t start = m_page->Content().size();
    m_page->Rectangle(x1, y1, x2, y2);
    return m_page->TakeContentFrom(start);
}

void TEMWParser::IntersectClipRect(TByteReader& r)
{
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    const size_t start = m_page->Content().size();
    m_page->NewPath();
    m_page->Rectangle(MapX(left), MapY(top), MapX(right), MapY(bottom));
    m_page->Clip();
    m_page->NewPath();
    SetClip(m_page->TakeContentFrom(start), true);
}

void TEMWParser::ExcludeClipRect(TByteReader& r)
{
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    // Everything but the rectangle: the page and the rectangle under the even-odd rule.
    const size_t start = m_page->Content().size();
    m_page->NewPath();
    m_page->Rectangle(
            0,
            0,
            m_page->Width() * m_page->DeviceFactor(),
            m_page->Height() * m_page->DeviceFactor());
    m_page->Rectangle(MapX(left), MapY(top), MapX(right), MapY(bottom));
    m_page->EoClip();
    m_page->NewPath();
    SetClip(m_page->TakeContentFrom(start), true);
}

void TEMWParser::ExtSelectClipRgn(TByteReader& r)
{
    const uint32_t dataSize = r.U32();
    const uint32_t mode = r.U32();
    if (dataSize == 0) {
        DropClip(); // the default clip: none
        return;
    }
    r.U32(); // header size
    r.U32(); // type
    const uint32_t count = r.U32();
    r.U32();    // size of the rectangles
    r.Skip(16); // bounds
    if (count > r.Remaining() / 16) {
        gdi::RecordOverrun();
    }
    const bool difference = mode == static_cast<uint32_t>(gdi::TRegionModeCode::RGN_DIFF);
    const size_t start = m_page->Content().size();
    m_page->NewPath();
    if (difference) {
        m_page->Rectangle(
                0,
                0,
                m_page->Width() * m_page->DeviceFactor(),
                m_page->Height() * m_page->DeviceFactor());
    }
    if (count == 0) {
        m_page->Rectangle(0, 0, 0, 0); // an empty region lets nothing through
    }
    // Region rectangles are in device pixels of the metafile, right and bottom exclusive.
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
        m_page->Rectangle(
                left * m_scaleFactor,
                top * m_scaleFactor,
                right * m_scaleFactor,
                bottom * m_scaleFactor);
    }
    if (difference) {
        m_page->EoClip();
    } else {
        m_page->Clip();
    }
    m_page->NewPath();
    SetClip(m_page->TakeContentFrom(start),
            mode == static_cast<uint32_t>(gdi::TRegionModeCode::RGN_AND) || difference);
}

void TEMWParser::SelectClipPath(TByteReader& r)
{
    const uint32_t mode = r.U32();
    m_inPath = false;
    if (!m_hasPath) {
        return;
    }
    m_hasPath = false;
    // The path's lines move into the clip; anything else written meanwhile stays where it was.
    const std::string written = m_page->TakeContentFrom(m_pathStart);
    std::string path;
    for (size_t at = 0; at < written.size();) {
        size_t end = written.find("\r\n", at);
        end = end == std::string::npos ? written.size() : end + 2;
        const std::string_view line(written.data() + at, end - at);
        if (IsPathConstruction(line.substr(0, line.find('\r')))) {
            path += line;
        } else {
            m_page->AppendContent(line);
        }
        at = end;
    }
    path += m_evenOdd ? "W*\r\n" : "W\r\n";
    path += "n\r\n";
    SetClip(path, mode == static_cast<uint32_t>(gdi::TRegionModeCode::RGN_AND));
}

} // namespace dav
