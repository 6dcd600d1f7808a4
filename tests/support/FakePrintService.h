#pragma once

// TFakePrintService: a print service in memory for tests of the printer object. It offers the
// queues it is given, keeps every job's request and document (and the size of each write), can
// be told to fail a job's document after some bytes, as a server that goes away does, and lets a
// test hold its lookups (BeforeLookup runs first in each, on the caller's thread).

#include "platform/print/PrintService.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dav::test {

struct TFakeJob
{
    print::TPrintJobRequest Request;
    int32_t Id = 0;
    std::string Bytes;
    // The size of each write, in order.
    std::vector<size_t> Writes;
    bool Finished = false;
    bool Cancelled = false;
};

class TFakePrintService final : public print::IPrintService
{
public:
    struct TQueue
    {
        print::TPrintQueue Queue;
        print::TPrintQueueDetails Details;
    };

    std::vector<TQueue> QueueList;
    std::vector<std::shared_ptr<TFakeJob>> Jobs;
    // A job's Write fails once its document would pass this many bytes (-1: never).
    int64_t FailAfterBytes = -1;
    // Runs at the start of every lookup (Queues, Details).
    std::function<void()> BeforeLookup;

    std::vector<print::TPrintQueue> Queues() override
    {
        if (BeforeLookup) {
            BeforeLookup();
        }
        std::vector<print::TPrintQueue> out;
        for (const TQueue& q : QueueList) {
            out.push_back(q.Queue);
        }
        return out;
    }

    print::TPrintQueueDetails Details(const std::string& queue) override
    {
        if (BeforeLookup) {
            BeforeLookup();
        }
        return FindQueue(queue).Details;
    }

    std::unique_ptr<print::IPrintJob> CreateJob(const print::TPrintJobRequest& request) override
    {
        if (!FindQueue(request.Queue).Details.Accepts(request.Format)) {
            throw print::EPrintService("The printer does not accept " + request.Format);
        }
        auto job = std::make_shared<TFakeJob>();
        job->Request = request;
        job->Id = static_cast<int32_t>(Jobs.size()) + 1;
        Jobs.push_back(job);
        return std::make_unique<TJob>(job, FailAfterBytes);
    }

    // A grey PCL laser like the test PPD: A4 and Letter with margins, four trays, duplex.
    static TQueue Laser(const std::string& name = "laser", bool isDefault = false)
    {
        TQueue q;
        q.Queue = {name, "Test Laser PCL 5e", "capture:/dev/null", isDefault};
        print::TPrintQueueDetails& d = q.Details;
        d.Resolutions = {{300, 300}, {600, 600}};
        d.DefaultResolution = {300, 300};
        d.Media = {
                {"iso_a4_210x297mm", 20990, 29704, 635, 1270, 635, 1270},
                {"na_letter_8.5x11in", 21590, 27940, 635, 1270, 635, 635}};
        d.DefaultMedia = "iso_a4_210x297mm";
        d.Sources = {
                {"Tray1", "Tray 1 (Multipurpose)", 3, false, -1, "tray-1"},
                {"Tray2", "Tray 2", 0, false, -1, "tray-2"},
                {"Tray3", "Tray 3 Letterhead", 1, false, -1, "tray-3"},
                {"Manual", "Manual Feed", 0, true, -1, "manual"}};
        d.DefaultSource = "Tray2";
        d.DuplexSupported = true;
        d.DocumentFormats = {print::kFormatRaw, print::kFormatPwgRaster, "application/pdf"};
        return q;
    }

    // A plain colour raster printer without trays or duplex.
    static TQueue Colour(const std::string& name = "colour", bool isDefault = false)
    {
        TQueue q;
        q.Queue = {name, "Test Colour Raster", "capture:/dev/null", isDefault};
        print::TPrintQueueDetails& d = q.Details;
        d.Resolutions = {{300, 300}};
        d.DefaultResolution = {300, 300};
        d.Media = {{"na_letter_8.5x11in", 21590, 27940, 423, 423, 423, 423}};
        d.DefaultMedia = "na_letter_8.5x11in";
        d.Color = true;
        d.DocumentFormats = {print::kFormatPwgRaster};
        return q;
    }

private:
    const TQueue& FindQueue(const std::string& queue) const
    {
        for (const TQueue& q : QueueList) {
            if (q.Queue.Name == queue) {
                return q;
            }
        }
        throw print::EPrintService("The printer \"" + queue + "\" does not exist");
    }

    class TJob final : public print::IPrintJob
    {
    public:
        TJob(std::shared_ptr<TFakeJob> job, int64_t failAfter)
            : m_job(std::move(job))
            , m_failAfter(failAfter)
        {}

        ~TJob() override
        {
            if (!m_job->Finished) {
                Cancel();
            }
        }

        int32_t Id() const override { return m_job->Id; }

        void Write(std::span<const uint8_t> bytes) override
        {
            if (m_job->Cancelled) {
                throw print::EPrintService("The print job was cancelled");
            }
            if (m_failAfter >= 0
                && static_cast<int64_t>(m_job->Bytes.size() + bytes.size()) > m_failAfter) {
                throw print::EPrintService("The print server stopped receiving the job");
            }
            m_job->Bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            m_job->Writes.push_back(bytes.size());
        }

        void Finish() override { m_job->Finished = true; }

        void Cancel() noexcept override
        {
            if (!m_job->Finished) {
                m_job->Cancelled = true;
            }
        }

    private:
        std::shared_ptr<TFakeJob> m_job;
        int64_t m_failAfter;
    };
};

// Holds a fake service's lookups until Release, or until timeout passes, so that a lookup on a
// thread that must not wait fails its test instead of hanging it; notes the threads that asked.
class THeldLookups
{
public:
    explicit THeldLookups(
            TFakePrintService& service, std::chrono::seconds timeout = std::chrono::seconds(10))
        : m_state(std::make_shared<TState>())
    {
        m_state->Released = m_state->Release.get_future().share();
        service.BeforeLookup = [state = m_state, timeout] {
            {
                std::lock_guard<std::mutex> lock(state->Mutex);
                state->Threads.push_back(std::this_thread::get_id());
            }
            state->Released.wait_for(timeout);
        };
    }

    ~THeldLookups() { Release(); }

    THeldLookups(const THeldLookups&) = delete;
    THeldLookups& operator=(const THeldLookups&) = delete;

    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->Mutex);
        if (!m_state->Done) {
            m_state->Done = true;
            m_state->Release.set_value();
        }
    }

    // The threads of the lookups so far.
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard<std::mutex> lock(m_state->Mutex);
        return m_state->Threads;
    }

private:
    struct TState
    {
        std::promise<void> Release;
        std::shared_future<void> Released;
        std::mutex Mutex;
        std::vector<std::thread::id> Threads;
        bool Done = false;
    };

    std::shared_ptr<TState> m_state;
};

} // namespace dav::test
