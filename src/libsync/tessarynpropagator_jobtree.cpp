// The propagator's job tree: the base classes of the jobs, the composite job,
// the directory jobs and the root job. Which job an item gets is decided
// in tessarynpropagator_jobfactory.cpp.

#include "tessarynpropagator.h"

#include "filesystem.h"

#include "common/asserts.h"
#include "common/syncjournaldb.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include <algorithm>
#include <memory>

namespace VXS {

Q_DECLARE_LOGGING_CATEGORY(lcPropagator)
Q_LOGGING_CATEGORY(lcDirectory, "sync.propagator.directory", QtInfoMsg)

namespace {

    /**
     * Whether the item's job left undone what it was to do. An item that ends
     * with a message (locked on the server, changed while it was uploaded) is
     * still to be done too: no run that holds one is a successful run.
     */
    bool isFailure(SyncFileItem::Status status)
    {
        switch (status) {
        case SyncFileItem::FatalError:
        case SyncFileItem::NormalError:
        case SyncFileItem::SoftError:
        case SyncFileItem::DetailError:
        case SyncFileItem::BlacklistedError:
        case SyncFileItem::Message:
            return true;
        default:
            return false;
        }
    }

    /** A failure a person is shown as an error; a message is none. */
    bool isError(SyncFileItem::Status status)
    {
        return status != SyncFileItem::Message && isFailure(status);
    }

    bool letsContentRun(SyncFileItem::Status status)
    {
        return status == SyncFileItem::Success || status == SyncFileItem::Conflict || status == SyncFileItem::Restoration;
    }

} // namespace

// ---------------------------------------------------------------------------
// PropagatorJob

PropagatorJob::PropagatorJob(TessarynPropagator *propagator, const QString &path)
    : QObject(propagator)
    , _path(path)
    , _propagator(propagator)
{
}

TessarynPropagator *PropagatorJob::propagator() const
{
    return _propagator;
}

void PropagatorJob::abort(AbortType abortType)
{
    if (abortType == Asynchronous) {
        Q_EMIT abortFinished();
    }
}

// ---------------------------------------------------------------------------
// PropagatorCompositeJob

PropagatorCompositeJob::PropagatorCompositeJob(TessarynPropagator *propagator, const QString &path)
    : PropagatorJob(propagator, path)
{
}

void PropagatorCompositeJob::appendTask(const SyncFileItemPtr &item)
{
    if (_tasksToDo.isEmpty() || !(*item < *_tasksToDo.constLast())) {
        _tasksToDo.append(item);
        return;
    }
    _tasksToDo.insert(std::upper_bound(_tasksToDo.cbegin(), _tasksToDo.cend(), item, SyncFileItemPtrOrder()), item);
}

PropagatorJob::JobParallelism PropagatorCompositeJob::parallelism() const
{
    for (const auto *job : _runningJobs) {
        if (job->parallelism() != FullParallelism) {
            return job->parallelism();
        }
    }
    return FullParallelism;
}

qint64 PropagatorCompositeJob::committedDiskSpace() const
{
    qint64 sum = 0;
    for (const auto *job : _runningJobs) {
        sum += job->committedDiskSpace();
    }
    return sum;
}

void PropagatorCompositeJob::abort(AbortType abortType)
{
    if (_runningJobs.isEmpty()) {
        if (abortType == Asynchronous) {
            Q_EMIT abortFinished();
        }
        return;
    }
    _pendingAborts = _runningJobs.size();
    // A child may leave _runningJobs while it aborts.
    const auto running = _runningJobs;
    for (auto *job : running) {
        if (abortType == Asynchronous) {
            connect(job, &PropagatorJob::abortFinished, this, &PropagatorCompositeJob::slotSubJobAbortFinished);
        }
        job->abort(abortType);
    }
}

bool PropagatorCompositeJob::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (_state == NotYetStarted) {
        _state = Running;
    }

    for (int i = 0; i < _runningJobs.size(); ++i) {
        auto *child = _runningJobs.at(i);
        VX_ASSERT(_runningJobs.at(i)->state() == Running);
        if (possiblyRunNextJob(child)) {
            return true;
        }
        if (child->parallelism() == WaitForFinished) {
            return false;
        }
    }

    while (_jobsToDo.isEmpty() && !_tasksToDo.empty()) {
        const SyncFileItemPtr item = _tasksToDo.takeFirst();
        propagator()->reserveDownloadRows(item, _tasksToDo);
        if (auto *job = propagator()->createJob(item)) {
            appendJob(job);
            break;
        }
        qCWarning(lcPropagator) << "Useless task found for file" << item->destination() << "instruction" << item->instruction();
    }

    if (!_jobsToDo.isEmpty()) {
        auto *next = _jobsToDo.takeFirst();
        _runningJobs.append(next);
        return possiblyRunNextJob(next);
    }

    if (_tasksToDo.empty() && _runningJobs.isEmpty()) {
        // The parents may be walking their running jobs right now.
        QMetaObject::invokeMethod(this, &PropagatorCompositeJob::finalize, Qt::QueuedConnection);
    }
    return false;
}

void PropagatorCompositeJob::slotSubJobAbortFinished()
{
    if (--_pendingAborts == 0) {
        Q_EMIT abortFinished();
    }
}

bool PropagatorCompositeJob::possiblyRunNextJob(PropagatorJob *next)
{
    if (next->state() == NotYetStarted) {
        connect(next, &PropagatorJob::finished, this, &PropagatorCompositeJob::slotSubJobFinished);
    }
    return next->scheduleSelfOrChild();
}

void PropagatorCompositeJob::slotSubJobFinished(SyncFileItem::Status status)
{
    auto *subJob = qobject_cast<PropagatorJob *>(sender());
    VX_ASSERT(subJob);
    if (!subJob) {
        return;
    }
    subJob->deleteLater();
    VX_ENFORCE(_runningJobs.removeAll(subJob) == 1);

    if (isFailure(status)) {
        _errors[subJob->path()] = status;
    }

    if (_jobsToDo.isEmpty() && _tasksToDo.empty() && _runningJobs.isEmpty()) {
        finalize();
    } else {
        propagator()->scheduleNextJob();
    }
}

void PropagatorCompositeJob::finalize()
{
    if (_state == Finished) {
        return;
    }
    _state = Finished;
    // The failure of the greatest path stands for all of them.
    Q_EMIT finished(_errors.isEmpty() ? SyncFileItem::Success : _errors.last());
}

// ---------------------------------------------------------------------------
// PropagateItemJob

PropagateItemJob::PropagateItemJob(TessarynPropagator *propagator, const SyncFileItemPtr &item)
    : PropagatorJob(propagator, item->destination())
    , _item(item)
{
}

PropagateItemJob::~PropagateItemJob()
{
    if (auto *owner = propagator()) {
        owner->_activeJobList.removeAll(this);
    }
}

void PropagateItemJob::joinActiveJobs()
{
    propagator()->_activeJobList.append(this);
}

void PropagateItemJob::leaveActiveJobs()
{
    propagator()->_activeJobList.removeOne(this);
}

bool PropagateItemJob::scheduleSelfOrChild()
{
    if (_state != NotYetStarted) {
        return false;
    }
    qCInfo(lcPropagator) << "Starting propagation of" << _item << "by" << this;
    _state = Running;
    if (thread() == QCoreApplication::instance()->thread()) {
        start();
    } else {
        QMetaObject::invokeMethod(this, &PropagateItemJob::start, Qt::QueuedConnection);
    }
    return true;
}

namespace {

    // Read once: a value that is not a whole number counts as 0.
    qint64 blacklistTimeFromEnvironment(const char *name)
    {
        bool ok = false;
        const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
        return ok ? value : 0;
    }

    qint64 minimumBlacklistTime()
    {
        static const qint64 minimum = std::max<qint64>(25, blacklistTimeFromEnvironment("TESSARYN_BLACKLIST_TIME_MIN"));
        return minimum;
    }

    qint64 maximumBlacklistTime()
    {
        static const qint64 maximum = [] {
            const qint64 value = blacklistTimeFromEnvironment("TESSARYN_BLACKLIST_TIME_MAX");
            return std::max(value > 0 ? value : 86400, minimumBlacklistTime());
        }();
        return maximum;
    }

    qint64 ignoreDurationAfter(const SyncJournalErrorBlacklistRecord &old, quint16 httpErrorCode)
    {
        qint64 duration = old._ignoreDuration * 5;
        if (httpErrorCode == 403) {
            qCWarning(lcPropagator) << "Probably firewall error: " << httpErrorCode << ", blacklisting up to 1h only";
            duration = std::min<qint64>(duration, 3600);
        } else if (httpErrorCode == 413 || httpErrorCode == 415) {
            qCWarning(lcPropagator) << "Fatal Error condition" << httpErrorCode << ", maximum blacklist ignore time!";
            duration = maximumBlacklistTime();
        }
        return std::clamp(duration, minimumBlacklistTime(), maximumBlacklistTime());
    }

    SyncJournalErrorBlacklistRecord::Category blacklistCategory(const SyncFileItem &item)
    {
        if (item._httpErrorCode == 507) {
            return SyncJournalErrorBlacklistRecord::InsufficientRemoteStorage;
        }
        if (item._httpErrorCode == 0 && item._status == SyncFileItem::SoftError) {
            return SyncJournalErrorBlacklistRecord::LocalSoftError;
        }
        return SyncJournalErrorBlacklistRecord::Normal;
    }

    SyncJournalErrorBlacklistRecord createBlacklistEntry(const SyncJournalErrorBlacklistRecord &old, const SyncFileItem &item)
    {
        SyncJournalErrorBlacklistRecord entry;
        entry._file = item._file;
        entry._errorString = item._errorString;
        entry._lastTryModtime = item._modtime;
        entry._lastTryEtag = item._etag;
        entry._lastTryTime = QDateTime::currentSecsSinceEpoch();
        entry._renameTarget = item._renameTarget;
        entry._requestId = item.requestId();
        entry._retryCount = old._retryCount + 1;
        entry._ignoreDuration = ignoreDurationAfter(old, item._httpErrorCode);
        entry._errorCategory = blacklistCategory(item);
        return entry;
    }

    void blacklistUpdate(SyncJournalDb *journal, SyncFileItem &item)
    {
        const auto old = journal->errorBlacklistEntry(item._file);
        const bool backsOff =
            item._status == SyncFileItem::NormalError || item._status == SyncFileItem::SoftError || item._status == SyncFileItem::DetailError;
        if (!backsOff) {
            if (old.isValid()) {
                journal->wipeErrorBlacklistEntry(item._file);
            }
            return;
        }

        const auto entry = createBlacklistEntry(old, item);
        journal->setErrorBlacklistEntry(entry);

        if (item._status == SyncFileItem::SoftError) {
            // A server that keeps failing the same request is no passing hiccup.
            if (entry._retryCount > 1 && item._httpErrorCode != 0) {
                qCWarning(lcPropagator) << "escalating http soft error on " << item._file << " to normal error, " << item._httpErrorCode;
                item._status = SyncFileItem::NormalError;
            }
        } else if (item._hasBlacklistEntry && entry._ignoreDuration > 0) {
            item._status = SyncFileItem::BlacklistedError;
        }
        qCInfo(lcPropagator) << "blacklisting " << item._file << " for " << entry._ignoreDuration << ", retry count " << entry._retryCount;
    }

    void wipeBlacklistAfterSuccess(SyncJournalDb *journal, const SyncFileItem &item)
    {
        if (!item._hasBlacklistEntry) {
            return;
        }
        journal->wipeErrorBlacklistEntry(item._file);
        if (item._originalFile != item._file) {
            journal->wipeErrorBlacklistEntry(item._originalFile);
        }
    }

} // namespace

void PropagateItemJob::done(SyncFileItem::Status status, const QString &errorString)
{
    VX_ENFORCE(state() != Finished);
    _state = Finished;

    _item->_status = status;
    if (_item->_isRestoration) {
        if (status == SyncFileItem::Success || status == SyncFileItem::Conflict) {
            _item->_status = SyncFileItem::Restoration;
        } else {
            _item->_errorString += tr("; Restoration Failed: %1").arg(errorString);
        }
    } else if (_item->_errorString.isEmpty()) {
        _item->_errorString = errorString;
    }

    if (propagator()->_abortRequested && (_item->_status == SyncFileItem::NormalError || _item->_status == SyncFileItem::FatalError)) {
        _item->_status = SyncFileItem::SoftError;
    }

    switch (_item->_status) {
    case SyncFileItem::FatalError:
    case SyncFileItem::NormalError:
    case SyncFileItem::SoftError:
    case SyncFileItem::DetailError:
    case SyncFileItem::Message:
        blacklistUpdate(propagator()->_journal, *_item);
        break;
    case SyncFileItem::Success:
    case SyncFileItem::Restoration:
        wipeBlacklistAfterSuccess(propagator()->_journal, *_item);
        break;
    default:
        break;
    }

    const auto finalStatus = _item->_status;
    if (finalStatus == SyncFileItem::FatalError || finalStatus == SyncFileItem::NormalError || finalStatus == SyncFileItem::SoftError
        || !_item->_errorString.isEmpty()) {
        qCWarning(lcPropagator) << "Could not complete propagation of" << _item->destination() << "by" << this << "with status"
                                << finalStatus << "and error:" << _item->_errorString;
    } else {
        qCInfo(lcPropagator) << "Completed propagation of" << _item->destination() << "by" << this << "with status" << finalStatus;
    }

    if (!_item->isDirectory() || _item->_directoryStepDone) {
        Q_EMIT propagator()->itemCompleted(_item);
    } else {
        // The directory job reports the item once its content has finished.
        _item->_directoryStepDone = true;
    }

    Q_EMIT finished(finalStatus);

    if (finalStatus == SyncFileItem::FatalError) {
        propagator()->abort();
    }
}

// ---------------------------------------------------------------------------
// PropagateDirectory

PropagateDirectory::PropagateDirectory(TessarynPropagator *propagator, const SyncFileItemPtr &item)
    : PropagateItemJob(propagator, item)
    , _firstJob(propagator->createJob(item))
    , _subJobs(propagator, path())
{
    // The content belongs to this job, not to the propagator's list of jobs.
    _subJobs.setParent(this);
    if (_firstJob) {
        connect(_firstJob, &PropagatorJob::finished, this, &PropagateDirectory::slotFirstJobFinished);
    }
    connect(&_subJobs, &PropagatorJob::finished, this, &PropagateDirectory::slotSubJobsFinished);
}

PropagateDirectory::~PropagateDirectory()
{
    delete _firstJob;
}

void PropagateDirectory::increaseAffectedCount()
{
    VX_ENSURE_OR(_firstJob, return);
    ++_firstJob->item()->_affectedItems;
}

PropagatorJob::JobParallelism PropagateDirectory::parallelism() const
{
    if (_firstJob && _firstJob->parallelism() != FullParallelism) {
        return WaitForFinished;
    }
    return _subJobs.parallelism() == FullParallelism ? FullParallelism : WaitForFinished;
}

void PropagateDirectory::abort(AbortType abortType)
{
    if (_firstJob) {
        _firstJob->abort(Synchronous);
    }
    if (abortType == Asynchronous) {
        connect(&_subJobs, &PropagatorJob::abortFinished, this, &PropagatorJob::abortFinished, Qt::UniqueConnection);
    }
    _subJobs.abort(abortType);
}

bool PropagateDirectory::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (_state == NotYetStarted) {
        _state = Running;
        if (!recordBeforeContent()) {
            return true;
        }
    }
    if (_firstJob) {
        if (_firstJob->state() == NotYetStarted) {
            return _firstJob->scheduleSelfOrChild();
        }
        if (_firstJob->state() == Running) {
            return false;
        }
    }
    return _subJobs.scheduleSelfOrChild();
}

void PropagateDirectory::slotFirstJobFinished(SyncFileItem::Status status)
{
    _firstJob->deleteLater();
    _firstJob = nullptr;

    if (letsContentRun(status)) {
        propagator()->scheduleNextJob();
        return;
    }
    if (_state != Finished) {
        abort(Synchronous);
        reportFirstJobOutcome();
    }
}

void PropagateDirectory::reportFirstJobOutcome()
{
    // The first job's done has put the outcome into the item and the blacklist
    // already; a second done would count one failure twice and append the
    // restoration text again.
    _state = Finished;
    Q_EMIT propagator()->itemCompleted(_item);
    Q_EMIT finished(_item->_status);
}

void PropagateDirectory::slotSubJobsFinished(SyncFileItem::Status status)
{
    VX_ASSERT(!_item->isEmpty());
    if (!_item->isEmpty()) {
        if (_item->_directoryStepDone && _item->_status != SyncFileItem::Success) {
            qCWarning(lcDirectory) << "PropagateDirectory completed with" << status << "the directory job itself is marked as"
                                   << _item->_status;
            reportFirstJobOutcome();
            return;
        }
        if (status == SyncFileItem::Success) {
            const auto instruction = _item->instruction();
            if (instruction == CSYNC_INSTRUCTION_RENAME && _item->_originalFile != _item->_renameTarget) {
                propagator()->_journal->deleteFileRecord(_item->_originalFile, true);
            }
            if (instruction == CSYNC_INSTRUCTION_NEW && _item->_direction == SyncFileItem::Down) {
                VX_ASSERT(FileSystem::setModTime(propagator()->fullLocalPath(_item->destination()), _item->_modtime));
            }
            if (instruction == CSYNC_INSTRUCTION_RENAME || instruction == CSYNC_INSTRUCTION_NEW
                || instruction == CSYNC_INSTRUCTION_UPDATE_METADATA) {
                _item->_directoryStepDone = true;
                _item->_status = SyncFileItem::Success;
                const auto result = propagator()->updateMetadata(recordedState());
                if (!result) {
                    qCWarning(lcDirectory) << "Error writing to the database for file" << _item->_file << "with" << result.error();
                    done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
                    return;
                }
            }
            if (_item->_directoryStepDone) {
                done(_item->_status);
                return;
            }
        }
    }

    _state = Finished;
    Q_EMIT finished(status);
    if (_item->_directoryStepDone) {
        // The directory is reported with the failure of its content, and says
        // where to look: a failure without words tells a person nothing.
        _item->_status = status;
        if (isError(status) && _item->_errorString.isEmpty()) {
            _item->_errorString = contentFailureText();
        }
        Q_EMIT propagator()->itemCompleted(_item);
    }
}

bool PropagateDirectory::recordBeforeContent()
{
    // A directory without a job of its own that the journal does not hold (one
    // made on both sides) gets its row at the end of its content. The content's
    // rows are written on the way: a run killed in between would leave them
    // below a path the journal knows nothing of, where no later run looks once
    // the directory is gone, and where a directory made again would take them
    // for files it held. Marked for a listing, the row vouches for nothing yet;
    // it reaches the disk with the first of the content's rows.
    if (_firstJob || _item->instruction() != CSYNC_INSTRUCTION_UPDATE_METADATA) {
        return true;
    }
    SyncJournalFileRecord recorded;
    if (propagator()->_journal->getFileRecord(_item->destination(), &recorded) && recorded.isValid() && recorded.isDirectory()) {
        return true;
    }
    SyncFileItem provisional(*_item);
    provisional._etag = QByteArrayLiteral("_invalid_");
    const auto result = propagator()->updateMetadata(provisional);
    if (!result) {
        qCWarning(lcDirectory) << "Error writing to the database for file" << _item->_file << "with" << result.error();
        _item->_directoryStepDone = true;
        done(SyncFileItem::FatalError, tr("Error updating metadata: %1").arg(result.error()));
        return false;
    }
    return true;
}

QString PropagateDirectory::contentFailureText() const
{
    const auto &failures = _subJobs._errors;
    if (failures.isEmpty()) {
        return tr("The folder is not fully synced");
    }
    // The greatest path is the one whose failure the directory took on.
    const QString failed = QDir::toNativeSeparators(failures.lastKey());
    if (failures.size() == 1) {
        return tr("The folder is not fully synced: %1 could not be synced").arg(failed);
    }
    return tr("The folder is not fully synced: %1 and %n more item(s) could not be synced", nullptr, int(failures.size() - 1)).arg(failed);
}

SyncFileItem PropagateDirectory::recordedState() const
{
    SyncFileItem state(*_item);
    // A file the server moved out of here still waits for its local move: the
    // new ETag would vouch for a listing the journal does not hold yet, and a
    // run that ends before the move would leave the file's old row, and its
    // local copy, behind for good. The next run lists the directory again.
    // The same holds for a job below that runs at the end of the run (a file
    // in the place of a directory, a removal): a run that ends before it would
    // otherwise take the old rows below for the server's state.
    if (propagator()->hasMovesOutPending(*_item) || _deferredContent) {
        state._etag = QByteArrayLiteral("_invalid_");
    }
    return state;
}

// ---------------------------------------------------------------------------
// PropagateRootDirectory

namespace {
    SyncFileItemPtr rootItem()
    {
        auto item = SyncFileItemPtr::create();
        item->_file = QStringLiteral("/");
        return item;
    }
}

PropagateRootDirectory::PropagateRootDirectory(TessarynPropagator *propagator)
    : PropagateDirectory(propagator, rootItem())
    , _dirDeletionJobs(propagator, QStringLiteral("/"))
{
    _dirDeletionJobs.setParent(this);
    connect(&_dirDeletionJobs, &PropagatorJob::finished, this, &PropagateRootDirectory::slotDirDeletionJobsFinished);
}

qint64 PropagateRootDirectory::committedDiskSpace() const
{
    return _subJobs.committedDiskSpace() + _dirDeletionJobs.committedDiskSpace();
}

void PropagateRootDirectory::abort(AbortType abortType)
{
    if (_firstJob) {
        _firstJob->abort(Synchronous);
    }
    if (abortType == Asynchronous) {
        struct AbortProgress
        {
            bool subJobsDone = false;
            bool deletionJobsDone = false;
        };
        auto progress = std::make_shared<AbortProgress>();
        auto reportWhenBothDone = [this, progress] {
            if (progress->subJobsDone && progress->deletionJobsDone) {
                Q_EMIT abortFinished();
            }
        };
        connect(&_subJobs, &PropagatorJob::abortFinished, this, [progress, reportWhenBothDone] {
            progress->subJobsDone = true;
            reportWhenBothDone();
        });
        connect(&_dirDeletionJobs, &PropagatorJob::abortFinished, this, [progress, reportWhenBothDone] {
            progress->deletionJobsDone = true;
            reportWhenBothDone();
        });
    }
    _subJobs.abort(abortType);
    _dirDeletionJobs.abort(abortType);
}

bool PropagateRootDirectory::scheduleSelfOrChild()
{
    if (_state == Finished) {
        return false;
    }
    if (PropagateDirectory::scheduleSelfOrChild()) {
        return true;
    }
    if (_subJobs.state() != Finished) {
        return false;
    }
    return _dirDeletionJobs.scheduleSelfOrChild();
}

void PropagateRootDirectory::slotSubJobsFinished(SyncFileItem::Status status)
{
    if (letsContentRun(status)) {
        propagator()->scheduleNextJob();
        return;
    }
    _errorStatus = status;
    if (_state != Finished) {
        auto *subJob = qobject_cast<PropagatorCompositeJob *>(sender());
        VX_ASSERT(subJob);
        if (subJob) {
            holdBackDeletionsBelowFailures(*subJob);
        }
    }
    propagator()->scheduleNextJob();
}

namespace {
    /**
     * The directory whose queued deletions must wait after a failure at a path:
     * the path itself when it is a directory in the sync root, else its parent.
     * The sync root itself is never held back: a failed top-level file does not
     * stop the other deletions.
     */
    QString protectedDirectory(const TessarynPropagator &propagator, const QString &failedPath)
    {
        if (QFileInfo(propagator.fullLocalPath(failedPath)).isDir()) {
            return failedPath;
        }
        const auto slash = failedPath.lastIndexOf(QLatin1Char('/'));
        return slash > 0 ? failedPath.left(slash) : QString();
    }
}

void PropagateRootDirectory::holdBackDeletionsBelowFailures(const PropagatorCompositeJob &failedJobs)
{
    for (auto it = failedJobs._errors.cbegin(); it != failedJobs._errors.cend(); ++it) {
        const QString protectedDir = protectedDirectory(*propagator(), it.key());
        if (protectedDir.isEmpty()) {
            continue;
        }
        _dirDeletionJobs._jobsToDo.removeIf([&protectedDir](PropagatorJob *job) {
            const bool below = FileSystem::isChildPathOf(job->path(), protectedDir);
            if (below) {
                qCInfo(lcDirectory) << "Not deleting" << job->path() << "after a failure below" << protectedDir;
            }
            return below;
        });
    }
}

void PropagateRootDirectory::slotDirDeletionJobsFinished(SyncFileItem::Status status)
{
    _state = Finished;
    Q_EMIT finished(_errorStatus != SyncFileItem::NoStatus ? _errorStatus : status);
}

} // namespace VXS
