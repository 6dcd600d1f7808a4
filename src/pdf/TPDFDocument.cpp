/*
 * Writes a PDF file front to back through one counted, buffered output path. BeginObject records
 * the current byte offset under each object's number, and WriteRaw counts bytes and gathers them
 * into 64 KiB blocks for Emit, which passes them to the sink and, when signing, to the running
 * SHA-256 digest in the same order. BeginDoc checks protection and the signing key, resets
 * per-document state, opens the sink and writes the header and first page. EndDoc has WriteOut
 * write the remaining objects, the cross-reference table and the trailer, then flushes and
 * commits. Any failure goes to Abort, which drops the uncommitted temporary file.
 */
#include "pdf/TPDFDocument.h"

#include "QvClasses/CodePage.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "pdf/MD5.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/PDFTextString.h"
#include "pdf/SHA2.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFFonts.h"
#include "pdf/TPDFImages.h"
#include "pdf/TPDFPage.h"
#include "pdf/TPDFSigningKey.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dav {

namespace {

// Message of GuardActive and of WriteRaw with no sink, that is, outside BeginDoc … EndDoc.
constexpr const char* kNotActivated = "Generation PDF file not activated";
// Message of GuardInactive: settings that shape the file are refused once BeginDoc has run.
constexpr const char* kInProgress = "Generation PDF file in progress";

// Bytes gathered before they go to the output in one write.
constexpr size_t kOutputBlock = 64 * 1024;

// Opens a file with the desktop's default application, without a shell: the file name is one
// argument, never parsed. Failures are ignored.
void OpenWithDesktop(const std::string& fileName)
{
    // posix_spawnp takes argv as non-const char pointers, so the program name and file name are
    // copied into strings whose buffers can be passed.
    std::string program = "xdg-open";
    std::string argument = fileName;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        // Reap it in the background so that it leaves no zombie.
        std::thread([pid] {
            // The thread captures the pid by value, so it outlives this function's frame; the exit
            // status is discarded.
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
}

// Pads to at least two digits: 7 gives "07", while 123 stays "123" because nothing is cut.
std::string TwoDigits(int value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Left-pads with zeros to width and never truncates: (5, 3) gives "005", and (12345, 4) stays
// "12345".
std::string Digits(int64_t value, size_t width)
{
    std::string text = std::to_string(value);
    while (text.size() < width) {
        text.insert(text.begin(), '0');
    }
    return text;
}

// "ddd dd-mm-yyyy hh:nn:ss.zzz"
std::string FileIdTime(const TPDFDateTime& t)
{
    // Only feeds the file identifier, so it needs to be stable for a given clock value, not
    // localized.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Day of the week by Sakamoto's method.
    static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year, which the offsets table assumes.
    int y = t.Year - (t.Month < 3 ? 1 : 0);
    // A month outside 1..12 falls back to January's offset, so the table is never indexed out of
    // range.
    const int month = t.Month >= 1 && t.Month <= 12 ? t.Month : 1;
    // The "% 7 + 7) % 7" keeps the index in 0..6 even when the sum is negative, as for a negative
    // year.
    const int dow = ((y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + t.Day) % 7 + 7) % 7;
    return std::string(days[dow]) + " " + TwoDigits(t.Day) + "-" + TwoDigits(t.Month) + "-"
           + Digits(t.Year, 4) + " " + TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":"
           + TwoDigits(t.Second) + "." + Digits(t.Millisecond, 3);
}

// An indirect reference with generation 0, the only generation this writer produces: 5 gives "5 0
// R".
std::string Ref(int number)
{
    return IntToPDF(number) + " 0 R";
}

} // namespace

TPDFDateTime SystemClockNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Splits the seconds into local calendar fields; the reentrant form leaves no shared static tm
    // behind.
    localtime_r(&seconds, &local);
    TPDFDateTime t;
    t.Year = local.tm_year + 1900;
    t.Month = local.tm_mon + 1;
    t.Day = local.tm_mday;
    t.Hour = local.tm_hour;
    t.Minute = local.tm_min;
    t.Second = local.tm_sec;
    // The milliseconds come from the same time point as the seconds, as the remainder of the epoch
    // count, so they are 0..999.
    t.Millisecond = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
            % 1000);
    return t;
}

std::string PDFDateString(const TPDFDateTime& t)
{
    // No separators and no time zone; the year is at least four digits and every other field at
    // least two.
    return "D:" + Digits(t.Year, 4) + TwoDigits(t.Month) + TwoDigits(t.Day) + TwoDigits(t.Hour)
           + TwoDigits(t.Minute) + TwoDigits(t.Second);
}

// An empty clock falls back to the system clock, so m_clock is always callable.
TPDFDocument::TPDFDocument(TPDFClock clock)
    : m_clock(clock ? std::move(clock) : TPDFClock(&SystemClockNow))
    , m_pages(std::make_unique<TPDFPages>(false))
    , m_formPages(std::make_unique<TPDFPages>(true))
    , m_fonts(std::make_unique<TPDFFonts>(*this))
    , m_images(std::make_unique<TPDFImages>(this))
    , m_actions(std::make_unique<TPDFActions>())
    , m_outlines(std::make_unique<TPDFOutlines>())
{
    m_launcher = &OpenWithDesktop;
    // The creation date is taken once, here; neither BeginDoc nor Reset updates it, so later
    // documents from the same object keep it unless the caller sets it.
    m_info.CreationDate = m_clock();
}

TPDFDocument::~TPDFDocument()
{
    // An unfinished document leaves no file behind.
    if (m_active) {
        // Abort can throw, and a destructor must not let an exception escape.
        try {
            Abort();
        } catch (...) {
        }
    }
}

void TPDFDocument::GuardInactive() const
{
    if (m_active) {
        throw TPDFException(kInProgress);
    }
}

void TPDFDocument::GuardActive() const
{
    if (!m_active) {
        throw TPDFException(kNotActivated);
    }
}

void TPDFDocument::SetFileName(const std::string& value)
{
    GuardInactive();
    m_fileName = value;
}

void TPDFDocument::SetDocumentInfo(const TPDFDocInfo& value)
{
    // Producer and ObjectNumber are left as they are; this is not guarded, so it may change the
    // info while a document is being written.
    m_info.Creator = value.Creator;
    m_info.CreationDate = value.CreationDate;
    m_info.Author = value.Author;
    m_info.Title = value.Title;
    m_info.Subject = value.Subject;
    m_info.Keywords = value.Keywords;
}

void TPDFDocument::SetProtectionEnabled(bool value)
{
    GuardInactive();
    m_protectionEnabled = value;
}

void TPDFDocument::SetProtectionOptions(TPDFCtiptoOptions value)
{
    GuardInactive();
    m_protectionOptions = value;
}

void TPDFDocument::SetOwnerPassword(const std::string& value)
{
    GuardInactive();
    m_ownerPassword = value;
}

void TPDFDocument::SetUserPassword(const std::string& value)
{
    GuardInactive();
    m_userPassword = value;
}

void TPDFDocument::SetProtectionKeyLength(TPDFKeyLength value)
{
    // Setting the current value returns before the active check, so repeating it during a document
    // is harmless.
    if (value == m_keyLength) {
        return;
    }
    if (m_active) {
        throw TPDFException("Cannot change this value");
    }
    m_keyLength = value;
    // kl128 only lifts v13 (v14 and v17 already allow it); kl256 forces v17 from any version; kl40
    // leaves the version alone.
    if (value == TPDFKeyLength::kl128 && m_version == TPDFVersion::v13) {
        m_version = TPDFVersion::v14;
    } else if (value == TPDFKeyLength::kl256) {
        m_version = TPDFVersion::v17;
    }
}

void TPDFDocument::SetVersion(TPDFVersion value)
{
    // A key length change here may itself set m_version, but the assignment below always has the
    // last word; while Active a needed key change throws and nothing is changed.
    if (value == TPDFVersion::v13) {
        SetProtectionKeyLength(TPDFKeyLength::kl40);
    } else if (value == TPDFVersion::v14 && m_keyLength == TPDFKeyLength::kl256) {
        SetProtectionKeyLength(TPDFKeyLength::kl128);
    }
    m_version = value;
}

void TPDFDocument::CheckProtection() const
{
    if (m_protectionEnabled) {
        // The encoded results are discarded; each call is made only for the exception it throws on
        // a password it cannot encode.
        static_cast<void>(TPDFSecurity::EncodePassword(m_ownerPassword, m_keyLength));
        static_cast<void>(TPDFSecurity::EncodePassword(m_userPassword, m_keyLength));
    }
}

void TPDFDocument::SetSignature(std::shared_ptr<const TPDFSigningKey> key, TPDFSignatureInfo info)
{
    GuardInactive();
    m_signingKey = std::move(key);
    m_signatureInfo = std::move(info);
}

void TPDFDocument::SetOnePass(bool value)
{
    GuardInactive();
    m_onePass = value;
}

void TPDFDocument::SetOutputStream(TStream* value)
{
    GuardInactive();
    m_outputStream = value;
}

void TPDFDocument::Reset()
{
    // Settings are kept; only what belongs to one document goes: numbers, offsets, collections,
    // buffers, security state and signature state.
    m_objectOffsets.Clear();
    m_writtenPages.Clear();
    m_info.ObjectNumber = 0;
    m_pageTreeNumber = 0;
    m_catalogNumber = 0;
    m_encryptNumber = 0;
    m_outlineRootNumber = 0;
    m_images->Clear();
    m_fonts->Clear();
    m_pages->Clear();
    m_formPages->Clear();
    m_actions->Clear();
    m_outlines->Clear();
    m_currentPage = nullptr;
    m_sink = nullptr;
    // An uncommitted file goes with its temporary; the target stays as it was.
    m_replacing.reset();
    m_buffer.clear();
    // Releases the capacity too, so an idle document does not keep a 64 KiB block or a large held
    // tail.
    m_buffer.shrink_to_fit();
    m_position = 0;
    m_security.Reset();
    m_digest.reset();
    m_signatureFieldNumber = 0;
    m_signatureNumber = 0;
    m_firstPageNumber = 0;
    m_holdingTail = false;
    m_tail.clear();
    m_tail.shrink_to_fit();
}

void TPDFDocument::BeginDoc()
{
    GuardInactive();
    if (m_outputStream == nullptr && m_fileName.empty()) {
        // No stream and no file name means there is nowhere to write; the error reads as a missing
        // file.
        throw EFCreateError(
                Format("Cannot create file \"%s\". %s", {m_fileName, SystemErrorMessage(ENOENT)}));
    }
    // Nothing is written, and nothing replaced, with a password or a key that cannot serve.
    CheckProtection();
    // Checked before Reset and before the temporary file exists, so a rejected key leaves the
    // previous state and the target file untouched.
    if (m_signingKey) {
        m_signingKey->CheckValidNow();
    }
    Reset();
    const TPDFDateTime now = m_clock();
    // The raw MD5 bytes key the security handler; their hex form becomes the trailer's /ID. With
    // an injected clock, equal file names and times give equal identifiers.
    const std::string digest = TMD5::Digest(m_fileName + FileIdTime(now));
    m_fileId = ToHex(digest);
    // Minutes, seconds and milliseconds packed into one number, 0..3,599,999: minute 2, second 3,
    // millisecond 4 gives 4 + 1000 × (3 + 120) = 123004.
    m_randomSeed = static_cast<uint32_t>(now.Millisecond + 1000 * (now.Second + 60 * now.Minute));
    // Computed even without protection; WriteEncryption is the only place here that writes it.
    m_permissionFlags = TPDFSecurity::PermissionFlags(m_protectionOptions, m_keyLength);
    if (m_protectionEnabled) {
        m_security.Prepare(
                m_ownerPassword,
                m_userPassword,
                m_permissionFlags,
                m_keyLength,
                digest,
                m_randomSeed);
    }
    if (m_outputStream != nullptr) {
        m_sink = m_outputStream;
    } else {
        m_replacing = std::make_unique<TReplacingFile>(m_fileName);
        m_sink = &m_replacing->Stream();
    }
    m_buffer.reserve(kOutputBlock);
    if (m_signingKey) {
        // Created before the header is written, so the digest covers the file from its first byte.
        m_digest = std::make_unique<TSHA256>();
    }
    // Signatures of the ETSI.CAdES.detached kind need PDF 1.7 with its ESIC extension.
    const TPDFVersion version = m_signingKey ? TPDFVersion::v17 : m_version;
    WriteLine(
            version == TPDFVersion::v17   ? "%PDF-1.7"
            : version == TPDFVersion::v14 ? "%PDF-1.4"
                                          : "%PDF-1.3");
    // A comment line of bytes above 127 right after the header, which marks the file as binary to
    // transfer tools.
    WriteLine("%\xD2\xE5\xD1\xF2");
    m_active = true;
    m_aborted = false;
    // Reset emptied the offset table, and nothing above allocates a number, so the page tree is
    // always object 1.
    m_pageTreeNumber = NewObjectNumber();
    AddPage();
    if (m_signingKey) {
        PrepareSignature();
    }
}

void TPDFDocument::AddPage()
{
    // The page is created first and then gets its canvas; callers draw on it through CurrentPage
    // or Canvas.
    m_currentPage = &m_pages->Add(*this);
    m_currentPage->CreateCanvas();
}

void TPDFDocument::WriteCurrentPageAndRelease()
{
    m_currentPage->WritePage();
    // Only the page's number is needed from now on (for the page tree); the page, its content
    // and its annotations go, which keeps memory flat over any number of pages.
    m_writtenPages.PushBack(static_cast<uint32_t>(m_currentPage->ObjectNumber()));
    m_currentPage = nullptr;
    // In OnePass mode the page list holds at most the current page, so clearing it drops exactly
    // the page just written.
    m_pages->Clear();
}

void TPDFDocument::NewPage()
{
    GuardActive();
    // The canvas is closed before writing or moving on; without OnePass the page stays in m_pages
    // and WriteOut writes it.
    m_currentPage->CloseCanvas();
    if (m_onePass) {
        WriteCurrentPageAndRelease();
    }
    AddPage();
}

IPDFMetafile* TPDFDocument::Canvas()
{
    // Null before BeginDoc, after EndDoc or Abort, and while WriteCurrentPageAndRelease has no
    // page yet.
    if (m_currentPage == nullptr) {
        return nullptr;
    }
    m_currentPage->SetCanvasTaken(true);
    return m_currentPage->Metafile();
}

int TPDFDocument::AddImage(
        const TPDFImageSource& source,
        int kind,
        TColor transparentColor,
        bool isMask,
        int maskIndex)
{
    GuardActive();
    return m_images->Add(source, kind, transparentColor, isMask, maskIndex);
}

int TPDFDocument::NewObjectNumber()
{
    // Numbers start at 1 and equal the table size after the push; the offset stays 0 until
    // BeginObject records it.
    m_objectOffsets.PushBack(0);
    return static_cast<int>(m_objectOffsets.Size());
}

void TPDFDocument::BeginObject(int& number)
{
    // A field holding 0 or less gets a fresh number written back through the reference; numbers
    // reserved earlier, like the page tree's, keep theirs and get their offset now.
    if (number <= 0) {
        number = NewObjectNumber();
    }
    if (number > static_cast<int>(m_objectOffsets.Size())) {
        throw TPDFException("Out of range");
    }
    // Offsets are 32-bit in the object table (and ten digits in the cross-reference table).
    if (m_position > UINT32_MAX) {
        throw TPDFException("PDF file too large");
    }
    // The offset of the first byte of "n 0 obj", as the cross-reference table requires.
    m_objectOffsets.Set(static_cast<size_t>(number - 1), static_cast<uint32_t>(m_position));
    WriteLine(IntToPDF(number) + " 0 obj");
    // No line end, so the object's first entry follows "<<" on the same line.
    WriteLine("<<", false);
}

void TPDFDocument::WriteRaw(std::string_view bytes)
{
    if (m_sink == nullptr) {
        throw TPDFException(kNotActivated);
    }
    // Counted before any branch, so held tail bytes also advance the position and later offsets
    // stay correct.
    m_position += bytes.size();
    if (m_holdingTail) {
        // Held bytes bypass the buffer and Emit, so they neither reach the sink nor enter the
        // digest until the signature is filled in.
        m_tail.append(bytes);
        return;
    }
    // Example: with 60,000 bytes buffered and 10,000 arriving, 70,000 > 65,536, so the 60,000 are
    // emitted and the 10,000 are buffered; a piece of 65,536 bytes or more goes straight out after
    // the flush.
    if (m_buffer.size() + bytes.size() > kOutputBlock) {
        FlushOutput();
        if (bytes.size() >= kOutputBlock) {
            Emit(bytes.data(), bytes.size());
            return;
        }
    }
    m_buffer.append(bytes);
}

void TPDFDocument::FlushOutput()
{
    if (!m_buffer.empty()) {
        Emit(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
}

void TPDFDocument::Emit(const char* data, size_t size)
{
    if (m_digest) {
        // Hashed in exactly the order and blocks the sink receives, so the digest matches the
        // bytes on disk.
        m_digest->Update(data, size);
    }
    m_sink->WriteBuffer(data, static_cast<int64_t>(size));
}

void TPDFDocument::WriteLine(std::string_view text, bool lineEnd)
{
    WriteRaw(text);
    if (lineEnd) {
        WriteRaw("\r\n");
    }
}

void TPDFDocument::WriteStream(std::string_view data, int objectNumber, bool lineEndAfterData)
{
    // Closes the stream dictionary BeginObject opened; the caller must already have written
    // /Length as EncryptedSize of the data.
    WriteLine(">>");
    WriteLine("stream");
    if (m_security.Active()) {
        // Under AES the data grows by a vector and padding: EncryptedSize gave the /Length.
        WriteRaw(m_security.EncryptString(data, objectNumber));
    } else {
        WriteRaw(data);
    }
    if (lineEndAfterData) {
        WriteRaw("\r\n");
    }
    WriteLine("endstream");
}

std::string TPDFDocument::EncryptString(std::string_view text, int objectNumber) const
{
    return m_security.EncryptString(text, objectNumber);
}

std::string TPDFDocument::LiteralString(std::string_view text, int objectNumber) const
{
    // Encrypted first and escaped afterwards, because ciphertext may contain parentheses,
    // backslashes or line ends that would end or corrupt the literal.
    return "(" + EscapePDFString(EncryptString(text, objectNumber)) + ")";
}

std::string TPDFDocument::TextString(std::u16string_view text, int objectNumber) const
{
    return LiteralString(PDFTextString(text), objectNumber);
}

int64_t TPDFDocument::EncryptedSize(size_t size) const
{
    return static_cast<int64_t>(m_security.EncryptedSize(size));
}

void TPDFDocument::WriteInfo()
{
    BeginObject(m_info.ObjectNumber);
    // Read after BeginObject, which may just have allocated the number; every string here is
    // encrypted under it.
    const int n = m_info.ObjectNumber;
    const std::string date = PDFDateString(m_info.CreationDate);
    // The texts are in the result model's code page; readers take text strings as
    // PDFDocEncoding or UTF-16BE.
    const auto text = [&](const std::string& value) {
        return TextString(AnsiToUtf16(value), n);
    };
    WriteLine("/Creator " + text(m_info.Creator));
    // The date is plain ASCII digits, so it is written as a literal string without conversion to
    // UTF-16.
    WriteLine("/CreationDate " + LiteralString(date, n));
    // Producer is written although SetDocumentInfo never copies it; it changes only through
    // DocumentInfo().
    WriteLine("/Producer " + text(m_info.Producer));
    WriteLine("/Author " + text(m_info.Author));
    WriteLine("/Title " + text(m_info.Title));
    WriteLine("/Subject " + text(m_info.Subject));
    WriteLine("/Keywords " + text(m_info.Keywords));
    EndDictionary();
    EndObject();
}

void TPDFDocument::WriteCatalog()
{
    BeginObject(m_catalogNumber);
    WriteLine("/Type /Catalog");
    WriteLine(" /Pages " + Ref(m_pageTreeNumber));
    static constexpr const char* layouts[] = {
            "/PageLayout /SinglePage",
            "/PageLayout /OneColumn",
            "/PageLayout /TwoColumnLeft",
            "/PageLayout /TwoColumnRight"};
    // Indexed by the enum's ordinal, so these strings must stay in TPageLayout's order, as the
    // modes below must stay in TPageMode's.
    WriteLine(layouts[static_cast<int>(m_pageLayout)]);
    if (m_viewerPreferences != 0) {
        WriteLine("/ViewerPreferences <<");

        static constexpr struct
        {
            TViewerPreference flag;
            const char* line;
        } preferences[] = {
                {vpHideToolBar, "/HideToolbar true"},
                {vpHideMenuBar, "/HideMenubar true"},
                {vpHideWindowUI, "/HideWindowUI true"},
                {vpFitWindow, "/FitWindow true"},
                {vpCenterWindow, "/CenterWindow true"}};

        for (const auto& p : preferences) {
            // Each set bit adds one entry; bits outside the five known flags are ignored.
            if (m_viewerPreferences & p.flag) {
                WriteLine(p.line);
            }
        }
        WriteLine(">>");
    }
    static constexpr const char* modes[] = {
            "/PageMode /UseNone",
            "/PageMode /UseOutlines",
            "/PageMode /UseThumbs",
            "/PageMode /FullScreen"};
    WriteLine(modes[static_cast<int>(m_pageMode)]);
    if (!m_outlines->Empty()) {
        // Only valid because WriteOut gives the outline root its number before it writes the
        // catalog.
        WriteLine("/Outlines " + Ref(m_outlineRootNumber));
    }
    WriteCatalogSecurityEntries();
    EndDictionary();
    EndObject();
}

void TPDFDocument::WriteCatalogSecurityEntries()
{
    // The extensions of PDF 1.7 that AES-256 (Adobe's level 8) and CAdES signatures (ETSI's
    // level 2) belong to, for readers of PDF 1.7.
    const bool aes = m_protectionEnabled && m_keyLength == TPDFKeyLength::kl256;
    if (aes || m_signingKey) {
        WriteLine("/Extensions <<");
        if (aes) {
            WriteLine("/ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >>");
        }
        if (m_signingKey) {
            WriteLine("/ESIC << /BaseVersion /1.7 /ExtensionLevel 2 >>");
        }
        WriteLine(">>");
    }
    if (m_signingKey) {
        // SignaturesExist and AppendOnly.
        WriteLine("/AcroForm << /Fields [" + Ref(m_signatureFieldNumber) + "] /SigFlags 3 >>");
    }
}

void TPDFDocument::WriteEncryption()
{
    BeginObject(m_encryptNumber);
    WriteLine("/Filter /Standard");
    switch (m_keyLength) {
    case TPDFKeyLength::kl40:
        // Each key length maps to one algorithm version and revision of the standard security
        // handler; R 6 with AESV3 is AES-256.
        WriteLine("/V 1");
        WriteLine("/R 2");
        break;
    case TPDFKeyLength::kl128:
        WriteLine("/V 2");
        WriteLine("/R 3");
        WriteLine("/Length 128");
        break;
    case TPDFKeyLength::kl256:
        WriteLine("/V 5");
        WriteLine("/R 6");
        WriteLine("/Length 256");
        // Here /Length counts bytes (32 bytes = 256 bits), while the dictionary's /Length above
        // counts bits.
        WriteLine("/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >>");
        WriteLine("/StmF /StdCF");
        WriteLine("/StrF /StdCF");
        break;
    }
    WriteLine("/P " + IntToPDF(m_permissionFlags));
    WriteLine("/O (" + EscapePDFString(m_security.OValue()) + ")");
    WriteLine("/U (" + EscapePDFString(m_security.UValue()) + ")");
    if (m_keyLength == TPDFKeyLength::kl256) {
        // OE, UE and Perms exist only in revision 6, so the shorter keys leave them out.
        WriteLine("/OE (" + EscapePDFString(m_security.OEValue()) + ")");
        WriteLine("/UE (" + EscapePDFString(m_security.UEValue()) + ")");
        WriteLine("/Perms (" + EscapePDFString(m_security.PermsValue()) + ")");
        WriteLine("/EncryptMetadata true");
    }
    EndDictionary();
    EndObject();
}

void TPDFDocument::WriteXrefAndTrailer()
{
    // Captured before the table is written, because startxref must point at the "xref" keyword
    // itself.
    const uint64_t xref = m_position;
    const int count = ObjectCount();
    // Entry 0 is the head of the free list, generation 65535, so the table holds one entry more
    // than there are objects.
    WriteRaw("xref\r\n0 " + IntToPDF(count + 1) + "\r\n0000000000 65535 f\r\n");
    // Entry by entry through the output buffer: the table of a long document never has to be
    // held whole.
    char entry[21];
    m_objectOffsets.ForEach([&](uint32_t offset) {
        // Ten digits, space, five digits, space, "n", CR LF: exactly 20 bytes, the fixed width the
        // format requires; the 21st byte takes snprintf's terminator.
        std::snprintf(entry, sizeof entry, "%010u 00000 n\r\n", offset);
        WriteRaw({entry, 20});
    });
    WriteLine("trailer");
    WriteLine("<<");
    WriteLine("/Size " + IntToPDF(count + 1));
    WriteLine("/Root " + Ref(m_catalogNumber));
    WriteLine("/Info " + Ref(m_info.ObjectNumber));
    if (m_protectionEnabled) {
        WriteLine("/Encrypt " + Ref(m_encryptNumber));
    }
    // Both halves of /ID are the same identifier, since each file is written once and never
    // updated.
    WriteLine("/ID [<" + m_fileId + "><" + m_fileId + ">]");
    WriteLine(">>");
    WriteLine("startxref");
    WriteLine(IntToPDF(static_cast<int64_t>(xref)));
    WriteLine("%%EOF");
}

void TPDFDocument::WriteOut()
{
    GuardActive();
    m_currentPage->CloseCanvas();
    if (m_onePass) {
        WriteCurrentPageAndRelease();
    }
    // The info object is numbered and written first among the closing objects; the page tree
    // already has number 1.
    WriteInfo();
    for (size_t i = 0; i < m_actions->Count(); ++i) {
        TPDFAction& action = (*m_actions)[i];
        // Actions get numbers before any form page or page is written here, so annotations
        // referring to them, including chained Next actions, find a number.
        if (action.ObjectNumber <= 0) {
            action.ObjectNumber = NewObjectNumber();
        }
        if (action.Next != nullptr && action.Next->ObjectNumber <= 0) {
            action.Next->ObjectNumber = NewObjectNumber();
        }
    }
    for (size_t i = 0; i < m_formPages->Count(); ++i) {
        (*m_formPages)[i].CloseCanvas();
        (*m_formPages)[i].WritePage();
    }
    BeginObject(m_pageTreeNumber);
    WriteLine("/Type /Pages");
    WriteLine("/Kids [");
    // Pages written earlier by OnePass come first, then those still in the list, which keeps page
    // order.
    m_writtenPages.ForEach([&](uint32_t number) { WriteLine(Ref(static_cast<int>(number))); });
    for (size_t i = 0; i < m_pages->Count(); ++i) {
        WriteLine(Ref((*m_pages)[i].ObjectNumber()));
    }
    WriteLine("]");
    WriteLine("/Count " + IntToPDF(static_cast<int64_t>(m_writtenPages.Size() + m_pages->Count())));
    EndDictionary();
    EndObject();
    // Without OnePass the pages are written only after the page tree that lists them, which the
    // table of offsets allows.
    if (!m_onePass) {
        for (size_t i = 0; i < m_pages->Count(); ++i) {
            (*m_pages)[i].WritePage();
        }
    }
    for (size_t i = 0; i < m_actions->Count(); ++i) {
        (*m_actions)[i].Write(*this);
    }
    if (!m_outlines->Empty()) {
        // Numbered only now, once outlines exist; WriteCatalog, which refers to it, comes after.
        m_outlineRootNumber = NewObjectNumber();
        m_outlines->Write(*this, m_outlineRootNumber);
    }
    WriteCatalog();
    if (m_protectionEnabled) {
        WriteEncryption();
    }
    // Fonts come after every page and form page has been written, so every use of them is already
    // recorded.
    m_fonts->PrepareFonts();
    for (size_t i = 0; i < m_fonts->Count(); ++i) {
        m_fonts->WriteFont((*m_fonts)[i]);
    }
    if (!m_onePass) {
        for (size_t i = 0; i < m_images->Count(); ++i) {
            // Images already written, for instance by their pages, are skipped so that none is
            // written twice.
            if (!(*m_images)[i].Written()) {
                (*m_images)[i].Write();
            }
        }
    }
    if (m_signingKey) {
        WriteSignatureObjects();
    }
    WriteXrefAndTrailer();
    if (m_signingKey) {
        // Runs after the trailer because the byte range of the signature can only be known once
        // the file's end is.
        FinishSignature();
    }
}

void TPDFDocument::EndDoc()
{
    GuardActive();
    try {
        WriteOut();
        FlushOutput();
        // Only file output is committed; it replaces FileName only if everything above succeeded.
        if (m_replacing) {
            m_replacing->Commit();
        }
    } catch (...) {
        // Any failure drops the temporary file and the document state, then the original exception
        // goes on.
        Abort();
        throw;
    }
    // Decided before Reset for clarity; the launcher runs only for a file, never for a caller's
    // stream.
    const bool launch = m_outputStream == nullptr && m_autoLaunch && m_launcher;
    Reset();
    m_active = false;
    m_aborted = false;
    if (launch) {
        // The file is already committed, so a failing launcher must not turn a finished document
        // into an error.
        try {
            m_launcher(m_fileName);
        } catch (...) {
        }
    }
}

void TPDFDocument::Abort()
{
    // Throws when no document is active; the destructor calls this only when one is.
    GuardActive();
    // Without an output stream nothing reached FileName yet: dropping the temporary file leaves
    // an existing file as it was.
    Reset();
    m_aborted = true;
    m_active = false;
}

} // namespace dav
