/*
 * Keeps the recent-file list, newest first, in step with ten settings values. Add, Remove and
 * Clear change the list, then Store writes all ten values and emits Changed. The attached menu is
 * rebuilt from the list each time it is about to show.
 */
#include "preview/TrwRecentFiles.h"

#include "platform/settings/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace dav {

namespace {

std::string ValueName(int i)
{
    // Index 0 gives "File1" and index 9 gives "File10".
    return "File" + std::to_string(i + 1);
}

QString Absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

TrwRecentFiles::TrwRecentFiles(QObject* parent)
    : QObject(parent)
{
    for (int i = 0; i < kMaxFiles; ++i) {
        const std::string value = ReadRegistryString(kSection, ValueName(i), "");
        const QString path = QFile::decodeName(QByteArray::fromStdString(value));
        // Empty and repeated values are skipped, so gaps close up: File1 "a", File2 empty, File3
        // "a" load as just ["a"].
        if (!path.isEmpty() && !m_files.contains(path)) {
            m_files.append(path);
        }
    }
}

void TrwRecentFiles::Add(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // The cleaned absolute form makes a relative path and its absolute form count as one entry.
    const QString file = Absolute(path);
    m_files.removeAll(file);
    m_files.prepend(file);
    while (m_files.size() > kMaxFiles) {
        m_files.removeLast();
    }
    Store();
}

void TrwRecentFiles::Remove(const QString& path)
{
    // Store runs only when something was actually removed.
    if (m_files.removeAll(Absolute(path)) > 0) {
        Store();
    }
}

void TrwRecentFiles::Clear()
{
    m_files.clear();
    Store();
}

void TrwRecentFiles::Store()
{
    for (int i = 0; i < kMaxFiles; ++i) {
        // Slots beyond the list are written as empty strings, clearing older values there.
        const std::string value =
                i < m_files.size() ? QFile::encodeName(m_files[i]).toStdString() : std::string();
        WriteRegistryString(kSection, ValueName(i), value);
    }
    emit Changed();
}

void TrwRecentFiles::AttachMenu(QMenu* menu)
{
    m_menu = menu;
    // Filled as it opens: an item is never deleted while its own signal runs.
    connect(menu, &QMenu::aboutToShow, this, &TrwRecentFiles::FillMenu);
    FillMenu();
}

void TrwRecentFiles::FillMenu()
{
    if (m_menu == nullptr) {
        return;
    }
    m_menu->clear();
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& path = m_files[i];
        QString name = QFileInfo(path).fileName();
        // Doubling the ampersand keeps a name's own "&" from becoming a menu shortcut.
        name.replace(u'&', QStringLiteral("&&"));
        QAction* action = m_menu->addAction(
                i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(name)
                      : QStringLiteral("1&0 %1").arg(name));
        action->setToolTip(path);
        action->setStatusTip(path);
        action->setData(path);
        // The lambda holds its own copy of the path, so later list changes do not alter which file
        // it announces.
        connect(action, &QAction::triggered, this, [this, path] { emit FileChosen(path); });
    }
    if (m_files.isEmpty()) {
        m_menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    m_menu->addSeparator();
    QAction* clear = m_menu->addAction(QStringLiteral("Clear Recent Files"));
    clear->setObjectName(QStringLiteral("actClearRecentFiles"));
    connect(clear, &QAction::triggered, this, &TrwRecentFiles::Clear);
}

} // namespace dav
