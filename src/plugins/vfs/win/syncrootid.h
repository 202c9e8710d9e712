#pragma once

#include "common/vfs.h"

#include <QtCore/QString>

#include <string>

namespace VXS {

/**
 * The id under which a folder is registered as a sync root:
 * "<providerName>!<user SID>!<hash>", or "<providerName>_<hash>" when the SID
 * cannot be read; the hash is the Base64 SHA-1 of the folder path's UTF-8 bytes.
 */
std::wstring buildSyncRootId(const VfsSetupParams &params, const QString &nativeFolderPath);

/** The id for a known SID (empty: the form without SID). */
QString syncRootId(const QString &providerName, const QString &userSid, const QString &nativeFolderPath);

/**
 * The name the file manager shows for the sync root: the provider's display
 * name, with the account when there are several, and the remote folder when it
 * is not the root of the space.
 */
std::wstring syncRootDisplayName(const VfsSetupParams &params);

/** The display name from its parts; accountName is used only when several accounts exist. */
QString syncRootDisplayName(const QString &providerDisplayName, bool severalAccounts, const QString &accountName, const QString &remotePath);

} // namespace VXS
