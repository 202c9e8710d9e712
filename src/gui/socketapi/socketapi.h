#pragma once

#include "gui/tessaryngui_export.h"

#include "socketapijobv2.h"
#include "socketlistener.h"

#include "common/pinstate.h"
#include "common/syncfilestatus.h"
#include "common/syncjournalfilerecord.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QLocalServer>

#include <functional>

class QIODevice;
class QLocalSocket;

namespace VXS {

class Account;
class AccountState;
class Folder;

/**
 * The shell-integration channel: a local socket that the file manager's
 * extension connects to. It announces the account roots and sync folders,
 * answers the clients' line commands by dispatching each command word to the
 * invokable method "command_<WORD>", and pushes status changes and view
 * refreshes. Created by the folder manager; listens from startShellIntegration.
 */
class TESSARYN_GUI_EXPORT SocketApi : public QObject
{
    Q_OBJECT

public:
    /** A local path from the shell resolved to its sync folder, the path inside it and the server path. */
    struct FileData
    {
        static FileData fromLocalPath(const QString &localFile);

        /** The tracker's status of the item; none while the folder cannot sync. */
        SyncFileStatus fileStatus() const;
        /** The item's journal row; an invalid record when there is none. */
        SyncJournalFileRecord record() const;
        FileData parentDirectory() const;
        /**
         * True when a directory between the folder's root and the item is a
         * link or junction: the path then leads out of the folder.
         */
        bool passesThroughLink() const;

        Folder *folder = nullptr;
        /** Cleaned, "/"-separated, no trailing "/". */
        QString localPath;
        /** Inside the folder, no leading or trailing "/"; empty for the root and without folder. */
        QString relativePath;
        QString serverPath;
    };

    explicit SocketApi(QObject *parent = nullptr);
    ~SocketApi() override;

    /** Starts listening; without it no client is served. */
    void startShellIntegration();

    QString socketPath() const { return _socketPath; }

    /** The longest line a client may send, "\n" not counted. */
    static constexpr qint64 MaxLineSize = 1024 * 1024;

    /**
     * Reads and handles the whole lines that the device holds, for the
     * listener's client, while that client is connected. Stops early after a
     * JSON request that does not parse: the rest waits for more data. A line
     * longer than MaxLineSize, ended or not, closes the connection unread.
     */
    void readLines(QIODevice &device, const QSharedPointer<SocketListener> &listener);

    /** The folders announced and not yet withdrawn. */
    QSet<Folder *> pathRegisteredFolders() const { return _pathRegisteredFolders; }
    /** The latest broadcasts, oldest first, kept for diagnosis (at most 200). */
    QStringList sentMessages() const { return _sentMessages; }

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

private Q_SLOTS:
    void slotNewConnection();
    void slotReadSocket();

public:
    // The handlers of the wire's command words, found by their signature text.
    Q_INVOKABLE void command_RETRIEVE_FOLDER_STATUS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_RETRIEVE_FILE_STATUS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_VERSION(const QString &argument, SocketListener *listener);

    // ---- Context menu (socketapi_menu.cpp) and its actions (socketapi_actions.cpp) ----
public Q_SLOTS:
    static void copyUrlToClipboard(const QUrl &link);
    static void emailPrivateLink(const QUrl &link);
    static void openPrivateLink(const QUrl &link);

public:
    Q_INVOKABLE void command_SHARE_MENU_TITLE(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_SHARE(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_COPY_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_EMAIL_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_PRIVATE_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_PRIVATE_LINK_VERSIONS(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_MAKE_AVAILABLE_LOCALLY(const QString &filesArg, SocketListener *listener);
    Q_INVOKABLE void command_MAKE_ONLINE_ONLY(const QString &filesArg, SocketListener *listener);
    Q_INVOKABLE void command_DELETE_ITEM(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_MOVE_ITEM(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_OPEN_APP_LINK(const QString &localFile, SocketListener *listener);
    Q_INVOKABLE void command_V2_GET_CLIENT_ICON(const QSharedPointer<SocketApiJobV2> &job) const;
    Q_INVOKABLE void command_GET_STRINGS(const QString &argument, SocketListener *listener);
    Q_INVOKABLE void command_GET_MENU_ITEMS(const QString &argument, SocketListener *listener);

    /** Equal values stay; always local with hydrated is hydrated, dehydrated with online only is dehydrated; all else mixed. */
    static VfsItemAvailability mergeAvailability(VfsItemAvailability lhs, VfsItemAvailability rhs);

private:
    void sendSingleItemMenuOptions(const FileData &fileData, SocketListener *listener);
    void sendSharingContextMenuOptions(const FileData &fileData, SocketListener *listener);
    void sendConflictMenuOptions(const FileData &fileData, bool isOnServer, SocketListener *listener);
    void sendAvailabilityMenuOptions(const QStringList &files, SocketListener *listener);
    static void sendPinMenuItems(VfsItemAvailability availability, SocketListener *listener);
    /** Resolves the item and asks the server for its private link; the call back runs while this object lives. */
    void fetchPrivateLinkUrlHelper(const QString &localFile, const std::function<void(const QUrl &url)> &targetFun);
    void setPinStateOfItems(const QString &filesArg, PinState state);
    // ---- end of the context menu ----

private:
    void broadcastMessage(const QString &message, bool doWait);
    void rememberBroadcast(const QString &message);
    void acceptConnection(QLocalSocket *socket);
    void announceRootsTo(const QSharedPointer<SocketListener> &listener);
    /** Handles one received line; false when reading must stop until more data comes. */
    bool dispatchLine(const QString &line, const QSharedPointer<SocketListener> &listener);
    static void closeForOverlongLine(QIODevice &device);
    int findCommandMethod(const QString &command, const SocketListener &listener) const;

    QString _socketPath;
    QSet<Folder *> _pathRegisteredFolders;
    QHash<QUuid, QPointer<Account>> _knownAccounts;
    QMap<QIODevice *, QSharedPointer<SocketListener>> _listeners;
    QLocalServer _localServer;
    QStringList _sentMessages;
};

} // namespace VXS
