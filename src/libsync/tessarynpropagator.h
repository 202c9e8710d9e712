#pragma once

#include "syncfileitem.h"
#include "syncfileitemset.h"
#include "syncoptions.h"
#include "tessarynsynclib.h"

#include "common/filesystembase.h"
#include "common/result.h"
#include "common/vfs.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace VXS {

class Account;
class SyncJournalDb;
class TessarynPropagator;
class UploadPermissionsFetcher;

/**
 * A node of a run's job tree. The propagator is the parent object of every job
 * it creates, so whatever is still alive at the end of the run goes with it.
 */
class TESSARYN_SYNC_EXPORT PropagatorJob : public QObject
{
    Q_OBJECT
public:
    enum AbortType {
        Synchronous = 0,
        Asynchronous = 1, // the job reports abortFinished once it has stopped
    };
    Q_ENUM(AbortType)

    enum JobState {
        NotYetStarted = 0,
        Running = 1,
        Finished = 2,
    };
    Q_ENUM(JobState)

    enum JobParallelism {
        FullParallelism = 0,
        /** No later sibling, nor anything after the enclosing directory, starts while this job runs. */
        WaitForFinished = 1,
    };
    Q_ENUM(JobParallelism)

    /** path is relative to the sync root. */
    PropagatorJob(TessarynPropagator *propagator, const QString &path);

    virtual JobParallelism parallelism() const { return FullParallelism; }
    /** Lets the scheduler start more jobs than its transfer limit while this one runs. */
    virtual bool isLikelyFinishedQuickly() const { return false; }
    /** Bytes this job will still write to the local disk. */
    virtual qint64 committedDiskSpace() const { return 0; }

    JobState state() const { return _state; }
    QString path() const { return _path; }
    TessarynPropagator *propagator() const;

public Q_SLOTS:
    virtual void abort(VXS::PropagatorJob::AbortType abortType);
    /** Starts this job or at most one job below it; true when something started. */
    virtual bool scheduleSelfOrChild() = 0;

Q_SIGNALS:
    void finished(VXS::SyncFileItem::Status status);
    void abortFinished(VXS::SyncFileItem::Status status = SyncFileItem::NormalError);

protected:
    QString _path;
    JobState _state = NotYetStarted;

private:
    TessarynPropagator *_propagator;
};

/**
 * Runs its children in order, as many at once as their parallelism allows.
 * Tasks get their job only when they come to run, so a large run keeps only
 * the running jobs in memory.
 */
class TESSARYN_SYNC_EXPORT PropagatorCompositeJob : public PropagatorJob
{
    Q_OBJECT
public:
    PropagatorCompositeJob(TessarynPropagator *propagator, const QString &path);

    void appendJob(PropagatorJob *job) { _jobsToDo.append(job); }
    /** Queues the item at its place in propagation order; the run hands its items over in that order. */
    void appendTask(const SyncFileItemPtr &item);
    /** Gives back the room the task list grew beyond its tasks, once no more are coming. */
    void squeezeTasks() { _tasksToDo.squeeze(); }

    JobParallelism parallelism() const override;
    qint64 committedDiskSpace() const override;

    void abort(VXS::PropagatorJob::AbortType abortType) override;
    bool scheduleSelfOrChild() override;

    /** Created children not yet started, first in first out. */
    QList<PropagatorJob *> _jobsToDo;
    /** Items whose job is created when they come to run, in propagation order. */
    QList<SyncFileItemPtr> _tasksToDo;
    /** Started children that have not finished. */
    QList<PropagatorJob *> _runningJobs;
    /** Failures of finished children by path, in plain character-code order. */
    QMap<QString, SyncFileItem::Status> _errors;
    /** Running children whose asynchronous abort has not reported back. */
    qint64 _pendingAborts = 0;

private Q_SLOTS:
    void slotSubJobAbortFinished();
    bool possiblyRunNextJob(VXS::PropagatorJob *next);
    void slotSubJobFinished(VXS::SyncFileItem::Status status);
    void finalize();
};

/**
 * The job of one item. Every subclass ends through done exactly once; a job
 * that does network or transfer work stands in the propagator's active-job
 * list while that work runs.
 */
class TESSARYN_SYNC_EXPORT PropagateItemJob : public PropagatorJob
{
    Q_OBJECT
public:
    PropagateItemJob(TessarynPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateItemJob() override;

    bool scheduleSelfOrChild() override;

    SyncFileItemPtr item() const { return _item; }

public Q_SLOTS:
    /** Records the outcome in the item and the blacklist, reports it, and ends the job. */
    virtual void done(VXS::SyncFileItem::Status status, const QString &errorString = QString());
    virtual void start() = 0;

protected:
    /** The job's network or transfer work starts: from now on it counts against the propagator's limits. */
    void joinActiveJobs();
    /** That work ended. */
    void leaveActiveJobs();

    SyncFileItemPtr _item;
};

/**
 * A directory: its own first job (mkdir, removal, move, or none) runs before
 * its content, and the directory item is reported once, after the content.
 */
class TESSARYN_SYNC_EXPORT PropagateDirectory : public PropagateItemJob
{
    Q_OBJECT
public:
    PropagateDirectory(TessarynPropagator *propagator, const SyncFileItemPtr &item);
    ~PropagateDirectory() override;

    void appendJob(PropagatorJob *job) { _subJobs.appendJob(job); }
    void appendTask(const SyncFileItemPtr &item) { _subJobs.appendTask(item); }
    void squeezeTasks() { _subJobs.squeezeTasks(); }
    /** One more item the removal of this directory stands for. */
    void increaseAffectedCount();
    /**
     * Something below runs only after this directory ended: its record must not
     * carry the server's ETag, which vouches for a state not reached yet.
     */
    void waitForDeferredContent() { _deferredContent = true; }

    JobParallelism parallelism() const override;
    qint64 committedDiskSpace() const override { return _subJobs.committedDiskSpace(); }

    void abort(VXS::PropagatorJob::AbortType abortType) override;
    bool scheduleSelfOrChild() override;

    /** The job of the directory item itself; null once it finished or when the item needs none. */
    PropagateItemJob *_firstJob = nullptr;
    PropagatorCompositeJob _subJobs;

public Q_SLOTS:
    void start() override { }

protected Q_SLOTS:
    void slotFirstJobFinished(VXS::SyncFileItem::Status status);
    virtual void slotSubJobsFinished(VXS::SyncFileItem::Status status);

private:
    /** Ends the directory with the outcome its first job recorded in the item. */
    void reportFirstJobOutcome();
    /** The item as the directory's record is written once its content is done. */
    SyncFileItem recordedState() const;
    /** What the directory's item says when its content failed: which item below to look at. */
    QString contentFailureText() const;
    /** Writes the directory's row ahead of its content's rows where the journal lacks it; false when that failed and the job ended. */
    bool recordBeforeContent();

    bool _deferredContent = false;
};

/** The top of the tree: the run's entries, then the deletions held back until everything else ended. */
class TESSARYN_SYNC_EXPORT PropagateRootDirectory : public PropagateDirectory
{
    Q_OBJECT
public:
    explicit PropagateRootDirectory(TessarynPropagator *propagator);

    void addDeleteJob(PropagatorJob *job) { _dirDeletionJobs.appendJob(job); }

    JobParallelism parallelism() const override { return WaitForFinished; }
    qint64 committedDiskSpace() const override;

    void abort(VXS::PropagatorJob::AbortType abortType) override;
    bool scheduleSelfOrChild() override;

    PropagatorCompositeJob _dirDeletionJobs;
    /** How the normal jobs failed, when they did; the run ends with it. */
    SyncFileItem::Status _errorStatus = SyncFileItem::NoStatus;

protected Q_SLOTS:
    void slotSubJobsFinished(VXS::SyncFileItem::Status status) override;
    void slotDirDeletionJobsFinished(VXS::SyncFileItem::Status status);

private:
    /** Drops the queued deletions below a directory whose normal jobs failed. */
    void holdBackDeletionsBelowFailures(const PropagatorCompositeJob &failedJobs);
};

/**
 * Carries out one sync run of one folder: builds the job tree from the run's
 * ordered items, runs it under the limits on active jobs and reports the end
 * once. Every job reaches the run's shared services through it.
 */
class TESSARYN_SYNC_EXPORT TessarynPropagator : public QObject
{
    Q_OBJECT
public:
    enum DiskSpaceResult {
        DiskSpaceOk = 0,
        DiskSpaceFailure = 1,
        DiskSpaceCritical = 2,
    };
    Q_ENUM(DiskSpaceResult)

    /** Makes the job of an item, or null when the item needs none; the caller owns the job. */
    using JobFactory = std::function<PropagateItemJob *(TessarynPropagator *propagator, const SyncFileItemPtr &item)>;

    TessarynPropagator(Account *account, const SyncOptions &options, const QUrl &webDavUrl, const QString &localDir,
        const QString &remoteFolder, SyncJournalDb *journal);
    ~TessarynPropagator() override;

    /** Builds the job tree and begins scheduling; once per run. */
    void start(SyncFileItemSet &&items);

    /** The job for the item through the job factory; null when the item needs none. */
    PropagateItemJob *createJob(const SyncFileItemPtr &item);
    /** The job the item's instruction, type and direction call for. */
    PropagateItemJob *createDefaultJob(const SyncFileItemPtr &item);
    /** Replaces how jobs are made; an empty factory restores the default. */
    void setJobFactory(JobFactory factory) { _jobFactory = std::move(factory); }

    /** Asks for one scheduling pass; cheap and idempotent until the pass runs. */
    void scheduleNextJob();

    int hardMaximumActiveJob() const;
    int maximumActiveTransferJob() const;
    static constexpr qint64 smallFileSize() { return 102400; }

    /** Ends the run early; finished follows within the abort time-out. */
    void abort();

    Account *account() const;
    const SyncOptions &syncOptions() const { return _syncOptions; }
    /** The sync root, ending with "/". */
    QString localPath() const { return _localDir; }
    /** The synced folder on the server, ending with "/". */
    QString remotePath() const { return _remoteFolder; }
    QUrl webDavUrl() const { return _webDavUrl; }
    QString fullLocalPath(const QString &relative) const { return _localDir + relative; }
    QString fullRemotePath(const QString &relative) const { return _remoteFolder + relative; }
    /** The path with its moved parent directory replaced by the directory's new path. */
    QString adjustRenamedPath(const QString &path) const;
    /** Where the journal keeps the record of an item's original path, once this run moved the records of directories above it. */
    QString recordPath(const QString &originalPath) const;
    /**
     * Moves the records below a moved directory along with it, in the open
     * transaction, so that the directory's own move and its content's records
     * are committed together; false when the journal failed.
     */
    bool moveRecordsBelow(const SyncFileItem &directory);
    /**
     * After a transfer's record went into the journal's open transaction:
     * commits once enough such records wait there or the oldest waited long
     * enough. Every record follows its file's final name on disk, so a crash
     * before the commit loses only records that the next run finds again from
     * the files on both sides; the end of the run commits the rest.
     */
    void commitTransferRecord(const QString &context);
    /**
     * A download's temporary file may exist only while a committed journal row
     * names it: after a crash the row lets the next run resume the download or
     * remove the file. Before the item's job runs, writes such rows for the item
     * and for the plain downloads queued after it in its directory, and commits
     * them at once, so that one commit serves many small downloads.
     */
    void reserveDownloadRows(const SyncFileItemPtr &item, const QList<SyncFileItemPtr> &queued);
    /**
     * The temporary file name whose committed row this run reserved for the
     * file, taken from the reservations; empty when there is none.
     */
    QString takeReservedDownloadRow(const QString &file);
    /**
     * Whether a move the server made out of the directory still waits for its
     * local rename in this run: until then the directory's new ETag would vouch
     * for a listing the journal does not hold yet.
     */
    bool hasMovesOutPending(const SyncFileItem &directory) const;
    /** The local rename of a server move is done: the directories it left wait for it no longer. */
    void moveOutDone(const SyncFileItem &item);

    PropagateRootDirectory *rootJob() const { return _rootJob; }
    /** Where uploads that learnt no permissions from their reply ask for them. */
    UploadPermissionsFetcher *uploadPermissions() const { return _uploadPermissions; }

    void reportProgress(const SyncFileItem &item, qint64 bytes);
    void reportFileTotal(const SyncFileItem &item, qint64 newSize);

    /** Before a download: whether the disk keeps enough free space once the running downloads are written. */
    DiskSpaceResult diskSpaceCheck() const;
    /**
     * Moves the item's local file aside under a conflict name and records the
     * conflict with the file's base; false, with the reason in error, when the
     * file is in use or cannot be moved.
     */
    bool createConflict(const SyncFileItemPtr &item, QString *error);
    /** As createConflict, but copies the file and leaves it in place. */
    bool createConflictCopy(const SyncFileItemPtr &item, QString *error);
    /**
     * Before a directory goes aside as a conflict copy: removes the placeholders
     * below it that hold no data, and the directory itself when nothing else is
     * left in it (then true: there is nothing to keep aside).
     */
    bool removeDirectoryWithNothingToKeep(const QString &directory);
    /**
     * Brings the item's placeholder and journal record up to date. A placeholder
     * in use is no failure: the record is marked dirty and written again later.
     * inodeOnDisk: the identifier the caller read of the file after putting it in
     * place; it is used where no placeholder backend can change the file since.
     */
    Result<Vfs::ConvertToPlaceholderResult, QString> updateMetadata(
        const SyncFileItem &item, std::optional<quint64> inodeOnDisk = std::nullopt);
    /** The backend's update of the placeholder at fileName; Locked when the file is in use. */
    Result<Vfs::ConvertToPlaceholderResult, QString> updatePlaceholder(
        const SyncFileItem &item, const QString &fileName, const QString &replacesFile);
    /**
     * Where names ignore letter case: the absolute path of the entry that stands at
     * relFile under another case. The error side means no clash.
     */
    Result<QString, bool> localFileNameClash(const QString &relFile);
    /** Where names ignore letter case: true when two entries differ only in case, so one cannot be reached. */
    bool hasCaseClashAccessibilityProblem(const QString &relFile);

    /** The folder's journal; not owned. */
    SyncJournalDb *const _journal;
    /** abort has begun: jobs stop early and errors are soft. */
    bool _abortRequested = false;
    /** Item jobs that occupy a transfer slot; not owned. */
    QList<PropagateItemJob *> _activeJobList;
    /** The run left items for a later run. */
    bool _anotherSyncNeeded = false;
    /** Remaining server quota per folder, learned from uploads. */
    QHash<QString, qint64> _knownFolderQuota;
    /** Directories moved during this run, old relative path to new. */
    QHash<QString, QString> _renamedDirectories;
    /** Directories whose records below them this run moved, original path to new. */
    QHash<QString, QString> _movedRecordDirectories;

Q_SIGNALS:
    void newItem(const VXS::SyncFileItemPtr &item);
    void itemCompleted(const VXS::SyncFileItemPtr &item);
    void progress(const VXS::SyncFileItem &item, qint64 bytes);
    void updateFileTotal(const VXS::SyncFileItem &item, qint64 newSize);
    void finished(bool success);
    void seenLockedFile(const QString &fileName, VXS::FileSystem::LockMode mode);
    void insufficientLocalStorage();
    void insufficientRemoteStorage();

private Q_SLOTS:
    void abortTimeout();
    void emitFinished(VXS::SyncFileItem::Status status);
    void scheduleNextJobImpl();

private:
    enum class ConflictFileKind { Moved, Copied };
    bool makeConflictFile(const SyncFileItemPtr &item, ConflictFileKind kind, QString *error);
    /** Removes the placeholders below directory that hold no data; true when nothing else is left there. */
    bool dropPlaceholdersWithoutData(const QString &directory);
    void buildJobTree(SyncFileItemSet &items);
    /** Whether the item, a conflict, puts a local directory the journal holds aside for a server file. */
    bool putsRecordedDirectoryAside(const SyncFileItem &item) const;
    /** Adds change to the waiting moves out of each directory the item leaves that does not also hold its destination. */
    void countMoveOut(const SyncFileItem &item, int change);
    /** The server takes resumable uploads. */
    bool accountSupportsTus() const;
    /** Whether the running jobs leave room for one more: transfers, and quick jobs beside them. */
    bool mayStartAnotherJob() const;
    /** Emits finished(false) unless finished was emitted already. */
    void emitFinishedFailure();
    /** Removes the reserved rows no job took: their files were never made. */
    void releaseUnusedDownloadRows();

    bool _finishedEmitted = false;
    /** Transfer records in the journal's open transaction since the last batch commit. */
    int _uncommittedTransfers = 0;
    QElapsedTimer _oldestUncommittedTransfer;
    QPointer<Account> _account;
    QPointer<PropagateRootDirectory> _rootJob;
    SyncOptions _syncOptions;
    bool _jobScheduled = false;
    QString _localDir;
    QString _remoteFolder;
    QUrl _webDavUrl;
    JobFactory _jobFactory;
    /** Local renames of server moves not done yet, by the original path of each directory they leave. */
    QHash<QString, int> _movesOutPending;
    /** Committed download rows not taken by their job yet: temporary file name by path. */
    QHash<QString, QString> _reservedDownloadRows;
    UploadPermissionsFetcher *_uploadPermissions;
};

/** Bytes a download must leave free on the local disk (TESSARYN_FREE_SPACE_BYTES, read once). */
TESSARYN_SYNC_EXPORT qint64 freeSpaceLimit();
/** Below this much free space no download starts (TESSARYN_CRITICAL_FREE_SPACE_BYTES, read once; 0 to freeSpaceLimit). */
TESSARYN_SYNC_EXPORT qint64 criticalFreeSpaceLimit();

} // namespace VXS
