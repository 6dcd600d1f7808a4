// qvDAVivezev [FILE]: the stand-alone viewer. With a file it shows that file; without one it
// shows the empty window with the open dialog already open. A file that cannot be opened is
// reported and the window stays, empty.

#include "QvClasses/CodePage.h"
#include "RWEngine/model/Archive.h"
#include "preview/Dialogs.h"
#include "preview/TrwFormPreview.h"
#include "preview/TrwOneRepPreview.h"

#include <QApplication>
#include <QFile>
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

    auto* window = new TrwFormPreview;
    window->setAttribute(Qt::WA_DeleteOnClose);
    TrwOneRepPreview* frame = window->Preview();
    frame->ConvertOldFormat = true;
    frame->OpenAllowed = true;

    QString error;
    if (argc < 2) {
        frame->OpenFile({});
        window->OpenOnShow = true;
    } else {
        try {
            frame->OpenFile(QFile::encodeName(QString::fromLocal8Bit(argv[1])).toStdString());
        } catch (const std::exception& e) {
            frame->OpenFile({});
            error = QString::fromStdString(AnsiToUtf8(e.what()));
        }
    }
    window->show();
    if (!error.isEmpty()) {
        QTimer::singleShot(0, window, [error] {
            ShowMessageDlg(error, TMessageKind::mkError, TMessageButtons::mbOK);
        });
    }
    return QApplication::exec();
}

} // namespace dav::app
