// The print service over libcups. Queues and their details come from the server's IPP answers;
// a queue with a driver description (PPD) also gives its paper sources' human names and the
// codes that select them. Every connection has a connect timeout and an I/O timeout, so a server
// that is gone or hangs fails a call instead of blocking it.

#include "platform/print/PrintService.h"
#include "platform/print/SourceCode.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace dav::print {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr double kIoTimeoutSeconds = 30.0;

// Called by libcups when an I/O timeout expires: 0 gives up.
int GiveUp(http_t*, void*)
{
    return 0;
}

struct THttpCloser
{
    void operator()(http_t* http) const { httpClose(http); }
};

using THttp = std::unique_ptr<http_t, THttpCloser>;

THttp Connect()
{
    http_t* http = httpConnect2(
            cupsServer(),
            ippPort(),
            nullptr,
            AF_UNSPEC,
            cupsEncryption(),
            1,
            kConnectTimeoutMs,
            nullptr);
    if (http != nullptr) {
        httpSetTimeout(http, kIoTimeoutSeconds, &GiveUp, nullptr);
    }
    return THttp(http);
}

std::string LastError(const char* fallback)
{
    const char* text = cupsLastErrorString();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string(fallback);
}

// What went wrong, with the server's or the system's words for it when there are any.
std::string Explained(const char* what)
{
    const char* text = cupsLastErrorString();
    if (text == nullptr || *text == '\0') {
        return what;
    }
    return std::string(what) + " (" + text + ")";
}

THttp ConnectOrRaise()
{
    THttp http = Connect();
    if (!http) {
        throw EPrintService("The print server cannot be reached");
    }
    return http;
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

TDest NamedDest(http_t* http, const std::string& queue)
{
    TDest dest(cupsGetNamedDest(http, queue.c_str(), nullptr));
    if (!dest) {
        if (cupsLastError() > IPP_STATUS_OK_CONFLICTING
            && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            throw EPrintService(LastError("The print server did not answer"));
        }
        throw EPrintService("The printer \"" + queue + "\" does not exist");
    }
    return dest;
}

std::vector<std::string> Keywords(ipp_attribute_t* attr)
{
    std::vector<std::string> out;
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
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (keyword == kNames[i]) {
            return static_cast<int32_t>(i);
        }
    }
    int n = 0;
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
    const http_status_t status = cupsGetPPD3(http, queue.c_str(), &modified, file, sizeof file);
    if (status != HTTP_STATUS_OK) {
        if (file[0] != '\0') {
            unlink(file);
        }
        return nullptr;
    }
    std::unique_ptr<ppd_file_t, TPpdCloser> ppd(ppdOpenFile(file));
    unlink(file);
    return ppd;
}

void ReadPpd(ppd_file_t* ppd, TPrintQueueDetails& details)
{
    details.Color = details.Color || ppd->color_device != 0;
    if (ppd_option_t* slot = ppdFindOption(ppd, "InputSlot")) {
        details.Sources.clear();
        for (int i = 0; i < slot->num_choices; ++i) {
            const ppd_choice_t& choice = slot->choices[i];
            TPaperSource source;
            source.Keyword = choice.choice;
            source.Name = choice.text[0] != '\0' ? choice.text : choice.choice;
            if (choice.code != nullptr) {
                const TSourceCode code = ParseSourceCode(choice.code);
                source.MediaPosition = code.MediaPosition.value_or(0);
                source.ManualFeed = code.ManualFeed;
                source.PclSource = code.PclSource.value_or(-1);
            }
            details.Sources.push_back(std::move(source));
        }
        details.DefaultSource = slot->defchoice;
    }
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
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&m_pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }

    ~TNoSigPipe()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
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

class TCupsJob final : public IPrintJob
{
public:
    TCupsJob(THttp http, std::string queue, int32_t id)
        : m_http(std::move(http))
        , m_queue(std::move(queue))
        , m_id(id)
    {}

    ~TCupsJob() override
    {
        if (!m_finished) {
            Cancel();
        }
    }

    int32_t Id() const override { return m_id; }

    http_t* Http() const { return m_http.get(); }

    void Write(std::span<const uint8_t> bytes) override
    {
        if (!m_http) {
            throw EPrintService("The print job was cancelled");
        }
        if (bytes.empty()) {
            return;
        }
        http_status_t status;
        {
            TNoSigPipe guard;
            status = cupsWriteRequestData(
                    m_http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        if (status != HTTP_STATUS_CONTINUE) {
            throw EPrintService(Explained("The print server stopped receiving the job"));
        }
    }

    void Finish() override
    {
        if (!m_http) {
            throw EPrintService("The print job was cancelled");
        }
        ipp_status_t status;
        {
            TNoSigPipe guard;
            status = cupsFinishDocument(m_http.get(), m_queue.c_str());
        }
        if (status > IPP_STATUS_OK_CONFLICTING) {
            throw EPrintService(Explained("The print server did not take the job"));
        }
        m_finished = true;
        m_http.reset();
    }

    void Cancel() noexcept override
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        TNoSigPipe guard;
        // Dropping the connection ends the unfinished document; the server then aborts the job.
        m_http.reset();
        if (THttp http = Connect()) {
            cupsCancelJob2(http.get(), m_queue.c_str(), m_id, 0);
        }
    }

private:
    THttp m_http;
    std::string m_queue;
    int32_t m_id;
    bool m_finished = false;
};

class TCupsPrintService final : public IPrintService
{
public:
    std::vector<TPrintQueue> Queues() override
    {
        TNoSigPipe guard;
        std::vector<TPrintQueue> queues;
        THttp http = Connect();
        if (!http) {
            return queues;
        }
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(http.get(), &dests);
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& d = dests[i];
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
        THttp http = ConnectOrRaise();
        TDest dest = NamedDest(http.get(), queue);
        TInfo info(cupsCopyDestInfo(http.get(), dest.get()));
        if (!info) {
            throw EPrintService(LastError("The print server did not describe the printer"));
        }
        http_t* h = http.get();
        cups_dest_t* d = dest.get();
        cups_dinfo_t* in = info.get();
        TPrintQueueDetails details;

        if (ipp_attribute_t* a = cupsFindDestSupported(h, d, in, "printer-resolution")) {
            for (int i = 0; i < ippGetCount(a); ++i) {
                details.Resolutions.push_back(ResolutionAt(a, i));
            }
        }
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
            details.MaxCopies = std::max(upper, 1);
        }
        details.CollateSupported = Contains(
                Keywords(cupsFindDestSupported(h, d, in, "multiple-document-handling")),
                "separate-documents-collated-copies");
        details.DocumentFormats = Keywords(cupsFindDestSupported(h, d, in, "document-format"));
        details.OutputBins = Keywords(cupsFindDestSupported(h, d, in, "output-bin"));

        for (const std::string& keyword :
             Keywords(cupsFindDestSupported(h, d, in, "media-source"))) {
            details.Sources.push_back(
                    {keyword, HumanName(keyword), MediaPositionOfKeyword(keyword), false, -1});
        }
        if (ipp_attribute_t* a = cupsFindDestDefault(h, d, in, "media-source")) {
            if (const char* s = ippGetString(a, 0, nullptr)) {
                details.DefaultSource = s;
            }
        }
        if (auto ppd = OpenPpd(h, queue)) {
            ReadPpd(ppd.get(), details);
        }
        return details;
    }

    std::unique_ptr<IPrintJob> CreateJob(const TPrintJobRequest& request) override
    {
        TNoSigPipe guard;
        THttp http = ConnectOrRaise();
        TDest dest = NamedDest(http.get(), request.Queue);
        TInfo info(cupsCopyDestInfo(http.get(), dest.get()));
        if (info
            && !cupsCheckDestSupported(
                    http.get(),
                    dest.get(),
                    info.get(),
                    "document-format",
                    request.Format.c_str())) {
            throw EPrintService(
                    "The printer \"" + request.Queue + "\" does not accept documents of type "
                    + request.Format);
        }
        int optionCount = 0;
        cups_option_t* options = nullptr;
        const std::string copies = std::to_string(std::max(request.Copies, 1));
        if (request.Copies > 1) {
            optionCount = cupsAddOption("copies", copies.c_str(), optionCount, &options);
            optionCount = cupsAddOption(
                    "multiple-document-handling",
                    request.Collate ? "separate-documents-collated-copies"
                                    : "separate-documents-uncollated-copies",
                    optionCount,
                    &options);
        }
        const int id = cupsCreateJob(
                http.get(), request.Queue.c_str(), request.Title.c_str(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (id <= 0) {
            throw EPrintService(LastError("The print server did not create the job"));
        }
        auto job = std::make_unique<TCupsJob>(std::move(http), request.Queue, id);
        const http_status_t status = cupsStartDocument(
                job->Http(),
                request.Queue.c_str(),
                id,
                request.Title.c_str(),
                request.Format.c_str(),
                1);
        if (status != HTTP_STATUS_CONTINUE) {
            const std::string message = LastError("The print server refused the document");
            job->Cancel();
            throw EPrintService(message);
        }
        return job;
    }
};

} // namespace

std::shared_ptr<IPrintService> CupsPrintService()
{
    return std::make_shared<TCupsPrintService>();
}

} // namespace dav::print
