// Ghostscript as a peer: it turns our PostScript pages into PCL raster pages (ljet2p writes
// compression method 2, ljetplus method 0) and renders the same pages itself. Our rendering of
// its PCL must match its own rendering in ink coverage per 16 x 16 block; halftone screens make
// single dots differ.

#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dav::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 2550; // Letter at 300 dpi
constexpr int32_t kHeight = 3300;
constexpr int32_t kBlock = 16;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A raw PBM as one byte per dot, 1 for ink.
std::vector<uint8_t> ReadPbm(const fs::path& path, int32_t& width, int32_t& height)
{
    std::istringstream in(ReadFile(path));
    std::string magic;
    in >> magic >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> width >> height;
    in.get();
    std::vector<uint8_t> dots(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int32_t rowBytes = (width + 7) / 8;
    std::string row(static_cast<size_t>(rowBytes), '\0');
    for (int32_t y = 0; y < height && in.read(row.data(), rowBytes); ++y) {
        for (int32_t x = 0; x < width; ++x) {
            dots[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    (static_cast<uint8_t>(row[static_cast<size_t>(x / 8)]) >> (7 - x % 8)) & 1;
        }
    }
    return dots;
}

// Mean over all blocks of the difference in ink coverage, in percent; dot (x, y) of a is
// compared with dot (x + shiftX, y + shiftY) of b.
double MeanBlockDifference(
        const std::vector<uint8_t>& a,
        const std::vector<uint8_t>& b,
        int32_t shiftX,
        int32_t shiftY)
{
    double total = 0;
    int blocks = 0;
    for (int32_t by = 0; by + kBlock <= kHeight; by += kBlock) {
        for (int32_t bx = 0; bx + kBlock <= kWidth; bx += kBlock) {
            int inkA = 0;
            int inkB = 0;
            for (int32_t y = by; y < by + kBlock; ++y) {
                for (int32_t x = bx; x < bx + kBlock; ++x) {
                    const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
                    inkA += a[i];
                    const int32_t yb = y + shiftY;
                    const int32_t xb = x + shiftX;
                    if (yb >= 0 && yb < kHeight && xb >= 0 && xb < kWidth) {
                        inkB += b[static_cast<size_t>(yb) * kWidth + static_cast<size_t>(xb)];
                    }
                }
            }
            total += std::abs(inkA - inkB) / double(kBlock * kBlock);
            ++blocks;
        }
    }
    return total / blocks * 100;
}

class GhostscriptPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::system("gs --version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Ghostscript is not installed";
        }
        char pattern[] = "/tmp/dav-pcl-gs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }

    void TearDown() override
    {
        if (!m_dir.empty()) {
            fs::remove_all(m_dir);
        }
    }

    fs::path Ghostscript(const std::string& page, const std::string& device)
    {
        const fs::path source =
                fs::path(DAV_SOURCE_DIR) / "tests/RWEngine/pcl/fixtures" / (page + ".ps");
        const fs::path out = m_dir / (page + "." + device);
        const std::string command =
                "gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -r300 -sDEVICE=" + device
                + " -sOutputFile='" + out.string() + "' '" + source.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // Our rendering of a PCL file on a white Letter page at 300 dpi, with the margins of the
    // printer reset.
    std::vector<uint8_t> Render(const fs::path& pcl)
    {
        TRecordingSurface surface;
        surface.KeepBitmaps = false;
        surface.SetPage(kWidth, kHeight);
        TrwPCLCanvas canvas;
        Paint(canvas, surface, ReadFile(pcl), 300);
        return surface.Page;
    }

    fs::path m_dir;
};

TEST_F(GhostscriptPeer, RasterPagesMatchGhostscriptsOwnRendering)
{
    struct TCase
    {
        std::string page;
        std::string device;
        // Where a dot of our page lies on Ghostscript's page: the two devices assume printers
        // whose page origins differ (ljetplus: 60 dots further right, 75 rows further down).
        int32_t shiftX;
        int32_t shiftY;
    };

    const TCase cases[] = {
            {"report", "ljet2p", 0, 0},
            {"shapes", "ljet2p", 0, 0},
            {"ramp", "ljet2p", 0, 0},
            {"bars", "ljet2p", 0, 0},
            {"shapes", "ljetplus", -60, 75},
            {"ramp", "ljetplus", -60, 75},
            {"bars", "ljetplus", -60, 75},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.page + " " + c.device);
        int32_t width = 0;
        int32_t height = 0;
        const std::vector<uint8_t> expected = ReadPbm(Ghostscript(c.page, "pbmraw"), width, height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        const std::vector<uint8_t> ours = Render(Ghostscript(c.page, c.device));
        const double difference = MeanBlockDifference(ours, expected, c.shiftX, c.shiftY);
        std::printf(
                "%s %s: mean block difference %.3f %%\n",
                c.page.c_str(),
                c.device.c_str(),
                difference);
        EXPECT_LT(difference, 1.0);
    }
}

TEST_F(GhostscriptPeer, RelativeMovesInsideRasterImagesRenderWithoutError)
{
    // ljetplus skips blank rows with ESC*p+#Y inside the image; positions stay absolute, so the
    // page cannot match, but it must render.
    const std::vector<uint8_t> ours = Render(Ghostscript("report", "ljetplus"));
    EXPECT_NE(std::count(ours.begin(), ours.end(), 1), 0);
}

} // namespace
} // namespace dav::test
