/*
 * Keeps registry-style values in an INI file through QSettings. Reading, writing and removing each
 * resolve the path anew and open a short-lived QSettings, whose destructor writes pending changes,
 * so nothing is cached here between calls.
 */
#include "registry.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace VXS::Registry {

namespace {
    // Keys contain backslashes, which QSettings would read as group separators on
    // some formats; store them with forward slashes.
    QString settingsKey(const QString &key, const QString &valueName)
    {
        QString k = key;
        k.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The value name becomes the last segment: key A\B with name C is stored as A/B/C.
        return k + QLatin1Char('/') + valueName;
    }
}

QString userStoreFile()
{
    const QByteArray overridden = qgetenv("TESSARYN_REGISTRY_FILE");
    // A variable set to empty text counts as unset.
    if (!overridden.isEmpty()) {
        return QString::fromLocal8Bit(overridden);
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tessaryn/registry.ini");
}

QVariant value(const QString &key, const QString &valueName, const QVariant &defaultValue)
{
    QSettings store(userStoreFile(), QSettings::IniFormat);
    return store.value(settingsKey(key, valueName), defaultValue);
}

void setValue(const QString &key, const QString &valueName, const QVariant &value)
{
    const QString file = userStoreFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings store(file, QSettings::IniFormat);
    store.setValue(settingsKey(key, valueName), value);
}

void removeValue(const QString &key, const QString &valueName)
{
    QSettings store(userStoreFile(), QSettings::IniFormat);
    // QSettings also removes any settings nested below this path.
    store.remove(settingsKey(key, valueName));
}

} // namespace VXS::Registry
