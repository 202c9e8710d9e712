// The propagator: it builds the job tree for a run's items, schedules its jobs
// within the limits of parallel requests, and aborts them.

#include "tessarynpropagator.h"

#include "account.h"
#include "discoveryphase.h"
#include "filesystem.h"
#include "propagatedownload.h"
#include "uploadpermissionsfetcher.h"

#include "common/syncjournaldb.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace VXS {

Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)

namespace {

    // An asynchronous abort gets this long before the rest is stopped at once.
    constexpr auto abortTimeoutDuration = 5000ms;

    // A commit per transfer costs as much as a small download's own journal
    // work; this many records, or this much time, share one.
    constexpr int transferRecordsPerCommit = 100;
    constexpr qint64 transferRecordCommitIntervalMs = 1000;

    // Download rows written ahead and committed together; a run that ends early
    // removes the ones it did not use.
    constexpr int downloadRowsPerCommit = 100;

    /** A download that fetches the whole file into a new temporary file, the kind whose row can be written ahead. */
    bool isPlainDownload(const SyncFileItem &item)
    {
        const auto instruction = item.instruction();
        return item._direction == SyncFileItem::Down && item._type == ItemTypeFile
            && (instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_SYNC);
    }

} // namespace

TessarynPropagator::TessarynPropagator(Account *account, const SyncOptions &options, const QUrl &webDavUrl, const QString &localDir,
    const QString &remoteFolder, SyncJournalDb *journal)
    : _journal(journal)
    , _account(account)
    , _syncOptions(options)
    , _localDir(localDir.endsWith(QLatin1Char('/')) ? localDir : localDir + QLatin1Char('/'))
    , _remoteFolder(remoteFolder.endsWith(QLatin1Char('/')) ? remoteFolder : remoteFolder + QLatin1Char('/'))
    , _webDavUrl(webDavUrl)
{
    qRegisterMetaType<PropagatorJob::AbortType>("PropagatorJob::AbortType");
    _uploadPermissions = new UploadPermissionsFetcher(this);
}

TessarynPropagator::~TessarynPropagator()
{
    // Jobs take themselves out of _activeJobList as they go, so they must go
    // while the list still exists.
    while (auto *job = findChild<PropagatorJob *>(QString(), Qt::FindDirectChildrenOnly)) {
        delete job;
    }
}

Account *TessarynPropagator::account() const
{
    return _account.data();
}

int TessarynPropagator::hardMaximumActiveJob() const
{
    const int p = _syncOptions._parallelNetworkJobs;
    return p == 0 ? 1 : p;
}

int TessarynPropagator::maximumActiveTransferJob() const
{
    const int p = _syncOptions._parallelNetworkJobs;
    return p == 0 ? 1 : std::min(3, (p + 1) / 2);
}

QString TessarynPropagator::adjustRenamedPath(const QString &path) const
{
    return VXS::adjustRenamedPath(_renamedDirectories, path);
}

QString TessarynPropagator::recordPath(const QString &originalPath) const
{
    return VXS::adjustRenamedPath(_movedRecordDirectories, originalPath);
}

bool TessarynPropagator::moveRecordsBelow(const SyncFileItem &directory)
{
    // A directory that only followed its parent's move finds its records in place already.
    const QString from = recordPath(directory._originalFile);
    if (from != directory._renameTarget && !_journal->moveFileRecordsBelow(from, directory._renameTarget)) {
        return false;
    }
    _movedRecordDirectories.insert(directory._originalFile, directory._renameTarget);
    return true;
}

namespace {

    /** Whether the item's job renames it on the local side: a move made on the server. */
    bool isLocalRename(const SyncFileItem &item)
    {
        return item.instruction() == CSYNC_INSTRUCTION_RENAME && item._direction != SyncFileItem::Up;
    }

    QString parentPathOf(const QString &path)
    {
        return path.left(qMax<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
    }

} // namespace

void TessarynPropagator::countMoveOut(const SyncFileItem &item, int change)
{
    // The directories above both places see the move's outcome before they
    // end: their content includes the destination.
    const QString destination = item.destination();
    for (QString directory = parentPathOf(item._originalFile); !directory.isEmpty() && !FileSystem::isChildPathOf(destination, directory);
         directory = parentPathOf(directory)) {
        const int count = _movesOutPending.value(directory) + change;
        if (count > 0) {
            _movesOutPending.insert(directory, count);
        } else {
            _movesOutPending.remove(directory);
        }
    }
}

bool TessarynPropagator::putsRecordedDirectoryAside(const SyncFileItem &item) const
{
    // Only a directory the journal holds can have rows below that moved elsewhere.
    SyncJournalFileRecord record;
    return !item.isDirectory() && _journal->getFileRecord(item._originalFile, &record) && record.isValid() && record.isDirectory();
}

bool TessarynPropagator::hasMovesOutPending(const SyncFileItem &directory) const
{
    return _movesOutPending.contains(directory._originalFile);
}

void TessarynPropagator::moveOutDone(const SyncFileItem &item)
{
    countMoveOut(item, -1);
}

void TessarynPropagator::commitTransferRecord(const QString &context)
{
    if (_uncommittedTransfers++ == 0) {
        _oldestUncommittedTransfer.start();
    }
    if (_uncommittedTransfers < transferRecordsPerCommit && _oldestUncommittedTransfer.elapsed() < transferRecordCommitIntervalMs) {
        return;
    }
    _journal->commit(context);
    _uncommittedTransfers = 0;
}

void TessarynPropagator::reserveDownloadRows(const SyncFileItemPtr &item, const QList<SyncFileItemPtr> &queued)
{
    if (!isPlainDownload(*item) || _reservedDownloadRows.contains(item->_file) || _abortRequested) {
        return;
    }
    const auto reserve = [this](const SyncFileItem &download) {
        if (_reservedDownloadRows.contains(download._file) || _journal->getDownloadInfo(download._file)._valid) {
            // A row from an earlier run: the job resumes from it or removes its file.
            return false;
        }
        SyncJournalDb::DownloadInfo row;
        row._tmpfile = createDownloadTmpFileName(download._file);
        row._etag = download._etag;
        row._errorCount = 0;
        row._valid = true;
        _journal->setDownloadInfo(download._file, row);
        _reservedDownloadRows.insert(download._file, row._tmpfile);
        return true;
    };
    if (!reserve(*item)) {
        return;
    }
    // Only a look at the next few tasks: a directory of many other tasks costs no more per download.
    const auto end = queued.cbegin() + std::min<qsizetype>(queued.size(), downloadRowsPerCommit);
    for (auto it = queued.cbegin(); it != end && _reservedDownloadRows.size() < downloadRowsPerCommit; ++it) {
        if (isPlainDownload(**it)) {
            reserve(**it);
        }
    }
    // The transfer records waiting in the transaction go along.
    _journal->commit(QStringLiteral("download rows reserved"));
    _uncommittedTransfers = 0;
}

QString TessarynPropagator::takeReservedDownloadRow(const QString &file)
{
    return _reservedDownloadRows.take(file);
}

void TessarynPropagator::releaseUnusedDownloadRows()
{
    for (auto it = _reservedDownloadRows.cbegin(); it != _reservedDownloadRows.cend(); ++it) {
        _journal->setDownloadInfo(it.key(), SyncJournalDb::DownloadInfo());
    }
    _reservedDownloadRows.clear();
}

void TessarynPropagator::reportProgress(const SyncFileItem &item, qint64 bytes)
{
    Q_EMIT progress(item, bytes);
}

void TessarynPropagator::reportFileTotal(const SyncFileItem &item, qint64 newSize)
{
    Q_EMIT updateFileTotal(item, newSize);
}

void TessarynPropagator::start(SyncFileItemSet &&items)
{
    delete _rootJob.data();
    _rootJob = new PropagateRootDirectory(this);
    buildJobTree(items);
    connect(_rootJob, &PropagatorJob::finished, this, &TessarynPropagator::emitFinished);
    _jobScheduled = false;
    scheduleNextJob();
}

void TessarynPropagator::buildJobTree(SyncFileItemSet &items)
{
    QList<QPair<QString, PropagateDirectory *>> directories {{QString(), _rootJob.data()}};
    PropagatorJob *removedJob = nullptr;
    QString conflictDirectory;
    // A job deferred to the end of the run: the metadata of the directories
    // above, written before it runs, would claim a state it has not reached yet,
    // and a run that ends before it would trust them.
    // A directory made or moved in this run still gets its record, without the ETag.
    const auto holdBackParentMetadata = [&directories, this] {
        for (const auto &entry : directories) {
            if (entry.second->item()->instruction() == CSYNC_INSTRUCTION_UPDATE_METADATA) {
                entry.second->item()->setInstruction(CSYNC_INSTRUCTION_NONE);
                _anotherSyncNeeded = true;
            } else {
                entry.second->waitForDeferredContent();
            }
        }
    };

    // Each item leaves the run's set as it goes to its directory's tasks, so
    // that the run's items are never held twice at its peak.
    while (!items.empty()) {
        const SyncFileItemPtr item = items.takeFirst();
        const auto instruction = item->instruction();
        if (removedJob && FileSystem::isChildPathOf(item->_file, removedJob->path())) {
            auto *removedDirectory = qobject_cast<PropagateDirectory *>(removedJob);
            if (instruction == CSYNC_INSTRUCTION_REMOVE
                || (item->isDirectory() && (instruction == CSYNC_INSTRUCTION_NEW || instruction == CSYNC_INSTRUCTION_TYPE_CHANGE))) {
                if (removedDirectory) {
                    removedDirectory->increaseAffectedCount();
                }
                continue;
            }
            if (instruction == CSYNC_INSTRUCTION_NONE || instruction == CSYNC_INSTRUCTION_IGNORE) {
                continue;
            }
            if (instruction != CSYNC_INSTRUCTION_RENAME) {
                qCWarning(lcPropagator) << "WARNING:  Job within a removed directory?  This should not happen!" << item->_file << instruction;
            }
        }

        if (!conflictDirectory.isEmpty()) {
            if (FileSystem::isChildPathOf(item->destination(), conflictDirectory)) {
                qCInfo(lcPropagator) << "Skipping job inside CONFLICT directory" << item->_file << instruction;
                item->setInstruction(CSYNC_INSTRUCTION_NONE);
                continue;
            }
            conflictDirectory.clear();
        }

        while (directories.size() > 1 && !FileSystem::isChildPathOf(item->destination(), directories.last().first)) {
            // The items come in order: nothing later goes into a directory the walk has left.
            directories.takeLast().second->squeezeTasks();
        }
        PropagateDirectory *parent = directories.last().second;

        if (isLocalRename(*item)) {
            countMoveOut(*item, 1);
        }
        if (item->isDirectory()) {
            auto *directory = new PropagateDirectory(this, item);
            if (instruction == CSYNC_INSTRUCTION_TYPE_CHANGE && item->_direction == SyncFileItem::Up) {
                // The server still has a file here: its former content must not be propagated in this run.
                for (const auto &other : items) {
                    if (other != item && FileSystem::isChildPathOf(other->destination(), item->destination())) {
                        other->setInstruction(CSYNC_INSTRUCTION_NONE);
                    }
                }
                _anotherSyncNeeded = true;
            }
            if (instruction == CSYNC_INSTRUCTION_REMOVE) {
                removedJob = directory;
                _rootJob->addDeleteJob(directory);
                holdBackParentMetadata();
            } else {
                parent->appendJob(directory);
            }
            directories.append({item->destination(), directory});
            continue;
        }

        if (instruction == CSYNC_INSTRUCTION_TYPE_CHANGE) {
            // The old entry goes at the very end, after everything else.
            if (auto *job = createJob(item)) {
                removedJob = job;
                _rootJob->addDeleteJob(job);
                holdBackParentMetadata();
            }
        } else if (instruction == CSYNC_INSTRUCTION_CONFLICT && putsRecordedDirectoryAside(*item)) {
            // So does a directory that goes aside for the server's file: what
            // the server moved out of it leaves it first, for its new place.
            if (auto *job = createJob(item)) {
                _rootJob->addDeleteJob(job);
                holdBackParentMetadata();
            }
        } else {
            parent->appendTask(item);
        }
        if (instruction == CSYNC_INSTRUCTION_CONFLICT) {
            conflictDirectory = item->_file;
        }
    }
    for (const auto &entry : std::as_const(directories)) {
        entry.second->squeezeTasks();
    }
}

void TessarynPropagator::scheduleNextJob()
{
    if (_jobScheduled) {
        return;
    }
    _jobScheduled = true;
    QTimer::singleShot(0ms, this, &TessarynPropagator::scheduleNextJobImpl);
}

void TessarynPropagator::scheduleNextJobImpl()
{
    _jobScheduled = false;
    // Free places are filled in this one turn of the event loop, not one turn
    // per job; the bound keeps a long run of jobs that end at once (local
    // directories, deletions) from holding the loop for long.
    for (int started = 0; started < hardMaximumActiveJob(); ++started) {
        if (!_rootJob || !mayStartAnotherJob()) {
            return;
        }
        if (!_rootJob->scheduleSelfOrChild()) {
            return;
        }
    }
    scheduleNextJob();
}

bool TessarynPropagator::mayStartAnotherJob() const
{
    const int active = _activeJobList.size();
    const int transferLimit = maximumActiveTransferJob();
    if (active < transferLimit) {
        return true;
    }
    if (active >= hardMaximumActiveJob()) {
        return false;
    }
    const auto firstTransfers = _activeJobList.mid(0, std::min(transferLimit, active));
    const auto quickJobs = std::count_if(firstTransfers.cbegin(), firstTransfers.cend(), [](const PropagateItemJob *job) {
        return job->isLikelyFinishedQuickly();
    });
    if (active < transferLimit + quickJobs) {
        qCDebug(lcPropagator) << "Can pump in another request! activeJobs =" << active;
        return true;
    }
    return false;
}

void TessarynPropagator::abort()
{
    if (_abortRequested) {
        return;
    }
    _abortRequested = true;
    // The transfers that ended before the abort keep their records.
    _journal->commit(QStringLiteral("propagation abort"));
    _uncommittedTransfers = 0;
    if (!_rootJob) {
        emitFinishedFailure();
        return;
    }
    connect(_rootJob, &PropagatorJob::abortFinished, this, &TessarynPropagator::emitFinished);
    QMetaObject::invokeMethod(
        _rootJob, [root = _rootJob.data()] { root->abort(PropagatorJob::Asynchronous); }, Qt::QueuedConnection);
    QTimer::singleShot(abortTimeoutDuration, this, &TessarynPropagator::abortTimeout);
}

void TessarynPropagator::abortTimeout()
{
    if (_rootJob) {
        _rootJob->abort(PropagatorJob::Synchronous);
    }
    emitFinishedFailure();
}

void TessarynPropagator::emitFinished(SyncFileItem::Status status)
{
    if (_finishedEmitted) {
        return;
    }
    _finishedEmitted = true;
    releaseUnusedDownloadRows();
    // Every ending passes here, also an abort's, after which the engine no longer
    // commits for this run: the transfers that ended until now keep their records.
    _journal->commit(QStringLiteral("propagation finished"));
    _uncommittedTransfers = 0;
    Q_EMIT finished(status == SyncFileItem::Success);
}

void TessarynPropagator::emitFinishedFailure()
{
    emitFinished(SyncFileItem::NormalError);
}

} // namespace VXS
