// The program's --export-pdf command checked by other programs' PDF readers: qpdf, poppler
// (pdfinfo, pdftotext, pdffonts, pdftoppm) and MuPDF (mutool). A table of archives, the bundled
// examples and a few written here (every print-object kind, every paper size, marks, fonts),
// goes through the same checks; encryption, failures and the progress line have their own.

#include "ExportCommand.h"
#include "PDFPeerChecks.h"
#include "PixelAgreement.h"
#include "QvClasses/CodePage.h"
#include "QvClasses/FileStreams.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "SecurityPeers.h"
#include "TestStreams.h"
#include "archive-builder/TrwArchiveBuilder.h"
#include "pdf/TPDFImages.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/EmfRecorder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace dav {
namespace {

namespace fs = std::filesystem;

using test::kExamples;
using test::kProgram;
using test::Program;
using test::Q;

// ----- Archives written here -------------------------------------------------------------------

std::unique_ptr<TrwPrintText> Text(
        const char* face,
        int32_t size,
        uint8_t style = 0,
        TAlignment alignment = TAlignment::taLeftJustify,
        TColor color = clBlack,
        uint8_t charset = 1)
{
    // Returns a ready-made text object; the builder can place it more than once, as BuildPapers
    // does with a single label.
    auto text = std::make_unique<TrwPrintText>();
    text->Font().SetName(face);
    text->Font().SetSize(size);
    text->Font().SetStyle(style);
    text->Font().SetColor(color);
    text->Font().SetCharset(charset);
    text->SetAlignment(alignment);
    return text;
}

std::string JpegPictureData()
{
    // A 48 x 32 picture with a red left half and a blue right half, so that a mirrored or shifted
    // image changes the pixels compared later.
    TPDFBitmap bitmap = TPDFBitmap::Make(48, 32, TPDFPixelFormat::pf24bit);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            bitmap.SetPixelColor(x, y, x < 24 ? RGB(200, 40, 30) : RGB(30, 90, 200));
        }
    }
    const std::string jpeg = EncodeJpeg(bitmap, 90, false);
    // The picture data is a class name prefixed by its length (10 letters after the length byte),
    // then the JPEG's byte count as four little-endian bytes, then the JPEG itself.
    std::string data = std::string("\x0ATJPEGImage", 11);
    const auto size = static_cast<uint32_t>(jpeg.size());
    data += std::string{
            static_cast<char>(size),
            static_cast<char>(size >> 8),
            static_cast<char>(size >> 16),
            static_cast<char>(size >> 24)};
    return data + jpeg;
}

// Writes the low byte first. Put32 then writes the low 16 bits first, so both helpers are
// little-endian.
void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 16 x 16 icon: a green square with a transparent border.
std::string IconPictureData()
{
    TSurfaceBitmap b;
    b.Width = 16;
    b.Height = 16;
    b.Pixels.assign(256, 0xFF2E8B57u);
    std::vector<uint8_t> header, bits;
    // EncodeDib32 fills a bitmap header and 32-bit pixels for the whole 16 x 16 area.
    gdi::EncodeDib32(b, {0, 0, 16, 16}, false, header, bits);
    // An icon image stores twice its height, to cover both the colour bits and the AND mask that
    // follows. Bytes 8 to 11 of the bitmap header hold that height.
    const int32_t doubled = 32;
    std::memcpy(&header[8], &doubled, 4);
    // The AND mask has one bit per pixel, with each row padded to 4 bytes: 16 pixels fill 2 bytes
    // and are padded to 4, giving 64 bytes. Set bits mark transparent pixels.
    std::string mask(16 * 4, '\0');
    for (int y = 0; y < 16; ++y) {
        // Rows 0–1 and 14–15 are transparent across all 16 pixels. Every other row sets pixels 0–1
        // (0xC0 in its first byte) and 14–15 (0x03 in its second), which makes a two-pixel border.
        if (y < 2 || y >= 14) {
            std::fill_n(mask.begin() + y * 4, 2, '\xFF');
        } else {
            mask[static_cast<size_t>(y * 4)] = '\xC0';
            mask[static_cast<size_t>(y * 4 + 1)] = '\x03';
        }
    }
    std::string ico;
    // The icon directory (reserved 0, type 1, one image) comes first, then its single entry: 16 x
    // 16, no palette, one plane, 32 bits per pixel, the image's byte size, and offset 22, which is
    // the 6-byte directory plus the 16-byte entry.
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, 1);
    ico += std::string{16, 16, 0, 0};
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, static_cast<uint32_t>(header.size() + bits.size() + mask.size()));
    Put32(ico, 22);
    ico.append(header.begin(), header.end());
    ico.append(bits.begin(), bits.end());
    ico += mask;
    // Unlike the JPEG and metafile data, the icon's class name is followed by no size field.
    return std::string("\x05TIcon", 6) + ico;
}

// An enhanced metafile drawn with our recorder: a framed diagonal and a label.
std::string MetafilePictureData()
{
    gdi::TEmfRecorder recorder(200, 120);
    recorder.SetPen({RGB(0x80, 0, 0), 3, TPenStyle::psSolid, TPenMode::pmCopy});
    recorder.SetBrush({RGB(0xFF, 0xF0, 0xC0), TBrushStyle::bsSolid, {}});
    recorder.Rectangle({2, 2, 198, 118});
    recorder.MoveTo(10, 110);
    recorder.LineTo(190, 10);
    const TMetafilePtr metafile = recorder.Finish();
    std::string data = std::string("\x09TMetafile", 10);
    // Here the size field counts itself: 4 plus the metafile's bytes. The JPEG's field, by
    // contrast, counts only the JPEG.
    Put32(data, static_cast<uint32_t>(metafile->Bytes.size() + 4));
    data.append(metafile->Bytes.begin(), metafile->Bytes.end());
    return data;
}

std::string SoftFont()
{
    return test::ReadFile(fs::path(DAV_SOURCE_DIR) / "data/softfonts/NELTX10B.pcl");
}

// Every print-object kind: texts in alignments, styles and colours, frames, lines, shapes,
// pictures of every kind and a PCL text.
void BuildObjects(TStream& stream)
{
    // The builder collects the placed objects into stream. Each object is set up first and then
    // placed at a rectangle on the current page.
    TrwArchiveBuilder b(stream);
    b.BeginPage();
    b.Place(*Text("Arial", 16, fsBold), {40, 40, 776, 70}, "Every print object");
    b.Place(*Text("Arial", 10), {40, 80, 300, 96}, "Left aligned text");
    b.Place(*Text("Arial", 10, 0, TAlignment::taCenter), {300, 80, 520, 96}, "Centred text");
    b.Place(*Text("Arial", 10, 0, TAlignment::taRightJustify), {520, 80, 776, 96}, "Right text");
    b.Place(*Text("Times New Roman", 12, fsItalic), {40, 104, 400, 124}, "Italic serif line");
    b.Place(*Text("Courier New", 10, fsUnderline), {400, 104, 776, 124}, "Underlined mono");
    b.Place(*Text("Arial", 10, fsStrikeOut, TAlignment::taLeftJustify, RGB(0xC0, 0, 0)),
            {40, 130, 400, 146},
            "Struck red words");
    auto wrapped = Text("Times New Roman", 10);
    wrapped->SetWordWrap(true);
    b.Place(*wrapped,
            {400, 130, 640, 190},
            "A paragraph that wraps over several lines inside its placement rectangle.");

    TrwPrintFrame band;
    band.SetColor(RGB(0xD9, 0xE2, 0xF3));
    band.SetBoundLines(kAllColumnLines);
    band.SetBoundLinesWidth(2);
    b.Place(band, {40, 200, 380, 260});
    TrwPrintFrame open;
    open.SetColor(clNone);
    open.SetBoundLines(rclTop | rclBottom);
    open.SetBoundLinesWidth(1);
    b.Place(open, {420, 200, 776, 260});

    int32_t y = 280;
    // Three horizontal rules 14 apart starting at y 280: a solid one 3 wide, then dashed and
    // dotted ones 1 wide.
    for (const TPenStyle style : {TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot}) {
        TrwPrintLine line;
        line.SetLineStyle(style);
        line.SetLineWidth(style == TPenStyle::psSolid ? 3 : 1);
        line.SetLineColor(RGB(0x20, 0x40, 0x80));
        b.Place(line, {40, y, 776, y});
        y += 14;
    }
    TrwPrintLine vertical;
    vertical.SetLineWidth(2);
    b.Place(vertical, {700, 330, 700, 420});

    int32_t x = 40;
    // Six 90 x 70 shapes spaced 105 apart from x 40; the last starts at 565 and ends at 655.
    for (const TShapeType shape :
         {TShapeType::stRectangle,
          TShapeType::stSquare,
          TShapeType::stRoundRect,
          TShapeType::stRoundSquare,
          TShapeType::stEllipse,
          TShapeType::stCircle}) {
        TrwPrintShape s;
        s.SetShapeType(shape);
        s.SetColor(RGB(0xF2, 0xF2, 0xF2));
        s.SetBoundLinesColor(RGB(0x1F, 0x4E, 0x79));
        s.SetBoundLinesWidth(2);
        b.Place(s, {x, 340, x + 90, 410});
        x += 105;
    }

    // Red grows by 4 per pixel along x and green by 5 along y, with blue fixed. At (63, 47) red is
    // 252 and green 235, both still within a byte.
    const std::string bmp = MakeBmpFile(64, 48, [](int32_t px, int32_t py) -> uint32_t {
        return static_cast<uint32_t>(px * 4) << 16 | static_cast<uint32_t>(py * 5) << 8 | 0x80;
    });
    // An 8-pixel checkerboard in two colours.
    const std::string png = MakePngFile(64, 48, [](int32_t px, int32_t py) -> uint32_t {
        return ((px / 8 + py / 8) % 2 == 0) ? 0x1F4E79 : 0xF0F0F0;
    });
    const std::vector<std::pair<std::string, std::string>> pictures = {
            {"Bitmap", BitmapPictureData(bmp)},
            {"PNG", PngPictureData(png)},
            {"JPEG", JpegPictureData()},
            {"Icon", IconPictureData()},
            {"Metafile", MetafilePictureData()},
    };
    // Five 128 x 96 pictures at steps of 145 from x 40, each with its kind written under it.
    x = 40;
    for (const auto& [name, data] : pictures) {
        TrwPrintImage image;
        image.Picture().SetData(data);
        b.Place(image, {x, 440, x + 128, 536});
        b.Place(*Text("Arial", 8, 0, TAlignment::taCenter), {x, 540, x + 128, 554}, name);
        x += 145;
    }

    TrwPrintPCLText pcl;
    pcl.PCLFont().SetData(SoftFont());
    b.Place(pcl, {40, 600, 41, 601}, "PCL SOFT FONT TEXT");
    b.Finish();
}

// One page per paper size of the mapping table, plus landscape, custom and a 300-unit page.
void BuildPapers(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    // A single label object serves every placement on every page.
    const auto label = Text("Arial", 12);
    // The sizes are in 96-per-inch units, so Letter at 8.5 x 11 inches gives 816 x 1056. Landscape
    // A4 swaps A4's two numbers.
    const std::vector<TrwPageSetup> pages = {
            {816, 1056, TrwPaperSize::psLetter},
            {816, 1344, TrwPaperSize::psLegal},
            {696, 1008, TrwPaperSize::psExecutive},
            {1123, 1587, TrwPaperSize::psA3},
            {794, 1123, TrwPaperSize::psA4},
            {559, 794, TrwPaperSize::psA5},
            {971, 1375, TrwPaperSize::psB4},
            {688, 971, TrwPaperSize::psB5},
            {816, 1248, TrwPaperSize::psFolio},
            {813, 1040, TrwPaperSize::psQuarto},
            {372, 852, TrwPaperSize::psEnv9},
            {396, 912, TrwPaperSize::psEnv10},
            {432, 996, TrwPaperSize::psEnv11},
            {1123, 794, TrwPaperSize::psA4, TrwPaperOrientation::rpoLandscape},
            {600, 400, TrwPaperSize::psCustom, TrwPaperOrientation::rpoLandscape},
            {1056, 1632, TrwPaperSize::psTabloid},
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        b.BeginPage(pages[i]);
        b.Place(*label, {40, 40, 340, 60}, "Paper " + std::to_string(i + 1));
        b.Place(*label, {40, 300, 340, 320}, "Second line");
    }
    // EndRun closes the run of paper pages, so the next page opens a run of its own.
    b.EndRun();
    b.BeginPage({2550, 3300, TrwPaperSize::psCustom});
    b.Place(*Text("Arial", 12), {300, 300, 1500, 400}, "Three hundred units per inch");
    // The 300 in this EndRun goes with this run; its 2550 x 3300 page is 8.5 x 11 inches at 300
    // units per inch.
    b.EndRun({0, "", 0, 300});
    b.Finish();
}

void BuildMarks(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    const auto label = Text("Arial", 12);
    for (int n = 1; n <= 3; ++n) {
        b.BeginPage();
        b.Place(*label, {40, 40, 400, 60}, "Marked page " + std::to_string(n));
    }
    // Page 1 gets one mark and page 3 gets two, one of them with an empty label, while page 2 gets
    // none.
    b.AddMark(1, 100, 200, 200, 80, "first");
    b.AddMark(3, 300, 500, 120, 120, "");
    b.AddMark(3, 500, 700, 60, 40, "small");
    b.Finish();
}

// Arial and Times New Roman in the Western character set, and a Central European face.
void BuildFonts(TStream& stream)
{
    TrwArchiveBuilder b(stream);
    b.BeginPage();
    b.Place(*Text("Arial", 14), {40, 40, 600, 64}, "Arial Western");
    b.Place(*Text("Times New Roman", 14), {40, 80, 600, 104}, "Times New Roman Western");
    // ExportFonts below expects this text's font to be embedded as TrueType, unlike the two
    // Western faces.
    b.Place(*Text("Arial", 14, 0, TAlignment::taLeftJustify, clBlack, 238),
            {40, 120, 600, 144},
            "Central European \x8A\x9A\xE8");
    b.Finish();
}

// One page per metafile, each as an image's picture under its file name.
void BuildMetafilePages(TStream& stream, const std::vector<fs::path>& files)
{
    TrwArchiveBuilder b(stream);
    for (const fs::path& file : files) {
        const std::string emf = test::ReadFile(file);
        // The same layout as MetafilePictureData: the size field counts itself plus the metafile's
        // bytes.
        std::string data = std::string("\x09TMetafile", 10);
        Put32(data, static_cast<uint32_t>(emf.size() + 4));
        TrwPrintImage image;
        image.Picture().SetData(data + emf);
        b.BeginPage();
        // The file name written on each page lets a failing page be traced back to its fixture.
        b.Place(*Text("Arial", 12), {40, 40, 776, 60}, file.filename().string());
        b.Place(image, {40, 80, 776, 600});
    }
    b.Finish();
}

// Metafiles written by other programs, kept as fixtures beside the tests.
void BuildForeignMetafiles(TStream& stream)
{
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(fs::path(DAV_SOURCE_DIR) / "tests/fixtures/emf")) {
        if (entry.path().extension() == ".emf") {
            files.push_back(entry.path());
        }
    }
    // directory_iterator yields entries in no set order, so sorting fixes which fixture lands on
    // which page.
    std::sort(files.begin(), files.end());
    BuildMetafilePages(stream, files);
}

// gnuplot's bars filled with monochrome pattern brushes.
void BuildPatternBrushes(TStream& stream)
{
    BuildMetafilePages(stream, {fs::path(DAV_FIXTURES_DIR) / "emf/gnuplot-pattern-bars.emf"});
}

struct TArchive
{
    std::string Name;
    fs::path Path;
};

// gtest uses this PrintTo for parameter values in its messages, so a failing case is named by its
// archive rather than shown as raw bytes.
void PrintTo(const TArchive& archive, std::ostream* out)
{
    *out << archive.Name;
}

class ExportPeers : public ::testing::TestWithParam<TArchive>
{
protected:
    // Runs once, before the suite's first test.
    static void SetUpTestSuite() { RegisterResultModelClasses(); }

    // gtest makes a new fixture for each test, so every test gets its own temporary directory.
    test::TTempDir m_dir;
};

// The folder is a function-local static, made on first call and shared by all later ones. Each
// archive is therefore built at most once per run, and later calls just return its path.
// Registration happens here too, because Archives() is evaluated while the suite's parameters are
// built, before SetUpTestSuite runs.
fs::path Written(const std::string& name, void (*build)(TStream&))
{
    static test::TTempDir folder;
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
        RegisterResultModelClasses();
        TMemoryStream stream;
        build(stream);
        test::WriteFile(path, test::Contents(stream));
    }
    return path;
}

std::vector<TArchive> Archives()
{
    // Three bundled examples and six archives built here all go through every TEST_P of the suite.
    return {
            {"payroll", kExamples / "payroll-register.rwa"},
            {"taxform", kExamples / "tax-form.rwa"},
            {"images", kExamples / "images.rwa"},
            {"objects", Written("objects.rwa", &BuildObjects)},
            {"papers", Written("papers.rwa", &BuildPapers)},
            {"marks", Written("marks.rwa", &BuildMarks)},
            {"fonts", Written("fonts.rwa", &BuildFonts)},
            {"foreignmetafiles", Written("foreign-metafiles.rwa", &BuildForeignMetafiles)},
            {"patternbrushes", Written("pattern-brushes.rwa", &BuildPatternBrushes)},
    };
}

// The visible texts of each page, as UTF-8, as the export draws them.
std::vector<std::vector<std::string>> VisibleTexts(const fs::path& archive)
{
    // The expectations are read from the archive itself, not from the exported PDF.
    TCvFileStream stream(archive.string(), fmOpenRead);
    TrwVirtualPage page;
    page.ReadHeader(stream);
    std::vector<std::vector<std::string>> pages;
    for (int32_t n = 1; n <= page.PageCount(); ++n) {
        page.LoadPage(n, stream);
        std::vector<std::string> texts;
        TMemoryStream& data = page.PageData();
        data.SetPosition(0);
        // Page data is a sequence of records, each a 16-bit object id followed by that object's
        // placement. An id the repository does not know ends the scan of the page.
        while (data.GetPosition() < data.GetSize()) {
            TrwPrintObject* object = page.Repository().Object(data.ReadU16());
            if (object == nullptr) {
                break;
            }
            object->ReadPlacement(data);
            auto* text = dynamic_cast<TrwPrintText*>(object);
            // Only visible texts that are not empty count. Their bytes pass through the code page
            // of the font's charset to UTF-16 and then to UTF-8, which is what pdftotext prints.
            if (text != nullptr && object->Visible() && !text->Text.empty()) {
                const int codePage = CharsetToCodePage(text->Font().Charset());
                texts.push_back(Utf16ToUtf8(CodePageToUtf16(text->Text, codePage)));
            }
        }
        pages.push_back(texts);
    }
    return pages;
}

// Whitespace is dropped on both sides, because extraction can split or join words differently from
// how they were placed: "Left aligned text" becomes "Leftalignedtext".
std::string WithoutSpaces(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    return out;
}

// Returns -1 when pdfinfo prints no "Pages:" line, so a comparison fails instead of std::stoi
// throwing. The 6 skips the label, and stoi skips the padding after it.
int PdfPages(const fs::path& pdf, const std::string& options = "")
{
    const auto info = test::RunCommand("pdfinfo " + options + " " + Q(pdf));
    const size_t at = info.Output.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.Output.substr(at + 6));
}

TEST_P(ExportPeers, StructureIsCleanInEveryReader)
{
    const TArchive& archive = GetParam();
    const fs::path pdf = m_dir / (archive.Name + ".pdf");
    // Only this test exports with --compress; the suite's other tests export uncompressed streams.
    const auto run = Program("--export-pdf " + Q(archive.Path) + " -o " + Q(pdf) + " --compress");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // Under RunCommand the program has no terminal, so the progress line checked in
    // ProgressIsALineRewrittenOnATerminalOnly must not appear.
    EXPECT_EQ(run.Output, "") << "nothing on standard error when it is no terminal";

    const auto check = test::QpdfCheck(pdf.string());
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    // The PDF's page count must equal the archive's, because VisibleTexts gives one entry per page
    // even when a page has no text.
    EXPECT_EQ(PdfPages(pdf), static_cast<int>(VisibleTexts(archive.Path).size()));
    // mutool renders every page and throws the result away; MutoolComplaints keeps only its
    // warnings, and there must be none.
    const auto draw = test::RunCommand("mutool draw -q -o /dev/null " + Q(pdf));
    EXPECT_EQ(draw.ExitCode, 0);
    EXPECT_EQ(test::MutoolComplaints(draw.Output), "");
}

// Read in content order, so that the boxes of a digit net give back its text in one piece.
TEST_P(ExportPeers, EveryVisibleTextIsExtracted)
{
    const TArchive& archive = GetParam();
    const fs::path pdf = m_dir / (archive.Name + ".pdf");
    ASSERT_EQ(Program("--export-pdf " + Q(archive.Path) + " -o " + Q(pdf)).ExitCode, 0);
    const auto pages = VisibleTexts(archive.Path);
    for (size_t n = 1; n <= pages.size(); ++n) {
        const std::string page = std::to_string(n);
        // One page at a time, so each placed text is looked for only on its own page.
        const auto text =
                test::RunCommand("pdftotext -raw -f " + page + " -l " + page + " " + Q(pdf) + " -");
        const std::string extracted = WithoutSpaces(text.Output);
        // A substring search lets one extraction hold several placed texts in any order.
        for (const std::string& placed : pages[n - 1]) {
            EXPECT_NE(extracted.find(WithoutSpaces(placed)), std::string::npos)
                    << archive.Name << " page " << n << ": " << placed << "\n"
                    << text.Output;
        }
    }
}

// Returns an image with width 0 when libpng cannot open or decode the file, which the ASSERT_GT
// checks in the caller catch. PNG_FORMAT_RGB asks for 3 bytes per pixel with no alpha, and stride
// 0 means packed rows.
test::TRgbImage ReadPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    test::TRgbImage out;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.Rgb.data(), 0, nullptr) == 0) {
        return {};
    }
    return out;
}

// The share of the clearly inked pixels of either image that have some ink within one pixel in
// the other. Anti-aliasing changes the shade of edges, not whether there is ink, so a text, rule
// or fill missing from one rendering shows here even on pages that are mostly white.
double InkCoverage(const test::TRgbImage& a, const test::TRgbImage& b)
{
    // Only the overlapping area is compared, so a small size difference between the two renderers
    // cannot index past either image.
    const int w = std::min(a.Width, b.Width);
    const int h = std::min(a.Height, b.Height);
    // Pixels below 160 in any channel count as dark and must be matched. The looser 235 threshold
    // decides what counts as a match, so a faint anti-aliased edge next to a dark pixel still
    // counts: (120, 200, 200) is dark, while (230, 240, 240) is only inked.
    auto dark = [](const uint8_t* p) {
        return p[0] < 160 || p[1] < 160 || p[2] < 160;
    };
    auto inked = [](const uint8_t* p) {
        return p[0] < 235 || p[1] < 235 || p[2] < 235;
    };
    // Looks at the 3 x 3 neighbourhood, clipped to the overlap.
    auto inkNear = [&](const test::TRgbImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && inked(image.At(nx, ny))) {
                    return true;
                }
            }
        }
        return false;
    };
    int64_t darkPixels = 0, covered = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Both directions are checked, so ink present in only one image lowers the share
            // either way. A pixel dark in both images is counted twice.
            if (dark(a.At(x, y))) {
                ++darkPixels;
                covered += inkNear(b, x, y) ? 1 : 0;
            }
            if (dark(b.At(x, y))) {
                ++darkPixels;
                covered += inkNear(a, x, y) ? 1 : 0;
            }
        }
    }
    // Two blank pages give 1.0 instead of a division by zero.
    return darkPixels > 0 ? static_cast<double>(covered) / static_cast<double>(darkPixels) : 1.0;
}

TEST_P(ExportPeers, PagesLookLikeOurOwnRendering)
{
    const TArchive& archive = GetParam();
    const fs::path pdf = m_dir / (archive.Name + ".pdf");
    ASSERT_EQ(Program("--export-pdf " + Q(archive.Path) + " -o " + Q(pdf)).ExitCode, 0);
    const int pages = PdfPages(pdf);
    ASSERT_GT(pages, 0);
    for (int n = 1; n <= pages; ++n) {
        const std::string page = std::to_string(n);
        const fs::path ours = m_dir / ("ours-" + page + ".png");
        const fs::path theirs = m_dir / ("theirs-" + page);
        // Our renderer and pdftoppm both draw at 96 dpi, so their pixels line up one to one.
        ASSERT_EQ(
                Program("--render " + Q(archive.Path) + " --page " + page + " --dpi 96 -o "
                        + Q(ours))
                        .ExitCode,
                0);
        ASSERT_EQ(
                test::RunCommand(
                        "pdftoppm -r 96 -f " + page + " -l " + page + " -singlefile " + Q(pdf) + " "
                        + Q(theirs))
                        .ExitCode,
                0);
        const test::TRgbImage a = ReadPng(ours);
        const test::TRgbImage b = test::ReadPpm(test::ReadFile(theirs.string() + ".ppm"));
        ASSERT_GT(a.Width, 0);
        ASSERT_GT(b.Width, 0);
        // Agreement's All is the share of all pixels that agree, as the printf below reports. On
        // mostly white pages it stays high even when ink is missing, which is why InkCoverage is
        // also checked.
        const test::TAgreement agreement = test::Agreement(a, b);
        const double coverage = InkCoverage(a, b);
        EXPECT_GE(agreement.All, 0.98) << archive.Name << " page " << n;
        // Standard fonts stand in for their look-alikes and pen dashes have their own lengths in
        // PDF, so some ink moves; a missing text, rule, fill or picture is far more than this.
        EXPECT_GE(coverage, 0.95) << archive.Name << " page " << n;
        // The figures are printed on success too, so the log shows how far each page is from the
        // thresholds.
        std::printf(
                "%s page %d: %.4f of all pixels agree, %.4f of the inked ones are covered\n",
                archive.Name.c_str(),
                n,
                agreement.All,
                coverage);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Archives, ExportPeers, ::testing::ValuesIn(Archives()), [](const auto& archive) {
            return archive.param.Name;
        });

TEST(ExportFonts, WesternArialAndTimesAreStandardAndCentralEuropeanIsEmbedded)
{
    test::TTempDir dir;
    const fs::path pdf = dir / "fonts.pdf";
    ASSERT_EQ(
            Program("--export-pdf " + Q(Written("fonts.rwa", &BuildFonts)) + " -o " + Q(pdf))
                    .ExitCode,
            0);
    // pdffonts prints one font per line, so each line is keyed by its first word, the font name.
    // Header lines end up under their first word as well.
    const auto fonts = test::RunCommand("pdffonts " + Q(pdf));
    std::map<std::string, std::string> lines;
    std::istringstream in(fonts.Output);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        lines[line.substr(0, space)] = line;
    }
    ASSERT_TRUE(lines.count("Helvetica")) << fonts.Output;
    EXPECT_NE(lines["Helvetica"].find("Type 1"), std::string::npos) << fonts.Output;
    // " no  " is the emb column's value for a font that is referenced but not embedded.
    EXPECT_NE(lines["Helvetica"].find(" no  "), std::string::npos) << fonts.Output;
    ASSERT_TRUE(lines.count("Times-Roman")) << fonts.Output;
    EXPECT_NE(lines["Times-Roman"].find(" no  "), std::string::npos) << fonts.Output;
    bool embedded = false;
    // Every TrueType line must be embedded, and at least one such line must exist.
    for (const auto& [name, line] : lines) {
        if (line.find("TrueType") != std::string::npos) {
            embedded = true;
            EXPECT_NE(line.find(" yes "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(embedded) << fonts.Output;
}

// ----- Encryption -------------------------------------------------------------------------------

struct TProtection
{
    std::string Owner, User, Permissions;
    std::string Flags; // pdfinfo's permission summary
};

TEST(ExportProtection, PasswordsOpenTheFileAndPermissionsApply)
{
    // The four cases are: both passwords, owner only, neither, and user only. Permissions are
    // given as a comma list.
    const std::vector<TProtection> cases = {
            {"owner secret",
             "user secret",
             "print,copy",
             "print:yes copy:yes change:no addNotes:no"},
            {"owner secret", "", "annotate", "print:no copy:no change:no addNotes:yes"},
            {"", "", "print", "print:yes copy:no change:no addNotes:no"},
            {"", "only user", "modify,copy", "print:no copy:yes change:yes addNotes:no"},
    };
    test::TTempDir dir;
    const fs::path archive = kExamples / "payroll-register.rwa";
    for (size_t i = 0; i < cases.size(); ++i) {
        const TProtection& c = cases[i];
        const fs::path pdf = dir / ("protected-" + std::to_string(i) + ".pdf");
        std::string args =
                "--export-pdf " + Q(archive) + " -o " + Q(pdf) + " --permissions " + c.Permissions;
        if (!c.Owner.empty()) {
            // Passwords are passed in files ending with a newline. The same two file names are
            // overwritten from case to case.
            test::WriteFile(dir / "owner", c.Owner + "\n");
            args += " --owner-password-file " + Q(dir / "owner");
        }
        if (!c.User.empty()) {
            test::WriteFile(dir / "user", c.User + "\n");
            args += " --user-password-file " + Q(dir / "user");
        }
        const auto run = Program(args);
        ASSERT_EQ(run.ExitCode, 0) << run.Output;

        // Without an owner password the user password is the owner's too.
        for (const std::string& password : {c.Owner.empty() ? c.User : c.Owner, c.User}) {
            const auto check = test::RunCommand(
                    "qpdf --check " + (password.empty() ? "" : "'--password=" + password + "' ")
                    + Q(pdf));
            EXPECT_TRUE(test::QpdfOk(check)) << i << " " << password << "\n" << check.Output;
        }
        if (!c.User.empty()) {
            // When a user password is set, a wrong password must not open the file.
            EXPECT_NE(test::RunCommand("qpdf --check --password=wrong " + Q(pdf)).ExitCode, 0);
        }
        const std::string open = c.User.empty() ? std::string() : "-upw '" + c.User + "'";
        const auto info = test::RunCommand("pdfinfo " + open + " " + Q(pdf));
        EXPECT_NE(info.Output.find("Encrypted:       yes (" + c.Flags), std::string::npos)
                << i << "\n"
                << info.Output;
        // The example archive has 7 pages. pdfinfo gets the user password when there is one.
        EXPECT_EQ(PdfPages(pdf, open), 7);
    }
}

// ----- The command --------------------------------------------------------------------------

size_t Entries(const fs::path& folder)
{
    // Counts directory entries, so tests can show that no temporary file is left behind.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(ExportCommand, DocumentInformationFromTheCommandLine)
{
    test::TTempDir dir;
    const fs::path pdf = dir / "info.pdf";
    // Texts beyond ASCII: code page 1252 characters that PDFDocEncoding keeps at other codes,
    // and a no-break space it lacks (a UTF-16 string).
    const auto run =
            Program("--export-pdf " + Q(kExamples / "tax-form.rwa") + " -o " + Q(pdf)
                    + " --title 'M\u00fcller \u2013 Q4 \u20ac' --author 'H. Gr\u00fcn'"
                      " --subject '\u0152uvre \u017dupa \u2122' --creator 'Q4\u00a02026'");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const auto info = test::RunCommand("pdfinfo " + Q(pdf));
    const auto mutool = test::MutoolMetadata(dir, pdf.string());

    const struct
    {
        const char* Key;
        const char* Text;
    } entries[] = {
            {"Title", "M\u00fcller \u2013 Q4 \u20ac"},
            {"Author", "H. Gr\u00fcn"},
            {"Subject", "\u0152uvre \u017dupa \u2122"},
            {"Creator", "Q4\u00a02026"},
            {"Keywords", "Corvalant"}};

    for (const auto& entry : entries) {
        std::string line = std::string(entry.Key) + ":";
        // pdfinfo pads "Key:" to 17 columns before the value; "Title:" gets 11 spaces.
        line.resize(17, ' ');
        line += entry.Text + std::string("\n");
        EXPECT_NE(info.Output.find(line), std::string::npos) << line << info.Output;
        // mutool's metadata comes as key=value lines.
        const std::string seen = std::string(entry.Key) + "=" + entry.Text + "\n";
        EXPECT_NE(mutool.Output.find(seen), std::string::npos) << seen << mutool.Output;
    }
}

TEST(ExportCommand, FailureBeforeTheFirstPageLeavesOutAsItWas)
{
    test::TTempDir dir;
    const fs::path out = dir / "out.pdf";
    test::WriteFile(out, "older");
    test::WriteFile(dir / "not-an-archive.rwa", "plain text, no archive");
    const auto run = Program("--export-pdf " + Q(dir / "not-an-archive.rwa") + " -o " + Q(out));
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("is not a report result archive"), std::string::npos) << run.Output;
    // The old content survives, and the directory holds only out.pdf and the input (2 entries);
    // after the cut archive is added there are 3.
    EXPECT_EQ(test::ReadFile(out), "older");
    EXPECT_EQ(Entries(dir.Path()), 2u);

    // A cut archive fails on its header, before any page.
    const std::string payroll = test::ReadFile(kExamples / "payroll-register.rwa");
    // Half of the example archive's bytes.
    test::WriteFile(dir / "cut.rwa", payroll.substr(0, payroll.size() / 2));
    const auto cut = Program("--export-pdf " + Q(dir / "cut.rwa") + " -o " + Q(out));
    EXPECT_NE(cut.ExitCode, 0);
    EXPECT_NE(cut.Output.find("qvDAVivezev: "), std::string::npos) << cut.Output;
    EXPECT_EQ(test::ReadFile(out), "older");
    EXPECT_EQ(Entries(dir.Path()), 3u);
}

TEST(ExportCommand, FailureAfterSomePagesKeepsThemAndReportsTheError)
{
    test::TTempDir dir;
    const fs::path archive = kExamples / "payroll-register.rwa";
    std::string bytes = test::ReadFile(archive);
    {
        TMemoryStream stream;
        stream.WriteBytes(bytes);
        TrwVirtualPage page;
        page.ReadHeader(stream);
        // PagesList is indexed from 0, so index 4 is the fifth page's entry, and four bytes at
        // that offset are overwritten.
        bytes.replace(page.Header().PagesList[4], 4, "XXXX"); // page 5 no longer loads
    }
    test::WriteFile(dir / "broken.rwa", bytes);
    const fs::path out = dir / "out.pdf";
    test::WriteFile(out, "older");
    const auto run = Program("--export-pdf " + Q(dir / "broken.rwa") + " -o " + Q(out));
    // Exit code 1, but the four pages before the broken one are kept in a PDF that qpdf accepts.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("qvDAVivezev: page 5 of 7: "), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("was finished with the pages rendered so far"), std::string::npos)
            << run.Output;
    EXPECT_EQ(PdfPages(out), 4);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(out.string())));
    // Two entries remain, the broken archive and out.pdf, so no temporary file is left.
    EXPECT_EQ(Entries(dir.Path()), 2u);
}

TEST(ExportCommand, AnArchiveWithoutPagesWritesNothing)
{
    test::TTempDir dir;
    {
        // A repository and a header that lists no page.
        RegisterResultModelClasses();
        TMemoryStream stream;
        TrwVirtualPage page;
        // The archive holds only a repository and a header with one repository entry of 0 and no
        // page.
        WriteComponent(stream, page.Repository());
        page.Header().ReposList.push_back(0);
        page.WriteHeader(stream);
        test::WriteFile(dir / "empty.rwa", test::Contents(stream));
    }
    const fs::path out = dir / "out.pdf";
    const auto run = Program("--export-pdf " + Q(dir / "empty.rwa") + " -o " + Q(out));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("The archive has no pages"), std::string::npos) << run.Output;
    // No output file is created, and the directory holds only the archive.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Entries(dir.Path()), 1u);
}

TEST(ExportCommand, ProgressIsALineRewrittenOnATerminalOnly)
{
    test::TTempDir dir;
    const fs::path out = dir / "out.pdf";
    test::WriteFile(
            dir / "run.sh",
            Q(kProgram) + " --export-pdf " + Q(kExamples / "payroll-register.rwa") + " -o " + Q(out)
                    + "\n");
    // script gives the program a terminal and copies what it writes there.
    const auto terminal =
            test::RunCommand("script -qec 'sh " + (dir / "run.sh").string() + "' /dev/null");
    ASSERT_EQ(terminal.ExitCode, 0) << terminal.Output;
    // Each progress update starts with a carriage return, so it overwrites the previous one on the
    // same line.
    EXPECT_NE(terminal.Output.find("\rConverting RWA to PDF: page 1 of 7"), std::string::npos)
            << terminal.Output;
    EXPECT_NE(terminal.Output.find("\rConverting RWA to PDF: page 7 of 7"), std::string::npos)
            << terminal.Output;
    EXPECT_EQ(PdfPages(out), 7);
}

TEST(ExportCommand, SecuredEnvelopesNeedTheFullAccessPassword)
{
    test::TTempDir dir;
    test::WriteFile(dir / "full", "full secret\n");
    test::WriteFile(dir / "preview", "preview secret\n");
    const fs::path secured = dir / "secured.rws";
    ASSERT_EQ(
            Program("--secure " + Q(kExamples / "payroll-register.rwa") + " -o " + Q(secured)
                    + " --full-password-file " + Q(dir / "full") + " --preview-password-file "
                    + Q(dir / "preview") + " --compress")
                    .ExitCode,
            0);
    const fs::path out = dir / "out.pdf";
    // Without a password file the export fails, and the message names the option to use.
    const auto missing = Program("--export-pdf " + Q(secured) + " -o " + Q(out));
    EXPECT_NE(missing.ExitCode, 0);
    EXPECT_NE(missing.Output.find("--password-file"), std::string::npos) << missing.Output;
    const auto preview =
            Program("--export-pdf " + Q(secured) + " -o " + Q(out) + " --password-file "
                    + Q(dir / "preview"));
    // The preview password is refused with a message about preview-only access, and no file is
    // written.
    EXPECT_NE(preview.ExitCode, 0);
    EXPECT_NE(preview.Output.find("preview-only"), std::string::npos) << preview.Output;
    EXPECT_FALSE(fs::exists(out));
    const auto full = Program(
            "--export-pdf " + Q(secured) + " -o " + Q(out) + " --password-file " + Q(dir / "full"));
    EXPECT_EQ(full.ExitCode, 0) << full.Output;
    // The full-access password lets all 7 pages through.
    EXPECT_EQ(PdfPages(out), 7);
}

} // namespace
} // namespace dav
