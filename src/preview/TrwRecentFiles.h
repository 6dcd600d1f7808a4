#pragma once

// TrwRecentFiles: the files opened last, newest first, for the File menu. Ten are remembered in
// the settings (section "RecentFiles", values "File1" to "File10"), so they are there at the next
// start.

#include <QObject>
#include <QStringList>

class QMenu;

namespace dav {

class TrwRecentFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxFiles = 10;
    static constexpr const char* kSection = "RecentFiles";

    // Reads the list from the settings.
    explicit TrwRecentFiles(QObject* parent = nullptr);

    const QStringList& Files() const { return m_files; }

    // The file (made absolute) goes to the top; the oldest beyond ten goes. Stored at once.
    void Add(const QString& path);
    void Remove(const QString& path);
    void Clear();

    // Fills a menu with the files ("&1 name", the path as tip) and a "Clear Recent Files" item;
    // a file whose item is chosen is announced by FileChosen. The menu is filled again each
    // time it opens.
    void AttachMenu(QMenu* menu);

signals:
    void FileChosen(const QString& path);
    void Changed();

private:
    void Store();
    void FillMenu();

    QStringList m_files;
    QMenu* m_menu = nullptr;
};

} // namespace dav
