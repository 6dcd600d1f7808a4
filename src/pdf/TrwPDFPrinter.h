#pragma once

// The export of a report result archive to PDF: every page is loaded and painted by the same
// print-object drawing as the preview, onto the metafile canvas of a PDF page, and written out as
// soon as it is finished, so memory stays flat however many pages the archive has.
//
// A failure while reading or painting a page still finishes the document with the pages done so
// far, and is then raised. Named output files are written beside the target and put in its place
// only when a document was finished, so an export that fails before its first page leaves an
// existing file untouched and no new one.

#include "QvClasses/DualStream.h"
#include "pdf/IPDFMetafile.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFSecurity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dav {

class IPDFFontSource;
class TStream;
class TrwPrintMarks;

// The export options a caller may give; empty strings leave the document's defaults. The texts
// are in the result model's code page; passwords and signature texts are UTF-8.
struct TrwPDFInfoRec
{
    std::string Author;
    std::string Creator;
    std::string Subject;
    std::string Title;
    bool Compression = false;
    TPDFCtiptoOptions ProtectionOptions = 0;
    std::string OwnerPassword;
    std::string UserPassword;
    // The cipher of a protected file: kl40 (40-bit RC4), kl128 (128-bit RC4) or kl256
    // (AES-256).
    TPDFKeyLength ProtectionKeyLength = TPDFKeyLength::kl40;
    // With a key the document is signed (PAdES B-B over the whole file).
    std::shared_ptr<const TPDFSigningKey> SigningKey;
    TPDFSignatureInfo Signature;
};

// Whether the options protect the file: a permission or a password given.
inline bool ProtectsFile(const TrwPDFInfoRec& options)
{
    return options.ProtectionOptions != 0 || !options.OwnerPassword.empty()
           || !options.UserPassword.empty();
}

// Raises what the export would raise for the options before it writes anything: a password the
// cipher cannot encode (naming the character), a signing key that is not valid now.
void CheckExportOptions(const TrwPDFInfoRec& options);

// Progress of a long export: BeginBusy("Converting RWA to PDF...", page count), then
// StepBusy("Current page n of count", n) before each page, EndBusy at the end (also after a
// failure). Any hook may be left empty.
struct TrwBusyHooks
{
    std::function<void(const std::string& message, int32_t count)> BeginBusy;
    std::function<void(const std::string& message, int32_t step)> StepBusy;
    std::function<void()> EndBusy;
};

// What the export draws and measures with. Empty members take the program's own: the metafile
// canvas and translator of the PDF writer, the installed fonts, the system clock.
struct TrwPDFExportServices
{
    TPDFMetafileServices Metafile;
    IPDFFontSource* Fonts = nullptr;
    TPDFClock Clock;
    TrwBusyHooks Busy;
};

// The metafile canvas of exported pages and the translator that turns it into page content.
TPDFMetafileServices ExportMetafileServices();

// Exports the archive (read from wherever it is positioned; its position is kept) to PDF. marks,
// when given, are drawn instead of the archive's own marks. result receives the holder of the
// finished PDF: over fileName when one is given, else a self-deleting temporary file. An archive
// without pages gives an empty holder and writes no file. Errors of the archive, of the page
// drawing and of the PDF writer are raised after the pages rendered so far were finished into a
// document (result then holds it).
void ExportToPDF(
        TStream& archive,
        const TrwPrintMarks* marks,
        const TrwPDFInfoRec* options,
        TComPtr<ICvDualStream>& result,
        const std::string& fileName,
        const TrwPDFExportServices& services = {});

} // namespace dav
