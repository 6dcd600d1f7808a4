// The bundled example results drawn at several zooms: every text breaks into the same lines,
// and the rendered rasters carry ink where the lines are drawn.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TextLayout.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "platform/gdi/RasterSurface.h"
#include "platform/gdi/TraceSurface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace dav {
namespace {

std::unique_ptr<TMemoryStream> Example(const std::string& name)
{
    std::ifstream in(std::string(DAV_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBytes(bytes);
    stream->SetPosition(0);
    return stream;
}

struct TLine
{
    int32_t X = 0;
    int32_t Y = 0;
    std::string Text;
};

std::vector<TLine> TextLines(const std::string& trace)
{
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
        for (double scale : {kReferenceScale, 0.5, 1.0, 1.5}) {
            gdi::TTraceSurface trace(
                    {TDeviceTechnology::dtRasterDisplay,
                     96,
                     96,
                     static_cast<int32_t>(page.Width() * scale) + 1,
                     static_cast<int32_t>(page.Height() * scale) + 1});
            page.SetCanvas(&trace);
            page.SetScale(scale, scale);
            page.Paint();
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

// Pixel probes: at each zoom the raster has ink in the row band of every drawn line.
TEST_P(ExamplesPaint, RenderedLinesHaveInkWhereTheyAreDrawn)
{
    auto stream = Example(GetParam());
    TrwVirtualPage page;
    page.ReadHeader(*stream);
    page.LoadPage(1, *stream);
    for (double scale : {0.5, 1.0, 1.5, kReferenceScale}) {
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
        const auto lines = TextLines(trace.Text());
        ASSERT_FALSE(lines.empty());
        size_t inked = 0;
        for (const TLine& line : lines) {
            if (line.Text.find_first_not_of(' ') == std::string::npos || line.Y < 0
                || line.Y >= h) {
                ++inked;
                continue;
            }
            // The band from the line's top down a few points, across the page.
            const int32_t band = std::max(2, static_cast<int32_t>(8 * scale));
            bool ink = false;
            for (int32_t y = line.Y; y < std::min(h, line.Y + band) && !ink; ++y) {
                for (int32_t x = 0; x < w && !ink; x += 1) {
                    const TColor c = raster.PixelColor(x, y);
                    ink = (c & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0;
                }
            }
            inked += ink ? 1 : 0;
        }
        EXPECT_EQ(inked, lines.size()) << GetParam() << " scale " << scale;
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
