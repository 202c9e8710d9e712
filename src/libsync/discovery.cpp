#include "discovery.h"

#include "libsync/account.h"
#include "libsync/discoverylogging.h"
#include "libsync/discoveryphase.h"
#include "libsync/discoverysingledirectoryjob.h"
#include "libsync/discoverysinglelocaldirectoryjob.h"
#include "libsync/theme.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/vfs.h"

#include "csync/csync_exclude.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTextStream>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <map>

namespace VXS {

QString ProcessDirectoryJob::PathTuple::pathAppend(const QString &base, const QString &name)
{
    return base.isEmpty() ? name : base + QLatin1Char('/') + name;
}

ProcessDirectoryJob::PathTuple ProcessDirectoryJob::PathTuple::addName(const QString &name) const
{
    PathTuple result;
    result._original = pathAppend(_original, name);
    const auto childOf = [&](const QString &parentPath) {
        return parentPath == _original ? result._original : pathAppend(parentPath, name);
    };
    result._target = childOf(_target);
    result._server = childOf(_server);
    result._local = childOf(_local);
    return result;
}

ProcessDirectoryJob::ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent)
    : QObject(parent)
    , _discoveryData(data)
{
    computePinState(basePinState);
}

ProcessDirectoryJob::ProcessDirectoryJob(
    const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer, ProcessDirectoryJob *parent)
    : QObject(parent)
    , _dirItem(dirItem)
    , _queryServer(queryServer)
    , _queryLocal(queryLocal)
    , _discoveryData(parent->_discoveryData)
    , _currentFolder(path)
{
    computePinState(parent->_pinState);
}

ProcessDirectoryJob::~ProcessDirectoryJob()
{
    if (_serverJob) {
        // Its result has nowhere to go; abort it so that it still ends as a network job should.
        disconnect(_serverJob, nullptr, this, nullptr);
        _serverJob->abort();
    }
    if (_discoveryData) {
        _discoveryData->_currentlyActiveJobs -= _runningListings;
    }
}

void ProcessDirectoryJob::computePinState(PinStateEnums::PinState parentState)
{
    _pinState = parentState;
    if (_queryLocal == ParentDontExist) {
        return;
    }
    if (Vfs *vfs = _discoveryData->_syncOptions._vfs.data()) {
        if (const auto state = vfs->pinState(_currentFolder._local)) {
            _pinState = *state;
        }
    }
}

void ProcessDirectoryJob::start()
{
    qCInfo(lcDiscovery) << "STARTING" << _currentFolder._server << _queryServer << _currentFolder._local << _queryLocal;

    if (_queryServer == NormalQuery) {
        _serverJob = startAsyncServerQuery();
        if (!_serverJob) {
            return;
        }
    } else {
        _serverQueryDone = true;
    }

    if (_queryLocal == NormalQuery && _discoveryData->_shouldDiscoverLocally) {
        const auto &shouldDiscover = _discoveryData->_shouldDiscoverLocally;
        if (!shouldDiscover(_currentFolder._local)
            && (_currentFolder._local == _currentFolder._original || !shouldDiscover(_currentFolder._original))) {
            _queryLocal = ParentNotChanged;
        }
    }
    if (_queryLocal == NormalQuery) {
        startAsyncLocalQuery();
    } else {
        _localQueryDone = true;
    }

    if (_localQueryDone && _serverQueryDone) {
        process();
    }
}

DiscoverySingleDirectoryJob *ProcessDirectoryJob::startAsyncServerQuery()
{
    if (!_discoveryData->_account) {
        Q_EMIT _discoveryData->fatalError(tr("account was deleted. Unable to continue"));
        return nullptr;
    }
    auto *serverJob = new DiscoverySingleDirectoryJob(
        _discoveryData->_account, _discoveryData->_baseUrl, _discoveryData->_remoteFolder + _currentFolder._server, this);
    if (!_dirItem) {
        serverJob->setIsRootPath();
    }
    connect(serverJob, &DiscoverySingleDirectoryJob::etag, this, &ProcessDirectoryJob::etag);
    ++_discoveryData->_currentlyActiveJobs;
    ++_runningListings;
    ++_pendingAsyncJobs;
    connect(serverJob, &DiscoverySingleDirectoryJob::finished, this, [this, serverJob](const HttpResult<QVector<RemoteInfo>> &result) {
        serverListingFinished(result, serverJob->_dataFingerprint);
    });
    connect(serverJob, &DiscoverySingleDirectoryJob::firstDirectoryPermissions, this,
        [this](RemotePermissions permissions) { _rootPermissions = permissions; });
    serverJob->start();
    return serverJob;
}

void ProcessDirectoryJob::serverListingFinished(const HttpResult<QVector<RemoteInfo>> &result, const QByteArray &dataFingerprint)
{
    if (!listingReturned()) {
        return;
    }
    if (!result) {
        skipServerListingError(result.error());
        return;
    }
    _serverNormalQueryEntries = result.get();
    _serverQueryDone = true;
    if (!dataFingerprint.isEmpty() && _discoveryData->_dataFingerprint.isEmpty()) {
        _discoveryData->_dataFingerprint = dataFingerprint;
    }
    if (_localQueryDone) {
        process();
    }
}

void ProcessDirectoryJob::skipServerListingError(const HttpError &error)
{
    qCWarning(lcDiscovery) << "Server error in directory" << _currentFolder._server << error.code;
    if (!_dirItem && error.code == 404 && _discoveryData->isSpace()) {
        Q_EMIT _discoveryData->fatalError(tr("This Space is currently unavailable"));
    } else if (_dirItem && error.code > 402) {
        skipDirectory(error.message);
    } else {
        const QString path = _currentFolder._server.isEmpty() ? QStringLiteral("/") : _currentFolder._server;
        Q_EMIT _discoveryData->fatalError(tr("Server replied with an error while reading directory '%1' : %2").arg(path, error.message));
    }
}

void ProcessDirectoryJob::startAsyncLocalQuery()
{
    auto *localJob = new DiscoverySingleLocalDirectoryJob(_discoveryData->_localDir + _currentFolder._local, _discoveryData->_syncOptions._vfs.data());
    localJob->setRelativePath(_currentFolder._target);
    ++_discoveryData->_currentlyActiveJobs;
    ++_runningListings;
    ++_pendingAsyncJobs;
    connect(localJob, &DiscoverySingleLocalDirectoryJob::itemDiscovered, _discoveryData.data(), &DiscoveryPhase::itemDiscovered);
    connect(localJob, &DiscoverySingleLocalDirectoryJob::childIgnored, this, [this](bool ignored) { _childIgnored = ignored; });
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finishedFatalError, this, &ProcessDirectoryJob::localListingFailedFatally);
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finishedNonFatalError, this, &ProcessDirectoryJob::localListingFailed);
    connect(localJob, &DiscoverySingleLocalDirectoryJob::finished, this, &ProcessDirectoryJob::localListingFinished);
    QThreadPool::globalInstance()->start(localJob);
}

void ProcessDirectoryJob::localListingFinished(const QVector<LocalInfo> &entries)
{
    if (!listingReturned()) {
        return;
    }
    _localNormalQueryEntries = entries;
    _localQueryDone = true;
    if (_serverQueryDone) {
        process();
    }
}

void ProcessDirectoryJob::localListingFailedFatally(const QString &errorString)
{
    if (!listingReturned()) {
        return;
    }
    // The run ends with this text alone: the aborted server listing's error is dropped.
    _pendingAsyncJobs = -1;
    if (_serverJob) {
        _serverJob->abort();
    }
    Q_EMIT _discoveryData->fatalError(errorString);
}

void ProcessDirectoryJob::localListingFailed(const QString &errorString)
{
    if (!listingReturned()) {
        return;
    }
    if (_dirItem) {
        skipDirectory(errorString);
    } else {
        Q_EMIT _discoveryData->fatalError(errorString);
    }
}

bool ProcessDirectoryJob::listingReturned()
{
    --_runningListings;
    --_discoveryData->_currentlyActiveJobs;
    if (_pendingAsyncJobs < 0) {
        return false;
    }
    --_pendingAsyncJobs;
    return true;
}

void ProcessDirectoryJob::skipDirectory(const QString &errorString)
{
    _dirItem->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    _dirItem->_errorString = errorString;
    // Ended: a listing of the other side that answers later is dropped.
    _pendingAsyncJobs = -1;
    Q_EMIT finished();
}

void ProcessDirectoryJob::dbError()
{
    Q_EMIT _discoveryData->fatalError(tr("Error while reading the database"));
}

void ProcessDirectoryJob::process()
{
    VX_ASSERT(_localQueryDone && _serverQueryDone);

    // Keyed by name in code-unit order: "A" and "a" are two names, "A" first.
    std::map<QString, Entries> entries;
    for (auto &serverEntry : _serverNormalQueryEntries) {
        const QString name = serverEntry.name;
        entries[name].serverEntry = std::move(serverEntry);
    }
    _serverNormalQueryEntries.clear();

    const QString &dirPath = _currentFolder._original;
    const qsizetype prefixSize = dirPath.isEmpty() ? 0 : dirPath.size() + 1;
    const bool dbOk = _discoveryData->_statedb->listFilesInPath(dirPath.toUtf8(), [&](const SyncJournalFileRecord &record) {
        const QString name = QString::fromUtf8(record._path).mid(prefixSize);
        entries[name].dbEntry = record;
    });
    if (!dbOk) {
        dbError();
        return;
    }

    for (auto &localEntry : _localNormalQueryEntries) {
        const QString name = localEntry.name;
        entries[name].localEntry = std::move(localEntry);
    }
    _localNormalQueryEntries.clear();

    for (const auto &[name, nameEntries] : entries) {
        processEntry(name, nameEntries);
    }
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

void ProcessDirectoryJob::processEntry(const QString &name, const Entries &entries)
{
    const auto &[dbEntry, serverEntry, localEntry] = entries;
    if (localEntry.statFailed) {
        // Already reported as ignored by the listing; it is there, and must stay untouched on both sides.
        return;
    }
    const PathTuple path = _currentFolder.addName(name);
    bool isHidden = localEntry.isHidden || name.startsWith(QLatin1Char('.'));
    if (Theme::instance()->enableVornBranding() && name == QLatin1String(".sys.admin#recall#")) {
        isHidden = localEntry.isHidden;
    }
    if (handleExcluded(path._target, localEntry.name, localEntry.isDirectory || serverEntry.isDirectory, isHidden, localEntry.isSymLink)) {
        if (!localEntry.isValid() && dbEntry.isValid()) {
            qCWarning(lcDiscovery) << "Removing db entry for non existing ignored file:" << path._original;
            _discoveryData->_statedb->deleteFileRecord(path._original, true);
        }
        return;
    }
    if (_queryServer == InBlackList || _discoveryData->isInSelectiveSyncBlackList(path._original)) {
        processBlacklisted(path, localEntry, dbEntry);
        return;
    }
    processFile(path, localEntry, serverEntry, dbEntry);
}

void ProcessDirectoryJob::logProcessing(
    const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry) const
{
    const auto state = [](bool valid, QueryMode mode) {
        return valid ? QStringLiteral("true") : mode == ParentNotChanged ? QStringLiteral("db") : QStringLiteral("false");
    };
    const auto typeName = [](ItemType type) { return QString::fromLatin1(QMetaEnum::fromType<ItemType>().valueToKey(type)); };
    const QString url = QUrl::fromLocalFile(path._original).toEncoded(QUrl::RemoveScheme);
    QString line;
    QTextStream(&line) << "Processing " << path._original << " | valid: " << (dbEntry.isValid() ? "true" : "false") << "/"
                       << state(localEntry.isValid(), _queryLocal) << "/" << state(serverEntry.isValid(), _queryServer) << " | mtime: " << dbEntry._modtime
                       << "/" << localEntry.modtime << "/" << serverEntry.modtime << " | size: " << dbEntry._fileSize << "/" << localEntry.size << "/"
                       << serverEntry.size << " | etag: " << dbEntry._etag << "//" << serverEntry.etag << " | checksum: " << dbEntry._checksumHeader
                       << "//" << serverEntry.checksumHeader << " | perm: " << dbEntry._remotePerm.toString() << "//"
                       << serverEntry.remotePerm.toString() << " | fileid: " << dbEntry._fileId << "//" << serverEntry.fileId
                       << " | inode: " << dbEntry._inode << "/" << localEntry.inode << "/"
                       << " | type: " << typeName(dbEntry._type) << "/" << typeName(localEntry.type) << "/"
                       << (serverEntry.isDirectory ? "directory" : "file") << " (" << url << ")";
    qCInfo(lcDiscovery).noquote() << line;
}

void ProcessDirectoryJob::processFile(
    PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    logProcessing(path, localEntry, serverEntry, dbEntry);
    if (_discoveryData->isRenamed(path._original)) {
        qCDebug(lcDiscovery) << "Ignoring renamed" << path._original;
        return;
    }
    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->_file = path._target;
    item->_originalFile = path._original;
    item->_previousSize = dbEntry._fileSize;
    item->_previousModtime = dbEntry._modtime;
    if (item->_type == ItemTypeVirtualFileDownload) {
        item->_type = ItemTypeVirtualFile;
    } else if (item->_type == ItemTypeVirtualFileDehydration) {
        item->_type = ItemTypeFile;
    }
    classifyByPresence(item, path, localEntry, serverEntry, dbEntry);
}

// Interim decision until the remote-side and local-side analysis replace it:
// which sides have the name, and for a file on both sides whether its size or
// modification time (local) or its ETag (server) moved away from the journal.
void ProcessDirectoryJob::classifyByPresence(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    const bool onServer = serverEntry.isValid() || (_queryServer == ParentNotChanged && dbEntry.isValid());
    const bool onDisk = localEntry.isValid() || (_queryLocal == ParentNotChanged && dbEntry.isValid());
    const auto takeServer = [&] {
        item->_type = serverEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
        item->_etag = serverEntry.etag;
        item->_fileId = serverEntry.fileId;
        item->_remotePerm = serverEntry.remotePerm;
        item->_checksumHeader = serverEntry.checksumHeader;
        item->_size = serverEntry.size;
        item->_modtime = serverEntry.modtime;
        item->_directDownloadUrl = serverEntry.directDownloadUrl;
        item->_directDownloadCookies = serverEntry.directDownloadCookies;
    };
    const auto takeLocal = [&] {
        item->_type = localEntry.isDirectory ? ItemTypeDirectory : localEntry.type;
        item->_size = localEntry.size;
        item->_modtime = localEntry.modtime;
        item->_inode = localEntry.inode;
    };
    if (serverEntry.isValid()) {
        takeServer();
    }

    if (serverEntry.isValid() && localEntry.isValid()) {
        const ItemType localType = localEntry.isDirectory ? ItemTypeDirectory : localEntry.type;
        const ItemType serverType = serverEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
        if (!dbEntry.isValid()) {
            processFileConflict(item, path, localEntry, serverEntry, dbEntry);
        } else if (localType != dbEntry._type && serverType == dbEntry._type) {
            takeLocal();
            item->setInstruction(CSYNC_INSTRUCTION_TYPE_CHANGE);
            item->_direction = SyncFileItem::Up;
        } else if (serverType != dbEntry._type && localType == dbEntry._type) {
            item->setInstruction(CSYNC_INSTRUCTION_TYPE_CHANGE);
            item->_direction = SyncFileItem::Down;
        } else if (localType != serverType) {
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_direction = SyncFileItem::None;
        } else if (!serverEntry.isDirectory) {
            const bool localChanged = localEntry.size != dbEntry._fileSize || localEntry.modtime != dbEntry._modtime;
            const bool serverChanged = serverEntry.etag.toUtf8() != dbEntry._etag;
            if (localChanged && serverChanged) {
                processFileConflict(item, path, localEntry, serverEntry, dbEntry);
            } else if (localChanged) {
                takeLocal();
                item->_remotePerm = serverEntry.remotePerm;
                item->setInstruction(CSYNC_INSTRUCTION_SYNC);
                item->_direction = SyncFileItem::Up;
            } else if (serverChanged) {
                item->setInstruction(CSYNC_INSTRUCTION_SYNC);
                item->_direction = SyncFileItem::Down;
            }
        }
    } else if (onServer && !onDisk) {
        if (!dbEntry.isValid() || (_dirItem && _dirItem->_isRestoration && _dirItem->instruction() == CSYNC_INSTRUCTION_NEW)) {
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Down;
            item->_isRestoration = dbEntry.isValid();
        } else {
            item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
            item->_direction = SyncFileItem::Up;
        }
    } else if (!onServer && onDisk && localEntry.isValid()) {
        takeLocal();
        if (dbEntry.isValid()) {
            item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
            item->_direction = SyncFileItem::Down;
        } else {
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Up;
        }
    } else if (!onServer && !onDisk && dbEntry.isValid()) {
        // Gone on both sides: only the journal's row is left to drop.
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::None;
    }

    const auto instruction = item->instruction();
    if (instruction != CSYNC_INSTRUCTION_NONE && instruction != CSYNC_INSTRUCTION_REMOVE && instruction != CSYNC_INSTRUCTION_IGNORE
        && instruction != CSYNC_INSTRUCTION_UPDATE_METADATA) {
        _childModified = true;
    }

    bool recurse = item->isDirectory() || localEntry.isDirectory || serverEntry.isDirectory;
    if (instruction == CSYNC_INSTRUCTION_CONFLICT && !item->isDirectory()) {
        recurse = false;
    }
    if (_queryLocal != NormalQuery && _queryServer != NormalQuery) {
        recurse = false;
    }
    const QueryMode recurseQueryLocal = _queryLocal == ParentNotChanged ? ParentNotChanged
        : localEntry.isDirectory                                        ? NormalQuery
                                                                        : ParentDontExist;
    const QueryMode recurseQueryServer = _queryServer == ParentNotChanged ? ParentNotChanged
        : serverEntry.isDirectory                                         ? NormalQuery
                                                                          : ParentDontExist;
    processFileFinalize(item, path, recurse, recurseQueryLocal, recurseQueryServer);
}

void ProcessDirectoryJob::processFileConflict(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    item->_previousSize = localEntry.size;
    item->_previousModtime = localEntry.modtime;

    if (serverEntry.isDirectory && localEntry.isDirectory) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        return;
    }
    if (dbEntry.isVirtualFile() || localEntry.isVirtualFile) {
        item->_type = ItemTypeVirtualFileDownload;
    }
    if (serverEntry.checksumHeader.isEmpty()) {
        const bool sizeDiffers = serverEntry.size != localEntry.size;
        const bool mtimeDiffers = serverEntry.modtime != localEntry.modtime;
        if (sizeDiffers || mtimeDiffers) {
            qCDebug(lcDiscovery) << serverEntry.name << ": detected conflict: size difference: " << sizeDiffers
                                 << "mtime difference: " << mtimeDiffers;
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
            item->_direction = SyncFileItem::None;
        } else {
            qCDebug(lcDiscovery) << serverEntry.name << ": no conflict detected";
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_direction = SyncFileItem::Down;
        }
        return;
    }

    const auto upload = _discoveryData->_statedb->getUploadInfo(path._original);
    if (upload._valid && upload._contentChecksum == serverEntry.checksumHeader) {
        // The server has what an interrupted upload of this file sent: no conflict.
        item->_direction = SyncFileItem::Up;
        if (upload._modtime == localEntry.modtime && upload._size == localEntry.size) {
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
            item->_etag = serverEntry.etag;
            item->_fileId = serverEntry.fileId;
            item->_remotePerm = serverEntry.remotePerm;
            item->_checksumHeader = serverEntry.checksumHeader;
        } else {
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        }
        return;
    }
    item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
    item->_direction = SyncFileItem::None;
}

void ProcessDirectoryJob::processFileFinalize(
    const SyncFileItemPtr &item, PathTuple path, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer)
{
    if (path._original != path._target
        && (item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA || item->instruction() == CSYNC_INSTRUCTION_NONE)) {
        VX_ASSERT(_dirItem && _dirItem->instruction() == CSYNC_INSTRUCTION_RENAME);
        item->setInstruction(CSYNC_INSTRUCTION_RENAME);
        item->_renameTarget = path._target;
        if (_dirItem) {
            item->_direction = _dirItem->_direction;
        }
    }

    qCInfo(lcDiscovery) << "Discovered" << item->_file << item->instruction() << item->_direction << item->_type;

    if (item->isDirectory() && item->instruction() == CSYNC_INSTRUCTION_SYNC) {
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
    }
    const bool removed = item->instruction() == CSYNC_INSTRUCTION_REMOVE;
    if (checkPermissions(item) && (recurse || (item->_isRestoration && item->isDirectory()))) {
        auto *job = new ProcessDirectoryJob(path, item, recurseQueryLocal, recurseQueryServer, this);
        if (removed) {
            // Runs after the main tree, so that a rename found there can still claim the directory.
            job->setParent(_discoveryData.data());
            _discoveryData->_queuedDeletedDirectories[path._original] = job;
        } else {
            addSubJob(job);
        }
        return;
    }
    if (removed || (item->_type == ItemTypeVirtualFile && item->instruction() == CSYNC_INSTRUCTION_NEW)) {
        _discoveryData->_deletedItem[path._original] = item;
    }
    Q_EMIT _discoveryData->itemDiscovered(item);
}

bool ProcessDirectoryJob::checkPermissions(const SyncFileItemPtr &item)
{
    if (item->_direction != SyncFileItem::Up) {
        return true;
    }
    switch (item->instruction()) {
    case CSYNC_INSTRUCTION_TYPE_CHANGE:
    case CSYNC_INSTRUCTION_NEW: {
        const RemotePermissions perms = !_rootPermissions.isNull() ? _rootPermissions : _dirItem ? _dirItem->_remotePerm : RemotePermissions();
        if (perms.isNull()) {
            return true;
        }
        if (item->isDirectory() && !perms.hasPermission(RemotePermissions::MayAddSubdirectory)) {
            qCWarning(lcDiscovery) << "checkForPermission: ERROR" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add subfolders to that folder");
            return false;
        }
        if (!item->isDirectory() && !perms.hasPermission(RemotePermissions::MayAddFile)) {
            qCWarning(lcDiscovery) << "checkForPermission: ERROR" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_ERROR);
            item->_errorString = tr("Not allowed because you don't have permission to add files in that folder");
            return false;
        }
        return true;
    }
    case CSYNC_INSTRUCTION_SYNC: {
        const RemotePermissions perms = item->_remotePerm;
        if (perms.isNull() || perms.hasPermission(RemotePermissions::MayWrite)) {
            return true;
        }
        item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        item->_errorString = tr("Not allowed to upload this file because it is read-only on the server, restoring");
        item->_direction = SyncFileItem::Down;
        item->_isRestoration = true;
        qCWarning(lcDiscovery) << "checkForPermission: RESTORING" << item->_file << item->_errorString;
        // The item now stands for the server's version.
        std::swap(item->_size, item->_previousSize);
        std::swap(item->_modtime, item->_previousModtime);
        return false;
    }
    case CSYNC_INSTRUCTION_REMOVE: {
        const QString key = item->_file + QLatin1Char('/');
        const auto &forbidden = _discoveryData->_forbiddenDeletes;
        const auto it = forbidden.upper_bound(key);
        if (it != forbidden.begin() && key.startsWith(*std::prev(it))) {
            restoreFromServer(item, tr("Moved to invalid target, restoring"));
            return true;
        }
        const RemotePermissions perms = item->_remotePerm;
        if (!perms.isNull() && !perms.hasPermission(RemotePermissions::MayDelete)) {
            restoreFromServer(item, tr("Not allowed to remove, restoring"));
        }
        return true;
    }
    default:
        return true;
    }
}

void ProcessDirectoryJob::restoreFromServer(const SyncFileItemPtr &item, const QString &reason)
{
    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Down;
    item->_isRestoration = true;
    item->_errorString = reason;
    qCWarning(lcDiscovery) << "checkForPermission: RESTORING" << item->_file << item->_errorString;
}

bool ProcessDirectoryJob::handleExcluded(const QString &path, const QString &localName, bool isDirectory, bool isHidden, bool isSymlink)
{
    auto excluded = _discoveryData->_excludes
        ? _discoveryData->_excludes->traversalPatternMatch(path, isDirectory ? ItemTypeDirectory : ItemTypeFile)
        : CSYNC_EXCLUDE_NONE;

    bool isInvalidPattern = false;
    if (excluded == CSYNC_EXCLUDE_NONE && !_discoveryData->_invalidFilenameRx.pattern().isEmpty()
        && path.contains(_discoveryData->_invalidFilenameRx)) {
        excluded = CSYNC_EXCLUDE_INVALID_NAME;
        isInvalidPattern = true;
    }
    if (excluded == CSYNC_EXCLUDE_SILENT || excluded == CSYNC_EXCLUDE_REMOVABLE) {
        Q_EMIT _discoveryData->silentlyExcluded(path);
        return true;
    }
    if (excluded == CSYNC_EXCLUDE_REPORTED) {
        Q_EMIT _discoveryData->excluded(path);
        return true;
    }
    if (excluded == CSYNC_EXCLUDE_NONE) {
        if (_discoveryData->_ignoreHiddenFiles && isHidden) {
            excluded = CSYNC_EXCLUDE_HIDDEN;
        } else if (!localName.isEmpty() && _discoveryData->_serverBlacklistedFiles.contains(localName)) {
            excluded = CSYNC_EXCLUDE_SERVER_FORBIDDEN;
            isInvalidPattern = true;
        } else if (!isSymlink) {
            return false;
        }
    }

    auto item = SyncFileItemPtr::create();
    item->_file = path;
    item->_originalFile = path;
    item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    if (isSymlink) {
        item->_errorString = tr("Symbolic links are not supported in syncing.");
    } else {
        switch (excluded) {
        case CSYNC_EXCLUDE_NONE:
        case CSYNC_EXCLUDE_SILENT:
        case CSYNC_EXCLUDE_REMOVABLE:
        case CSYNC_EXCLUDE_REPORTED:
            qFatal("These were handled earlier");
        case CSYNC_EXCLUDE_PATTERN:
            item->_errorString = tr("File is listed on the ignore list.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_INVALID_NAME:
            item->_errorString = invalidNameReason(item->_file, isInvalidPattern);
            if (item->_errorString == tr("The file name is a reserved name on this file system.") && !localName.isEmpty()) {
                item->_status = SyncFileItem::Excluded;
            }
            break;
        case CSYNC_EXCLUDE_TRAILING_SPACE:
            item->_errorString = tr("Filename contains trailing spaces.");
            break;
        case CSYNC_EXCLUDE_NAME_TOO_LONG:
            item->_errorString = tr("Filename is too long.");
            break;
        case CSYNC_EXCLUDE_HIDDEN:
            item->_errorString = tr("File/Folder is ignored because it's hidden.");
            item->_status = SyncFileItem::Excluded;
            break;
        case CSYNC_EXCLUDE_STAT_FAILED:
            item->_errorString = tr("Stat failed.");
            break;
        case CSYNC_EXCLUDE_CONFLICT_FILE:
            item->_errorString = tr("Conflict: Server version downloaded, local copy renamed and not uploaded.");
            item->_status = SyncFileItem::Conflict;
            break;
        case CSYNC_EXCLUDE_NOT_ENCODABLE:
            item->_errorString = tr("The filename cannot be encoded on your file system.");
            break;
        case CSYNC_EXCLUDE_SERVER_FORBIDDEN:
            item->_errorString = tr("The filename is blacklisted on the server.");
            break;
        }
    }
    _childIgnored = true;
    Q_EMIT _discoveryData->itemDiscovered(item);
    return true;
}

QString ProcessDirectoryJob::invalidNameReason(const QString &file, bool isInvalidPattern)
{
    if (file.endsWith(QLatin1Char('.'))) {
        return tr("File names ending with a period are not supported on this file system.");
    }
    for (const QChar c : QStringLiteral("\\:?*\"<>|")) {
        if (file.contains(c)) {
            return tr("File names containing the character '%1' are not supported on this file system.").arg(c);
        }
    }
    if (isInvalidPattern) {
        return tr("File name contains at least one invalid character");
    }
    return tr("The file name is a reserved name on this file system.");
}

void ProcessDirectoryJob::processBlacklisted(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry)
{
    if (!localEntry.isValid()) {
        return;
    }
    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->_file = path._target;
    item->_originalFile = path._original;
    item->_inode = localEntry.inode;
    item->_isSelectiveSync = true;
    const bool unchanged = dbEntry.isValid()
        && ((dbEntry._modtime == localEntry.modtime && dbEntry._fileSize == localEntry.size)
            || (localEntry.isDirectory && dbEntry.isDirectory()));
    if (unchanged) {
        // The synchronised copy of a deselected path goes; nothing is lost, the server keeps it.
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
    } else {
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
        item->_status = SyncFileItem::FileIgnored;
        item->_errorString = tr("SelectiveSync: Ignored because its path is deselected");
        _childIgnored = true;
    }
    qCInfo(lcDiscovery) << "Discovered (blacklisted) " << item->_file << item->instruction() << item->_direction << item->isDirectory();

    if (item->isDirectory() && item->instruction() != CSYNC_INSTRUCTION_IGNORE) {
        addSubJob(new ProcessDirectoryJob(path, item, NormalQuery, InBlackList, this));
    } else {
        Q_EMIT _discoveryData->itemDiscovered(item);
    }
}

void ProcessDirectoryJob::addSubJob(ProcessDirectoryJob *job)
{
    connect(job, &ProcessDirectoryJob::finished, this, &ProcessDirectoryJob::subJobFinished);
    _queuedJobs.enqueue(job);
}

int ProcessDirectoryJob::processSubJobs(int nbJobs)
{
    if (_queuedJobs.isEmpty() && _runningJobs.isEmpty() && _pendingAsyncJobs == 0) {
        _pendingAsyncJobs = -1;
        adjustDirItemToChildren();
        Q_EMIT finished();
        return 0;
    }

    int started = 0;
    const auto running = _runningJobs;
    for (ProcessDirectoryJob *child : running) {
        started += child->processSubJobs(nbJobs - started);
        if (started >= nbJobs) {
            return started;
        }
    }
    while (started < nbJobs && !_queuedJobs.isEmpty()) {
        ProcessDirectoryJob *job = _queuedJobs.dequeue();
        _runningJobs.append(job);
        job->start();
        ++started;
    }
    return started;
}

void ProcessDirectoryJob::adjustDirItemToChildren()
{
    if (!_dirItem) {
        return;
    }
    if (_childModified && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Deleted on one side while something inside changed on the other: recreate it there.
        _dirItem->setInstruction(CSYNC_INSTRUCTION_NEW);
        _dirItem->_direction = _dirItem->_direction == SyncFileItem::Up ? SyncFileItem::Down : SyncFileItem::Up;
    }
    if (_childModified && _dirItem->instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && _dirItem->_type != ItemTypeDirectory) {
        _dirItem->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        if (_dirItem->_direction == SyncFileItem::Up) {
            _dirItem->_type = ItemTypeDirectory;
            _dirItem->_direction = SyncFileItem::Down;
        }
    }
    if (_childIgnored && _dirItem->instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Ignored contents stay on disk, and so must the directory holding them.
        _dirItem->setInstruction(CSYNC_INSTRUCTION_NONE);
    }
}

void ProcessDirectoryJob::subJobFinished()
{
    auto *child = qobject_cast<ProcessDirectoryJob *>(sender());
    VX_ASSERT(child);
    if (!child) {
        return;
    }
    _childIgnored |= child->_childIgnored;
    _childModified |= child->_childModified;
    if (child->_dirItem) {
        Q_EMIT _discoveryData->itemDiscovered(child->_dirItem);
    }
    const auto count = _runningJobs.removeAll(child);
    VX_ASSERT(count == 1);
    child->deleteLater();
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

} // namespace VXS
