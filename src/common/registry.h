#pragma once

#include "tessaryncsynclib.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace VXS::Registry {

/**
 * A small store of registry-style values: one INI file per user, with keys written
 * as on Windows ("HKEY_CURRENT_USER\\Software\\...") and value names below them.
 *
 * The file is "registry.ini" in the user's configuration directory
 * ($XDG_CONFIG_HOME/Tessaryn), or the file named by TESSARYN_REGISTRY_FILE.
 * A missing file or key reads as holding no value.
 */
TESSARYN_CSYNC_EXPORT QString userStoreFile();
TESSARYN_CSYNC_EXPORT QVariant value(const QString &key, const QString &valueName, const QVariant &defaultValue = {});
TESSARYN_CSYNC_EXPORT void setValue(const QString &key, const QString &valueName, const QVariant &value);
TESSARYN_CSYNC_EXPORT void removeValue(const QString &key, const QString &valueName);

} // namespace VXS::Registry
