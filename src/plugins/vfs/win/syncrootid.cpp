/*
 * Composes the registration id and the display name of a sync root. For each, the overload that
 * takes the setup parameters collects the inputs and converts the result to a wide string, while
 * the other builds the text from its arguments alone.
 */
#include "syncrootid.h"

#include "utility.h"

#include "libsync/account.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>

namespace VXS {

namespace {
    QString translated(const char *text)
    {
        return QCoreApplication::translate("VXS::VfsWinPrivate", text);
    }
}

QString syncRootId(const QString &providerName, const QString &userSid, const QString &nativeFolderPath)
{
    // The hash follows the exact spelling of the path: another case or a trailing separator gives
    // another id.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(nativeFolderPath.toUtf8(), QCryptographicHash::Sha1).toBase64());
    if (userSid.isEmpty()) {
        return providerName + QLatin1Char('_') + hash;
    }
    // The three values go into one arg() call, so a "%2" inside the provider name is not taken for
    // a placeholder.
    return QStringLiteral("%1!%2!%3").arg(providerName, userSid, hash);
}

std::wstring buildSyncRootId(const VfsSetupParams &params, const QString &nativeFolderPath)
{
    return syncRootId(params.providerName, CfAPIUtil::currentUserSid(), nativeFolderPath).toStdWString();
}

QString syncRootDisplayName(const QString &providerDisplayName, bool severalAccounts, const QString &accountName, const QString &remotePath)
{
    QString name = providerDisplayName;
    if (severalAccounts) {
        name = translated("%1 - %2").arg(name, accountName);
    }
    // Appended after the account: name P, account A and folder /Docs give "P - A - /Docs".
    if (remotePath != QLatin1String("/")) {
        name = translated("%1 - %2").arg(name, remotePath);
    }
    return name;
}

std::wstring syncRootDisplayName(const VfsSetupParams &params)
{
    const QString accountName = params.severalAccounts && params.account ? params.account->displayNameWithHost() : QString();
    return syncRootDisplayName(params.providerDisplayName, params.severalAccounts, accountName, params.remoteRootPath).toStdWString();
}

} // namespace VXS
