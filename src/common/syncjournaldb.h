#pragma once

#include "ownsql.h"
#include "preparedsqlquerymanager.h"
#include "tessaryncsynclib.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QObject>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QString>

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

    /** Fault injection: the connection attempt that finds it at 0 fails; -1 switches it off. */
    int _failCounter = -1;

private:
    bool checkConnect();
    bool setUpConnection();
    bool sqlFail(const QString &log, const SqlQuery &query);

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

    SqlDatabase _db;
    const QString _dbFile;
    mutable QRecursiveMutex _mutex;
    int _transaction = 0;
    bool _metadataTableIsEmpty = false;
    QByteArrayList _etagStorageFilter;
    QByteArray _journalMode;
    PreparedSqlQueryManager _queryManager;
    bool _closed = false;
};

} // namespace VXS
