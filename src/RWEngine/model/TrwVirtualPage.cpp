/*
 * Presents a report archive one page at a time. ReadHeader finds the header through the 4-byte
 * trailer at the stream's end. LoadPage then finds page n's record and the first repository stored
 * after it, rereads that repository only when its offset differs from the cached Tag, sets object
 * visibility by layer, and streams the page component itself, which fills the page's size and
 * PageData. Paint walks PageData entry by entry and has each repository object read and draw its
 * placement at the page's scale, then frees idle pictures and draws the current page's marks.
 */
#include "RWEngine/model/TrwVirtualPage.h"

#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/Reader.h"
#include "RWEngine/component/Writer.h"
#include "RWEngine/model/TrwPrintImage.h"

namespace dav {

TrwVirtualPage::TrwVirtualPage(TComponent* owner)
    : TComponent(owner)
    , m_header(new TrwPrintHeader())
    , m_repository(new TrwPrintRepository())
{}

// The header and repository are created in the constructor and owned here; only this destructor
// deletes them.
TrwVirtualPage::~TrwVirtualPage()
{
    delete m_repository;
    delete m_header;
}

const TClassInfo& TrwVirtualPage::StaticClassInfo()
{
    using C = TrwVirtualPage;
    using P = TProps<C>;
    // Left and Top are read into fields nothing uses and, like PageNum, are never written. Width
    // and Height go through SetWidth and SetHeight, so values read while loading land in the
    // loaded bounds, not the live size.
    static const TClassInfo info(
            "TrwVirtualPage",
            &TComponent::StaticClassInfo(),
            {
                    // The control's position: read and of no use to a page.
                    StoredNever(P::Integer("Left", &C::m_ignoredLeft)),
                    StoredNever(P::Integer("Top", &C::m_ignoredTop)),
                    P::Integer("Width", &C::Width, &C::SetWidth),
                    P::Integer("Height", &C::Height, &C::SetHeight),
                    WithIdents(P::Integer("Cursor", &C::Cursor, 0), CursorIdents()),
                    P::String("Hint", &C::Hint),
                    P::Enum("HelpType", &C::HelpType, kHelpTypeNames, 1),
                    P::String("HelpKeyword", &C::HelpKeyword),
                    P::Integer("HelpContext", &C::HelpContext, 0),
                    P::Enum("PageSize", &C::PageSize, kPaperSizeNames),
                    P::Enum("PageOrientation", &C::PageOrientation, kPaperOrientationNames),
                    P::Boolean("Duplexing", &C::Duplexing, false),
                    StoredNever(P::Integer("PageNum", &C::PageNum)),
            },
            &CreateInstance<C>);
    return info;
}

void TrwVirtualPage::SetWidth(int32_t value)
{
    // While loading, the value is parked in the loaded bounds' Right and Loaded later copies it to
    // m_width. LoadPage clears the bounds before each read, so the first Width read after that is
    // always taken.
    if (IsLoading()) {
        if (m_loadedBounds.Right == 0 || value != m_width) {
            m_loadedBounds.Right = value;
        }
        return;
    }
    m_width = value;
}

void TrwVirtualPage::SetHeight(int32_t value)
{
    // Same rule as SetWidth, for Bottom and m_height.
    if (IsLoading()) {
        if (m_loadedBounds.Bottom == 0 || value != m_height) {
            m_loadedBounds.Bottom = value;
        }
        return;
    }
    m_height = value;
}

void TrwVirtualPage::ApplyLoadedBounds()
{
    m_width = m_loadedBounds.Right;
    m_height = m_loadedBounds.Bottom;
}

void TrwVirtualPage::Loaded()
{
    // Runs once streaming ends, making the parked bounds the page size.
    ApplyLoadedBounds();
}

void TrwVirtualPage::DefineProperties(TFiler& filer)
{
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
            "PageData",
            [this](TReader& reader) {
                // A negative count is read as 0, and CheckAvailable is asked before the buffer is
                // sized, so a count larger than the data left raises before anything is allocated.
                const int64_t count = std::max<int64_t>(reader.ReadInteger(), 0);
                reader.CheckAvailable(count);
                m_pageData.SetSize(count);
                if (count > 0) {
                    reader.Read(m_pageData.Memory(), static_cast<size_t>(count));
                }
                // Rewound so Paint starts at the first entry.
                m_pageData.SetPosition(0);
            },
            [this](TWriter& writer) {
                // Stored as a count followed by that many raw bytes, the form the reader above
                // expects.
                writer.WriteInteger(m_pageData.GetSize());
                writer.Write(m_pageData.Memory(), static_cast<size_t>(m_pageData.GetSize()));
            },
            true);
}

TRect TrwVirtualPage::ScaleRect(const TRect& r) const
{
    // Each edge is scaled on its own axis and rounded, e.g. Left 10 at scale 1.5 gives 15.
    return {Round(r.Left * m_scaleX),
            Round(r.Top * m_scaleY),
            Round(r.Right * m_scaleX),
            Round(r.Bottom * m_scaleY)};
}

int32_t TrwVirtualPage::PagePixelsPerInch() const
{
    return m_repository->PixelsPerInch() != 0 ? m_repository->PixelsPerInch()
                                              : m_header->PixelsPerInch;
}

void TrwVirtualPage::ReadHeader(TStream& stream)
{
    // The last 4 bytes of an archive hold the header record's offset, as WriteHeader appends it.
    stream.Seek(-4, TSeekOrigin::soEnd);
    const uint32_t offset = stream.ReadU32();
    stream.SetPosition(offset);
    ReadComponent(stream, m_header);
    stream.SetPosition(0);
}

void TrwVirtualPage::WriteHeader(TStream& stream)
{
    // The position is taken before the header is written, so the trailer points back to the
    // header's start.
    const int64_t position = stream.GetPosition();
    WriteComponent(stream, *m_header);
    stream.WriteU32(static_cast<uint32_t>(position));
}

void TrwVirtualPage::LoadPage(int32_t n, TStream& stream)
{
    const TrwPrintHeader& header = *m_header;
    // Pages are numbered from 1; a number outside PagesList raises.
    if (n < 1 || static_cast<size_t>(n) > header.PagesList.size()) {
        throw ErwException("RWA stream error");
    }
    const uint32_t pageOffset = header.PagesList[static_cast<size_t>(n) - 1];
    size_t q = 0;
    // A page's repository is the first one stored after the page's offset. For example, with pages
    // at 100 and 500 and repositories at 400 and 900, page 1 pairs with 400 and page 2 with 900.
    while (q < header.ReposList.size() && header.ReposList[q] <= pageOffset) {
        ++q;
    }
    if (q == header.ReposList.size()) {
        throw ErwException("RWA stream error"); // no repository stored after the page
    }
    const uint32_t repositoryOffset = header.ReposList[q];
    TrwLayers layers = 0;
    // The per-repository lists are used only when they have one entry per repository. Otherwise
    // layers start at 0, and TrayName and OutBin keep their previous values.
    if (!header.LayersList.empty() && header.LayersList.size() == header.ReposList.size()) {
        layers = header.LayersList[q] & 0xFF;
    }
    layers |= PrintLayers;
    if (header.TraysList.size() == header.ReposList.size()) {
        TrayName = header.TraysList[q];
    }
    if (header.OutBinsList.size() == header.ReposList.size()) {
        OutBin = header.OutBinsList[q];
    }

    // Tag remembers which repository offset is loaded, so consecutive pages sharing a repository
    // skip rereading it. Tag is cleared first, so a read that throws leaves no stale match.
    if (m_repository->Tag() != static_cast<int32_t>(repositoryOffset)) {
        m_repository->SetTag(0);
        m_repository->DestroyComponents();
        stream.SetPosition(repositoryOffset);
        ReadComponent(stream, m_repository);
        m_repository->SetTag(static_cast<int32_t>(repositoryOffset));
        // Visibility is set only when a repository is read and some layer is selected. Layer
        // numbers above 31 have no bit and are hidden. For example, layers 4 (binary 100) becomes
        // 5, showing layers 0 and 2.
        if (layers != 0) {
            layers |= 1; // layer 0 is always visible
            for (size_t i = 0; i < m_repository->Count(); ++i) {
                TrwPrintObject* object = m_repository->Object(i);
                const uint8_t layer = object->LayerNumber();
                object->SetVisible(layer <= 31 && ((layers >> layer) & 1) != 0);
            }
        }
        RepositoryLoaded();
    }
    // Every object starts unplaced. Paint marks the ones this page's entries name.
    for (size_t i = 0; i < m_repository->Count(); ++i) {
        m_repository->Object(i)->SetPlacedOnPage(false);
    }
    // Lets ReleaseIdlePictures run once for the new page.
    PicturesReleased = false;

    // Duplexing is reset to its default before reading, so a page record that leaves it out does
    // not inherit the previous page's value.
    Duplexing = false;
    m_loadedBounds = {};
    stream.SetPosition(pageOffset);
    ReadComponent(stream, this);
    // PageNum is never streamed, so it is set after the read.
    PageNum = n;
}

TrwPrintMark& TrwVirtualPage::AddMark(
        int16_t left,
        int16_t top,
        int16_t width,
        int16_t height,
        const std::string& text,
        int32_t pageNumber)
{
    TrwPrintMark& mark = m_header->Marks.AddMark();
    // A pageNumber of 0 attaches the mark to the page in view.
    mark.PageNum = pageNumber == 0 ? PageNum : pageNumber;
    mark.Left = left;
    mark.Top = top;
    mark.Width = width;
    mark.Height = height;
    mark.Text = text;
    return mark;
}

TrwPrintMark* TrwVirtualPage::MarkAt(int32_t x, int32_t y) const
{
    for (size_t i = 0; i < m_header->Marks.Count(); ++i) {
        TrwPrintMark& mark = m_header->Marks.Mark(i);
        // Only marks of the page in view are tested, and the first match in list order wins.
        if (mark.PageNum == PageNum
            && TRect{mark.Left, mark.Top, mark.Left + mark.Width, mark.Top + mark.Height}.Contains(
                    {x, y})) {
            return &mark;
        }
    }
    return nullptr;
}

void TrwVirtualPage::ReleaseIdlePictures()
{
    // LoadPage clears PicturesReleased, so the loop runs once per loaded page.
    if (PicturesReleased) {
        return;
    }
    for (size_t i = 0; i < m_repository->Count(); ++i) {
        auto* image = dynamic_cast<TrwPrintImage*>(m_repository->Object(i));
        if (image != nullptr && !image->PlacedOnPage()) {
            image->Picture().ReleaseDecoded();
        }
    }
    PicturesReleased = true;
}

IDrawingSurface& TrwVirtualPage::Canvas() const
{
    if (m_canvas == nullptr) {
        throw EAssertionFailed("The page has no canvas to draw on");
    }
    return *m_canvas;
}

TRect TrwVirtualPage::ClientRect() const
{
    return ScaleRect({0, 0, m_width, m_height});
}

namespace {

// Whether a placement's device rectangle can show anything in the clip region. Lines have
// rectangles of zero width or height and may run right to left, so the box is normalised and
// includes its last pixel row and column.
bool PlacementVisible(IDrawingSurface& canvas, const TRect& r)
{
    const TRect box{
            std::min(r.Left, r.Right),
            std::min(r.Top, r.Bottom),
            std::max(r.Left, r.Right) + 1,
            std::max(r.Top, r.Bottom) + 1};
    return canvas.RectVisible(box);
}

} // namespace

void TrwVirtualPage::Paint()
{
    IDrawingSurface& canvas = Canvas();
    // The saver restores the canvas state on every exit, including exceptions, so the clip set
    // below does not stay on the caller's canvas.
    TSurfaceStateSaver saver(canvas);
    canvas.IntersectClipRect(ClientRect());

    TStream& data = m_pageData;
    const int64_t size = data.GetSize();
    data.SetPosition(0);
    // Each entry is a 16-bit repository index followed by the object's placement data, whose
    // length only the object knows.
    while (data.GetPosition() < size) {
        const int64_t start = data.GetPosition();
        const uint16_t index = data.ReadU16();
        const int64_t p = data.GetPosition();
        TrwPrintObject* object = m_repository->Object(index);
        if (object == nullptr) {
            throw ErwException("RWA stream error"); // an entry names no object of the repository
        }
        // Marks the object as used, so ReleaseIdlePictures keeps its picture.
        object->SetPlacedOnPage(true);
        // The placement is read first to learn its rectangle. A visible placement is rewound to
        // just after the index so PaintTo reads the same data again; a hidden one is left read,
        // which skips it.
        object->ReadPlacement(data);
        if (object->Visible() && PlacementVisible(canvas, ScaleRect(object->PlacementRect()))) {
            data.SetPosition(p);
            object->PaintTo(canvas, *this);
        }
        // An entry that consumed no bytes would repeat forever, so the walk stops there.
        if (data.GetPosition() <= start) {
            break;
        }
    }

    // Pictures are released after drawing, once every object drawn on this page has been marked
    // placed.
    ReleaseIdlePictures();
    PaintMarks(canvas);
}

void TrwVirtualPage::PaintMarks(IDrawingSurface& canvas)
{
    for (size_t i = 0; i < m_header->Marks.Count(); ++i) {
        const TrwPrintMark& mark = m_header->Marks.Mark(i);
        if (mark.PageNum != PageNum) {
            continue;
        }
        const TRect r =
                ScaleRect({mark.Left, mark.Top, mark.Left + mark.Width, mark.Top + mark.Height});
        // Marks outside the clip region are skipped.
        if (canvas.RectVisible(r)) {
            PaintMark(canvas, mark);
        }
    }
}

void TrwVirtualPage::PaintMark(IDrawingSurface& canvas, const TrwPrintMark& mark) const
{
    const TRect r =
            ScaleRect({mark.Left, mark.Top, mark.Left + mark.Width, mark.Top + mark.Height});
    // The pen is one page unit wide at the vertical scale, and never negative.
    const int32_t w = std::max(Round(m_scaleY), 0);
    canvas.SetPen({0xFF00FF, w, TPenStyle::psSolid, TPenMode::pmCopy});
    canvas.SetBrush({clWhite, TBrushStyle::bsClear, {}});
    // The ellipse is inset by half the pen and narrowed by its width so the stroke stays inside
    // the mark. For example, scale 2 and a 20-pixel mark give pen 2, x = Left + 1 and width 19.
    // With a zero pen, the width equals the rectangle's.
    const int32_t x = r.Left + w / 2;
    const int32_t y = r.Top + w / 2;
    const int32_t width = (r.Right - r.Left) - w + 1 - (w == 0 ? 1 : 0);
    const int32_t height = (r.Bottom - r.Top) - w + 1 - (w == 0 ? 1 : 0);
    canvas.Ellipse({x, y, x + width, y + height});
}

} // namespace dav
