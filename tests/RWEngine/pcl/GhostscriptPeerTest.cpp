// Ghostscript as a peer: it turns our PostScript pages into PCL raster pages (ljet2p writes
// compression method 2, ljetplus method 0) and renders the same pages itself. Our rendering of
// its PCL must match its own rendering in ink coverage in every 16 x 16 block; halftone screens
// make single dots differ, a missing line of text a whole band of blocks.

#include "PclTestSupport.h"
#include "QvClasses/Exceptions.h"
#include "QvClasses/MemoryStream.h"
#include "platform/gdi/RasterSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// Halftone screens make single dots differ (up to 21 of a block's 256 here), a stroke of text
// many more.
constexpr double kBlockBound = 12.5;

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

// The block whose ink coverage differs most: its difference in percent of the block's dots and
// its place. Dot (x, y) of a is compared with dot (x + shiftX, y + shiftY) of b.
struct TBlockDifference
{
    double Percent = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int InkA = 0;
    int InkB = 0;
};

TBlockDifference WorstBlockDifference(
        const std::vector<uint8_t>& a,
        const std::vector<uint8_t>& b,
        int32_t shiftX,
        int32_t shiftY,
        int32_t width)
{
    TBlockDifference worst;
    for (int32_t by = 0; by + kBlock <= kHeight; by += kBlock) {
        for (int32_t bx = 0; bx + kBlock <= width; bx += kBlock) {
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
            const double percent = std::abs(inkA - inkB) * 100.0 / (kBlock * kBlock);
            if (percent > worst.Percent) {
                worst = {percent, bx, by, inkA, inkB};
            }
        }
    }
    return worst;
}

// The first row of ours (in Ghostscript's coordinates shifted back) below which the next 24 rows
// hold the most ink of Ghostscript's page; -1 for a blank page.
int32_t InkedRow(const std::vector<uint8_t>& expected, int32_t shiftY)
{
    std::vector<int> rowInk(kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            rowInk[static_cast<size_t>(y)] +=
                    expected[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
        }
    }
    int best = 0;
    int32_t bestRow = -1;
    for (int32_t y = std::max(0, -shiftY); y + 24 <= kHeight && y + 24 + shiftY <= kHeight; ++y) {
        int ink = 0;
        for (int32_t k = 0; k < 24; ++k) {
            ink += rowInk[static_cast<size_t>(y + shiftY + k)];
        }
        if (ink > best) {
            best = ink;
            bestRow = y;
        }
    }
    return bestRow;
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
    // printer reset, on the raster backend: one byte per dot, 1 where the dot is dark.
    std::vector<uint8_t> Render(const fs::path& pcl)
    {
        gdi::TRasterSurface raster(kWidth, kHeight, 300, 300, TDeviceTechnology::dtRasterPrinter);
        TrwPCLCanvas canvas;
        Paint(canvas, raster, ReadFile(pcl), 300);
        std::vector<uint8_t> dots(static_cast<size_t>(kWidth) * kHeight);
        const uint8_t* data = raster.Data();
        for (int32_t y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                    data + static_cast<ptrdiff_t>(y) * raster.Stride());
            for (int32_t x = 0; x < kWidth; ++x) {
                dots[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] =
                        (row[x] & 0xFF) < 128 ? 1 : 0;
            }
        }
        return dots;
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
        // Dots of a row the printer can print: ljet2p leaves the last 50 out, where
        // Ghostscript's own page still has ink.
        int32_t printableWidth;
    };

    const TCase cases[] = {
            {"report", "ljet2p", 0, 0, 2500},
            {"shapes", "ljet2p", 0, 0, 2500},
            {"ramp", "ljet2p", 0, 0, 2500},
            {"bars", "ljet2p", 0, 0, 2500},
            {"shapes", "ljetplus", -60, 75, kWidth},
            {"ramp", "ljetplus", -60, 75, kWidth},
            {"bars", "ljetplus", -60, 75, kWidth},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.page + " " + c.device);
        int32_t width = 0;
        int32_t height = 0;
        const std::vector<uint8_t> expected = ReadPbm(Ghostscript(c.page, "pbmraw"), width, height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        std::vector<uint8_t> ours = Render(Ghostscript(c.page, c.device));
        const TBlockDifference worst =
                WorstBlockDifference(ours, expected, c.shiftX, c.shiftY, c.printableWidth);
        std::printf(
                "%s %s: worst block difference %.1f %% at %d,%d (%d dots against %d)\n",
                c.page.c_str(),
                c.device.c_str(),
                worst.Percent,
                worst.X,
                worst.Y,
                worst.InkA,
                worst.InkB);
        EXPECT_LE(worst.Percent, kBlockBound);
        // The comparison sees a line of text or a bar that is not drawn: a band of 24 rows
        // (2 mm) left blank across the inked part of the page.
        const int32_t band = InkedRow(expected, c.shiftY);
        ASSERT_GE(band, 0);
        std::fill(
                ours.begin() + static_cast<ptrdiff_t>(band) * kWidth,
                ours.begin() + static_cast<ptrdiff_t>(band + 24) * kWidth,
                uint8_t{0});
        EXPECT_GT(
                WorstBlockDifference(ours, expected, c.shiftX, c.shiftY, c.printableWidth).Percent,
                kBlockBound);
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
