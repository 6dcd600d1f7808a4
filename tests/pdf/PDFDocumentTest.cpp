/*
 * Tests of TPDFDocument's write-out and life cycle: the object order, cross-reference table and
 * trailer of a minimal file; the information dictionary and file identifier taken from an injected
 * clock; and the guards that refuse calls in the wrong state. Further tests cover how the key
 * length and version move together, output to a stream versus a named file, Abort and failed
 * write-outs leaving an existing file as it was, outlines and viewer preferences, and one-pass
 * streaming of pages. Most tests use TMemoryDocument, whose Document writes into its Output stream
 * and whose Finish returns the bytes. qpdf, pdfinfo and poppler then read those bytes as
 * independent checks.
 */
#include "PDFTestDocument.h"
#include "TestErrors.h"
#include "pdf/IPDFFontSource.h"
#include "pdf/MD5.h"
#include "pdf/PDFException.h"
#include "pdf/PDFFormat.h"
#include "pdf/TPDFActions.h"
#include "pdf/TPDFDocument.h"
#include "pdf/TPDFPage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dav {
namespace {

using test::TMemoryDocument;

// Returns the message of a TPDFException thrown by action, or an empty string when nothing is
// thrown. Any other exception type passes straight out of the test.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TPDFException& e) {
        return e.what();
    }
    return "";
}

TEST(TPDFDocument, EmptyPageWritesObjectsInTheFixedOrder)
{
    TMemoryDocument doc;
    doc.Document.BeginDoc();
    const std::string bytes = doc.Finish();
    // The header is 17 bytes: the version line, then a comment line of four high bytes, each line
    // ending in CR LF.
    EXPECT_EQ(bytes.substr(0, 17), "%PDF-1.3\r\n%\xD2\xE5\xD1\xF2\r\n");
    // The objects appear in the file as 3, 1, 4, 5, 2, 6. As the checks below show, these are the
    // information dictionary, page tree, resources, content stream, page and catalog.
    EXPECT_EQ(test::ObjectOrder(bytes), (std::vector<int>{3, 1, 4, 5, 2, 6}));
    // /Size is one more than the highest object number, 6, because it also counts the free entry
    // 0.
    EXPECT_NE(bytes.find("/Size 7\r\n"), std::string::npos);
    // Length 6 counts "q\r\nQ\r\n": the empty page's content is a single save/restore pair. The CR
    // LF before endstream is not counted.
    EXPECT_NE(
            bytes.find("5 0 obj\r\n<</Length 6\r\n>>\r\nstream\r\nq\r\nQ\r\n\r\nendstream\r\n"),
            std::string::npos);
    EXPECT_NE(bytes.find("4 0 obj\r\n<< /ProcSet [/PDF ]\r\n>>\r\nendobj\r\n"), std::string::npos);
    EXPECT_NE(
            bytes.find("1 0 obj\r\n<</Type /Pages\r\n/Kids [\r\n2 0 R\r\n]\r\n/Count 1\r\n>>"),
            std::string::npos);
    EXPECT_NE(
            bytes.find("6 0 obj\r\n<</Type /Catalog\r\n /Pages 1 0 R\r\n/PageLayout /SinglePage\r\n"
                       "/PageMode /UseNone\r\n>>\r\nendobj\r\n"),
            std::string::npos);

    // xref: the free entry and six in-use entries of exactly 20 bytes, each at its object.
    const size_t xref = bytes.find("xref\r\n0 7\r\n");
    ASSERT_NE(xref, std::string::npos);
    // 11 is the length of "xref\r\n0 7\r\n", so the entries start right after the subsection
    // header.
    const size_t entries = xref + 11;
    EXPECT_EQ(bytes.substr(entries, 20), "0000000000 65535 f\r\n");
    for (int n = 1; n <= 6; ++n) {
        // Entry n starts 20 × n bytes after the free entry, because every entry is exactly 20
        // bytes.
        const std::string entry = bytes.substr(entries + 20 * static_cast<size_t>(n), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n\r\n");
        // The first ten digits are the byte offset of object n, and they must land on its "n 0
        // obj" header. For object 3 that is the 7 bytes "3 0 obj".
        const size_t offset = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(bytes.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj");
    }
    EXPECT_NE(
            bytes.find("trailer\r\n<<\r\n/Size 7\r\n/Root 6 0 R\r\n/Info 3 0 R\r\n/ID [<"),
            std::string::npos);
    // startxref must hold the same offset at which the xref keyword was found above.
    EXPECT_NE(
            bytes.find("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n"),
            std::string::npos);

    test::TTempDir dir;
    const auto check = test::QpdfCheck(test::Save(dir, bytes));
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
}

TEST(TPDFDocument, InformationAndFileIdentifierComeFromTheInjectedClock)
{
    TMemoryDocument doc;
    doc.Document.DocumentInfo().Title = "Quarterly (draft)";
    doc.Document.BeginDoc();
    const std::string bytes = doc.Finish();
    // The creation date comes from the fixed test clock, and the parentheses in the title are
    // escaped as EscapePDFString does.
    EXPECT_NE(
            bytes.find("3 0 obj\r\n<</Creator (Scrivane program)\r\n/CreationDate "
                       "(D:20240305140709)\r\n"
                       "/Producer (Scrivane 2.x)\r\n/Author (Windows 9x/NT/2000/XP User)\r\n"
                       "/Title (Quarterly \\(draft\\))\r\n/Subject (None)\r\n/Keywords "
                       "(Scrivane)\r\n>>"),
            std::string::npos);
    // The identifier is the hex MD5 of the file name (test.pdf here) followed by the clock's time
    // written with weekday and milliseconds. Both halves of /ID hold this same digest.
    const std::string id = ToHex(TMD5::Digest("test.pdfTue 05-03-2024 14:07:09.250"));
    EXPECT_NE(bytes.find("/ID [<" + id + "><" + id + ">]"), std::string::npos);

    // A second document on the same fixed clock must come out byte for byte the same, so nothing
    // outside the clock and settings reaches the file.
    TMemoryDocument again;
    again.Document.DocumentInfo().Title = "Quarterly (draft)";
    again.Document.BeginDoc();
    EXPECT_EQ(again.Finish(), bytes);
}

TEST(TPDFDocument, TwoDocumentsInTurnNumberFromOne)
{
    TMemoryDocument doc;
    doc.Document.BeginDoc();
    doc.Document.NewPage();
    const std::string first = doc.Finish();
    // Clearing Output makes the second Finish return only the second document's bytes.
    doc.Output.Clear();
    doc.Document.BeginDoc();
    // Object numbering starts again: the count is 2 right after BeginDoc rather than carrying on
    // from the first document's objects.
    EXPECT_EQ(doc.Document.ObjectCount(), 2);
    const std::string second = doc.Finish();
    EXPECT_EQ(test::ObjectOrder(second), (std::vector<int>{3, 1, 4, 5, 2, 6}));
    // The NewPage call in the first run gave that document two pages.
    EXPECT_NE(first.find("/Count 2"), std::string::npos);
}

TEST(TPDFDocument, StateGuardsRaiseTheirMessages)
{
    TMemoryDocument doc;
    TPDFDocument& d = doc.Document;
    EXPECT_EQ(MessageOf([&] { d.EndDoc(); }), "Generation PDF file not activated");
    EXPECT_EQ(MessageOf([&] { d.NewPage(); }), "Generation PDF file not activated");
    EXPECT_EQ(MessageOf([&] { d.Abort(); }), "Generation PDF file not activated");
    EXPECT_EQ(MessageOf([&] { d.AddImage({}, 0); }), "Generation PDF file not activated");
    d.BeginDoc();
    // Once active, setters that would change the file, passwords, protection, pass mode or output
    // stream raise "in progress" instead of taking effect.
    EXPECT_EQ(MessageOf([&] { d.BeginDoc(); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetFileName("x"); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetOwnerPassword("x"); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetUserPassword("x"); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetProtectionEnabled(true); }), "Generation PDF file in progress");
    EXPECT_EQ(
            MessageOf([&] { d.SetProtectionOptions(coPrint); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetOnePass(true); }), "Generation PDF file in progress");
    EXPECT_EQ(MessageOf([&] { d.SetOutputStream(nullptr); }), "Generation PDF file in progress");
    // During generation a 128-bit key is refused with its own message, while kl40 goes through
    // without any exception.
    EXPECT_EQ(
            MessageOf([&] { d.SetProtectionKeyLength(TPDFKeyLength::kl128); }),
            "Cannot change this value");
    EXPECT_EQ(MessageOf([&] { d.SetProtectionKeyLength(TPDFKeyLength::kl40); }), "");
    // One past ObjectCount is the first number BeginObject rejects.
    int tooHigh = d.ObjectCount() + 1;
    EXPECT_EQ(MessageOf([&] { d.BeginObject(tooHigh); }), "Out of range");
    // These two guards hold without an active document: an annotation with no owning page, and an
    // empty URL.
    EXPECT_EQ(
            MessageOf([] { TPDFActionAnnotation annotation(nullptr); }),
            "Annotation must have TPDFPage as owner");
    EXPECT_EQ(MessageOf([] { TPDFURLAction().SetURL(""); }), "URL cannot be empty");
    d.Abort();
    EXPECT_TRUE(d.Aborted());
    EXPECT_FALSE(d.Active());
}

TEST(TPDFDocument, KeyLengthAndVersionFollowEachOther)
{
    TMemoryDocument doc;
    // Raising the key length to 128 bits lifts the version to 1.4 before BeginDoc, as the header
    // shows. Setting version 1.3 afterwards brings the key length back to 40 bits.
    doc.Document.SetProtectionKeyLength(TPDFKeyLength::kl128);
    EXPECT_EQ(doc.Document.Version(), TPDFVersion::v14);
    doc.Document.BeginDoc();
    EXPECT_EQ(doc.Finish().substr(0, 8), "%PDF-1.4");
    doc.Document.SetVersion(TPDFVersion::v13);
    EXPECT_EQ(doc.Document.ProtectionKeyLength(), TPDFKeyLength::kl40);
}

TEST(TPDFDocument, OutputStreamLeavesNoFileAndNoLaunch)
{
    test::TTempDir dir;
    const std::string path = (dir / "never.pdf").string();
    TMemoryStream output;
    TPDFDocument doc([] { return test::FixedTime(); });
    bool launched = false;
    // The launcher is replaced by a recorder, so auto-launch never starts a viewer and the test
    // can see whether it was asked to.
    doc.SetLauncher([&](const std::string&) { launched = true; });
    doc.SetAutoLaunch(true);
    doc.SetFileName(path);
    // With an output stream set, both the file name and auto-launch go unused: nothing appears at
    // path and the launcher is never called.
    doc.SetOutputStream(&output);
    doc.BeginDoc();
    doc.EndDoc();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(launched);
    // More than 100 bytes shows that a whole document, and not just a header, went into the
    // stream.
    EXPECT_GT(output.GetSize(), 100);
}

TEST(TPDFDocument, FileOutputAppearsOnlyWhenFinishedAndIsLaunched)
{
    test::TTempDir dir;
    const std::string path = (dir / "file.pdf").string();
    TPDFDocument doc([] { return test::FixedTime(); });
    std::string launched;
    doc.SetLauncher([&](const std::string& name) { launched = name; });
    doc.SetAutoLaunch(true);
    doc.SetFileName(path);
    doc.BeginDoc();
    // The document grows in a temporary file beside the target, never under its name.
    EXPECT_FALSE(std::filesystem::exists(path));
    // Abort removes the temporary file, leaves the directory empty and does not launch anything.
    doc.Abort();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_EQ(launched, "");
    doc.BeginDoc();
    doc.EndDoc();
    // The launcher receives the final path once EndDoc has put the file in place.
    EXPECT_EQ(launched, path);
    EXPECT_TRUE(test::QpdfOk(test::QpdfCheck(path)));
    // Only the finished file remains; no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(TPDFDocument, NeitherFileNameNorOutputStreamIsRefusedAtBeginDoc)
{
    TPDFDocument doc([] { return test::FixedTime(); });
    // With neither a file name nor a stream, BeginDoc tries to create a file with an empty name,
    // fails with that error, and the document stays inactive.
    EXPECT_EQ(
            test::ErrorOf([&] { doc.BeginDoc(); }),
            "Cannot create file \"\". No such file or directory");
    EXPECT_FALSE(doc.Active());
}

TEST(TPDFDocument, AbortLeavesAnExistingFileUntouched)
{
    test::TTempDir dir;
    const std::string path = (dir / "kept.pdf").string();
    // This existing content shows that an Abort after pages neither replaces nor truncates the
    // file.
    test::WriteFile(path, "the previous file");
    TPDFDocument doc([] { return test::FixedTime(); });
    doc.SetFileName(path);
    doc.BeginDoc();
    doc.NewPage();
    doc.Abort();
    EXPECT_TRUE(doc.Aborted());
    EXPECT_EQ(test::ReadFile(path), "the previous file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A source that lists a face but cannot deliver its file.
class TFileLessSource : public IPDFFontSource
{
public:
    // A single face is listed, so the font looks available until its file data is asked for.
    std::vector<TPDFFontFace> EnumerateFaces(const std::string&) override
    {
        return {{false, false, 0}};
    }

    // The empty font data is what makes EndDoc fail with "Cannot receive data for font".
    std::string FontFileData(const std::string&, bool, bool) override { return {}; }

    std::array<uint16_t, 256> CharacterWidths(const std::string&, bool, bool, int) override
    {
        return {};
    }

    TPDFOutlineMetrics OutlineMetrics(const std::string&, bool, bool, int) override { return {}; }
};

TEST(TPDFDocument, FailureDuringWriteOutAbandonsTheFile)
{
    test::TTempDir dir;
    const std::string path = (dir / "broken.pdf").string();
    test::WriteFile(path, "the previous file");
    TFileLessSource source;
    TPDFDocument doc([] { return test::FixedTime(); });
    doc.SetFontSource(&source);
    doc.SetFileName(path);
    doc.BeginDoc();
    doc.CurrentPage()->SetActiveFont("Ghost Sans", 0, 0, 12);
    // The font's data is only requested at EndDoc, so the failure comes during write-out. The
    // document ends aborted, the old file is kept, and no temporary file remains.
    EXPECT_EQ(MessageOf([&] { doc.EndDoc(); }), "Cannot receive data for font Ghost Sans");
    EXPECT_EQ(test::ReadFile(path), "the previous file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    EXPECT_TRUE(doc.Aborted());
    EXPECT_FALSE(doc.Active());
}

TEST(TPDFDocument, OutlinesAndViewerPreferencesAreWritten)
{
    TMemoryDocument doc;
    doc.Document.SetVersion(TPDFVersion::v14);
    doc.Document.SetViewerPreferences(vpHideToolBar | vpCenterWindow);
    doc.Document.SetPageMode(TPageMode::pmUseOutlines);
    doc.Document.SetPageLayout(TPageLayout::plOneColumn);
    doc.Document.BeginDoc();
    TPDFOutlineItem& chapter = doc.Document.Outlines().Add("Chapter (1)");
    chapter.Bold = true;
    chapter.Color = RGB(255, 0, 0);
    chapter.Opened = true;
    // Setting Charset makes the child's title go out as a UTF-16 hex string with a FEFF mark,
    // while the chapter, with no charset set, keeps a literal string.
    chapter.AddChild("Section").Charset = 0;
    doc.Document.Outlines().Add("Chapter 2");
    const std::string bytes = doc.Finish();
    EXPECT_NE(
            bytes.find("/ViewerPreferences <<\r\n/HideToolbar true\r\n/CenterWindow true\r\n>>"),
            std::string::npos);
    EXPECT_NE(bytes.find("/PageLayout /OneColumn"), std::string::npos);
    // Red becomes /C [1 0 0 ] and bold becomes /F 2. The opened chapter with its one child gets
    // /Count 1.
    EXPECT_NE(
            bytes.find("/Title (Chapter \\(1\\))\r\n/C [1 0 0 ]\r\n/F 2\r\n/Count 1"),
            std::string::npos);
    EXPECT_NE(bytes.find("/Title <FEFF00530065006300740069006F006E>"), std::string::npos);
    // The outline root counts all three items, the child included.
    EXPECT_NE(bytes.find("/Type /Outlines\r\n/Count 3"), std::string::npos);
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const auto check = test::QpdfCheck(path);
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    // qpdf's JSON dump of the outlines reads the UTF-16 title back as plain "Section".
    const auto json = test::RunCommand("qpdf --json --json-key=outlines " + path);
    EXPECT_NE(json.Output.find("\"title\": \"Section\""), std::string::npos) << json.Output;
}

TEST(TPDFDocument, OutlineTitlesOfACharsetConvertThroughItsCodePage)
{
    struct TCase
    {
        int Charset;
        std::string Title;
        std::string Hex;
    };

    // Each Charset picks the code page that turns the title's bytes into UTF-16, written as FEFF
    // followed by the code units. In the last case 'A' gives 0041 and '(' gives 0028, and the
    // parenthesis needs no escape inside a hex string.
    const std::vector<TCase> cases = {
            // Double-byte Shift JIS: two characters of two bytes each.
            {128, "\x93\xFA\x96\x7B", "FEFF65E5672C"},
            {238, "\x8A", "FEFF0160"}, // Central European S caron
            {204, "\xC0", "FEFF0410"}, // Cyrillic A
            {177, "\xE0", "FEFF00E0"}, // not in the text table: 1252
            {2, "\xE0", "FEFF00E0"},   // symbol: 1252 as well
            {0, "A(", "FEFF00410028"},
    };
    TMemoryDocument doc;
    doc.Document.BeginDoc();
    for (const auto& c : cases) {
        // Add returns the new item, so its Charset can be set straight away.
        doc.Document.Outlines().Add(c.Title).Charset = c.Charset;
    }
    const std::string bytes = doc.Finish();
    for (const auto& c : cases) {
        EXPECT_NE(bytes.find("/Title <" + c.Hex + ">\r\n"), std::string::npos) << c.Hex;
    }
    test::TTempDir dir;
    const std::string path = test::Save(dir, bytes);
    const auto json = test::RunCommand("qpdf --json --json-key=outlines " + path);
    // The JSON check reads the double-byte title back as the two characters 65E5 and 672C from the
    // table.
    EXPECT_NE(json.Output.find("\"title\": \"\u65e5\u672c\""), std::string::npos) << json.Output;
}

TEST(TPDFDocument, OnePassStreamsPagesIntoTheOutputAndKeepsOnlyTheCurrentPage)
{
    TMemoryDocument doc;
    // One-pass mode has to be chosen before BeginDoc, because its setter is refused once
    // generation is in progress.
    doc.Document.SetOnePass(true);
    doc.Document.BeginDoc();
    const std::string line(200, 'x');
    // Each page gets ten comment lines of 202 characters each, over 2000 bytes in all. Every
    // NewPage writes the finished page out, so Pages() holds only the current one.
    for (int n = 1; n < 400; ++n) {
        for (int i = 0; i < 10; ++i) {
            doc.Page().AppendLine("% " + line);
        }
        doc.Document.NewPage();
        ASSERT_EQ(doc.Document.Pages().Count(), 1u);
    }
    EXPECT_EQ(doc.Document.WrittenPageCount(), 399u);
    // The pages reached the output before the document ended, all but the last block.
    EXPECT_GT(doc.Document.Position(), 399u * 2000);
    // The output may trail Position by less than 64 KiB, the block not yet flushed, but it never
    // runs ahead of it.
    EXPECT_GT(static_cast<uint64_t>(doc.Output.GetSize()) + 65536, doc.Document.Position());
    EXPECT_LE(static_cast<uint64_t>(doc.Output.GetSize()), doc.Document.Position());
    const std::string bytes = doc.Finish();
    // The 399 written pages plus the current one make 400.
    EXPECT_NE(bytes.find("/Count 400\r\n"), std::string::npos);
    test::TTempDir dir;
    const auto check = test::QpdfCheck(test::Save(dir, bytes));
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
    const auto info = test::RunCommand("pdfinfo " + test::Save(dir, bytes, "again.pdf"));
    EXPECT_NE(info.Output.find("Pages:           400"), std::string::npos) << info.Output;
}

TEST(TPDFDocument, OutputStreamReceivesTheDocumentFromItsPosition)
{
    TMemoryDocument doc;
    // The prefix is written before BeginDoc and must survive. The part after it must pass qpdf on
    // its own, as a complete file.
    doc.Output.WriteBytes("kept prefix");
    doc.Document.BeginDoc();
    const std::string bytes = doc.Finish();
    EXPECT_EQ(bytes.substr(0, 11), "kept prefix");
    const std::string file = bytes.substr(11);
    EXPECT_EQ(file.substr(0, 8), "%PDF-1.3");
    test::TTempDir dir;
    const auto check = test::QpdfCheck(test::Save(dir, file));
    EXPECT_TRUE(test::QpdfOk(check)) << check.Output;
}

} // namespace
} // namespace dav
