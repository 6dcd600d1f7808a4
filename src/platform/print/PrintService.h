#pragma once

// IPrintService: the print server as the printer object sees it. It lists the queues, describes
// one queue (resolutions, paper sizes with their imageable areas, paper sources, duplex, colour,
// the document formats it accepts) and takes jobs whose document is streamed to it in pieces.
// The CUPS implementation is CupsPrintService(); tests may put a fake in its place.
//
// Every call answers or fails within bounded time (TPrintServiceLimits): a server that cannot be
// reached or stops answering fails the call with EPrintService, so that a lookup never hangs and
// a job against a stalled server ends with an error instead of waiting for it.

#include "QvClasses/Exceptions.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dav::print {

// A failure of the print server; the message is the server's or the system's text.
class EPrintService : public Exception
{
public:
    using Exception::Exception;
};

struct TPrintQueue
{
    std::string Name;         // the queue's name, also what users see
    std::string MakeAndModel; // the driver's description
    std::string DeviceUri;
    bool IsDefault = false;
};

struct TPrintResolution
{
    int32_t X = 0; // dots per inch
    int32_t Y = 0;

    friend bool operator==(const TPrintResolution&, const TPrintResolution&) = default;
};

// A paper size in hundredths of a millimetre, portrait (Width <= Length), with the margins of
// its imageable area.
struct TPrintMedia
{
    std::string Name; // self-describing media name, as "iso_a4_210x297mm"
    int32_t Width = 0;
    int32_t Length = 0;
    int32_t Left = 0;
    int32_t Bottom = 0;
    int32_t Right = 0;
    int32_t Top = 0;
};

// A paper source and what selects it on the device.
struct TPaperSource
{
    std::string Keyword; // the driver's choice name, as "Tray1"
    std::string Name;    // the human name, as "Tray 1 (Multipurpose)"
    int32_t MediaPosition = 0;
    bool ManualFeed = false;
    // The PCL paper source (ESC & l # H); -1 when the driver does not say.
    int32_t PclSource = -1;
    // The IPP media-source keyword that selects it (as "tray-1"); empty when unknown.
    std::string MediaSource;
};

enum class TSides : uint8_t
{
    sdOneSided,
    sdTwoSidedLongEdge,
    sdTwoSidedShortEdge
};

struct TPrintQueueDetails
{
    std::vector<TPrintResolution> Resolutions;
    TPrintResolution DefaultResolution{600, 600};
    std::vector<TPrintMedia> Media;
    std::string DefaultMedia;
    std::vector<TPaperSource> Sources;
    std::string DefaultSource; // keyword
    bool DuplexSupported = false;
    TSides DefaultSides = TSides::sdOneSided;
    bool Color = false;
    bool CollateSupported = false;
    int32_t MaxCopies = 1;
    std::vector<std::string> OutputBins;
    // MIME types of the documents the queue takes.
    std::vector<std::string> DocumentFormats;

    const TPrintMedia* FindMedia(const std::string& name) const;
    const TPaperSource* FindSource(const std::string& keyword) const;
    bool Accepts(const std::string& format) const;
};

inline constexpr const char* kFormatPwgRaster = "image/pwg-raster";
inline constexpr const char* kFormatRaw = "application/vnd.cups-raw";

// What a job asks of the printer as job attributes, besides what its document's page headers or
// PCL commands say: printers reached over the network and driverless ones may heed only these.
struct TPrintJobRequest
{
    std::string Queue;
    std::string Title;  // the job's name
    std::string Format; // kFormatPwgRaster or kFormatRaw
    int32_t Copies = 1;
    bool Collate = false;
    TSides Sides = TSides::sdOneSided;
    // The paper of the first page (self-describing media name, size in hundredths of a
    // millimetre, portrait); no media attribute is sent when the size is 0.
    TPrintMedia Media;
    // The media-source keyword of the first page's tray; empty: the printer's choice.
    std::string MediaSource;
    // The document is grey: the printer is asked for print-color-mode monochrome.
    bool Monochrome = false;
};

// Where a document's bytes go, piece by piece.
class IByteSink
{
public:
    virtual ~IByteSink() = default;

    virtual void Write(std::span<const uint8_t> bytes) = 0;
};

// A job on the server whose one document is being sent. Destroying a job that was not finished
// cancels it.
class IPrintJob : public IByteSink
{
public:
    // The server's job id.
    virtual int32_t Id() const = 0;
    // Sends the next bytes of the document; EPrintService when the server fails or times out.
    void Write(std::span<const uint8_t> bytes) override = 0;
    // Ends the document and hands the job to the server; EPrintService on failure.
    virtual void Finish() = 0;
    // Cancels the job on the server; best effort, bounded time, never raises.
    virtual void Cancel() noexcept = 0;
};

// How long the print service waits for the server before it gives up with EPrintService. A
// lookup answers within 10 seconds, with room for a loaded machine: a request that starts after
// the deadline still waits a second for the server's "100 Continue" before it fails. A job
// against a stalled server fails within 45.
inline constexpr double kLookupSeconds = 6; // a whole lookup: connecting and every request
inline constexpr double kStallSeconds = 20; // the server takes no part of a job's document
inline constexpr double kCancelSeconds = 5; // cancelling a job that failed

struct TPrintServiceLimits
{
    double Lookup = kLookupSeconds;
    double Stall = kStallSeconds;
    double Cancel = kCancelSeconds;
};

class IPrintService
{
public:
    virtual ~IPrintService() = default;

    // The queues in the server's order; empty when the server has none. EPrintService when no
    // server can be reached or it does not answer.
    virtual std::vector<TPrintQueue> Queues() = 0;
    // A queue's description; EPrintService when the queue does not exist or the server fails.
    virtual TPrintQueueDetails Details(const std::string& queue) = 0;
    // Creates a job and starts its document; EPrintService when the queue refuses it.
    virtual std::unique_ptr<IPrintJob> CreateJob(const TPrintJobRequest& request) = 0;
};

// The local CUPS server (or the one CUPS_SERVER names).
std::shared_ptr<IPrintService> CupsPrintService(const TPrintServiceLimits& limits = {});

} // namespace dav::print
