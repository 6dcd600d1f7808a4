// The print service over libcups. Queues and their details come from the server's IPP answers;
// a queue with a driver description (PPD) also gives its paper sources' human names and the
// codes that select them. Every wait on the server ends at a deadline (TPrintServiceLimits): a
// lookup as a whole, each piece of a job's document, the cancelling of a failed job. A server
// that is gone, hangs or was stopped fails the call instead of blocking it.

#include "platform/print/PrintService.h"
#include "platform/print/SourceCode.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace dav::print {

namespace {

using TClock = std::chrono::steady_clock;

// How often a wait on the server looks at its deadline.
constexpr double kWaitSliceSeconds = 0.1;

// Formats with %g, the shortest usual form: 30 gives "30" and 2.5 gives "2.5", as used in the
// timeout messages.
std::string SecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

struct THttpCloser
{
    void operator()(http_t* http) const { httpClose(http); }
};

using THttp = std::unique_ptr<http_t, THttpCloser>;

// A connection to the server whose waits end at a deadline the caller moves: libcups asks
// KeepWaiting whenever a wait slice passes without an answer.
class TConnection
{
public:
    // nullptr when the server cannot be reached within seconds.
    static std::unique_ptr<TConnection> Open(double seconds)
    {
        // The constructor is private, so the object is made with new here rather than through
        // make_unique.
        auto connection = std::unique_ptr<TConnection>(new TConnection);
        // Sets the deadline and the allowed seconds first, so that Failure can report the limit if
        // the connection attempt itself fails.
        connection->Allow(seconds);
        // Milliseconds are clamped to at least 1 and at most 2^30 to fit the int that httpConnect2
        // takes: 0.0004 seconds becomes 1 ms.
        const auto ms = std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000));
        http_t* http = httpConnect2(
                cupsServer(),
                ippPort(),
                nullptr,
                AF_UNSPEC,
                cupsEncryption(),
                1,
                static_cast<int>(std::min<int64_t>(ms, 1 << 30)),
                nullptr);
        if (http == nullptr) {
            return nullptr;
        }
        connection->m_http.reset(http);
        // libcups calls KeepWaiting after each 0.1-second slice that passes without an answer;
        // once the deadline has passed, KeepWaiting answers 0 and the wait is abandoned.
        httpSetTimeout(http, kWaitSliceSeconds, &KeepWaiting, connection.get());
        return connection;
    }

    http_t* Http() const { return m_http.get(); }

    // The next waits may last seconds from now.
    void Allow(double seconds)
    {
        // Each call replaces the deadline, so every piece of work gets its full allowance measured
        // from this moment, not from the connection's opening.
        m_allowed = seconds;
        m_deadline = TClock::now()
                     + std::chrono::duration_cast<TClock::duration>(
                             std::chrono::duration<double>(seconds));
    }

    // Uses the steady clock, so changes to the wall clock neither shorten nor extend a wait.
    bool TimedOut() const { return TClock::now() >= m_deadline; }

    // Why the last call failed: the deadline, or the server's or the system's words.
    std::string Failure(const std::string& what) const
    {
        // The deadline is checked first, so a timed-out call reports the limit rather than
        // whatever error text libcups left behind.
        if (TimedOut()) {
            return what + ": no answer within " + SecondsText(m_allowed) + " s";
        }
        const char* text = cupsLastErrorString();
        if (text == nullptr || *text == '\0') {
            return what;
        }
        return what + " (" + text + ")";
    }

private:
    TConnection() = default;

    static int KeepWaiting(http_t*, void* self)
    {
        // self is the owning TConnection, which closes the http_t in its destructor, so the
        // pointer outlives every wait on that connection.
        return static_cast<TConnection*>(self)->TimedOut() ? 0 : 1;
    }

    THttp m_http;
    TClock::time_point m_deadline;
    double m_allowed = 0;
};

using TConnectionPtr = std::unique_ptr<TConnection>;

// Turns a failed Open into EPrintService, adding the libcups error text when there is any.
TConnectionPtr ConnectOrRaise(double seconds)
{
    TConnectionPtr connection = TConnection::Open(seconds);
    if (!connection) {
        const char* text = cupsLastErrorString();
        std::string message = "The print server cannot be reached";
        if (text != nullptr && *text != '\0') {
            message += std::string(" (") + text + ")";
        }
        throw EPrintService(message);
    }
    return connection;
}

// An IPP status that is an error; "not found" is an empty answer, not a failure.
bool Failed(ipp_status_t status)
{
    // Statuses above IPP_STATUS_OK_CONFLICTING are errors. A not-found answer counts as an empty
    // list, so a server with no queues is not a failure.
    return status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND;
}

struct TDestDeleter
{
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

struct TInfoDeleter
{
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

using TDest = std::unique_ptr<cups_dest_t, TDestDeleter>;
using TInfo = std::unique_ptr<cups_dinfo_t, TInfoDeleter>;

// The queue among the server's. (Asking for one queue by name would, when the server does not
// answer, go on to look for it on the network without a deadline.)
TDest NamedDest(const TConnection& connection, const std::string& queue)
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(connection.Http(), &dests);
    // cupsGetDests2 answers 0 both when the server has no queues and when the request failed; the
    // deadline and the last IPP status tell the two apart.
    if (count == 0 && (connection.TimedOut() || Failed(cupsLastError()))) {
        cupsFreeDests(count, dests);
        throw EPrintService(connection.Failure(
                "The print server did not describe the printer \"" + queue + "\""));
    }
    cups_dest_t* copy = nullptr;
    if (cups_dest_t* found = cupsGetDest(queue.c_str(), nullptr, count, dests)) {
        // found points into the dests array, so it is copied before the array is freed on the next
        // line.
        cupsCopyDest(found, 0, &copy);
    }
    cupsFreeDests(count, dests);
    if (copy == nullptr) {
        throw EPrintService("The printer \"" + queue + "\" does not exist");
    }
    return TDest(copy);
}

TInfo DestInfo(const TConnection& connection, cups_dest_t* dest)
{
    // A null answer means the server did not describe the queue; it is raised at once rather than
    // passed on.
    TInfo info(cupsCopyDestInfo(connection.Http(), dest));
    if (!info) {
        throw EPrintService(connection.Failure("The print server did not describe the printer"));
    }
    return info;
}

std::vector<std::string> Keywords(ipp_attribute_t* attr)
{
    std::vector<std::string> out;
    // A null attribute gives an empty list, and values without a string are skipped.
    for (int i = 0; attr != nullptr && i < ippGetCount(attr); ++i) {
        if (const char* s = ippGetString(attr, i, nullptr)) {
            out.emplace_back(s);
        }
    }
    return out;
}

bool Contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

TPrintResolution ResolutionAt(ipp_attribute_t* attr, int index)
{
    ipp_res_t units = IPP_RES_PER_INCH;
    int y = 0;
    const int x = ippGetResolution(attr, index, &y, &units);
    if (units == IPP_RES_PER_CM) {
        // Dots per centimetre become dots per inch, rounded to nearest: 118 gives (118 × 254 + 50)
        // / 100 = 300.
        return {(x * 254 + 50) / 100, (y * 254 + 50) / 100};
    }
    return {x, y};
}

// The position a media-source keyword has in the raster header (PWG 5100.7 media-source enum).
int32_t MediaPositionOfKeyword(const std::string& keyword)
{
    static constexpr const char* kNames[] = {
            "auto",  "main",   "alternate", "large-capacity", "manual", "envelope",    "disc",
            "photo", "hagaki", "main-roll", "alternate-roll", "top",    "middle",      "bottom",
            "side",  "left",   "right",     "center",         "rear",   "by-pass-tray"};
    // A name's index in kNames is its position, so "auto" is 0 and "manual" is 4.
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (keyword == kNames[i]) {
            return static_cast<int32_t>(i);
        }
    }
    int n = 0;
    // tray-1 to tray-20 map to 20 to 39 and roll-1 to roll-10 to 40 to 49; any other keyword gives
    // 0, the same as "auto".
    if (std::sscanf(keyword.c_str(), "tray-%d", &n) == 1 && n >= 1 && n <= 20) {
        return 19 + n;
    }
    if (std::sscanf(keyword.c_str(), "roll-%d", &n) == 1 && n >= 1 && n <= 10) {
        return 39 + n;
    }
    return 0;
}

// "by-pass-tray" -> "By pass tray".
std::string HumanName(const std::string& keyword)
{
    std::string name = keyword;
    std::replace(name.begin(), name.end(), '-', ' ');
    if (!name.empty()) {
        // Only the first character is upper-cased; the rest keep the keyword's own case.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    return name;
}

struct TPpdCloser
{
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// The queue's driver description, when it has one; the copy libcups fetched is removed at once.
std::unique_ptr<ppd_file_t, TPpdCloser> OpenPpd(http_t* http, const std::string& queue)
{
    char file[1024] = "";
    time_t modified = 0;
    // libcups writes the downloaded copy's path into file, and a failed fetch may still have left
    // a file behind, which is removed.
    const http_status_t status = cupsGetPPD3(http, queue.c_str(), &modified, file, sizeof file);
    if (status != HTTP_STATUS_OK) {
        if (file[0] != '\0') {
            unlink(file);
        }
        return nullptr;
    }
    std::unique_ptr<ppd_file_t, TPpdCloser> ppd(ppdOpenFile(file));
    // ppdOpenFile reads the whole file into memory, so the copy can go at once; a file it cannot
    // parse gives a null pointer.
    unlink(file);
    return ppd;
}

void ReadPpd(ppd_file_t* ppd, TPrintQueueDetails& details)
{
    // Color is OR-ed with the IPP answer, so a queue that reports colour either way stays colour.
    details.Color = details.Color || ppd->color_device != 0;
    if (ppd_option_t* slot = ppdFindOption(ppd, "InputSlot")) {
        // A PPD with InputSlot replaces the sources taken from IPP entirely; Details then pairs
        // them with the IPP keywords by position.
        details.Sources.clear();
        for (int i = 0; i < slot->num_choices; ++i) {
            const ppd_choice_t& choice = slot->choices[i];
            TPaperSource source;
            source.Keyword = choice.choice;
            // The choice's display text is used when it has one, else the choice keyword itself.
            source.Name = choice.text[0] != '\0' ? choice.text : choice.choice;
            if (choice.code != nullptr) {
                const TSourceCode code = ParseSourceCode(choice.code);
                // Without a code, or without those parts in it, MediaPosition stays 0 and
                // PclSource -1.
                source.MediaPosition = code.MediaPosition.value_or(0);
                source.ManualFeed = code.ManualFeed;
                source.PclSource = code.PclSource.value_or(-1);
            }
            details.Sources.push_back(std::move(source));
        }
        details.DefaultSource = slot->defchoice;
    }
    // The PPD's output bins, when listed, likewise replace the IPP ones.
    if (ppd_option_t* bins = ppdFindOption(ppd, "OutputBin")) {
        details.OutputBins.clear();
        for (int i = 0; i < bins->num_choices; ++i) {
            const ppd_choice_t& choice = bins->choices[i];
            details.OutputBins.emplace_back(choice.text[0] != '\0' ? choice.text : choice.choice);
        }
    }
}

// Keeps SIGPIPE from ending the program while a write goes to a server that went away; the
// failed write is reported as an error instead.
class TNoSigPipe
{
public:
    TNoSigPipe()
    {
        // SIGPIPE pending before the guard is recorded, so the destructor discards only a SIGPIPE
        // raised while the guard was active.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&m_pendingBefore);
        // pthread_sigmask changes only the calling thread's mask; other threads keep their own.
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }

    ~TNoSigPipe()
    {
        sigset_t pending;
        sigpending(&pending);
        // The signal is taken off the pending set before the old mask is restored; unblocking it
        // first would deliver it, and its default action ends the program.
        if (sigismember(&pending, SIGPIPE) && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            // A zero timeout makes sigtimedwait consume the pending signal without waiting.
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

    TNoSigPipe(const TNoSigPipe&) = delete;
    TNoSigPipe& operator=(const TNoSigPipe&) = delete;

private:
    sigset_t m_old;
    sigset_t m_pendingBefore;
};

// Owns the connection the document streams over. Write and Finish work only while the job holds
// it, and Finish or Cancel releases it. A job that is dropped without Finish is cancelled by its
// destructor.
class TCupsJob final : public IPrintJob
{
public:
    TCupsJob(TConnectionPtr connection, std::string queue, int32_t id, TPrintServiceLimits limits)
        : m_connection(std::move(connection))
        , m_queue(std::move(queue))
        , m_id(id)
        , m_limits(limits)
    {}

    ~TCupsJob() override
    {
        if (!m_finished) {
            Cancel();
        }
    }

    int32_t Id() const override { return m_id; }

    http_t* Http() const { return m_connection->Http(); }

    // An empty span writes nothing and leaves the deadline as it was.
    void Write(std::span<const uint8_t> bytes) override
    {
        if (!m_connection) {
            throw EPrintService("The print job was cancelled");
        }
        if (bytes.empty()) {
            return;
        }
        http_status_t status;
        {
            TNoSigPipe guard;
            // The Stall limit is renewed for each piece, so a long document can take as long as it
            // needs as long as each write progresses.
            m_connection->Allow(m_limits.Stall);
            status = cupsWriteRequestData(
                    Http(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        // HTTP_STATUS_CONTINUE means the server is still accepting data; any other status ends the
        // job with an error.
        if (status != HTTP_STATUS_CONTINUE) {
            throw EPrintService(
                    m_connection->Failure("The print server stopped receiving the job"));
        }
    }

    void Finish() override
    {
        if (!m_connection) {
            throw EPrintService("The print job was cancelled");
        }
        ipp_status_t status;
        {
            TNoSigPipe guard;
            m_connection->Allow(m_limits.Stall);
            status = cupsFinishDocument(Http(), m_queue.c_str());
        }
        // Unlike Failed, a not-found status counts as a failure here.
        if (status > IPP_STATUS_OK_CONFLICTING) {
            throw EPrintService(m_connection->Failure("The print server did not take the job"));
        }
        // Marked finished before the connection is released, so the destructor does not cancel a
        // job that was handed over.
        m_finished = true;
        m_connection.reset();
    }

    void Cancel() noexcept override
    {
        if (m_finished) {
            return;
        }
        // Set first, so a second Cancel or the destructor does nothing.
        m_finished = true;
        TNoSigPipe guard;
        // Dropping the connection ends the unfinished document; the server then aborts the job.
        m_connection.reset();
        // Cancelling needs a fresh connection under its own Cancel limit. When the server cannot
        // be reached within it, nothing more is tried and no exception leaves this noexcept
        // method.
        if (TConnectionPtr connection = TConnection::Open(m_limits.Cancel)) {
            cupsCancelJob2(connection->Http(), m_queue.c_str(), m_id, 0);
        }
    }

private:
    TConnectionPtr m_connection;
    std::string m_queue;
    int32_t m_id;
    TPrintServiceLimits m_limits;
    bool m_finished = false;
};

// The job attributes of a request that the queue supports; the others are left to the printer.
class TJobOptions
{
public:
    // The three pointers are borrowed, not owned. info may be null, in which case Supported
    // accepts every value.
    TJobOptions(http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
        : m_http(http)
        , m_dest(dest)
        , m_info(info)
    {}

    // Frees the array that cupsAddOption built; copying is deleted so that it is freed once only.
    ~TJobOptions() { cupsFreeOptions(m_count, m_options); }

    TJobOptions(const TJobOptions&) = delete;
    TJobOptions& operator=(const TJobOptions&) = delete;

    int Count() const { return m_count; }

    cups_option_t* Options() const { return m_options; }

    void Add(const char* name, const std::string& value)
    {
        // cupsAddOption replaces the value of an option already present, so adding a name twice
        // keeps the last value.
        m_count = cupsAddOption(name, value.c_str(), m_count, &m_options);
    }

    // Adds name=value when the queue lists the value as supported (or says nothing of it).
    void AddSupported(const char* name, const std::string& value)
    {
        if (Supported(name, value)) {
            Add(name, value);
        }
    }

    bool Supported(const char* name, const std::string& value) const
    {
        return m_info == nullptr
               || cupsCheckDestSupported(m_http, m_dest, m_info, name, value.c_str()) != 0;
    }

private:
    http_t* m_http;
    cups_dest_t* m_dest;
    cups_dinfo_t* m_info;
    int m_count = 0;
    cups_option_t* m_options = nullptr;
};

const char* SidesKeyword(TSides sides)
{
    // sdOneSided, and any value outside the enumeration, falls through to "one-sided".
    switch (sides) {
    case TSides::sdTwoSidedLongEdge:
        return "two-sided-long-edge";
    case TSides::sdTwoSidedShortEdge:
        return "two-sided-short-edge";
    case TSides::sdOneSided:
        break;
    }
    return "one-sided";
}

// The self-describing name of a paper: its own when that is a valid name of its size, else the
// standard or custom name of the size.
std::string MediaName(const TPrintMedia& media)
{
    // Sizes are in hundredths of a millimetre, so 100 is a 1 mm tolerance. A4's own name with a
    // width of 21050 against 21000 keeps that name.
    if (const pwg_media_t* named = pwgMediaForPWG(media.Name.c_str())) {
        if (std::abs(named->width - media.Width) <= 100
            && std::abs(named->length - media.Length) <= 100) {
            return named->pwg;
        }
    }
    const pwg_media_t* sized = pwgMediaForSize(media.Width, media.Length);
    // An empty name tells AddJobAttributes to send no media attribute.
    return sized != nullptr ? sized->pwg : std::string();
}

// An IPP keyword as the server gave it, fit to stand in a collection value.
bool PlainKeyword(const std::string& keyword)
{
    return !keyword.empty() && std::all_of(keyword.begin(), keyword.end(), [](unsigned char c) {
        // Only lower-case letters, digits, '-', '_' and '.' are accepted, so the keyword cannot
        // break the braces and spaces of the media-col text: "tray-1" passes and "Tray 1" fails.
        return std::islower(c) != 0 || std::isdigit(c) != 0 || c == '-' || c == '_' || c == '.';
    });
}

void AddJobAttributes(const TPrintJobRequest& request, TJobOptions& options)
{
    // Copies and their handling are sent without a support check, and a single copy sends neither.
    if (request.Copies > 1) {
        options.Add("copies", std::to_string(request.Copies));
        options.Add(
                "multiple-document-handling",
                request.Collate ? "separate-documents-collated-copies"
                                : "separate-documents-uncollated-copies");
    }
    options.AddSupported("sides", SidesKeyword(request.Sides));
    if (request.Media.Width > 0 && request.Media.Length > 0) {
        const std::string name = MediaName(request.Media);
        // The source and size travel together in media-col when the source keyword is plain and
        // supported. Width 21000, length 29700 and tray-1 give {media-size={x-dimension=21000
        // y-dimension=29700} media-source=tray-1}. Otherwise only the media name is sent, and only
        // when the queue supports it.
        if (PlainKeyword(request.MediaSource)
            && options.Supported("media-source", request.MediaSource)) {
            options.Add(
                    "media-col",
                    "{media-size={x-dimension=" + std::to_string(request.Media.Width)
                            + " y-dimension=" + std::to_string(request.Media.Length)
                            + "} media-source=" + request.MediaSource + "}");
        } else if (!name.empty()) {
            options.AddSupported("media", name);
        }
    }
    // Only monochrome is requested; colour is left to the printer's default.
    if (request.Monochrome) {
        options.AddSupported("print-color-mode", "monochrome");
    }
}

class TCupsPrintService final : public IPrintService
{
public:
    explicit TCupsPrintService(const TPrintServiceLimits& limits)
        : m_limits(limits)
    {}

    std::vector<TPrintQueue> Queues() override
    {
        // The guard and the Lookup deadline cover the whole listing.
        TNoSigPipe guard;
        TConnectionPtr connection = ConnectOrRaise(m_limits.Lookup);
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(connection->Http(), &dests);
        if (count == 0 && (connection->TimedOut() || Failed(cupsLastError()))) {
            cupsFreeDests(count, dests);
            throw EPrintService(connection->Failure("The print server did not list its printers"));
        }
        std::vector<TPrintQueue> queues;
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& d = dests[i];
            // Entries with an instance name are variants of a queue that share its name, so
            // skipping them lists each queue once.
            if (d.instance != nullptr) {
                continue;
            }
            TPrintQueue q;
            q.Name = d.name;
            if (const char* v = cupsGetOption("printer-make-and-model", d.num_options, d.options)) {
                q.MakeAndModel = v;
            }
            if (const char* v = cupsGetOption("device-uri", d.num_options, d.options)) {
                q.DeviceUri = v;
            }
            q.IsDefault = d.is_default != 0;
            queues.push_back(std::move(q));
        }
        cupsFreeDests(count, dests);
        return queues;
    }

    TPrintQueueDetails Details(const std::string& queue) override
    {
        TNoSigPipe guard;
        TConnectionPtr connection = ConnectOrRaise(m_limits.Lookup);
        TDest dest = NamedDest(*connection, queue);
        TInfo info = DestInfo(*connection, dest.get());
        http_t* h = connection->Http();
        cups_dest_t* d = dest.get();
        cups_dinfo_t* in = info.get();
        TPrintQueueDetails details;

        if (ipp_attribute_t* a = cupsFindDestSupported(h, d, in, "printer-resolution")) {
            for (int i = 0; i < ippGetCount(a); ++i) {
                details.Resolutions.push_back(ResolutionAt(a, i));
            }
        }
        // The default resolution comes from the queue's default, else from the first supported
        // entry. When neither exists, it stays default-constructed and becomes the only listed
        // entry.
        if (ipp_attribute_t* a = cupsFindDestDefault(h, d, in, "printer-resolution")) {
            details.DefaultResolution = ResolutionAt(a, 0);
        } else if (!details.Resolutions.empty()) {
            details.DefaultResolution = details.Resolutions.front();
        }
        if (details.Resolutions.empty()) {
            details.Resolutions.push_back(details.DefaultResolution);
        }

        const int mediaCount = cupsGetDestMediaCount(h, d, in, 0);
        for (int i = 0; i < mediaCount; ++i) {
            cups_size_t size{};
            if (cupsGetDestMediaByIndex(h, d, in, i, 0, &size) != 0) {
                details.Media.push_back(
                        {size.media,
                         size.width,
                         size.length,
                         size.left,
                         size.bottom,
                         size.right,
                         size.top});
            }
        }
        if (ipp_attribute_t* a = cupsFindDestDefault(h, d, in, "media")) {
            if (const char* s = ippGetString(a, 0, nullptr)) {
                details.DefaultMedia = s;
            }
        }

        const std::vector<std::string> sides = Keywords(cupsFindDestSupported(h, d, in, "sides"));
        // Duplex counts as supported only when long-edge two-sided printing is listed.
        details.DuplexSupported = Contains(sides, "two-sided-long-edge");
        if (ipp_attribute_t* a = cupsFindDestDefault(h, d, in, "sides")) {
            const std::string s = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
            details.DefaultSides = s == "two-sided-long-edge"    ? TSides::sdTwoSidedLongEdge
                                   : s == "two-sided-short-edge" ? TSides::sdTwoSidedShortEdge
                                                                 : TSides::sdOneSided;
        }
        details.Color =
                Contains(Keywords(cupsFindDestSupported(h, d, in, "print-color-mode")), "color");
        if (ipp_attribute_t* a = cupsFindDestSupported(h, d, in, "copies")) {
            int upper = 1;
            ippGetRange(a, 0, &upper);
            // Only the range's upper bound is kept, and it is at least 1.
            details.MaxCopies = std::max(upper, 1);
        }
        details.CollateSupported = Contains(
                Keywords(cupsFindDestSupported(h, d, in, "multiple-document-handling")),
                "separate-documents-collated-copies");
        details.DocumentFormats = Keywords(cupsFindDestSupported(h, d, in, "document-format"));
        details.OutputBins = Keywords(cupsFindDestSupported(h, d, in, "output-bin"));

        const std::vector<std::string> mediaSources =
                Keywords(cupsFindDestSupported(h, d, in, "media-source"));
        // IPP sources carry no manual-feed flag and no PCL code (-1), and their MediaSource is
        // their own keyword.
        for (const std::string& keyword : mediaSources) {
            details.Sources.push_back(
                    {keyword,
                     HumanName(keyword),
                     MediaPositionOfKeyword(keyword),
                     false,
                     -1,
                     keyword});
        }
        if (ipp_attribute_t* a = cupsFindDestDefault(h, d, in, "media-source")) {
            if (const char* s = ippGetString(a, 0, nullptr)) {
                details.DefaultSource = s;
            }
        }
        if (auto ppd = OpenPpd(h, queue)) {
            ReadPpd(ppd.get(), details);
            // The server lists a driver's paper sources in the driver's order under their IPP
            // keywords.
            if (details.Sources.size() == mediaSources.size()) {
                for (size_t i = 0; i < mediaSources.size(); ++i) {
                    details.Sources[i].MediaSource = mediaSources[i];
                }
            }
        }
        // The lookups above give null or empty answers when the deadline passes rather than
        // failing, so a partial description is refused here instead of being returned.
        if (connection->TimedOut()) {
            throw EPrintService(
                    connection->Failure("The print server did not describe the printer"));
        }
        return details;
    }

    std::unique_ptr<IPrintJob> CreateJob(const TPrintJobRequest& request) override
    {
        TNoSigPipe guard;
        TConnectionPtr connection = ConnectOrRaise(m_limits.Lookup);
        TDest dest = NamedDest(*connection, request.Queue);
        // A null info is not an error here; TJobOptions then treats every value as supported.
        TInfo info(cupsCopyDestInfo(connection->Http(), dest.get()));
        if (connection->TimedOut()) {
            throw EPrintService(
                    connection->Failure("The print server did not describe the printer"));
        }
        TJobOptions options(connection->Http(), dest.get(), info.get());
        if (!options.Supported("document-format", request.Format)) {
            throw EPrintService(
                    "The printer \"" + request.Queue + "\" does not accept documents of type "
                    + request.Format);
        }
        AddJobAttributes(request, options);
        // Still runs under the Lookup deadline set by ConnectOrRaise.
        const int id = cupsCreateJob(
                connection->Http(),
                request.Queue.c_str(),
                request.Title.c_str(),
                options.Count(),
                options.Options());
        // The connection's Failure wording reports either the deadline or the server's reason.
        if (id <= 0) {
            throw EPrintService(connection->Failure("The print server did not create the job"));
        }
        // The job object is made before the document starts, so that a refused start can cancel
        // the job the server has already created.
        auto job = std::make_unique<TCupsJob>(std::move(connection), request.Queue, id, m_limits);
        // The final 1 marks this document as the job's last.
        const http_status_t status = cupsStartDocument(
                job->Http(),
                request.Queue.c_str(),
                id,
                request.Title.c_str(),
                request.Format.c_str(),
                1);
        if (status != HTTP_STATUS_CONTINUE) {
            // The error text is taken before Cancel, whose new connection would replace libcups'
            // last error.
            const char* text = cupsLastErrorString();
            const std::string message =
                    text != nullptr && *text != '\0'
                            ? std::string(text)
                            : std::string("The print server refused the document");
            job->Cancel();
            throw EPrintService(message);
        }
        return job;
    }

private:
    TPrintServiceLimits m_limits;
};

} // namespace

// The service keeps only the limits; each call opens its own connection.
std::shared_ptr<IPrintService> CupsPrintService(const TPrintServiceLimits& limits)
{
    return std::make_shared<TCupsPrintService>(limits);
}

} // namespace dav::print
