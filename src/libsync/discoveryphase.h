#pragma once

#include "syncfileitem.h"
#include "syncoptions.h"
#include "tessarynsynclib.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <set>
#include <utility>

namespace VXS {

class Account;
class ExcludedFiles;
class ProcessDirectoryJob;
class SyncJournalDb;

/**
 * The discovery of one sync run: the settings and bookkeeping that all its
 * directory jobs share, the limit of parallel listings, and the signals by
 * which the discovery reports.
 */
class TESSARYN_SYNC_EXPORT DiscoveryPhase : public QObject
{
    Q_OBJECT

public:
    DiscoveryPhase(Account *account, const SyncOptions &options, const QUrl &baseUrl, QObject *parent = nullptr);

    /** Makes the job the top job and starts it; a second top job while one runs is a fatal programming error. */
    void startJob(ProcessDirectoryJob *job);
    /** Starts further directory jobs while listing slots are free. */
    void scheduleMoreJobs();

    /**
     * Takes back what was decided for the source of a rename found elsewhere:
     * a reported deletion or a parked deleted directory. Returns whether there
     * was one, and its old ETag.
     */
    std::pair<bool, QByteArray> findAndCancelDeletedJob(const QString &originalPath);
    /**
     * What is at the path moved elsewhere locally and moves on the server in a
     * later run: takes back every removal of the local side's decided in this
     * run at or below the path, a parked directory's whose job ran already
     * too, and holds back that of a parked directory above it whose job ran.
     * Returns whether there was one.
     */
    bool keepOnServerUntilMoved(const QString &path);
    /** The server file id of the item whose deletion was found at the path; empty when there is none. */
    QByteArray deletedFileId(const QString &originalPath) const;
    /** The server ETag of the file whose deletion (or new placeholder) was found at the path; empty when there is none. */
    QByteArray deletedFileEtag(const QString &originalPath) const;
    /** The path rewritten by its nearest renamed ancestor (remote renames for Down, local ones otherwise). */
    QString adjustRenamedPath(const QString &path, SyncFileItem::Direction direction) const;
    bool isRenamed(const QString &path) const;
    /**
     * Whether the directory's deletion was parked and its job has started: what
     * it decided for the directory and its content stands, so the path can no
     * longer be the source of a rename found later.
     */
    bool isParkedDeletionStarted(const QString &path) const;
    /**
     * Whether the server listing met another item (another file id) at the
     * path's place in this run: the journal's record there, and the local
     * entry, went to that item, so the path can no longer be the source of a
     * rename found later.
     */
    bool isTakenByAnotherServerItem(const QString &path) const { return _takenByAnotherServerItem.contains(path); }

    /**
     * Notes what was decided for a new local item (a file or a directory) where
     * the journal records a placeholder whose inode is gone from there: that
     * placeholder may turn up moved later in this run. The item gives way to
     * the move when the server still has the version the record stands for and
     * the item was to go up over it; a directory's job then waits with the
     * deleted directories' jobs for the end of the main tree.
     */
    void noteNewItemInPlaceholdersPlace(const QString &path, const SyncFileItemPtr &item, bool givesWay);
    /** Whether the new item decided at the path keeps the place from a move of the placeholder recorded there. */
    bool newItemKeepsPlaceholdersPlace(const QString &path) const;
    /** Whether the new item decided at the path waits for a move of the placeholder recorded there. */
    bool newItemWaitsForMoveOfPlaceholder(const QString &path) const;
    /**
     * The placeholder recorded at the path moved: its move takes the record,
     * and the new item there does nothing in this run. It goes up as new in
     * the run after, which is asked for: never over the server's version
     * before the move took that away.
     */
    void giveNewItemsPlaceToMovedPlaceholder(const QString &path);

    void setSelectiveSyncBlackList(const QStringList &list);
    bool isInSelectiveSyncBlackList(const QString &path) const;

    /**
     * The directories above those whose stored ETag is invalid: they are listed
     * on the server even when their own ETag is unchanged, so that such a
     * directory is looked at again without invalidating every ETag above it.
     */
    void setDirectoriesWithInvalidEtag(const QByteArrayList &directories);
    bool mustListOnServer(const QString &path) const { return _listedWhateverTheirEtag.contains(path); }

    /** Whether a source that must not be removed lies below the directory. */
    bool holdsForbiddenDelete(const QString &directory) const;
    /**
     * A local file that is to go up in place of a server directory. Where a
     * source that must stay on the server lies below, now or once found later
     * in the run, the directory stays: the file goes aside as a conflict copy.
     */
    void noteDirectoryMadeFile(const QString &path, const SyncFileItemPtr &item);
    /** The directories above a source that must stay on the server stay there too. */
    void keepServerDirectoriesAbove(const QString &path);

    /** A folder whose WebDAV URL lies outside the account's own WebDAV tree. */
    bool isSpace() const;

    QPointer<ProcessDirectoryJob> _currentRootJob;
    QHash<QString, SyncFileItemPtr> _deletedItem;
    QMap<QString, ProcessDirectoryJob *> _queuedDeletedDirectories;
    QHash<QString, SyncFileItemPtr> _startedDeletedDirectories;
    QSet<QString> _takenByAnotherServerItem;
    struct NewItemInPlaceholdersPlace
    {
        SyncFileItemPtr item;
        bool givesWay = false;
    };
    QHash<QString, NewItemInPlaceholdersPlace> _newItemsInPlaceholdersPlace;
    /** Places of placeholders whose move does not happen: a new item found there later goes aside. */
    QSet<QString> _placesKeptFromNewItems;
    QHash<QString, QString> _renamedItemsRemote;
    QHash<QString, QString> _renamedItemsLocal;
    std::set<QString> _forbiddenDeletes;
    /** Local files that go up in place of server directories in this run, by path. */
    QHash<QString, SyncFileItemPtr> _directoriesMadeFiles;
    /**
     * Deleted directories whose removal their ignored content held back: a
     * parked job that ends later may still find a change deeper below one.
     */
    QSet<SyncFileItemPtr> _removalsHeldBack;
    int _currentlyActiveJobs = 0;
    std::set<QString> _selectiveSyncBlackList;
    QSet<QString> _listedWhateverTheirEtag;
    SyncOptions _syncOptions;
    QUrl _baseUrl;
    QString _localDir;
    QString _remoteFolder;
    SyncJournalDb *_statedb = nullptr;
    ExcludedFiles *_excludes = nullptr;
    QRegularExpression _invalidFilenameRx;
    QStringList _serverBlacklistedFiles;
    bool _ignoreHiddenFiles = false;
    std::function<bool(const QString &)> _shouldDiscoverLocally;
    QByteArray _dataFingerprint;
    bool _anotherSyncNeeded = false;
    QPointer<Account> _account;

Q_SIGNALS:
    void fatalError(const QString &errorString);
    void itemDiscovered(const VXS::SyncFileItemPtr &item);
    void finished();
    void silentlyExcluded(const QString &folderPath);
    void excluded(const QString &folderPath);

private:
    void currentRootJobFinished();
    /** The parked directory whose job runs next: directories the server removed, then new ones waiting for a placeholder's move, then directories gone here. */
    QString nextParkedDirectory() const;
    /** A rename source whose instruction no rename may take back: the run's own decisions disagree. */
    void reportInconsistentDeletion(const QString &path, const SyncFileItem &item);
};

/** The path rewritten by its nearest ancestor in renamedItems (old path → new path); the path itself is not looked up. */
TESSARYN_SYNC_EXPORT QString adjustRenamedPath(const QHash<QString, QString> &renamedItems, const QString &path);

} // namespace VXS
