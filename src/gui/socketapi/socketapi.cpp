/*
 * Serves shell clients on a local socket with a line protocol: they ask for the state of paths and
 * are told about sync roots and changes. startShellIntegration() listens on the path the
 * constructor chose; each accepted socket gets a listener in _listeners and hears the known roots.
 * Incoming bytes go from slotReadSocket() through readLines() to dispatchLine(), which finds a
 * command_ method by name in the meta-object and invokes it. Outgoing, broadcastMessage() reaches
 * every listener, broadcastStatusPushMessage() only those watching the directory. Commands run on
 * this object's own thread, and the shared tables are used without locks.
 */
#include "socketapi.h"

#include "gui/privatesocket.h"
#include "socketapiplatform.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/guiutility.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "common/version.h"
#include "libsync/account.h"
#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaMethod>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcSocketApi, "gui.socketapi", QtInfoMsg)

    const QString protocolVersion = QStringLiteral("1.1");
    constexpr qsizetype keptMessages = 200;

    QString pathWithoutTrailingSlash(QString path)
    {
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path;
    }

    // /a/b.txt gives /a. A path without a slash comes back whole, since left(-1) returns the full
    // string. Watching and pushing both derive their key through this function and must keep doing
    // so, or pushes would miss their listeners.
    QString parentDirectoryOf(const QString &path)
    {
        return path.left(path.lastIndexOf(QLatin1Char('/')));
    }

    // Stands in for a socket that reads without being known, so that it is never read.
    const QSharedPointer<SocketListener> &detachedListener()
    {
        static const auto listener = QSharedPointer<SocketListener>::create(nullptr);
        return listener;
    }
}

SocketApi::SocketApi(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<SocketListener *>("SocketListener*");
    qRegisterMetaType<QSharedPointer<SocketApiJobV2>>("QSharedPointer<SocketApiJobV2>");
    _socketPath = SocketApiPlatform::socketApiSocketPath();
    // Done before listen() is called: on Unix a socket file left by a crashed process makes
    // QLocalServer refuse the path.
    SocketApiPlatform::removeStaleServer(_socketPath);
    connect(&_localServer, &QLocalServer::newConnection, this, &SocketApi::slotNewConnection);
    if (auto *accounts = AccountManager::instance()) {
        connect(accounts, &AccountManager::accountRemoved, this, &SocketApi::unregisterAccount);
    }
}

SocketApi::~SocketApi()
{
    qCDebug(lcSocketApi) << "dtor";
    _localServer.close();
    if (!_listeners.isEmpty()) {
        // The clean-up below finds the sockets as children of the server, which is where
        // nextPendingConnection() puts them; this checks that the assumption holds.
        VX_ASSERT(_listeners.first()->socket() && _listeners.first()->socket()->parent() == &_localServer);
    }
    _listeners.clear();
    // The client sockets go with the server member; their ends must not reach this half-destroyed object.
    for (auto *socket : _localServer.findChildren<QLocalSocket *>()) {
        disconnect(socket, nullptr, this, nullptr);
    }
}

void SocketApi::startShellIntegration()
{
    if (SocketApiPlatform::prepareServer(_localServer, _socketPath) && _localServer.listen(_socketPath)) {
        qCInfo(lcSocketApi) << "server started, listening at " << _socketPath;
    } else {
        qCWarning(lcSocketApi) << "can't start server" << _socketPath << _localServer.errorString();
    }
}

QString SocketApi::buildRegisterPathMessage(const QString &path)
{
    return QStringLiteral("REGISTER_PATH:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Joins verb, status and path with colons and leaves out an empty part together with its colon:
// STATUS, OK and /a/b give STATUS:OK:/a/b, while UPDATE_VIEW without a status gives
// UPDATE_VIEW:/a/b.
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
    // Kept even without a default sync root: announceRootsTo() asks again at each new connection,
    // so a root set later is still announced.
    _knownAccounts.insert(account->uuid(), account);
    if (account->hasDefaultSyncRoot()) {
        broadcastMessage(buildRegisterPathMessage(pathWithoutTrailingSlash(account->defaultSyncRoot())), false);
    }
}

void SocketApi::unregisterAccount(AccountState *state)
{
    if (!state || !state->account()) {
        return;
    }
    Account *account = state->account();
    if (account->hasDefaultSyncRoot()) {
        broadcastMessage(composeMessage(QStringLiteral("UNREGISTER_PATH"), pathWithoutTrailingSlash(account->defaultSyncRoot()), QString()), false);
    }
    _knownAccounts.remove(account->uuid());
}

// The set stops a second announcement and lets slotUnregisterPath() take back only what was
// announced here. Unregister a folder while it still exists, since its path is read for the
// message.
void SocketApi::slotRegisterPath(Folder *folder)
{
    if (_pathRegisteredFolders.contains(folder)) {
        return;
    }
    broadcastMessage(buildRegisterPathMessage(pathWithoutTrailingSlash(folder->path())), false);
    _pathRegisteredFolders.insert(folder);
}

void SocketApi::slotUnregisterPath(Folder *folder)
{
    if (!_pathRegisteredFolders.contains(folder)) {
        return;
    }
    // The wait lets the message leave before the folder, or the whole client, goes away.
    broadcastMessage(composeMessage(QStringLiteral("UNREGISTER_PATH"), pathWithoutTrailingSlash(folder->path()), QString()), true);
    _pathRegisteredFolders.remove(folder);
}

void SocketApi::slotUpdateFolderView(Folder *folder)
{
    if (_listeners.isEmpty() || !folder) {
        return;
    }
    const auto status = folder->syncResult().status();
    switch (status) {
    case SyncResult::Success:
    case SyncResult::SyncPrepare:
    case SyncResult::Paused:
    case SyncResult::Problem:
    case SyncResult::Error: {
        const QString rootPath = pathWithoutTrailingSlash(folder->path());
        // An empty relative path stands for the sync root itself. Its STATUS goes to those
        // watching the directory above the root, while UPDATE_VIEW goes to all.
        broadcastStatusPushMessage(rootPath, folder->syncEngine()->syncFileStatusTracker().fileStatus(QString()));
        broadcastMessage(composeMessage(QStringLiteral("UPDATE_VIEW"), rootPath, QString()), false);
        break;
    }
    default:
        qCDebug(lcSocketApi) << "Not sending UPDATE_VIEW for" << folder->path() << "because status() is" << status;
        break;
    }
}

// A push for /sync/a.txt reaches the listeners that watch /sync, which they do once they have
// asked about an item there. The key is a number that two directories may share; the message names
// the full path, so a client can still tell them apart.
void SocketApi::broadcastStatusPushMessage(const QString &systemPath, SyncFileStatus fileStatus)
{
    const QString message = composeMessage(QStringLiteral("STATUS"), systemPath, fileStatus.toSocketAPIString());
    const uint key = SocketListener::directoryKey(parentDirectoryOf(systemPath));
    for (const auto &listener : std::as_const(_listeners)) {
        if (listener->isDirectoryWatched(key)) {
            listener->sendMessage(message);
        }
    }
}

void SocketApi::broadcastMessage(const QString &message, bool doWait)
{
    rememberBroadcast(message);
    for (const auto &listener : std::as_const(_listeners)) {
        listener->sendMessage(message, doWait);
    }
}

// Keeps the newest 200 broadcasts: the 201st is appended and the oldest dropped. A message is kept
// even when no listener is connected.
void SocketApi::rememberBroadcast(const QString &message)
{
    _sentMessages.append(message);
    if (_sentMessages.size() > keptMessages) {
        _sentMessages.removeFirst();
    }
}

void SocketApi::slotNewConnection()
{
    auto *socket = _localServer.nextPendingConnection();
    if (!socket) {
        return;
    }
    // Checked before acceptConnection(), so a refused socket gets no listener, no read handler and
    // no sync roots.
    if (!PrivateSocket::peerIsCurrentUser(*socket)) {
        qCWarning(lcSocketApi) << "Refused a connection of another user" << socket;
        socket->abort();
        socket->deleteLater();
        return;
    }
    acceptConnection(socket);
}

void SocketApi::acceptConnection(QLocalSocket *socket)
{
    qCInfo(lcSocketApi) << "New connection" << socket;
    connect(socket, &QLocalSocket::readyRead, this, &SocketApi::slotReadSocket);
    // The end comes in two steps: the deletion is put off because the socket is still emitting,
    // and destroyed then removes the entry from _listeners. By then the pointer is only a key and
    // must not be followed.
    connect(socket, &QLocalSocket::disconnected, this, [socket] {
        qCInfo(lcSocketApi) << "Lost connection " << socket;
        socket->deleteLater();
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { _listeners.remove(socket); });

    const auto listener = QSharedPointer<SocketListener>::create(socket);
    // Entered before the announcement: the account roots go out through broadcastMessage(), which
    // reaches the new client only if it is in _listeners.
    _listeners.insert(socket, listener);
    announceRootsTo(listener);
}

void SocketApi::announceRootsTo(const QSharedPointer<SocketListener> &listener)
{
    // The account roots go to every client, so those already connected hear them again.
    for (const auto &account : std::as_const(_knownAccounts)) {
        if (account && account->hasDefaultSyncRoot()) {
            broadcastMessage(buildRegisterPathMessage(pathWithoutTrailingSlash(account->defaultSyncRoot())), false);
        }
    }
    // The folders' present ability to sync decides, not what was announced before.
    if (auto *folderMan = FolderMan::instance()) {
        for (auto *folder : folderMan->folders()) {
            if (folder->canSync()) {
                listener->sendMessage(buildRegisterPathMessage(pathWithoutTrailingSlash(folder->path())));
            }
        }
    }
}

void SocketApi::slotReadSocket()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    VX_ENFORCE(socket);
    readLines(*socket, _listeners.value(socket, detachedListener()));
}

void SocketApi::readLines(QIODevice &device, const QSharedPointer<SocketListener> &listener)
{
    while (listener->socket() && device.canReadLine()) {
        // The toolkit keeps one byte of the size for a terminating zero.
        const QByteArray raw = device.readLine(MaxLineSize + 2);
        // A line may hold MaxLineSize bytes plus its newline. Were the limit 10, readLine(12)
        // would return at most 11 bytes: ten of text and the newline. canReadLine() has promised a
        // newline, so a missing one means that the line was longer.
        if (!raw.endsWith('\n')) {
            closeForOverlongLine(device);
            return;
        }
        QString line = QString::fromUtf8(raw);
        line.chop(1);
        qCInfo(lcSocketApi) << "Received SocketAPI message <--" << Utility::shortenedForLog(line) << "from" << &device;
        if (!dispatchLine(line, listener)) {
            return;
        }
    }
    // A line without end is not kept growing: its client is gone or hostile.
    if (listener->socket() && device.bytesAvailable() > MaxLineSize) {
        closeForOverlongLine(device);
    }
}

// abort() drops the connection at once, but the object is deleted later because it may be in the
// middle of its own readyRead signal.
void SocketApi::closeForOverlongLine(QIODevice &device)
{
    qCWarning(lcSocketApi) << "Closing" << &device << "for a line longer than" << MaxLineSize << "bytes";
    if (auto *socket = qobject_cast<QLocalSocket *>(&device)) {
        socket->abort();
        socket->deleteLater();
    } else {
        device.close();
    }
}

bool SocketApi::dispatchLine(const QString &line, const QSharedPointer<SocketListener> &listener)
{
    // Splits at the first colon only, so RETRIEVE_FILE_STATUS:C:/a keeps the argument C:/a.
    // Without a colon the index is -1: left(-1) takes the whole line as the command and the
    // argument is empty.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString command = line.left(colon).toUpper();
    const QString argument = colon < 0 ? QString() : line.mid(colon + 1);
    const int methodIndex = findCommandMethod(command, *listener);

    if (command.startsWith(QLatin1String("V2/"))) {
        QJsonParseError error;
        const auto document = QJsonDocument::fromJson(argument.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcSocketApi) << "Invalid json" << Utility::shortenedForLog(argument) << error.errorString();
            listener->sendError(error.errorString());
            return false;
        }
        const auto job = QSharedPointer<SocketApiJobV2>::create(listener, command, document.object());
        if (methodIndex < 0) {
            qCWarning(lcSocketApi) << "The command is not supported by this version of the client:" << Utility::shortenedForLog(command)
                                   << "with argument:" << Utility::shortenedForLog(argument);
            job->fail(QStringLiteral("command not found"));
        } else {
            // Queued, so the command runs from the event loop after the reading is done; the
            // shared pointer keeps the job alive until then.
            staticMetaObject.method(methodIndex).invoke(this, Qt::QueuedConnection, Q_ARG(QSharedPointer<SocketApiJobV2>, job));
        }
        return true;
    }
    if (methodIndex >= 0) {
        VX_ASSERT(QThread::currentThread() == thread());
        // Direct, because the raw listener pointer is only sure to be valid while the caller's
        // shared pointer holds it.
        staticMetaObject.method(methodIndex).invoke(this, Qt::DirectConnection, Q_ARG(QString, argument), Q_ARG(SocketListener *, listener.data()));
    }
    return true;
}

// VERSION looks for command_VERSION(QString,SocketListener*), and V2/FOO for
// command_V2_FOO(QSharedPointer<SocketApiJobV2>). indexOfMethod() knows only methods in the
// meta-object, so a new command must be a slot or invokable with this very signature. An unknown
// one is answered with an error here; for V2 the caller then fails the job as well.
int SocketApi::findCommandMethod(const QString &command, const SocketListener &listener) const
{
    QByteArray signature;
    if (command.startsWith(QLatin1String("V2/"))) {
        signature = "command_V2_" + command.mid(3).toUtf8() + "(QSharedPointer<SocketApiJobV2>)";
    } else {
        signature = "command_" + command.toUtf8() + "(QString,SocketListener*)";
    }
    const int index = staticMetaObject.indexOfMethod(signature.constData());
    if (index < 0) {
        listener.sendError(QStringLiteral("Function %1 not found").arg(QString::fromUtf8(signature)));
    }
    return index;
}

void SocketApi::command_VERSION(const QString &, SocketListener *listener)
{
    listener->sendMessage(QStringLiteral("VERSION:%1:%2").arg(Version::versionWithBuildNumber().toString(), protocolVersion));
}

void SocketApi::command_RETRIEVE_FOLDER_STATUS(const QString &argument, SocketListener *listener)
{
    command_RETRIEVE_FILE_STATUS(argument, listener);
}

// Answers and subscribes in one step. A path outside the sync folders gets the StatusNone word and
// no watch. The reply repeats the path as it was asked, not the cleaned one, so the client can
// match it to its question.
void SocketApi::command_RETRIEVE_FILE_STATUS(const QString &argument, SocketListener *listener)
{
    const FileData data = FileData::fromLocalPath(argument);
    QString statusWord = SyncFileStatus(SyncFileStatus::StatusNone).toSocketAPIString();
    if (data.folder) {
        // Watching the directory, not the item, brings the pushes of its siblings too.
        listener->watchDirectory(SocketListener::directoryKey(parentDirectoryOf(data.localPath)));
        statusWord = data.fileStatus().toSocketAPIString();
    }
    listener->sendMessage(QStringLiteral("STATUS:") + statusWord + QLatin1Char(':') + QDir::toNativeSeparators(argument));
}

// In a folder whose remote path is /Docs, the relative path x/a.txt gives the server path
// /Docs/x/a.txt, and the root itself gives /Docs.
SocketApi::FileData SocketApi::FileData::fromLocalPath(const QString &localFile)
{
    FileData data;
    data.localPath = pathWithoutTrailingSlash(QDir::cleanPath(localFile));
    if (auto *folderMan = FolderMan::instance()) {
        data.folder = folderMan->folderForPath(data.localPath, &data.relativePath);
    }
    if (data.folder) {
        data.serverPath = data.relativePath.isEmpty() ? data.folder->remotePath() : QDir(data.folder->remotePath()).filePath(data.relativePath);
    } else {
        // Whatever folderForPath() may have written is discarded: without a folder, relativePath
        // and serverPath are both empty.
        data.relativePath.clear();
    }
    return data;
}

SyncFileStatus SocketApi::FileData::fileStatus() const
{
    if (!folder || !folder->canSync()) {
        return SyncFileStatus(SyncFileStatus::StatusNone);
    }
    return folder->syncEngine()->syncFileStatusTracker().fileStatus(relativePath);
}

// Outside a sync folder there is no journal to ask, so the record stays default-constructed.
SyncJournalFileRecord SocketApi::FileData::record() const
{
    SyncJournalFileRecord record;
    if (folder) {
        folder->journalDb()->getFileRecord(relativePath, &record);
    }
    return record;
}

// Tests the directories between the sync root and the item, but neither end: for a/b/c.txt these
// are a and a/b, and for an item directly in the root there are none.
bool SocketApi::FileData::passesThroughLink() const
{
    if (!folder) {
        return false;
    }
    QString directory = pathWithoutTrailingSlash(folder->path());
    const QStringList names = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        directory += QLatin1Char('/') + names.at(i);
        if (QFileInfo(directory).isSymLink() || FileSystem::isJunction(directory)) {
            return true;
        }
    }
    return false;
}

// The folder is looked up afresh, so the parent of a sync root can come back without one.
SocketApi::FileData SocketApi::FileData::parentDirectory() const
{
    return fromLocalPath(QFileInfo(localPath).dir().path());
}

} // namespace VXS
