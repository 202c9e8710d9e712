#pragma once

#include "localinfo.h"
#include "remoteinfo.h"
#include "syncfileitem.h"
#include "tessarynsynclib.h"

#include "common/pinstate.h"
#include "common/remotepermissions.h"
#include "common/syncjournalfilerecord.h"
#include "common/vfs.h"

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
    /** Compares the server's entry with the journal's row; looks for a server-side rename of a name new on the server. */
    void processFileAnalyzeRemoteInfo(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    /** Decides against the local side; looks for a local rename of a name new on disk. */
    void processFileAnalyzeLocalInfo(const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry, QueryMode recurseQueryServer);

    // Server side.
    /** An entry without size, permissions, ETag or id is refused at once; true when it was. */
    bool refuseIncompleteServerEntry(const SyncFileItemPtr &item, const RemoteInfo &serverEntry);
    /** The server's change since the journal's row; returns the server mode for the item's children. */
    QueryMode decideServerChange(const SyncFileItemPtr &item, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    void postProcessServerNew(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    enum class CandidateOutcome { Skipped, NoRename, Renamed, Checking };
    /** One journal row with the server entry's file id, as the source of a server-side rename. */
    CandidateOutcome processServerRenameCandidate(const SyncFileItemPtr &item, PathTuple &path, const LocalInfo &localEntry,
        const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate);
    /** True when the candidate's old path is still there on disk, unchanged. */
    bool serverRenameSourceOnDisk(const SyncJournalFileRecord &candidate, const QString &oldPath) const;
    void postProcessServerRename(const SyncFileItemPtr &item, PathTuple &path, const SyncJournalFileRecord &candidate);
    void serverRenameChecked(int httpStatus, const SyncFileItemPtr &item, PathTuple path, const LocalInfo &localEntry,
        const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry, const SyncJournalFileRecord &candidate);

    // Local side.
    struct MovePermissionResult
    {
        bool sourceOk = false;
        bool destinationOk = false;
        bool destinationNewOk = false;
    };
    /**
     * A placeholder whose content was never downloaded, yet whose time or size
     * moved away from the journal's row (or that has no row, or stands where
     * the row records a file of the user's, and the server's listing says what
     * is there) and that holds bytes on disk: another program wrote into it. Its bytes are no edit of the file's content and must
     * not go over the server's file: they are copied aside as a conflict file,
     * and the placeholder goes back to the server's file. Where the server has
     * no file any more the item carries no ETag, and the placeholder goes with
     * its row; where the server made it a directory, the bytes go aside and the
     * directory comes down. True when the item is such a placeholder.
     */
    bool keepWrittenIntoPlaceholderAside(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
        const SyncJournalFileRecord &dbEntry, bool noServerEntry);
    void analyzeLocalAbsent(const SyncFileItemPtr &item, const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified);
    void analyzeLocalWithRecord(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry, bool noServerEntry, bool serverModified);
    static bool serverChangedType(const SyncFileItem &item);
    bool needsMetadataUpdate(const SyncFileItem &item) const;
    /** The type of the file at the local path: a placeholder without its content, or a file. */
    ItemType fileTypeOnDisk(const QString &localPath) const;
    bool freedBeforeItsRowWasWritten(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const;
    bool freedBeforeItsBytesWent(const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry) const;
    bool freeWanted(const PathTuple &path, const SyncJournalFileRecord &dbEntry) const;
    void analyzeLocalModified(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &dbEntry,
        bool noServerEntry);
    /** Looks for the journal row of the new local entry's inode; ends in the finalize step or in an ETag check. */
    void detectLocalRename(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        QueryMode recurseQueryServer);
    void processLocalNormalizationRename(const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &basePath);
    void refuseForbiddenMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        QueryMode recurseQueryServer, const MovePermissionResult &permissions, const QString &basePath);
    /** Keeps the source of a move that does not happen on the server: nothing arrives at the target, so the source must not go either. */
    void keepMoveSource(const QString &basePath);
    /** The next run reads the source's place on the server again, wherever this run moves the directories above it. */
    void scheduleSourceForRemoteDiscovery(const QString &basePath);
    /** As keepMoveSource, for the source of a placeholder that this run may drop before the source comes back. */
    void keepSourceOfPlaceholder(const QString &basePath);
    /**
     * The row of a placeholder whose server version stays at the source: the
     * next run takes that version as a server change there, what lies at the
     * path then meets it as such, and nothing goes over it unseen.
     */
    void awaitServerVersionAtSource(const QString &basePath);
    /**
     * A placeholder the user moved here that this run does not move on the
     * server (something holds its new place, the move was refused, or the bytes
     * written into it go aside): it holds no byte of the version it stands for,
     * so that version stays at the source.
     */
    void keepSourceOfMovedPlaceholder(const PathTuple &path, const LocalInfo &localEntry);
    /**
     * A local directory that goes aside as a conflict copy is not looked into,
     * and the placeholders in it do not go along: the server's files that those
     * the user moved there stand for stay at their sources.
     */
    void keepSourcesOfPlaceholdersMovedInto(const PathTuple &path);
    void localRenameChecked(int httpStatus, const QString &etag, bool serverReplaced, const SyncFileItemPtr &item, const PathTuple &path,
        const LocalInfo &localEntry, const SyncJournalFileRecord &base, const QString &basePath, QueryMode recurseQueryServer);
    bool isMove(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const SyncJournalFileRecord &base,
        const QString &basePath) const;
    /**
     * Whether the record at the base path may have moved to the path, its type,
     * time and size aside. A new item at the base path keeps the record there,
     * unless `newItemAtSource` says it gives way.
     */
    bool isMoveOfRecord(const SyncFileItemPtr &item, const PathTuple &path, const SyncJournalFileRecord &base, const QString &basePath,
        bool newItemAtSource = false) const;
    /**
     * Whether another item than the placeholder the record stands for, and no
     * placeholder itself, lies at the record's path now, and what was decided
     * for it (if anything yet) lets the placeholder's move take the record.
     */
    bool newItemInPlaceOfMovedPlaceholder(const SyncJournalFileRecord &base, const QString &basePath) const;
    /**
     * A new item where the journal records a placeholder that is no longer
     * there: what was decided for it waits for a move of that placeholder.
     */
    void noteNewItemInPlaceholdersPlace(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry,
        const SyncJournalFileRecord &dbEntry, bool serverKeptRecordedVersion);
    /** Whether an entry below the local directory has the inode. */
    bool directoryHolds(const QString &localPath, quint64 inode) const;
    /** Gives the new item's place to the moved placeholder: the new item goes up in the next run. */
    void giveNewItemsPlaceToMovedPlaceholder(const QString &basePath);
    /**
     * A new directory that waits for the next run is not looked into in this
     * one: what the user moved into it moves in that run, so its sources stay
     * where they are, with their rows, until then.
     */
    void keepSourcesOfItemsMovedInto(const QString &directoryPath);
    /** The same for what lies below the directory, whatever moved it there. */
    void keepSourcesOfEntriesMovedInto(const QString &directoryPath);
    /** What moved from the source into the directory stays at the source on the server until the next run. */
    void keepSourceOfItemMovedInto(const QString &sourcePath, const QString &directoryPath);
    /**
     * The placeholder recorded at the path does not move on the server, and
     * the version it stands for stays there: the new item at the path must not
     * go over it. It goes aside as a conflict copy, and the server's version
     * comes down in its place.
     */
    void keepPlaceFromNewItem(const QString &basePath);
    static void putNewItemAside(SyncFileItem &item);
    /** Whether the source's name is still in use locally, other than by the moved entry seen under another case or normalisation. */
    bool stillHeldLocally(const QString &basePath, const QString &localPath) const;
    /** Whether the source, where the local directory renames found so far put it, holds another item. */
    bool sourceTakenWhereItsDirectoryMoved(const QString &basePath, const QString &localPath) const;
    bool placeholderStillOne(const SyncJournalFileRecord &base, const PathTuple &path, const LocalInfo &localEntry) const;
    bool placeholderMovedFromUnderNewItem(
        const SyncJournalFileRecord &base, const QString &basePath, const PathTuple &path, const LocalInfo &localEntry) const;
    MovePermissionResult checkMovePermissions(RemotePermissions srcPerm, const QString &srcPath, bool isDirectory) const;
    void postProcessLocalNew(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry);
    PathTuple processRename(const SyncFileItemPtr &item, PathTuple path, const SyncJournalFileRecord &base, const QString &basePath);
    /** Asks for the run after this one when a pin or a free of the local entry waits behind what this run does to the item. */
    void askForRunOfWaitingPinChange(SyncFileItem &item, const LocalInfo &localEntry);
    /** Whether the item removes a directory on the server below which a source must stay (with virtual files: may stay). */
    bool removalHoldsAKeptSource(const SyncFileItem &item, const PathTuple &path) const;
    /** The last step of the local analysis: whether and how to look into the item's children. */
    void finalizeLocal(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        QueryMode recurseQueryServer);
    /** Ends a pending ETag check: the job may end again, and further directories may start. */
    void asyncCheckDone();
    Vfs::Mode vfsMode() const;
    /** A directory gone from the server, to be removed on disk. */
    /** Whether the server entry at a renamed record's old name is another item than the record's. */
    static bool serverHoldsAnotherItem(const RemoteInfo &serverEntry, const SyncJournalFileRecord &dbEntry);
    static bool removesLocalDirectory(const SyncFileItem &item);

    void processFileConflict(const SyncFileItemPtr &item, const PathTuple &path, const LocalInfo &localEntry, const RemoteInfo &serverEntry,
        const SyncJournalFileRecord &dbEntry);
    void processFileFinalize(const SyncFileItemPtr &item, PathTuple path, bool recurse, QueryMode recurseQueryLocal, QueryMode recurseQueryServer);
    /** Whether the journal alone decides everything below the directory: then it is not looked into. */
    bool journalStandsForSubtree(const SyncFileItem &item, const PathTuple &path, QueryMode queryLocal, QueryMode queryServer) const;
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
    /** The same for a directory above this one: what a parked job found below it reaches it this way. */
    void applyChildOutcome(const SyncFileItemPtr &item, bool childModified, bool childIgnored);
    void carryOutcomeToAncestors();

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
    /**
     * The items of the directories above this one, nearest first. A parked job
     * of a deleted directory has no parent job to hear of its changes, so it
     * turns these items itself when it ends.
     */
    QVector<SyncFileItemPtr> _ancestorItems;
    PinStateEnums::PinState _pinState = PinStateEnums::PinState::Unspecified;
};

} // namespace VXS
