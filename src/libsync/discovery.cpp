// Discovery: the life of a directory job, its two listings, and the three-way
// merge of server, journal and local entries into items.

#include "discovery.h"

#include "account.h"
#include "discoverylogging.h"
#include "discoveryphase.h"
#include "discoverysingledirectoryjob.h"
#include "discoverysinglelocaldirectoryjob.h"
#include "theme.h"

#include "libsync/networkjobs/requestetagjob.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/vfs.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QTextStream>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <map>

namespace VXS {

// An empty base is the sync root, so its children get no leading slash: "" and "a" give "a", while
// "a" and "b" give "a/b".
QString ProcessDirectoryJob::PathTuple::pathAppend(const QString &base, const QString &name)
{
    return base.isEmpty() ? name : base + QLatin1Char('/') + name;
}

// Extends all four paths by one name. A path equal to the parent's original reuses the string just
// built. With original "a" and target "b", the name "x" gives original "a/x" and target "b/x".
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

// Creates the job of the sync root. It has no _dirItem, and the other methods take that as the
// sign of the root: a listing error there ends the run instead of skipping a directory.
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
    // Keeps the ancestors nearest first: the job of "a/b/c" gets the items of "a/b" and then "a".
    // The root's job has no item and adds nothing. The directory's own item is not in the list.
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
    // Gives back the places of listings that have not returned, since their handlers will no
    // longer run for this job. Without this the run's count of active jobs would stay too high.
    // The phase itself may be gone already.
    if (_discoveryData) {
        _discoveryData->_currentlyActiveJobs -= _runningListings;
    }
}

// A directory takes its parent's pin state unless the vfs reports one of its own. Where the parent
// does not exist locally there is nothing to ask, so the inherited state stands.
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

// Settles each side on its own: either a listing is started or the side is marked done. process()
// needs both, so it is called by whichever listing returns second, or from here when no listing is
// needed.
void ProcessDirectoryJob::start()
{
    qCInfo(lcDiscovery) << "STARTING" << _currentFolder._server << _queryServer << _currentFolder._local << _queryLocal;

    if (_queryServer == NormalQuery) {
        _serverJob = startAsyncServerQuery();
        // The fatal error has been emitted by then, so the local side is not started either.
        if (!_serverJob) {
            return;
        }
    } else {
        _serverQueryDone = true;
    }

    // A directory the server no longer has is removed here with all it holds on
    // disk: what is there must be read first, ignored files and files the
    // journal does not know keep it.
    if (_queryLocal == NormalQuery && _discoveryData->_shouldDiscoverLocally && !(_dirItem && removesLocalDirectory(*_dirItem))) {
        const auto &shouldDiscover = _discoveryData->_shouldDiscoverLocally;
        // After a rename the change may be noted under the old or the new path, so the local
        // listing is skipped only when neither asks for it. When both paths are equal the filter
        // is asked once. ParentNotChanged makes the journal stand for the local side.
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

    // Reached with both flags set when, for example, the server side is blacklisted and the local
    // side is unchanged.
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
    // Without an item this is the root, which the listing job has to be told.
    if (!_dirItem) {
        serverJob->setIsRootPath();
    }
    connect(serverJob, &DiscoverySingleDirectoryJob::etag, this, &ProcessDirectoryJob::etag);
    // Three counts with different uses: the first is shared by the whole run, the second is this
    // job's part of it, which the destructor gives back, and the third is the work this job still
    // waits for, with a negative value meaning that it has ended.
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

// Takes the server's side. Errors are handled apart, and a good listing is kept until the local
// side is done too.
void ProcessDirectoryJob::serverListingFinished(const HttpResult<QVector<RemoteInfo>> &result, const QByteArray &dataFingerprint)
{
    // Has to come before any return, because it also lowers the counters for a listing whose
    // result is dropped.
    if (!listingReturned()) {
        return;
    }
    if (!result) {
        skipServerListingError(result.error());
        return;
    }
    _serverNormalQueryEntries = result.get();
    _serverQueryDone = true;
    // The first fingerprint that is not empty is kept for the run; later listings do not replace
    // it.
    if (!dataFingerprint.isEmpty() && _discoveryData->_dataFingerprint.isEmpty()) {
        _discoveryData->_dataFingerprint = dataFingerprint;
    }
    if (_localQueryDone) {
        process();
    }
}

// Decides between skipping one directory and ending the run. A subdirectory answering 403 or 503
// is skipped, while 402 or below, such as 401, ends the run even there. At the root every error is
// fatal, and a 404 in a Space gets its own text.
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
    // The directory is read at its present local path, while the relative path handed over is the
    // target one; the two differ around renames.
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
    // Started last, with the counters raised and the signals connected. The job runs on a pool
    // thread, and what it emits there is queued to this object's thread, so the handlers need no
    // locking.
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

// Ends the run even when a subdirectory failed, unlike localListingFailed(), which skips a
// subdirectory and is fatal only at the root.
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

// Books a returned listing and tells whether its result still counts. Example: with both listings
// out, _pendingAsyncJobs is 2; the local one fails and makes it 1, then skipDirectory() sets -1.
// When the server answers later, the two running counts still go down but the result is false, so
// the caller drops it.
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

// Needs a _dirItem, which both callers check. The item is ignored with the error as its text, and
// finished is emitted so that the run can go on without this directory's children.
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

// Joins the three sides by name, then handles each name once. A side that does not know a name
// leaves its entry default-constructed, which processEntry() and processFile() recognise through
// isValid().
void ProcessDirectoryJob::process()
{
    VX_ASSERT(_localQueryDone && _serverQueryDone);

    // Keyed by name in code-unit order: "A" and "a" are two names, "A" first.
    std::map<QString, Entries> entries;
    for (auto &serverEntry : _serverNormalQueryEntries) {
        // Copied first, because the entry it comes from is moved away in the next statement.
        const QString name = serverEntry.name;
        entries[name].serverEntry = std::move(serverEntry);
    }
    _serverNormalQueryEntries.clear();

    // The journal still knows the directory by its original path, even if it was renamed in this
    // run.
    const QByteArray dirPath = _currentFolder._original.toUtf8();
    // The journal hands over children of this directory only: their paths begin with its path and "/".
    const qsizetype prefixSize = dirPath.isEmpty() ? 0 : dirPath.size() + 1;
    const bool dbOk = _discoveryData->_statedb->listFilesInPath(dirPath, [&](const SyncJournalFileRecord &record) {
        // Cut in bytes before decoding, as prefixSize counts UTF-8 bytes: for "a/b" it is 4 and
        // "a/b/c.txt" gives "c.txt". Names with non-ASCII letters would be cut wrongly the other
        // way round.
        const QString name = QString::fromUtf8(QByteArrayView(record._path).sliced(prefixSize));
        entries[name].dbEntry = record;
    });
    // Nothing is processed on a partial read: without their records, known files would look new.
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
    // Runs from the event loop after this call has unwound, and not at all if the phase is
    // destroyed before.
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

// Filters a name before the real comparison: unreadable entries, then excluded ones, then
// blacklisted ones. What passes all three goes to processFile().
void ProcessDirectoryJob::processEntry(const QString &name, const Entries &entries)
{
    const auto &[dbEntry, serverEntry, localEntry] = entries;
    if (localEntry.statFailed) {
        // Already reported as ignored by the listing; it is there, and must stay untouched on both sides.
        return;
    }
    const PathTuple path = _currentFolder.addName(name);
    bool isHidden = localEntry.isHidden || name.startsWith(QLatin1Char('.'));
    // With this branding the leading dot of this one name does not make it hidden; the local
    // entry's own flag decides.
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
    // Either the whole directory lies in the blacklist or this path is listed itself. The check
    // uses the original path.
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
    // Tells a side that lacks the entry ("false") from one that was not listed, where the journal
    // stands in ("db"). A recorded file whose local side was not listed and which the server lacks
    // logs "true/db/false".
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

// Sorts out entries already covered by a rename, then builds the item from the record and hands it
// to the remote or the local analysis, depending on whether the server listed it.
void ProcessDirectoryJob::processFile(
    PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    logProcessing(path, localEntry, serverEntry, dbEntry);
    if (_discoveryData->isRenamed(path._original)) {
        qCDebug(lcDiscovery) << "Ignoring renamed" << path._original;
        if (serverHoldsAnotherItem(serverEntry, dbEntry)) {
            // The rename's item takes the record away, yet the server has
            // another item where the record's name now leads: the directories
            // above it are listed again, by a run after this one.
            qCInfo(lcDiscovery) << "Another item stands where the renamed" << path._original << "was, at" << path._target;
            _discoveryData->_statedb->schedulePathForRemoteDiscovery(path._target);
            _discoveryData->_anotherSyncNeeded = true;
        }
        // The inode tells the two items apart: with 10 in the record and 25 on disk, the entry
        // found under the old name is not the one that was moved.
        if (_discoveryData->_renamedItemsLocal.contains(path._original) && localEntry.isValid() && dbEntry.isValid()
            && localEntry.inode != dbEntry._inode) {
            // A new item took the name the user moved a placeholder from: it
            // goes up in the run after the move, never over the moving version.
            qCInfo(lcDiscovery) << "New item at" << path._original << "waits for the next run";
            _discoveryData->_anotherSyncNeeded = true;
            if (localEntry.isDirectory) {
                keepSourcesOfItemsMovedInto(path._local);
            }
        }
        return;
    }
    if (serverHoldsAnotherItem(serverEntry, dbEntry)) {
        // Decided here against the new item, the record and the local entry
        // cannot also follow a move of the old item found later in this run.
        _discoveryData->_takenByAnotherServerItem.insert(path._original);
    }
    // Starting from the record fills the item with the last synced state; the paths and the
    // previous size and time are then set from this run's path and that record.
    auto item = SyncFileItem::fromSyncJournalFileRecord(dbEntry);
    item->_file = path._target;
    item->_originalFile = path._original;
    item->_previousSize = dbEntry._fileSize;
    item->_previousModtime = dbEntry._modtime;
    // These two types are requests, not states: a placeholder waiting for download is still
    // virtual, and a file waiting for dehydration is still a file. The item starts from what is
    // there now.
    if (item->_type == ItemTypeVirtualFileDownload) {
        item->_type = ItemTypeVirtualFile;
    } else if (item->_type == ItemTypeVirtualFileDehydration) {
        item->_type = ItemTypeFile;
    }
    if (serverEntry.isValid()) {
        processFileAnalyzeRemoteInfo(item, path, localEntry, serverEntry, dbEntry);
        return;
    }
    // A pinned placeholder in a recorded directory's place asks for no download:
    // the server has a directory there, which comes back as one.
    const bool downloadRequested = !dbEntry.isDirectory()
        && (dbEntry._type == ItemTypeVirtualFileDownload || localEntry.type == ItemTypeVirtualFileDownload);
    // An unlisted server side has no entry here, so a requested download of a recorded file must
    // be raised at this point. The placeholder has to be on disk, or the local side unlisted and
    // taken as unchanged; one that a local listing no longer shows is not downloaded.
    if (_queryServer == ParentNotChanged && dbEntry.isValid() && downloadRequested && (localEntry.isValid() || _queryLocal == ParentNotChanged)) {
        item->_direction = SyncFileItem::Down;
        item->setInstruction(CSYNC_INSTRUCTION_SYNC);
        item->_type = ItemTypeVirtualFileDownload;
    }
    processFileAnalyzeLocalInfo(item, path, localEntry, serverEntry, dbEntry, _queryServer);
}

// Compares file ids under one name: record "7" against server "9" is another item. A record
// without an id gives no basis for comparison, so the answer is false, as it is when either side
// is missing.
bool ProcessDirectoryJob::serverHoldsAnotherItem(const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry)
{
    return serverEntry.isValid() && dbEntry.isValid() && !dbEntry._fileId.isEmpty() && serverEntry.fileId != dbEntry._fileId;
}

// All three must hold: a directory, to be removed, in the download direction. start() uses this to
// force a local listing even where the filter reports no change.
bool ProcessDirectoryJob::removesLocalDirectory(const SyncFileItem &item)
{
    return item.isDirectory() && item.instruction() == CSYNC_INSTRUCTION_REMOVE && item._direction == SyncFileItem::Down;
}

// No vfs at all counts as Off, so callers need no null check.
Vfs::Mode ProcessDirectoryJob::vfsMode() const
{
    const Vfs *vfs = _discoveryData->_syncOptions._vfs.data();
    return vfs ? vfs->mode() : Vfs::Off;
}

// Lowers only this job's own pending count; unlike listingReturned() it leaves the run's count of
// active jobs alone. More jobs are then scheduled from the event loop, not from inside the caller.
void ProcessDirectoryJob::asyncCheckDone()
{
    --_pendingAsyncJobs;
    QTimer::singleShot(0, _discoveryData.data(), &DiscoveryPhase::scheduleMoreJobs);
}

} // namespace VXS
