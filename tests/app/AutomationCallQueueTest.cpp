// The automation server's call queue without a bus: calls run in the order they came, wait while
// the window runs a nested loop unless they may run in one, wait for the streams of pipes copied
// off the thread, fail at the size limit, and are dropped when the client goes.

#include "QvClasses/OleStream.h"
#include "TestPipe.h"
#include "app/AutomationCallQueue.h"

#include <QCoreApplication>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace dav::app {
namespace {

using test::TPipe;

class AutomationCallQueue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "app_test";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            s_app = new QCoreApplication(argc, argv);
        }
    }

    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    static TAutomationCall Call(const QString& member, bool runsInNestedLoop = false)
    {
        TAutomationCall call;
        call.Message = QDBusMessage::createMethodCall(
                QStringLiteral(":1.1"), QStringLiteral("/o"), QStringLiteral("i.f"), member);
        call.RunsInNestedLoop = runsInNestedLoop;
        return call;
    }

    // Runs the event loop until condition holds (or 10 s have passed).
    template <typename TCondition>
    static bool Until(TCondition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return condition();
    }

    std::unique_ptr<TAutomationCallQueue> Queue(int64_t limit = kMaxCopiedStreamSize)
    {
        return std::make_unique<TAutomationCallQueue>(
                [this](TAutomationCall& call) {
                    QString entry = call.Message.member();
                    if (call.Error) {
                        try {
                            std::rethrow_exception(call.Error);
                        } catch (const std::exception& e) {
                            entry += QStringLiteral(" failed: ") + QString::fromUtf8(e.what());
                        }
                    }
                    for (const TComPtr<IStream>& stream : call.Streams) {
                        TCvOleStream read(stream);
                        entry += QStringLiteral(" ")
                                 + QString::fromStdString(read.ReadBytes(read.GetSize()));
                    }
                    m_run << entry;
                },
                [this] { return m_nestedLoop; },
                limit);
    }

    static QDBusUnixFileDescriptor Descriptor(const TPipe& pipe)
    {
        return QDBusUnixFileDescriptor(pipe.Reader());
    }

    QStringList m_run;
    bool m_nestedLoop = false;

    static QCoreApplication* s_app;
};

QCoreApplication* AutomationCallQueue::s_app = nullptr;

TEST_F(AutomationCallQueue, ANestedLoopHoldsWhatMayNotRunInIt)
{
    auto queue = Queue();
    m_nestedLoop = true;
    queue->Add(Call(QStringLiteral("Count"), true));
    queue->Add(Call(QStringLiteral("Preview")));
    // Runs in a nested loop, but comes after a call that waits: it waits too.
    queue->Add(Call(QStringLiteral("Clear"), true));
    EXPECT_EQ(m_run, QStringList{QStringLiteral("Count")});
    EXPECT_EQ(queue->Waiting(), 2u);
    m_nestedLoop = false;
    queue->Resume();
    EXPECT_TRUE(Until([&] { return m_run.size() == 3; }));
    EXPECT_EQ(
            m_run,
            (QStringList{
                    QStringLiteral("Count"), QStringLiteral("Preview"), QStringLiteral("Clear")}));
}

TEST_F(AutomationCallQueue, CallsWaitForAStreamCopiedOffTheThread)
{
    auto queue = Queue();
    TPipe pipe;
    ASSERT_TRUE(pipe.Write("AB"));
    TAutomationCall add = Call(QStringLiteral("Add"));
    add.Descriptors = {Descriptor(pipe)};
    queue->Add(std::move(add));
    queue->Add(Call(QStringLiteral("Count"), true));
    // The writer keeps the pipe open: both wait, and the thread is free.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(m_run.isEmpty());
    ASSERT_TRUE(pipe.Write("CD"));
    pipe.CloseWriter();
    EXPECT_TRUE(Until([&] { return m_run.size() == 2; }));
    EXPECT_EQ(m_run, (QStringList{QStringLiteral("Add ABCD"), QStringLiteral("Count")}));
}

TEST_F(AutomationCallQueue, AStreamBeyondTheLimitFailsItsCall)
{
    auto queue = Queue(8);
    TPipe pipe;
    ASSERT_TRUE(pipe.Write("0123456789"));
    pipe.CloseWriter();
    TAutomationCall add = Call(QStringLiteral("Add"));
    add.Descriptors = {Descriptor(pipe)};
    queue->Add(std::move(add));
    EXPECT_TRUE(Until([&] { return m_run.size() == 1; }));
    EXPECT_EQ(m_run, QStringList{QStringLiteral("Add failed: Stream read error")});
}

TEST_F(AutomationCallQueue, StoppedItDropsTheCallsAndTheCopy)
{
    auto queue = Queue();
    TPipe pipe;
    TAutomationCall add = Call(QStringLiteral("Add"));
    add.Descriptors = {Descriptor(pipe)};
    queue->Add(std::move(add));
    queue->Add(Call(QStringLiteral("Count"), true));
    queue->Stop();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(queue->Waiting(), 0u);
    queue.reset(); // returns although the pipe's writer never wrote nor closed
    EXPECT_TRUE(m_run.isEmpty());
}

} // namespace
} // namespace dav::app
