/*
 * Searches every page of an opened archive for a case-folded query. SetQuery forgets all hits and
 * sizes the per-page read flags to the page count. ScanPage reads one page's visible text
 * placements through the search's own renderer and stores that page's hits. Scan reads unread
 * pages until a time budget runs out, while HitsOn, Next and Previous read the pages they need on
 * demand. Open and Close call SetQuery again so the flags match the new page count. Ordinal and
 * CountText number hits only from pages read so far.
 */
#include "preview/TrwDocumentSearch.h"

#include "RWEngine/model/PageText.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <algorithm>

namespace dav {

std::vector<std::pair<size_t, size_t>> FindFolded(const QString& text, const QString& foldedQuery)
{
    std::vector<std::pair<size_t, size_t>> matches;
    // An empty query yields no matches.
    if (foldedQuery.isEmpty()) {
        return matches;
    }
    // Qt's case folding maps each character to one of the same length, so a position in the
    // folded text is the same position in the text.
    const QString folded = text.toCaseFolded();
    for (qsizetype at = folded.indexOf(foldedQuery); at >= 0;
         at = folded.indexOf(foldedQuery, at + foldedQuery.size())) {
        matches.emplace_back(static_cast<size_t>(at), static_cast<size_t>(foldedQuery.size()));
    }
    return matches;
}

void TrwDocumentSearch::Open(TStream& stream, TrwLayers printLayers)
{
    m_renderer.Open(stream, printLayers);
    SetQuery(m_query);
}

void TrwDocumentSearch::Close()
{
    m_renderer.Close();
    SetQuery(m_query);
}

void TrwDocumentSearch::SetQuery(const QString& text)
{
    m_query = text;
    m_folded = text.toCaseFolded();
    // With no archive open, PageCount is 0 and every page range is empty.
    m_scanned.assign(static_cast<size_t>(PageCount()), false);
    m_scannedCount = 0;
    m_hits.clear();
    m_hitCount = 0;
}

void TrwDocumentSearch::ScanPage(int32_t page)
{
    // Pages count from 1 and the flags from 0. An already read page returns at once, so each page
    // adds to m_scannedCount only once.
    if (page < 1 || page > PageCount() || m_scanned[static_cast<size_t>(page - 1)]) {
        return;
    }
    // The page is marked before it loads, so a page that fails or throws counts as read and is not
    // tried again.
    m_scanned[static_cast<size_t>(page - 1)] = true;
    ++m_scannedCount;
    TrwVirtualPage* p = m_folded.isEmpty() ? nullptr : m_renderer.Page(page);
    if (p == nullptr) {
        return; // nothing to find, or a page that does not load has no text to find
    }
    std::vector<TrwSearchHit> hits;
    try {
        // Hits are kept in the order ForEachPlacement visits the placements. Next and Previous
        // take the first or last hit past a position in that order.
        ForEachPlacement(*p, [&](TrwPrintObject& object, int64_t position) {
            auto* text = dynamic_cast<TrwPrintText*>(&object);
            if (text == nullptr || !object.Visible() || text->Text.empty()) {
                return;
            }
            // Matching runs on LayoutCharacters, the same characters whose indices Matches records
            // and PaintText resolves.
            const std::u16string chars = LayoutCharacters(text->Text, text->Font());
            auto matches = FindFolded(
                    QString::fromUtf16(chars.data(), static_cast<qsizetype>(chars.size())),
                    m_folded);
            if (!matches.empty()) {
                hits.push_back({page, position, object.PlacementRect(), std::move(matches)});
            }
        });
    } catch (const std::exception&) {
        // A broken entry ends the page's text as it ends its drawing.
    }
    // Hits found before an exception are kept.
    if (!hits.empty()) {
        m_hitCount += static_cast<int>(hits.size());
        m_hits[page] = std::move(hits);
    }
}

bool TrwDocumentSearch::Scan(std::chrono::milliseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    for (int32_t page = 1; page <= PageCount(); ++page) {
        if (m_scanned[static_cast<size_t>(page - 1)]) {
            continue;
        }
        ScanPage(page);
        // The clock is checked after each page, so even a zero budget reads one unread page, and a
        // slow page can overrun the budget.
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
    }
    return Complete();
}

const std::vector<TrwSearchHit>& TrwDocumentSearch::HitsOn(int32_t page)
{
    static const std::vector<TrwSearchHit> none;
    ScanPage(page);
    const auto it = m_hits.find(page);
    return it == m_hits.end() ? none : it->second;
}

// On the starting page only hits past position count; on later pages every hit does. If none is
// found, the search wraps to the first hit on pages 1 through the starting page with Wrapped set.
// For example, with a single hit at page 3 position 50, Next(3, 50) wraps back to that same hit.
TrwDocumentSearch::TStep TrwDocumentSearch::Next(int32_t page, int64_t position)
{
    const int32_t count = PageCount();
    if (m_folded.isEmpty() || count == 0) {
        return {};
    }
    page = std::clamp(page, 1, count);
    for (int32_t p = page; p <= count; ++p) {
        for (const TrwSearchHit& hit : HitsOn(p)) {
            if (p > page || hit.Position > position) {
                return {hit, false};
            }
        }
    }
    for (int32_t p = 1; p <= page; ++p) {
        const auto& hits = HitsOn(p);
        if (!hits.empty()) {
            return {hits.front(), true};
        }
    }
    return {};
}

// The mirror of Next, walking pages and hits backward. The wrap searches from the last page down
// to the starting page.
TrwDocumentSearch::TStep TrwDocumentSearch::Previous(int32_t page, int64_t position)
{
    const int32_t count = PageCount();
    if (m_folded.isEmpty() || count == 0) {
        return {};
    }
    page = std::clamp(page, 1, count);
    for (int32_t p = page; p >= 1; --p) {
        const auto& hits = HitsOn(p);
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            if (p < page || it->Position < position) {
                return {*it, false};
            }
        }
    }
    for (int32_t p = count; p >= page; --p) {
        const auto& hits = HitsOn(p);
        if (!hits.empty()) {
            return {hits.back(), true};
        }
    }
    return {};
}

// Answers 0 until every page up to the hit's page is read, because the count of earlier hits would
// be short otherwise. For example, four hits on earlier pages plus a hit third on its page gives
// 7.
int TrwDocumentSearch::Ordinal(const TrwSearchHit& hit) const
{
    if (hit.Page < 1 || hit.Page > PageCount()) {
        return 0;
    }
    for (int32_t p = 1; p <= hit.Page; ++p) {
        if (!m_scanned[static_cast<size_t>(p - 1)]) {
            return 0;
        }
    }
    int before = 0;
    for (const auto& [page, hits] : m_hits) {
        if (page < hit.Page) {
            before += static_cast<int>(hits.size());
        } else if (page == hit.Page) {
            for (size_t i = 0; i < hits.size(); ++i) {
                if (hits[i].Position == hit.Position) {
                    return before + static_cast<int>(i) + 1;
                }
            }
        }
    }
    return 0;
}

QString TrwDocumentSearch::CountText(const TrwSearchHit& hit) const
{
    const QString more = Complete() ? QString() : QStringLiteral("+");
    const int n = Ordinal(hit);
    if (n == 0) {
        // Used when the hit has no number yet, for example "12+ found".
        return QStringLiteral("%1%2 found").arg(m_hitCount).arg(more);
    }
    return QStringLiteral("%1 of %2%3").arg(n).arg(m_hitCount).arg(more);
}

} // namespace dav
