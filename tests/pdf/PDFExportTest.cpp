// The export of report archives to PDF: document information, options, paper sizes, marks,
// progress, archives without pages, and archives that fail before or after the first page.

#include "PDFPeerChecks.h"
#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/MemoryStream.h"
#include "RWEngine/model/Archive.h"
#include "RWEngine/model/TrwPrintImage.h"
#include "RWEngine/model/TrwPrintText.h"
#include "TestErrors.h"
#include "TestStreams.h"
#include "TraceTranslator.h"
#include "archive-builder/TrwArchiveBuilder.h"
#include "pdf/TrwPDFPrinter.h"
#include "pdf/TrwPDFPrinterPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace dav {
namespace {

namespace fs = std::filesystem;

// Builds the single text style every archive here uses: a 10-point Arial text that Place draws
// with a different string per page.
std::unique_ptr<TrwPrintText> TextSample()
{
    auto text = std::make_unique<TrwPrintText>();
    text->Font().SetName("Arial");
    text->Font().SetSize(10);
    return text;
}

// An archive of pages each holding one text "Page n"; setup gives each page's paper.
std::string BuildArchive(
        int pages,
        const std::function<TrwPageSetup(int)>& setup = {},
        const std::function<void(TrwArchiveBuilder&, int)>& extra = {})
{
    // Registers the result model classes before the builder writes any object. The paper-size test
    // calls it itself for the same reason.
    RegisterResultModelClasses();
    TMemoryStream stream;
    {
        // The builder lives in its own block, so it is gone after Finish and before the stream's
        // contents are taken.
        TrwArchiveBuilder b(stream);
        const auto text = TextSample();
        for (int n = 1; n <= pages; ++n) {
            // Without a setup function, every page gets a default TrwPageSetup. With one, setup(n)
            // is called with the 1-based page number.
            b.BeginPage(setup ? setup(n) : TrwPageSetup{});
            // Each page carries "Page n", which then appears in that page's trace, so tests can
            // tell which pages were drawn and in what order.
            b.Place(*text, {40, 40, 400, 60}, "Page " + std::to_string(n));
            // The extra hook runs after the page's text, letting a test add marks or more objects
            // to chosen pages.
            if (extra) {
                extra(b, n);
            }
        }
        b.Finish();
    }
    return test::Contents(stream);
}

// The export's services with a fixed clock and a tracing translator.
struct TExport
{
    // Shared with the tracing services, so the test can read what each page drew after the export
    // returns. There is one entry per drawn page.
    std::shared_ptr<std::vector<std::string>> Traces = std::make_shared<std::vector<std::string>>();
    TrwPDFExportServices Services;

    TExport()
    {
        Services.Metafile = test::TracingServices(Traces);
        // A fixed clock keeps the creation date constant, so documents from separate runs can be
        // compared byte for byte.
        Services.Clock = [] {
            return test::FixedTime();
        };
    }

    // Exports bytes into a holder; answers the holder's bytes.
    std::string Run(
            const std::string& archive,
            const TrwPDFInfoRec* options = nullptr,
            const TrwPrintMarks* marks = nullptr)
    {
        TMemoryStream stream;
        // A fresh stream holds only the archive and is rewound to 0 before the export.
        stream.WriteBytes(archive);
        stream.SetPosition(0);
        TComPtr<ICvDualStream> result;
        // Marks come before options in ExportToPDF's arguments, the reverse of Run's order. An
        // empty file name sends the document into a holder only.
        ExportToPDF(stream, marks, options, result, "", Services);
        EXPECT_TRUE(result);
        return HolderBytes(result);
    }

    // Rewinds the holder's stream and reads all of it. A null holder is not handled, so callers
    // check it first.
    static std::string HolderBytes(const TComPtr<ICvDualStream>& holder)
    {
        TStream& stream = holder->GetStream();
        stream.SetPosition(0);
        return stream.ReadBytes(stream.GetSize());
    }
};

int Occurrences(const std::string& bytes, const std::string& what)
{
    int n = 0;
    // The search resumes one byte after each hit, so overlapping hits count: "aa" in "aaa" gives
    // 2.
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The /MediaBox of every page object, in the order the pages are written.
std::vector<std::string> MediaBoxes(const std::string& bytes)
{
    std::vector<std::string> boxes;
    // Only boxes with a 0 0 origin and whole-number sizes match. Each is answered as width, "x",
    // height, e.g. "612x792".
    static const std::regex box("/MediaBox \\[0 0 (\\d+) (\\d+)\\]");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), box);
         it != std::sregex_iterator();
         ++it) {
        boxes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    }
    return boxes;
}

void ExpectQpdfClean(const std::string& bytes, const std::string& password = "")
{
    // The temporary directory and the file saved in it last only as long as this helper. qpdf's
    // output is shown if the check fails.
    test::TTempDir dir;
    const auto check = test::QpdfCheck(test::Save(dir, bytes), password);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
}

TEST(ExportToPDF, WithoutOptionsTheDocumentKeepsItsOwnInformationAndIsPlain)
{
    TExport exporter;
    // With no options, the document keeps its default information entries, PDF version 1.3, and
    // /Count 3 for the three pages.
    const std::string bytes = exporter.Run(BuildArchive(3));
    for (const char* line :
         {"/Author (Corvalant)\r\n",
          "/Creator (Corvalant)\r\n",
          "/Keywords (Corvalant)\r\n",
          "/Title (Corvalant Report)\r\n",
          "/Subject (None)\r\n",
          "/Producer (Scrivane 2.x)\r\n",
          "/CreationDate (D:20240305140709)\r\n",
          "%PDF-1.3\r\n",
          "/Count 3\r\n"}) {
        // Each entry must end in CRLF, the line ending the writer uses.
        EXPECT_NE(bytes.find(line), std::string::npos) << line;
    }
    // The absence of /Encrypt and /FlateDecode shows that the defaults neither protect nor
    // compress.
    EXPECT_EQ(bytes.find("/Encrypt"), std::string::npos);
    EXPECT_EQ(bytes.find("/FlateDecode"), std::string::npos);
    ExpectQpdfClean(bytes);

    // Every page was drawn on its own canvas, at 96 device units per inch, in page order.
    ASSERT_EQ(exporter.Traces->size(), 3u);
    // Trace n-1 must hold "Page n", which proves one canvas per page, in page order.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(
                (*exporter.Traces)[n - 1].find("\"Page " + std::to_string(n) + "\""),
                std::string::npos)
                << (*exporter.Traces)[n - 1];
    }
}

TEST(ExportToPDF, OptionsSetInformationCompressionAndProtection)
{
    TExport exporter;
    TrwPDFInfoRec options;
    options.Title = "Payroll (November)";
    options.Author = "Finance";
    options.Subject = "";
    options.Compression = true;
    const std::string plain = exporter.Run(BuildArchive(2), &options);
    // Parentheses inside the title are escaped with backslashes within the PDF literal string.
    EXPECT_NE(plain.find("/Title (Payroll \\(November\\))\r\n"), std::string::npos);
    EXPECT_NE(plain.find("/Author (Finance)\r\n"), std::string::npos);
    EXPECT_NE(plain.find("/Subject (None)\r\n"), std::string::npos); // empty keeps the default
    EXPECT_NE(plain.find("/Creator (Corvalant)\r\n"), std::string::npos);
    // With compression on, two pages give exactly two flate filters, one per page content stream.
    EXPECT_EQ(Occurrences(plain, "/Filter /FlateDecode"), 2); // one content stream per page
    EXPECT_EQ(plain.find("/Encrypt"), std::string::npos);
    ExpectQpdfClean(plain);

    // The same options, still compressed, now gain passwords and permissions.
    options.OwnerPassword = "owner";
    options.UserPassword = "user";
    options.ProtectionOptions = coPrint | coCopyInformation;
    const std::string secured = exporter.Run(BuildArchive(2), &options);
    // The standard security handler at V 1, R 2, and the version stays at 1.3.
    EXPECT_NE(secured.find("/Filter /Standard\r\n/V 1\r\n/R 2\r\n/P -44\r\n"), std::string::npos);
    EXPECT_NE(secured.find("%PDF-1.3\r\n"), std::string::npos);
    // qpdf must open the file with either password.
    ExpectQpdfClean(secured, "user");
    ExpectQpdfClean(secured, "owner");
}

TEST(ExportToPDF, PermissionsWithoutPasswordsEncryptWithEmptyPasswords)
{
    TExport exporter;
    TrwPDFInfoRec options;
    // Permissions alone, with no password, still turn encryption on.
    options.ProtectionOptions = coPrint;
    const std::string bytes = exporter.Run(BuildArchive(1), &options);
    EXPECT_NE(bytes.find("/Filter /Standard\r\n/V 1\r\n/R 2\r\n/P -60\r\n"), std::string::npos);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    // Opens without a password, and the permissions apply.
    const auto info = test::RunCommand("pdfinfo " + path);
    EXPECT_EQ(info.ExitCode, 0) << info.Output;
    EXPECT_NE(info.Output.find("print:yes copy:no change:no addNotes:no"), std::string::npos)
            << info.Output;
    ExpectQpdfClean(bytes);
}

// One page of the paper-size test. It holds the size code and orientation, the page's size in page
// units, and the run's units per inch. It also holds the expected /MediaBox as width x height in
// points.
struct TPaperCase
{
    TrwPaperSize PageSize;
    TrwPaperOrientation Orientation;
    int32_t Width, Height, PixelsPerInch;
    std::string MediaBox;
};

TEST(ExportToPDF, PaperSizesFollowTheMappingTableOrThePageSize)
{
    using P = TrwPaperSize;
    const auto portrait = TrwPaperOrientation::rpoPortrait;
    const auto landscape = TrwPaperOrientation::rpoLandscape;
    // Custom pages are 700 x 900 page units: 525 x 675 points at 96 units per inch.
    const std::vector<TPaperCase> cases = {
            {P::psLetter, portrait, 816, 1056, 0, "612x792"},
            {P::psLegal, portrait, 816, 1056, 0, "612x1008"},
            {P::psExecutive, portrait, 816, 1056, 0, "522x756"},
            {P::psA3, portrait, 816, 1056, 0, "842x1190"},
            {P::psA4, portrait, 816, 1056, 0, "595x842"},
            {P::psA5, portrait, 816, 1056, 0, "419x595"},
            {P::psB4, portrait, 816, 1056, 0, "728x1031"},
            {P::psB5, portrait, 816, 1056, 0, "516x728"},
            {P::psFolio, portrait, 816, 1056, 0, "612x936"},
            {P::psQuarto, portrait, 816, 1056, 0, "612x936"},
            {P::psEnv9, portrait, 816, 1056, 0, "279x639"},
            {P::psEnv10, portrait, 816, 1056, 0, "297x684"},
            {P::psEnv11, portrait, 816, 1056, 0, "324x747"},
            {P::psTabloid, portrait, 700, 900, 0, "525x675"},
            {P::psStatement, portrait, 700, 900, 0, "525x675"},
            {P::ps10X14, portrait, 700, 900, 0, "525x675"},
            {P::ps11X17, portrait, 700, 900, 0, "525x675"},
            {P::psNote, portrait, 700, 900, 0, "525x675"},
            {P::psEnv12, portrait, 700, 900, 0, "525x675"},
            {P::psEnv14, portrait, 700, 900, 0, "525x675"},
            {P::psCSheet, portrait, 700, 900, 0, "525x675"},
            {P::psDSheet, portrait, 700, 900, 0, "525x675"},
            {P::psESheet, portrait, 700, 900, 0, "525x675"},
            {P::psCustom, portrait, 700, 900, 0, "525x675"},
            // Standard sizes ignore the page's own size; landscape turns them.
            {P::psA4, landscape, 1056, 816, 0, "842x595"},
            {P::psA4, landscape, 100, 100, 0, "842x595"},
            {P::psCustom, portrait, 816, 1056, 0, "612x792"},
            {P::psCustom, landscape, 1056, 816, 0, "792x612"},
            // Page units of a 300-unit repository scale down to the same points.
            {P::psCustom, portrait, 2550, 3300, 300, "612x792"},
    };
    // Every case becomes one page of a single archive, so the boxes come back in case order.
    RegisterResultModelClasses();
    TMemoryStream stream;
    {
        TrwArchiveBuilder b(stream);
        const auto text = TextSample();
        for (const auto& c : cases) {
            // Points are page units times 72 over units per inch: 816 x 1056 at 96 gives 612 x
            // 792, and 700 x 900 gives 525 x 675. Sizes without a table entry, such as psTabloid,
            // fall back to the page's size like psCustom.
            b.BeginPage({c.Width, c.Height, c.PageSize, c.Orientation, false});
            b.Place(*text, {10, 10, 100, 30}, "x");
            // The run's last field is the case's units per inch. A 0 gives the same boxes as 96,
            // as the 816 x 1056 custom case shows, while 2550 x 3300 at 300 also ends as 612 x
            // 792.
            b.EndRun({0, "", 0, c.PixelsPerInch});
        }
        b.Finish();
    }
    TExport exporter;
    const std::string bytes = exporter.Run(test::Contents(stream));
    const std::vector<std::string> boxes = MediaBoxes(bytes);
    // A count mismatch stops the test before the boxes are indexed.
    ASSERT_EQ(boxes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(boxes[i], cases[i].MediaBox) << "case " << i;
    }
    ExpectQpdfClean(bytes);
}

TEST(ExportToPDF, GivenMarksReplaceTheArchiveMarksInTheOutputOnly)
{
    const std::string archive = BuildArchive(2, {}, [](TrwArchiveBuilder& b, int n) {
        if (n == 2) {
            // The first argument is the page number. Though added while page 2 is built, this mark
            // is drawn on the first page, as the traces below show.
            b.AddMark(1, 100, 100, 50, 30, "the archive's own");
        }
    });
    const auto ellipses = [](const std::string& trace) {
        return Occurrences(trace, "ellipse ");
    };

    TExport own;
    own.Run(archive);
    ASSERT_EQ(own.Traces->size(), 2u);
    EXPECT_EQ(ellipses((*own.Traces)[0]), 1);
    // The rectangle is left, top, left + width, top + height, so 100, 100 with 50 x 30 gives
    // [100,100,150,130]. Marks draw with a one-wide solid pen and a clear brush.
    EXPECT_NE(
            (*own.Traces)[0].find(
                    "ellipse [100,100,150,130] pen(#FF00FF,1,solid,copy) brush(clear)"),
            std::string::npos)
            << (*own.Traces)[0];
    EXPECT_EQ(ellipses((*own.Traces)[1]), 0);

    // A given set replaces the archive's marks: page 1 draws none, and page 2 draws 10, 20 with 30
    // x 40 as [10,20,40,60].
    TrwPrintMarks marks;
    TrwPrintMark& mark = marks.AddMark();
    mark.PageNum = 2;
    mark.Left = 10;
    mark.Top = 20;
    mark.Width = 30;
    mark.Height = 40;
    TExport given;
    TComPtr<ICvDualStream> result;
    TMemoryStream plain;
    plain.WriteBytes(archive);
    // The export starts with the stream at 5, not 0, and still reads the whole archive, so it does
    // not depend on the stream's position.
    plain.SetPosition(5);
    ExportToPDF(plain, &marks, nullptr, result, "", given.Services);
    ASSERT_EQ(given.Traces->size(), 2u);
    EXPECT_EQ(ellipses((*given.Traces)[0]), 0);
    EXPECT_EQ(ellipses((*given.Traces)[1]), 1);
    EXPECT_NE(
            (*given.Traces)[1].find("ellipse [10,20,40,60] pen(#FF00FF,1,solid,copy) brush(clear)"),
            std::string::npos)
            << (*given.Traces)[1];
    // The archive is read, not changed, and left where it was.
    EXPECT_EQ(test::Contents(plain), archive);
    EXPECT_EQ(plain.GetPosition(), 5);
}

TEST(ExportToPDF, ProgressGoesToTheBusyHooks)
{
    TExport exporter;
    std::vector<std::string> calls;
    // Each hook appends one line, so the vector records the order of calls.
    exporter.Services.Busy.BeginBusy = [&](const std::string& message, int32_t count) {
        calls.push_back("begin " + message + " " + std::to_string(count));
    };
    exporter.Services.Busy.StepBusy = [&](const std::string& message, int32_t step) {
        calls.push_back("step " + message + " " + std::to_string(step));
    };
    exporter.Services.Busy.EndBusy = [&] {
        calls.push_back("end");
    };
    exporter.Run(BuildArchive(2));
    // Begin gets the page count, and each step gets its 1-based page number with a matching
    // message. End comes once, after the last page.
    EXPECT_EQ(
            calls,
            (std::vector<std::string>{
                    "begin Converting RWA to PDF... 2",
                    "step Current page 1 of 2 1",
                    "step Current page 2 of 2 2",
                    "end"}));
}

TEST(ExportToPDF, AnArchiveWithoutPagesGivesAnEmptyHolderAndNoFile)
{
    TExport exporter;
    // With no pages, the holder is empty and nothing was drawn.
    EXPECT_EQ(exporter.Run(BuildArchive(0)), "");
    EXPECT_TRUE(exporter.Traces->empty());

    test::TTempDir dir;
    const std::string path = (dir / "out.pdf").string();
    // An existing file at the target path shows whether the export wrote there.
    test::WriteFile(path, "older");
    TMemoryStream stream;
    stream.WriteBytes(BuildArchive(0));
    TComPtr<ICvDualStream> result;
    ExportToPDF(stream, nullptr, nullptr, result, path, exporter.Services);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetSize(), 0);
    // The old file keeps its contents and stays the only entry in the directory, so no temporary
    // file is left behind.
    EXPECT_EQ(test::ReadFile(path), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

TEST(ExportToPDF, NamedFileAppearsWhenTheDocumentIsFinished)
{
    test::TTempDir dir;
    const std::string path = (dir / "out.pdf").string();
    // The older content must be replaced by the finished document.
    test::WriteFile(path, "older");
    TExport exporter;
    TMemoryStream stream;
    stream.WriteBytes(BuildArchive(2));
    TComPtr<ICvDualStream> result;
    ExportToPDF(stream, nullptr, nullptr, result, path, exporter.Services);
    ASSERT_TRUE(result);
    const std::string bytes = test::ReadFile(path);
    // The holder and the named file carry the same bytes.
    EXPECT_EQ(TExport::HolderBytes(result), bytes);
    EXPECT_EQ(MediaBoxes(bytes).size(), 2u);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path)));
    // Only out.pdf remains, so any working file used while writing is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

TEST(ExportToPDF, FailureBeforeTheFirstPageLeavesAnExistingFileUntouched)
{
    test::TTempDir dir;
    const std::string path = (dir / "out.pdf").string();
    test::WriteFile(path, "older");
    TExport exporter;
    // A cut archive: its trailer points nowhere, so not even the header can be read.
    TMemoryStream stream;
    // Only the first 10 bytes of a real archive remain, padded with 40 'x' bytes, so reading the
    // header fails.
    stream.WriteBytes(BuildArchive(1).substr(0, 10) + std::string(40, 'x'));
    TComPtr<ICvDualStream> result;
    // ErrorOf answers the text of the error thrown; a non-empty text shows the export threw.
    EXPECT_NE(
            test::ErrorOf([&] {
                ExportToPDF(stream, nullptr, nullptr, result, path, exporter.Services);
            }),
            "");
    // When nothing could be read, the holder stays null and the named file is not touched, unlike
    // failures after a page.
    EXPECT_FALSE(result);
    EXPECT_EQ(test::ReadFile(path), "older");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);
}

// Overwrites the signature of page n's record, so that loading it fails.
std::string BreakPage(const std::string& archive, int n)
{
    TMemoryStream stream;
    stream.WriteBytes(archive);
    TrwVirtualPage page;
    // Reads the archive's header to find where each page's record starts.
    page.ReadHeader(stream);
    std::string broken = archive;
    // PagesList is 0-based while n is 1-based, so n must lie between 1 and the page count. The
    // four bytes at that record's start are overwritten.
    broken.replace(page.Header().PagesList[static_cast<size_t>(n) - 1], 4, "XXXX");
    return broken;
}

TEST(ExportToPDF, FailureWhileLoadingAPageKeepsThePagesBeforeIt)
{
    // Page 3 of 4 cannot load, so pages 1 and 2 are written and the document is finished with
    // /Count 2. The error is still raised.
    const std::string archive = BreakPage(BuildArchive(4), 3);
    test::TTempDir dir;
    const std::string path = (dir / "out.pdf").string();
    test::WriteFile(path, "older");
    TExport exporter;
    TMemoryStream stream;
    stream.WriteBytes(archive);
    TComPtr<ICvDualStream> result;
    const std::string error = test::ErrorOf(
            [&] { ExportToPDF(stream, nullptr, nullptr, result, path, exporter.Services); });
    EXPECT_NE(error, "");
    ASSERT_TRUE(result);
    const std::string bytes = test::ReadFile(path);
    EXPECT_EQ(MediaBoxes(bytes).size(), 2u);
    EXPECT_NE(bytes.find("/Count 2\r\n"), std::string::npos);
    // Only two pages reached a canvas: the page that failed to load drew nothing.
    EXPECT_EQ(exporter.Traces->size(), 2u);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path)));

    // Into a temporary holder just the same.
    TExport again;
    TMemoryStream second;
    second.WriteBytes(archive);
    TComPtr<ICvDualStream> holder;
    // The run into a holder must raise the same error text. With the fixed clock, its bytes must
    // equal the file's.
    EXPECT_EQ(
            test::ErrorOf(
                    [&] { ExportToPDF(second, nullptr, nullptr, holder, "", again.Services); }),
            error);
    ASSERT_TRUE(holder);
    EXPECT_EQ(TExport::HolderBytes(holder), bytes);
}

TEST(ExportToPDF, FailureWhileDrawingAPageFinishesTheDocumentWithThatPage)
{
    // Page 2 holds a picture that does not decode.
    const std::string archive = BuildArchive(3, {}, [](TrwArchiveBuilder& b, int n) {
        if (n == 2) {
            TrwPrintImage broken;
            broken.Picture().SetData(
                    std::string("\x07TBitmap", 8) + std::string("\4\0\0\0", 4) + "BMxx");
            // Placed after the page's text, so "Page 2" is drawn before the picture fails.
            b.Place(broken, {100, 100, 200, 200});
        }
    });
    TExport exporter;
    TMemoryStream stream;
    stream.WriteBytes(archive);
    TComPtr<ICvDualStream> result;
    EXPECT_NE(
            test::ErrorOf(
                    [&] { ExportToPDF(stream, nullptr, nullptr, result, "", exporter.Services); }),
            "");
    // Unlike a loading failure, the page being drawn is kept: two pages, the second trace holds
    // "Page 2", and page 3 is never reached.
    ASSERT_TRUE(result);
    const std::string bytes = TExport::HolderBytes(result);
    EXPECT_EQ(MediaBoxes(bytes).size(), 2u);
    ASSERT_EQ(exporter.Traces->size(), 2u);
    EXPECT_NE((*exporter.Traces)[1].find("\"Page 2\""), std::string::npos);
    ExpectQpdfClean(bytes);
}

} // namespace
} // namespace dav
