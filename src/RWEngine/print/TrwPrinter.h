#pragma once

// TrwPrinter: the one printer object of the process (GlobalPrinter). It lists the print server's
// queues, selects one by name, index or as the server's default, keeps the selected queue's device
// mode (paper, orientation, duplex, paper source, copies), runs a print job page by page on its
// canvas, and with raw PCL on passes PCL bytes to the printer unchanged: macros, soft font
// downloads and positioned PCL text. What a job downloaded is deleted from the printer when the
// job ends. TrwDummyPrinter stands in when there is no printer.
//
// A job's pages are recorded on the canvas and each is encoded when it ends: as PWG raster, or,
// with raw PCL on, as one PCL stream; the document is streamed to the print server as it grows.
//
// States: no handle, information context (the queue's details are read), device context (a job
// runs). Errors are ErwPrinter with the texts the callers show.

#include "RWEngine/model/IrwPrinter.h"
#include "RWEngine/model/TrwPrintJobInfo.h"
#include "RWEngine/print/TrwPrinterCanvas.h"
#include "platform/print/DeviceMode.h"
#include "platform/print/PrintService.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dav {

class IrwJobEncoder;

// An entry of the printer list: the driver (the queue's make and model), the device (the queue's
// name) and the port (its device URI).
struct TrwPrinterDevice
{
    std::string Driver;
    std::string Device;
    std::string Port;
};

// A paper source of the selected printer.
struct TrwBin
{
    std::string Name;
    int16_t Number = 0;
};

enum class TrwPrinterState : uint8_t
{
    psNoHandle,
    psHandleIC, // information context: the queue's details are known
    psHandleDC  // device context: a job runs
};

// What the device mode says the printer can change.
struct TrwPrinterCapabilities
{
    bool Copies = false;
    bool Orientation = false;
    bool Collation = false;
    bool Duplex = false;
};

// What GetPrinterInfo answers: the names (at most 255 characters each) and the held device mode,
// which may be changed in place.
struct TrwPrinterInfo
{
    std::string Device;
    std::string Driver;
    std::string Port;
    print::TDeviceMode* DeviceMode = nullptr;
};

class TrwPrinter : public IrwPrinter
{
public:
    explicit TrwPrinter(std::shared_ptr<print::IPrintService> service);
    ~TrwPrinter() override;
    TrwPrinter(const TrwPrinter&) = delete;
    TrwPrinter& operator=(const TrwPrinter&) = delete;

    // --- The printer list and the selection -----------------------------------------------------

    // Display names; built on first use.
    const std::vector<std::string>& Printers();
    // The entry of a display name's index.
    const TrwPrinterDevice& PrinterDevice(size_t index);
    // Reading selects the default printer when none is selected.
    virtual int32_t PrinterIndex();
    virtual void SetPrinterIndex(int32_t value);
    void SelectPrinter(
            const std::string& device,
            const std::string& driver,
            const std::string& port,
            const std::optional<print::TDeviceMode>& deviceMode);
    TrwPrinterInfo GetPrinterInfo();
    virtual void SelectDefaultPrinter();
    // The index of the print server's default printer (asked afresh); the first printer when the
    // server names none, -1 without printers.
    int32_t DefaultPrinterIndex();

    // A printer is selected and described: laying out pages for it asks the server nothing.
    bool Selected() const { return m_printerIndex >= 0 && m_deviceMode && m_details; }

    // Why there is no printer (the print server's error); empty when there is one, or when the
    // server answered that it has none.
    virtual const std::string& UnavailableReason() const;

    TrwPrinterCapabilities Capabilities() const { return m_capabilities; }

    const std::vector<TrwBin>& Bins() const { return m_bins; }

    // The first 156 bytes of the device mode as the printer was selected with it.
    std::array<uint8_t, print::kDeviceModeFixedSize> SavedDeviceMode() const
    {
        return m_savedDeviceMode;
    }

    TrwPrintJobInfoRec& JobInfo() { return m_jobInfo; }

    TrwPrinterCanvas& Canvas() { return m_canvas; }

    TrwPrinterState State() const { return m_state; }

    // Asks for an information context (or keeps a device context); "Printer selected is not
    // valid" when the selected queue cannot be described.
    void EnsureHandle();

    bool PCLPrinterSelected() const { return m_pclPrinterSelected; }

    // True: PCL is printed as graphics; false: raw PCL follows the printer. "Printing in progress"
    // during a job.
    void SetPCLAsGraphics(bool value);

    // --- Jobs
    // -------------------------------------------------------------------------------------

    std::string Title = "Darura Vuvedi Report";

    int32_t PageNumber() const { return m_pageNumber; }

    bool Aborted() const { return false; }

    virtual void BeginDoc();
    void StartPrinterPage();
    void EndPrinterPage();
    void EndDoc();
    void RefreshDeviceMode();
    // The held device mode was changed in place: the next page is set up from it.
    void ResetDeviceContext();

    // The print server's id of the running or last job (0: none).
    int32_t JobId() const { return m_jobId; }

    // --- Raw PCL --------------------------------------------------------------------------------

    int32_t MacroCount() const { return m_macroCount; }

    const std::vector<std::string>& DownloadedFonts() const { return m_downloadedFonts; }

    // --- IrwPrinter ----------------------------------------------------------------------------

    bool IsPlaceholder() const override { return false; }

    bool Printing() const override { return m_printing; }

    TrwPaperOrientation Orientation() override;
    void SetOrientation(TrwPaperOrientation value) override;
    TDeviceInfo DeviceCaps() override;
    IDrawingSurface& CanvasSurface() override;

    bool RawPCLDisabled() const override { return m_rawPCLDisabled; }

    void PassThrough(std::string_view data) override;
    int32_t DefineMacro(std::string_view data) override;
    void CallMacro(int32_t number) override;
    bool MacroDefined(int32_t number) const override;
    bool FontLoaded(std::string_view fontId) const override;
    std::string DownloadFont(std::string_view data) override;
    void PrintPCLText(
            std::string_view fontId,
            std::string_view initString,
            const TRect& rect,
            std::string_view text) override;

    // The description of the selected queue (paper, trays, resolution), for listings.
    const print::TPrintQueueDetails& QueueDetails();

    // Raw bytes go to the job in pieces of at most this many.
    static constexpr size_t kPassThroughChunk = 16384;

protected:
    // For the placeholder printer: no print service.
    TrwPrinter();

    [[noreturn]] static void Raise(const char* message);

private:
    void CheckNotPrinting() const;
    void BuildPrinters();
    std::string DefaultQueueName();
    void SetState(TrwPrinterState state);
    TrwSheetSetup SheetSetup() const;
    void SendRaw(std::string_view bytes);
    void FailJob();
    void CloseJob(bool finish);

    std::shared_ptr<print::IPrintService> m_service;
    bool m_printersBuilt = false;
    std::vector<std::string> m_printers;
    std::vector<TrwPrinterDevice> m_devices;
    int32_t m_printerIndex = -1;
    TrwPrinterState m_state = TrwPrinterState::psNoHandle;
    std::optional<print::TDeviceMode> m_deviceMode;
    std::optional<print::TPrintQueueDetails> m_details;
    TrwPrinterCapabilities m_capabilities;
    std::vector<TrwBin> m_bins;
    std::array<uint8_t, print::kDeviceModeFixedSize> m_savedDeviceMode{};
    TrwPrintJobInfoRec m_jobInfo;
    TrwPrinterCanvas m_canvas;
    bool m_pclPrinterSelected = false;
    bool m_rawPCLDisabled = true;

    bool m_printing = false;
    int32_t m_pageNumber = 0;
    int32_t m_macroCount = 0;
    std::vector<std::string> m_downloadedFonts;
    std::unique_ptr<print::IPrintJob> m_job;
    std::unique_ptr<IrwJobEncoder> m_encoder;
    bool m_jobFailed = false;
    int32_t m_jobId = 0;
};

// The stand-in for a machine without printers: pages can still be laid out (PrepareForPrinter
// assumes 600 dpi), but nothing prints. Its PrinterIndex stays -1 and its orientation cannot be
// set.
class TrwDummyPrinter final : public TrwPrinter
{
public:
    // unavailable: why there is no printer, when the print server failed.
    explicit TrwDummyPrinter(std::string unavailable = {});

    bool IsPlaceholder() const override { return true; }

    const std::string& UnavailableReason() const override { return m_unavailable; }

    int32_t PrinterIndex() override { return -1; }

    void SetPrinterIndex(int32_t) override {}

    void SelectDefaultPrinter() override {}

    void SetOrientation(TrwPaperOrientation) override {}

    TDeviceInfo DeviceCaps() override;
    void BeginDoc() override;

private:
    std::string m_unavailable;
};

} // namespace dav
