// Opening, saving and exporting results, and the Security action of the preview frame.

#include "QvClasses/BusyIndicator.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/HandleStream.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/legacy/LegacyConversion.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/security/Envelope.h"
#include "RWEngine/security/TempStream.h"
#include "pdf/TrwPDFPrinter.h"
#include "platform/settings/RegistrySettings.h"
#include "preview/Dialogs.h"
#include "preview/SecurityDialogs.h"
#include "preview/TdaVivezevPage.h"
#include "preview/TrwOneRepPreview.h"
#include "preview/TrwTextView.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace dav {

namespace {

// Filters are written as description|pattern pairs joined by '|'. FilterPairs splits them and
// NameFilters turns them into the dialog's form.
const QString kOpenFilter = QStringLiteral(
        "DaruraVuvedi Results (*.rwa)|*.rwa|Text Files (*.txt)|*.txt|XML Files(*.xml)|*.xml");
// Order matters here: actSaveExecute picks index 1 for a result file and index 2 for a text file.
const QString kTextSaveFilter =
        QStringLiteral("DaruraVuvedi Result File (*.rwa)|*.rwa|Text File (*.txt)|*.txt");
const QString kXmlSaveFilter = QStringLiteral("XML File (*.xml)|*.xml");
const QString kPageSaveFilter =
        QStringLiteral("DaruraVuvedi Result File (*.rwa)|*.rwa|PDF File (*.pdf)|*.pdf");

// One description and its pattern. The pattern, as in "*.txt", also gives the extension a save
// gets.
struct TFilterPair
{
    QString Description;
    QString Pattern;
};

// "description|pattern|description|pattern..."
std::vector<TFilterPair> FilterPairs(const QString& filter)
{
    // Parts are taken two at a time, so a trailing description with no pattern is dropped. An
    // empty filter gives one empty part and so no pair.
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<TFilterPair> pairs;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        pairs.push_back({parts[i], parts[i + 1]});
    }
    return pairs;
}

// The dialog's name filters: the description, with the pattern added when it does not end in it.
QStringList NameFilters(const QString& filter)
{
    QStringList filters;
    for (const TFilterPair& pair : FilterPairs(filter)) {
        // "XML Files(*.xml)" already ends in "(*.xml)" and is used as it stands. A bare "Text
        // Files" with "*.txt" would become "Text Files (*.txt)".
        const QString suffix = QLatin1Char('(') + pair.Pattern + QLatin1Char(')');
        filters
                << (pair.Description.endsWith(suffix) ? pair.Description
                                                      : pair.Description + QStringLiteral(" (")
                                                                + pair.Pattern + QLatin1Char(')'));
    }
    return filters;
}

// The extension of a file name's last part, with its dot ("" when there is none).
QString Extension(const QString& name)
{
    // Only '/' separates parts. So "dir.v/file" gives "", and "a/b.tar.gz" gives ".gz".
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? name.mid(dot) : QString();
}

std::string FileSystemName(const QString& name)
{
    // Converts to the local file-system encoding and back with DisplayName. Names kept as
    // std::string and names shown in dialogs therefore refer to the same file.
    return QFile::encodeName(name).toStdString();
}

QString DisplayName(const std::string& name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// A file replaced by a save keeps its permissions (a private file stays private).
void KeepPermissions(const std::string& name, TReplacingFile& replacement)
{
    // Zero-initialised, so nothing is read from it unless stat succeeds.
    struct stat info
    {};

    // Permissions are copied only when the replacement writes through a handle, and only from an
    // existing regular file. For a new name, stat fails and the new file keeps its default mode.
    // The mask 07777 keeps the permission bits and the set-user, set-group and sticky bits, and
    // drops the file type.
    auto* handle = dynamic_cast<THandleStream*>(&replacement.Stream());
    if (handle != nullptr && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        ::fchmod(handle->Handle(), info.st_mode & 07777);
    }
}

// Reads another stream and reports the position to the busy indicator, so that long reads show
// progress and can be cancelled (a cancel raises EAbort from Read).
class TProgressStream final : public TStream
{
public:
    // The inner stream stays owned by the caller and must outlive this wrapper.
    TProgressStream(TStream& inner, std::string message)
        : m_inner(inner)
        , m_message(std::move(message))
    {}

    int64_t Read(void* buffer, int64_t count) override
    {
        // m_read counts bytes read, while the step shown is the inner position in whole MiB, the
        // unit of the busy count in ReadResultFile. With reads of 600 KiB, the first report comes
        // at 1200 KiB (step 1) and the next at 2400 KiB (step 2).
        const int64_t n = m_inner.Read(buffer, count);
        m_read += n;
        if (m_read - m_reported >= kStepBytes) {
            m_reported = m_read;
            StepBusy(m_message, m_inner.GetPosition() / kStepBytes);
        }
        return n;
    }

    // Writes and seeks pass straight through and add nothing to the progress count.
    int64_t Write(const void* buffer, int64_t count) override
    {
        return m_inner.Write(buffer, count);
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        return m_inner.Seek(offset, origin);
    }

    int64_t GetSize() override { return m_inner.GetSize(); }

    // One MiB: both the reporting interval and the unit of every busy count built from a size.
    static constexpr int64_t kStepBytes = 1 << 20;

private:
    TStream& m_inner;
    std::string m_message;
    int64_t m_read = 0;
    int64_t m_reported = 0;
};

} // namespace

// --- Opening ------------------------------------------------------------------------------------

void TrwOneRepPreview::actOpenExecute()
{
    CloseDialogs();
    QFileDialog dialog(DialogParent(), QStringLiteral("Open Darura Vuvedi result file"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFilters(kOpenFilter));
    dialog.setDefaultSuffix(QStringLiteral("rwa"));
    // The current file is preselected, so the dialog starts in its folder.
    if (!m_fileName.empty()) {
        dialog.selectFile(DisplayName(m_fileName));
    }
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // FileOpened is emitted only when a file is really shown, not after a cancel or an error.
    if (OpenByUser(FileSystemName(dialog.selectedFiles().front()))) {
        emit FileOpened();
    }
}

// Works in two stages. First the file is read and checked while the old result is still shown, so
// a bad file or a cancel leaves it in view. Only then are the report list, results and current
// result dropped and the new file shown; a failure there leaves the frame empty. A cancel (EAbort)
// is never reported as an error.
bool TrwOneRepPreview::OpenByUser(const std::string& name)
{
    // Pending changes are offered for saving while the old result still exists to be saved.
    AskToSaveChanges();
    std::optional<TOpenedFile> file;
    try {
        file = ReadResultFile(name);
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        // The shown result stays as it was.
        ShowMessageDlg(OpenErrorText(name, e), TMessageKind::mkError, TMessageButtons::mbOK);
        return false;
    }
    // nullopt means the conversion of an old file was declined, cancelled, or failed and was
    // already reported.
    if (!file) {
        return false;
    }
    m_reportList->clear();
    m_results.Items.clear();
    CloseResult();
    try {
        UpdateReportPanel();
        ShowFile(name, std::move(*file));
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        ShowMessageDlg(OpenErrorText(name, e), TMessageKind::mkError, TMessageButtons::mbOK);
        return false;
    }
    // True only when showing left a stream to read from.
    return m_stream != nullptr;
}

QString TrwOneRepPreview::OpenErrorText(const std::string& name, const std::exception& error)
{
    // The exception text is converted from the ANSI code page to UTF-8.
    const QString message = QString::fromStdString(AnsiToUtf8(error.what()));
    const QString file = DisplayName(name);
    // An open error names the file itself.
    if (message.contains(file)) {
        return message;
    }
    // "\r" is the line break used in this frame's messages. For example, "Access denied" for
    // /tmp/a.rwa becomes "Access denied\rFile: /tmp/a.rwa".
    return message + QStringLiteral("\rFile: ") + file;
}

// Unlike OpenByUser, this neither asks to save changes nor catches errors, so failures reach the
// caller. An empty name means no file and disables the actions.
void TrwOneRepPreview::OpenFile(const std::string& name)
{
    if (name.empty()) {
        m_fileName.clear();
        SetActionsEnabled(false);
        return;
    }
    UpdateReportPanel();
    std::optional<TOpenedFile> file = ReadResultFile(name);
    // nullopt (old format not converted) leaves the frame as it is.
    if (file) {
        ShowFile(name, std::move(*file));
    }
}

// Takes ownership of the opened stream. Both security records start equal, so the file's own
// security counts as unchanged.
void TrwOneRepPreview::ShowFile(const std::string& name, TOpenedFile file)
{
    m_fileStream = std::move(file.Stream);
    m_fileName = name;
    m_security = file.Security;
    m_savedSecurity = file.Security;
    update();
    try {
        ShowStream(*m_fileStream);
        SaveFileName = DisplayName(name);
    } catch (...) {
        FreeFileStream();
        m_fileName.clear();
        m_security = TrwRWASecurityRec{};
        m_savedSecurity = TrwRWASecurityRec{};
        throw;
    }
}

// Opens the file and converts an old-format archive in place if the user agrees. It then opens a
// secured envelope with a password and, for an archive, reads its header as a check. Returns
// nullopt when conversion is declined, cancelled or failed. Throws ErwException("Access denied")
// for a missing password or a failed envelope, and EAbort on cancel.
std::optional<TrwOneRepPreview::TOpenedFile> TrwOneRepPreview::ReadResultFile(
        const std::string& name)
{
    TOpenedFile file;
    file.Stream = OpenFileForReading(name);
    // Old-format detection runs only when ConvertOldFormat is set; otherwise the file goes on as
    // read.
    if (ConvertOldFormat && LooksLikeLegacyArchive(*file.Stream)) {
        // The reading stream is dropped before the file is converted under its own name, and
        // reopened after the conversion.
        file.Stream.reset();
        if (ShowMessageDlg(
                    QStringLiteral("Selected DA vivezev file is in old format!\rDo you want to "
                                   "convert it into new preview format?"),
                    TMessageKind::mkConfirmation,
                    TMessageButtons::mbYesNo)
            != TModalResult::mrYes) {
            return std::nullopt;
        }
        update();
        try {
            const std::string message = "Converting the old format...";
            // The scope starts with no count because the page count is known only from the first
            // callback.
            TBusyScope busy(message, 0);
            bool counted = false;
            // Written beside the file and renamed into place only when complete, so a failure
            // or a cancel leaves the file as it was.
            ConvertLegacyArchiveFile(name, {}, [&](int32_t page, int32_t pages) {
                if (!counted) {
                    // The page count is known now: busy again, with progress.
                    counted = true;
                    EndBusy();
                    BeginBusy(message, pages);
                }
                // Each callback steps to its page, e.g. "Converting page 3 of 10" at step 3.
                StepBusy(
                        "Converting page " + std::to_string(page) + " of " + std::to_string(pages),
                        page);
            });
        } catch (const EAbort&) {
            return std::nullopt;
        } catch (const std::exception& e) {
            ShowMessageDlg(
                    QStringLiteral("Cannot to convert DA vivezev file!\r")
                            + QString::fromStdString(AnsiToUtf8(e.what())),
                    TMessageKind::mkError,
                    TMessageButtons::mbOK);
            return std::nullopt;
        }
        file.Stream = OpenFileForReading(name);
    }

    // A zero flag byte means a plain stream, and any bit set means an envelope. Only rwefEncrypted
    // needs a password, so an envelope without it opens with an empty one.
    const uint8_t flags = EnvelopeFlags(*file.Stream);
    if (flags != 0) {
        std::string password;
        if ((flags & rwefEncrypted) != 0) {
            password = AskPassword(
                    QStringLiteral("Access password"), QStringLiteral("Please input password"));
            // An empty password is refused before any opening is tried.
            if (password.empty()) {
                throw ErwException("Access denied");
            }
        }
        try {
            const int64_t size = file.Stream->GetSize();
            // The busy count is the file size in MiB, the unit the progress stream reports in.
            TBusyScope busy("Opening the secured file...", size / TProgressStream::kStepBytes);
            TProgressStream source(*file.Stream, "Opening the secured file...");
            file.Stream = OpenEnvelopeToStream(source, password, file.Security);
        } catch (const EAbort&) {
            // A cancel passes through unchanged. Any other failure becomes the same "Access
            // denied", whatever its cause.
            throw;
        } catch (const std::exception&) {
            throw ErwException("Access denied");
        }
    }
    // Only archives are probed; text and XML files go on unchecked.
    if (LooksLikeRwa(*file.Stream)) {
        // A damaged archive fails now, while the shown result is still there.
        RegisterResultModelClasses();
        TrwVirtualPage probe;
        probe.ReadHeader(*file.Stream);
    }
    return file;
}

void TrwOneRepPreview::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // A drag is accepted only while opening is enabled and the first URL is a local file. Later
    // URLs are ignored.
    if (actOpen->isEnabled() && mime->hasUrls() && !mime->urls().isEmpty()
        && mime->urls().front().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TrwOneRepPreview::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Checked again on drop, since opening may have been disabled after the drag entered.
    if (!actOpen->isEnabled() || urls.isEmpty() || !urls.front().isLocalFile()) {
        return;
    }
    event->acceptProposedAction();
    CloseDialogs();
    if (OpenByUser(FileSystemName(urls.front().toLocalFile()))) {
        emit FileOpened();
    }
}

// --- Saving -------------------------------------------------------------------------------------

void TrwOneRepPreview::AdjustSaveExtension()
{
    // Gives SaveFileName the extension of the selected save filter; SaveFilterIndex is 1-based.
    // With kTextSaveFilter, index 2 and "/r/a.rwa", "*.txt" gives ".txt", the old ".rwa" is cut,
    // and the result is "/r/a.txt". A name without an extension just gets ".txt" appended.
    if (SaveFileName.isEmpty()) {
        return;
    }
    const std::vector<TFilterPair> pairs = FilterPairs(SaveFilter);
    if (SaveFilterIndex < 1 || static_cast<size_t>(SaveFilterIndex) > pairs.size()) {
        return;
    }
    const QString extension = pairs[static_cast<size_t>(SaveFilterIndex) - 1].Pattern.mid(1);
    const QString current = Extension(SaveFileName);
    SaveFileName = SaveFileName.left(SaveFileName.size() - current.size()) + extension;
}

bool TrwOneRepPreview::RunSaveDialog()
{
    QFileDialog dialog(DialogParent(), QStringLiteral("Save Darura Vuvedi result file"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog itself does not ask before an existing file is overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(SaveFilter);
    dialog.setNameFilters(filters);
    // SaveFilterIndex is 1-based while the list is 0-based.
    if (SaveFilterIndex >= 1 && SaveFilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[SaveFilterIndex - 1]);
    }
    if (!SaveFileName.isEmpty()) {
        dialog.selectFile(SaveFileName);
    }
    if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    SaveFileName = dialog.selectedFiles().front();
    // A found filter's 1-based position becomes SaveFilterIndex. The name is then forced to that
    // filter's extension, whatever the user typed.
    const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
    if (index >= 0) {
        SaveFilterIndex = static_cast<int>(index) + 1;
    }
    AdjustSaveExtension();
    return true;
}

// Each view has its own filters: text offers .rwa or .txt, XML only .xml, and pages .rwa or .pdf.
// Only the text view weighs the file's security against the chosen format.
void TrwOneRepPreview::actSaveExecute()
{
    CloseDialogs();
    if (m_stream == nullptr) {
        return;
    }
    switch (CurrentView()) {
    case rwRRTASCII: {
        SaveFilter = kTextSaveFilter;
        // A secured result is proposed as .rwa (index 1) and an unsecured one as .txt (index 2).
        SaveFilterIndex = m_security.Level == TrwRWASecurityRec::kUnsecured ? 2 : 1;
        AdjustSaveExtension();
        if (!RunSaveDialog()) {
            return;
        }
        const std::string name = FileSystemName(SaveFileName);
        // Compared without case, so ".RWA" also counts as an archive.
        const bool archive =
                Extension(SaveFileName).compare(QLatin1String(".rwa"), Qt::CaseInsensitive) == 0;
        // A default record. For an unsecured archive it becomes full access with compression only;
        // for a secured result saved as text it stays as constructed.
        TrwRWASecurityRec temporary;
        bool asIs = true;
        // Two cases change the form, and the user must agree first: an unsecured result saved as
        // .rwa gets a compressed envelope, and a secured one saved as text is written with the
        // default record. Other combinations save as they are.
        if (m_security.Level == TrwRWASecurityRec::kUnsecured && archive) {
            if (ShowMessageDlg(
                        QStringLiteral("File doesn't have security set up. Only compression will "
                                       "be applyed.\rContinue?"),
                        TMessageKind::mkConfirmation,
                        TMessageButtons::mbYesNo)
                != TModalResult::mrYes) {
                return;
            }
            temporary.Level = TrwRWASecurityRec::kFullAccess;
            temporary.Compressed = true;
            asIs = false;
        } else if (m_security.Level != TrwRWASecurityRec::kUnsecured && !archive) {
            if (ShowMessageDlg(
                        QStringLiteral("Text files are unsecure, but this file is stored in secure "
                                       "RWA format.\rDo you want to save this secured RWA file as "
                                       "a raw text(ASCII) file?"),
                        TMessageKind::mkConfirmation,
                        TMessageButtons::mbYesNo)
                != TModalResult::mrYes) {
                return;
            }
            asIs = false;
        }
        // An as-is save goes through SaveToFile, which makes the saved file the one the frame
        // reads.
        if (asIs) {
            SaveToFile(name);
            return;
        }
        // A copy in another form: the shown result and its file stay what they are.
        WriteResultFile(name, temporary);
        return;
    }
    // The XML and page views preselect their first filter.
    case rwRRTXML:
        SaveFilter = kXmlSaveFilter;
        SaveFilterIndex = 1;
        break;
    default:
        SaveFilter = kPageSaveFilter;
        SaveFilterIndex = 1;
        break;
    }
    AdjustSaveExtension();
    if (RunSaveDialog()) {
        SaveToFile(FileSystemName(SaveFileName));
    }
}

// A .pdf name is exported; any other name is written as a result file with the current security.
void TrwOneRepPreview::SaveToFile(const std::string& name)
{
    if (m_stream == nullptr) {
        return;
    }
    if (Extension(DisplayName(name)).compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
        // A result that may not be printed may not be exported either.
        if (m_printAllowed) {
            // Without print permission, nothing is written and no message is shown.
            ExportPdf(name);
        }
        return;
    }
    std::unique_ptr<TStream> plain = WriteResultFile(name, m_security);
    // Only a frame that shows a file switches over to the saved one.
    if (m_fileStream && !m_fileName.empty()) {
        TakeSavedFile(name, std::move(plain));
    }
    // Only a save that succeeded makes the changes saved: after a failure closing still asks.
    m_securityChanged = false;
}

// Copies the shown stream from its start to name: in an envelope when security is set, else plain.
// Changed page marks are written into the copy's header, so the shown stream stays as it is.
// Returns the plain copy for an enveloped save and null otherwise.
std::unique_ptr<TStream> TrwOneRepPreview::WriteResultFile(
        const std::string& name, const TrwRWASecurityRec& security)
{
    TStream& stream = *m_stream;
    const TPositionKeeper keeper(stream);
    // A header rewrite is needed only for an archive whose page marks differ from those stored.
    const bool rewrite = LooksLikeRwa(stream) && m_page != nullptr && m_page->MarksDiffer();
    // Every save writes a new file beside the target that replaces it only when complete, so
    // the file being shown (or any other) is never left truncated.
    TReplacingFile target(name);
    // An existing file's permissions carry over before anything is written.
    KeepPermissions(name, target);
    std::unique_ptr<TStream> plain;
    if (security.Level != TrwRWASecurityRec::kUnsecured) {
        // A temporary plain copy is used because the header must be rewritten before the envelope
        // is made. SetSize makes it exactly the source's length.
        plain = NewTempStream();
        plain->CopyFrom(stream, 0);
        plain->SetSize(stream.GetSize());
        if (rewrite) {
            RewriteHeader(*plain, m_page->Header());
        }
        // Rewound so the envelope reads the whole copy.
        plain->SetPosition(0);
        WriteEnvelope(
                *plain,
                target.Stream(),
                security.PreviewPassword,
                security.Compressed,
                security.FullPassword);
    } else {
        target.Stream().CopyFrom(stream, 0);
        if (rewrite) {
            RewriteHeader(target.Stream(), m_page->Header());
        }
    }
    target.Commit();
    // TakeSavedFile keeps reading this plain copy instead of the envelope on disk.
    return plain;
}

// Call only after a successful WriteResultFile.
void TrwOneRepPreview::TakeSavedFile(const std::string& name, std::unique_ptr<TStream> plain)
{
    // The old file may have been replaced by the new one: from now on the frame reads what was
    // saved (for an envelope, the plain copy it was made of).
    std::unique_ptr<TStream> saved = plain ? std::move(plain) : OpenFileForReading(name);
    // The pointer is taken before the move. The object itself stays where it is under
    // m_fileStream, so m_stream stays valid.
    m_stream = saved.get();
    m_fileStream = std::move(saved);
    // Saved security and page marks now match the file on disk.
    m_savedSecurity = m_security;
    if (m_page != nullptr) {
        m_page->MarksSaved();
    }
    // FileNameChanged is emitted only when the save went to another file.
    if (m_fileName != name) {
        m_fileName = name;
        SaveFileName = DisplayName(name);
        emit FileNameChanged();
    }
}

void TrwOneRepPreview::ExportPdf(const std::string& name)
{
    TStream& stream = *m_stream;
    const TPositionKeeper keeper(stream);
    TrwPDFInfoRec info;
    info.Creator = "DA Vivezev";
    info.Subject = "RW Report";
    // The title is the file name in the ANSI code page.
    info.Title = Utf8ToAnsi(DisplayName(name).toStdString());
    // The PDF writer takes passwords as UTF-8; the setting PdfEncryption picks the cipher.
    info.OwnerPassword = AnsiToUtf8(m_security.FullPassword);
    info.UserPassword = AnsiToUtf8(m_security.PreviewPassword);
    // Only the setting "aes256" chooses a 256-bit key. "rc4", a missing setting or any other value
    // gives 40 bits.
    info.ProtectionKeyLength =
            ReadRegistryString(kSettingsSection, "PdfEncryption", "rc4") == "aes256"
                    ? TPDFKeyLength::kl256
                    : TPDFKeyLength::kl40;
    info.Compression = m_security.Compressed;
    // Equal preview and full passwords allow printing and copying; different ones allow neither.
    // For example, two empty passwords allow both.
    info.ProtectionOptions = m_security.PreviewPassword == m_security.FullPassword
                                     ? TPDFCtiptoOptions(coPrint | coCopyInformation)
                                     : TPDFCtiptoOptions(0);
    TrwPDFExportServices services;
    // The callbacks forward to the global busy indicator, so export progress shows like other long
    // work.
    services.Busy.BeginBusy = [](const std::string& message, int32_t count) {
        BeginBusy(message, count);
    };
    services.Busy.StepBusy = [](const std::string& message, int32_t step) {
        StepBusy(message, step);
    };
    services.Busy.EndBusy = [] {
        EndBusy();
    };
    // Exported into a temporary file first: a failed or cancelled export leaves no partial
    // document under the name, and an older file of that name as it was.
    TComPtr<ICvDualStream> pdf;
    // The marks of the shown page, if any, go into the export.
    ExportToPDF(
            stream,
            m_page != nullptr ? &m_page->Header().Marks : nullptr,
            &info,
            pdf,
            {},
            services);
    // When no stream comes back, nothing is written and an existing file keeps its content.
    if (pdf) {
        TReplacingFile target(name);
        KeepPermissions(name, target);
        target.Stream().CopyFrom(pdf->GetStream(), 0);
        target.Commit();
    }
}

// --- Security -----------------------------------------------------------------------------------

void TrwOneRepPreview::actSecurityExecute()
{
    CloseDialogs();
    // The dialog edits copies, so cancelling it changes nothing.
    std::string preview = m_security.PreviewPassword;
    std::string full = m_security.FullPassword;
    bool compressed = m_security.Compressed;
    if (!EditSecurity(preview, full, compressed)) {
        return;
    }
    m_security.PreviewPassword = preview;
    m_security.FullPassword = full;
    m_security.Compressed = compressed;
    // Any password or compression gives kFullAccess; compression alone with both passwords empty
    // does too. All cleared gives kUnsecured.
    m_security.Level = !preview.empty() || !full.empty() || compressed
                               ? TrwRWASecurityRec::kFullAccess
                               : TrwRWASecurityRec::kUnsecured;
    // Marks an unsaved change, while m_savedSecurity keeps the values of the file until a save.
    m_securityChanged = true;
}

} // namespace dav
