/*
 * Writes an archive to a stream in the order a reader expects. BeginPage resets the one reused
 * TrwVirtualPage. Each Place appends a placement entry to its PageData and adds print objects to
 * the shared repository. EndPage writes the page record and keeps its offset, and EndRun writes
 * the repository collected since the last run and then empties it. Styles cache the repository
 * object they resolve to in m_resolved until their run ends. Finish closes the open page and run,
 * fills the per-repository lists and writes the header.
 */
#include "archive-builder/TrwArchiveBuilder.h"

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"

#include <algorithm>
#include <limits>

namespace dav {

namespace {

// Placement indexes are 16 bits wide.
constexpr size_t kMaxRepositoryObjects = 0x10000;

// Each coordinate must fit a signed 16-bit entry field, -32768..32767; a Right of 40000 or a Left
// of -32769 throws before anything is written.
void CheckRect(const TRect& r)
{
    for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom}) {
        if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
            throw ERangeError(
                    Format("Placement (%s, %s, %s, %s) lies outside the page coordinate range",
                           {std::to_string(r.Left),
                            std::to_string(r.Top),
                            std::to_string(r.Right),
                            std::to_string(r.Bottom)}));
        }
    }
}

void SetPlacement(TrwPrintObject& object, const TRect& r, std::string_view text)
{
    object.SetPlacementRect(r);
    // The text is cut, not refused: a 70000-byte string keeps its first 65535 bytes. Objects that
    // are neither kind of text get their rectangle only.
    const std::string_view cut = text.substr(0, std::min<size_t>(text.size(), 0xFFFF));
    if (auto* printText = dynamic_cast<TrwPrintText*>(&object)) {
        printText->Text.assign(cut);
    } else if (auto* pclText = dynamic_cast<TrwPrintPCLText*>(&object)) {
        pclText->Text.assign(cut);
    }
}

} // namespace

TrwArchiveBuilder::TrwArchiveBuilder(TStream& stream)
    : m_stream(stream)
{}

TrwArchiveBuilder::~TrwArchiveBuilder() = default;

// The stream position is taken as the offset of the record about to be written, so it must fit
// 0..4294967295 or the write is refused.
uint32_t TrwArchiveBuilder::Offset()
{
    const int64_t position = m_stream.GetPosition();
    if (position < 0 || position > std::numeric_limits<uint32_t>::max()) {
        throw EWriteError("An archive cannot grow beyond 4 GiB");
    }
    return static_cast<uint32_t>(position);
}

void TrwArchiveBuilder::BeginPage(const TrwPageSetup& setup)
{
    // Once the header is written, no further page can follow it.
    if (m_finished) {
        throw EInvalidArgument("The archive is finished");
    }
    // Beginning a page while one is open writes the open page first, so calls need no matching
    // EndPage.
    if (m_pageOpen) {
        EndPage();
    }
    m_page.SetWidth(setup.Width);
    m_page.SetHeight(setup.Height);
    m_page.PageSize = setup.PageSize;
    m_page.PageOrientation = setup.PageOrientation;
    m_page.Duplexing = setup.Duplexing;
    // PageData grows exactly to each write; room for a page like the last one saves a
    // reallocation per placement.
    TMemoryStream& data = m_page.PageData();
    // The page data still holds the previous page's entries; clearing it keeps them out of this
    // page's record.
    data.SetSize(0);
    data.SetCapacity(m_pageDataRoom);
    m_pageOpen = true;
}

TrwPrintObject& TrwArchiveBuilder::Place(
        const TrwPrintObject& sample, const TRect& r, std::string_view text)
{
    if (!m_pageOpen) {
        throw EInvalidArgument("No page is open");
    }
    CheckRect(r);
    TrwPrintRepository& repository = m_page.Repository();
    TrwPrintObject& object = repository.FindOrAdd(sample);
    // Indexes 0..65535 fit the 16-bit entry field, so only the object that would take index 65536
    // is refused.
    if (repository.Count() > kMaxRepositoryObjects) {
        delete &object;
        throw ERangeError("A repository holds at most 65536 print objects");
    }
    SetPlacement(object, r, text);
    object.WritePlacement(m_page.PageData());
    return object;
}

TrwArchiveBuilder::TStyle TrwArchiveBuilder::AddStyle(const TrwPrintObject& sample)
{
    std::unique_ptr<TrwPrintObject> copy(
            static_cast<TrwPrintObject*>(sample.ClassInfo().Factory()(nullptr)));
    copy->AssignFrom(sample, false);
    m_styles.push_back(std::move(copy));
    // Each style gets a matching empty cache slot, keeping both vectors the same length.
    m_resolved.push_back(nullptr);
    return m_styles.size() - 1;
}

TrwPrintObject& TrwArchiveBuilder::Place(TStyle style, const TRect& r, std::string_view text)
{
    if (style >= m_styles.size()) {
        throw EInvalidArgument("Unknown style");
    }
    // Taken by reference so the first placement of a run stores the resolved object back into the
    // cache.
    TrwPrintObject*& resolved = m_resolved[style];
    if (resolved == nullptr) {
        // The first placement of a style in a run goes through the sample path, which checks the
        // page, finds or adds the repository object and writes the entry.
        resolved = &Place(*m_styles[style], r, text);
        return *resolved;
    }
    // Cached placements skip FindOrAdd, so the page and range checks are repeated here.
    if (!m_pageOpen) {
        throw EInvalidArgument("No page is open");
    }
    CheckRect(r);
    SetPlacement(*resolved, r, text);
    resolved->WritePlacement(m_page.PageData());
    return *resolved;
}

void TrwArchiveBuilder::EndPage()
{
    if (!m_pageOpen) {
        return;
    }
    // Read before writing so the recorded offset points at the start of this page's record.
    const uint32_t offset = Offset();
    // Room for the next page's data: at least 4096 bytes, else a quarter more than this page used,
    // e.g. 10000 bytes gives 12500 and 1000 bytes gives 4096.
    m_pageDataRoom = std::max<int64_t>(4096, m_page.PageData().GetSize() * 5 / 4);
    WriteComponent(m_stream, m_page);
    m_page.Header().PagesList.push_back(offset);
    m_pageOpen = false;
    ++m_pendingPages;
}

void TrwArchiveBuilder::EndRun(const TrwRunSettings& settings)
{
    // Ending the open page first makes it part of the run being closed.
    EndPage();
    if (m_pendingPages == 0) {
        return;
    }
    TrwPrintRepository& repository = m_page.Repository();
    repository.SetPixelsPerInch(settings.PixelsPerInch);
    const uint32_t offset = Offset();
    WriteComponent(m_stream, repository);
    m_page.Header().ReposList.push_back(offset);
    m_runs.push_back(settings);
    // The repository's objects are gone after this, so every cached style pointer is cleared and
    // the next run resolves styles again.
    repository.DestroyComponents();
    std::fill(m_resolved.begin(), m_resolved.end(), nullptr);
    m_pendingPages = 0;
}

void TrwArchiveBuilder::AddMark(
        int32_t pageNum,
        int16_t left,
        int16_t top,
        int16_t width,
        int16_t height,
        const std::string& text)
{
    if (text.size() > 0xFFFF) {
        throw ERangeError("A mark's text holds at most 65535 bytes");
    }
    if (pageNum < 0) {
        throw ERangeError("A mark's page number counts from 1");
    }
    // The page object would take its own page number for 0, which the builder never sets.
    m_page.AddMark(left, top, width, height, text, pageNum == 0 ? PageCount() : pageNum);
}

int32_t TrwArchiveBuilder::PageCount() const
{
    // The open page counts even though its record is not written yet.
    return static_cast<int32_t>(m_page.Header().PagesList.size()) + (m_pageOpen ? 1 : 0);
}

void TrwArchiveBuilder::Finish()
{
    if (m_finished) {
        return;
    }
    // The last run gets default settings; to give it tray, bin or layers, call EndRun with them
    // first, after which this call finds no pending pages and writes nothing.
    EndRun();
    // A list is written either for every repository or not at all: a reader ignores lists whose
    // length differs from the repository list's.
    TrwPrintHeader& header = m_page.Header();
    // One non-default value in any run is enough to write that list with an entry for every run,
    // default ones included.
    const bool anyLayers = std::any_of(
            m_runs.begin(), m_runs.end(), [](const TrwRunSettings& s) { return s.Layers != 0; });
    const bool anyTray = std::any_of(m_runs.begin(), m_runs.end(), [](const TrwRunSettings& s) {
        return !s.TrayName.empty();
    });
    const bool anyOutBin = std::any_of(
            m_runs.begin(), m_runs.end(), [](const TrwRunSettings& s) { return s.OutBin != 0; });
    header.LayersList.clear();
    header.TraysList.clear();
    header.OutBinsList.clear();
    for (const TrwRunSettings& run : m_runs) {
        if (anyLayers) {
            header.LayersList.push_back(run.Layers);
        }
        if (anyTray) {
            header.TraysList.push_back(run.TrayName);
        }
        if (anyOutBin) {
            header.OutBinsList.push_back(run.OutBin);
        }
    }
    Offset(); // the header's offset must fit the trailer
    m_page.WriteHeader(m_stream);
    m_finished = true;
}

} // namespace dav
