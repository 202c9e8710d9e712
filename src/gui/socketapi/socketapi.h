#pragma once

#include "gui/tessaryngui_export.h"

#include "common/syncfilestatus.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

namespace VXS {

class Account;
class AccountState;
class Folder;

/**
 * The shell-integration channel of the folder manager. It keeps which sync
 * folders and account sync roots the shell has been told of, so that each is
 * announced once and withdrawn once. Until the channel's server listens, no
 * client is connected and the announcements reach nobody.
 */
class TESSARYN_GUI_EXPORT SocketApi : public QObject
{
    Q_OBJECT

public:
    explicit SocketApi(QObject *parent = nullptr);
    ~SocketApi() override;

    /** The folders announced and not yet withdrawn. */
    QSet<Folder *> pathRegisteredFolders() const { return _pathRegisteredFolders; }
    /** Every message sent so far, oldest first; kept while no client listens, for diagnosis. */
    QStringList sentMessages() const { return _sentMessages; }

    /** Opens the channel for the shell's clients; the channel's server follows with the shell integration. */
    void startShellIntegration();

    static QString buildRegisterPathMessage(const QString &path);
    static QString composeMessage(const QString &verb, const QString &path, const QString &status);

Q_SIGNALS:
    /** The shell asked for the sharing page of an item (its server path and its local path). */
    void shareCommandReceived(const QString &sharePath, const QString &localPath);

public Q_SLOTS:
    void registerAccount(VXS::Account *account);
    void unregisterAccount(VXS::AccountState *state);
    /** Tells the clients that show the folder to refresh their view of it. */
    void slotUpdateFolderView(VXS::Folder *folder);
    void slotUnregisterPath(VXS::Folder *folder);
    void slotRegisterPath(VXS::Folder *folder);
    /** Pushes an item's new status (absolute path, "/" separators) to the clients that show its directory. */
    void broadcastStatusPushMessage(const QString &systemPath, VXS::SyncFileStatus fileStatus);

private:
    void broadcastMessage(const QString &message, bool doWait);

    QSet<Folder *> _pathRegisteredFolders;
    QHash<QUuid, QPointer<Account>> _knownAccounts;
    QStringList _sentMessages;
};

} // namespace VXS
