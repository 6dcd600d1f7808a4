// qvDAVivezev --print FILE [--printer NAME] [--pages A-B] [--layers L] [--copies N]
//             [--duplex|--simplex] [--tray NAME] [--raw-pcl] [--password-file F]
// qvDAVivezev --list-printers
// Prints a result archive (also one in a secured envelope, or of the legacy layout) through the
// print server, or lists the printers with their drivers and trays. Printing shows "page n of
// count" on a terminal and answers the print server's job id; it fails with a clear message and
// a non-zero exit when nothing could be printed. PCL content is drawn and printed through the
// queue's own driver like everything else; --raw-pcl sends it raw to a PCL printer instead.
// A print server that cannot be reached or does not answer is an error, never "no printers".

#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/legacy/LegacyConversion.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/print/GlobalPrinter.h"
#include "RWEngine/print/PrintResult.h"
#include "RWEngine/security/Envelope.h"
#include "app/CommandOptions.h"
#include "app/Commands.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace dav::app {

namespace {

int32_t ParseCount(const std::string& text, int32_t low, int32_t high, const char* what)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low
        || value > high) {
        throw EInvalidArgument(Format("'%s' is not a valid %s", {text, what}));
    }
    return value;
}

// "A-B" or "A".
void ParsePages(const std::string& text, TrwPrintJobInfoRec& job)
{
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    job.FirstPage = ParseCount(first, 1, 1000000, "page range");
    job.LastPage = ParseCount(last, 1, 1000000, "page range");
}

// The archive to print: the file itself, the archive inside a secured envelope (opened with the
// password that allows printing), or a legacy archive converted in memory.
std::unique_ptr<TStream> OpenArchive(
        const std::string& path, const std::optional<std::string>& passwordFile)
{
    std::unique_ptr<TStream> input = OpenFileForReading(path);
    if (EnvelopeFlags(*input) != 0) {
        const std::string password = passwordFile ? TArguments::ReadSecret(*passwordFile) : "";
        TrwRWASecurityRec security;
        std::unique_ptr<TStream> archive = OpenEnvelopeToStream(*input, password, security);
        if (!IsActionAllowed(security, TrwSecuredAction::saPrint)) {
            throw ErwException(
                    "This password opens the result for preview only; printing needs the "
                    "full-access password");
        }
        if (!LooksLikeRwa(*archive)) {
            throw ErwException("The envelope holds no RWA archive");
        }
        return archive;
    }
    if (LooksLikeRwa(*input)) {
        return input;
    }
    if (LooksLikeLegacyArchive(*input)) {
        auto converted = std::make_unique<TMemoryStream>();
        ConvertLegacyArchive(*input, *converted);
        converted->SetPosition(0);
        return converted;
    }
    throw ErwException(Format("\"%s\" is not a report result archive", {path}));
}

// Without a printer: the print server's error when it failed, else the request to set one up.
void RaiseWithoutPrinter(const TrwPrinter& printer)
{
    if (!printer.IsPlaceholder()) {
        return;
    }
    if (!printer.UnavailableReason().empty()) {
        throw ErwPrinter(printer.UnavailableReason());
    }
    throw Exception("Please set up a printer and restart the application");
}

} // namespace

int PrintCommand(TArguments& args)
{
    const auto printerName = args.TakeOption("--printer");
    const auto pages = args.TakeOption("--pages");
    const auto layers = args.TakeOption("--layers");
    const auto copies = args.TakeOption("--copies");
    const bool duplex = args.TakeFlag("--duplex");
    const bool simplex = args.TakeFlag("--simplex");
    const auto tray = args.TakeOption("--tray");
    // Drawing PCL is what printing does anyway; the flag stays accepted for scripts.
    const bool pclAsGraphics = args.TakeFlag("--pcl-as-graphics");
    const bool rawPcl = args.TakeFlag("--raw-pcl");
    const auto passwordFile = args.TakeOption("--password-file");
    const std::vector<std::string> rest = args.Rest();
    if (rest.size() != 1) {
        throw EInvalidArgument("--print needs exactly one FILE");
    }
    if (duplex && simplex) {
        throw EInvalidArgument("--duplex and --simplex exclude each other");
    }
    if (rawPcl && pclAsGraphics) {
        throw EInvalidArgument("--raw-pcl and --pcl-as-graphics exclude each other");
    }

    TrwPrintJobInfoRec job;
    job.PrinterName = printerName.value_or("");
    if (pages) {
        ParsePages(*pages, job);
    }
    if (layers) {
        job.Layers = ParseLayers(*layers);
    }
    job.DuplexingMode = duplex ? rdmDuplex : simplex ? rdmSimplex : rdmDefault;
    job.TrayName = tray.value_or("");
    job.PrintPCLAsGraphics = !rawPcl;
    const int32_t copyCount = copies ? ParseCount(*copies, 1, 9999, "number of copies") : 1;
    job.Copies = copyCount;

    const std::unique_ptr<TStream> archive = OpenArchive(rest[0], passwordFile);
    RegisterResultModelClasses();

    TrwPrinter& printer = GlobalPrinter();
    RaiseWithoutPrinter(printer);
    if (!job.PrinterName.empty()) {
        bool known = false;
        for (const std::string& name : printer.Printers()) {
            known = known || strcasecmp(name.c_str(), job.PrinterName.c_str()) == 0;
        }
        if (!known) {
            throw ErwPrinter(Format("There is no printer \"%s\"", {job.PrinterName}));
        }
    }
    // Copies reach the driver through the device mode of the selected printer.
    ApplyPrintJob(&job);
    if (copyCount > 1) {
        print::TDeviceMode& mode = *printer.GetPrinterInfo().DeviceMode;
        mode.Fields |= print::dmCopies;
        mode.Copies = static_cast<int16_t>(copyCount);
    }

    const std::string queue = printer.Printers()[static_cast<size_t>(printer.PrinterIndex())];
    const bool terminal = isatty(STDERR_FILENO) != 0;
    int32_t printed = 0;
    TrwPrintProgress progress;
    progress.Printed = [&](int32_t, int32_t done, int32_t count) {
        printed = done;
        if (terminal) {
            std::fprintf(stderr, "\rpage %d of %d", done, count);
            std::fflush(stderr);
        }
    };
    progress.Finished = [&] {
        if (terminal && printed > 0) {
            std::fputc('\n', stderr);
        }
    };
    PrintResult(*archive, nullptr, nullptr, progress);
    if (printed == 0) {
        std::fprintf(
                stderr,
                "qvDAVivezev: nothing to print: the page range holds no page of the result\n");
        return 1;
    }
    std::printf(
            "printed %d page(s) on \"%s\" as job %d\n", printed, queue.c_str(), printer.JobId());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ListPrintersCommand(TArguments& args)
{
    if (!args.Rest().empty()) {
        throw EInvalidArgument("--list-printers takes no arguments");
    }
    TrwPrinter& printer = GlobalPrinter();
    if (printer.IsPlaceholder()) {
        if (!printer.UnavailableReason().empty()) {
            throw ErwPrinter(printer.UnavailableReason());
        }
        std::fputs("No printer is set up.\n", stderr);
        return 0;
    }
    const std::vector<std::string> names = printer.Printers();
    const int32_t standard = printer.PrinterIndex();
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        const TrwPrinterDevice device = printer.PrinterDevice(i);
        out += names[i];
        if (static_cast<int32_t>(i) == standard) {
            out += " (default)";
        }
        out += "\n  driver: " + device.Driver + "\n  device: " + device.Port + "\n";
        try {
            printer.SetPrinterIndex(static_cast<int32_t>(i));
            const print::TPrintQueueDetails& details = printer.QueueDetails();
            out += "  trays:";
            if (printer.Bins().empty()) {
                out += " none";
            }
            for (const TrwBin& bin : printer.Bins()) {
                out += (&bin == &printer.Bins().front() ? " " : ", ") + bin.Name + " ["
                       + std::to_string(bin.Number) + "]";
            }
            out += "\n  duplex: ";
            out += details.DuplexSupported ? "yes" : "no";
            out += "\n  resolution: " + std::to_string(details.DefaultResolution.X) + "x"
                   + std::to_string(details.DefaultResolution.Y) + " dpi\n";
        } catch (const Exception& e) {
            out += "  (not available: " + e.Message() + ")\n";
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace dav::app
