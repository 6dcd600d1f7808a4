#pragma once

// TAutomationCallQueue: the calls of the automation server's client, run one at a time in the
// order they came, as the single-threaded automation model promises, on the window's thread.
//
// A call waits in the queue while
// - an earlier call waits (so that no call overtakes another),
// - the stream of the call in front is still being copied: a descriptor of a pipe, a socket or
//   a device is copied into a temporary file on a thread of its own (TDescriptorCopy), so a
//   stream that never ends neither blocks the window nor fills the disk beyond
//   kMaxCopiedStreamSize, and the client's other calls that need no order (QueryInfo, which the
//   server answers at once) are answered meanwhile;
// - the preview window runs a nested event loop inside one of its handlers (a dialog, the
//   progress of long work), unless the call cannot touch what that handler holds: a call that
//   would close or replace the shown result, print or move the window is answered after the
//   loops have ended (its reply is delayed, the client simply waits).

#include "QvClasses/DescriptorCopy.h"
#include "QvClasses/IStream.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace dav::app {

struct TAutomationCall
{
    QDBusMessage Message;
    QDBusConnection Connection{QString()};
    // Which object was called (the server's own numbering).
    int Object = 0;
    // The stream arguments, in order, and the streams they became.
    QList<QDBusUnixFileDescriptor> Descriptors;
    std::vector<TComPtr<IStream>> Streams;
    // The call may run while the window runs a nested loop.
    bool RunsInNestedLoop = false;
    // Set when a stream could not be read: the call fails with it.
    std::exception_ptr Error;
};

class TAutomationCallQueue
{
public:
    using TDispatch = std::function<void(TAutomationCall&)>;

    // dispatch runs a call whose streams are ready (or whose Error is set); inNestedLoop tells
    // whether the window runs a nested loop. limit: the most a copied stream may hold.
    TAutomationCallQueue(
            TDispatch dispatch,
            std::function<bool()> inNestedLoop,
            int64_t limit = kMaxCopiedStreamSize);
    ~TAutomationCallQueue();
    TAutomationCallQueue(const TAutomationCallQueue&) = delete;
    TAutomationCallQueue& operator=(const TAutomationCallQueue&) = delete;

    // Queues the call and runs what may run now.
    void Add(TAutomationCall call);
    // Runs what may run now (after the nested loops have ended).
    void Resume();
    // Drops the waiting calls unanswered and ends a running copy (the client is gone).
    void Stop();

    size_t Waiting() const { return m_calls.size(); }

private:
    // Starts preparing the front call's next stream; false while a copy runs for it.
    bool Prepare(TAutomationCall& call);
    void CopyFinished();
    void ScheduleResume();

    TDispatch m_dispatch;
    std::function<bool()> m_inNestedLoop;
    int64_t m_limit;
    std::deque<TAutomationCall> m_calls;
    bool m_stopped = false;
    bool m_resumeScheduled = false;
    // Receives the copy's end on the window's thread; gone with the queue.
    QObject m_context;
    std::unique_ptr<TDescriptorCopy> m_copy;
};

} // namespace dav::app
