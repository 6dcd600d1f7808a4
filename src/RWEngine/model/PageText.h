#pragma once

// TrwPageText: the text of the page in view as the text layout draws it, for copying, for screen
// readers, for selecting by rectangle and for showing a search hit's characters. The page's
// visible text placements are laid out line by line; each drawn line is a run with the boxes of
// its characters. Runs are kept in reading order: rows from top to bottom, the runs of a row
// from left to right. As text, rows end with a line feed and the runs of a row are separated by
// a tab, so a table pastes into a spreadsheet cell by cell.

#include "QvClasses/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dav {

class TrwPrintObject;
class TrwVirtualPage;

// Reads the placement entries of the page in view in order: each entry's placement is read into
// its object, which is then visited with the entry's PageData position just after the object
// index. A broken entry ends the walk. PageData is left at 0.
void ForEachPlacement(
        TrwVirtualPage& page,
        const std::function<void(TrwPrintObject& object, int64_t position)>& visit);

// One drawn line of a text placement.
struct TrwTextRun
{
    // The placement's entry: its PageData position just after the object index (as in the
    // page's found-text marker).
    int64_t Position = 0;
    // The line of the placement, from 0.
    int32_t Line = 0;
    std::u16string Text;
    // For each character: its index in the placement's text (LayoutCharacters) and its box in
    // device pixels at the page text's scale (not clipped).
    std::vector<size_t> Index;
    std::vector<TRect> Boxes;
    // The placement's clip rectangle: what of the boxes can be seen.
    TRect Clip;
    // The line's box: from the first character's left to the last one's right, one line step.
    TRect Bounds;
    // The reading-order row, from 0.
    size_t Row = 0;
};

// Characters First to First + Count - 1 of run Run.
struct TrwTextSpan
{
    size_t Run = 0;
    size_t First = 0;
    size_t Count = 0;

    friend bool operator==(const TrwTextSpan&, const TrwTextSpan&) = default;
};

// Spans in reading order, at most one per run.
using TrwTextSelection = std::vector<TrwTextSpan>;

class TrwPageText
{
public:
    TrwPageText() = default;

    // The page in view's visible text placements laid out at scale (device pixels per page
    // unit; 1 is enough for the text alone). The page's PageData position is left at 0; the
    // placements' objects keep the last placement read, as after drawing.
    static TrwPageText Read(TrwVirtualPage& page, double scale);

    double Scale() const { return m_scale; }

    int32_t PageNum() const { return m_pageNum; }

    // In reading order.
    const std::vector<TrwTextRun>& Runs() const { return m_runs; }

    bool Empty() const { return m_runs.empty(); }

    // The whole page: rows separated by a line feed, the runs of a row by a tab.
    std::u16string Text() const { return TextOf(All()); }

    TrwTextSelection All() const;
    // The characters whose visible part meets a device rectangle.
    TrwTextSelection InRect(const TRect& device) const;
    // Characters first to first + count - 1 of the placement at a position (its search hit),
    // as far as they are drawn.
    TrwTextSelection Characters(int64_t position, size_t first, size_t count) const;

    std::u16string TextOf(const TrwTextSelection& selection) const;
    // One device rectangle per span, clipped to what can be seen: the area to mark.
    std::vector<TRect> BoxesOf(const TrwTextSelection& selection) const;

private:
    void SortIntoRows();

    double m_scale = 1.0;
    int32_t m_pageNum = 0;
    std::vector<TrwTextRun> m_runs;
};

} // namespace dav
