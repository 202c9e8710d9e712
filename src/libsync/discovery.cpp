#include "discovery.h"

#include "libsync/account.h"
#include "libsync/discoverylogging.h"
#include "libsync/discoveryphase.h"
#include "libsync/discoverysingledirectoryjob.h"
#include "libsync/discoverysinglelocaldirectoryjob.h"
#include "libsync/networkjobs/privatenamespace.h"
#include "libsync/networkjobs/requestetagjob.h"
#include "libsync/theme.h"

#include "common/asserts.h"
#include "common/checksums.h"
#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/vfs.h"

#include "csync/csync_exclude.h"
#include "csync/vio/csync_vio_local.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMetaEnum>
#include <QtCore/QTextStream>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <map>

namespace VXS {

namespace {
    /** The file's checksum, by the algorithm the header names, into the item's header; false when none results. */
    bool computeLocalChecksum(const QByteArray &header, const QString &path, const SyncFileItemPtr &item)
    {
        const auto parsed = ChecksumHeader::parseChecksumHeader(header);
        if (!parsed.isValid()) {
            return false;
        }
        const QByteArray checksum = ComputeChecksum::computeNowOnFile(path, parsed.type());
        if (checksum.isEmpty()) {
            return false;
        }
        item->_checksumHeader = ChecksumHeader(parsed.type(), checksum).makeChecksumHeader();
        return true;
    }
}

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
    , _ancestorItems(parent->_ancestorItems)
{
    if (parent->_dirItem) {
        _ancestorItems.prepend(parent->_dirItem);
    }
    computePinState(parent->_pinState);
}

ProcessDirectoryJob::~ProcessDirectoryJob()
{
    if (_serverJob) {
        // Its result has nowhere to go; abort it so that it still ends as a network job should.
        disconnect(_serverJob, nullptr, this, nullptr);
        _serverJob->abort();
    }
    // Rename checks still waiting for the server end the same way.
    const auto checks = findChildren<RequestEtagJob *>(Qt::FindDirectChildrenOnly);
    for (RequestEtagJob *check : checks) {
        disconnect(check, nullptr, this, nullptr);
        check->abort();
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
    localJob->keepBackendAlive(_discoveryData->_syncOptions._vfs);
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
    // Every entry of every run passes here: build the line only for a log that takes it.
    if (!lcDiscovery().isInfoEnabled()) {
        return;
    }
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
    if (serverEntry.isValid()) {
        processFileAnalyzeRemoteInfo(item, path, localEntry, serverEntry, dbEntry);
        return;
    }
    const bool downloadRequested = dbEntry._type == ItemTypeVirtualFileDownload || localEntry.type == ItemTypeVirtualFileDownload;
    if (_queryServer == ParentNotChanged && dbEntry.isValid() && downloadRequested && (localEntry.isValid() || _queryLocal == ParentNotChanged)) {
        item->_direction = SyncFileItem::Down;
        item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        item->_type = ItemTypeVirtualFileDownload;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

Vfs::Mode ProcessDirectoryJob::vfsMode() const
{
    const Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    return vfs ? vfs->mode() : Vfs::Off;
}

void ProcessDirectoryJob::asyncCheckDone()
{
    --_pendingAsyncJobs;
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

void ProcessDirectoryJob::processFileAnalyzeRemoteInfo(
    const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    // Even a refused entry carries the server's data.
    item->_checksumHeader = serverEntry.checksumHeader;
    item->_fileId = serverEntry.fileId;
    item->_remotePerm = serverEntry.remotePerm;
    item->_type = serverEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
    item->_etag = serverEntry.etag;
    item->_directDownloadUrl = serverEntry.directDownloadUrl;
    item->_directDownloadCookies = serverEntry.directDownloadCookies;

    if (refuseIncompleteServerEntry(item, serverEntry)) {
        return;
    }

    if (dbEntry.isValid()) {
        const QueryMode serverMode = decideServerChange(item, localEntry, serverEntry, dbEntry);
        processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, serverMode);
        return;
    }

    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Down;
    item->_modtime = serverEntry.modtime;
    item->_size = serverEntry.size;
    if (localEntry.isValid()) {
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
        return;
    }

    // Possibly moved on the server: the journal knows the file id at another path.
    bool done = false;
    bool checking = false;
    const bool dbOk = _discoveryData->_statedb->getFileRecordsByFileId(serverEntry.fileId, [&](const SyncJournalFileRecord &candidate) {
        if (done || !candidate.isValid()) {
            return;
        }
        const auto outcome = processServerRenameCandidate(item, path, localEntry, serverEntry, dbEntry, candidate);
        done = outcome != CandidateOutcome::Skipped;
        checking = outcome == CandidateOutcome::Checking;
    });
    if (!dbOk) {
        dbError();
        return;
    }
    if (checking) {
        return;
    }
    if (item->instruction() == CSYNC_INSTRUCTION_NEW) {
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
        return;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

bool ProcessDirectoryJob::refuseIncompleteServerEntry(const SyncFileItemPtr &item, const RemoteInfo &serverEntry)
{
    QStringList missing;
    if (serverEntry.size == -1) {
        missing.append(QStringLiteral("size"));
    }
    if (serverEntry.remotePerm.isNull()) {
        missing.append(QStringLiteral("permissions"));
    }
    if (serverEntry.etag.isEmpty()) {
        missing.append(QStringLiteral("etag"));
    }
    if (serverEntry.fileId.isEmpty()) {
        missing.append(QStringLiteral("id"));
    }
    if (missing.isEmpty()) {
        return false;
    }
    item->setInstruction(CSYNC_INSTRUCTION_ERROR);
    _childIgnored = true;
    item->_errorString = tr("server reported no %1").arg(missing.join(QStringLiteral(", ")));
    qCWarning(lcDiscovery).noquote() << item->_errorString;
    Q_EMIT _discoveryData->itemDiscovered(item);
    return true;
}

ProcessDirectoryJob::QueryMode ProcessDirectoryJob::decideServerChange(
    const SyncFileItemPtr &item, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    const auto takeServerTimeAndSize = [&] {
        item->_modtime = serverEntry.modtime;
        item->_size = serverEntry.size;
    };
    const auto decide = [&](SyncInstruction instruction) {
        item->setInstruction(instruction);
        item->_direction = SyncFileItem::Down;
    };
    const bool localMissing = !localEntry.isValid() && _queryLocal != ParentNotChanged;

    if (dbEntry.isDirectory() != serverEntry.isDirectory) {
        decide(CSYNC_INSTRUCTION_TYPE_CHANGE);
        takeServerTimeAndSize();
        if (dbEntry.isDirectory() && vfsMode() != Vfs::Off && _pinState != PinStateEnums::PinState::AlwaysLocal) {
            item->_type = ItemTypeVirtualFile;
        }
    } else if ((dbEntry._type == ItemTypeVirtualFileDownload || localEntry.type == ItemTypeVirtualFileDownload)
        && (localEntry.isValid() || _queryLocal == ParentNotChanged)) {
        decide(CSYNC_INSTRUCTION_SYNC);
        item->_type = ItemTypeVirtualFileDownload;
        item->_size = serverEntry.size;
    } else if (dbEntry._etag != serverEntry.etag.toUtf8()) {
        decide(serverEntry.isDirectory ? CSYNC_INSTRUCTION_UPDATE_METADATA
                : localMissing         ? CSYNC_INSTRUCTION_NEW
                                       : CSYNC_INSTRUCTION_SYNC);
        takeServerTimeAndSize();
    } else if (dbEntry._remotePerm != serverEntry.remotePerm || dbEntry._fileId != serverEntry.fileId) {
        decide(CSYNC_INSTRUCTION_UPDATE_METADATA);
    } else {
        // Unchanged: the journal stands for the server side of everything below.
        return ParentNotChanged;
    }
    return _queryServer;
}

void ProcessDirectoryJob::postProcessServerNew(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    if (!localEntry.isValid() && item->_type == ItemTypeFile && vfsMode() != Vfs::Off && _pinState != PinStateEnums::PinState::AlwaysLocal) {
        item->_type = ItemTypeVirtualFile;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

ProcessDirectoryJob::CandidateOutcome ProcessDirectoryJob::processServerRenameCandidate(const SyncFileItemPtr &item, PathTuple &path,
    const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate)
{
    if (candidate._type == ItemTypeVirtualFileDownload) {
        item->_type = ItemTypeVirtualFileDownload;
        return CandidateOutcome::NoRename;
    }
    if (candidate._type == ItemTypeVirtualFileDehydration) {
        return CandidateOutcome::NoRename;
    }
    if (candidate.isDirectory() != serverEntry.isDirectory) {
        qCInfo(lcDiscovery) << "file types different, not a rename";
        return CandidateOutcome::NoRename;
    }
    if (!serverEntry.isDirectory && candidate._etag != serverEntry.etag.toUtf8()) {
        qCInfo(lcDiscovery) << "file etag different, not a rename";
        return CandidateOutcome::NoRename;
    }
    const QString oldPath = QString::fromUtf8(candidate._path);
    if (_discoveryData->isRenamed(oldPath)) {
        qCInfo(lcDiscovery) << "folder already has a rename entry, skipping";
        return CandidateOutcome::Skipped;
    }
    if (!serverRenameSourceOnDisk(candidate, oldPath)) {
        return CandidateOutcome::Skipped;
    }

    if (candidate.isVirtualFile()) {
        item->_type = ItemTypeVirtualFile;
    }
    if (_discoveryData->findAndCancelDeletedJob(oldPath).first) {
        postProcessServerRename(item, path, candidate);
        return CandidateOutcome::Renamed;
    }
    if (!_discoveryData->_account) {
        Q_EMIT _discoveryData->fatalError(tr("account was deleted. Unable to continue"));
        return CandidateOutcome::Skipped;
    }
    // Whether the old path is gone on the server decides between a rename and a second copy.
    ++_pendingAsyncJobs;
    auto *job = new RequestEtagJob(_discoveryData->_account, _discoveryData->_baseUrl, _discoveryData->_remoteFolder + oldPath, this);
    connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] {
        serverRenameChecked(job->httpStatusCode(), item, path, localEntry, serverEntry, dbEntry, candidate);
    });
    job->start();
    return CandidateOutcome::Checking;
}

bool ProcessDirectoryJob::serverRenameSourceOnDisk(const SyncJournalFileRecord &candidate, const QString &oldPath) const
{
    // Where the old file lies now, after the local renames of its parents found so far.
    const QString adjustedOldPath = _discoveryData->adjustRenamedPath(oldPath, SyncFileItem::Up);
    const QString localPath = _discoveryData->_localDir + adjustedOldPath;
    if (candidate.isDirectory()) {
        if (!QFileInfo(localPath).isDir()) {
            qCInfo(lcDiscovery) << "Local directory does not exist anymore." << adjustedOldPath;
            return false;
        }
        return true;
    }
    csync_file_stat_t buf;
    if (csync_vio_local_stat(localPath, &buf) != 0) {
        qCInfo(lcDiscovery) << "Local file does not exist anymore." << adjustedOldPath;
        return false;
    }
    if (buf.modtime != candidate._modtime || buf.size != candidate._fileSize || QFileInfo(localPath).isDir()) {
        qCInfo(lcDiscovery) << "File has changed locally, not a rename." << oldPath;
        return false;
    }
    return true;
}

void ProcessDirectoryJob::postProcessServerRename(const SyncFileItemPtr &item, PathTuple &path, const SyncJournalFileRecord &candidate)
{
    const QString oldPath = QString::fromUtf8(candidate._path);
    const QString adjusted = _discoveryData->adjustRenamedPath(oldPath, SyncFileItem::Up);
    _discoveryData->_renamedItemsRemote.insert(oldPath, path._target);
    item->_modtime = candidate._modtime;
    item->_inode = candidate._inode;
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Down;
    item->_renameTarget = path._target;
    item->_file = adjusted;
    item->_originalFile = oldPath;
    path._original = oldPath;
    path._local = adjusted;
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (down) " << item->_file << " -> " << item->_renameTarget;
}

void ProcessDirectoryJob::serverRenameChecked(int httpStatus, const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate)
{
    asyncCheckDone();
    const QString oldPath = QString::fromUtf8(candidate._path);
    if (httpStatus == 207 || _discoveryData->isRenamed(oldPath)) {
        // The old path is still there, or claimed meanwhile: a new entry beside it.
        postProcessServerNew(item, path, localEntry, serverEntry, dbEntry);
    } else if (httpStatus == 404) {
        _discoveryData->findAndCancelDeletedJob(oldPath);
        postProcessServerRename(item, path, candidate);
        // The local analysis is skipped here, yet the move still arrives in this directory: a local file
        // that replaced it must give way as it would for any other server change inside.
        _childModified = true;
        processFileFinalize(item, path, item->isDirectory(), NormalQuery, _queryServer);
    } else {
        Q_EMIT _discoveryData->fatalError(tr("Error while doing a rename, unhandled status code: %1").arg(httpStatus));
    }
}

void ProcessDirectoryJob::processFileAnalyzeLocalInfo(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, QueryMode recurseQueryServer)
{
    const bool noServerEntry =
        (_queryServer != ParentNotChanged && !serverEntry.isValid()) || (_queryServer == ParentNotChanged && !dbEntry.isValid());
    const auto instruction = item->instruction();
    bool serverModified = instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_SYNC || instruction == CSYNC_INSTRUCTION_RENAME
        || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;
    const bool hasLocalVirtual = localEntry.isVirtualFile || (_queryLocal == ParentNotChanged && dbEntry.isVirtualFile());
    const bool virtualFileDownload = item->_type == ItemTypeVirtualFileDownload || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;

    if (noServerEntry) {
        recurseQueryServer = ParentDontExist;
    }
    if (serverModified && !virtualFileDownload && hasLocalVirtual) {
        // A placeholder only needs the server's new metadata.
        item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        item->_type = ItemTypeVirtualFile;
        serverModified = false;
    }
    if (dbEntry.isVirtualFile() && !virtualFileDownload) {
        item->_type = ItemTypeVirtualFile;
    }
    _childModified |= serverModified;

    if (!localEntry.isValid()) {
        const bool journalStandsForLocal = _queryLocal == ParentNotChanged && dbEntry.isValid();
        if (!journalStandsForLocal && noServerEntry) {
            qCInfo(lcDiscovery) << "Stale DB entry";
            _discoveryData->_statedb->deleteFileRecord(path._original, true);
            return;
        }
        analyzeLocalAbsent(item, dbEntry, noServerEntry, serverModified);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    item->_inode = localEntry.inode;
    if (dbEntry.isValid()) {
        analyzeLocalWithRecord(item, path, localEntry, serverEntry, dbEntry, noServerEntry, serverModified);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (localEntry.isVirtualFile && !noServerEntry) {
        VX_ASSERT(item->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA);
        VX_ASSERT(item->_type == ItemTypeVirtualFile);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (serverModified) {
        processFileConflict(item, path, localEntry, serverEntry, dbEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    item->setInstruction(CSYNC_INSTRUCTION_NEW);
    item->_direction = SyncFileItem::Up;
    item->_checksumHeader.clear();
    item->_size = localEntry.size;
    item->_modtime = localEntry.modtime;
    item->_type = localEntry.isDirectory ? ItemTypeDirectory : localEntry.isVirtualFile ? ItemTypeVirtualFile : ItemTypeFile;
    _childModified = true;
    detectLocalRename(item, path, localEntry, serverEntry, recurseQueryServer);
}

void ProcessDirectoryJob::analyzeLocalAbsent(
    const SyncFileItemPtr &item, const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified)
{
    if (_queryLocal == ParentNotChanged && dbEntry.isValid()) {
        // The folder was not read again: the journal stands for the local side.
        if (noServerEntry) {
            item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
            item->_direction = SyncFileItem::Down;
        } else if (dbEntry._type == ItemTypeVirtualFileDehydration) {
            item->setInstruction(CSYNC_INSTRUCTION_SYNC);
            item->_direction = SyncFileItem::Down;
            item->_type = ItemTypeVirtualFileDehydration;
        }
        return;
    }
    if (serverModified || dbEntry._serverHasIgnoredFiles) {
        return;
    }
    if (_dirItem && _dirItem->_isRestoration && _dirItem->instruction() == CSYNC_INSTRUCTION_NEW) {
        // The server refused to delete the folder and it comes back: so does everything in it.
        item->setInstruction(CSYNC_INSTRUCTION_NEW);
        item->_direction = SyncFileItem::Down;
        item->_isRestoration = true;
        return;
    }
    item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
    item->_direction = SyncFileItem::Up;
}

void ProcessDirectoryJob::analyzeLocalWithRecord(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified)
{
    const bool typeChange = localEntry.isDirectory != dbEntry.isDirectory();
    const bool localUnchanged =
        (dbEntry._modtime == localEntry.modtime && dbEntry._fileSize == localEntry.size) || localEntry.isDirectory;
    const auto decide = [&](SyncInstruction instruction, SyncFileItem::Direction direction) {
        item->setInstruction(instruction);
        item->_direction = direction;
    };

    if (!typeChange && localEntry.isVirtualFile) {
        if (noServerEntry) {
            decide(CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down);
        }
    } else if (!typeChange && localUnchanged) {
        if (noServerEntry) {
            decide(CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Down);
        } else if (dbEntry._type == ItemTypeVirtualFileDehydration || localEntry.type == ItemTypeVirtualFileDehydration) {
            decide(CSYNC_INSTRUCTION_SYNC, SyncFileItem::Down);
            item->_type = ItemTypeVirtualFileDehydration;
        } else if (!serverModified && (dbEntry._inode != localEntry.inode || needsMetadataUpdate(*item))) {
            decide(CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        }
    } else if (serverModified) {
        processFileConflict(item, path, localEntry, serverEntry, dbEntry);
    } else if (typeChange) {
        decide(CSYNC_INSTRUCTION_TYPE_CHANGE, SyncFileItem::Up);
        item->_checksumHeader.clear();
        item->_size = localEntry.size;
        item->_modtime = localEntry.modtime;
        item->_type = localEntry.isDirectory ? ItemTypeDirectory : ItemTypeFile;
        _childModified = true;
    } else {
        analyzeLocalModified(item, path, localEntry, dbEntry, noServerEntry);
    }
}

bool ProcessDirectoryJob::needsMetadataUpdate(const SyncFileItem &item) const
{
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    return vfs && vfs->needsMetadataUpdate(item);
}

void ProcessDirectoryJob::analyzeLocalModified(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry, bool noServerEntry)
{
    // Deleted on the server and changed locally: uploaded anew.
    item->setInstruction(noServerEntry ? CSYNC_INSTRUCTION_NEW : CSYNC_INSTRUCTION_SYNC);
    item->_direction = SyncFileItem::Up;
    item->_checksumHeader.clear();
    item->_size = localEntry.size;
    item->_modtime = localEntry.modtime;
    _childModified = true;

    // Mail programs touch the time of mail files without changing them: a checksum avoids the upload.
    if (path._original.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive) && dbEntry._fileSize == localEntry.size
        && !dbEntry._checksumHeader.isEmpty()) {
        if (computeLocalChecksum(dbEntry._checksumHeader, _discoveryData->_localDir + path._local, item)
            && item->_checksumHeader == dbEntry._checksumHeader) {
            qCInfo(lcDiscovery) << "NOTE: Checksums are identical, file did not actually change: " << path._local;
            item->setInstruction(CSYNC_INSTRUCTION_UPDATE_METADATA);
        }
    }
}

void ProcessDirectoryJob::finalizeLocal(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, QueryMode recurseQueryServer)
{
    bool recurse = item->isDirectory() || localEntry.isDirectory || serverEntry.isDirectory;
    if (item->instruction() == CSYNC_INSTRUCTION_CONFLICT && !item->isDirectory()) {
        // A server file in conflict with a local directory is not descended into.
        recurse = false;
    }
    if (_queryLocal != NormalQuery && _queryServer != NormalQuery) {
        recurse = false;
    }
    const QueryMode recurseQueryLocal = _queryLocal == ParentNotChanged                                  ? ParentNotChanged
        : localEntry.isDirectory || item->instruction() == CSYNC_INSTRUCTION_RENAME ? NormalQuery
                                                                                     : ParentDontExist;
    processFileFinalize(item, path, recurse, recurseQueryLocal, recurseQueryServer);
}

void ProcessDirectoryJob::detectLocalRename(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, QueryMode recurseQueryServer)
{
    SyncJournalFileRecord base;
    if (!_discoveryData->_statedb->getFileRecordByInode(localEntry.inode, &base)) {
        dbError();
        return;
    }
    const QString basePath = QString::fromUtf8(base._path);
    if (!isMove(item, path, localEntry, base, basePath)) {
        postProcessLocalNew(item, path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (path._local.normalized(QString::NormalizationForm_C) == basePath.normalized(QString::NormalizationForm_C)) {
        processLocalNormalizationRename(item, path, base, basePath);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }

    const auto permissions = checkMovePermissions(base._remotePerm, basePath, item->isDirectory());
    if (!permissions.sourceOk || !permissions.destinationOk) {
        refuseForbiddenMove(item, path, localEntry, serverEntry, recurseQueryServer, permissions, basePath);
        return;
    }
    if (const QByteArray deletedId = _discoveryData->deletedFileId(basePath);
        !deletedId.isEmpty() && !base._fileId.isEmpty() && deletedId != base._fileId) {
        // The server has another item at the source now: what is deleted there is not what moved here.
        qCInfo(lcDiscovery) << "Not a move, the server replaced the source" << basePath;
        postProcessLocalNew(item, path, localEntry);
        finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
        return;
    }
    if (const auto [found, oldEtag] = _discoveryData->findAndCancelDeletedJob(basePath); found) {
        const QueryMode serverMode = oldEtag.toUtf8() == base._etag ? ParentNotChanged : NormalQuery;
        const PathTuple renamed = processRename(item, path, base, basePath);
        finalizeLocal(item, renamed, localEntry, serverEntry, serverMode);
        return;
    }
    if (!_discoveryData->_account) {
        Q_EMIT _discoveryData->fatalError(tr("account was deleted. Unable to continue"));
        return;
    }
    // The source's deletion is not known yet: its server copy must still be what the journal knows.
    ++_pendingAsyncJobs;
    const QString serverPath = _discoveryData->_remoteFolder + _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    auto *job = new RequestEtagJob(_discoveryData->_account, _discoveryData->_baseUrl, serverPath, this);
    // A directory's ETag changes with everything below it, so for a directory
    // the server copy must at least still be the same item: a directory of the same id.
    auto replaced = std::make_shared<bool>(false);
    job->setProperties({QByteArrayLiteral("getetag"), QByteArrayLiteral("resourcetype"), privateProperty("id")});
    connect(job, &PropfindJob::directoryListingIterated, this, [replaced, base](const QString &, const QMap<QString, QString> &properties) {
        const QByteArray fileId = properties.value(QStringLiteral("id")).toUtf8();
        const auto type = properties.constFind(QStringLiteral("resourcetype"));
        *replaced = (type != properties.cend() && type->contains(QLatin1String("collection")) != base.isDirectory())
            || (!fileId.isEmpty() && !base._fileId.isEmpty() && fileId != base._fileId);
    });
    connect(job, &AbstractNetworkJob::finishedSignal, this, [=, this] {
        localRenameChecked(job->httpStatusCode(), job->etag(), *replaced, item, path, localEntry, base, basePath, recurseQueryServer);
    });
    job->start();
}

void ProcessDirectoryJob::processLocalNormalizationRename(
    const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &basePath)
{
    // Only the Unicode normalisation of the local name changed: the file gets the journal's name back.
    const QString adjusted = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    _discoveryData->_renamedItemsLocal.insert(basePath, path._local);
    item->_modtime = base._modtime;
    item->_inode = base._inode;
    item->_etag = QString::fromUtf8(base._etag);
    item->_checksumHeader = base._checksumHeader;
    item->_fileId = base._fileId;
    item->_remotePerm = base._remotePerm;
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Down;
    item->_renameTarget = adjusted;
    item->_file = path._local;
    item->_originalFile = basePath;
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (down) " << item->_file << " -> " << item->_renameTarget;
}

void ProcessDirectoryJob::refuseForbiddenMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
    const RemoteInfo &serverEntry, QueryMode recurseQueryServer, const MovePermissionResult &permissions, const QString &basePath)
{
    qCInfo(lcDiscovery).nospace() << "Move without permission to rename base file, "
                                  << "source:" << permissions.sourceOk << ", target:" << permissions.destinationOk
                                  << ", targetNew:" << permissions.destinationNewOk;
    postProcessLocalNew(item, path, localEntry);
    finalizeLocal(item, path, localEntry, serverEntry, recurseQueryServer);
    if (permissions.destinationNewOk) {
        return;
    }
    // Nothing arrives at the target, so the source must not go either.
    if (_discoveryData->findAndCancelDeletedJob(basePath).first) {
        qCInfo(lcDiscovery) << "Undid remove instruction on source" << basePath;
        _discoveryData->_statedb->deleteFileRecord(basePath, true);
        _discoveryData->_statedb->schedulePathForRemoteDiscovery(basePath);
        _discoveryData->_anotherSyncNeeded = true;
    } else {
        qCInfo(lcDiscovery) << "Preventing future remove on source" << basePath;
        _discoveryData->_forbiddenDeletes.insert(basePath + QLatin1Char('/'));
    }
}

void ProcessDirectoryJob::localRenameChecked(int httpStatus, const QString &etag, bool serverReplaced, const SyncFileItemPtr &item,
    const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &base, const QString &basePath, QueryMode recurseQueryServer)
{
    // A failed request gives no ETag: a file whose server copy cannot be confirmed is uploaded anew.
    const bool refused = httpStatus == 404 || serverReplaced || (etag.toUtf8() != base._etag && !item->isDirectory())
        || _discoveryData->isRenamed(basePath);
    if (refused) {
        qCInfo(lcDiscovery) << "Can't rename because the etag has changed or the directory is gone" << basePath;
        postProcessLocalNew(item, path, localEntry);
        processFileFinalize(item, path, item->isDirectory(), NormalQuery, recurseQueryServer);
    } else {
        _discoveryData->findAndCancelDeletedJob(basePath);
        const QueryMode serverMode = etag.toUtf8() == base._etag ? ParentNotChanged : NormalQuery;
        const PathTuple renamed = processRename(item, path, base, basePath);
        processFileFinalize(item, renamed, item->isDirectory(), NormalQuery, serverMode);
    }
    asyncCheckDone();
}

bool ProcessDirectoryJob::isMove(
    const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &base, const QString &basePath) const
{
    if (!base.isValid()) {
        qCInfo(lcDiscovery) << "Not a move, no item in db with inode" << localEntry.inode;
        return false;
    }
    if (base.isDirectory() != item->isDirectory()) {
        qCInfo(lcDiscovery) << "Not a move, types don't match" << base._type << item->_type << localEntry.type;
        return false;
    }
    // Inodes are reused: size and time must match too.
    if (!localEntry.isDirectory && !base.isVirtualFile() && (base._modtime != localEntry.modtime || base._fileSize != localEntry.size)) {
        qCInfo(lcDiscovery).nospace() << "Not a move, mtime or size differs, "
                                      << "modtime:" << base._modtime << " " << localEntry.modtime << ", "
                                      << "size:" << base._fileSize << " " << localEntry.size;
        return false;
    }
    if (_discoveryData->isRenamed(basePath)) {
        qCInfo(lcDiscovery) << "Not a move, base path already renamed";
        return false;
    }
    if (QFileInfo::exists(_discoveryData->_localDir + basePath)) {
        // On a case-insensitive file system, and for names differing only in normalisation, the old name still finds the moved file.
        const bool caseOnlyRename = Utility::fsCasePreservingButCaseInsensitive()
            && basePath.compare(path._local, Qt::CaseInsensitive) == 0 && basePath != path._local;
        const bool normalizationOnlyRename =
            basePath != path._local && basePath.normalized(QString::NormalizationForm_C) == path._local.normalized(QString::NormalizationForm_C);
        if (!caseOnlyRename && !normalizationOnlyRename) {
            qCInfo(lcDiscovery) << "Not a move, base file still exists at" << basePath;
            return false;
        }
    }
    if (!base._checksumHeader.isEmpty() && item->_type == ItemTypeFile && base._type == ItemTypeFile) {
        if (!computeLocalChecksum(base._checksumHeader, _discoveryData->_localDir + path._original, item)) {
            return false;
        }
        qCInfo(lcDiscovery) << "checking checksum of potential rename " << path._original << item->_checksumHeader << base._checksumHeader;
        if (item->_checksumHeader != base._checksumHeader) {
            qCInfo(lcDiscovery) << "Not a move, checksums differ";
            return false;
        }
    }
    return true;
}

ProcessDirectoryJob::MovePermissionResult ProcessDirectoryJob::checkMovePermissions(
    RemotePermissions srcPerm, const QString &srcPath, bool isDirectory) const
{
    const RemotePermissions destPerms = !_rootPermissions.isNull() ? _rootPermissions : _dirItem ? _dirItem->_remotePerm : _rootPermissions;
    // A root-level name has no "/": every root-level rename counts as a move.
    const QString &folder = _currentFolder._original;
    const bool isRename = srcPath.startsWith(folder) && srcPath.lastIndexOf(QLatin1Char('/')) == folder.size();
    MovePermissionResult result;
    result.destinationNewOk = destPerms.isNull()
        || destPerms.hasPermission(isDirectory ? RemotePermissions::MayAddSubdirectory : RemotePermissions::MayAddFile);
    result.destinationOk = isRename || result.destinationNewOk;
    result.sourceOk = srcPerm.isNull() || srcPerm.hasPermission(isRename ? RemotePermissions::MayRename : RemotePermissions::MayMove);
    return result;
}

void ProcessDirectoryJob::postProcessLocalNew(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry) const
{
    if (!localEntry.isVirtualFile) {
        return;
    }
    Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    if (vfs && vfs->isDehydratedPlaceholder(_discoveryData->_localDir + path._local)) {
        qCWarning(lcDiscovery) << "Wiping virtual file without db entry for" << path._local;
        item->setInstruction(CSYNC_INSTRUCTION_REMOVE);
        item->_direction = SyncFileItem::Down;
    } else {
        qCWarning(lcDiscovery) << "Virtual file without db entry for" << path._local << "but looks odd, keeping";
        item->setInstruction(CSYNC_INSTRUCTION_IGNORE);
    }
}

ProcessDirectoryJob::PathTuple ProcessDirectoryJob::processRename(
    const SyncFileItemPtr &item, PathTuple path, const SyncJournalFileRecord &base, const QString &basePath)
{
    // The server still has the source where the server-side renames found so far put it.
    const QString adjusted = _discoveryData->adjustRenamedPath(basePath, SyncFileItem::Down);
    _discoveryData->_renamedItemsLocal.insert(basePath, path._target);
    item->_renameTarget = path._target;
    path._server = adjusted;
    item->_file = adjusted;
    path._original = basePath;
    item->_originalFile = basePath;
    item->_modtime = base._modtime;
    item->_inode = base._inode;
    item->_fileId = base._fileId;
    item->_remotePerm = base._remotePerm;
    item->_etag = QString::fromUtf8(base._etag);
    // Pending download or dehydration requests of the source are dropped.
    item->_type = base._type == ItemTypeVirtualFileDownload ? ItemTypeVirtualFile
        : base._type == ItemTypeVirtualFileDehydration      ? ItemTypeFile
                                                            : base._type;
    item->setInstruction(CSYNC_INSTRUCTION_RENAME);
    item->_direction = SyncFileItem::Up;
    qCInfo(lcDiscovery).nospace().noquote() << "Rename detected (up) " << item->_file << " -> " << item->_renameTarget;
    return path;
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
        carryOutcomeToAncestors();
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
    if (_dirItem) {
        applyChildOutcome(_dirItem, _childModified, _childIgnored);
    }
}

void ProcessDirectoryJob::applyChildOutcome(const SyncFileItemPtr &item, bool childModified, bool childIgnored)
{
    SyncFileItem &dirItem = *item;
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_NONE && _discoveryData && _discoveryData->_removalsHeldBack.remove(item)) {
        // Kept only for ignored content so far, it is still gone on the other side.
        dirItem.setInstruction(CSYNC_INSTRUCTION_REMOVE);
    }
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Deleted on one side while something inside changed on the other: recreate it there.
        dirItem.setInstruction(CSYNC_INSTRUCTION_NEW);
        dirItem._direction = dirItem._direction == SyncFileItem::Up ? SyncFileItem::Down : SyncFileItem::Up;
    }
    if (childModified && dirItem.instruction() == CSYNC_INSTRUCTION_TYPE_CHANGE && dirItem._type != ItemTypeDirectory) {
        dirItem.setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        if (dirItem._direction == SyncFileItem::Up) {
            dirItem._type = ItemTypeDirectory;
            dirItem._direction = SyncFileItem::Down;
        }
    }
    if (childIgnored && dirItem.instruction() == CSYNC_INSTRUCTION_REMOVE) {
        // Ignored contents stay on disk, and so must the directory holding them.
        dirItem.setInstruction(CSYNC_INSTRUCTION_NONE);
        if (_discoveryData) {
            _discoveryData->_removalsHeldBack.insert(item);
        }
    }
}

void ProcessDirectoryJob::carryOutcomeToAncestors()
{
    // A job with a parent job passes its flags on in subJobFinished. A parked job
    // runs after its ancestors ended: without this, a change two levels below a
    // deleted directory would be deleted along with it. Nothing has been
    // propagated yet, so the reported items may still change.
    if (qobject_cast<ProcessDirectoryJob *>(parent()) || (!_childModified && !_childIgnored)) {
        return;
    }
    for (const auto &ancestor : std::as_const(_ancestorItems)) {
        const bool wasNothingToDo = ancestor->instruction() == CSYNC_INSTRUCTION_NONE;
        applyChildOutcome(ancestor, _childModified, _childIgnored);
        // An item reported with nothing to do was passed over: report it again now that it has work.
        if (wasNothingToDo && ancestor->instruction() != CSYNC_INSTRUCTION_NONE && _discoveryData) {
            Q_EMIT _discoveryData->itemDiscovered(ancestor);
        }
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
