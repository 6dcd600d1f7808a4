/*
 * Builds in memory the archives the print tests feed to PrintResult, each written by
 * TrwArchiveBuilder into a TMemoryStream and returned as bytes after Finish. Each builder follows
 * one order: pages begun, elements placed, a run ended, then Finish. SectionsArchive numbers pages
 * across its sections and widens a box 20 units per page, so a raster reads back as its page
 * number. The other builders give one box per layer, shared styles over many pages, and PCL
 * overlays mixed with ordinary drawing under a version 1 header.
 */
#include "PrintTestArchives.h"

#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "archive-builder/TrwArchiveBuilder.h"

#include <fstream>
#include <iterator>
#include <memory>

namespace dav::test {

namespace {

std::string Bytes(TMemoryStream& stream)
{
    // Rewinds first so the read starts at byte zero, whatever position the builder left.
    stream.SetPosition(0);
    return stream.ReadBytes(static_cast<size_t>(stream.GetSize()));
}

std::unique_ptr<TrwPrintFrame> BlackBox(uint8_t layer = 0)
{
    auto box = std::make_unique<TrwPrintFrame>();
    box->SetColor(clBlack);
    box->SetLayerNumber(layer);
    return box;
}

std::unique_ptr<TrwPrintText> Text(int32_t size = 12)
{
    auto text = std::make_unique<TrwPrintText>();
    text->Font().SetName("Arial");
    text->Font().SetSize(size);
    text->Font().SetColor(clBlack);
    text->SetColor(clNone);
    return text;
}

} // namespace

std::string PclFontData()
{
    std::ifstream in(
            std::string(DAV_SOURCE_DIR) + "/data/softfonts/NELTX10B.pcl", std::ios::binary);
    // If the file held no 'D', find answers npos and npos + 1 wraps to 0, so the whole file would
    // follow the new ID.
    std::string font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The built-in font's own ID download (ESC * c 82 D) gives way to a five-digit ID.
    return "\x1b*c21002D" + font.substr(font.find('D') + 1);
}

std::string SectionsArchive(const std::vector<TSection>& sections, int32_t headerPixelsPerInch)
{
    TMemoryStream stream;
    TrwArchiveBuilder b(stream);
    b.Header().PixelsPerInch = headerPixelsPerInch;
    const auto box = BlackBox();
    const auto text = Text();
    int32_t n = 0;
    for (const TSection& s : sections) {
        for (int32_t p = 0; p < s.Pages; ++p) {
            ++n;
            const bool landscape = s.Orientation == TrwPaperOrientation::rpoLandscape;
            // Landscape swaps the letter page's 816 x 1056 units (96 per inch).
            b.BeginPage(
                    {landscape ? 1056 : 816,
                     landscape ? 816 : 1056,
                     s.PaperSize,
                     s.Orientation,
                     s.Duplexing});
            // The box widens by 20 units per running page number n, across sections, which
            // PageShown reads back.
            b.Place(*box, {40, 40, 40 + 20 * n, 140});
            b.Place(*text, {40, 200, 400, 230}, "Page " + std::to_string(n));
        }
        // Each section closes its own run, carrying its tray and resolution.
        b.EndRun({0, s.TrayName, 0, s.PixelsPerInch});
    }
    b.Finish();
    return Bytes(stream);
}

std::string LayersArchive()
{
    TMemoryStream stream;
    TrwArchiveBuilder b(stream);
    b.BeginPage();
    for (uint8_t layer = 0; layer < 3; ++layer) {
        const int32_t x = 100 + 200 * layer;
        // Boxes at x = 100, 300, 500, one each on layers 0, 1, 2.
        b.Place(*BlackBox(layer), {x, 100, x + 100, 200});
    }
    b.EndRun({0x02, "", 0, 0});
    b.Finish();
    return Bytes(stream);
}

std::string FirstVersionPclArchive()
{
    TMemoryStream stream;
    TrwArchiveBuilder b(stream);
    b.Header().Version = 1;
    TrwPrintPCLText pclText;
    pclText.PCLFont().SetData(PclFontData());
    TrwPrintImage form;
    // A form overlay that places itself: margins of its own, then a 2 x 0.1 inch rule at 1 inch,
    // 3 inches (decipoints, whatever the unit of measure).
    form.PCLData().SetData("\x1b"
                           "E\x1b&l0E\x1b&a0L\x1b&a720H\x1b&a2160V\x1b*c1440H\x1b*c72V\x1b*c0P\f");
    b.BeginPage();
    b.Place(form, {0, 0, 816, 1056});
    b.Place(pclText, {96, 480, 400, 500}, "PCL TEXT ONE");
    b.Place(pclText, {96, 600, 400, 620}, "PCL TEXT TWO");
    b.Place(*BlackBox(), {500, 700, 700, 720});
    b.Place(*Text(), {96, 800, 600, 830}, "Ordinary text");
    b.BeginPage();
    b.Place(pclText, {96, 480, 400, 500}, "PAGE TWO");
    b.EndRun();
    b.Finish();
    return Bytes(stream);
}

std::string ManyPagesArchive(int32_t count)
{
    TMemoryStream stream;
    TrwArchiveBuilder b(stream);
    // Styles added once are placed by reference on every page.
    const auto box = b.AddStyle(*BlackBox());
    const auto text = b.AddStyle(*Text(10));
    for (int32_t n = 1; n <= count; ++n) {
        b.BeginPage();
        // 24 rows per page, from y = 40 to 960.
        for (int32_t y = 40; y < 1000; y += 40) {
            b.Place(box, {40, y, 60, y + 10});
            b.Place(text,
                    {80, y, 700, y + 20},
                    "Line " + std::to_string(y) + " of page " + std::to_string(n));
        }
    }
    b.EndRun();
    b.Finish();
    return Bytes(stream);
}

} // namespace dav::test
