/*
 * Runs one sync at a time between a local folder and a server folder. startSync checks the folder,
 * the free space and the journal and starts a discovery, whose items gather in _syncItems.
 * slotDiscoveryFinished then calls reconcile, which adjusts the items, clears stale journal rows
 * and hands the items to a propagator. When that is done, slotPropagationFinished tidies the
 * journal and may refresh directory ETags. A run ends in finalize, be it by success, error or
 * abort; finalize emits finished and drops the run's state.
 */
#include "syncengine.h"

#include "account.h"
#include "configfile.h"
#include "discovery.h"
#include "directoryetagrefresh.h"
#include "discoveryphase.h"
#include "progressdispatcher.h"
#include "syncfilestatustracker.h"
#include "tessarynpropagator.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"
#include "common/utility.h"
#include "csync/csync_exclude.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QSslSocket>

namespace VXS {

Q_LOGGING_CATEGORY(lcEngine, "sync.engine", QtInfoMsg)

namespace {
    // A listed path A/X covers A/X/..., and also A/X.txt or "A/X Y": every code
    // unit up to "/" counts as a separator here.
    bool continuesLikeChild(const QString &path, qsizetype at)
    {
        // Space, "-" and "." sort before "/", so A/X.txt stands between A/X and A/X/... in the
        // sorted set of paths. Counting such names as covered lets the lookups look at the direct
        // neighbour alone. A path that ends at this position continues nothing and gives false.
        return path.size() > at && path.at(at).unicode() <= u'/';
    }
}

SyncEngine::SyncEngine(
    Account *account, const QUrl &baseUrl, const QString &localPath, const QString &remotePath, SyncJournalDb *journal, QObject *parent)
    : QObject(parent)
    , _account(account)
    , _baseUrl(baseUrl)
    , _localPath(localPath)
    , _remotePath(remotePath)
    , _journal(journal)
    , _progressInfo(std::make_unique<ProgressInfo>())
    , _excludedFiles(std::make_unique<ExcludedFiles>())
{
    VX_ASSERT(localPath.endsWith(QLatin1Char('/')));
    // The tracker is given this engine, so it is created after the member initialisers have run.
    _syncFileStatusTracker = std::make_unique<SyncFileStatusTracker>(this);

    qRegisterMetaType<SyncFileItem>("SyncFileItem");
    qRegisterMetaType<SyncFileItemPtr>("SyncFileItemPtr");
    qRegisterMetaType<SyncFileItem::Status>("SyncFileItem::Status");
    qRegisterMetaType<SyncFileStatus>("SyncFileStatus");
    qRegisterMetaType<SyncFileItemSet>("SyncFileItemSet");
    qRegisterMetaType<SyncFileItem::Direction>("SyncFileItem::Direction");
}

SyncEngine::~SyncEngine()
{
    // Set before abort, which then emits no syncError; finished still goes out when a run was
    // going on.
    _destroying = true;
    abort(tr("application exit", "abort reason"));
    // abort has moved the phase and the propagator of a running sync to the discarded pointers, so
    // the resets of _discoveryPhase and _propagator further down find nothing left to free.
    releaseDiscardedParts();
    _excludedFiles.reset();
    _syncFileStatusTracker.reset();
    _progressInfo.reset();
    _discoveryPhase.reset();
    _propagator.reset();
}

const SyncOptions &SyncEngine::syncOptions() const
{
    // Only before the owner set the options, which it does before the first run.
    static const SyncOptions defaults{QSharedPointer<Vfs>()};
    return _syncOptions ? *_syncOptions : defaults;
}

bool SyncEngine::isExcluded(QStringView filePath) const
{
    return _excludedFiles->isExcluded(filePath, _localPath, _ignoreHiddenFiles);
}

bool SyncEngine::wouldBeExcluded(QStringView filePath, ItemType type) const
{
    return _excludedFiles->isExcludedRemote(filePath, _localPath, _ignoreHiddenFiles, type);
}

void SyncEngine::addExcludeList(const QString &filePath)
{
    _excludedFiles->addExcludeFilePath(filePath);
}

void SyncEngine::addManualExclude(const QString &pattern)
{
    _excludedFiles->addManualExclude(pattern);
}

void SyncEngine::clearManualExcludes()
{
    _excludedFiles->clearManualExcludes();
}

bool SyncEngine::reloadExcludes()
{
    return _excludedFiles->reloadExcludeFiles();
}

bool SyncEngine::loadDefaultExcludes()
{
    // The list files have to be registered before the reload that reads them; the result is that
    // of the reload.
    ConfigFile::setupDefaultExcludeFilePaths(*_excludedFiles);
    return reloadExcludes();
}

// The paths matter only for a style other than ReadFilesystem. The journal's paths of unfinished
// uploads join them, so that those files are looked at again even if the caller did not list them.
// finalize sets style and paths back, so this has to be called before each run that shall read
// less than the whole folder.
void SyncEngine::setLocalDiscoveryOptions(LocalDiscoveryStyle style, std::set<QString> paths)
{
    _localDiscoveryStyle = style;
    _localDiscoveryPaths = std::move(paths);
    if (_journal) {
        for (const auto &upload : _journal->getUploadInfos()) {
            _localDiscoveryPaths.insert(upload._path);
        }
    }
    removeCoveredDiscoveryPaths();
}

// Drops entries that an earlier one covers, in one pass over the sorted set. Of A, A-b and A/c
// only A stays, since both others continue it with a character up to "/". shouldDiscoverLocally
// relies on this: for A/x it checks only the entry just before, which would be A/c had that
// stayed, and A would be missed.
void SyncEngine::removeCoveredDiscoveryPaths()
{
    // A pointer into the set is enough: erasing from a std::set leaves its other elements where
    // they are.
    const QString *prev = nullptr;
    for (auto it = _localDiscoveryPaths.begin(); it != _localDiscoveryPaths.end();) {
        const QString &entry = *it;
        const bool covered = prev && entry.startsWith(*prev)
            && (prev->endsWith(QLatin1Char('/')) || entry == *prev || continuesLikeChild(entry, prev->size()));
        if (covered) {
            it = _localDiscoveryPaths.erase(it);
        } else {
            prev = &entry;
            ++it;
        }
    }
}

// True when the path is listed, lies above a listed path or is covered by one. With only A/X
// listed, A is true as an ancestor, A/X/f is true through the entry before it, and B is false. The
// empty path, the root, is true as soon as one path is listed.
bool SyncEngine::shouldDiscoverLocally(const QString &path) const
{
    if (_localDiscoveryStyle == LocalDiscoveryStyle::ReadFilesystem) {
        return true;
    }

    // This is the first entry not smaller than path, so entries that begin with path, if there are
    // some, start right here.
    auto it = _localDiscoveryPaths.lower_bound(path);
    if (it != _localDiscoveryPaths.end() && it->startsWith(path)) {
        if (it->size() == path.size() || path.isEmpty()) {
            return true;
        }
        // An ancestor of a listed path is listed too, so that the path is reached.
        for (; it != _localDiscoveryPaths.end() && it->startsWith(path); ++it) {
            // For A, an entry A-b begins with the same text without lying below it, so the loop
            // goes on until it meets one like A/c.
            if (it->size() > path.size() && it->at(path.size()) == QLatin1Char('/')) {
                return true;
            }
        }
        return false;
    }

    if (it == _localDiscoveryPaths.begin()) {
        return false;
    }
    // No entry begins with path here, so only the one just before it can cover it, as covered
    // entries were removed from the set.
    const QString &prev = *std::prev(it);
    if (!path.startsWith(prev)) {
        return false;
    }
    return prev.endsWith(QLatin1Char('/')) || continuesLikeChild(path, prev.size());
}

void SyncEngine::emitProgress()
{
    Q_EMIT transmissionProgress(*_progressInfo);
}

// Does the checks, starts the discovery and returns; the rest of the run is driven by signals. A
// failed check ends the run through finalize, so the caller hears of it by finished(false) and not
// by a return value. A call while a run is going on is a programming error and leaves that run
// alone.
void SyncEngine::startSync()
{
    if (!_account) {
        finalize(false);
        return;
    }
    if (_syncRunning) {
        VX_ASSERT(false);
        return;
    }

    _duration.reset();
    _syncRunning = true;
    _anotherSyncNeeded = false;
    _seenConflictFiles.clear();
    _progressInfo->reset();

    if (!QDir(_localPath).exists()) {
        Q_EMIT syncError(QStringLiteral("Unable to find local sync folder."));
        finalize(false);
        return;
    }
    if (!checkFreeSpace()) {
        return;
    }

    _syncItems.clear();
    _hasChangedItems = false;

    if (!openJournal()) {
        return;
    }
    _journal->clearEtagStorageFilter();
    // finalize sets _localDiscoveryStyle back, so the style of this run is remembered separately.
    _lastLocalDiscoveryStyle = _localDiscoveryStyle;

    // Tells a failed read from an empty list. Going on after a failure would run as if no folder
    // had been deselected.
    bool ok = false;
    const auto blackList = _journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    if (!ok) {
        qCWarning(lcEngine) << "Could not retrieve selective sync list from DB";
        Q_EMIT syncError(tr("Unable to read the blacklist from the local database"));
        finalize(false);
        return;
    }
    qCInfo(lcEngine) << (blackList.isEmpty() ? "NOT Using Selective Sync" : "Using Selective Sync");

    qCInfo(lcEngine) << "#### Discovery start ####################################################" << _duration.duration();
    qCInfo(lcEngine) << "Server" << _account->capabilities().status().versionString()
                     << (_account->isHttp2Supported() ? QStringLiteral("Using HTTP/2") : QString());
    _progressInfo->_runStatus = ProgressInfo::Discovery;
    emitProgress();

    startDiscovery(blackList.values());
}

// False means that the run has already been ended here, so the caller just returns. Having exactly
// the minimum is enough. A negative amount means that the space could not be determined, and that
// does not stop the run.
bool SyncEngine::checkFreeSpace()
{
    const qint64 minimum = criticalFreeSpaceLimit();
    const qint64 freeBytes = Utility::freeDiskSpace(_localPath);
    if (freeBytes < 0) {
        qCWarning(lcEngine) << "Could not determine free space available at" << _localPath;
        return true;
    }
    if (freeBytes < minimum) {
        qCWarning(lcEngine) << "Too little space available at" << _localPath << ". Have" << freeBytes << "bytes and require at least"
                            << minimum << "bytes";
        //: Placeholders are postfixed with file sizes using Utility::octetsToString()
        Q_EMIT syncError(tr("Only %1 are available, need at least %2 to start")
                             .arg(Utility::octetsToString(freeBytes), Utility::octetsToString(minimum)));
        finalize(false);
        return false;
    }
    qCInfo(lcEngine) << "There are" << Utility::octetsToString(freeBytes) << "available at" << _localPath;
    return true;
}

// As with checkFreeSpace, false comes only after finalize, so the caller must not end the run a
// second time.
bool SyncEngine::openJournal()
{
    qCInfo(lcEngine) << (_journal->exists() ? "Sync with existing sync journal" : "New sync (no sync journal exists)");
    qCInfo(lcEngine) << "Using Qt " << qVersion() << " SSL library " << QSslSocket::sslLibraryVersionString() << " on "
                     << Utility::platformName();
    if (!_journal->open()) {
        qCWarning(lcEngine) << "No way to create a sync journal!";
        Q_EMIT syncError(tr("Unable to open or create the local sync database. Make sure you have write access in the sync folder."));
        finalize(false);
        return false;
    }
    return true;
}

namespace {
    QString withTrailingSlash(const QString &path)
    {
        // An empty path becomes "/".
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    }
}

void SyncEngine::startDiscovery(const QStringList &selectiveSyncBlackList)
{
    _discoveryPhase = std::make_unique<DiscoveryPhase>(_account.data(), syncOptions(), _baseUrl);
    // The phase borrows the exclude rules and the journal through pointers, so both must stay
    // alive until the phase is deleted.
    _discoveryPhase->_excludes = _excludedFiles.get();
    _discoveryPhase->_statedb = _journal;
    _discoveryPhase->_localDir = withTrailingSlash(_localPath);
    _discoveryPhase->_remoteFolder = withTrailingSlash(_remotePath);
    _discoveryPhase->_shouldDiscoverLocally = [this](const QString &path) { return shouldDiscoverLocally(path); };
    _discoveryPhase->setSelectiveSyncBlackList(selectiveSyncBlackList);
    _discoveryPhase->setDirectoriesWithInvalidEtag(_journal->directoriesWithInvalidEtag());

    bool ok = false;
    _journal->getSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, ok);
    if (!ok) {
        qCWarning(lcEngine) << "Unable to read selective sync list, aborting.";
        Q_EMIT syncError(tr("Unable to read from the sync journal."));
        finalize(false);
        return;
    }

    const auto &capabilities = _account->capabilities();
    if (!capabilities.invalidFilenameRegex().isEmpty()) {
        _discoveryPhase->_invalidFilenameRx = QRegularExpression(capabilities.invalidFilenameRegex());
    }
    _discoveryPhase->_serverBlacklistedFiles = capabilities.blacklistedFiles();
    _discoveryPhase->_ignoreHiddenFiles = _ignoreHiddenFiles;

    // Only propagation adds rows, and it runs after discovery: an empty table
    // now answers every item's lookup of this discovery.
    _blacklistMayHoldItems = _journal->errorBlackListEntryCount() != 0;

    // Connected before the root job starts, so that no item or error reported by the phase is
    // missed.
    connectDiscoveryPhase();

    auto *rootJob = new ProcessDirectoryJob(_discoveryPhase.get(), PinStateEnums::PinState::AlwaysLocal, _discoveryPhase.get());
    _discoveryPhase->startJob(rootJob);
    connect(rootJob, &ProcessDirectoryJob::etag, this, &SyncEngine::slotRootEtagReceived);
}

void SyncEngine::connectDiscoveryPhase()
{
    auto *phase = _discoveryPhase.get();
    connect(phase, &DiscoveryPhase::itemDiscovered, this, &SyncEngine::slotItemDiscovered);
    connect(phase, &DiscoveryPhase::fatalError, this, &SyncEngine::reportFatalError);
    connect(phase, &DiscoveryPhase::finished, this, &SyncEngine::slotDiscoveryFinished);
    connect(phase, &DiscoveryPhase::silentlyExcluded, _syncFileStatusTracker.get(), &SyncFileStatusTracker::slotAddSilentlyExcluded);
    // The tracker notes both kinds of exclusion, but only this one is also passed on to the
    // engine's own listeners.
    connect(phase, &DiscoveryPhase::excluded, _syncFileStatusTracker.get(), &SyncFileStatusTracker::slotAddSilentlyExcluded);
    connect(phase, &DiscoveryPhase::excluded, this, &SyncEngine::excluded);
}

// Can run inside the phase's own emission, which is why finalize leaves the deletion of the phase
// to the event loop.
void SyncEngine::reportFatalError(const QString &message)
{
    Q_EMIT syncError(message);
    finalize(false);
}

// Takes one result of the discovery. Conflict files are noted before unchanged items are dropped,
// since an unchanged one may still lack its record in the journal. The block-list check comes
// before slotNewItem, because it can turn the item into an ignored one and the progress totals
// have to be adjusted for what the item is then.
void SyncEngine::slotItemDiscovered(const SyncFileItemPtr &item)
{
    if (!_account) {
        return;
    }
    if (Utility::isConflictFile(item->_file)) {
        _seenConflictFiles.insert(item->_file);
    }
    if (item->instruction() == CSYNC_INSTRUCTION_NONE) {
        return;
    }
    checkErrorBlacklisting(*item);
    _hasChangedItems = true;
    _syncItems.add(item);
    slotNewItem(item);
    if (item->_type == ItemTypeDirectory) {
        // An item without an ETag is reported as a local folder, one with an ETag as a remote one.
        slotFolderDiscovered(item->_etag.isEmpty(), item->_file);
    }
}

// Lets a folder through only when 200 ms have passed since the last one shown: after 150 ms a
// report is dropped, after 200 ms it is emitted. This keeps a fast discovery from flooding the
// listeners. Filling one of the two names clears the other.
void SyncEngine::slotFolderDiscovered(bool local, const QString &path)
{
    if (_folderReportTimer.isValid() && _folderReportTimer.elapsed() < 200) {
        return;
    }
    _folderReportTimer.start();
    if (local) {
        _progressInfo->_discoveringLocalFolder = path;
        _progressInfo->_discoveringRemoteFolder.clear();
    } else {
        _progressInfo->_discoveringRemoteFolder = path;
        _progressInfo->_discoveringLocalFolder.clear();
    }
    emitProgress();
}

void SyncEngine::slotRootEtagReceived(const QString &etag, const QDateTime &time)
{
    if (!_remoteRootEtag.isEmpty()) {
        return;
    }
    qCDebug(lcEngine) << "Root etag:" << etag;
    _remoteRootEtag = etag;
    Q_EMIT rootEtag(_remoteRootEtag, time);
}

void SyncEngine::slotDiscoveryFinished()
{
    // Without a phase the run has already ended, and there is nothing left to reconcile.
    if (!_discoveryPhase) {
        return;
    }
    qCInfo(lcEngine) << "#### Discovery end ####################################################" << _duration.duration();
    if (!_journal->open()) {
        qCWarning(lcEngine) << "Bailing out, DB failure";
        Q_EMIT syncError(tr("Cannot open the sync journal"));
        finalize(false);
        return;
    }
    _journal->commitIfNeededAndStartNewTransaction(QStringLiteral("Post discovery"));
    _progressInfo->_discoveringRemoteFolder.clear();
    _progressInfo->_discoveringLocalFolder.clear();
    _progressInfo->_runStatus = ProgressInfo::Reconcile;
    emitProgress();
    reconcile();
}

// No item is decided here: each instruction was set during discovery, which
// compared server, journal and local side as it went. Left here are the
// adjustments of the whole run (a server restored from backup, the file
// filter) and the start of the propagation.
void SyncEngine::reconcile()
{
    const QByteArray journalFingerprint = _journal->dataFingerprint();
    // An empty fingerprint in the journal gives nothing to compare with, so it does not count as a
    // change.
    if (!journalFingerprint.isEmpty() && journalFingerprint != _discoveryPhase->_dataFingerprint) {
        qCInfo(lcEngine) << "data fingerprint changed, assume restore from backup" << journalFingerprint << _discoveryPhase->_dataFingerprint;
        restoreOldFiles(_syncItems);
    }
    if (_discoveryPhase->_anotherSyncNeeded) {
        _anotherSyncNeeded = true;
    }
    // Runs after restoreOldFiles and before aboutToPropagate, so that the listeners get the same
    // list of items as the propagator.
    applyFileFilter();

    qCInfo(lcEngine) << "#### Reconcile (aboutToPropagate) ####################################################" << _duration.duration();
    _localDiscoveryPaths.clear();
    Q_EMIT aboutToPropagate(_syncItems);
    qCInfo(lcEngine) << "#### Reconcile (aboutToPropagate OK) ####################################################" << _duration.duration();

    _progressInfo->_runStatus = ProgressInfo::Propagation;
    emitProgress();
    _progressInfo->startEstimateUpdates();

    _journal->commit(QStringLiteral("post treewalk"));
    // Has to exist before the stale rows are cleared, as deleteStaleDownloadInfos resolves the
    // temporary files through it. The clearing in turn has to come before start, which takes the
    // items away.
    createPropagator();

    deleteStaleDownloadInfos(_syncItems);
    deleteStaleUploadInfos(_syncItems);
    deleteStaleErrorBlacklistEntries(_syncItems);
    _journal->commit(QStringLiteral("post stale entry removal"));

    if (_hasChangedItems) {
        Q_EMIT started();
    }
    _propagator->start(std::move(_syncItems));
    // A move promises nothing about what stays behind in the set, hence the explicit clear.
    _syncItems.clear();
    qCInfo(lcEngine) << "#### Post-Reconcile end ####################################################" << _duration.duration();
}

// After a restore the server's files may be older than the local ones. A download over an existing
// file becomes a conflict, so that the server's version does not simply replace the local one, and
// a local removal becomes an upload of the file as new. Uploads and other instructions stay as
// they are.
void SyncEngine::restoreOldFiles(SyncFileItemSet &items)
{
    for (const auto &item : items) {
        if (item->_direction != SyncFileItem::Down) {
            continue;
        }
        if (item->instruction() == CSYNC_INSTRUCTION_SYNC) {
            qCWarning(lcEngine) << "restoreOldFiles: RESTORING" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_CONFLICT);
        } else if (item->instruction() == CSYNC_INSTRUCTION_REMOVE) {
            qCWarning(lcEngine) << "restoreOldFiles: RESTORING" << item->_file;
            item->setInstruction(CSYNC_INSTRUCTION_NEW);
            item->_direction = SyncFileItem::Up;
        }
    }
}

// Keeps the matching items and the directories above them, which a new file may need first. A
// match on a/b/c.txt keeps a/b/c.txt, a/b and a; for a, lastIndexOf gives -1, qMax makes it 0, and
// the path cut to nothing ends the loop. An invalid expression means that nothing is filtered.
void SyncEngine::applyFileFilter()
{
    const QRegularExpression &filter = syncOptions().fileRegex();
    if (!filter.isValid()) {
        return;
    }
    QSet<QString> kept;
    for (const auto &item : std::as_const(_syncItems)) {
        if (!filter.match(item->_file).hasMatch()) {
            continue;
        }
        QString path = item->_file;
        while (!path.isEmpty()) {
            kept.insert(path);
            path.truncate(qMax<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
        }
    }
    _syncItems.removeIf([&kept](const SyncFileItemPtr &item) { return !kept.contains(item->_file); });
}

void SyncEngine::createPropagator()
{
    // Released with a deferred delete: the run may end (abort) from a slot
    // that one of the propagator's own jobs is emitting into.
    _propagator = QSharedPointer<TessarynPropagator>(
        new TessarynPropagator(_account.data(), syncOptions(), _baseUrl, _localPath, _remotePath, _journal), &QObject::deleteLater);
    auto *propagator = _propagator.data();
    connect(propagator, &TessarynPropagator::itemCompleted, this, &SyncEngine::slotItemCompleted);
    connect(propagator, &TessarynPropagator::progress, this, &SyncEngine::slotProgress);
    connect(propagator, &TessarynPropagator::updateFileTotal, this, &SyncEngine::updateFileTotal);
    // Queued, so that slotPropagationFinished, which leads to the release of the propagator, does
    // not run inside the propagator's emission.
    connect(propagator, &TessarynPropagator::finished, this, &SyncEngine::slotPropagationFinished, Qt::QueuedConnection);
    connect(propagator, &TessarynPropagator::seenLockedFile, this, &SyncEngine::seenLockedFile);
    connect(propagator, &TessarynPropagator::insufficientLocalStorage, this, &SyncEngine::slotInsufficientLocalStorage);
    connect(propagator, &TessarynPropagator::insufficientRemoteStorage, this, &SyncEngine::slotInsufficientRemoteStorage);
    // Items that the propagator reports while it runs enter the progress totals in the same way as
    // discovered ones.
    connect(propagator, &TessarynPropagator::newItem, this, &SyncEngine::slotNewItem);
}

namespace {
    bool isFileTransferInstruction(SyncInstruction instruction)
    {
        // Removals and ignored items, for instance, move no file content, so they do not count as
        // transfers.
        return instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_CONFLICT || instruction == CSYNC_INSTRUCTION_SYNC
            || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE;
    }

    /**
     * The paths of the run's file transfers in that direction, of those among
     * rowPaths when given: a set of every transfer would add a hash node per
     * file of a first sync at the run's peak, where the journal's rows of
     * interrupted transfers are usually none or a few.
     */
    QSet<QString> fileTransfersOf(
        const SyncFileItemSet &items, SyncFileItem::Direction direction, const std::optional<QSet<QString>> &rowPaths)
    {
        QSet<QString> result;
        if (rowPaths && rowPaths->isEmpty()) {
            return result;
        }
        for (const auto &item : items) {
            // When rowPaths has no value its check is skipped and every fitting transfer is
            // collected, which costs memory but leaves out no path.
            if (item->_direction == direction && item->_type == ItemTypeFile && isFileTransferInstruction(item->instruction())
                && (!rowPaths || rowPaths->contains(item->_file))) {
                result.insert(item->_file);
            }
        }
        return result;
    }
}

// The journal gets the downloads of this run to compare its rows with. The rows it hands back
// belong to none of them, so their partly written temporary files are of no more use and are
// deleted here.
void SyncEngine::deleteStaleDownloadInfos(const SyncFileItemSet &items)
{
    const auto staleInfos =
        _journal->getAndDeleteStaleDownloadInfos(fileTransfersOf(items, SyncFileItem::Down, _journal->downloadInfoPaths()));
    for (const auto &info : staleInfos) {
        const QString tmpFile = _propagator->fullLocalPath(info._tmpfile);
        qCInfo(lcEngine) << "Deleting stale temporary file: " << tmpFile;
        FileSystem::remove(tmpFile);
    }
}

void SyncEngine::deleteStaleUploadInfos(const SyncFileItemSet &items)
{
    _journal->deleteStaleUploadInfos(fileTransfersOf(items, SyncFileItem::Up, _journal->uploadInfoPaths()));
}

// _hasBlacklistEntry is also set for an entry that has expired or whose file has changed, so an
// entry whose item is tried again in this run stays, and its retry count with it. Paths without an
// item in this run are not in the set to keep.
void SyncEngine::deleteStaleErrorBlacklistEntries(const SyncFileItemSet &items)
{
    QSet<QString> keep;
    for (const auto &item : items) {
        if (item->_hasBlacklistEntry) {
            keep.insert(item->_file);
        }
    }
    _journal->deleteStaleErrorBlacklistEntries(keep);
}

void SyncEngine::slotNewItem(const SyncFileItemPtr &item)
{
    _progressInfo->adjustTotalsForFile(*item);
}

void SyncEngine::slotProgress(const SyncFileItem &item, qint64 completed)
{
    _progressInfo->setProgressItem(item, completed);
    emitProgress();
}

void SyncEngine::updateFileTotal(const SyncFileItem &item, qint64 newSize)
{
    _progressInfo->updateTotalsForFile(item, newSize);
    emitProgress();
}

// The directories are noted here, item by item, while _propagator still exists and can tell where
// renamed paths lie now. The progress is up to date before itemCompleted goes out.
void SyncEngine::slotItemCompleted(const SyncFileItemPtr &item)
{
    _progressInfo->setProgressComplete(*item);
    noteDirectoriesToRefresh(*item);
    emitProgress();
    Q_EMIT itemCompleted(item);
}

// Closes the books of the propagation. Conflict records and dirty placeholders need _propagator,
// so they come before finalize releases it. With directories to refresh the method returns early,
// and the run stays open until DirectoryEtagRefresh has finished. The result passed on is that of
// the propagation; the refresh does not change it.
void SyncEngine::slotPropagationFinished(bool success)
{
    // A notification still queued when abort ended the run comes from a
    // released propagator, not from the one of a later run.
    if (!_propagator || sender() != _propagator.data()) {
        return;
    }
    if (_propagator->_anotherSyncNeeded) {
        _anotherSyncNeeded = true;
    }
    // Stored only after a successful run. After a failed one the old fingerprint stays, so the
    // next run sees the difference again and goes on restoring.
    if (success && _discoveryPhase) {
        _journal->setDataFingerprint(_discoveryPhase->_dataFingerprint);
    }
    conflictRecordMaintenance();
    updateDirtyPlaceholders();
    _journal->deleteStaleFlagsEntries();
    _journal->commit(QStringLiteral("All Finished."), false);

    // The run's own changes gave the directories above them new ETags on the
    // server: stored now, the next run without a change lists none of them.
    const QStringList directories = directoriesToRefresh();
    _directoriesToRefresh.clear();
    if (!directories.isEmpty() && _account) {
        _etagRefresh = new DirectoryEtagRefresh(_account, _baseUrl, withTrailingSlash(_remotePath), _journal, directories, this);
        connect(_etagRefresh, &DirectoryEtagRefresh::finished, this, [this, success] {
            _journal->commit(QStringLiteral("directory ETags after the run"), false);
            finishPropagation(success);
        });
        _etagRefresh->start();
        return;
    }
    finishPropagation(success);
}

void SyncEngine::finishPropagation(bool success)
{
    // An empty item takes the place of the last one, so that the final report does not carry a
    // file of the run.
    _progressInfo->_lastFinishedItem = SyncFileItem();
    _progressInfo->_runStatus = ProgressInfo::Done;
    emitProgress();
    finalize(success);
}

// Collects the directories whose ETag may have changed through this item. The flag in
// _directoriesToRefresh is true once an upward change lay below the directory. An upload of
// a/b/c.txt sets a/b and a to true, and a later download into a/b leaves them so. The root has an
// empty path and is not noted.
void SyncEngine::noteDirectoriesToRefresh(const SyncFileItem &item)
{
    const auto instruction = item.instruction();
    if (instruction == CSYNC_INSTRUCTION_NONE || instruction == CSYNC_INSTRUCTION_IGNORE) {
        return;
    }
    const bool serverChanged = item._direction == SyncFileItem::Up;
    const auto parentOf = [](const QString &path) {
        const auto slash = path.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : path.left(slash);
    };
    const auto noteWithAncestors = [this, serverChanged, &parentOf](QString directory) {
        for (; !directory.isEmpty(); directory = parentOf(directory)) {
            // A directory not yet in the container is inserted with false, and the "or" keeps a
            // true set by an earlier item.
            bool &changed = _directoriesToRefresh[directory];
            changed = changed || serverChanged;
        }
    };
    const QString destination = item.destination();
    // A directory item starts with the directory itself, a file item with its parent.
    noteWithAncestors(item.isDirectory() ? destination : parentOf(destination));
    if (!item._originalFile.isEmpty() && item._originalFile != destination) {
        // A move changed the directory it left as well: on the server, that is
        // where the source lay when it moved, below directories the server or
        // this run may have moved since the journal's row was written.
        noteWithAncestors(parentOf(item._originalFile));
        noteWithAncestors(parentOf(item._file));
        if (_propagator) {
            noteWithAncestors(parentOf(_propagator->adjustRenamedPath(item._file)));
        }
    }
}

// Narrows the noted directories to those worth a request. A path without a valid directory record
// in the journal is skipped, as there is no row that could take the ETag. One changed by an upload
// is listed in any case, one that only took downloads just when its stored ETag is empty or marked
// as invalid.
QStringList SyncEngine::directoriesToRefresh() const
{
    QStringList directories;
    for (auto it = _directoriesToRefresh.cbegin(); it != _directoriesToRefresh.cend(); ++it) {
        SyncJournalFileRecord record;
        if (!_journal->getFileRecord(it.key(), &record) || !record.isValid() || !record.isDirectory()) {
            continue;
        }
        // A directory that only took the server's changes stored the ETag it listed.
        if (it.value() || record._etag.isEmpty() || record._etag == "_invalid_") {
            directories.append(it.key());
        }
    }
    return directories;
}

void SyncEngine::updateDirtyPlaceholders()
{
    qCInfo(lcEngine) << "Updating files marked as dirty";
    const auto records = _journal->getFileRecordsWithDirtyPlaceholders();
    for (const auto &record : records) {
        // updateMetadata works on items, so the journal record is turned back into one first.
        const auto item = SyncFileItem::fromSyncJournalFileRecord(record);
        // The next run's discovery finds what this leaves behind.
        (void)_propagator->updateMetadata(*item);
    }
}

// Brings the conflict records in line with the disk in two passes: records whose file is gone are
// deleted, then conflict files seen in discovery without a record get one. The list of paths is
// read once. A path deleted in the first pass is still in it, but as its file is gone, the second
// pass would skip it anyway.
void SyncEngine::conflictRecordMaintenance()
{
    const auto conflictRecordPaths = _journal->conflictRecordPaths();
    for (const auto &path : conflictRecordPaths) {
        if (!QFileInfo::exists(_propagator->fullLocalPath(QString::fromUtf8(path)))) {
            _journal->deleteConflictRecord(path);
        }
    }

    for (const auto &path : std::as_const(_seenConflictFiles)) {
        VX_ASSERT(Utility::isConflictFile(path));
        const QByteArray bytePath = path.toUtf8();
        // A conflict file seen in discovery may have gone aside with its directory since.
        if (conflictRecordPaths.contains(bytePath) || !QFileInfo::exists(_propagator->fullLocalPath(path))) {
            continue;
        }
        ConflictRecord record;
        record._path = bytePath;
        record._initialBasePath = Utility::conflictFileBaseNameFromPattern(bytePath);
        SyncJournalFileRecord baseRecord;
        // The base file is found through the name of the conflict file. Without a valid journal
        // row for it, the record is still stored, only with _baseFileId left unset.
        if (_journal->getFileRecord(record._initialBasePath, &baseRecord) && baseRecord.isValid()) {
            record._baseFileId = baseRecord._fileId;
        }
        _journal->setConflictRecord(record);
    }
}

// Ends the run. It can be reached from a slot of the phase, the propagator or the ETag refresh, so
// none of them is deleted on the spot. The discarded pointers remember the first two, so that the
// destructor can delete them before the event loop does.
void SyncEngine::finalize(bool success)
{
    qCInfo(lcEngine) << "Sync run took" << _duration.duration();
    _duration.stop();
    if (_discoveryPhase) {
        // Whatever the phase still finds belongs to a run that is over.
        disconnectFromEngine(_discoveryPhase.get());
        _discardedPhase = _discoveryPhase.release();
        _discardedPhase->deleteLater();
    }
    // Cleared before finished, so that its receivers find the engine idle. The lines after the
    // emission still reset the propagator and the discovery paths and style, so neither the next
    // run nor its options may be set up directly from a slot of finished.
    _syncRunning = false;
    Q_EMIT finished(success);
    if (_propagator) {
        // Jobs still winding down after an abort report to no one.
        _propagator->disconnect(this);
        _discardedPropagator = _propagator.data();
        _propagator.reset();
    }
    // Set both when the run is aborted during the refresh and when the refresh itself led here
    // through its finished signal, hence the deferred delete.
    if (_etagRefresh) {
        _etagRefresh->abort();
        _etagRefresh->deleteLater();
    }
    _directoriesToRefresh.clear();
    _seenConflictFiles.clear();
    _uniqueErrors.clear();
    _localDiscoveryPaths.clear();
    _localDiscoveryStyle = LocalDiscoveryStyle::ReadFilesystem;
}

// The root job's etag signal goes straight to the engine, not through the phase, so disconnecting
// the phase alone would leave that link in place.
void SyncEngine::disconnectFromEngine(DiscoveryPhase *phase)
{
    phase->disconnect(this);
    if (phase->_currentRootJob) {
        phase->_currentRootJob->disconnect(this);
    }
}

void SyncEngine::releaseDiscardedParts()
{
    // Deleting the phase now takes its directory jobs with it, and with them
    // the queued results of their listings: none of them reaches the rules
    // freed next. Jobs of an aborted propagator would otherwise go on writing
    // to a journal that the owner frees after the engine. The owner does not
    // delete the engine from inside one of these objects' emissions.
    if (_discardedPhase) {
        _discardedPhase->_excludes = nullptr;
        delete _discardedPhase.data();
    }
    // Deleting a null pointer does nothing, so no check is needed. If a deferred delete is still
    // pending, Qt drops it together with the object.
    delete _discardedPropagator.data();
}

// Ends a run in either stage and does nothing without one, not even emit finished. The propagator
// is checked first because the phase still exists while it works; finalize then releases both.
// syncError goes out before finished, so the reason is known when the end is reported.
void SyncEngine::abort(const QString &reason)
{
    if (_propagator) {
        _propagator->abort();
    } else if (_discoveryPhase) {
        disconnectFromEngine(_discoveryPhase.get());
    } else {
        return;
    }
    qCInfo(lcEngine) << "Aborting sync, stated reason:" << reason;
    if (!_destroying) {
        Q_EMIT syncError(tr("Aborted due to %1").arg(reason));
    }
    finalize(false);
}

// Decides whether an item that failed before is held back in this run. True means that it became
// an ignored item carrying the earlier error; false leaves its instruction alone. An entry no
// longer holds once its time is over or the item differs from the one that failed, judged by
// modification time and rename target for uploads and by ETag for downloads.
bool SyncEngine::checkErrorBlacklisting(SyncFileItem &item)
{
    if (!_journal) {
        qCCritical(lcEngine) << "Journal is undefined!";
        return false;
    }
    item._hasBlacklistEntry = false;
    if (!_blacklistMayHoldItems) {
        return false;
    }
    const SyncJournalErrorBlacklistRecord entry = _journal->errorBlacklistEntry(item._file);
    if (!entry.isValid()) {
        return false;
    }
    item._hasBlacklistEntry = true;

    const qint64 now = Utility::qDateTimeToTime_t(QDateTime::currentDateTimeUtc());
    // Times are in seconds: tried at 1000 with a duration of 300, an entry still holds at 1299 and
    // has expired at 1300.
    if (now >= entry._lastTryTime + entry._ignoreDuration) {
        qCInfo(lcEngine) << "blacklist entry for" << item._file << " has expired!";
        return false;
    }

    switch (item._direction) {
    case SyncFileItem::Up:
        // A time of 0 cannot show that the file is unchanged, so the item is tried again.
        if (item._modtime == 0 || entry._lastTryModtime == 0) {
            return false;
        }
        if (item._modtime != entry._lastTryModtime) {
            qCInfo(lcEngine) << item._file << " is blacklisted, but has changed mtime!";
            return false;
        }
        if (item._renameTarget != entry._renameTarget) {
            qCInfo(lcEngine) << item._file << " is blacklisted, but rename target changed from" << entry._renameTarget;
            return false;
        }
        break;
    case SyncFileItem::Down:
        if (item._etag.isEmpty() || entry._lastTryEtag.isEmpty()) {
            qCInfo(lcEngine) << item._file << "one ETag is empty, no blacklisting";
            return false;
        }
        if (item._etag != entry._lastTryEtag) {
            qCInfo(lcEngine) << item._file << " is blacklisted, but has changed etag!";
            return false;
        }
        break;
    // There is nothing to compare without a direction, so the entry holds until its time is over.
    case SyncFileItem::None:
        break;
    }

    // Above 0 at this point, as an expired entry has already returned; the cast to quint64 further
    // down relies on that.
    const qint64 wait = entry._lastTryTime + entry._ignoreDuration - now;
    qCInfo(lcEngine) << "Item is on blacklist: " << entry._file << "retries:" << entry._retryCount << "for another" << wait << "s";
    item.setInstruction(CSYNC_INSTRUCTION_IGNORE);
    // A local soft error shows its plain text, while the other categories also tell the user how
    // long it takes until the next try.
    if (entry._errorCategory == SyncJournalErrorBlacklistRecord::LocalSoftError) {
        item._status = SyncFileItem::SoftError;
        item._errorString = entry._errorString;
    } else {
        item._status = SyncFileItem::BlacklistedError;
        item._errorString = tr("%1 (skipped due to earlier error, trying again in %2)")
                                .arg(entry._errorString, Utility::durationToDescriptiveString1(quint64(wait) * 1000));
        // The upload held back here does not reach the server in this run, so the message about
        // missing space is raised from the entry instead.
        if (entry._errorCategory == SyncJournalErrorBlacklistRecord::InsufficientRemoteStorage) {
            slotInsufficientRemoteStorage();
        }
    }
    return true;
}

// Emits each text once per run: _uniqueErrors holds those already shown, and finalize clears it.
// Ten skipped downloads with the same text thus give one message.
void SyncEngine::slotSummaryError(const QString &message)
{
    if (_uniqueErrors.contains(message)) {
        return;
    }
    _uniqueErrors.insert(message);
    Q_EMIT syncError(message);
}

void SyncEngine::slotInsufficientLocalStorage()
{
    slotSummaryError(tr("Disk space is low: Downloads that would reduce free space below %1 were skipped.")
                         .arg(Utility::octetsToString(freeSpaceLimit())));
}

// Does the same check as slotSummaryError on its own, because this message goes out with an error
// category, which that method does not pass on.
void SyncEngine::slotInsufficientRemoteStorage()
{
    const QString message = tr("There is insufficient space available on the server for some uploads.");
    if (_uniqueErrors.contains(message)) {
        return;
    }
    _uniqueErrors.insert(message);
    Q_EMIT syncError(message, ErrorCategoryPrivate::InsufficientRemoteStorage);
}

} // namespace VXS
