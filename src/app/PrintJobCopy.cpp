/*
 * Keeps a copy of a print job's stream as an .rwa file in the print-jobs folder. PrintJobsFolder
 * finds the folder, PrintJobCopyName builds a file name from local time, milliseconds and a random
 * number, and KeepPrintJobCopy copies the whole stream through a replacing file while restoring
 * the holder's read position.
 */
#include "app/PrintJobCopy.h"

#include "QvClasses/BasicUtils.h"
#include "QvClasses/ReplacingFile.h"

#include <QDir>
#include <QSettings>

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/stat.h>

namespace dav::app {

std::string PrintJobsFolder()
{
    // The folder comes from the user's INI settings, falling back to rwPrintJobs in the home
    // folder; the answer ends in a slash.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Corvalant", "Corvalant");
    QString folder = settings.value("Settings/PrintJobsFolder").toString();
    if (folder.isEmpty()) {
        folder = QDir::homePath() + "/rwPrintJobs/";
    }
    std::string result = folder.toStdString();
    if (result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string PrintJobCopyName(const std::tm& localTime, int milliseconds, int32_t random)
{
    char name[64];
    // tm_year % 100 keeps two digits of the year, milliseconds are padded to three digits, and the
    // random number follows unpadded.
    std::snprintf(
            name,
            sizeof name,
            "%02d%02d%02d%02d%02d%03d%d.rwa",
            localTime.tm_year % 100,
            localTime.tm_mon + 1,
            localTime.tm_mday,
            localTime.tm_hour,
            localTime.tm_sec,
            milliseconds,
            random);
    return name;
}

void KeepPrintJobCopy(ICvDualStream& holder, const std::string& folder)
{
    struct stat info
    {};

    // A copy is kept only when the folder already exists as a directory; otherwise nothing is
    // written and no error is raised.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
            % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // One generator per process, seeded once, tells apart copies made within the same millisecond.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int32_t> pick(0, 2147483646);

    // The copy reads from offset 0, so the holder's position is restored on success and on
    // failure, and Commit runs only after the whole copy succeeded.
    const int64_t position = holder.GetPosition();
    TReplacingFile file(JoinPath(folder, PrintJobCopyName(local, millis, pick(generator))));
    try {
        file.Stream().CopyFrom(holder.GetStream(), 0);
    } catch (...) {
        holder.SetPosition(position);
        throw;
    }
    holder.SetPosition(position);
    file.Commit();
}

} // namespace dav::app
