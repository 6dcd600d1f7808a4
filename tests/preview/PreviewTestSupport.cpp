/*
 * Sets up the preview's widget tests and gives them tools. PreparePreviewEnvironment makes one
 * private temporary tree, which Root keeps, and WriteTestFile uses it later. TDialogScript puts
 * itself in as the modal handler and answers each dialog with the next queued step. The step
 * builders make those steps for each kind of dialog. BuildArchive, BuildLegacyArchive and
 * NumberedPages write small archives into a memory stream and return its bytes as a string.
 */
#include "PreviewTestSupport.h"

#include "QvClasses/MemoryStream.h"
#include "RWEngine/component/ComponentStream.h"
#include "RWEngine/component/Writer.h"
#include "RWEngine/legacy/LegacyControls.h"
#include "RWEngine/model/TrwPrintGraphics.h"
#include "RWEngine/model/TrwPrintHeader.h"
#include "RWEngine/model/TrwPrintRepository.h"
#include "RWEngine/model/TrwPrintText.h"
#include "RWEngine/model/TrwVirtualPage.h"
#include "archive-builder/TrwArchiveBuilder.h"
#include "preview/Dialogs.h"
#include "preview/SecurityDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dav::test {

namespace {

std::string& Root()
{
    // A function-local static, so the atexit cleanup and TestRoot read the same string that
    // PreparePreviewEnvironment set.
    static std::string root;
    return root;
}

} // namespace

void PreparePreviewEnvironment()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "davpreviewXXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the string's own
    // writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    Root() = pattern;
    for (const char* sub : {"tmp", "config", "runtime"}) {
        std::filesystem::create_directory(pattern + "/" + sub);
        // owner_all leaves only the owner's bits, since the XDG base directory rules expect
        // XDG_RUNTIME_DIR to be private to its user.
        std::filesystem::permissions(pattern + "/" + sub, std::filesystem::perms::owner_all);
    }
    ::setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (pattern + "/runtime").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The error_code overload of remove_all cannot throw while the program exits; a failed removal
    // is ignored.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Root(), ec);
    });
}

const std::string& TestRoot()
{
    return Root();
}

TDialogScript::TDialogScript()
{
    // The handler captures this, so copying is deleted and the destructor must clear it before the
    // script goes away.
    SetModalHandler([this](QDialog& dialog) { return Answer(dialog); });
}

TDialogScript::~TDialogScript()
{
    SetModalHandler({});
}

TDialogScript& TDialogScript::Then(TStep step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

int TDialogScript::Answer(QDialog& dialog)
{
    // A file dialog has no text, so it is recorded as "title: " with nothing after the colon.
    const QString seen = dialog.windowTitle() + QStringLiteral(": ") + DialogText(dialog);
    m_seen << seen;
    if (m_steps.empty()) {
        m_unexpected << seen;
        return QDialog::Rejected;
    }
    // The step is taken off the queue before it runs, so a dialog it opens in turn, such as the
    // security dialog's close query, gets the following step.
    TStep step = std::move(m_steps.front());
    m_steps.pop_front();
    return step(dialog);
}

QString DialogText(QDialog& dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        return box->text();
    }
    if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
        return input->labelText();
    }
    if (auto* password = qobject_cast<TrwPassword*>(&dialog)) {
        return password->Label->text();
    }
    return {};
}

TDialogScript::TStep Answer(QMessageBox::StandardButton button)
{
    // The button's enum value is returned directly as the dialog's result code.
    return [button](QDialog&) {
        return static_cast<int>(button);
    };
}

TDialogScript::TStep Input(const QString& text)
{
    return [text](QDialog& dialog) {
        // The dynamic_cast of a reference throws std::bad_cast when the step meets a different
        // kind of dialog than scripted.
        auto& input = dynamic_cast<QInputDialog&>(dialog);
        input.setTextValue(text);
        return static_cast<int>(QDialog::Accepted);
    };
}

TDialogScript::TStep InputNumber(int value)
{
    return [value](QDialog& dialog) {
        auto& input = dynamic_cast<QInputDialog&>(dialog);
        input.setIntValue(value);
        return static_cast<int>(QDialog::Accepted);
    };
}

TDialogScript::TStep Cancel()
{
    return [](QDialog&) {
        return static_cast<int>(QDialog::Rejected);
    };
}

TDialogScript::TStep Password(const QString& text)
{
    return [text](QDialog& dialog) {
        auto& password = dynamic_cast<TrwPassword&>(dialog);
        password.edPass->setText(text);
        return static_cast<int>(QDialog::Accepted);
    };
}

TDialogScript::TStep ChooseFile(const QString& path, int filterIndex)
{
    return [path, filterIndex](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        if (filterIndex > 0) {
            // filterIndex counts from 1, so filterIndex 2 selects nameFilters().at(1).
            files.selectNameFilter(files.nameFilters().at(filterIndex - 1));
        }
        files.selectFile(path);
        // What the dialog itself does when a file is accepted.
        files.setResult(QDialog::Accepted);
        return static_cast<int>(QDialog::Accepted);
    };
}

TDialogScript::TStep Security(std::function<void(TrwRWASecurity&)> act)
{
    return [act = std::move(act)](QDialog& dialog) {
        auto& security = dynamic_cast<TrwRWASecurity&>(dialog);
        act(security);
        // The result is set to Rejected first, so the returned code is Accepted only if accept()
        // itself sets it.
        security.setResult(QDialog::Rejected);
        security.accept();
        return security.result();
    };
}

std::string BuildArchive(
        const std::vector<TTestPage>& pages, uint8_t runLayers, const std::vector<TTestMark>& marks)
{
    TMemoryStream stream;
    if (pages.empty()) {
        // An archive of no pages still holds a repository.
        TrwPrintRepository repository;
        WriteComponent(stream, repository);
        TrwPrintHeader header;
        // The header names repository 0, the one just written. Its own stream offset follows it as
        // a trailing 32-bit word.
        header.ReposList.push_back(0);
        const auto offset = static_cast<uint32_t>(stream.GetPosition());
        WriteComponent(stream, header);
        stream.WriteU32(offset);
        return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
    }
    TrwArchiveBuilder b(stream);
    // One text template is shared by every text on every page. Only its layer changes before each
    // placement.
    TrwPrintText sample;
    sample.Font().SetName("Arial");
    sample.Font().SetSize(10);
    sample.Font().SetColor(clBlack);
    sample.SetColor(clNone);
    for (const TTestPage& page : pages) {
        TrwPageSetup setup;
        setup.Width = page.Width;
        setup.Height = page.Height;
        b.BeginPage(setup);
        // The frame is placed before the texts, so it lies under them.
        if (page.Fill != clNone) {
            TrwPrintFrame frame;
            frame.SetColor(page.Fill);
            frame.SetBoundLines(0);
            b.Place(frame, {0, 0, page.Width, page.Height});
        }
        for (const TTestText& text : page.Texts) {
            sample.SetLayerNumber(text.Layer);
            b.Place(sample, text.Rect, text.Text);
        }
        b.EndPage();
    }
    // Pages first, then the run settings, then marks, then Finish: the builder is driven in this
    // order.
    TrwRunSettings run;
    run.Layers = runLayers;
    b.EndRun(run);
    for (const TTestMark& mark : marks) {
        // The mark rectangle is narrowed to 16-bit values, so coordinates beyond the int16_t range
        // do not survive.
        b.AddMark(
                mark.Page,
                static_cast<int16_t>(mark.Rect.Left),
                static_cast<int16_t>(mark.Rect.Top),
                static_cast<int16_t>(mark.Rect.Width()),
                static_cast<int16_t>(mark.Rect.Height()),
                mark.Text);
    }
    b.Finish();
    return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

std::string BuildLegacyArchive(
        const std::vector<std::vector<std::string>>& pages, bool brokenLastPage)
{
    // Legacy classes are registered before their components are written.
    RegisterLegacyClasses();
    TMemoryStream stream;
    TrwReportArchiveHeader header;
    // With brokenLastPage the count is one higher than the number of pages written, so a reader
    // runs out of data on the last page.
    header.PagesNum = static_cast<int32_t>(pages.size()) + (brokenLastPage ? 1 : 0);
    WriteComponent(stream, header);
    for (const auto& captions : pages) {
        TrwVirtualPage page;
        page.SetWidth(816);
        page.SetHeight(1056);
        TWriter writer(stream);
        // Each page is written as signature, class name, empty component name, properties, then an
        // end-of-list marker that closes the properties.
        writer.Write(kFilerSignature, 4);
        writer.WriteStr(page.ClassName());
        writer.WriteStr("");
        writer.WriteProperties(page);
        writer.WriteListEnd();
        int32_t top = 40;
        for (const std::string& caption : captions) {
            TFrameLabel label;
            label.Left = 40;
            label.Top = top;
            label.Width = 300;
            label.Height = 20;
            label.Caption = caption;
            label.Autosize = false;
            // Labels stack 30 units apart from top 40, so three captions sit at 40, 70 and 100.
            top += 30;
            writer.WriteStr(label.ClassName());
            writer.WriteStr(label.Name());
            writer.WriteProperties(label);
            writer.WriteListEnd();
            // Two markers per label: one ends its properties, the other its empty list of
            // children.
            writer.WriteListEnd();
        }
        writer.WriteListEnd();
        // Each page has its own writer, which is flushed so its buffered bytes reach the stream
        // before the next page.
        writer.FlushBuffer();
    }
    return {static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize())};
}

std::string NumberedPages(int32_t pageCount)
{
    std::vector<TTestPage> pages(static_cast<size_t>(pageCount));
    for (int32_t n = 0; n < pageCount; ++n) {
        // For example, pageCount 3 gives "Page 1", "Page 2" and "Page 3", each in the rectangle
        // {96, 96, 400, 120} of a default 816 by 1056 page.
        pages[static_cast<size_t>(n)].Texts.push_back(
                {"Page " + std::to_string(n + 1), {96, 96, 400, 120}});
    }
    return BuildArchive(pages);
}

std::string ExampleBytes(const std::string& name)
{
    // DAV_SOURCE_DIR must be defined when the code is compiled; the path is built under its
    // examples folder.
    return ReadTestFile(std::string(DAV_SOURCE_DIR) + "/examples/" + name);
}

std::string WriteTestFile(const std::string& name, const std::string& bytes)
{
    // PreparePreviewEnvironment must already have set the root. An existing file of that name is
    // truncated and overwritten.
    const std::string path = TestRoot() + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ReadTestFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace dav::test
