#pragma once

// TrwDocumentSearch: the hits of a search text in all pages of an archive, for the find bar's
// "n of m" and its steps forward and back with wrapping. A hit is a visible text placement whose
// text contains the search text, compared after one case folding of both sides; it knows the
// matched characters, so the view can mark those instead of the whole placement. Pages are read
// through a page object of the search's own on the window's thread, as many as a call's time
// allows, so the count of a long archive grows while the program is idle.

#include "QvClasses/Types.h"
#include "RWEngine/model/ModelTypes.h"
#include "preview/TrwPageRenderer.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace dav {

class TStream;

struct TrwSearchHit
{
    int32_t Page = 0;
    // The placement's entry: its PageData position just after the object index.
    int64_t Position = -1;
    // The placement's rectangle in page units.
    TRect Rect;
    // Each match in the placement's text (LayoutCharacters): first character and count.
    std::vector<std::pair<size_t, size_t>> Matches;
};

// Where the matches of folded text lie in text: first character and count, for each match
// (matches do not overlap).
std::vector<std::pair<size_t, size_t>> FindFolded(const QString& text, const QString& foldedQuery);

class TrwDocumentSearch
{
public:
    // The archive of stream (not owned: Close before it goes) with the print settings' layers.
    void Open(TStream& stream, TrwLayers printLayers = 0);
    void Close();

    // A new search text; the hits found so far are forgotten.
    void SetQuery(const QString& text);

    const QString& Query() const { return m_query; }

    int32_t PageCount() const { return m_renderer.PageCount(); }

    // Reads pages not read yet, for about budget; answers whether every page is read.
    bool Scan(std::chrono::milliseconds budget);

    bool Complete() const { return m_scannedCount == PageCount(); }

    // Hits in the pages read so far.
    int HitCount() const { return m_hitCount; }

    struct TStep
    {
        // The hit, or Page 0 when the text is nowhere.
        TrwSearchHit Hit;
        // The step went past the last hit to the first one, or before the first to the last.
        bool Wrapped = false;
    };

    // The first hit after a place (page and entry position; position -1 is before the page's
    // first entry), wrapping to the first hit after the last page; pages are read as needed.
    TStep Next(int32_t page, int64_t position);
    // The last hit before a place, wrapping to the last hit before the first page.
    TStep Previous(int32_t page, int64_t position);

    // The number of a hit from 1, once every page before it is read; 0 before.
    int Ordinal(const TrwSearchHit& hit) const;

    // "n of m" for a hit, with "+" after m while pages remain to be read.
    QString CountText(const TrwSearchHit& hit) const;

    // The hits of a page (read when not yet read).
    const std::vector<TrwSearchHit>& HitsOn(int32_t page);

private:
    void ScanPage(int32_t page);

    TrwPageRenderer m_renderer;
    QString m_query;
    QString m_folded;
    std::vector<bool> m_scanned;
    int32_t m_scannedCount = 0;
    // The pages with hits.
    std::map<int32_t, std::vector<TrwSearchHit>> m_hits;
    int m_hitCount = 0;
};

} // namespace dav
