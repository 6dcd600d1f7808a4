/*
 * Gathers a page's visible text as runs for selecting and copying. ForEachPlacement walks PageData
 * entry by entry: a 16-bit repository index, then that object's placement. Read lays out each
 * visible text placement at a scale and cuts it into one run per drawn line, and SortIntoRows puts
 * the runs into reading order. The selection queries answer spans (run, first character, count)
 * into that sorted order, and TextOf and BoxesOf turn spans back into text or device boxes. Spans
 * therefore only fit the TrwPageText that produced them.
 */
#include "RWEngine/model/PageText.h"

#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <algorithm>
#include <numeric>

namespace dav {

namespace {

// The drawn lines of a placement that show at least one character, as runs.
void AddRuns(std::vector<TrwTextRun>& runs, int64_t position, const TrwTextGeometry& geometry)
{
    const std::vector<TrwTextCharBox>& chars = geometry.Chars;
    size_t i = 0;
    while (i < chars.size()) {
        size_t end = i;
        bool visible = false;
        // A line is a stretch of adjacent characters with the same Line. A line number that comes
        // back later starts another run.
        while (end < chars.size() && chars[end].Line == chars[i].Line) {
            visible = visible || chars[end].Visible(geometry.Clip);
            ++end;
        }
        // One visible character keeps the whole line, including its characters that are clipped
        // away.
        if (visible) {
            TrwTextRun run;
            run.Position = position;
            run.Line = chars[i].Line;
            run.Clip = geometry.Clip;
            // Bounds grow horizontally only, so the run's top and bottom come from its first
            // character's box.
            run.Bounds = chars[i].Box;
            for (size_t k = i; k < end; ++k) {
                run.Text += chars[k].Char;
                // The character's index in the object's text, which Characters matches against.
                run.Index.push_back(chars[k].Index);
                run.Boxes.push_back(chars[k].Box);
                run.Bounds.Left = std::min(run.Bounds.Left, chars[k].Box.Left);
                run.Bounds.Right = std::max(run.Bounds.Right, chars[k].Box.Right);
            }
            runs.push_back(std::move(run));
        }
        i = end;
    }
}

// Twice the vertical centre, so that halves stay whole.
int64_t Centre2(const TRect& r)
{
    // Top 10 and Bottom 15 give 25, which stands for 12.5 without rounding.
    return int64_t{r.Top} + r.Bottom;
}

bool CentreWithin(const TRect& r, const TRect& band)
{
    const int64_t c = Centre2(r);
    // The band is doubled to match and is half-open: a centre exactly on band.Bottom lies outside.
    return c >= 2 * int64_t{band.Top} && c < 2 * int64_t{band.Bottom};
}

} // namespace

void ForEachPlacement(
        TrwVirtualPage& page,
        const std::function<void(TrwPrintObject& object, int64_t position)>& visit)
{
    TStream& data = page.PageData();
    const int64_t size = data.GetSize();
    data.SetPosition(0);
    while (data.GetPosition() < size) {
        const int64_t start = data.GetPosition();
        const uint16_t index = data.ReadU16();
        // The offset just after the index identifies this placement; Characters selects by it.
        const int64_t position = data.GetPosition();
        TrwPrintObject* object = page.Repository().Object(index);
        if (object == nullptr) {
            break; // the entry names no object: the page's drawing ends there too
        }
        // Loads this entry's placement into the repository object shared by all its entries, so
        // visit sees the object as placed here.
        object->ReadPlacement(data);
        const int64_t next = data.GetPosition();
        visit(*object, position);
        // Restored because visit may move the data position.
        data.SetPosition(next);
        // Stops when an entry consumed no bytes, which would otherwise loop forever.
        if (next <= start) {
            break;
        }
    }
    // Leaves PageData rewound, as it was found.
    data.SetPosition(0);
}

TrwPageText TrwPageText::Read(TrwVirtualPage& page, double scale)
{
    TrwPageText result;
    result.m_scale = scale;
    result.m_pageNum = page.PageNum;
    ForEachPlacement(page, [&](TrwPrintObject& object, int64_t position) {
        auto* text = dynamic_cast<TrwPrintText*>(&object);
        // Only non-empty, visible print texts contribute runs.
        if (text != nullptr && object.Visible() && !text->Text.empty()) {
            AddRuns(result.m_runs, position, LayoutTextGeometry(text->DrawRequest(scale)));
        }
    });
    result.SortIntoRows();
    return result;
}

// Rows: runs taken by their vertical centres; a run joins the row of the run that opened it when
// each one's centre lies within the other's line. Within a row, left to right.
void TrwPageText::SortIntoRows()
{
    std::vector<size_t> order(m_runs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const TRect& ra = m_runs[a].Bounds;
        const TRect& rb = m_runs[b].Bounds;
        // Sorted by doubled centre, then by left edge. The stable sort keeps page order for exact
        // ties.
        return Centre2(ra) != Centre2(rb) ? Centre2(ra) < Centre2(rb) : ra.Left < rb.Left;
    });
    auto byLeft = [](const TrwTextRun& a, const TrwTextRun& b) {
        return a.Bounds.Left < b.Bounds.Left;
    };
    std::vector<TrwTextRun> sorted;
    sorted.reserve(m_runs.size());
    size_t rowStart = 0;
    size_t row = 0;
    TRect anchor;
    for (size_t i : order) {
        TrwTextRun& run = m_runs[i];
        // Compared with the row's first run, not the previous one. Anchor 100–120 (centre 110) and
        // run 105–125 (centre 115) share a row; a run at 112–140 (centre 126) starts a new one.
        const bool sameRow = !sorted.empty() && CentreWithin(run.Bounds, anchor)
                             && CentreWithin(anchor, run.Bounds);
        if (!sameRow) {
            if (!sorted.empty()) {
                ++row;
            }
            // Sorts the finished row left to right before the next one starts; on the first run
            // the range is empty.
            std::stable_sort(
                    sorted.begin() + static_cast<std::ptrdiff_t>(rowStart), sorted.end(), byLeft);
            rowStart = sorted.size();
            anchor = run.Bounds;
        }
        // Rows are numbered from 0 without gaps.
        run.Row = row;
        sorted.push_back(std::move(run));
    }
    // The last row is never closed inside the loop, so it is sorted here.
    std::stable_sort(sorted.begin() + static_cast<std::ptrdiff_t>(rowStart), sorted.end(), byLeft);
    m_runs = std::move(sorted);
}

TrwTextSelection TrwPageText::All() const
{
    TrwTextSelection all;
    all.reserve(m_runs.size());
    for (size_t i = 0; i < m_runs.size(); ++i) {
        all.push_back({i, 0, m_runs[i].Text.size()});
    }
    return all;
}

TrwTextSelection TrwPageText::InRect(const TRect& device) const
{
    // Normalized so that a rectangle dragged in any direction selects the same characters.
    const TRect area = device.Normalized();
    TrwTextSelection selection;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const TrwTextRun& run = m_runs[i];
        if (!run.Bounds.Intersects(area)) {
            continue;
        }
        size_t first = run.Boxes.size();
        size_t last = 0;
        for (size_t k = 0; k < run.Boxes.size(); ++k) {
            // Character boxes are clipped before the test, so parts cut off by the clip select
            // nothing. Characters between the first and last hit are included too.
            if (run.Boxes[k].Intersection(run.Clip).Intersects(area)) {
                first = std::min(first, k);
                last = k;
            }
        }
        if (first < run.Boxes.size()) {
            selection.push_back({i, first, last - first + 1});
        }
    }
    return selection;
}

TrwTextSelection TrwPageText::Characters(int64_t position, size_t first, size_t count) const
{
    TrwTextSelection selection;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const TrwTextRun& run = m_runs[i];
        if (run.Position != position) {
            continue;
        }
        size_t from = run.Index.size();
        size_t to = 0;
        for (size_t k = 0; k < run.Index.size(); ++k) {
            // Written as a difference, so first + count cannot overflow. With first 3 and count 2,
            // indexes 3 and 4 match.
            if (run.Index[k] >= first && run.Index[k] - first < count) {
                from = std::min(from, k);
                to = k + 1;
            }
        }
        if (from < to) {
            selection.push_back({i, from, to - from});
        }
    }
    return selection;
}

std::u16string TrwPageText::TextOf(const TrwTextSelection& selection) const
{
    std::u16string text;
    const TrwTextRun* previous = nullptr;
    for (const TrwTextSpan& span : selection) {
        if (span.Run >= m_runs.size() || span.Count == 0) {
            continue;
        }
        const TrwTextRun& run = m_runs[span.Run];
        if (previous != nullptr) {
            // A tab between spans of the same row and a newline between rows; nothing comes before
            // the first span.
            text += previous->Row == run.Row ? u'\t' : u'\n';
        }
        // append clamps the count to the characters left in the run.
        text.append(run.Text, std::min(span.First, run.Text.size()), span.Count);
        previous = &run;
    }
    return text;
}

std::vector<TRect> TrwPageText::BoxesOf(const TrwTextSelection& selection) const
{
    std::vector<TRect> boxes;
    for (const TrwTextSpan& span : selection) {
        if (span.Run >= m_runs.size()) {
            continue;
        }
        const TrwTextRun& run = m_runs[span.Run];
        // Spans reaching past the run are cut at its last box.
        const size_t end = std::min(span.First + span.Count, run.Boxes.size());
        if (span.First >= end) {
            continue;
        }
        TRect box = run.Boxes[span.First];
        for (size_t k = span.First + 1; k < end; ++k) {
            box = box.Union(run.Boxes[k]);
        }
        // The union is clipped, and a box clipped to nothing is dropped rather than returned
        // empty.
        box = box.Intersection(run.Clip);
        if (!box.IsEmpty()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

} // namespace dav
