#pragma once

// IrwPrinter: the printer as pages and print objects see it. PrepareForPrinter reads its
// resolution and physical offsets; the printer-only routes of PCL images and PCL texts send their
// PCL to it unchanged. The printer object of the print library implements it and installs the
// process-wide printer here, so that the model does not depend on the print library.

#include "QvClasses/DrawingSurfaceTypes.h"
#include "QvClasses/Types.h"
#include "RWEngine/model/ModelTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dav {

class IDrawingSurface;

class IrwPrinter
{
public:
    virtual ~IrwPrinter() = default;

    // The stand-in of a machine without printers: pages assume 600 dpi and offsets 100, 150.
    virtual bool IsPlaceholder() const = 0;
    // A print job is running.
    virtual bool Printing() const = 0;
    // The device mode's orientation; ErwPrinter when the printer has no device mode.
    virtual TrwPaperOrientation Orientation() = 0;
    virtual void SetOrientation(TrwPaperOrientation value) = 0;
    // Resolution, printable size, sheet size and the printable area's offset on the sheet, in
    // device pixels, for the current paper and orientation.
    virtual TDeviceInfo DeviceCaps() = 0;
    // The surface the page of the running job is drawn on; ErwPrinter "Printer is not currently
    // printing" outside a job.
    virtual IDrawingSurface& CanvasSurface() = 0;

    // Raw PCL; every operation does nothing while RawPCLDisabled.
    virtual bool RawPCLDisabled() const = 0;
    virtual void PassThrough(std::string_view data) = 0;
    // The macro's number, or -1 when raw PCL is off.
    virtual int32_t DefineMacro(std::string_view data) = 0;
    virtual void CallMacro(int32_t number) = 0;
    virtual bool MacroDefined(int32_t number) const = 0;
    virtual bool FontLoaded(std::string_view fontId) const = 0;
    // The downloaded font's ID, or "" when raw PCL is off.
    virtual std::string DownloadFont(std::string_view data) = 0;
    virtual void PrintPCLText(
            std::string_view fontId,
            std::string_view initString,
            const TRect& rect,
            std::string_view text) = 0;
};

// The process-wide printer, created on first use by the installed accessor.
using TrwPrinterAccessor = IrwPrinter& (*)();
void SetPrinterAccessor(TrwPrinterAccessor accessor);
// The process-wide printer; nullptr when no accessor is installed (no print library linked).
IrwPrinter* PrinterOfPages();

// Image PCL data made fit to be a printer macro: the part before the first ESC & k 0 G, a
// leading printer reset and a trailing form feed go, and so does the first of each of the page
// size and copies commands ESC & l 1 A, 2 A, 3 A, 26 A and 1 X.
std::string PrepareMacroData(std::string data);

} // namespace dav
