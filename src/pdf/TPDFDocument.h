#pragma once

// TPDFDocument writes one PDF file at a time, front to back: BeginDoc, pages drawn through
// CurrentPage (or its metafile canvas), NewPage between pages, EndDoc to write the remaining
// objects, the cross-reference table and the trailer; Abort abandons the file. The document owns
// its pages, fonts, images, actions and outlines, allocates object numbers, records each object's
// offset and encrypts every string and stream when protection is on.
//
// Output goes to OutputStream when one is set (written straight into it from its position as
// the document grows; the document never frees it), else to FileName through a temporary file
// beside it that replaces FileName only when EndDoc succeeds, so an abandoned document never
// destroys an existing file. With OnePass every page is written, and its memory released, as
// soon as the next page begins, so memory stays flat however many pages a document has. The
// clock is injectable so that one input always gives the same bytes; the file identifier derives
// from FileName and the clock.

#include "QvClasses/Types.h"
#include "pdf/IPDFMetafile.h"
#include "pdf/PDFBitmap.h"
#include "pdf/PDFSpilledArray.h"
#include "pdf/TPDFSecurity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dav {

class TStream;
class TPDFPage;
class TPDFPages;
class TPDFFonts;
class TPDFImages;
class TPDFActions;
class TPDFOutlines;
class IPDFFontSource;
class TReplacingFile;
class TPDFSigningKey;
class TSHA256;

enum class TCompressionType
{
    ctNone,
    ctFlate
};

enum class TPageLayout
{
    plSinglePage,
    plOneColumn,
    plTwoColumnLeft,
    plTwoColumnRight
};

enum class TPageMode
{
    pmUseNone,
    pmUseOutlines,
    pmUseThumbs,
    pmFullScreen
};

enum TViewerPreference : unsigned
{
    vpHideToolBar = 1,
    vpHideMenuBar = 2,
    vpHideWindowUI = 4,
    vpFitWindow = 8,
    vpCenterWindow = 16
};

using TViewerPreferences = unsigned; // set of TViewerPreference bits

enum class TPDFVersion
{
    v13,
    v14,
    v17
};

enum class TPDFFontEmbeddingType
{
    fetFullFont,
    fetFullCharset,
    fetUsedGlyphsOnly,
    fetNotEmbed
};

struct TPDFDateTime
{
    int Year = 2000;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

using TPDFClock = std::function<TPDFDateTime()>;

// The texts of a document signature, UTF-8; empty ones are left out.
struct TPDFSignatureInfo
{
    std::string Reason;
    std::string Location;
    std::string ContactInfo;
};

// The local time of the system clock.
TPDFDateTime SystemClockNow();

// A date as PDF writes it: "D:" followed by yyyymmddhhnnss (no time zone).
std::string PDFDateString(const TPDFDateTime& t);

struct TPDFDocInfo
{
    std::string Author = "Windows 9x/NT/2000/XP User";
    std::string Creator = "Scrivane program";
    std::string Keywords = "Scrivane";
    std::string Subject = "None";
    std::string Title = "No Title";
    TPDFDateTime CreationDate;
    std::string Producer = "Scrivane 2.x";
    int ObjectNumber = 0;
};

class TPDFDocument
{
public:
    explicit TPDFDocument(TPDFClock clock = {});
    TPDFDocument(const TPDFDocument&) = delete;
    TPDFDocument& operator=(const TPDFDocument&) = delete;
    ~TPDFDocument();

    // Settings.
    const std::string& FileName() const { return m_fileName; }

    void SetFileName(const std::string& value);

    TCompressionType Compression() const { return m_compression; }

    void SetCompression(TCompressionType value) { m_compression = value; }

    const TPDFDocInfo& DocumentInfo() const { return m_info; }

    TPDFDocInfo& DocumentInfo() { return m_info; }

    // Copies Creator, creation date, Author, Title, Subject and Keywords (not the producer).
    void SetDocumentInfo(const TPDFDocInfo& value);

    TPageLayout PageLayout() const { return m_pageLayout; }

    void SetPageLayout(TPageLayout value) { m_pageLayout = value; }

    TPageMode PageMode() const { return m_pageMode; }

    void SetPageMode(TPageMode value) { m_pageMode = value; }

    TViewerPreferences ViewerPreferences() const { return m_viewerPreferences; }

    void SetViewerPreferences(TViewerPreferences value) { m_viewerPreferences = value; }

    bool ProtectionEnabled() const { return m_protectionEnabled; }

    void SetProtectionEnabled(bool value);

    TPDFCtiptoOptions ProtectionOptions() const { return m_protectionOptions; }

    void SetProtectionOptions(TPDFCtiptoOptions value);

    // Passwords are UTF-8 text (TPDFSecurity encodes them for the key length).
    const std::string& OwnerPassword() const { return m_ownerPassword; }

    void SetOwnerPassword(const std::string& value);

    const std::string& UserPassword() const { return m_userPassword; }

    void SetUserPassword(const std::string& value);

    // kl128 raises Version to v14, kl256 (AES-256) to v17.
    TPDFKeyLength ProtectionKeyLength() const { return m_keyLength; }

    void SetProtectionKeyLength(TPDFKeyLength value);

    // v13 returns the key length to kl40, v14 an AES-256 one to kl128.
    TPDFVersion Version() const { return m_version; }

    void SetVersion(TPDFVersion value);

    // TPDFException, naming the character, when protection is on and a password cannot be
    // encoded for the key length. BeginDoc checks this before it writes anything.
    void CheckProtection() const;

    // Signs the document with the key (PAdES B-B over the whole file; the header becomes at
    // least "%PDF-1.7"); no key, no signature. Refused while Active.
    void SetSignature(std::shared_ptr<const TPDFSigningKey> key, TPDFSignatureInfo info = {});

    const std::shared_ptr<const TPDFSigningKey>& SigningKey() const { return m_signingKey; }

    int JPEGQuality() const { return m_jpegQuality; }

    void SetJPEGQuality(int value) { m_jpegQuality = value; }

    int Resolution() const { return m_resolution; }

    void SetResolution(int value) { m_resolution = value > 0 ? value : 72; }

    bool OnePass() const { return m_onePass; }

    void SetOnePass(bool value);

    bool AutoLaunch() const { return m_autoLaunch; }

    void SetAutoLaunch(bool value) { m_autoLaunch = value; }

    bool AutoCreateURL() const { return m_autoCreateURL; }

    void SetAutoCreateURL(bool value) { m_autoCreateURL = value; }

    bool EMFImageAsJpeg() const { return m_emfImageAsJpeg; }

    void SetEMFImageAsJpeg(bool value) { m_emfImageAsJpeg = value; }

    bool EMFSimpleText() const { return m_emfSimpleText; }

    void SetEMFSimpleText(bool value) { m_emfSimpleText = value; }

    TPDFFontEmbeddingType EmbeddingStyle() const { return m_embeddingStyle; }

    void SetEmbeddingStyle(TPDFFontEmbeddingType value) { m_embeddingStyle = value; }

    const std::vector<std::string>& NonEmbeddedFont() const { return m_nonEmbeddedFont; }

    void SetNonEmbeddedFont(const std::vector<std::string>& value) { m_nonEmbeddedFont = value; }

    TStream* OutputStream() const { return m_outputStream; }

    void SetOutputStream(TStream* value);

    // Services from outside: installed fonts and the metafile canvas.
    void SetFontSource(IPDFFontSource* source) { m_fontSource = source; }

    IPDFFontSource* FontSource() const { return m_fontSource; }

    void SetMetafileServices(TPDFMetafileServices services)
    {
        m_metafileServices = std::move(services);
    }

    const TPDFMetafileServices& MetafileServices() const { return m_metafileServices; }

    // Opens the finished file (AutoLaunch); the default hands it to the desktop (xdg-open).
    void SetLauncher(std::function<void(const std::string&)> launcher)
    {
        m_launcher = std::move(launcher);
    }

    // Life cycle.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();

    bool Active() const { return m_active; }

    bool Aborted() const { return m_aborted; }

    IPDFMetafile* Canvas();

    TPDFPage* CurrentPage() const { return m_currentPage; }

    int AddImage(
            const TPDFImageSource& source,
            int kind,
            TColor transparentColor = -1,
            bool isMask = false,
            int maskIndex = -1);

    // Writing primitives used by pages, fonts, images and actions.
    int NewObjectNumber();
    void BeginObject(int& number);
    void WriteLine(std::string_view text, bool lineEnd = true);
    void WriteRaw(std::string_view bytes);

    void EndDictionary() { WriteLine(">>"); }

    void EndObject() { WriteLine("endobj"); }

    // ">>", "stream", the data encrypted for the object, then CR LF when asked, "endstream".
    void WriteStream(std::string_view data, int objectNumber, bool lineEndAfterData);
    std::string EncryptString(std::string_view text, int objectNumber) const;
    // "(" + the text encrypted for the object and escaped + ")".
    std::string LiteralString(std::string_view text, int objectNumber) const;
    // The literal string of a text string: PDFDocEncoding or UTF-16BE (PDFTextString).
    std::string TextString(std::u16string_view text, int objectNumber) const;
    // The /Length of a stream of size bytes once encrypted.
    int64_t EncryptedSize(size_t size) const;

    uint64_t Position() const { return m_position; }

    int ObjectCount() const { return static_cast<int>(m_objectOffsets.Size()); }

    // The byte offset recorded for an object number (0 until the object is written).
    uint32_t ObjectOffset(int number) const
    {
        return m_objectOffsets.Get(static_cast<size_t>(number - 1));
    }

    // Collections and security values. With OnePass the page list holds only the pages not
    // written yet; WrittenPageCount tells how many went before them.
    TPDFPages& Pages() { return *m_pages; }

    size_t WrittenPageCount() const { return m_writtenPages.Size(); }

    TPDFPages& FormPages() { return *m_formPages; }

    TPDFFonts& Fonts() { return *m_fonts; }

    TPDFImages& Images() { return *m_images; }

    TPDFActions& Actions() { return *m_actions; }

    TPDFOutlines& Outlines() { return *m_outlines; }

    const std::string& FileID() const { return m_fileId; }

    int32_t PermissionFlags() const { return m_permissionFlags; }

    const TPDFSecurity& Security() const { return m_security; }

    int PageTreeNumber() const { return m_pageTreeNumber; }

    TPDFDateTime Now() const { return m_clock(); }

private:
    void Reset();
    void WriteOut();
    void WriteInfo();
    void WriteCatalog();
    void WriteEncryption();
    void WriteCatalogSecurityEntries();
    void WriteXrefAndTrailer();
    // The signature (TPDFDocumentSignature.cpp): the field on the first page, and the signature
    // dictionary written last, whose byte range and contents are filled in once the file's end
    // is known; everything before it is hashed on its way out.
    void PrepareSignature();
    void WriteSignatureObjects();
    void FinishSignature();
    void Emit(const char* data, size_t size);
    void AddPage();
    void WriteCurrentPageAndRelease();
    void FlushOutput();
    void GuardInactive() const;
    void GuardActive() const;

    TPDFClock m_clock;
    std::string m_fileName;
    TCompressionType m_compression = TCompressionType::ctNone;
    TPDFDocInfo m_info;
    TPageLayout m_pageLayout = TPageLayout::plSinglePage;
    TPageMode m_pageMode = TPageMode::pmUseNone;
    TViewerPreferences m_viewerPreferences = 0;
    bool m_protectionEnabled = false;
    TPDFCtiptoOptions m_protectionOptions = 0;
    std::string m_ownerPassword;
    std::string m_userPassword;
    TPDFKeyLength m_keyLength = TPDFKeyLength::kl40;
    TPDFVersion m_version = TPDFVersion::v13;
    int m_jpegQuality = 80;
    int m_resolution = 72;
    bool m_onePass = false;
    bool m_autoLaunch = false;
    bool m_autoCreateURL = false;
    bool m_emfImageAsJpeg = false;
    bool m_emfSimpleText = false;
    TPDFFontEmbeddingType m_embeddingStyle = TPDFFontEmbeddingType::fetUsedGlyphsOnly;
    std::vector<std::string> m_nonEmbeddedFont;
    TStream* m_outputStream = nullptr;
    IPDFFontSource* m_fontSource = nullptr;
    TPDFMetafileServices m_metafileServices;
    std::function<void(const std::string&)> m_launcher;

    bool m_active = false;
    bool m_aborted = false;
    // Where the bytes go: OutputStream, or the temporary file that replaces FileName.
    TStream* m_sink = nullptr;
    std::unique_ptr<TReplacingFile> m_replacing;
    // The file arrives in many short lines; they reach the sink in large blocks.
    std::string m_buffer;
    uint64_t m_position = 0;
    // Byte offset of each object number (index = number - 1).
    TPDFSpilledArray m_objectOffsets;
    // Object numbers of the pages OnePass has written and released, in page order.
    TPDFSpilledArray m_writtenPages;
    int m_pageTreeNumber = 0;
    int m_catalogNumber = 0;
    int m_encryptNumber = 0;
    int m_outlineRootNumber = 0;
    TPDFPage* m_currentPage = nullptr;
    std::unique_ptr<TPDFPages> m_pages;
    std::unique_ptr<TPDFPages> m_formPages;
    std::unique_ptr<TPDFFonts> m_fonts;
    std::unique_ptr<TPDFImages> m_images;
    std::unique_ptr<TPDFActions> m_actions;
    std::unique_ptr<TPDFOutlines> m_outlines;
    std::string m_fileId;
    int32_t m_permissionFlags = 0;
    TPDFSecurity m_security;
    uint32_t m_randomSeed = 0;

    std::shared_ptr<const TPDFSigningKey> m_signingKey;
    TPDFSignatureInfo m_signatureInfo;
    // Per document: the running digest of the bytes written, the field's and the signature's
    // object numbers, and the file's tail from the signature dictionary on, kept back until the
    // signature fills it.
    std::unique_ptr<TSHA256> m_digest;
    int m_signatureFieldNumber = 0;
    int m_signatureNumber = 0;
    int m_firstPageNumber = 0;
    bool m_holdingTail = false;
    std::string m_tail;
    size_t m_contentsAt = 0;  // in the tail: the "<" of /Contents
    size_t m_byteRangeAt = 0; // in the tail: the "[" of /ByteRange
};

} // namespace dav
