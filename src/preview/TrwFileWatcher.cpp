/*
 * Watches one file and its folder. Every notification takes a stamp (existence, size, modification
 * time and inode) and restarts a single-shot settle timer. When the timer fires, a fresh stamp
 * differing from the pending one means the file is still changing, so the wait starts again. A
 * settled, existing file whose stamp differs from m_seen emits Changed. Watch and Rebaseline set
 * m_seen to the file as it is now.
 */
#include "preview/TrwFileWatcher.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace dav {

TrwFileWatcher::TrwFileWatcher(QObject* parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TrwFileWatcher::Settled);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TrwFileWatcher::Touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TrwFileWatcher::Touched);
}

void TrwFileWatcher::Watch(const QString& path)
{
    Stop();
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    // The folder is always watched, so a file created or renamed into place is still noticed after
    // the file's own watch was lost.
    m_watcher.addPath(info.absolutePath());
    if (info.exists()) {
        m_watcher.addPath(m_path);
    }
    m_seen = StampNow();
}

void TrwFileWatcher::Stop()
{
    m_settle.stop();
    if (!m_watcher.files().isEmpty()) {
        m_watcher.removePaths(m_watcher.files());
    }
    if (!m_watcher.directories().isEmpty()) {
        m_watcher.removePaths(m_watcher.directories());
    }
    m_path.clear();
    m_seen = {};
}

void TrwFileWatcher::Rebaseline()
{
    m_seen = StampNow();
    if (m_seen.Exists && !m_watcher.files().contains(m_path)) {
        m_watcher.addPath(m_path);
    }
}

TrwFileWatcher::TStamp TrwFileWatcher::StampNow() const
{
    TStamp stamp;

    struct stat st
    {};

    // An empty path or a failed stat gives Exists false.
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &st) != 0) {
        return stamp;
    }
    stamp.Exists = true;
    stamp.Size = st.st_size;
    // The inode tells apart a replacement that kept the old file's size and time.
    stamp.Modified = QDateTime::fromMSecsSinceEpoch(
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
    stamp.Inode = st.st_ino;
    return stamp;
}

void TrwFileWatcher::Touched()
{
    if (m_path.isEmpty()) {
        return;
    }
    // A file renamed over the watched one is a new file: watch it.
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path)) {
        m_watcher.addPath(m_path);
    }
    m_pending = StampNow();
    m_settle.start();
}

void TrwFileWatcher::Settled()
{
    const TStamp now = StampNow();
    if (!(now == m_pending)) {
        // Still being written.
        m_pending = now;
        m_settle.start();
        return;
    }
    // A missing file, deleted or between write and rename, is never announced.
    if (!now.Exists || now == m_seen) {
        return;
    }
    m_seen = now;
    emit Changed(m_path);
}

} // namespace dav
