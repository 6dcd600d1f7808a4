#pragma once

// Long work (printing, exporting, converting) tells the user interface that it is busy and how
// far it got. Without a user interface nothing happens; the preview installs an indicator that
// shows the busy cursor and, for counted work, progress with a Cancel button.

#include "QvClasses/Exceptions.h"

#include <cstdint>
#include <string_view>

namespace dav {

// Raised from StepBusy when the user cancelled the work; callers clean up as for any error.
class EAbort : public Exception
{
public:
    EAbort()
        : Exception("Operation aborted")
    {}
};

class IBusyIndicator
{
public:
    virtual ~IBusyIndicator() = default;
    // count: the number of steps to come, 0 or less when unknown.
    virtual void Begin(std::string_view message, int64_t count) = 0;
    // May raise EAbort.
    virtual void Step(std::string_view message, int64_t step) = 0;
    virtual void End() = 0;
};

// The indicator of the process (not owned), or null for none.
void SetBusyIndicator(IBusyIndicator* indicator);

// Calls nest: only the outermost Begin and End reach the indicator; steps of inner calls are
// passed on.
void BeginBusy(std::string_view message, int64_t count);
void StepBusy(std::string_view message, int64_t step);
void EndBusy();

// BeginBusy for a scope; EndBusy also when the scope is left by an error.
class TBusyScope
{
public:
    TBusyScope(std::string_view message, int64_t count) { BeginBusy(message, count); }

    ~TBusyScope() { EndBusy(); }

    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
};

} // namespace dav
