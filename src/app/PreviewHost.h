#pragma once

// The automation server's view of the preview window: the one window of the process that shows
// the results handed over, modally or inside a window of the engine.

#include "RWEngine/model/TrwResultEntries.h"
#include "app/AutomationRecords.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dav::app {

class IPreviewHost
{
public:
    virtual ~IPreviewHost() = default;

    // Hands results to the preview frame and shows the window: inside the X11 window
    // parentWindow when it names one (done is called at once), else maximized and modal (done is
    // called when the user has closed it).
    virtual void ShowResults(
            const TdaVivezevInfoRec& results,
            uint32_t parentWindow,
            std::function<void()> done) = 0;
    // Closes the result shown and hides the window; nothing when no window is shown.
    virtual void ClosePreview() = 0;
    // The window's bounds while it is visible, else those of the frame inside it.
    virtual TrwBounds FormBounds() = 0;
    virtual void SetFormBounds(const TrwBounds& bounds) = 0;

    // Whether the window runs a nested event loop inside one of its handlers (a dialog, the
    // progress of long work), which holds the shown result: nothing may close or replace it,
    // print or resize meanwhile.
    virtual bool InNestedLoop() const = 0;
    // handler runs from the event loop each time such loops have ended.
    virtual void SetNestedLoopsEnded(std::function<void()> handler) = 0;
};

// The preview window of the automation mode, created hidden.
std::unique_ptr<IPreviewHost> CreatePreviewHost();

} // namespace dav::app
