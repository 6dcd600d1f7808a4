#pragma once

// IPrintService: the print server as the printer object sees it. It lists the queues, describes
// one queue (resolutions, paper sizes with their imageable areas, paper sources, duplex, colour,
// the document formats it accepts) and takes jobs whose document is streamed to it in pieces.
// The CUPS implementation is CupsPrintService(); tests may put a fake in its place.
//
// Every call answers or fails within bounded time: a server that cannot be reached gives no
// queues, one that stops answering fails the call with EPrintService after its timeout.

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

struct TPrintJobRequest
{
    std::string Queue;
    std::string Title;
    std::string Format; // kFormatPwgRaster or kFormatRaw
    int32_t Copies = 1;
    bool Collate = false;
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

class IPrintService
{
public:
    virtual ~IPrintService() = default;

    // The queues in the server's order; empty when there are none or no server answers.
    virtual std::vector<TPrintQueue> Queues() = 0;
    // A queue's description; EPrintService when the queue does not exist or the server fails.
    virtual TPrintQueueDetails Details(const std::string& queue) = 0;
    // Creates a job and starts its document; EPrintService when the queue refuses it.
    virtual std::unique_ptr<IPrintJob> CreateJob(const TPrintJobRequest& request) = 0;
};

// The local CUPS server (or the one CUPS_SERVER names).
std::shared_ptr<IPrintService> CupsPrintService();

} // namespace dav::print
