/*
 * Draws a report page into an off-screen raster at the screen's device pixel ratio and copies the
 * part each paint event asks for onto the widget. m_dirty holds what still has to be drawn,
 * m_blank what is already white, and m_clearPending asks for one full clear. Render draws only
 * dirty parts, and the rest is finished in idle bands. EnsureRaster must run before Render, and
 * Render points the base page's canvas and scale at the raster only while it draws. Mouse handlers
 * create marks by dragging, edit them by double click and delete them from a menu, and FindText
 * walks the page's placement entries.
 */
#include "preview/TdaVivezevPage.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/DrawingSurface.h"
#include "QvClasses/Rounding.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/model/TrwPrintText.h"
#include "platform/gdi/RasterSurface.h"
#include "preview/Dialogs.h"
#include "preview/TrwOneRepPreview.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <limits>

namespace dav {

// The hint window that shows the text of the mark under the mouse, with the look of the
// platform's tool tips (their colours, font and frame), so that it stands out from the page.
class TrwMarkTextWindow final : public QLabel
{
public:
    explicit TrwMarkTextWindow(QWidget* owner)
        : QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("MarkTextWindow"));
        setAccessibleName(QStringLiteral("Mark text"));
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        ensurePolished();
        setTextFormat(Qt::PlainText);
        setFrameStyle(QFrame::NoFrame);
        // The label's margin is the style's tool-tip frame width plus one pixel, so the text stays
        // inside the panel that paintEvent draws.
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    }

    // Only the address of the mark shown; the window does not own it. RemoveMark hides the window
    // before it deletes that mark.
    const TrwPrintMark* Mark = nullptr;

    // Centred horizontally on the mouse, 20 pixels below it.
    void ShowFor(const TrwPrintMark& mark, QPoint global)
    {
        // With the same mark still shown, the window is only moved; its size and text stay as they
        // are.
        if (Mark == &mark && isVisible()) {
            setGeometry(QRect(QPoint(global.x() - width() / 2, global.y() + 20), size()));
            return;
        }
        Mark = &mark;
        setText(QString::fromStdString(AnsiToUtf8(mark.Text)));
        const QSize text = fontMetrics().size(0, this->text());
        // The text's size with a little room, and never less than the frame and text need.
        const QSize size = QSize(text.width() + 6, text.height() + 3).expandedTo(sizeHint());
        // Example: with the mouse at (500, 300) and text 80 pixels wide, the window's top left is
        // at (460, 320).
        setGeometry(global.x() - text.width() / 2, global.y() + 20, size.width(), size.height());
        show();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The tip panel is painted first, then the label paints its text over it.
        QStylePainter painter(this);
        QStyleOptionFrame option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
        painter.end();
        QLabel::paintEvent(event);
    }
};

namespace {

// Marks and control coordinates in page units are 16-bit.
int16_t ToInt16(double v)
{
    // Values past the 16-bit range stick to its ends; for example 40000 gives 32767.
    return static_cast<int16_t>(RoundClamped(
            v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// While a mark is dragged up or left its Width or Height is negative, so Right or Bottom can be
// less than Left or Top; callers normalize.
TRect MarkRect(const TrwPrintMark& mark)
{
    return {mark.Left, mark.Top, mark.Left + mark.Width, mark.Top + mark.Height};
}

// Hands the QString's UTF-16 units to the conversion as a view over its buffer.
std::string ToAnsi(const QString& text)
{
    return Utf16ToAnsi(std::u16string_view(
            reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

// Without blanks and control characters (codes 32 and below) at both ends.
std::string TrimControls(const std::string& s)
{
    size_t first = 0;
    size_t last = s.size();
    // The cast to uint8_t keeps bytes of 128 and above, which are non-ASCII characters of the code
    // page, from reading as negative and being trimmed. Example: "  ab\t" gives "ab", and a string
    // of only blanks gives "".
    while (first < last && static_cast<uint8_t>(s[first]) <= 32) {
        ++first;
    }
    while (last > first && static_cast<uint8_t>(s[last - 1]) <= 32) {
        --last;
    }
    return s.substr(first, last - first);
}

// Rows drawn per idle step when the part of the page out of view is completed.
constexpr int kIdleBandRows = 192;

} // namespace

TdaVivezevPage::TdaVivezevPage(TrwOneRepPreview* frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
    , m_idle(new QTimer(this))
    , m_markMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("Page"));
    setAccessibleName(QStringLiteral("Page"));
    // Strong focus lets a click give the page focus, and mouse tracking delivers moves without a
    // pressed button, which the mark hints need.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A single-shot timer with zero interval fires once pending events are handled; RenderIdleBand
    // restarts it while anything stays dirty.
    m_idle->setSingleShot(true);
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TdaVivezevPage::RenderIdleBand);

    m_markMenu->setObjectName(QStringLiteral("MarkMenu"));
    m_markMenu->setAccessibleName(QStringLiteral("Mark"));
    QAction* remove = m_markMenu->addAction(QStringLiteral("Delete mark"));
    remove->setObjectName(QStringLiteral("Deletemark1"));
    // DeleteMark acts on CurrentMark, which the right-button release sets just before it opens
    // this menu.
    connect(remove, &QAction::triggered, this, [this] { DeleteMark(); });
    QAction* change = m_markMenu->addAction(QStringLiteral("Change mark text"));
    change->setObjectName(QStringLiteral("Changetext1"));
    // Edits the mark under the last press, without the flag that swallows the press following a
    // real double click: a later drag must still create a mark.
    connect(change, &QAction::triggered, this, [this] { EditMarkAt(DownPoint); });
}

TdaVivezevPage::~TdaVivezevPage()
{
    // The hint goes first because it holds the address of a mark.
    HideMarkHint();
    SetCanvas(nullptr);
}

uint8_t TdaVivezevPage::SecurityLevel() const
{
    // A page without a frame counts as unsecured.
    return m_frame != nullptr ? m_frame->Security().Level : TrwRWASecurityRec::kUnsecured;
}

int16_t TdaVivezevPage::ToUnitsX(int x) const
{
    // Example: at a scale of 1.5, x = 300 gives 200 units.
    return ToInt16(x / ScaleX());
}

int16_t TdaVivezevPage::ToUnitsY(int y) const
{
    return ToInt16(y / ScaleY());
}

void TdaVivezevPage::SetMarkingMode(bool on)
{
    m_markingMode = on;
    // The mode decides whether a left press starts a mark and whether a release finishes one.
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// --- Loading and painting ---------------------------------------------------------------------

void TdaVivezevPage::ApplyLoadedBounds()
{
    TrwVirtualPage::ApplyLoadedBounds();
    try {
        // PrepareForPrinter supplies the resolution and offsets Paint uses for the margin strips;
        // a resolution of zero makes Paint skip the strips.
        PrepareForPrinter();
    } catch (const std::exception&) {
        // A printer that cannot be asked costs the strips, not the page; printing reports it.
        DpiX = DpiY = 0;
    }
    if (m_frame != nullptr) {
        // The frame works out the zoom again for the new page size.
        m_frame->ApplyZoom();
    }
}

void TdaVivezevPage::LoadPage(int32_t n, TStream& stream)
{
    m_error.clear();
    try {
        TrwVirtualPage::LoadPage(n, stream);
    } catch (const std::exception& e) {
        m_error = QString::fromStdString(AnsiToUtf8(e.what()));
        // Emptying the page data means nothing stale is drawn, and FindText finds nothing on this
        // page.
        PageData().SetSize(0);
        PageNum = n;
        if (Width() <= 0 || Height() <= 0) {
            // Letter at 96 pixels per inch, so the error has room.
            SetWidth(816);
            SetHeight(1056);
        }
        if (m_frame != nullptr) {
            m_frame->ApplyZoom();
        }
    }
    ClearHighlight();
    InvalidatePage();
}

void TdaVivezevPage::Paint()
{
    TrwVirtualPage::Paint();
    IDrawingSurface& canvas = Canvas();
    const TRect bounds = ClientRect();
    canvas.SetPen({clWhite, 1, TPenStyle::psSolid, TPenMode::pmCopy});
    canvas.SetSolidBrush(clWhite);
    if (DpiX > 0 && DpiY > 0) {
        const int32_t ppi = PagePixelsPerInch();
        // The offset in printer pixels becomes inches (divided by Dpi), then page pixels (times
        // ppi), then zoomed pixels. Example: ppi 96, OffsetX 100, DpiX 600 and scale 1 give a
        // 16-pixel strip.
        const int32_t dx = Round(ppi * double(OffsetX) * ScaleX() / DpiX);
        const int32_t dy = Round(ppi * double(OffsetY) * ScaleY() / DpiY);
        // Left, top, right and bottom strips, each as thick as the offset on its axis.
        const TRect strips[] = {
                {0, 0, dx, bounds.Bottom},
                {0, 0, bounds.Right, dy},
                {bounds.Right - dx, 0, bounds.Right, bounds.Bottom},
                {0, bounds.Bottom - dy, bounds.Right, bounds.Bottom}};
        for (const TRect& strip : strips) {
            // Strips that are empty or outside the clip are skipped.
            if (!strip.IsEmpty() && canvas.RectVisible(strip)) {
                canvas.FillRect(strip);
            }
        }
    }
    // One pixel on a normal screen; as wide on a HiDPI one.
    const int32_t border = std::max(1, Round(m_rasterRatio));
    canvas.SetPen({clBlack, border, TPenStyle::psSolid, TPenMode::pmCopy});
    // A clear brush makes Rectangle draw only the outline over what Paint drew.
    canvas.SetBrush({clWhite, TBrushStyle::bsClear, {}});
    canvas.Rectangle({0, 0, bounds.Right, bounds.Bottom});
}

void TdaVivezevPage::InvalidatePage()
{
    // The whole widget becomes dirty.
    m_dirty = QRegion(rect());
    // Cleared as a whole when next drawn: one fill of the image costs far less than filling
    // each part before it is drawn.
    m_clearPending = true;
    update();
}

void TdaVivezevPage::InvalidateArea(const TRect& area)
{
    // A pen or an antialiased text edge may reach a pixel beyond the rectangle.
    const QRect r = QRect(QPoint(area.Left, area.Top), QPoint(area.Right, area.Bottom))
                            .normalized()
                            .adjusted(-2, -2, 2, 2)
                            .intersected(rect());
    if (r.isEmpty()) {
        return;
    }
    m_dirty += r;
    update(r);
}

void TdaVivezevPage::RepaintNow()
{
    // repaint paints at once instead of queuing an update, so Render runs before this returns.
    repaint();
}

QImage TdaVivezevPage::PageImage()
{
    EnsureRaster();
    // The whole widget rectangle, not only the part in view, so nothing dirty is left in the
    // image.
    Render(rect());
    if (!m_raster) {
        return {};
    }
    QImage image(
            m_raster->Data(),
            m_raster->Width(),
            m_raster->Height(),
            m_raster->Stride(),
            QImage::Format_RGB32);
    // The QImage only wraps the raster's memory, so a copy is returned; the ratio gives it the
    // widget's logical size.
    QImage copy = image.copy();
    copy.setDevicePixelRatio(m_rasterRatio);
    return copy;
}

void TdaVivezevPage::EnsureRaster()
{
    const qreal ratio = devicePixelRatioF();
    // Rounded up so the raster covers every device pixel. Example: width 801 at ratio 1.25 gives
    // 1001.25, so 1002.
    const int w = static_cast<int>(std::ceil(width() * ratio));
    const int h = static_cast<int>(std::ceil(height() * ratio));
    // With no area there is no raster, and paintEvent shows the error view.
    if (w <= 0 || h <= 0) {
        m_raster.reset();
        return;
    }
    // A raster of the same size and ratio is kept as it is.
    if (m_raster && m_raster->Width() == w && m_raster->Height() == h && m_rasterRatio == ratio) {
        return;
    }
    // At a ratio of 1.25 the raster's resolution is 120.
    const int32_t dpi = Round(96 * ratio);
    try {
        m_raster = std::make_unique<gdi::TRasterSurface>(w, h, dpi, dpi);
    } catch (const std::exception& e) {
        m_raster.reset();
        m_error = QString::fromStdString(AnsiToUtf8(e.what()));
    }
    m_rasterRatio = ratio;
    m_dirty = QRegion(rect());
    m_blank = QRegion(rect()); // a new raster is white
    // No clear is needed, because m_blank already covers the whole raster.
    m_clearPending = false;
}

void TdaVivezevPage::Render(const QRect& area)
{
    if (!m_raster) {
        return;
    }
    // Only the dirty part inside the asked rectangle is drawn; the rest stays dirty.
    const QRegion todo = m_dirty.intersected(area);
    if (todo.isEmpty()) {
        return;
    }
    // The whole box is drawn again, so it must be white first.
    const QRect box = todo.boundingRect();
    // The box leaves m_dirty even when an error stops drawing, so the idle rendering still comes
    // to an end.
    m_dirty -= box;
    if (!m_error.isEmpty()) {
        return; // the error is shown instead of the page
    }
    if (m_clearPending) {
        m_raster->Clear(clWhite);
        m_blank = QRegion(rect());
        m_clearPending = false;
    }
    // Only the parts of the box not already white are filled, and afterwards none of the box
    // counts as blank.
    const QRegion fill = QRegion(box).subtracted(m_blank);
    m_blank -= box;

    // Rounds outward to device pixels and gives exclusive right and bottom edges. Example: (10,
    // 10, 5, 5) at ratio 1.5 becomes (15, 15, 7.5, 7.5), then aligned (15, 15, 8, 8), then TRect
    // {15, 15, 23, 23}.
    auto device = [this](const QRect& r) {
        const QRect d = QRectF(r.x() * m_rasterRatio,
                               r.y() * m_rasterRatio,
                               r.width() * m_rasterRatio,
                               r.height() * m_rasterRatio)
                                .toAlignedRect();
        return TRect{d.left(), d.top(), d.right() + 1, d.bottom() + 1};
    };
    const double scaleX = ScaleX();
    const double scaleY = ScaleY();
    // The base drawing works in device pixels while the scale includes the ratio; scale and canvas
    // are put back after the try block, even when Paint throws.
    SetScale(scaleX * m_rasterRatio, scaleY * m_rasterRatio);
    SetCanvas(m_raster.get());
    try {
        TSurfaceStateSaver saver(*m_raster);
        const TRect clip = device(box);
        // The clip keeps Paint inside the box, so pixels outside it stay as they were drawn
        // before.
        m_raster->IntersectClipRect(clip);
        for (const QRect& r : fill) {
            m_raster->FillSolidRect(device(r), clWhite);
        }
        Paint();
    } catch (const std::exception& e) {
        m_error = QString::fromStdString(AnsiToUtf8(e.what()));
    }
    SetCanvas(nullptr);
    SetScale(scaleX, scaleY);
}

void TdaVivezevPage::RenderIdleBand()
{
    if (m_dirty.isEmpty() || !m_raster) {
        return;
    }
    // Each step draws from the top of the dirty area down by one band, across its full width.
    const QRect box = m_dirty.boundingRect();
    Render(QRect(box.left(), box.top(), box.width(), kIdleBandRows));
    if (!m_dirty.isEmpty()) {
        m_idle->start();
    }
}

void TdaVivezevPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Runs first, so a resize or a change of screen ratio gets a new raster before anything is
    // drawn.
    EnsureRaster();
    if (m_error.isEmpty()) {
        Render(event->rect());
    }
    // Also catches an error that Render set during this paint, so it shows at once.
    if (!m_error.isEmpty() || !m_raster) {
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(Qt::darkRed);
        painter.drawText(
                rect().adjusted(16, 16, -16, -16),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                m_error);
        return;
    }
    const QImage image(
            m_raster->Data(),
            m_raster->Width(),
            m_raster->Height(),
            m_raster->Stride(),
            QImage::Format_RGB32);
    const QRect target = event->rect();
    // Event rectangle in device pixels: (0, 0, 100, 50) at ratio 2 reads (0, 0, 200, 100) of the
    // raster.
    const QRectF source(
            target.x() * m_rasterRatio,
            target.y() * m_rasterRatio,
            target.width() * m_rasterRatio,
            target.height() * m_rasterRatio);
    painter.drawImage(QRectF(target), image, source);
    if (!m_dirty.isEmpty()) {
        // The part out of view is drawn while the program is idle, so scrolling shows the cached
        // image.
        m_idle->start();
    }
}

// --- Marks ------------------------------------------------------------------------------------

QRect TdaVivezevPage::MarkArea(const TRect& unitsRect) const
{
    // Normalized, so a mark dragged up or left still gives a positive width and height.
    const TRect r = ScaleRect(unitsRect).Normalized();
    return {r.Left, r.Top, r.Width(), r.Height()};
}

namespace {

std::vector<std::string> MarkRecords(const TrwPrintMarks& marks)
{
    // Each mark's record bytes, in list order, so marks in a new order count as different.
    std::vector<std::string> records;
    records.reserve(marks.Count());
    for (size_t i = 0; i < marks.Count(); ++i) {
        records.push_back(marks.Mark(i).Data());
    }
    return records;
}

} // namespace

void TdaVivezevPage::MarksSaved()
{
    // The snapshot MarksDiffer compares with; MarksChanged is reset with it.
    m_savedMarks = MarkRecords(Header().Marks);
    MarksChanged = false;
}

bool TdaVivezevPage::MarksDiffer() const
{
    return MarkRecords(Header().Marks) != m_savedMarks;
}

void TdaVivezevPage::RemoveMark(TrwPrintMark* mark)
{
    TrwPrintMarks& marks = Header().Marks;
    // The mark is found by address; a pointer that is not in the list changes nothing.
    for (size_t i = 0; i < marks.Count(); ++i) {
        if (&marks.Mark(i) == mark) {
            if (m_markText != nullptr && m_markText->Mark == mark) {
                HideMarkHint();
            }
            marks.Delete(i);
            return;
        }
    }
}

void TdaVivezevPage::mousePressEvent(QMouseEvent* event)
{
    ClearHighlight();
    setFocus(Qt::MouseFocusReason);
    // Kept for the Change mark text menu item and for the double click's edit.
    DownPoint = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_markingMode) {
        // The press sent again after a double click creates no mark. The flag is reset only by a
        // left press in marking mode, so it swallows just one press.
        if (!AfterDblClick) {
            Creating = true;
            // A zero-sized mark at the press point; mouseMoveEvent gives it its size.
            CurrentMark = &AddMark(ToUnitsX(DownPoint.x()), ToUnitsY(DownPoint.y()), 0, 0, {}, 0);
        }
        AfterDblClick = false;
    }
}

void TdaVivezevPage::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    ShowMarkHint(pos);
    if (!Creating || CurrentMark == nullptr) {
        return;
    }
    const TRect before = MarkRect(*CurrentMark).Normalized();
    // The pointer is clamped to the widget, so a mark cannot reach beyond the page's edges.
    const int x = std::clamp(pos.x(), 0, std::max(width() - 1, 0));
    const int y = std::clamp(pos.y(), 0, std::max(height() - 1, 0));
    // Width and Height go negative when dragging up or left, and the release flips them.
    CurrentMark->Height = ToInt16(double(ToUnitsY(y)) - CurrentMark->Top);
    CurrentMark->Width = ToInt16(double(ToUnitsX(x)) - CurrentMark->Left);
    // Old and new outlines are both repainted, so a mark made smaller leaves no trace.
    const TRect both = before.Union(MarkRect(*CurrentMark).Normalized());
    // The ellipse's pen is as wide as a page unit at the zoom.
    const QRect area = MarkArea(both).adjusted(
            -Round(ScaleY()) - 1, -Round(ScaleY()) - 1, Round(ScaleY()) + 1, Round(ScaleY()) + 1);
    InvalidateArea({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

void TdaVivezevPage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_markingMode) {
        if (Creating && CurrentMark != nullptr) {
            TrwPrintMark* mark = CurrentMark;
            const QRect area = MarkArea(MarkRect(*mark)).adjusted(-4, -4, 4, 4);
            // A mark under 5 units on either side is dropped. Example: 3 by 40 is removed.
            if (std::abs(mark->Width) < 5 || std::abs(mark->Height) < 5) {
                RemoveMark(mark);
                InvalidateArea({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
            } else {
                // Example: Left 100 with Width -30 becomes Left 70 with Width 30.
                if (mark->Width < 0) {
                    mark->Left = ToInt16(double(mark->Left) + mark->Width);
                    mark->Width = static_cast<int16_t>(-mark->Width);
                }
                if (mark->Height < 0) {
                    mark->Top = ToInt16(double(mark->Top) + mark->Height);
                    mark->Height = static_cast<int16_t>(-mark->Height);
                }
                // Cleared before the modal text dialog, so moves while it is open cannot resize
                // the mark.
                Creating = false;
                const QString text = InputText(
                        QStringLiteral("Notes"), QStringLiteral("Text for the mark"), QString());
                // Stored as converted, with no trimming, unlike EditMarkText.
                mark->Text = ToAnsi(text);
                InvalidatePage();
            }
        }
        Creating = false;
        CurrentMark = nullptr;
        // Set on every marking-mode release, even when no mark was kept; MarksDiffer compares the
        // records themselves.
        MarksChanged = true;
        emit MarksModified();
    }
    if (event->button() == Qt::RightButton) {
        // The mark under the release point becomes CurrentMark, even when the menu is not shown.
        CurrentMark = MarkAt(ToUnitsX(pos.x()), ToUnitsY(pos.y()));
        if (CurrentMark != nullptr) {
            HideMarkHint();
            if (SecurityLevel() != TrwRWASecurityRec::kPreviewOnly) {
                m_markMenu->popup(mapToGlobal(pos));
            }
        }
    }
}

void TdaVivezevPage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press. DblClick removes any mark still being
    // created, then edits the mark under DownPoint, which is still the first press's point.
    DblClick();
    // The press that follows a double click (it starts no new mark).
    mousePressEvent(event);
}

void TdaVivezevPage::DblClick()
{
    if (Creating) {
        RemoveMark(CurrentMark);
        Creating = false;
        CurrentMark = nullptr;
    }
    EditMarkAt(DownPoint);
    AfterDblClick = true;
}

void TdaVivezevPage::EditMarkAt(QPoint point)
{
    // Set even on a preview-only result, where the edit is skipped. With no mark there,
    // EditMarkText does nothing.
    CurrentMark = MarkAt(ToUnitsX(point.x()), ToUnitsY(point.y()));
    if (SecurityLevel() != TrwRWASecurityRec::kPreviewOnly) {
        EditMarkText();
    }
}

void TdaVivezevPage::EditMarkText()
{
    if (CurrentMark == nullptr) {
        return;
    }
    HideMarkHint();
    TrwPrintMark* mark = CurrentMark;
    const QString current = QString::fromStdString(AnsiToUtf8(mark->Text));
    const QString answer =
            InputText(QStringLiteral("Notes"), QStringLiteral("Text for the mark"), current);
    // An answer equal to the current text leaves the mark and the changed flag alone.
    if (answer != current) {
        mark->Text = TrimControls(ToAnsi(answer));
        MarksChanged = true;
        emit MarksModified();
    }
}

void TdaVivezevPage::DeleteMark()
{
    if (CurrentMark == nullptr) {
        return;
    }
    // The area is taken before removal, while the mark still exists.
    const QRect area = MarkArea(MarkRect(*CurrentMark)).adjusted(-4, -4, 4, 4);
    RemoveMark(CurrentMark);
    InvalidateArea({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    CurrentMark = nullptr;
    MarksChanged = true;
    emit MarksModified();
}

void TdaVivezevPage::ShowMarkHint(QPoint pos)
{
    const TrwPrintMark* mark = MarkAt(ToUnitsX(pos.x()), ToUnitsY(pos.y()));
    // No hint over the mark being dragged, which would otherwise cover the drag.
    if (mark == nullptr || mark->Text.empty() || (Creating && mark == CurrentMark)) {
        HideMarkHint();
        return;
    }
    if (m_markText == nullptr) {
        // The window is made on demand, and HideMarkHint destroys it, so MarkTextWindow is null
        // while no hint is shown.
        m_markText = new TrwMarkTextWindow(this);
    }
    m_markText->ShowFor(*mark, mapToGlobal(pos));
}

void TdaVivezevPage::HideMarkHint()
{
    if (m_markText != nullptr) {
        m_markText->hide();
        // Qt's deferred delete destroys the window once control is back in the event loop.
        m_markText->deleteLater();
        m_markText = nullptr;
    }
}

QLabel* TdaVivezevPage::MarkTextWindow() const
{
    return m_markText;
}

void TdaVivezevPage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    HideMarkHint();
}

// --- Search -----------------------------------------------------------------------------------

QString TdaVivezevPage::SearchCase(const QString& text)
{
    // The default QLocale, so the search folds case the same way for the searched text and the
    // page's texts.
    return QLocale().toUpper(text);
}

bool TdaVivezevPage::FindText(const QString& upperText)
{
    TStream& entries = PageData();
    const int64_t size = entries.GetSize();
    entries.SetPosition(0);
    while (entries.GetPosition() < size) {
        const int64_t start = entries.GetPosition();
        // Each entry is a 16-bit object index, followed by a placement the object reads itself.
        const uint16_t index = entries.ReadU16();
        const int64_t p = entries.GetPosition();
        TrwPrintObject* object = Repository().Object(index);
        // An unknown index ends the walk, because the placement's length cannot be known.
        if (object == nullptr) {
            break;
        }
        object->ReadPlacement(entries);
        auto* text = dynamic_cast<TrwPrintText*>(object);
        // Only entries after the current match count, so each call moves on to the next match.
        if (p > FoundText.Position && text != nullptr && object->Visible()
            && SearchCase(QString::fromStdU16String(AnsiToUtf16(text->Text))).contains(upperText)) {
            // The old highlight is repainted before the new match replaces it.
            ClearHighlight();
            FoundText.Text = upperText.toStdString();
            FoundText.Rect = object->PlacementRect();
            FoundText.Position = p;
            return true;
        }
        // An entry that did not move the stream forward ends the walk.
        if (entries.GetPosition() <= start) {
            break;
        }
    }
    return false;
}

void TdaVivezevPage::ClearHighlight()
{
    // Repaints the old match's area only while a match or searched text is set.
    if (FoundText.Position >= 0 || !FoundText.Text.empty()) {
        InvalidateArea(ScaleRect(FoundText.Rect));
    }
    FoundText = TrwHighlightInfoRec{};
}

} // namespace dav
