#pragma once

// TrwFileWatcher: tells when the file that is shown changed on disk, so the viewer can load it
// again. Editors and report engines often write a new file and rename it over the old one; the
// folder is watched as well, so such a replacement is seen and the new file is watched in turn.
// Changes come in bursts while a file is written: Changed is emitted once the file has kept the
// same size and time for a moment, and only when it differs from what was last seen.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace dav {

class TrwFileWatcher : public QObject
{
    Q_OBJECT

public:
    // How long a file must stay as it is before its change is announced.
    static constexpr int kSettleMs = 250;

    explicit TrwFileWatcher(QObject* parent = nullptr);

    // Watches a file (an empty name watches nothing); what it is now is what was last seen.
    void Watch(const QString& path);
    void Stop();

    const QString& Path() const { return m_path; }

    // What the file is now becomes what was last seen: after the viewer saved it itself.
    void Rebaseline();

signals:
    void Changed(const QString& path);

private:
    struct TStamp
    {
        bool Exists = false;
        qint64 Size = -1;
        QDateTime Modified;
        quint64 Inode = 0;

        friend bool operator==(const TStamp&, const TStamp&) = default;
    };

    TStamp StampNow() const;
    void Touched();
    void Settled();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    TStamp m_seen;
    TStamp m_pending;
};

} // namespace dav
