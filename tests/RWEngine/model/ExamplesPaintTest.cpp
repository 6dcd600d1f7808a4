// The bundled example results drawn at several zooms: every text breaks into the same lines,
// and the rendered rasters carry ink where each text is placed and none where nothing is.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace dav {
namespace {

std::unique_ptr<TMemoryStream> Example(const std::string& name)
{
    // Reads the whole example file from the examples directory of the source tree.
    std::ifstream in(std::string(DAV_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBytes(bytes);
    stream->SetPosition(0);
    return stream;
}

// One text call of the trace. X and Y are parsed, but only Text is compared here.
struct TLine
{
    int32_t X = 0;
    int32_t Y = 0;
    std::string Text;
};

std::vector<TLine> TextLines(const std::string& trace)
{
    // Matches lines that start with text, a start point and a quoted string. The string cannot
    // itself hold a double quote, and every other line is skipped.
    static const std::regex kText(R"re(^text (-?\d+),(-?\d+) "([^"]*)")re");
    std::vector<TLine> lines;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kText)) {
            lines.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3]});
        }
    }
    return lines;
}

class ExamplesPaint : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { RegisterResultModelClasses(); }
};

TEST_P(ExamplesPaint, LineBreaksAreTheSameAtEveryZoom)
{
    auto stream = Example(GetParam());
    TrwVirtualPage page;
    page.ReadHeader(*stream);
    ASSERT_GT(page.PageCount(), 0);
    for (int32_t n = 1; n <= page.PageCount(); ++n) {
        page.LoadPage(n, *stream);
        std::vector<std::string> reference;
        // The reference scale runs first and sets the lines that every other scale must reproduce,
        // in the same order.
        for (double scale : {kReferenceScale, 0.5, 1.0, 1.5}) {
            // Sized to the scaled page plus one pixel, so a page 816 wide at 0.5 gives 409.
            gdi::TTraceSurface trace(
                    {TDeviceTechnology::dtRasterDisplay,
                     96,
                     96,
                     static_cast<int32_t>(page.Width() * scale) + 1,
                     static_cast<int32_t>(page.Height() * scale) + 1});
            page.SetCanvas(&trace);
            page.SetScale(scale, scale);
            page.Paint();
            // Detached before the surface goes out of scope at the end of the iteration.
            page.SetCanvas(nullptr);
            std::vector<std::string> texts;
            for (const TLine& line : TextLines(trace.Text())) {
                texts.push_back(line.Text);
            }
            if (scale == kReferenceScale) {
                reference = texts;
                EXPECT_FALSE(reference.empty()) << GetParam() << " page " << n;
            } else {
                EXPECT_EQ(texts, reference) << GetParam() << " page " << n << " scale " << scale;
            }
        }
    }
}

// A text line as the trace records it: where it starts, its advances, its font's height, how it
// is aligned to its start, and the rectangle it is clipped to.
struct TDrawnText
{
    std::string Text;
    TRect Box; // where its glyphs are, clipped
};

std::vector<TDrawnText> DrawnTexts(const std::string& trace)
{
    // Captures the start point, the text, the advances after adv, the font's second field as its
    // height, the horizontal and vertical alignment words, and the four clip coordinates.
    static const std::regex kText(
            R"re(^text (-?\d+),(-?\d+) "([^"]*)" adv([ \d-]*) font\([^,]*,(-?\d+),.*)re"
            R"re( align (\w+)/(\w+).* clipped \[(-?\d+),(-?\d+),(-?\d+),(-?\d+)\])re");
    std::vector<TDrawnText> texts;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, kText)) {
            continue;
        }
        const int32_t x = std::stoi(m[1]);
        const int32_t y = std::stoi(m[2]);
        int32_t width = 0;
        std::istringstream advances(m[4].str());
        // The line's width is the sum of its advances.
        for (int32_t a = 0; advances >> a;) {
            width += a;
        }
        // A negative font height counts by its absolute value.
        const int32_t em = std::abs(std::stoi(m[5]));
        // Any horizontal alignment other than left or right centres the line on x.
        const int32_t left = m[6] == "left" ? x : m[6] == "right" ? x - width : x - width / 2;
        // The glyphs of a line lie within its cell: an em plus a fifth for descenders.
        const int32_t cell = em + em / 5 + 1;
        // With an em of 11, the cell is 11 + 2 + 1 = 14. Any vertical alignment other than top or
        // bottom puts the top an em above y.
        const int32_t top = m[7] == "top" ? y : m[7] == "bottom" ? y - cell : y - em;
        const TRect clip{std::stoi(m[8]), std::stoi(m[9]), std::stoi(m[10]), std::stoi(m[11])};
        // The box is the glyph area cut to the clip. It comes out empty or inverted when the two
        // do not overlap, and the test skips such boxes.
        texts.push_back(
                {m[3],
                 {std::max(left, clip.Left),
                  std::max(top, clip.Top),
                  std::min(left + width, clip.Right),
                  std::min(top + cell, clip.Bottom)}});
    }
    return texts;
}

class TPixels
{
public:
    // Keeps the raster's pixel pointer rather than a copy, so the raster must outlive this object.
    explicit TPixels(gdi::TRasterSurface& raster)
        : m_data(raster.Data())
        , m_stride(raster.Stride())
        , m_width(raster.Width())
        , m_height(raster.Height())
    {}

    uint32_t At(int32_t x, int32_t y) const
    {
        uint32_t p = 0;
        // Pixels are four bytes each within rows of Stride bytes. Nothing checks bounds, so
        // callers keep x and y on the surface.
        std::memcpy(&p, m_data + static_cast<size_t>(y) * m_stride + 4 * static_cast<size_t>(x), 4);
        // Only the low 24 bits are kept, so the fourth byte never counts toward ink or whiteness.
        return p & 0xFFFFFF;
    }

    // Whether the box holds a pixel that stands out from the colour most of it has: the glyphs
    // of a text over whatever is behind them.
    bool HasInk(const TRect& box) const
    {
        // Counting each colour finds the background as the most frequent one. An empty box has no
        // pixels and so no ink.
        std::map<uint32_t, int> counts;
        for (int32_t y = box.Top; y < box.Bottom; ++y) {
            for (int32_t x = box.Left; x < box.Right; ++x) {
                ++counts[At(x, y)];
            }
        }
        if (counts.empty()) {
            return false;
        }
        const uint32_t ground =
                std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                    return a.second < b.second;
                })->first;
        for (const auto& [p, n] : counts) {
            // A colour counts as ink when any of its three bytes differs from the background's by
            // more than 0x30. On white, 0xC0C0C0 differs by 0x3F and counts, while 0xE0E0E0
            // differs by 0x1F and does not.
            for (int shift : {0, 8, 16}) {
                if (std::abs(
                            static_cast<int>((p >> shift) & 0xFF)
                            - static_cast<int>((ground >> shift) & 0xFF))
                    > 0x30) {
                    return true;
                }
            }
        }
        return false;
    }

    int32_t Width() const { return m_width; }

    int32_t Height() const { return m_height; }

private:
    const uint8_t* m_data;
    int32_t m_stride;
    int32_t m_width;
    int32_t m_height;
};

// Where the loaded page may draw at its scale: every placement's device rectangle (lines'
// normalised) and every mark of the page, grown by a margin for pens and antialiasing.
std::vector<TRect> DrawnAreas(TrwVirtualPage& page, int32_t margin)
{
    std::vector<TRect> areas;
    // Corners are ordered so that lines drawn right to left or upward still give a proper box. The
    // extra 1 keeps the far edge inside the exclusive right and bottom.
    auto add = [&](const TRect& r) {
        areas.push_back(
                {std::min(r.Left, r.Right) - margin,
                 std::min(r.Top, r.Bottom) - margin,
                 std::max(r.Left, r.Right) + margin + 1,
                 std::max(r.Top, r.Bottom) + margin + 1});
    };
    TMemoryStream& data = page.PageData();
    // Walks the page data from its start. Each entry is a two-byte object index followed by the
    // placement that object reads, and the position ends up at the end of the data.
    data.SetPosition(0);
    while (data.GetPosition() < data.GetSize()) {
        TrwPrintObject* object = page.Repository().Object(data.ReadU16());
        object->ReadPlacement(data);
        // Hidden objects add no area.
        if (object->Visible()) {
            add(page.ScaleRect(object->PlacementRect()));
        }
    }
    for (size_t i = 0; i < page.Header().Marks.Count(); ++i) {
        const TrwPrintMark& m = page.Header().Marks.Mark(i);
        // Only marks of the loaded page draw on it.
        if (m.PageNum == page.PageNum) {
            add(page.ScaleRect({m.Left, m.Top, m.Left + m.Width, m.Top + m.Height}));
        }
    }
    return areas;
}

// Pixel probes at each zoom: every drawn text line has glyphs where the trace places it, and
// the paper stays white wherever no placement is.
TEST_P(ExamplesPaint, InkWhereEachTextIsPlacedAndNoneWhereNothingIs)
{
    auto stream = Example(GetParam());
    TrwVirtualPage page;
    page.ReadHeader(*stream);
    page.LoadPage(1, *stream);
    // Only page 1 is checked. Each scale paints it twice: first to the trace for text positions,
    // then to the raster for pixels.
    for (double scale : {0.5, 1.0, 1.5, kReferenceScale}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const int32_t w = static_cast<int32_t>(page.Width() * scale);
        const int32_t h = static_cast<int32_t>(page.Height() * scale);
        gdi::TTraceSurface trace({TDeviceTechnology::dtRasterDisplay, 96, 96, w, h});
        gdi::TRasterSurface raster(w, h);
        page.SetScale(scale, scale);
        page.SetCanvas(&trace);
        page.Paint();
        page.SetCanvas(&raster);
        page.Paint();
        page.SetCanvas(nullptr);
        const TPixels pixels(raster);

        const auto texts = DrawnTexts(trace.Text());
        ASSERT_FALSE(texts.empty());
        size_t probed = 0;
        for (const TDrawnText& text : texts) {
            const TRect& box = text.Box;
            if (text.Text.find_first_not_of(' ') == std::string::npos || box.Left < 0 || box.Top < 0
                || box.Right > w || box.Bottom > h || box.Right <= box.Left
                || box.Bottom <= box.Top) {
                continue; // blank, or not on the page
            }
            ++probed;
            EXPECT_TRUE(pixels.HasInk(box))
                    << GetParam() << ": \"" << text.Text << "\" in [" << box.Left << "," << box.Top
                    << "," << box.Right << "," << box.Bottom << "]";
        }
        // Boxes that are blank, off the page or empty are skipped, so this keeps most lines under
        // test.
        EXPECT_GT(probed, texts.size() / 2) << "most lines are probed";

        std::vector<uint8_t> placed(static_cast<size_t>(w) * static_cast<size_t>(h));
        // The margin grows with the scale: 2 + 2 * 1.5 = 5 pixels at 1.5.
        for (const TRect& r : DrawnAreas(page, 2 + static_cast<int32_t>(2 * scale))) {
            for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, h); ++y) {
                for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, w); ++x) {
                    placed[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = 1;
                }
            }
        }
        int32_t stray = 0;
        TPoint first{-1, -1};
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Any pixel outside every drawn area must be pure white. stray++ == 0 holds only
                // for the first such pixel, which is kept for the message.
                if (placed[static_cast<size_t>(y) * static_cast<size_t>(w) + x] == 0
                    && pixels.At(x, y) != 0xFFFFFF && stray++ == 0) {
                    first = {x, y};
                }
            }
        }
        EXPECT_EQ(stray, 0) << GetParam() << ": ink where nothing is placed, first at " << first.x
                            << "," << first.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
        Bundled,
        ExamplesPaint,
        ::testing::Values("payroll-register.rwa", "tax-form.rwa", "images.rwa"),
        [](const ::testing::TestParamInfo<std::string>& param) {
            std::string name = param.param.substr(0, param.param.find('.'));
            for (char& c : name) {
                c = c == '-' ? '_' : c;
            }
            return name;
        });

} // namespace
} // namespace dav
