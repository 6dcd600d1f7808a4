// Drawing a typical payroll-register page (60 texts, 30 frames and lines) onto a raster at 96
// and 300 dpi, and the memory of drawing every page of a 1,000-page archive with pictures.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "RWEngine/pcl/BuiltInSoftFontData.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/NullSurface.h"
#include "platform/gdi/RasterSurface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace dav {
namespace {

// Fills one page of 816 × 1056 units with a title, 19 rows and 11 rules. That is 8.5 × 11 inches
// at the 96 per inch implied by the scale in BM_PayrollPage. Objects come from the repository, and
// every placement is appended to the page data.
void PayrollPage(TrwVirtualPage& page)
{
    page.SetWidth(816);
    page.SetHeight(1056);
    TrwPrintRepository& repository = page.Repository();
    TrwPrintText label;
    label.Font().SetName("Arial");
    label.Font().SetSize(9);
    TrwPrintText amount;
    amount.Font().SetName("Arial");
    amount.Font().SetSize(9);
    amount.SetAlignment(TAlignment::taRightJustify);
    amount.SetColor(clNone);
    TrwPrintText title;
    title.Font().SetName("Times New Roman");
    title.Font().SetSize(14);
    title.Font().SetStyle(fsBold);
    title.SetWordWrap(true);
    title.SetLayout(TTextLayout::tlCenter);
    TrwPrintFrame box;
    box.SetColor(clNone);
    TrwPrintLine rule;
    TrwPrintObject& l = repository.FindOrAdd(label);
    TrwPrintObject& a = repository.FindOrAdd(amount);
    TrwPrintObject& t = repository.FindOrAdd(title);
    TrwPrintObject& f = repository.FindOrAdd(box);
    TrwPrintObject& r = repository.FindOrAdd(rule);
    // The rectangle, and for text objects the text, are set first and then written into the page
    // data. This lets one repository object serve every placement of its kind.
    auto place = [&](TrwPrintObject& o, TRect rect, const std::string& text = {}) {
        o.SetPlacementRect(rect);
        if (auto* p = dynamic_cast<TrwPrintText*>(&o)) {
            p->Text = text;
        }
        o.WritePlacement(page.PageData());
    };
    place(t,
          {48, 40, 768, 90},
          "Payroll register for the period ending 31 December, all departments");
    // Rows are 46 units apart from y = 120. The last starts at 948 and its frame ends at 988. Each
    // row adds three texts and one frame: 57 texts and 19 frames in all.
    for (int row = 0; row < 19; ++row) {
        const int y = 120 + row * 46;
        place(l,
              {48, y, 300, y + 16},
              "Employee " + std::to_string(1000 + row) + " Lastname, First");
        place(a, {320, y, 520, y + 16}, std::to_string(1234 + row * 17) + ".56");
        place(a, {540, y, 740, y + 16}, std::to_string(98 + row) + ".10");
        place(f, {44, y - 4, 772, y + 40});
    }
    // Eleven horizontal rules, 80 apart, from y = 110 to y = 910.
    for (int i = 0; i < 11; ++i) {
        place(r, {48, 110 + i * 80, 768, 110 + i * 80});
    }
}

void BM_PayrollPage(benchmark::State& state)
{
    RegisterResultModelClasses();
    TrwVirtualPage page;
    PayrollPage(page);
    const double dpi = static_cast<double>(state.range(0));
    // Page units are 96 per inch. At 96 dpi the scale is 1 and the raster 816 × 1056; at 300 dpi
    // it is 3.125 and the raster 2550 × 3300.
    const double scale = dpi / 96;
    gdi::TRasterSurface raster(
            static_cast<int32_t>(816 * scale),
            static_cast<int32_t>(1056 * scale),
            static_cast<int32_t>(dpi),
            static_cast<int32_t>(dpi));
    page.SetCanvas(&raster);
    page.SetScale(scale, scale);
    page.Paint(); // fonts loaded once
    for (auto _ : state) {
        // Cleared each pass so every paint starts on a white raster.
        raster.Clear(clWhite);
        page.Paint();
        benchmark::DoNotOptimize(raster.Data());
    }
    // The raster is declared after the page and so destroyed before it, which is why the page is
    // detached from it first.
    page.SetCanvas(nullptr);
}

BENCHMARK(BM_PayrollPage)->Arg(96)->Arg(300)->Unit(benchmark::kMillisecond);

// The same page on a surface that measures but draws nothing: the cost of the model and the
// layout without the raster backend.
void BM_PayrollPageWithoutRaster(benchmark::State& state)
{
    RegisterResultModelClasses();
    TrwVirtualPage page;
    PayrollPage(page);
    gdi::TNullSurface canvas({TDeviceTechnology::dtNone, 96, 96, 816, 1056});
    page.SetCanvas(&canvas);
    for (auto _ : state) {
        page.Paint();
    }
    page.SetCanvas(nullptr);
}

BENCHMARK(BM_PayrollPageWithoutRaster)->Unit(benchmark::kMillisecond);

// A PCL text object drawing a 40-character text it has drawn before: the rendering comes from
// the object's text cache.
void BM_PCLTextFromItsCache(benchmark::State& state)
{
    const auto fonts = BuiltInSoftFontResources();
    TrwPrintPCLText text;
    text.PCLFont().SetData(std::string(
            reinterpret_cast<const char*>(fonts[3].Bytes.data()), fonts[3].Bytes.size()));
    TrwVirtualPage page;
    page.SetWidth(816);
    page.SetHeight(1056);
    gdi::TNullSurface canvas({TDeviceTechnology::dtNone, 96, 96, 816, 1056});
    page.SetCanvas(&canvas);
    text.SetPlacementRect({100, 200, 101, 201});
    text.Text = "Tax year 2026: wages, tips, compensation";
    text.WritePlacement(page.PageData());
    const auto paint = [&] {
        // Each call sets the page data to the same offset first, so every paint reads the same
        // placement.
        page.PageData().SetPosition(2);
        text.PaintTo(canvas, page);
    };
    paint(); // rendered once into the cache
    for (auto _ : state) {
        paint();
    }
    page.SetCanvas(nullptr);
}

BENCHMARK(BM_PCLTextFromItsCache)->Unit(benchmark::kMicrosecond);

// Four bytes, least significant first: 54 becomes 0x36 0 0 0, and 0x01020304 becomes 04 03 02 01.
std::string U32(uint32_t v)
{
    return {static_cast<char>(v),
            static_cast<char>(v >> 8),
            static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// A w x h 32-bit bitmap picture, distinct per seed.
std::string Picture(uint32_t seed, int32_t w, int32_t h)
{
    // Pixel bytes at four per pixel. 400 × 400 gives 640,000, and the file size written next is 54
    // + 640,000 = 640,054.
    const uint32_t bits = static_cast<uint32_t>(w * h * 4);
    std::string bmp = "BM" + U32(54 + bits) + U32(0) + U32(54);
    bmp += U32(40) + U32(static_cast<uint32_t>(w)) + U32(static_cast<uint32_t>(h))
           + std::string("\x01\x00\x20\x00", 4) + U32(0) + U32(bits) + U32(2835) + U32(2835)
           + U32(0) + U32(0);
    // Every pixel byte is the seed's low byte, so seeds 0 to 49 give 50 pictures that differ.
    bmp += std::string(bits, static_cast<char>(seed));
    // Prefixed with a length-counted name (7 for the seven letters of TBitmap) and the 4-byte size
    // of the bitmap that follows.
    return std::string("\x07TBitmap", 8) + U32(static_cast<uint32_t>(bmp.size())) + bmp;
}

// Reads the VmRSS line of /proc/self/status. stol skips the spaces after the 6-character prefix
// and stops before the unit. Returns 0 when no such line is found.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// 1,000 pages over one repository of 50 pictures (400 x 400); each page places two of them.
void BM_ThousandPagesMemory(benchmark::State& state)
{
    RegisterResultModelClasses();
    TMemoryStream archive;
    TrwVirtualPage writer;
    std::vector<uint32_t> pages;
    std::vector<TrwPrintImage*> images;
    // Fifty pictures go into the writer's repository. The pointers kept are to the repository's
    // objects, and those are what get placed on the pages.
    for (uint32_t i = 0; i < 50; ++i) {
        TrwPrintImage sample;
        sample.Picture().SetData(Picture(i, 400, 400));
        images.push_back(static_cast<TrwPrintImage*>(&writer.Repository().FindOrAdd(sample)));
    }
    writer.SetWidth(816);
    writer.SetHeight(1056);
    for (int n = 0; n < 1000; ++n) {
        writer.PageData().SetSize(0);
        for (int k = 0; k < 2; ++k) {
            // Picture index is (n * 2 + k) % 50. Page 0 uses 0 and 1, page 24 uses 48 and 49, and
            // page 25 wraps to 0 and 1, so each picture appears on 40 pages.
            TrwPrintImage& image = *images[static_cast<size_t>((n * 2 + k) % 50)];
            image.SetPlacementRect({10 + k * 300, 10, 300 + k * 300, 300});
            image.WritePlacement(writer.PageData());
        }
        // The offset of each page before it is written becomes its PagesList entry.
        pages.push_back(static_cast<uint32_t>(archive.GetPosition()));
        WriteComponent(archive, writer);
    }
    // The repository follows the last page, and its offset is the one ReposList entry. The header
    // is written last, after PagesList is filled.
    writer.Header().ReposList = {static_cast<uint32_t>(archive.GetPosition())};
    WriteComponent(archive, writer.Repository());
    writer.Header().PagesList = pages;
    writer.WriteHeader(archive);

    gdi::TNullSurface canvas({TDeviceTechnology::dtNone, 96, 96, 816, 1056});
    long growth = 0;
    for (auto _ : state) {
        TrwVirtualPage page;
        page.SetCanvas(&canvas);
        page.ReadHeader(archive);
        long after100 = 0;
        for (int32_t n = 1; n <= page.PageCount(); ++n) {
            page.LoadPage(n, archive);
            page.Paint();
            // Snapshot after page 100. Growth is the resident size after the last page minus this,
            // in kB.
            if (n == 100) {
                after100 = ResidentKilobytes();
            }
        }
        growth = ResidentKilobytes() - after100;
    }
    state.counters["rss_growth_kb_pages_100_to_1000"] = static_cast<double>(growth);
}

// One iteration, since a single pass already loads and paints all 1,000 pages.
BENCHMARK(BM_ThousandPagesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav
