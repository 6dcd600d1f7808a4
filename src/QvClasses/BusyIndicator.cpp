/*
 * Tracks busy calls with one process-wide depth counter and forwards only the outermost Begin and
 * End to the installed indicator.
 */
#include "QvClasses/BusyIndicator.h"

namespace dav {

namespace {

// Only the user-interface thread runs long work that reports here.
IBusyIndicator* g_indicator = nullptr;
int g_depth = 0;

} // namespace

void SetBusyIndicator(IBusyIndicator* indicator)
{
    g_indicator = indicator;
    g_depth = 0;
}

void BeginBusy(std::string_view message, int64_t count)
{
    // The depth counts even without an indicator; an EndBusy without a matching BeginBusy is
    // ignored.
    if (g_depth++ == 0 && g_indicator != nullptr) {
        g_indicator->Begin(message, count);
    }
}

void StepBusy(std::string_view message, int64_t step)
{
    if (g_depth > 0 && g_indicator != nullptr) {
        g_indicator->Step(message, step);
    }
}

void EndBusy()
{
    if (g_depth > 0 && --g_depth == 0 && g_indicator != nullptr) {
        g_indicator->End();
    }
}

} // namespace dav
