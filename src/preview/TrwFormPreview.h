#pragma once

// TrwFormPreview: the one top-level window holding the preview frame. Stand-alone it is the
// program's main window. For the automation server it is shown modally and maximized, or
// embedded into a window of the report engine (an X11 window id); closing it then only hides it
// so that the next preview reuses it. Where embedding is impossible (no X11 connection, or the
// id names no window) it is shown as a modal top-level window instead.

#include <QWidget>

class QEventLoop;
class QTimer;
class QWindow;

namespace dav {

class TrwOneRepPreview;

class TrwFormPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TrwFormPreview(QWidget* parent = nullptr);
    ~TrwFormPreview() override;

    TrwOneRepPreview* Preview() const { return m_preview; }

    const QString& BaseCaption() const { return m_baseCaption; }

    bool Embedded() const { return m_embedded; }

    // Closing hides the window instead of ending the program.
    bool AutomationMode = false;
    // The open dialog comes up as soon as the window is shown.
    bool OpenOnShow = false;

    // parent: the window to live in (an X11 window id), or 0. With a parent that can be embedded
    // into, the call returns at once; otherwise the window is shown maximized and modal and the
    // call returns when the user has closed it.
    void ShowPreview(WId parent);

    void UpdateCaption();

    // Whether parent names an existing window this display can embed into.
    static bool CanEmbedInto(WId parent);

    // The application's taskbar entry: hidden while the window is embedded or hidden, shown while
    // it is a (modal or main) top-level window.
    void HideTaskbarButton();
    void ShowTaskbarButton();

    bool TaskbarButtonHidden() const { return m_taskbarHidden; }

signals:
    // The window was hidden (automation mode) or closed.
    void PreviewClosed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Sizes the window to size, within the screen's available area, and centres it there.
    void PlaceCentred(QSize size);
    void Detach();
    void SetSkipTaskbar(bool skip);

    TrwOneRepPreview* m_preview;
    QTimer* m_timer;
    QString m_baseCaption;
    bool m_embedded = false;
    bool m_taskbarHidden = false;
    QWindow* m_foreign = nullptr;
    QEventLoop* m_modalLoop = nullptr;
};

} // namespace dav
