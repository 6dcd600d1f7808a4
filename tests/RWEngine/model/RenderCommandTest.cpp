// The program's --render command on archives written with the model classes: every page to a
// PNG, page numbers and scales, and a page that draws badly.

#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dav {
namespace {

namespace fs = std::filesystem;

// Encodes v as four bytes, lowest byte first.
std::string U32(uint32_t v)
{
    return {static_cast<char>(v),
            static_cast<char>(v >> 8),
            static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Page 1: a frame and a text; page 2: an image whose picture does not decode; page 3: a line.
void WriteArchive(const fs::path& path)
{
    // Registered before any object is created and written.
    RegisterResultModelClasses();
    TrwVirtualPage writer;
    writer.SetWidth(200);
    writer.SetHeight(100);
    // The repository belongs to the page writer; each FindOrAdd below returns the repository's own
    // object, and its placements are written later.
    TrwPrintRepository& repository = writer.Repository();
    TrwPrintFrame frame;
    frame.SetColor(0x0000FF);
    TrwPrintText text;
    text.Font().SetName("Arial");
    TrwPrintImage broken;
    // A picture of the TBitmap class with a 4-byte body, "BMxx".
    broken.Picture().SetData(std::string("\x07TBitmap", 8) + U32(4) + "BMxx");
    TrwPrintLine line;
    TrwPrintObject& f = repository.FindOrAdd(frame);
    auto& t = static_cast<TrwPrintText&>(repository.FindOrAdd(text));
    TrwPrintObject& b = repository.FindOrAdd(broken);
    TrwPrintObject& l = repository.FindOrAdd(line);

    TMemoryStream archive;
    std::vector<uint32_t> pages;
    // Writes one page record: clears the page data, writes each placement into it, records where
    // the record starts, then writes the page.
    auto page = [&](const std::vector<std::pair<TrwPrintObject*, TRect>>& placements) {
        // Without this reset, each page would also carry the placements of the pages before it.
        writer.PageData().SetSize(0);
        for (const auto& [object, rect] : placements) {
            object->SetPlacementRect(rect);
            object->WritePlacement(writer.PageData());
        }
        // The offset is taken before WriteComponent, so it points at the start of this page's
        // record.
        pages.push_back(static_cast<uint32_t>(archive.GetPosition()));
        WriteComponent(archive, writer);
    };
    // The text object is shared, so its text must be set before page 1 writes its placement.
    t.Text = "Total";
    page({{&f, {10, 10, 50, 50}}, {&t, {60, 10, 190, 30}}});
    page({{&b, {10, 10, 50, 50}}});
    page({{&l, {0, 50, 200, 50}}});
    // The repository follows the three pages, so its offset is the current position.
    writer.Header().ReposList = {static_cast<uint32_t>(archive.GetPosition())};
    WriteComponent(archive, repository);
    writer.Header().PagesList = pages;
    // The header, holding both offset lists, is written last, after everything it points at.
    writer.WriteHeader(archive);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(archive.Memory()), archive.GetSize());
}

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A directory for each test, named from the run's random seed and std::rand, so that runs
        // do not share files.
        m_dir = fs::temp_directory_path()
                / ("render-test-"
                   + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                   + std::to_string(std::rand()));
        fs::create_directories(m_dir);
        m_archive = m_dir / "three.rwa";
        // Each test gets a freshly written archive.
        WriteArchive(m_archive);
    }

    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the program through the shell, drops stdout and sends stderr to a file that each call
    // overwrites; returns the exit status, or -1 if the program did not exit normally.
    int Run(const std::string& arguments, const std::string& command = "--render")
    {
        const std::string line = std::string(DAV_PROGRAM) + " " + command + " " + arguments
                                 + " >/dev/null 2>" + (m_dir / "stderr.txt").string();
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Only the last Run's stderr is available.
    std::string Errors()
    {
        std::ifstream in(m_dir / "stderr.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Width and height from a PNG's header.
    static std::pair<uint32_t, uint32_t> PngSize(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        unsigned char h[24] = {};
        // A PNG starts with an 8-byte signature and the IHDR chunk's length and type, so the width
        // sits at byte 16 and the height at byte 20, both big-endian.
        in.read(reinterpret_cast<char*>(h), sizeof h);
        auto be = [&](int i) {
            return (uint32_t{h[i]} << 24) | (uint32_t{h[i + 1]} << 16) | (uint32_t{h[i + 2]} << 8)
                   | h[i + 3];
        };
        return {be(16), be(20)};
    }

    fs::path m_dir;
    fs::path m_archive;
};

TEST_F(RenderCommand, OnePageAtAScaleOrAResolution)
{
    const fs::path png = m_dir / "one.png";
    // The archive's page is 200 x 100, so scale 1.5 gives 300 x 150.
    ASSERT_EQ(Run(m_archive.string() + " --page 1 --scale 1.5 -o " + png.string()), 0) << Errors();
    EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{300, 150}));
    // 192 dpi doubles the page size, 200 x 100 to 400 x 200, the same as scale 2.
    ASSERT_EQ(Run(m_archive.string() + " --page 3 --dpi 192 -o " + png.string()), 0) << Errors();
    EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{400, 200}));
    // Without --scale or --dpi, the PNG has the page's own size.
    ASSERT_EQ(Run(m_archive.string() + " --page 1 -o " + png.string()), 0) << Errors();
    EXPECT_EQ(PngSize(png), (std::pair<uint32_t, uint32_t>{200, 100}));
}

TEST_F(RenderCommand, APageThatDrawsBadlyFailsWithoutAFile)
{
    const fs::path png = m_dir / "two.png";
    // Exit code 1 is a failure to draw; stderr names the page and the picture's error.
    EXPECT_EQ(Run(m_archive.string() + " --page 2 -o " + png.string()), 1);
    EXPECT_NE(Errors().find("page 2: Bitmap image is not valid"), std::string::npos) << Errors();
    EXPECT_FALSE(fs::exists(png));
    for (const fs::directory_entry& e : fs::directory_iterator(m_dir)) {
        EXPECT_NE(e.path().extension(), ".png") << "no partial or temporary file";
    }
}

TEST_F(RenderCommand, AllPagesReportTheBadOneAndKeepTheOthers)
{
    const fs::path folder = m_dir / "pages";
    // With --all, -o names a folder of files called page-NNNN.png; page 2 fails and the run exits
    // 1, while pages 1 and 3 are still written.
    EXPECT_EQ(Run(m_archive.string() + " --all --scale 0.5 -o " + folder.string()), 1);
    EXPECT_TRUE(fs::exists(folder / "page-0001.png"));
    EXPECT_FALSE(fs::exists(folder / "page-0002.png"));
    EXPECT_TRUE(fs::exists(folder / "page-0003.png"));
    // Scale 0.5 of 200 x 100 gives 100 x 50.
    EXPECT_EQ(PngSize(folder / "page-0003.png"), (std::pair<uint32_t, uint32_t>{100, 50}));
    EXPECT_NE(Errors().find("page 2:"), std::string::npos);
}

TEST_F(RenderCommand, BadArgumentsAndFiles)
{
    const std::string out = " -o " + (m_dir / "x.png").string();
    // Exit code 2 is for bad arguments: a page out of range, a scale of 0, both --scale and --dpi,
    // or neither --page nor --all.
    EXPECT_EQ(Run(m_archive.string() + " --page 4" + out), 2) << "beyond the last page";
    EXPECT_EQ(Run(m_archive.string() + " --page 0" + out), 2);
    EXPECT_EQ(Run(m_archive.string() + " --page 1 --scale 0" + out), 2);
    EXPECT_EQ(Run(m_archive.string() + " --page 1 --scale 1 --dpi 96" + out), 2);
    EXPECT_EQ(Run(m_archive.string() + out), 2) << "neither --page nor --all";
    // A missing file and a file that is no archive both give exit code 1.
    EXPECT_EQ(Run((m_dir / "missing.rwa").string() + " --page 1" + out), 1);
    std::ofstream(m_dir / "text.txt") << "just some text";
    EXPECT_EQ(Run((m_dir / "text.txt").string() + " --page 1" + out), 1);
    EXPECT_NE(Errors().find("is not a report result archive"), std::string::npos) << Errors();
    EXPECT_FALSE(fs::exists(m_dir / "x.png"));
}

// A page with one text placement whose repository also holds an object that is no print object,
// written by our own writer as a crafted file would hold it.
template <class T>
void WriteArchiveWithStranger(const fs::path& path)
{
    RegisterResultModelClasses();
    TrwVirtualPage writer;
    writer.SetWidth(200);
    writer.SetHeight(100);
    TrwPrintText text;
    auto& t = static_cast<TrwPrintText&>(writer.Repository().FindOrAdd(text));
    // Constructed with the repository as owner, so it is written among the repository's children
    // next to the text.
    new T(&writer.Repository()); // owned by the repository, so written as its child
    t.Text = "Hello";
    t.SetPlacementRect({10, 10, 150, 30});
    t.WritePlacement(writer.PageData());
    TMemoryStream archive;
    WriteComponent(archive, writer);
    // The page is the first thing written, so its record starts at offset 0.
    writer.Header().PagesList = {0};
    writer.Header().ReposList = {static_cast<uint32_t>(archive.GetPosition())};
    WriteComponent(archive, writer.Repository());
    writer.WriteHeader(archive);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(archive.Memory()), archive.GetSize());
}

TEST_F(RenderCommand, ARepositoryHoldingNoPrintObjectIsRefusedByInfoAndRender)
{
    const fs::path archives[] = {m_dir / "header.rwa", m_dir / "page.rwa", m_dir / "repo.rwa"};
    WriteArchiveWithStranger<TrwPrintHeader>(archives[0]);
    WriteArchiveWithStranger<TrwVirtualPage>(archives[1]);
    WriteArchiveWithStranger<TrwPrintRepository>(archives[2]);
    const fs::path png = m_dir / "x.png";
    for (const fs::path& archive : archives) {
        SCOPED_TRACE(archive.filename().string());
        // Each of the three archives must be refused with exit code 1 and an RWA stream error, by
        // both --render and --info.
        EXPECT_EQ(Run(archive.string() + " --page 1 -o " + png.string()), 1);
        EXPECT_NE(Errors().find("RWA stream error"), std::string::npos) << Errors();
        EXPECT_EQ(Run(archive.string(), "--info"), 1);
        EXPECT_NE(Errors().find("RWA stream error"), std::string::npos) << Errors();
    }
    EXPECT_FALSE(fs::exists(png));
}

} // namespace
} // namespace dav
