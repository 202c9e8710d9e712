#pragma once

#include "libsync/localinfo.h"
#include "libsync/remoteinfo.h"
#include "libsync/syncfileitem.h"
#include "libsync/tessarynsynclib.h"

#include "common/pinstate.h"
#include "common/remotepermissions.h"
#include "common/syncjournalfilerecord.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QQueue>
#include <QtCore/QVector>

namespace VXS {

class DiscoveryPhase;
class DiscoverySingleDirectoryJob;

/**
 * The discovery of one directory of the sync folder and, through its child
 * jobs, of everything below it. Ends once with `finished`.
 *
 * Lists the directory on the server and on disk (each side only when needed),
 * merges both listings with the journal's rows by name, decides every name and
 * queues a child job for every directory that must be looked into. The
 * directory's own item is reported by the parent after everything below it.
 */
class TESSARYN_SYNC_EXPORT ProcessDirectoryJob : public QObject
{
    Q_OBJECT

public:
    enum QueryMode {
        NormalQuery = 0,
        ParentDontExist = 1,
        ParentNotChanged = 2,
        InBlackList = 3,
    };
    Q_ENUM(QueryMode)

    /** The paths of one item, relative to the sync root; equal unless a rename was found. */
    struct PathTuple
    {
        QString _original;
        QString _target;
        QString _server;
        QString _local;

        static QString pathAppend(const QString &base, const QString &name);
        PathTuple addName(const QString &name) const;
    };

    /** The job of the sync root. */
    ProcessDirectoryJob(DiscoveryPhase *data, PinStateEnums::PinState basePinState, QObject *parent);
    /** The job of a child directory; `parent` is the parent directory's job. */
    ProcessDirectoryJob(const PathTuple &path, const SyncFileItemPtr &dirItem, QueryMode queryLocal, QueryMode queryServer,
        ProcessDirectoryJob *parent);
    /** Gives back the listing slots of listings still running: their results can no longer arrive. */
    ~ProcessDirectoryJob() override;

    void start();
    /** Starts up to `nbJobs` queued jobs of this subtree; ends this job when nothing is left. Returns how many started. */
    int processSubJobs(int nbJobs);

    /** Queues a child job; it starts when the discovery phase has a free listing slot. */
    void addSubJob(ProcessDirectoryJob *job);

    SyncFileItemPtr _dirItem;
    bool _childModified = false;
    bool _childIgnored = false;

Q_SIGNALS:
    void finished();
    void etag(const QString &etag, const QDateTime &time);

private Q_SLOTS:
    void subJobFinished();

private:
    /** One name of the directory, as the server, the disk and the journal know it. */
    struct Entries
    {
        SyncJournalFileRecord dbEntry;
        RemoteInfo serverEntry;
        LocalInfo localEntry;
    };

    DiscoverySingleDirectoryJob *startAsyncServerQuery();
    void startAsyncLocalQuery();
    void serverListingFinished(const HttpResult<QVector<RemoteInfo>> &result, const QByteArray &dataFingerprint);
    void skipServerListingError(const HttpError &error);
    void localListingFinished(const QVector<LocalInfo> &entries);
    void localListingFailedFatally(const QString &errorString);
    void localListingFailed(const QString &errorString);
    /** A listing's result arrived: its slot is free again. False when the job has ended meanwhile. */
    bool listingReturned();
    /** Ends the job without looking at its entries: the directory is skipped with that reason. */
    void skipDirectory(const QString &errorString);
    void dbError();

    void process();
    void processEntry(const QString &name, const Entries &entries);
    void processFile(PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry);
    void logProcessing(const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry) const;
    /**
     * Decides a name from which sides have it and whether either side changed
     * since the journal's row; stands in for the full remote and local analysis.
     */
    void classifyByPresence(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    void processFileConflict(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    void processFileFinalize(const SyncFileItemPtr &item, PathTuple path, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer);
    bool checkPermissions(const SyncFileItemPtr &item);
    bool handleExcluded(const QString &path, const QString &localName, bool isDirectory, bool isHidden, bool isSymlink);
    void processBlacklisted(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry);
    /** Why a name the file system cannot hold is ignored. */
    static QString invalidNameReason(const QString &file, bool isInvalidPattern);
    /** Undoes a refused server change by taking the server's version. */
    void restoreFromServer(const SyncFileItemPtr &item, const QString &reason);

    void computePinState(PinStateEnums::PinState parentState);
    /** What a directory item becomes once everything below it is known. */
    void adjustDirItemToChildren();

    QueryMode _queryServer = NormalQuery;
    QueryMode _queryLocal = NormalQuery;
    QVector<RemoteInfo> _serverNormalQueryEntries;
    QVector<LocalInfo> _localNormalQueryEntries;
    bool _serverQueryDone = false;
    bool _localQueryDone = false;
    RemotePermissions _rootPermissions;
    QPointer<DiscoverySingleDirectoryJob> _serverJob;
    int _pendingAsyncJobs = 0;
    /** Listings started and not answered: each holds one of the phase's listing slots. */
    int _runningListings = 0;
    QQueue<ProcessDirectoryJob *> _queuedJobs;
    QVector<ProcessDirectoryJob *> _runningJobs;
    /** Guarded: the phase may go first when it is destroyed with its jobs. */
    QPointer<DiscoveryPhase> _discoveryData;
    PathTuple _currentFolder;
    PinStateEnums::PinState _pinState = PinStateEnums::PinState::Unspecified;
};

} // namespace VXS
