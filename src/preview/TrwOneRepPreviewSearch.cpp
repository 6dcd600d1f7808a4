// Text search of the preview frame: the text view's own find, and in the page view the frame's
// find dialog that steps through the text placements page by page.

#include "QvClasses/BusyIndicator.h"
#include "preview/Dialogs.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"

#include <QAction>
#include <QScrollArea>
#include <QScrollBar>

namespace dav {

void TrwOneRepPreview::actSearchTextExecute()
{
    CloseDialogs();
    switch (CurrentView()) {
    case rwRRTASCII:
        m_textView->ExecuteFind();
        break;
    case rwRRTRWA:
        if (m_page != nullptr) {
            m_findDialog->show();
            m_findDialog->raise();
            m_findDialog->activateWindow();
        }
        break;
    default:
        break;
    }
}

void TrwOneRepPreview::FindDialogShown()
{
    // The arrow, Home, End and Ctrl keys then act in the dialog.
    for (QAction* action : m_navigation) {
        action->setEnabled(false);
    }
}

void TrwOneRepPreview::FindDialogClosed()
{
    // Back to what the shown result allows (no navigation once it was closed).
    const bool navigation = m_actionsEnabled && CurrentView() == rwRRTRWA;
    for (QAction* action : m_navigation) {
        action->setEnabled(navigation);
    }
}

void TrwOneRepPreview::FindNext(const QString& text)
{
    if (text.isEmpty() || m_page == nullptr || m_stream == nullptr) {
        return;
    }
    TdaVivezevPage& page = *m_page;
    const QString upper = TdaVivezevPage::SearchCase(text);
    if (upper.toStdString() != page.FoundText.Text) {
        page.ClearHighlight();
    }
    const int32_t start = page.PageNum;
    int32_t remaining = page.PageCount() - start + 1;
    bool found = false;
    {
        TBusyScope busy("Searching...", remaining);
        try {
            do {
                if (page.FindText(upper)) {
                    if (page.PageNum == start) {
                        page.InvalidateArea(page.ScaleRect(page.FoundText.Rect));
                    }
                    found = true;
                    break;
                }
                --remaining;
                if (remaining > 0) {
                    page.LoadPage(page.PageNum + 1, *m_stream);
                    StepBusy("Searching...", page.PageNum - start);
                }
            } while (remaining > 0);
        } catch (const EAbort&) {
            // Cancelled: back where the search started.
            if (page.PageNum != start) {
                GoToPage(start);
            }
            return;
        }
    }
    if (found) {
        if (page.PageNum != start) {
            RefreshPage();
        }
        const TRect r = page.ScaleRect(page.FoundText.Rect);
        ScrollIntoView(
                QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)).normalized());
        return;
    }
    if (page.PageNum != start) {
        GoToPage(start);
    }
    ShowMessageDlg(
            QStringLiteral("Text \"%1\" is not found").arg(text),
            TMessageKind::mkInformation,
            TMessageButtons::mbOK);
}

void TrwOneRepPreview::ScrollIntoView(const QRect& r)
{
    if (m_page == nullptr) {
        return;
    }
    // Widened by the scroll bars' margins, so the text shows with some of what surrounds it;
    // then from the page's coordinates to those of the scroll box's visible area.
    QScrollBar* hbar = m_scrollBox->horizontalScrollBar();
    QScrollBar* vbar = m_scrollBox->verticalScrollBar();
    const QRect area =
            r.adjusted(-kScrollBarMargin, -kScrollBarMargin, kScrollBarMargin, kScrollBarMargin)
                    .translated(m_page->pos() - QPoint(hbar->value(), vbar->value()));
    const QSize visible = m_scrollBox->viewport()->size();
    if (area.left() < 0) {
        hbar->setValue(hbar->value() + area.left());
    } else if (area.right() >= visible.width()) {
        const int delta =
                area.width() > visible.width() ? area.left() : area.right() + 1 - visible.width();
        hbar->setValue(hbar->value() + delta);
    }
    if (area.top() < 0) {
        vbar->setValue(vbar->value() + area.top());
    } else if (area.bottom() >= visible.height()) {
        const int delta = area.height() > visible.height() ? area.top()
                                                           : area.bottom() + 1 - visible.height();
        vbar->setValue(vbar->value() + delta);
    }
}

} // namespace dav
