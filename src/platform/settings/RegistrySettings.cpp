/*
 * Maps a registry-style key path onto QSettings INI storage. OpenKey splits root and section into
 * an organization, an application and a group path, and the read and write functions address each
 * value as group/name inside that file. Each call opens its own QSettings object, so nothing is
 * kept between calls.
 */
#include "platform/settings/RegistrySettings.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace dav {

namespace {

// An open INI file plus the group, joined with "/", that the key's values live under; Group is
// empty for a path of two parts or fewer.
struct TSettingsKey
{
    std::unique_ptr<QSettings> Settings;
    QString Group;
};

TSettingsKey OpenKey(const std::string& root, const std::string& section)
{
    // Empty parts are skipped, so a trailing "\" or a doubled separator adds nothing:
    // "SOFTWARE\A\B\" + "Settings" gives organization A, application B and group "Settings".
    QStringList parts = QString::fromStdString(root + "\\" + section)
                                .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty()
        && parts.front().compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0) {
        parts.pop_front();
    }
    const QString organization = parts.isEmpty() ? QStringLiteral("DA Vivezev") : parts.takeFirst();
    const QString application = parts.isEmpty() ? organization : parts.takeFirst();
    TSettingsKey key;
    key.Settings = std::make_unique<QSettings>(
            QSettings::IniFormat, QSettings::UserScope, organization, application);
    key.Group = parts.join(QLatin1Char('/'));
    return key;
}

QString ValueKey(const TSettingsKey& key, const std::string& name)
{
    const QString value = QString::fromStdString(name);
    return key.Group.isEmpty() ? value : key.Group + QLatin1Char('/') + value;
}

} // namespace

std::string ReadRegistryString(
        const std::string& section,
        const std::string& name,
        const std::string& defaultValue,
        const std::string& root)
{
    const TSettingsKey key = OpenKey(root, section);
    const QVariant value = key.Settings->value(ValueKey(key, name));
    // An absent value reads as invalid and yields defaultValue; a stored empty string is valid and
    // comes back empty.
    if (!value.isValid()) {
        return defaultValue;
    }
    return value.toString().toStdString();
}

void WriteRegistryString(
        const std::string& section,
        const std::string& name,
        const std::string& value,
        const std::string& root)
{
    const TSettingsKey key = OpenKey(root, section);
    const QString valueKey = ValueKey(key, name);
    if (value.empty()) {
        if (key.Settings->contains(valueKey)) {
            key.Settings->remove(valueKey);
        }
        return;
    }
    key.Settings->setValue(valueKey, QString::fromStdString(value));
}

} // namespace dav
