#include "app/AutomationCallQueue.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/FdIStream.h"

#include <QTimer>

#include <fcntl.h>

namespace dav::app {

namespace {

// A descriptor opened for writing only has nothing to read.
void CheckReadable(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
        throw EReadError("Stream read error");
    }
}

} // namespace

TAutomationCallQueue::TAutomationCallQueue(
        TDispatch dispatch, std::function<bool()> inNestedLoop, int64_t limit)
    : m_dispatch(std::move(dispatch))
    , m_inNestedLoop(std::move(inNestedLoop))
    , m_limit(limit)
{}

TAutomationCallQueue::~TAutomationCallQueue()
{
    // The copy's thread ends before the object that receives its end goes.
    m_copy.reset();
}

void TAutomationCallQueue::Add(TAutomationCall call)
{
    m_calls.push_back(std::move(call));
    Resume();
}

void TAutomationCallQueue::Resume()
{
    while (!m_stopped && !m_calls.empty() && !m_copy) {
        TAutomationCall& front = m_calls.front();
        if (!front.RunsInNestedLoop && m_inNestedLoop()) {
            return; // resumed when the loops have ended
        }
        if (!Prepare(front)) {
            return; // resumed when the copy has ended
        }
        TAutomationCall call = std::move(front);
        m_calls.pop_front();
        // A call may run an event loop of its own (a modal preview): the calls behind it go on
        // inside that loop.
        if (!m_calls.empty()) {
            ScheduleResume();
        }
        m_dispatch(call);
    }
}

void TAutomationCallQueue::Stop()
{
    m_stopped = true;
    m_calls.clear();
    if (m_copy) {
        m_copy->Cancel();
    }
}

bool TAutomationCallQueue::Prepare(TAutomationCall& call)
{
    while (!call.Error && call.Streams.size() < static_cast<size_t>(call.Descriptors.size())) {
        const int fd =
                call.Descriptors[static_cast<qsizetype>(call.Streams.size())].fileDescriptor();
        try {
            CheckReadable(fd);
            if (ReadableInPlace(fd)) {
                call.Streams.push_back(OpenIStreamOnFd(fd));
                continue;
            }
            m_copy = std::make_unique<TDescriptorCopy>(fd, m_limit, [this] {
                QMetaObject::invokeMethod(
                        &m_context, [this] { CopyFinished(); }, Qt::QueuedConnection);
            });
            return false;
        } catch (...) {
            call.Error = std::current_exception();
        }
    }
    return true;
}

void TAutomationCallQueue::CopyFinished()
{
    std::unique_ptr<TDescriptorCopy> copy = std::move(m_copy);
    if (m_stopped || m_calls.empty() || !copy) {
        return;
    }
    TAutomationCall& front = m_calls.front();
    try {
        front.Streams.push_back(copy->Result());
    } catch (...) {
        front.Error = std::current_exception();
    }
    copy.reset();
    Resume();
}

void TAutomationCallQueue::ScheduleResume()
{
    if (m_resumeScheduled) {
        return;
    }
    m_resumeScheduled = true;
    QTimer::singleShot(0, &m_context, [this] {
        m_resumeScheduled = false;
        Resume();
    });
}

} // namespace dav::app
