#include "socketapi.h"

#include "gui/accountmanager.h"
#include "gui/accountstate.h"
#include "gui/folder.h"

#include "libsync/account.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSocketApi, "gui.socketapi", QtInfoMsg)

    QString withoutTrailingSlash(QString path)
    {
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path;
    }
}

SocketApi::SocketApi(QObject *parent)
    : QObject(parent)
{
    if (auto *accounts = AccountManager::instance()) {
        connect(accounts, &AccountManager::accountRemoved, this, &SocketApi::unregisterAccount);
    }
}

SocketApi::~SocketApi()
{
    qCDebug(lcSocketApi) << "dtor";
}

QString SocketApi::buildRegisterPathMessage(const QString &path)
{
    return QStringLiteral("REGISTER_PATH:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString SocketApi::composeMessage(const QString &verb, const QString &path, const QString &status)
{
    QString message = verb;
    if (!status.isEmpty()) {
        message += QLatin1Char(':') + status;
    }
    if (!path.isEmpty()) {
        message += QLatin1Char(':') + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    return message;
}

void SocketApi::registerAccount(Account *account)
{
    if (!account || _knownAccounts.contains(account->uuid())) {
        return;
    }
    _knownAccounts.insert(account->uuid(), account);
    if (account->hasDefaultSyncRoot()) {
        broadcastMessage(buildRegisterPathMessage(withoutTrailingSlash(account->defaultSyncRoot())), false);
    }
}

void SocketApi::unregisterAccount(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    Account *account = state->account();
    if (account->hasDefaultSyncRoot()) {
        broadcastMessage(composeMessage(QStringLiteral("UNREGISTER_PATH"), withoutTrailingSlash(account->defaultSyncRoot()), QString()), false);
    }
    _knownAccounts.remove(account->uuid());
}

void SocketApi::slotUpdateFolderView(Folder *folder)
{
    // Only a connected client has a view to refresh, and none can connect
    // before the channel's server listens.
    Q_UNUSED(folder)
}

void SocketApi::broadcastStatusPushMessage(const QString &systemPath, SyncFileStatus fileStatus)
{
    // Each push goes only to the clients watching the item's directory; with
    // no client connected there is nobody to tell.
    Q_UNUSED(systemPath)
    Q_UNUSED(fileStatus)
}

void SocketApi::slotRegisterPath(Folder *folder)
{
    if (_pathRegisteredFolders.contains(folder)) {
        return;
    }
    broadcastMessage(buildRegisterPathMessage(withoutTrailingSlash(folder->path())), false);
    _pathRegisteredFolders.insert(folder);
}

void SocketApi::slotUnregisterPath(Folder *folder)
{
    if (!_pathRegisteredFolders.contains(folder)) {
        return;
    }
    broadcastMessage(composeMessage(QStringLiteral("UNREGISTER_PATH"), withoutTrailingSlash(folder->path()), QString()), true);
    _pathRegisteredFolders.remove(folder);
}

void SocketApi::broadcastMessage(const QString &message, bool doWait)
{
    // No client can connect before the channel's server exists; the message is kept for diagnosis.
    Q_UNUSED(doWait)
    qCDebug(lcSocketApi) << "Broadcast" << message;
    _sentMessages.append(message);
    constexpr qsizetype keptMessages = 200;
    if (_sentMessages.size() > keptMessages) {
        _sentMessages.removeFirst();
    }
}

void SocketApi::startShellIntegration()
{
}

} // namespace VXS
