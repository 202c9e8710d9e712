/*
 * Keeps one local directory in step with its remote counterpart: it owns the journal, the sync
 * engine, the placeholder backend, the watcher and the run log, and merges their reports into one
 * sync result. Construction checks the path, which also opens the journal, then builds the engine
 * and starts the backend from the event loop; once the backend has started, the folder asks the
 * scheduler for a run. startSync prepares a run and queues the engine, and slotSyncFinished
 * settles state, timers and follow-ups. Changing the backend mode or wiping the folder takes these
 * pieces apart in a fixed order.
 */
#include "folder.h"

#include "folderman.h"
#include "folderwatcher.h"
#include "gui/accounts/accountstate.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/socketapi/socketapi.h"
#include "syncrunlog.h"

#include "common/asserts.h"
#include "common/filesystembase.h"
#include "common/utility.h"
#include "common/version.h"
#include "common/vfspluginmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/graphapi/space.h"
#include "libsync/graphapi/spacesmanager.h"
#include "libsync/localdiscoverytracker.h"
#include "libsync/syncengine.h"
#include "libsync/syncfilestatustracker.h"
#include "libsync/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFolder, "gui.folder", QtInfoMsg)

    // Queued connections of the dispatcher and the folder's own signals carry the folder.
    void registerFolderMetaTypes()
    {
        qRegisterMetaType<VXS::Folder *>();
        qRegisterMetaType<VXS::SyncResult>();
    }
    Q_CONSTRUCTOR_FUNCTION(registerFolderMetaTypes)

    constexpr int maxFollowUpSyncs = 3;
    constexpr int http2ParallelJobs = 20;
    constexpr int http1ParallelJobs = 6;

    /** The scheduler refuses folders that cannot sync, so this may ask at any time. */
    void askScheduler(Folder *folder, SyncScheduler::Priority priority)
    {
        if (auto *manager = FolderMan::instance()) {
            manager->scheduler()->enqueueFolder(folder, priority);
        }
    }

    // Companions of a journal in write-ahead mode: never placeholders.
    const QStringList journalCompanionSuffixes = {QStringLiteral("-wal"), QStringLiteral("-shm")};

} // namespace

// Takes the backend over from the caller and ends in one of two shapes: with an engine and a
// queued backend start, or without an engine when there is no account or the path check failed.
// The second shape is why methods below test _engine before using it.
Folder::Folder(const FolderDefinition &definition, AccountState *accountState, std::unique_ptr<Vfs> &&vfs, bool ignoreHiddenFiles, QObject *parent)
    : QObject(parent)
    , _accountState(accountState)
    , _definition(definition)
    , _journal(definition.absoluteJournalPath())
    , _runLog(std::make_unique<SyncRunLog>())
    , _vfs(vfs.release())
{
    _sinceSyncStartTimer.start();
    _sinceLastSyncTimer.start();
    setSyncState(_definition.paused() ? SyncResult::Paused : SyncResult::NotYetStarted);

    // The account is tested first because checkLocalPath has side effects: it opens the journal
    // and can set SetupError.
    if (_accountState && _accountState->account() && checkLocalPath()) {
        setUpEngine(ignoreHiddenFiles);
    }
}

Folder::~Folder()
{
    // Stopping the backend may run events; a deletion still queued for this
    // folder would then delete it a second time from inside this destructor.
    QCoreApplication::removePostedEvents(this, QEvent::DeferredDelete);
    if (_vfs) {
        _vfs->stop();
    }
    // The engine goes before the journal is closed, because it works on a raw pointer to _journal.
    _engine.reset();
    _vfs.reset();
    _localDiscoveryTracker.reset();
    _folderWatcher.reset();
    _runLog.reset();
    _journal.close();
}

// Expects checkLocalPath to have succeeded: the journal must be open and _canonicalPath set. It
// must run once per folder, as a second call would double the account and dispatcher connections;
// retrySetUp keeps to that by turning down a folder that already has an engine.
void Folder::setUpEngine(bool ignoreHiddenFiles)
{
    prepareFolder(_canonicalPath);
    // Local soft errors are worth a new try after a restart.
    _journal.wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::LocalSoftError);

    Account *account = _accountState->account();
    _engine = std::make_unique<SyncEngine>(account, webDavUrl(), _canonicalPath, _definition.targetPath(), &_journal);
    _engine->setIgnoreHiddenFiles(ignoreHiddenFiles);
    if (!_engine->loadDefaultExcludes()) {
        qCWarning(lcFolder) << "Could not read system exclude file";
    }
    connectEngine();

    _localDiscoveryTracker = std::make_unique<LocalDiscoveryTracker>();
    // The folder's own end-of-run handler is queued, so the tracker settles first.
    connect(_engine.get(), &SyncEngine::finished, _localDiscoveryTracker.get(), &LocalDiscoveryTracker::slotSyncFinished);
    connect(_engine.get(), &SyncEngine::itemCompleted, _localDiscoveryTracker.get(), &LocalDiscoveryTracker::slotItemCompleted);

    if (auto *spaces = account->spacesManager()) {
        connect(spaces, &GraphApi::SpacesManager::spaceChanged, this, [this](GraphApi::Space *changed) {
            if (changed->isKnownAs(_definition.spaceId())) {
                Q_EMIT spaceChanged();
            }
        });
    }
    if (space()) {
        Q_EMIT spaceChanged();
    }
    VX_ENFORCE(_vfs);
    // Deferred to the event loop, so the constructor has returned and the owner can connect to the
    // folder before the backend starts. By then things may have changed, so startVfs checks the
    // account and the backend again.
    QTimer::singleShot(0, this, &Folder::startVfs);
}

// The started and finished signals are queued, while itemCompleted uses the default connection,
// which is direct within one thread. The items of a run are therefore already counted in
// _syncResult when slotSyncFinished evaluates it.
void Folder::connectEngine()
{
    auto *engine = _engine.get();
    connect(_accountState, &AccountState::isConnectedChanged, this, &Folder::canSyncChanged);
    connect(engine, &SyncEngine::started, this, &Folder::slotSyncStarted, Qt::QueuedConnection);
    connect(engine, &SyncEngine::finished, this, &Folder::slotSyncFinished, Qt::QueuedConnection);
    connect(engine, &SyncEngine::transmissionProgress, this,
        [this](const ProgressInfo &progress) { Q_EMIT ProgressDispatcher::instance()->progressInfo(this, progress); });
    connect(engine, &SyncEngine::transmissionProgress, this, &Folder::progressUpdate);
    connect(engine, &SyncEngine::itemCompleted, this, &Folder::slotItemCompleted);
    if (auto *manager = FolderMan::instance()) {
        connect(engine, &SyncEngine::seenLockedFile, manager, &FolderMan::slotSyncOnceFileUnlocks);
    }
    connect(engine, &SyncEngine::aboutToPropagate, this, &Folder::slotLogPropagationStart);
    connect(engine, &SyncEngine::syncError, this, &Folder::slotSyncError);
    connect(ProgressDispatcher::instance(), &ProgressDispatcher::folderConflicts, this, &Folder::slotFolderConflicts);
    connect(engine, &SyncEngine::excluded, this, [this](const QString &path) { Q_EMIT ProgressDispatcher::instance()->excluded(this, path); });
}

void Folder::startVfs()
{
    if (!_accountState || !_accountState->account()) {
        return;
    }
    if (!_vfs) {
        // Removed before its start came due: a wiped folder has nothing left to start.
        return;
    }
    // changeVfsMode has to store the new mode in the definition before it calls this method, or
    // the check would fail.
    VX_ENFORCE(_vfs->mode() == _definition.virtualFilesMode());

    const QString refusal = Vfs::pathSupportDetail(_canonicalPath, _definition.virtualFilesMode());
    if (!refusal.isEmpty()) {
        _syncResult.appendErrorString(refusal);
        setSyncState(SyncResult::SetupError);
        return;
    }

    VfsSetupParams params(_accountState->account(), webDavUrl(), _engine.get());
    params.localRootPath = _canonicalPath;
    params.remoteRootPath = remotePathTrailingSlash();
    params.journal = &_journal;
    params.providerDisplayName = Theme::instance()->appNameGUI();
    params.providerName = Theme::instance()->appName();
    params.providerVersion = Version::version();
    // Several accounts matter to backends that register one sync root per
    // account; the account registry is not reachable from the folder yet.
    params.severalAccounts = false;

    // Connected before start(), so that a backend reporting at once is not missed. The connections
    // are made anew for each backend; changeVfsMode cuts those of the old one first.
    connect(&_engine->syncFileStatusTracker(), &SyncFileStatusTracker::fileStatusChanged, _vfs.data(), &Vfs::fileStatusChanged);
    connect(_vfs.data(), &Vfs::started, this, &Folder::onVfsStarted);
    connect(_vfs.data(), &Vfs::error, this, &Folder::onVfsError);

    // A newly started backend gets a full look at the disk: the invalidated timer makes
    // fullLocalDiscoveryDue return true for the next run.
    slotNextSyncFullLocalDiscovery();
    _vfs->start(params);
}

void Folder::onVfsStarted()
{
    // The backend reports from its own thread: a report already on its way
    // still arrives after the folder was wiped and let go of its backend.
    if (!_vfs) {
        return;
    }
    const QString journalFile = _journal.databaseFilePath();
    for (const auto &suffix : journalCompanionSuffixes) {
        _vfs->fileStatusChanged(journalFile + suffix, SyncFileStatus(SyncFileStatus::StatusExcluded));
    }
    _engine->setSyncOptions(loadSyncOptions());
    registerFolderWatcher();
    connect(_vfs.data(), &Vfs::needSync, this, &Folder::onVfsNeedSync, Qt::UniqueConnection);
    // Taken before _vfsReady changes, so that canSyncChanged is emitted only on the step from
    // unable to able.
    const bool couldSync = canSync();
    _vfsReady = true;
    if (canSync()) {
        // The shell learns of a folder only when it can sync: a folder whose backend
        // starts after the shell connected would otherwise never be announced.
        if (!couldSync) {
            Q_EMIT canSyncChanged();
        }
        askScheduler(this, SyncScheduler::Priority::Low);
    }
}

void Folder::onVfsNeedSync()
{
    if (canSync()) {
        askScheduler(this, SyncScheduler::Priority::High);
    }
}

void Folder::onVfsError(const QString &message)
{
    _syncResult.appendErrorString(message);
    const bool couldSync = canSync();
    setSyncState(SyncResult::SetupError);
    _vfsReady = false;
    if (couldSync) {
        Q_EMIT canSyncChanged();
    }
}

SyncOptions Folder::loadSyncOptions() const
{
    SyncOptions options(_vfs);
    options._moveFilesToTrash = ConfigFile().moveToTrash();
    const bool http2 = _accountState && _accountState->account() && _accountState->account()->isHttp2Supported();
    options._parallelNetworkJobs = http2 ? http2ParallelJobs : http1ParallelJobs;
    // Comes last, so that the environment has the final word over the values set above.
    options.fillFromEnvironmentVariables();
    return options;
}

void Folder::reloadSyncOptions()
{
    // A wiped folder has no backend to hand on; only its deletion follows.
    if (_engine && _vfs) {
        _engine->setSyncOptions(loadSyncOptions());
    }
}

// The gate for runs: startSync, the backend handlers and the follow-up timing ask it. A pause, a
// lost connection or a missing space is enough to turn it false, so code that changes one of these
// conditions also has to emit canSyncChanged.
bool Folder::canSync() const
{
    return _engine && _accountState && _accountState->account() && hasFolderWatcher() && _available && !_definition.paused()
        && _accountState->readyForSync() && isReady() && _accountState->account()->hasCapabilities();
}

bool Folder::isSyncRunning() const
{
    return !hasSetupError() && _engine && _engine->isSyncRunning();
}

AccountState *Folder::accountState() const
{
    return _accountState;
}

bool Folder::isConnected() const
{
    return _accountState && _accountState->isConnected();
}

QString Folder::remotePathTrailingSlash() const
{
    QString path = remotePath();
    if (!path.endsWith(QLatin1Char('/'))) {
        path.append(QLatin1Char('/'));
    }
    return path;
}

// Null when the account, its spaces manager or the space itself is missing; webDavUrl and
// displayName then fall back to the stored definition. The space is looked up on each call and no
// pointer to it is kept.
GraphApi::Space *Folder::space() const
{
    if (!_accountState || !_accountState->account() || !_accountState->account()->spacesManager()) {
        return nullptr;
    }
    return _accountState->account()->spacesManager()->space(_definition.spaceId());
}

QUrl Folder::webDavUrl() const
{
    if (const auto *s = space()) {
        return s->webDavUrl();
    }
    return _definition.webDavUrl();
}

QUrl Folder::remoteUrl() const
{
    return Utility::concatUrlPath(webDavUrl(), remotePath(), QUrlQuery());
}

QString Folder::displayName() const
{
    if (const auto *s = space()) {
        return s->displayName();
    }
    return _definition.displayName();
}

Vfs &Folder::vfs() const
{
    VX_ENFORCE(_vfs);
    return *_vfs;
}

bool Folder::hasContentOnDisk(const QString &filePath) const
{
    return _vfs && !_vfs->isDehydratedPlaceholder(filePath);
}

// Counts back from the present: if the last run ended 90 seconds ago, elapsed() is 90000 and that
// many milliseconds are subtracted. The timer is also started in the constructor, so before a
// first run this gives the time the folder object was created.
QDateTime Folder::lastSyncTime() const
{
    return QDateTime::currentDateTime().addMSecs(-_sinceLastSyncTimer.elapsed());
}

void Folder::setSyncState(SyncResult::Status state)
{
    if (_syncResult.status() != state) {
        _syncResult.setStatus(state);
        Q_EMIT syncStateChange();
    }
}

// Ignored under a set-up error, whose state would otherwise be overwritten with Paused or
// NotYetStarted. The definition changes before the signals go out, so listeners that ask canSync
// get the new answer.
void Folder::setSyncPaused(bool paused)
{
    if (hasSetupError() || paused == _definition.paused()) {
        return;
    }
    _definition.setPaused(paused);
    Q_EMIT syncPausedChanged(this, paused);
    setSyncState(paused ? SyncResult::Paused : SyncResult::NotYetStarted);
    Q_EMIT canSyncChanged();
}

void Folder::setAvailable(bool available)
{
    // Available only while the space is known, unavailable only while it is not.
    if (available != (space() != nullptr)) {
        return;
    }
    // Stored even under a set-up error, so that retrySetUp can show it later through
    // showAvailability.
    _available = available;
    if (hasSetupError()) {
        // "Sync pending" would hide why nothing syncs; a set-up that succeeds later takes the availability up.
        Q_EMIT canSyncChanged();
        return;
    }
    showAvailability();
    Q_EMIT syncStateChange();
    Q_EMIT canSyncChanged();
}

// Writes the result without emitting, which lets setAvailable and retrySetUp send syncStateChange
// once, when status and text are both in place.
void Folder::showAvailability()
{
    _syncResult.reset();
    if (_available) {
        _syncResult.setStatus(SyncResult::NotYetStarted);
    } else {
        _syncResult.setStatus(SyncResult::Unavailable);
        _syncResult.appendErrorString(tr("The folder has been disabled or removed from the server"));
    }
}

bool Folder::retrySetUp(bool ignoreHiddenFiles)
{
    // A folder with an engine failed in its backend, which reports its own recovery.
    if (!hasSetupError() || _engine || !_accountState || !_accountState->account()) {
        return false;
    }
    const QStringList errorsBefore = _syncResult.errorStrings();
    // The failure found now replaces the one before; the state stays what it is meanwhile.
    _syncResult.reset();
    // Set directly and not through setSyncState, so nothing is announced yet. A failing
    // checkLocalPath then finds SetupError already in place and stays silent too, which leaves the
    // comparison of error texts below to decide whether listeners hear of it.
    _syncResult.setStatus(SyncResult::SetupError);
    if (!checkLocalPath()) {
        if (_syncResult.errorStrings() != errorsBefore) {
            Q_EMIT syncStateChange();
        }
        return false;
    }
    qCInfo(lcFolder) << "Set-up of" << _definition.localPath() << "succeeded on a new try";
    if (_available && _definition.paused()) {
        _syncResult.setStatus(SyncResult::Paused);
    } else {
        showAvailability();
    }
    setUpEngine(ignoreHiddenFiles);
    Q_EMIT syncStateChange();
    Q_EMIT canSyncChanged();
    return true;
}

int Folder::slotWipeErrorBlacklist()
{
    return _journal.wipeErrorBlacklist();
}

void Folder::slotNextSyncFullLocalDiscovery()
{
    _sinceFullDiscoveryTimer.invalidate();
}

bool Folder::reloadExcludes()
{
    return _engine && _engine->reloadExcludes();
}

std::optional<std::chrono::milliseconds> Folder::sinceFullLocalDiscovery() const
{
    if (!_sinceFullDiscoveryTimer.isValid()) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(_sinceFullDiscoveryTimer.elapsed());
}

// With an interval of 3600000 ms and a full run ten minutes ago (600000 ms) this is false; after
// an hour it turns true. With a negative interval only an unreliable watcher or an invalidated
// timer asks for a full run.
bool Folder::fullLocalDiscoveryDue() const
{
    if (!hasReliableWatcher() || !_sinceFullDiscoveryTimer.isValid()) {
        return true;
    }
    // A negative interval never forces a periodic full run.
    const auto interval = ConfigFile().fullLocalDiscoveryInterval();
    return interval.count() >= 0 && _sinceFullDiscoveryTimer.hasExpired(interval.count());
}

void Folder::startSync()
{
    if (!isReady() || !hasFolderWatcher()) {
        qCWarning(lcFolder) << "Folder sync attempted before ready and/or without valid folder watcher";
        return;
    }
    if (isSyncRunning()) {
        VX_ENSURE(!isSyncRunning());
        qCCritical(lcFolder) << "ERROR sync is still running and new sync requested.";
        return;
    }
    if (!canSync()) {
        VX_ENSURE(canSync());
        qCCritical(lcFolder) << "ERROR folder is currently not sync able.";
        return;
    }
    _sinceSyncStartTimer.start();
    // The errors of the previous run go now, because stateAfterRun would take a leftover error
    // text for a failure of this run.
    _syncResult.reset();
    setSyncState(SyncResult::SyncPrepare);
    qCInfo(lcFolder) << "*** Start syncing " << remoteUrl().toString() << "client version"
                     << Theme::instance()->aboutVersions(Theme::OneLiner);
    _runLog->start(path());

    // The engine has not started, so it will send no finished signal; slotSyncFinished is queued
    // by hand to close the run. The error recorded just before makes stateAfterRun return Error,
    // which also counts towards the retry limit.
    if (!reloadExcludes()) {
        slotSyncError(tr("Could not read system exclude file"));
        QMetaObject::invokeMethod(this, "slotSyncFinished", Qt::QueuedConnection, Q_ARG(bool, false));
        return;
    }
    // Changes of the watcher's current period go into this run, not the next.
    slotWatchedPathsChanged(_folderWatcher->popChangeSet(), ChangeReason::Other);

    if (fullLocalDiscoveryDue()) {
        qCInfo(lcFolder) << "Forbidding local discovery to read from the database";
        _engine->setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadFilesystem);
        _localDiscoveryTracker->startSyncFullDiscovery();
    } else {
        qCInfo(lcFolder) << "Allowing local discovery to read from the database";
        _engine->setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, _localDiscoveryTracker->localDiscoveryPaths());
        _localDiscoveryTracker->startSyncPartialDiscovery();
    }

    // Queued, so that directly connected listeners of syncStarted run first. The state stays
    // SyncPrepare until the engine's started signal reaches slotSyncStarted.
    QMetaObject::invokeMethod(_engine.get(), &SyncEngine::startSync, Qt::QueuedConnection);
    Q_EMIT syncStarted();
}

void Folder::slotSyncStarted()
{
    qCInfo(lcFolder) << "#### Propagation start ####################################################";
    setSyncState(SyncResult::SyncRunning);
}

void Folder::slotSyncError(const QString &message, ErrorCategoryPrivate::ErrorCategory category)
{
    _syncResult.appendErrorString(message);
    Q_EMIT ProgressDispatcher::instance()->syncError(this, message, category);
}

void Folder::slotItemCompleted(const SyncFileItemPtr &item)
{
    // An item that succeeded with nothing but metadata to update is left out of the result, the
    // run log and the dispatcher; a failed item with the same instruction still goes through.
    const bool unchanged = item->_status == SyncFileItem::Success
        && (item->instruction() & (CSYNC_INSTRUCTION_NONE | CSYNC_INSTRUCTION_UPDATE_METADATA));
    if (unchanged) {
        return;
    }
    _syncResult.processCompletedItem(item);
    _runLog->logItem(*item);
    Q_EMIT ProgressDispatcher::instance()->itemCompleted(this, item);
}

void Folder::slotLogPropagationStart()
{
    _runLog->logLap(QStringLiteral("Propagation starts"));
}

void Folder::slotFolderConflicts(Folder *folder, const QStringList &conflictPaths)
{
    if (folder != this) {
        return;
    }
    // Raises the old conflicts until the total matches the list, and never lowers them: with 5
    // paths listed, 2 new and 1 old, the sum of 3 is below 5, so the old count becomes 5 - 2 = 3.
    const int listed = static_cast<int>(conflictPaths.size());
    if (_syncResult.numNewConflictItems() + _syncResult.numOldConflictItems() < listed) {
        _syncResult.setNumOldConflictItems(listed - _syncResult.numNewConflictItems());
    }
}

// The order sets the precedence: an error text outweighs files left unsynced, and both outweigh a
// pause, so a paused folder whose run failed shows Error.
SyncResult::Status Folder::stateAfterRun() const
{
    if (!_syncResult.errorStrings().isEmpty()) {
        return SyncResult::Error;
    }
    if (_syncResult.foundFilesNotSynced()) {
        return SyncResult::Problem;
    }
    return _definition.paused() ? SyncResult::Paused : SyncResult::Success;
}

// Returns whether the failure deserves another try. Failures 1 to 3 in a row return true and the
// fourth returns false; Success or Problem sets the count back to 0. A run ending in Paused counts
// as failed here, though canSync keeps its follow-up away while the pause lasts.
bool Folder::countFailure(SyncResult::Status state)
{
    if (state == SyncResult::Error || state == SyncResult::Paused) {
        ++_consecutiveFailedSyncs;
        qCInfo(lcFolder) << "the last" << _consecutiveFailedSyncs << "syncs failed";
        return _consecutiveFailedSyncs <= maxFollowUpSyncs;
    }
    _consecutiveFailedSyncs = 0;
    return false;
}

// Applies the same limit of three to runs whose engine asks for a successor; a run that asks for
// none resets the count.
bool Folder::countFollowUpWish()
{
    if (!_engine->isAnotherSyncNeeded()) {
        _consecutiveFollowUpSyncs = 0;
        return false;
    }
    ++_consecutiveFollowUpSyncs;
    qCInfo(lcFolder) << "another sync was requested by the finished sync, this has"
                     << "happened" << _consecutiveFollowUpSyncs << "times";
    return _consecutiveFollowUpSyncs <= maxFollowUpSyncs;
}

void Folder::emitSyncFinishedSoon()
{
    // Listeners run after the state, the timers and the follow-up decision are in place.
    QTimer::singleShot(0, this, [this] { Q_EMIT syncFinished(_syncResult); });
}

void Folder::slotSyncFinished(bool success)
{
    if (!isReady()) {
        // The backend failed during the run: the state stays SetupError, yet the
        // run still ends once for whoever waits for it.
        qCWarning(lcFolder) << "Folder not ready after sync finished";
        emitSyncFinishedSoon();
        return;
    }
    qCInfo(lcFolder) << "Client version" << Theme::instance()->aboutVersions(Theme::OneLiner);

    if (!_syncResult.errorStrings().isEmpty()) {
        qCWarning(lcFolder) << "SyncEngine finished with ERROR";
    } else {
        qCInfo(lcFolder) << "SyncEngine finished without problem.";
    }
    _runLog->finish();
    showSyncResultPopup();
    const SyncResult::Status state = stateAfterRun();

    bool followUp = countFailure(state);
    if (success && state == SyncResult::Success) {
        _journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {});
    }
    // The full-discovery period starts only after a full scan that got through. A failed one
    // leaves the timer untouched, so if it was invalid, the next run scans everything again.
    if (success && (state == SyncResult::Success || state == SyncResult::Problem)
        && _engine->lastLocalDiscoveryStyle() == LocalDiscoveryStyle::ReadFilesystem) {
        _sinceFullDiscoveryTimer.start();
    }
    setSyncState(state);
    emitSyncFinishedSoon();

    _lastSyncDuration = std::chrono::milliseconds(_sinceSyncStartTimer.elapsed());
    _sinceLastSyncTimer.start();

    // countFollowUpWish stands first so that it always runs: with the operands swapped, a true
    // followUp would skip it and its counter would not be updated.
    followUp = countFollowUpWish() || followUp;
    if (followUp && canSync()) {
        // The delay lets files that were too young for upload in this run reach the minimum age.
        // The timer is bound to the folder and is dropped with it.
        QTimer::singleShot(SyncEngine::minimumFileAgeForUpload, this, [this] { askScheduler(this, SyncScheduler::Priority::Low); });
    }
}

void Folder::slotTerminateSync(const QString &reason)
{
    if (!isReady()) {
        return;
    }
    qCInfo(lcFolder) << "folder " << path() << " Terminating!";
    if (_engine && _engine->isSyncRunning()) {
        _engine->abort(reason);
        // slotSyncFinished is queued, so even if abort ends the run at once, the final state is
        // set after this one and not overwritten by it.
        setSyncState(SyncResult::SyncAbortRequested);
    }
}

// Local path checks.

bool Folder::checkLocalPath()
{
    const QFileInfo info(_definition.localPath());
    // canonicalFilePath resolves symlinks and is empty for a path that does not exist. The stored
    // path then takes its place, so that _canonicalPath is not left empty.
    _canonicalPath = info.canonicalFilePath();
    if (_canonicalPath.isEmpty()) {
        qCWarning(lcFolder) << "Broken symlink:" << _definition.localPath();
        _canonicalPath = _definition.localPath();
    } else if (!_canonicalPath.endsWith(QLatin1Char('/'))) {
        _canonicalPath.append(QLatin1Char('/'));
    }

    const auto problem = localPathProblem();
    if (!problem) {
        return true;
    }
    qCWarning(lcFolder) << *problem;
    _syncResult.appendErrorString(*problem);
    setSyncState(SyncResult::SetupError);
    return false;
}

// Returns the text for the user, or nullopt when the folder is usable. Passing has a side effect:
// the journal is left open, which setUpEngine relies on. Opening it comes last, so that no
// database is created in a folder already refused for its path length.
std::optional<QString> Folder::localPathProblem()
{
    const QString localPath = _definition.localPath();
    // The stored path ends in "/", which no plain file answers to: the file would pass for missing.
    QString checkedPath = localPath;
    while (checkedPath.size() > 1 && checkedPath.endsWith(QLatin1Char('/'))) {
        checkedPath.chop(1);
    }
    const QFileInfo info(checkedPath);
    if (info.isDir() && info.isReadable() && info.isWritable()) {
        const auto length = checkPathLength(_canonicalPath);
        if (!length) {
            return length.error();
        }
        qCDebug(lcFolder) << "Checked local path ok";
        if (!_journal.open()) {
            return tr("%1 failed to open the database.").arg(localPath);
        }
        return std::nullopt;
    }
    // The first failing test names the cause. Past the next three tests the folder exists, is a
    // directory and is readable, so only the write permission remains.
    if (!FileSystem::fileExists(checkedPath, info)) {
        return tr("Local folder %1 does not exist.").arg(localPath);
    }
    if (!info.isDir()) {
        return tr("%1 should be a folder but is not.").arg(localPath);
    }
    if (!info.isReadable()) {
        return tr("%1 is not readable.").arg(localPath);
    }
    return tr("%1 is not writable.").arg(localPath);
}

Result<void, QString> Folder::checkPathLength(const QString &path)
{
    if (path.size() <= maxPathLength || FileSystem::longPathsEnabledOnWindows()) {
        return {};
    }
    return tr("The path '%1' is too long. Please enable long paths in the Windows settings or choose a different folder.").arg(path);
}

QString Folder::iconMarkerPath(const QString &path)
{
    return QStringLiteral("%1/Desktop.ini").arg(path);
}

// The update key defaults to true, so a first call writes both the icon and the key. Setting the
// key to false in the file keeps later calls from replacing the icon.
void Folder::writeIconMarker(const QString &path)
{
    const QString markerFile = iconMarkerPath(path);
    const QString updateKey = QStringLiteral("%1/UpdateIcon").arg(Theme::instance()->appName());
    QSettings marker(markerFile, QSettings::IniFormat);
    if (marker.value(updateKey, true).toBool()) {
        qCInfo(lcFolder) << "Creating" << marker.fileName() << "to set a folder icon in Explorer.";
        marker.setValue(QStringLiteral(".ShellClassInfo/IconResource"), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        marker.setValue(updateKey, true);
    } else {
        qCInfo(lcFolder) << "Skip icon update for" << marker.fileName() << "," << updateKey << "is disabled";
    }
    marker.sync();
}

QString Folder::cleanPath() const
{
    QString cleaned = QDir::cleanPath(_canonicalPath);
    // QDir::cleanPath strips a closing slash except at a root: "C:/" keeps its slash, has length 3
    // and becomes "C:" here.
    if (cleaned.size() == 3 && cleaned.endsWith(QLatin1String(":/"))) {
        cleaned.chop(1);
    }
    return cleaned;
}

QString Folder::shortGuiLocalPath() const
{
    QString shown = _definition.localPath();
    // The closing slash keeps "/home/user2/x" from matching a home of "/home/user";
    // "/home/user/Docs/" is shown as "Docs".
    const QString home = QDir::homePath() + QLatin1Char('/');
    if (shown.startsWith(home)) {
        shown.remove(0, home.size());
    }
    if (shown.size() > 1 && shown.endsWith(QLatin1Char('/'))) {
        shown.chop(1);
    }
    return QDir::toNativeSeparators(shown);
}

// The order matters: the download records are read while the journal is open, and the database
// files are removed after it is closed, since Windows normally refuses to delete a file in use.
// Under a set-up error nothing is touched.
void Folder::wipeForRemoval()
{
    if (hasSetupError()) {
        return;
    }
    _vfsReady = false;
    _folderWatcher.reset();
    slotDiscardDownloadProgress();
    if (auto *manager = FolderMan::instance()) {
        manager->socketApi()->slotUnregisterPath(this);
    }
    _journal.close();
    const QString databasePath = _journal.databaseFilePath();
    if (!QFileInfo::exists(databasePath)) {
        qCWarning(lcFolder) << "statedb is empty, can not remove.";
    } else if (QFile::remove(databasePath)) {
        qCInfo(lcFolder) << "wipe: Removed csync StateDB " << databasePath;
    } else {
        qCCritical(lcFolder) << "Failed to remove existing csync StateDB " << databasePath;
    }
    for (const auto *suffix : {".ctmp", "-shm", "-wal", "-journal"}) {
        QFile::remove(databasePath + QLatin1String(suffix));
    }
    // The destructor skips a released backend: a wiped folder is deleted next.
    if (_vfs) {
        _vfs->stop();
        _vfs->unregisterFolder();
        // The engine's options may keep the backend alive until the folder is
        // gone: a late signal of it must not reach a folder without backend.
        disconnect(_vfs.data(), nullptr, this, nullptr);
    }
    _vfs.reset();
}

void Folder::slotDiscardDownloadProgress()
{
    const auto stale = _journal.getAndDeleteStaleDownloadInfos({});
    for (const auto &info : stale) {
        const QString tmpFile = QDir(_definition.localPath()).filePath(info._tmpfile);
        qCInfo(lcFolder) << "Deleting temporary file: " << tmpFile;
        FileSystem::remove(tmpFile);
    }
}

// Enabling a folder whose mode is Off picks the best available mode; a folder that already has
// another mode keeps it, so enabling twice changes nothing.
void Folder::setVirtualFilesEnabled(bool enabled)
{
    Vfs::Mode newMode = Vfs::Off;
    if (enabled) {
        newMode = _definition.virtualFilesMode();
        if (newMode == Vfs::Off) {
            newMode = VfsPluginManager::instance().bestAvailableVfsMode();
        }
    }
    if (newMode == _definition.virtualFilesMode()) {
        return;
    }
    if (isSyncRunning()) {
        // Connected before the abort, so the end of the run cannot be missed, and single-shot, so
        // later runs do not trigger it again. changeVfsMode compares the modes once more, since
        // the folder may have been switched or wiped in the meantime.
        connect(this, &Folder::syncFinished, this, [this, newMode] { changeVfsMode(newMode); }, Qt::SingleShotConnection);
        slotTerminateSync(tr("Switching VFS mode on folder '%1'").arg(displayName()));
    } else {
        changeVfsMode(newMode);
    }
}

void Folder::changeVfsMode(Vfs::Mode newMode)
{
    if (newMode == _definition.virtualFilesMode() || !_vfs) {
        return;
    }
    // Asked for before anything is torn down: without a backend for the new
    // mode the folder keeps its backend, its mode and its paused state.
    std::unique_ptr<Vfs> newVfs = VfsPluginManager::instance().createVfsFromPlugin(newMode);
    if (!newVfs) {
        qCWarning(lcFolder) << "Could not load plugin for mode" << newMode << "; folder" << _definition.localPath() << "keeps its mode";
        return;
    }
    // A pause makes canSync false while the backend is exchanged. The earlier value is remembered,
    // so that the exchange does not resume a folder that was already paused.
    const bool wasPaused = _definition.paused();
    if (!wasPaused) {
        setSyncPaused(true);
    }
    bool ok = false;
    const QSet<QString> oldBlockList = _journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok);
    if (!ok) {
        qCWarning(lcFolder) << "Unable to retrieve previous selective sync blacklist for folder: " << _definition.localPath();
        return;
    }
    _journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {});
    _vfs->wipeDehydratedVirtualFiles();
    _vfsReady = false;
    _vfs->stop();
    _vfs->unregisterFolder();
    disconnect(_vfs.data(), nullptr, this, nullptr);
    if (_engine) {
        // The tracker belongs to the engine, which outlives the exchange. Without this the old
        // backend, if something still holds it, would go on receiving file states.
        disconnect(&_engine->syncFileStatusTracker(), nullptr, _vfs.data(), nullptr);
    }
    _vfs.reset(newVfs.release());
    _definition.setVirtualFilesMode(newMode);
    if (newMode != Vfs::Off) {
        // Connected ahead of the onVfsStarted connection that startVfs makes. Qt calls slots in
        // the order of their connection, so the old block list is scheduled for remote discovery
        // before onVfsStarted asks for a run.
        connect(_vfs.data(), &Vfs::started, this, [this, oldBlockList] {
            for (const auto &path : oldBlockList) {
                _journal.schedulePathForRemoteDiscovery(path);
            }
            // A deselected folder was removed locally, so its pin can only be
            // set once the next run has brought it back as a placeholder.
            const QStringList missing = pinOnlineOnlyWherePresent(oldBlockList.values());
            if (!missing.isEmpty()) {
                // Used for comparison only and never dereferenced: if the backend was exchanged
                // again before that run ended, the pins meant for it are dropped.
                const Vfs *pinningVfs = _vfs.data();
                connect(this, &Folder::syncFinished, this, [this, missing, pinningVfs] {
                    if (_vfs.data() == pinningVfs) {
                        pinOnlineOnlyWherePresent(missing);
                    }
                }, Qt::SingleShotConnection);
            }
        });
    }
    if (!wasPaused) {
        setSyncPaused(false);
    }
    startVfs();
    Q_EMIT vfsModeChanged(this, newMode);
}

// Pins the entries found on disk and returns the rest, so that a caller can try again with just
// those. Paths are relative to _canonicalPath, whose closing slash makes the plain concatenation
// work. _vfs is used without a test, so a backend must be present.
QStringList Folder::pinOnlineOnlyWherePresent(const QStringList &paths)
{
    QStringList missing;
    for (const auto &path : paths) {
        if (QFileInfo::exists(_canonicalPath + path)) {
            _vfs->setPinState(path, PinState::OnlineOnly);
        } else {
            missing.append(path);
        }
    }
    return missing;
}

} // namespace VXS
