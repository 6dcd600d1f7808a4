#pragma once

// Helpers of the preview's widget tests: private folders and the offscreen platform, scripted
// answers to modal dialogs, and small archives made in code.

#include "QvClasses/Types.h"
#include "RWEngine/model/Archive.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace dav {
class TrwRWASecurity;
}

// The main function of a test class: the environment, the application, then the tests.
#define DAV_PREVIEW_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        dav::test::PreparePreviewEnvironment();                                                    \
        QApplication app(argc, argv);                                                              \
        dav::RegisterResultModelClasses();                                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

namespace dav::test {

// Before the application starts: a private temporary folder for TMPDIR, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR (so settings and temporary folders of a run are its own), and the offscreen
// platform unless a platform was chosen.
void PreparePreviewEnvironment();
// The private folder (ends without "/").
const std::string& TestRoot();

// Answers the modal dialogs of the preview in order. Each step gets the dialog and answers its
// result code; dialogs beyond the script are rejected and listed in Unexpected.
class TDialogScript
{
public:
    using TStep = std::function<int(QDialog&)>;

    TDialogScript();
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    TDialogScript& Then(TStep step);

    size_t Pending() const { return m_steps.size(); }

    // "title: text" of every dialog seen, in order.
    const QStringList& Seen() const { return m_seen; }

    const QStringList& Unexpected() const { return m_unexpected; }

private:
    int Answer(QDialog& dialog);

    std::deque<TStep> m_steps;
    QStringList m_seen;
    QStringList m_unexpected;
};

// The text a dialog shows: a message box's text, an input dialog's label, a password dialog's
// label, a file dialog's nothing.
QString DialogText(QDialog& dialog);

// Steps.
TDialogScript::TStep Answer(QMessageBox::StandardButton button);
TDialogScript::TStep Input(const QString& text);
TDialogScript::TStep InputNumber(int value);
TDialogScript::TStep Cancel();
TDialogScript::TStep Password(const QString& text);
// A file dialog: the file is chosen; filterIndex from 1 selects a filter first (0 keeps it).
TDialogScript::TStep ChooseFile(const QString& path, int filterIndex = 0);
// The security dialog: act sets it up, then OK is pressed (its close query may ask further
// dialogs, answered by the following steps); answers what the dialog's result then is.
TDialogScript::TStep Security(std::function<void(TrwRWASecurity&)> act);

// --- Archives made in code ------------------------------------------------------------------

struct TTestText
{
    std::string Text;
    TRect Rect;
    uint8_t Layer = 0;
};

struct TTestPage
{
    std::vector<TTestText> Texts;
    int32_t Width = 816;
    int32_t Height = 1056;
    // A frame of this colour under the texts, covering the whole page (clNone: none).
    TColor Fill = clNone;
};

struct TTestMark
{
    int32_t Page = 1;
    TRect Rect;
    std::string Text;
};

// An archive of the pages (one repository for all), texts in Arial 10. runLayers: the layers
// the header makes visible (0: none named).
std::string BuildArchive(
        const std::vector<TTestPage>& pages,
        uint8_t runLayers = 0,
        const std::vector<TTestMark>& marks = {});

// pageCount pages, each with the text "Page <n>" near the top.
std::string NumberedPages(int32_t pageCount);

// A legacy archive: a header record, then one page per caption list (text boxes). With
// brokenLastPage the header announces one page more than there is.
std::string BuildLegacyArchive(
        const std::vector<std::vector<std::string>>& pages, bool brokenLastPage = false);

// The example's bytes (examples/<name>).
std::string ExampleBytes(const std::string& name);

// A file under the test root, written with bytes; answers its path.
std::string WriteTestFile(const std::string& name, const std::string& bytes);
std::string ReadTestFile(const std::string& path);

} // namespace dav::test
