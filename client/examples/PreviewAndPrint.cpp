// An engine's use of the client library: preview a result and print it.
//
//   qvDAVivezevClientExample FILE [--parent XID] [--printer NAME] [--copies N] [--layers L]
//       shows FILE in the preview (inside the X11 window XID, else modal until the user closes
//       it), then prints it
//   qvDAVivezevClientExample --print FILE [--printer NAME] ...     prints only
//   qvDAVivezevClientExample --merge OUT FILE...   adds the files to the group (".rwa" as archives,
//       anything else as text), merges them and writes the result to OUT
//   qvDAVivezevClientExample --version             asks the server for its version

#include "qvDAVivezev/Client.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

using namespace qvDAVivezev;

namespace {

int Usage()
{
    std::fputs(
            "usage: qvDAVivezevClientExample FILE [--parent XID] [--printer NAME] [--copies N] "
            "[--layers L]\n"
            "       qvDAVivezevClientExample --print FILE [--printer NAME] [--copies N] [--layers "
            "L]\n"
            "       qvDAVivezevClientExample --merge OUT FILE...\n"
            "       qvDAVivezevClientExample --version\n",
            stderr);
    return 2;
}

// Copies the merged result from its start into a new file.
void WriteDescriptor(const QDBusUnixFileDescriptor& descriptor, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw EAutomationError("qvDAVivezev.Error.File", out.errorString());
    }
    const int fd = descriptor.fileDescriptor();
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            throw EAutomationError("qvDAVivezev.Error.File", "Cannot read the merged result");
        }
        if (got == 0) {
            break;
        }
        out.write(buffer, got);
        offset += got;
    }
}

int Merge(TdaVivezevAppProxy& app, const QStringList& args)
{
    if (args.size() < 2) {
        return Usage();
    }
    TrwReportResultGroupProxy group = app.ReportResultGroup();
    // The results go out one after another without waiting; the answers are collected after.
    QList<QDBusPendingCall> calls;
    for (const QString& file : args.mid(1)) {
        TrwReportResultInfo info;
        info.Name = QFileInfo(file).fileName();
        info.FormatType = file.endsWith(".rwa", Qt::CaseInsensitive) ? rwRRTRWA : rwRRTASCII;
        calls.append(group.AddAsync(TReportResult::FromFile(file), info, TrwPrintJobInfo{}));
    }
    for (QDBusPendingCall& call : calls) {
        CheckReply(call);
    }
    const QDBusUnixFileDescriptor merged = app.MergeGroup();
    if (!merged.isValid()) {
        std::fputs("nothing to merge: no page\n", stderr);
        return 1;
    }
    WriteDescriptor(merged, args[0]);
    std::printf("%d results merged into %s\n", group.Count(), qPrintable(args[0]));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        return Usage();
    }
    try {
        TdaVivezevAppProxy app = TdaVivezevAppProxy::Create();
        if (args[0] == "--version") {
            std::printf("%s\n", qPrintable(app.QueryInfo("Version")));
            return 0;
        }
        if (args[0] == "--merge") {
            return Merge(app, args.mid(1));
        }
        const bool printOnly = args[0] == "--print";
        if (printOnly) {
            args.removeFirst();
        }
        TrwPrintJobInfo job;
        job.PrintJobName = "Client example";
        uint32_t parent = 0;
        QString file;
        for (int i = 0; i < args.size(); ++i) {
            const QString& arg = args[i];
            const bool hasValue = i + 1 < args.size();
            if (arg == "--parent" && hasValue) {
                parent = args[++i].toUInt(nullptr, 0);
            } else if (arg == "--printer" && hasValue) {
                job.PrinterName = args[++i];
            } else if (arg == "--copies" && hasValue) {
                job.Copies = args[++i].toInt();
            } else if (arg == "--layers" && hasValue) {
                job.Layers = args[++i];
            } else if (file.isEmpty() && !arg.startsWith("--")) {
                file = arg;
            } else {
                return Usage();
            }
        }
        if (file.isEmpty()) {
            return Usage();
        }
        if (!printOnly) {
            // Modal unless a parent window was given: returns when the user closes the preview.
            app.Preview(TReportResult::FromFile(file), parent);
        }
        app.Print(TReportResult::FromFile(file), job);
        std::printf("printed %s\n", qPrintable(file));
        return 0;
    } catch (const EAutomationError& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(e.Name()), e.what());
        return 1;
    }
}
