#pragma once

#include "checksums.h"
#include "conflictrecord.h"
#include "ownsql.h"
#include "pinstate.h"
#include "preparedsqlquerymanager.h"
#include "result.h"
#include "syncjournalerrorblacklistrecord.h"
#include "syncjournalfilerecord.h"
#include "tessaryncsynclib.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace VXS {

TESSARYN_CSYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcDb)

// The statements that bring one table up to date; defined with the journal's code.
struct JournalStructureGroup;

/**
 * The journal of one sync folder: an SQLite file in the folder that remembers
 * every synchronised item and the folder's side state between sync runs.
 *
 * The file is opened by the first operation that needs it and set up once per
 * connection. An SQL failure closes only the connection; the next operation sets
 * it up again. After close() every operation fails until allowReopen().
 * Every operation holds one recursive mutex for its whole run.
 */
class TESSARYN_CSYNC_EXPORT SyncJournalDb : public QObject
{
    Q_OBJECT
public:
    explicit SyncJournalDb(const QString &dbFilePath, QObject *parent = nullptr);
    ~SyncJournalDb() override;

    /** ".sync_" + name + ".db"; warns when no such file can be created in the folder. */
    static QString makeDbName(const QString &localPath, const QString &name);
    /** ".sync_" + name + ".db", without a look at the disk. */
    static QString dbName(const QString &name);
    /** True for a bare file name of the form dbName gives: one that names no file of the user's. */
    static bool isDbName(const QString &fileName);
    /** True when the file was last opened by a client of a newer major version; never alters the file. */
    static bool dbIsTooNewForClient(const QString &dbFilePath);
    /** The 64-bit path hash that keys the file records. */
    static qint64 getPHash(const QByteArray &path);

    bool exists();
    bool isOpen() const;
    /** Opens and sets up the database unless it is connected already. */
    bool open();
    /** Commits and closes; refuses all work until allowReopen(). */
    void close();
    void allowReopen();
    QString databaseFilePath() const;

    void commit(const QString &context, bool startTrans = true);
    void commitIfNeededAndStartNewTransaction(const QString &context);

    /** Moves the write-ahead log into the database file; does nothing while not connected. */
    void walCheckpoint();

    /** Marks every directory's ETag invalid so that the next sync reads them all from the server. */
    void forceRemoteDiscoveryNextSync();

    // Selective-sync lists, the server's data fingerprint and the pin states of paths.

    /** Stored by number; each type is a list of its own. */
    enum SelectiveSyncListType {
        /** Remote directories the user chose not to sync. */
        SelectiveSyncBlackList = 1,
        /** Remote directories the user chose to sync although they are big or external. */
        SelectiveSyncWhiteList = 2,
        /** Big or external remote directories the user has not decided on yet. */
        SelectiveSyncUndecidedList = 3,
    };
    Q_ENUM(SelectiveSyncListType)

    /** Every path ends with "/"; ok tells whether the whole list could be read. */
    QSet<QString> getSelectiveSyncList(SelectiveSyncListType type, bool &ok);
    /** Replaces the list of that type in one transaction, and commits. */
    void setSelectiveSyncList(SelectiveSyncListType type, const QSet<QString> &list);

    /** Empty when none is stored. */
    QByteArray dataFingerprint();
    void setDataFingerprint(const QByteArray &dataFingerprint);

    /**
     * The pin states of paths relative to the sync folder ("" is the folder
     * itself). A path without a state of its own takes that of its nearest
     * ancestor that has one.
     */
    struct TESSARYN_CSYNC_EXPORT PinStateInterface
    {
        /** The path's own state: Inherited when it has none. Empty when the journal fails. */
        Optional<PinState> rawForPath(const QByteArray &path);
        /** The state in force for the path: Unspecified when neither it nor an ancestor has one. */
        Optional<PinState> effectiveForPath(const QByteArray &path);
        /** Like effectiveForPath, but Inherited when something below the path has a different state. */
        Optional<PinState> effectiveForPathRecursive(const QByteArray &path);
        /** Any state may be stored, Inherited included. */
        void setForPath(const QByteArray &path, PinState state);
        /** Removes the states of the path and everything below it; "" removes all. */
        void wipeForPathAndBelow(const QByteArray &path);
        /** Every stored row, in the order read. */
        Optional<QList<QPair<QByteArray, PinState>>> rawList();

        SyncJournalDb *_db;
    };
    friend struct PinStateInterface;

    /** Valid as long as this journal lives. */
    PinStateInterface internalPinStates() { return {this}; }

    /** Drops the states of paths without a file record; the folder's own state stays. */
    void deleteStaleFlagsEntries();

    struct HasHydratedDehydrated
    {
        bool hasHydrated = false;
        bool hasDehydrated = false;
    };
    /** What kinds of file records the path and everything below it hold; empty when the journal fails. */
    Optional<HasHydratedDehydrated> hasHydratedOrDehydratedFiles(const QByteArray &path);

    // File records. Reads answer false only on failure; finding nothing is true
    // with an invalid record, or no call of the callback.
    using FileRecordCallback = std::function<void(const SyncJournalFileRecord &)>;

    bool getFileRecord(const QByteArray &filename, SyncJournalFileRecord *rec);
    bool getFileRecord(const QString &filename, SyncJournalFileRecord *rec) { return getFileRecord(filename.toUtf8(), rec); }
    bool getFileRecordByInode(quint64 inode, SyncJournalFileRecord *rec);
    bool getFileRecordsByFileId(const QByteArray &fileId, const FileRecordCallback &rowCallback);
    /** Everything below the path at any depth, never the path itself; the empty path lists every record. */
    bool getFilesBelowPath(const QByteArray &path, const FileRecordCallback &rowCallback);
    /** The direct children of a directory; the empty path stands for the root. */
    bool listFilesInPath(const QByteArray &path, const FileRecordCallback &rowCallback);
    const QList<SyncJournalFileRecord> getFileRecordsWithDirtyPlaceholders() const;
    Result<void, QString> setFileRecord(const SyncJournalFileRecord &record);
    bool deleteFileRecord(const QString &filename, bool recursively = false);
    /**
     * Moves every record below `from` to the same place below `to`, in the
     * open transaction; the records of `from` and `to` themselves stay as they are.
     */
    bool moveFileRecordsBelow(const QString &from, const QString &to);
    void clearFileTable();
    bool updateFileRecordChecksum(const QString &filename, const QByteArray &contentChecksum, CheckSums::Algorithm contentChecksumType);
    QByteArray getChecksumType(int checksumTypeId);

    /** The entry and everything below it lose file id and inode, so that discovery cannot take them for renames. */
    void avoidRenamesOnNextSync(const QByteArray &path);
    void avoidRenamesOnNextSync(const QString &path) { avoidRenamesOnNextSync(path.toUtf8()); }
    /**
     * The directory and its ancestors are read from the server at the next sync:
     * their stored ETags are invalidated now and not stored again during this run.
     */
    void schedulePathForRemoteDiscovery(const QByteArray &fileName);
    void schedulePathForRemoteDiscovery(const QString &fileName) { schedulePathForRemoteDiscovery(fileName.toUtf8()); }
    /**
     * Only the directory itself is read from the server again: its stored ETag
     * is invalidated, those of its ancestors stay. Every run lists the parent of
     * a directory whose ETag is invalid (directoriesWithInvalidEtag).
     */
    void invalidateDirectoryEtag(const QString &path);
    /** The directories whose stored ETag is invalid; their parents are listed on the server in every run. */
    QByteArrayList directoriesWithInvalidEtag();
    /** Ends the effect of schedulePathForRemoteDiscovery on later writes; called at the start of every sync run. */
    void clearEtagStorageFilter();
    /** Virtual files below the path (every one for the empty path) are to be downloaded by the next sync. */
    void markVirtualFileForDownloadRecursively(const QByteArray &path);

    /** Fault injection: the connection attempt that finds it at 0 fails; -1 switches it off. */
    int _failCounter = -1;

    // ---- Error blacklist, conflict records and transfer-resume rows ----
    // Nothing of these tables is kept in memory; none of these operations begins
    // or ends a transaction, so their writes join the one the journal has open.

    /** Invalid when there is no row; _file carries the caller's letter case. */
    SyncJournalErrorBlacklistRecord errorBlacklistEntry(const QString &file);
    /** Stores the record as it is, valid or not, replacing the row of its path. */
    void setErrorBlacklistEntry(const SyncJournalErrorBlacklistRecord &item);
    int errorBlackListEntryCount();
    /** Removes every row whose path is not in keep; false when the read or a deletion failed (a failed read removes nothing). */
    bool deleteStaleErrorBlacklistEntries(const QSet<QString> &keep);
    /** The number of rows deleted, -1 on failure. */
    int wipeErrorBlacklist();
    void wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category category);
    /** Deletes only the row of exactly this path, whatever the file system's case rules. */
    void wipeErrorBlacklistEntry(const QString &file);
    void wipeErrorBlacklistEntry(const QString &file, SyncJournalErrorBlacklistRecord::Category category);

    void setConflictRecord(const ConflictRecord &record);
    /** Invalid when there is no row. */
    ConflictRecord conflictRecord(const QByteArray &path);
    void deleteConflictRecord(const QByteArray &path);
    QByteArrayList conflictRecordPaths();
    /**
     * The current path of the file a conflict copy was made from: found through
     * the recorded file id, else read from the copy's name; empty when neither
     * yields one.
     */
    QByteArray conflictFileBaseName(const QByteArray &conflictName);

    /** An interrupted download; the path is the row's key and travels beside it. */
    struct DownloadInfo
    {
        /** Holds the part downloaded so far, relative to the sync folder. */
        QString _tmpfile;
        QByteArray _etag;
        int _errorCount = 0;
        /** Storing an invalid record deletes the row of its path. */
        bool _valid = false;
    };

    /** An interrupted upload. */
    struct UploadInfo
    {
        int _chunk = 0;
        uint _transferid = 0;
        qint64 _size = 0;
        qint64 _modtime = 0;
        int _errorCount = 0;
        /** Storing an invalid record deletes the row of its path. */
        bool _valid = false;
        QByteArray _contentChecksum;
        /** Filled when reading; the row's key is the path passed to setUploadInfo. */
        QString _path;
        QUrl _url;
    };

    DownloadInfo getDownloadInfo(const QString &file);
    void setDownloadInfo(const QString &file, const DownloadInfo &i);
    /**
     * Removes the rows whose paths are not in keep and returns the records it
     * removed, so that the caller can delete their temporary files. A table that
     * cannot be read whole loses no row.
     */
    QList<DownloadInfo> getAndDeleteStaleDownloadInfos(const QSet<QString> &keep);
    int downloadInfoCount();
    /** The paths of all download rows; nothing when the table cannot be read whole. */
    std::optional<QSet<QString>> downloadInfoPaths();

    UploadInfo getUploadInfo(const QString &file);
    /** Every upload row; does not open the journal (empty while it is not open). */
    std::vector<UploadInfo> getUploadInfos();
    void setUploadInfo(const QString &file, const UploadInfo &i);
    /** The paths of all upload rows; nothing when the table cannot be read whole. */
    std::optional<QSet<QString>> uploadInfoPaths();
    /**
     * Removes the rows whose paths are not in keep; the transfer ids of all of
     * them. Empty, with no row removed, when the table cannot be read whole.
     */
    QList<uint> deleteStaleUploadInfos(const QSet<QString> &keep);

    // ---- end of error blacklist, conflict records and transfer-resume rows ----

private:
    bool checkConnect();
    bool setUpConnection();
    // The PRAGMAs and functions of a new connection; then the tables and the version row.
    bool applyConnectionSettings();
    bool setUpSchema();
    bool sqlFail(const QString &log, const SqlQuery &query);
    void closeConnection();
    // One DELETE on the blacklist under the lock; a failure is logged with the text given.
    void deleteBlacklistRows(const QByteArray &sql, const QVariantList &values, const QString &failure);

    void startTransaction();
    void commitTransaction();
    void commitInternal(const QString &context, bool startTrans = true);

    bool updateDatabaseStructure();
    bool updateMetadataTableStructure();
    bool updateErrorBlacklistTableStructure();
    bool updateTableStructure(const QByteArray &table, const std::vector<JournalStructureGroup> &groups);
    bool createUploadInfo();
    QByteArrayList tableColumns(const QByteArray &table);
    int getFileRecordCount();
    void forceRemoteDiscoveryNextSyncLocked();
    // The single-row read and the write shared by the pin-state statements.
    Optional<PinState> readPinState(PreparedSqlQueryManager::Key key, const char *sql, const QByteArray &path, PinState withoutRow);
    void writePinState(PreparedSqlQueryManager::Key key, const char *sql, const QByteArray &path, Optional<PinState> state);
    int mapChecksumType(CheckSums::Algorithm checksumType);
    bool readFileRecords(SqlQuery &query, const FileRecordCallback &rowCallback);
    // The records below the path, not the path's own; under the lock, connected.
    bool deleteFileRecordsBelow(const QString &path);
    // Prepares the cached statement, binds its one value and reads every row.
    template <typename T>
    bool readFileRecordsMatching(PreparedSqlQueryManager::Key key, const QByteArray &sql, const T &value, const FileRecordCallback &rowCallback);

    SqlDatabase _db;
    const QString _dbFile;
    mutable QRecursiveMutex _mutex;
    QMap<CheckSums::Algorithm, int> _checksumTypeCache;
    int _transaction = 0;
    bool _metadataTableIsEmpty = false;
    QByteArrayList _etagStorageFilter;
    QByteArray _journalMode;
    // With a write-ahead log, only a checkpoint forces committed records to disk.
    bool _writeAheadLog = false;
    PreparedSqlQueryManager _queryManager;
    bool _closed = false;
};

// Equality of the transfer-resume records; the upload's path and URL take no part.
TESSARYN_CSYNC_EXPORT bool operator==(const SyncJournalDb::DownloadInfo &lhs, const SyncJournalDb::DownloadInfo &rhs);
TESSARYN_CSYNC_EXPORT bool operator==(const SyncJournalDb::UploadInfo &lhs, const SyncJournalDb::UploadInfo &rhs);

} // namespace VXS
