#include "app/ApplicationShell.h"

#include "app/AutomationNames.h"
#include "app/AutomationServer.h"
#include "app/EndSignals.h"
#include "app/PreviewHost.h"
#include "app/StartMode.h"
#include "platform/settings/Registration.h"

#include <QApplication>
#include <QDBusConnection>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace dav::app {

// ViewerMain.cpp: the preview window as the main window.
int RunViewer(int argc, char** argv);

namespace {

// Without a display the automation server still merges and prints; its windows stay off screen.
void ChoosePlatformWithoutDisplay()
{
    const bool display = std::getenv("DISPLAY") != nullptr
                         || std::getenv("WAYLAND_DISPLAY") != nullptr
                         || std::getenv("QT_QPA_PLATFORM") != nullptr;
    if (!display) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

// Register and unregister mode: the whole registration, or its removal. A failure is reported,
// unless the second parameter asks for silence.
int RunRegistration(const TStartOptions& options, const std::string& program)
{
    try {
        if (options.Mode == TStartMode::RegServer) {
            RegisterFileType(kFileTypeId, program);
            RegisterServer(kBusName, program);
        } else {
            UnregisterServer(kBusName);
            UnregisterFileType(kFileTypeId);
        }
    } catch (const std::exception& e) {
        if (options.NoError) {
            return 0;
        }
        std::fprintf(stderr, "qvDAVivezev: %s\n", e.what());
        return 1;
    }
    return 0;
}

int RunAutomation(int argc, char** argv)
{
    ChoosePlatformWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("DA Vivezev");
    QApplication::setQuitOnLastWindowClosed(false);

    // The hidden main form of the automation mode: it owns the application's lifetime on
    // platforms that tie it to a window, and is never shown.
    QWidget mainForm;
    mainForm.setWindowTitle("DA Vivezev App");
    mainForm.resize(213, 135);
    EndLoopOnSignals(mainForm);

    std::unique_ptr<IPreviewHost> preview = CreatePreviewHost();
    TAutomationServer server(QDBusConnection::sessionBus(), *preview);
    server.SetFinished([] { QCoreApplication::exit(0); });
    QString error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "qvDAVivezev: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return QApplication::exec();
}

} // namespace

int RunApplication(int argc, char** argv)
{
    const TStartOptions options = ParseStartMode(std::vector<std::string>(argv + 1, argv + argc));
    std::string program;
    try {
        program = ProgramFilePath();
    } catch (const std::exception&) {
        program = argv[0];
    }

    // The file type at every start; without rights the association is simply not written.
    try {
        RegisterFileType(kFileTypeId, program);
    } catch (const std::exception&) {
    }
    if (options.Mode == TStartMode::RegServer || options.Mode == TStartMode::UnregServer) {
        return RunRegistration(options, program);
    }
    try {
        RegisterServer(kBusName, program);
    } catch (const std::exception&) {
    }

    if (options.Mode == TStartMode::Automation) {
        return RunAutomation(argc, argv);
    }
    return RunViewer(argc, argv);
}

} // namespace dav::app
