// qvDAVivezev [FILE]: the stand-alone viewer. With a file it shows that file; without one it
// shows the empty window with the open dialog already open. A file that cannot be opened is
// reported and the window stays, empty.

#include "RWEngine/model/Archive.h"
#include "app/EndSignals.h"
#include "preview/Dialogs.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace dav::app {

namespace {

bool DisplayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int RunViewer(int argc, char** argv)
{
    if (!DisplayAvailable()) {
        std::fputs(
                "qvDAVivezev: the viewer needs a display (DISPLAY or WAYLAND_DISPLAY); the "
                "batch commands work without one (qvDAVivezev --help lists them)\n",
                stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DA Vivezev"));
    RegisterResultModelClasses();
    EndLoopOnSignals(app);

    QPointer<TrwFormPreview> window = new TrwFormPreview;
    window->setAttribute(Qt::WA_DeleteOnClose);
    TrwOneRepPreview* frame = window->Preview();
    frame->ConvertOldFormat = true;
    frame->OpenAllowed = true;

    QString error;
    if (argc < 2) {
        frame->OpenFile({});
        window->OpenOnShow = true;
    } else {
        const std::string name = QFile::encodeName(QString::fromLocal8Bit(argv[1])).toStdString();
        try {
            frame->OpenFile(name);
        } catch (const std::exception& e) {
            frame->OpenFile({});
            error = TrwOneRepPreview::OpenErrorText(name, e);
        }
    }
    window->show();
    if (!error.isEmpty()) {
        QTimer::singleShot(0, window, [error] {
            ShowMessageDlg(error, TMessageKind::mkError, TMessageButtons::mbOK);
        });
    }
    const int code = QApplication::exec();
    // Still there when a signal ended the loop: the window goes now, and its frame deletes
    // the temporary folder (without asking about changes: nobody is there to answer).
    delete window.data();
    return code;
}

} // namespace dav::app
