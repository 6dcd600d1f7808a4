#pragma once

// TdaVivezevPage: the screen form of a report page, placed in the preview frame's scroll box. It
// draws the loaded page at the frame's zoom into an off-screen image (at device resolution, so
// a HiDPI screen shows As Is at true size with sharp text), blanks the printer's unprintable
// margins, and lets the user create marks by dragging in marking mode, edit them by double click
// and delete them from a pop-up menu. Paint errors show in place of the page.

#include "QvClasses/Types.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <QRegion>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QTimer;

namespace dav {

namespace gdi {
class TRasterSurface;
}

class TrwOneRepPreview;
class TrwMarkTextWindow;
class TrwPrintMark;

class TdaVivezevPage : public QWidget, public TrwVirtualPage
{
    Q_OBJECT

public:
    // frame may be null (a page on its own: security level 0, no zoom of a frame).
    explicit TdaVivezevPage(TrwOneRepPreview* frame, QWidget* parent = nullptr);
    ~TdaVivezevPage() override;

    // The base drawing, then the strips of the printer's unprintable margins (from the resolution
    // and offsets PrepareForPrinter read) and the border.
    void Paint() override;
    // The base loading, then ClearHighlight. A page that fails to load keeps the number it was
    // asked for and shows the error in place of its content, so the other pages stay reachable.
    void LoadPage(int32_t n, TStream& stream) override;

    bool Creating = false;
    TrwPrintMark* CurrentMark = nullptr;
    QPoint DownPoint;
    bool AfterDblClick = false;
    bool MarksChanged = false;

    // The marks as they are in the document's file (after reading its header or saving it).
    void MarksSaved();
    // Whether the marks differ from those in the document's file: a mark drawn and deleted
    // again changes nothing.
    bool MarksDiffer() const;

    bool MarkingMode() const { return m_markingMode; }

    void SetMarkingMode(bool on);

    void DeleteMark();
    void EditMarkText();

    // The one case folding of the search, for the searched text and the page's texts alike:
    // upper case by the rules of the user's locale.
    static QString SearchCase(const QString& text);
    // Looks for upperText (SearchCase of the searched text) in the visible text placements
    // after the current match; on success the match becomes the highlighted one.
    bool FindText(const QString& upperText);
    void ClearHighlight();

    // The image is drawn again: all of it, or the part of a rectangle in control coordinates.
    void InvalidatePage();
    void InvalidateArea(const TRect& area);
    // Draws what is outstanding and shows it now.
    void RepaintNow();
    // The whole page as shown (for checks); draws what is outstanding first.
    QImage PageImage();

    // The message of the error that kept the page from being drawn, or "".
    const QString& PageError() const { return m_error; }

    // Page units of a control coordinate, within the range marks can hold.
    int16_t ToUnitsX(int x) const;
    int16_t ToUnitsY(int y) const;

    QMenu* MarkMenu() const { return m_markMenu; }

    // The window showing a mark's text, or null while none is shown.
    QLabel* MarkTextWindow() const;

signals:
    void MarksModified();

protected:
    void ApplyLoadedBounds() override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DblClick();
    void EditMarkAt(QPoint point);
    void RemoveMark(TrwPrintMark* mark);
    void ShowMarkHint(QPoint pos);
    void HideMarkHint();
    uint8_t SecurityLevel() const;
    QRect MarkArea(const TRect& unitsRect) const;
    void EnsureRaster();
    // Draws the dirty part of a rectangle (control coordinates) into the raster.
    void Render(const QRect& area);
    void RenderIdleBand();

    TrwOneRepPreview* m_frame;
    bool m_markingMode = false;
    // Each saved mark's record bytes.
    std::vector<std::string> m_savedMarks;
    std::unique_ptr<gdi::TRasterSurface> m_raster;
    qreal m_rasterRatio = 1;
    QRegion m_dirty;
    // Cleared to white since it was last drawn: needs no fill before drawing.
    QRegion m_blank;
    bool m_clearPending = false;
    QString m_error;
    QTimer* m_idle;
    TrwMarkTextWindow* m_markText = nullptr;
    QMenu* m_markMenu;
};

} // namespace dav
