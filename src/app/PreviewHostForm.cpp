#include "RWEngine/model/Archive.h"
#include "app/PreviewHost.h"
#include "preview/Dialogs.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QPointer>

#include <optional>

namespace dav::app {

namespace {

// The preview window of the automation mode: created hidden on first use, shown modally or
// inside the engine's window, and only hidden when closed, so that the next preview reuses it.
class TFormPreviewHost : public IPreviewHost
{
public:
    ~TFormPreviewHost() override
    {
        SetNestedLoopsEndedHandler({});
        delete m_window;
    }

    void ShowResults(
            const TdaVivezevInfoRec& results,
            uint32_t parentWindow,
            std::function<void()> done) override
    {
        TrwFormPreview& window = Window();
        m_hiddenBounds.reset();
        window.Preview()->SetResults(results);
        // Returns at once when embedded; after the user closed the window when modal.
        window.ShowPreview(static_cast<WId>(parentWindow));
        done();
    }

    void ClosePreview() override
    {
        if (m_window != nullptr) {
            m_window->close();
        }
    }

    TrwBounds FormBounds() override
    {
        TrwFormPreview& window = Window();
        if (window.isVisible()) {
            const QRect frame = window.frameGeometry();
            return {frame.x(), frame.y(), frame.width(), frame.height()};
        }
        if (m_hiddenBounds) {
            return *m_hiddenBounds;
        }
        const QRect inside = window.Preview()->geometry();
        return {inside.x(), inside.y(), inside.width(), inside.height()};
    }

    void SetFormBounds(const TrwBounds& bounds) override
    {
        TrwFormPreview& window = Window();
        if (window.isVisible()) {
            // Left and Top place the window's frame, Width and Height include it.
            const QRect frame = window.frameGeometry();
            const QRect client = window.geometry();
            window.setWindowState(Qt::WindowNoState);
            window.move(bounds.Left, bounds.Top);
            window.resize(
                    bounds.Width - (frame.width() - client.width()),
                    bounds.Height - (frame.height() - client.height()));
            m_hiddenBounds.reset();
            return;
        }
        // A hidden window lays nothing out: the frame takes the bounds itself, and the window
        // the size the frame then fills. They hold until the window is shown again.
        window.resize(bounds.Width, bounds.Height);
        window.Preview()->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
        m_hiddenBounds = bounds;
    }

    bool InNestedLoop() const override { return NestedLoopDepth() > 0; }

    void SetNestedLoopsEnded(std::function<void()> handler) override
    {
        SetNestedLoopsEndedHandler(std::move(handler));
    }

private:
    TrwFormPreview& Window()
    {
        if (m_window == nullptr) {
            RegisterResultModelClasses();
            m_window = new TrwFormPreview;
            m_window->Preview()->ConvertOldFormat = true;
            m_window->Preview()->OpenAllowed = true;
            m_window->AutomationMode = true;
        }
        return *m_window;
    }

    QPointer<TrwFormPreview> m_window;
    // The frame's bounds put while the window was hidden.
    std::optional<TrwBounds> m_hiddenBounds;
};

} // namespace

std::unique_ptr<IPreviewHost> CreatePreviewHost()
{
    return std::make_unique<TFormPreviewHost>();
}

} // namespace dav::app
