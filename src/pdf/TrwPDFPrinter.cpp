/*
 * Drives the PDF export of a result archive through one TrwPDFPrinterPage, which owns the PDF
 * document. ExportToPDF checks the options, picks a replacing file or a temporary holder as
 * output, applies the options and services to the document, and loads and renders pages 1 to count
 * in one-pass mode. A failure during the pages is held while EndDoc finishes what was written,
 * then raised after the busy hooks end and a finished file has been committed.
 */
#include "pdf/TrwPDFPrinter.h"

#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/model/Archive.h"
#include "pdf/TEMWParser.h"
#include "pdf/TPDFFontEngineSource.h"
#include "pdf/TrwPDFPrinterPage.h"

#include <exception>
#include <memory>
#include <optional>

namespace dav {

namespace {

void ApplyOptions(TPDFDocument& document, const TrwPDFInfoRec& options)
{
    // Empty texts keep the defaults the page's constructor put into the document info.
    TPDFDocInfo& info = document.DocumentInfo();
    if (!options.Author.empty()) {
        info.Author = options.Author;
    }
    if (!options.Creator.empty()) {
        info.Creator = options.Creator;
    }
    if (!options.Subject.empty()) {
        info.Subject = options.Subject;
    }
    if (!options.Title.empty()) {
        info.Title = options.Title;
    }
    document.SetCompression(
            options.Compression ? TCompressionType::ctFlate : TCompressionType::ctNone);
    const bool protect = ProtectsFile(options);
    document.SetProtectionEnabled(protect);
    // An unprotected document always gets permissions 0, whatever options holds.
    document.SetProtectionOptions(protect ? options.ProtectionOptions : 0);
    if (protect) {
        document.SetOwnerPassword(options.OwnerPassword);
        document.SetUserPassword(options.UserPassword);
        document.SetProtectionKeyLength(options.ProtectionKeyLength);
    }
    document.SetSignature(options.SigningKey, options.Signature);
}

} // namespace

TPDFMetafileServices ExportMetafileServices()
{
    return EmfTranslatorServices();
}

void ExportToPDF(
        TStream& archive,
        const TrwPrintMarks* marks,
        const TrwPDFInfoRec* options,
        TComPtr<ICvDualStream>& result,
        const std::string& fileName,
        const TrwPDFExportServices& services)
{
    RegisterResultModelClasses();
    // Keeps the archive's position from here on, through every exit, thrown ones included.
    const TPositionKeeper keeper(archive);
    // Options that cannot serve fail before any file is made.
    if (options != nullptr) {
        CheckExportOptions(*options);
    }

    // A named file grows beside its target; a temporary file is the holder's from the start.
    std::unique_ptr<TReplacingFile> target;
    TStream* output = nullptr;
    if (!fileName.empty()) {
        target = std::make_unique<TReplacingFile>(fileName);
        output = &target->Stream();
    } else {
        result = TCvDualStreamHolder::Create(false);
        output = &result->GetStream();
    }

    std::optional<TPDFFontEngineSource> installedFonts; // outlives the document using it
    TrwPDFPrinterPage page(nullptr, services.Clock);
    TPDFDocument& document = page.Document();
    if (services.Fonts != nullptr) {
        document.SetFontSource(services.Fonts);
    } else {
        // The installed fonts are built only when no font source is given.
        document.SetFontSource(&installedFonts.emplace());
    }
    document.SetMetafileServices(
            services.Metafile.CreateMetafile ? services.Metafile : ExportMetafileServices());
    if (options != nullptr) {
        ApplyOptions(document, *options);
    }
    // Each page is written as soon as the next one begins, straight into the output.
    document.SetOnePass(true);
    document.SetOutputStream(output);

    page.ReadHeader(archive);
    if (marks != nullptr) {
        // The given marks replace those read from the archive's header.
        TrwPrintMarks& own = page.Header().Marks;
        own.Clear();
        for (size_t i = 0; i < marks->Count(); ++i) {
            own.AddMark().Assign(marks->Mark(i));
        }
    }

    const TrwBusyHooks& busy = services.Busy;
    const int32_t count = page.PageCount();
    if (busy.BeginBusy) {
        busy.BeginBusy("Converting RWA to PDF...", count);
    }
    // Page failures are caught so that the pages done so far are still finished into a document.
    std::exception_ptr failure;
    try {
        for (int32_t n = 1; n <= count; ++n) {
            if (busy.StepBusy) {
                busy.StepBusy(
                        "Current page " + std::to_string(n) + " of " + std::to_string(count), n);
            }
            page.LoadPage(n, archive);
            page.RenderPage();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    bool finished = false;
    // The document becomes active only when the first page is rendered, so an archive without
    // pages never reaches EndDoc.
    if (document.Active()) {
        try {
            document.EndDoc();
            finished = true;
        } catch (...) {
            // The first failure is the cause; an abandoned document is its consequence.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (busy.EndBusy) {
        busy.EndBusy();
    }

    if (target) {
        if (finished) {
            // The finished file is put in place, then reopened read-write with its position at the
            // end.
            target->Commit();
            result = new TCvDualStreamHolder(
                    std::make_unique<TCvFileStream>(fileName, fmOpenReadWrite));
            result->SetPosition(result->GetSize());
        } else if (!failure) {
            // No pages: no document, and an empty holder rather than an empty file.
            result = TCvDualStreamHolder::Create(false);
        }
    }
    // Raised only after the busy hooks ended and a finished file was committed into result.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace dav
