#include "syncjournaldb.h"

#include "asserts.h"
#include "csync/csync.h"
#include "filesystembase.h"
#include "utility.h"
#include "version.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QVersionNumber>

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace VXS {

Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)

namespace {

    // Bob Jenkins' 64-bit mix (lookup8, 1997). The path hashes it yields are the
    // primary keys of stored file records, so not a bit of it may change.
    inline void mix64(quint64 &a, quint64 &b, quint64 &c)
    {
        a -= b; a -= c; a ^= (c >> 43);
        b -= c; b -= a; b ^= (a << 9);
        c -= a; c -= b; c ^= (b >> 8);
        a -= b; a -= c; a ^= (c >> 38);
        b -= c; b -= a; b ^= (a << 23);
        c -= a; c -= b; c ^= (b >> 5);
        a -= b; a -= c; a ^= (c >> 35);
        b -= c; b -= a; b ^= (a << 49);
        c -= a; c -= b; c ^= (b >> 11);
        a -= b; a -= c; a ^= (c >> 12);
        b -= c; b -= a; b ^= (a << 18);
        c -= a; c -= b; c ^= (b >> 22);
    }

    quint64 littleEndianWord(const quint8 *k)
    {
        quint64 word = 0;
        for (int i = 7; i >= 0; --i) {
            word = (word << 8) | k[i];
        }
        return word;
    }

    quint64 jenkinsHash64(const quint8 *k, quint64 length, quint64 level)
    {
        quint64 a = level;
        quint64 b = level;
        quint64 c = 0x9e3779b97f4a7c13ULL;
        quint64 len = length;

        while (len >= 24) {
            a += littleEndianWord(k);
            b += littleEndianWord(k + 8);
            c += littleEndianWord(k + 16);
            mix64(a, b, c);
            k += 24;
            len -= 24;
        }

        c += length;
        // The lowest byte of c holds the length, so the tail's bytes 16.. start one byte up.
        for (quint64 i = 0; i < len; ++i) {
            const quint64 byte = k[i];
            if (i < 8) {
                a += byte << (8 * i);
            } else if (i < 16) {
                b += byte << (8 * (i - 8));
            } else {
                c += byte << (8 * (i - 15));
            }
        }
        mix64(a, b, c);
        return c;
    }

    void parentHashFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const QByteArrayView path(text, text ? sqlite3_value_bytes(argv[0]) : 0);
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArrayView parent = slash < 0 ? QByteArrayView() : path.first(slash);
        sqlite3_result_int64(ctx, SyncJournalDb::getPHash(parent.toByteArray()));
    }

    // Environment values are read once per process and kept.
    const QByteArray &journalModeFromEnvironment()
    {
        static const QByteArray value = qgetenv("TESSARYN_SQLITE_JOURNAL_MODE");
        return value;
    }
    const QByteArray &lockingModeFromEnvironment()
    {
        static const QByteArray value = qgetenv("TESSARYN_SQLITE_LOCKING_MODE");
        return value;
    }
    const QByteArray &tempStoreFromEnvironment()
    {
        static const QByteArray value = qgetenv("TESSARYN_SQLITE_TEMP_STORE");
        return value;
    }

    QByteArray defaultJournalMode(const QString &dbPath)
    {
        const QString fileSystem = FileSystem::fileSystemForPath(dbPath);
        qCInfo(lcDb) << "Detected filesystem" << fileSystem << "for" << dbPath;
        // FAT has no shared-memory mapping that WAL could rely on.
        if (fileSystem.contains(QLatin1String("FAT"))) {
            qCInfo(lcDb) << "Filesystem contains FAT - using DELETE journal mode";
            return QByteArrayLiteral("DELETE");
        }
        return QByteArrayLiteral("WAL");
    }

    constexpr auto createMetadataSql =
        "CREATE TABLE IF NOT EXISTS metadata(phash INTEGER(8),pathlen INTEGER,path VARCHAR(4096),inode INTEGER,uid INTEGER,gid "
        "INTEGER,mode INTEGER,modtime INTEGER(8),type INTEGER,md5 VARCHAR(32),PRIMARY KEY(phash));";
    constexpr auto createDownloadInfoSql =
        "CREATE TABLE IF NOT EXISTS downloadinfo(path VARCHAR(4096),tmpfile VARCHAR(4096),etag VARCHAR(32),errorcount "
        "INTEGER,PRIMARY KEY(path));";
    constexpr auto createUploadInfoSql =
        "CREATE TABLE IF NOT EXISTS uploadinfo(path VARCHAR(4096),chunk INTEGER,transferid INTEGER,errorcount INTEGER,size "
        "INTEGER(8),modtime INTEGER(8),contentChecksum TEXT,PRIMARY KEY(path));";
    constexpr auto createBlacklistSql =
        "CREATE TABLE IF NOT EXISTS blacklist (path VARCHAR(4096),lastTryEtag VARCHAR[32],lastTryModtime "
        "INTEGER[8],retrycount INTEGER,errorstring VARCHAR[4096],PRIMARY KEY(path));";

    struct TableStatement
    {
        const char *sql;
        const char *context;
    };
    constexpr TableStatement laterTables[] = {
        {createBlacklistSql, "Create table blacklist"},
        {"CREATE TABLE IF NOT EXISTS selectivesync (path VARCHAR(4096),type INTEGER);", "Create table selectivesync"},
        {"CREATE TABLE IF NOT EXISTS checksumtype(id INTEGER PRIMARY KEY,name TEXT UNIQUE);", "Create table checksumtype"},
        {"CREATE TABLE IF NOT EXISTS datafingerprint(fingerprint TEXT UNIQUE);", "Create table datafingerprint"},
        {"CREATE TABLE IF NOT EXISTS flags (path TEXT PRIMARY KEY,pinState INTEGER);", "Create table flags"},
        {"CREATE TABLE IF NOT EXISTS conflicts(path TEXT PRIMARY KEY,baseFileId TEXT,baseEtag TEXT,baseModtime INTEGER);",
            "Create table conflicts"},
        {"CREATE TABLE IF NOT EXISTS version(major INTEGER(8),minor INTEGER(8),patch INTEGER(8),custom VARCHAR(256));",
            "Create table version"},
    };

    constexpr auto deleteDownloadInfoSql = "DELETE FROM downloadinfo WHERE path=?1";
    constexpr auto deleteUploadInfoSql = "DELETE FROM uploadinfo WHERE path=?1";

    QByteArray getErrorBlacklistSql()
    {
        QByteArray sql =
            "SELECT lastTryEtag, lastTryModtime, retrycount, errorstring, lastTryTime, ignoreDuration, renameTarget, "
            "errorCategory, requestId FROM blacklist WHERE path=?1";
        if (Utility::fsCasePreservingButCaseInsensitive()) {
            sql += " COLLATE NOCASE";
        }
        return sql;
    }

    // Prepares and runs one statement on the query. A PRAGMA or SELECT is stepped
    // once, since exec leaves it to the caller; its first column is the answer.
    bool runStatement(SqlQuery &query, const QByteArray &sql, QString *answer = nullptr)
    {
        if (query.prepare(sql, /*allow_failure=*/true) != SQLITE_OK || !query.exec()) {
            return false;
        }
        if (query.isSelect() || query.isPragma()) {
            query.next();
            if (answer) {
                *answer = query.stringValue(0);
            }
        }
        return true;
    }

    void bindVersion(SqlQuery &query, const QVersionNumber &version)
    {
        const auto segments = version.segments();
        for (int i = 0; i < segments.size(); ++i) {
            query.bindValue(i + 1, segments.at(i));
        }
    }
}

qint64 SyncJournalDb::getPHash(const QByteArray &path)
{
    return static_cast<qint64>(jenkinsHash64(reinterpret_cast<const quint8 *>(path.constData()), path.size(), 0));
}

SyncJournalDb::SyncJournalDb(const QString &dbFilePath, QObject *parent)
    : QObject(parent)
    , _dbFile(dbFilePath)
{
    _journalMode = journalModeFromEnvironment();
    if (_journalMode.isEmpty()) {
        _journalMode = defaultJournalMode(_dbFile);
    }
}

SyncJournalDb::~SyncJournalDb()
{
    close();
}

QString SyncJournalDb::makeDbName(const QString &localPath, const QString &name)
{
    const QString journalPath = QStringLiteral(".sync_") + name + QStringLiteral(".db");

    // Only a check: the caller gets the name whatever the outcome.
    const QString dbFilePath = QDir(localPath).filePath(journalPath);
    if (!QFile::exists(dbFilePath)) {
        QFile file(dbFilePath);
        if (file.open(QIODevice::ReadWrite)) {
            file.close();
            file.remove();
        } else {
            qCWarning(lcDb) << "Could not find a writable database path" << file.fileName() << file.errorString();
        }
    }
    return journalPath;
}

bool SyncJournalDb::dbIsTooNewForClient(const QString &dbFilePath)
{
    SqlDatabase db;
    if (!db.openReadOnly(dbFilePath)) {
        return false;
    }
    SqlQuery query(db);
    if (query.prepare("SELECT major, minor, patch FROM version;", /*allow_failure=*/true) != SQLITE_OK || !query.next().hasData) {
        return false;
    }
    return query.intValue(0) > Version::versionWithBuildNumber().majorVersion();
}

bool SyncJournalDb::exists()
{
    const QMutexLocker locker(&_mutex);
    return !_dbFile.isEmpty() && QFile::exists(_dbFile);
}

bool SyncJournalDb::isOpen() const
{
    const QMutexLocker locker(&_mutex);
    return _db.isOpen();
}

bool SyncJournalDb::open()
{
    const QMutexLocker locker(&_mutex);
    return checkConnect();
}

QString SyncJournalDb::databaseFilePath() const
{
    return _dbFile;
}

void SyncJournalDb::allowReopen()
{
    _closed = false;
}

bool SyncJournalDb::checkConnect()
{
    if (_closed) {
        qCWarning(lcDb) << Q_FUNC_INFO << "after the db was closed";
        return false;
    }

    if (_failCounter >= 0) {
        const int previous = _failCounter--;
        if (previous == 0) {
            qCInfo(lcDb) << "Error Simulated";
            return false;
        }
    }

    if (_db.isOpen()) {
        return true;
    }

    if (_dbFile.isEmpty()) {
        qCWarning(lcDb) << "Database filename" << _dbFile << "is empty";
        return false;
    }

    // A new connection may find a new file (a broken one is replaced, a wiped
    // folder starts afresh): checksum-type ids of the old file mean nothing there.
    _checksumTypeCache.clear();
    if (!_db.openOrCreateReadWrite(_dbFile)) {
        qCWarning(lcDb) << "Error opening the db:" << _db.error();
        return false;
    }

    if (!QFile::exists(_dbFile)) {
        qCWarning(lcDb) << "Database file" << _dbFile << "does not exist";
        // A connection that was never set up must not answer later calls.
        _db.close();
        return false;
    }

    return setUpConnection();
}

bool SyncJournalDb::setUpConnection()
{
    SqlQuery pragma(_db);
    QString answer;

    if (!runStatement(pragma, "SELECT sqlite_version();", &answer)) {
        return sqlFail(QStringLiteral("SELECT sqlite_version()"), pragma);
    }
    qCInfo(lcDb) << "sqlite3 version" << answer;

    QByteArray lockingMode = lockingModeFromEnvironment();
    if (lockingMode.isEmpty()) {
        lockingMode = QByteArrayLiteral("EXCLUSIVE");
    }
    if (!runStatement(pragma, "PRAGMA locking_mode=" + lockingMode + ";", &answer)) {
        return sqlFail(QStringLiteral("Set PRAGMA locking_mode"), pragma);
    }
    qCInfo(lcDb) << "sqlite3 locking_mode=" << answer;

    if (!runStatement(pragma, "PRAGMA journal_mode=" + _journalMode + ";", &answer)) {
        return sqlFail(QStringLiteral("Set PRAGMA journal_mode"), pragma);
    }
    qCInfo(lcDb) << "sqlite3 journal_mode=" << answer;

    const QByteArray &tempStore = tempStoreFromEnvironment();
    if (!tempStore.isEmpty()) {
        if (!runStatement(pragma, "PRAGMA temp_store = " + tempStore + ";")) {
            return sqlFail(QStringLiteral("Set PRAGMA temp_store"), pragma);
        }
        qCInfo(lcDb) << "sqlite3 with temp_store =" << tempStore;
    }

    // WAL is safe with NORMAL; every other journal mode needs FULL to survive a power cut.
    const QByteArray synchronousLevel =
        QString::fromUtf8(_journalMode).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0 ? "NORMAL" : "FULL";
    if (!runStatement(pragma, "PRAGMA synchronous = " + synchronousLevel + ";")) {
        return sqlFail(QStringLiteral("Set PRAGMA synchronous"), pragma);
    }
    qCInfo(lcDb) << "sqlite3 synchronous=" << synchronousLevel;

    if (!runStatement(pragma, "PRAGMA case_sensitive_like = ON;")) {
        return sqlFail(QStringLiteral("Set PRAGMA case_sensitivity"), pragma);
    }

    // The index on parent_hash cannot be used before the function is registered
    // on this connection; it is built again by the structure update.
    SqlQuery dropIndex(_db);
    if (!runStatement(dropIndex, "DROP INDEX IF EXISTS metadata_parent;")) {
        return sqlFail(QStringLiteral("updateMetadataTableStructure: remove index metadata_parent"), dropIndex);
    }
    sqlite3_create_function(_db.sqliteDb(), "parent_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &parentHashFunction, nullptr, nullptr);

    startTransaction();

    SqlQuery createQuery(_db);
    if (!runStatement(createQuery, createMetadataSql)) {
        if (_journalMode != "DELETE" && createQuery.errorId() == SQLITE_IOERR
            && sqlite3_extended_errcode(_db.sqliteDb()) == SQLITE_IOERR_SHMMAP) {
            qCWarning(lcDb) << "IO error SHMMAP on table creation, attempting with DELETE journal mode";
            _journalMode = QByteArrayLiteral("DELETE");
            commitTransaction();
            _db.close();
            return checkConnect();
        }
        return sqlFail(QStringLiteral("Create table metadata"), createQuery);
    }

    if (!runStatement(createQuery, createDownloadInfoSql)) {
        return sqlFail(QStringLiteral("Create table downloadinfo"), createQuery);
    }
    if (!createUploadInfo()) {
        return false;
    }
    for (const auto &table : laterTables) {
        if (!runStatement(createQuery, table.sql)) {
            return sqlFail(QString::fromLatin1(table.context), createQuery);
        }
    }

    bool forceRemoteDiscovery = false;
    SqlQuery versionQuery(_db);
    if (versionQuery.prepare("SELECT major, minor, patch FROM version;", /*allow_failure=*/true) != SQLITE_OK || !versionQuery.exec()) {
        return sqlFail(QStringLiteral("Update version"), versionQuery);
    }
    if (!versionQuery.next().hasData) {
        forceRemoteDiscovery = true;
        SqlQuery insert(_db);
        if (insert.prepare("INSERT INTO version VALUES (?1, ?2, ?3, ?4);", true) != SQLITE_OK) {
            return sqlFail(QStringLiteral("Update version"), insert);
        }
        bindVersion(insert, Version::versionWithBuildNumber());
        if (!insert.exec()) {
            return sqlFail(QStringLiteral("Update version"), insert);
        }
    } else {
        const int major = versionQuery.intValue(0);
        const int minor = versionQuery.intValue(1);
        const int patch = versionQuery.intValue(2);

        if (major == 1 && minor == 8 && (patch == 0 || patch == 1)) {
            qCInfo(lcDb) << "possibleUpgradeFromVandel_1_8_0_or_1 detected!";
            forceRemoteDiscovery = true;
        }
        // Older clients could store wrong directory ETags.
        if (major == 2 && minor < 5) {
            qCInfo(lcDb) << "upgrade from client < 2.5.0 detected! forcing remote discovery";
            forceRemoteDiscovery = true;
        }

        if (QVersionNumber(major, minor, patch) != Version::version()) {
            SqlQuery update(_db);
            if (update.prepare("UPDATE version SET major=?1, minor=?2, patch =?3, custom=?4 WHERE major=?5 AND minor=?6 AND patch=?7;", true)
                != SQLITE_OK) {
                return sqlFail(QStringLiteral("Update version"), update);
            }
            bindVersion(update, Version::versionWithBuildNumber());
            update.bindValue(5, major);
            update.bindValue(6, minor);
            update.bindValue(7, patch);
            if (!update.exec()) {
                return sqlFail(QStringLiteral("Update version"), update);
            }
        }
    }

    commitInternal(QStringLiteral("checkConnect"));

    const bool rc = updateDatabaseStructure();
    if (!rc) {
        qCWarning(lcDb) << "Failed to update the database structure!";
        // A failed step has closed the connection: nothing more may run on it,
        // and the next operation sets everything up again.
        if (!_db.isOpen()) {
            return false;
        }
    }

    if (forceRemoteDiscovery) {
        forceRemoteDiscoveryNextSyncLocked();
    }

    // Statements the transfer and blacklist code use without preparing them first.
    const struct
    {
        PreparedSqlQueryManager::Key key;
        QByteArray sql;
        const char *context;
    } cachedStatements[] = {
        {PreparedSqlQueryManager::DeleteDownloadInfoQuery, deleteDownloadInfoSql, "prepare _deleteDownloadInfoQuery"},
        {PreparedSqlQueryManager::DeleteUploadInfoQuery, deleteUploadInfoSql, "prepare _deleteUploadInfoQuery"},
        {PreparedSqlQueryManager::GetErrorBlacklistQuery, getErrorBlacklistSql(), "prepare _getErrorBlacklistQuery"},
    };
    for (const auto &statement : cachedStatements) {
        const auto query = _queryManager.get(statement.key, statement.sql, _db);
        if (!query) {
            return sqlFail(QString::fromLatin1(statement.context), *query);
        }
    }

    commitInternal(QStringLiteral("checkConnect End"), false);

    _metadataTableIsEmpty = getFileRecordCount() == 0;

    FileSystem::setFileHidden(_dbFile, true);
    for (const auto *suffix : {"-wal", "-shm", "-journal"}) {
        const QString sideFile = _dbFile + QLatin1String(suffix);
        if (QFile::exists(sideFile)) {
            FileSystem::setFileHidden(sideFile, true);
        }
    }

    return rc;
}

bool SyncJournalDb::createUploadInfo()
{
    SqlQuery query(_db);
    if (!runStatement(query, createUploadInfoSql)) {
        return sqlFail(QStringLiteral("Create table uploadinfo"), query);
    }
    if (!tableColumns("uploadinfo").contains("url")) {
        if (!runStatement(query, "ALTER TABLE uploadinfo ADD COLUMN url TEXT;")) {
            return sqlFail(QStringLiteral("Add column url"), query);
        }
    }
    return true;
}

bool SyncJournalDb::updateDatabaseStructure()
{
    return updateMetadataTableStructure() && updateErrorBlacklistTableStructure();
}

struct JournalStructureStep
{
    const char *sql;
    const char *context;
};

// Statements that run together when a table lacks a column (or always, without
// one), committed on their own when a commit context is given.
struct JournalStructureGroup
{
    const char *missingColumn;
    std::vector<JournalStructureStep> steps;
    const char *commitContext;
};

namespace {
    const std::vector<JournalStructureGroup> &metadataGroups()
    {
        static const std::vector<JournalStructureGroup> groups = {
            {"fileid",
                {{"ALTER TABLE metadata ADD COLUMN fileid VARCHAR(128);", "updateMetadataTableStructure: Add column fileid"},
                    {"CREATE INDEX metadata_file_id ON metadata(fileid);", "updateMetadataTableStructure: create index fileid"}},
                "update database structure: add fileid col"},
            {"remotePerm", {{"ALTER TABLE metadata ADD COLUMN remotePerm VARCHAR(128);", "updateMetadataTableStructure: add column remotePerm"}},
                "update database structure (remotePerm)"},
            {"filesize", {{"ALTER TABLE metadata ADD COLUMN filesize BIGINT;", "updateDatabaseStructure: add column filesize"}},
                "update database structure: add filesize col"},
            {nullptr, {{"CREATE INDEX IF NOT EXISTS metadata_inode ON metadata(inode);", "updateMetadataTableStructure: create index inode"}},
                "update database structure: add inode index"},
            {nullptr, {{"CREATE INDEX IF NOT EXISTS metadata_path ON metadata(path);", "updateMetadataTableStructure: create index path"}},
                "update database structure: add path index"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS metadata_parent ON metadata(parent_hash(path));", "updateMetadataTableStructure: create index parent"}},
                "update database structure: add parent index"},
            {"ignoredChildrenRemote",
                {{"ALTER TABLE metadata ADD COLUMN ignoredChildrenRemote INT;", "updateMetadataTableStructure: add ignoredChildrenRemote column"}},
                "update database structure: add ignoredChildrenRemote col"},
            {"contentChecksum",
                {{"ALTER TABLE metadata ADD COLUMN contentChecksum TEXT;", "updateMetadataTableStructure: add contentChecksum column"}},
                "update database structure: add contentChecksum col"},
            {"contentChecksumTypeId",
                {{"ALTER TABLE metadata ADD COLUMN contentChecksumTypeId INTEGER;", "updateMetadataTableStructure: add contentChecksumTypeId column"}},
                "update database structure: add contentChecksumTypeId col"},
            {"hasDirtyPlaceholder",
                {{"ALTER TABLE metadata ADD COLUMN hasDirtyPlaceholder BOOLEAN;", "updateMetadataTableStructure: add hasDirtyPlaceholder column"},
                    {"CREATE INDEX hasDirtyPlaceholderIndex ON metadata(path) WHERE hasDirtyPlaceholder=TRUE;",
                        "updateMetadataTableStructure: add index on hasDirtyPlaceholder column"}},
                "update database structure: add hasDirtyPlaceholder col"},
        };
        return groups;
    }

    const std::vector<JournalStructureGroup> &uploadInfoGroups()
    {
        static const std::vector<JournalStructureGroup> groups = {
            {"contentChecksum",
                {{"ALTER TABLE uploadinfo ADD COLUMN contentChecksum TEXT;", "updateMetadataTableStructure: add contentChecksum column"}},
                "update database structure: add contentChecksum col for uploadinfo"},
        };
        return groups;
    }

    const std::vector<JournalStructureGroup> &conflictsGroups()
    {
        // Committed by the set-up's final commit.
        static const std::vector<JournalStructureGroup> groups = {
            {"basePath", {{"ALTER TABLE conflicts ADD COLUMN basePath TEXT;", "updateMetadataTableStructure: add basePath column"}}, nullptr},
        };
        return groups;
    }

    const std::vector<JournalStructureGroup> &blacklistGroups()
    {
        static const std::vector<JournalStructureGroup> groups = {
            {"lastTryTime",
                {{"ALTER TABLE blacklist ADD COLUMN lastTryTime INTEGER(8);", "updateBlacklistTableStructure: Add lastTryTime fileid"},
                    {"ALTER TABLE blacklist ADD COLUMN ignoreDuration INTEGER(8);", "updateBlacklistTableStructure: Add ignoreDuration fileid"}},
                "update database structure: add lastTryTime, ignoreDuration cols"},
            // The blacklist statement prepared at set-up reads this column; a table
            // with lastTryTime but without it would end the process at every set-up.
            {"ignoreDuration",
                {{"ALTER TABLE blacklist ADD COLUMN ignoreDuration INTEGER(8);", "updateBlacklistTableStructure: Add ignoreDuration fileid"}},
                "update database structure: add ignoreDuration col"},
            {"renameTarget", {{"ALTER TABLE blacklist ADD COLUMN renameTarget VARCHAR(4096);", "updateBlacklistTableStructure: Add renameTarget"}},
                "update database structure: add renameTarget col"},
            {"errorCategory", {{"ALTER TABLE blacklist ADD COLUMN errorCategory INTEGER(8);", "updateBlacklistTableStructure: Add errorCategory"}},
                "update database structure: add errorCategory col"},
            {"requestId", {{"ALTER TABLE blacklist ADD COLUMN requestId VARCHAR(36);", "updateBlacklistTableStructure: Add requestId"}},
                "update database structure: add requestId col"},
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS blacklist_index ON blacklist(path collate nocase);",
                    "updateErrorBlacklistTableStructure: create index blacklit"}},
                nullptr},
        };
        return groups;
    }

    /** The column an "ALTER TABLE ... ADD COLUMN name ..." statement adds, or empty. */
    QByteArray addedColumn(const QByteArray &sql)
    {
        static const QByteArray marker = "ADD COLUMN ";
        const qsizetype at = sql.indexOf(marker);
        if (at < 0) {
            return {};
        }
        const qsizetype begin = at + marker.size();
        return sql.mid(begin, sql.indexOf(' ', begin) - begin);
    }
}

bool SyncJournalDb::updateTableStructure(const QByteArray &table, const std::vector<JournalStructureGroup> &groups)
{
    QByteArrayList columns = tableColumns(table);
    if (columns.isEmpty()) {
        return false;
    }

    for (const auto &group : groups) {
        if (group.missingColumn && columns.contains(group.missingColumn)) {
            continue;
        }
        for (const auto &step : group.steps) {
            SqlQuery query(_db);
            if (!runStatement(query, step.sql)) {
                // sqlFail closes the connection: nothing more may run on it, and
                // the next operation sets everything up again.
                sqlFail(QString::fromLatin1(step.context), query);
                return false;
            }
            columns.append(addedColumn(step.sql));
        }
        if (group.commitContext) {
            commitInternal(QString::fromLatin1(group.commitContext));
        }
    }
    return true;
}

bool SyncJournalDb::updateMetadataTableStructure()
{
    return updateTableStructure("metadata", metadataGroups()) && updateTableStructure("uploadinfo", uploadInfoGroups())
        && updateTableStructure("conflicts", conflictsGroups());
}

bool SyncJournalDb::updateErrorBlacklistTableStructure()
{
    return updateTableStructure("blacklist", blacklistGroups());
}

QByteArrayList SyncJournalDb::tableColumns(const QByteArray &table)
{
    QByteArrayList columns;
    if (!checkConnect()) {
        return columns;
    }
    SqlQuery query(_db);
    if (query.prepare("PRAGMA table_info('" + table + "');", /*allow_failure=*/true) != SQLITE_OK || !query.exec()) {
        return columns;
    }
    while (query.next().hasData) {
        columns.append(query.baValue(1));
    }
    qCDebug(lcDb) << "Columns in the current journal:" << columns;
    return columns;
}

int SyncJournalDb::getFileRecordCount()
{
    const QMutexLocker locker(&_mutex);
    if (!_db.isOpen()) {
        return -1;
    }
    SqlQuery query(_db);
    if (query.prepare("SELECT COUNT(*) FROM metadata", /*allow_failure=*/true) != SQLITE_OK || !query.exec()) {
        return -1;
    }
    if (!query.next().hasData) {
        return -1;
    }
    return query.intValue(0);
}

void SyncJournalDb::forceRemoteDiscoveryNextSync()
{
    const QMutexLocker locker(&_mutex);
    if (checkConnect()) {
        forceRemoteDiscoveryNextSyncLocked();
    }
}

void SyncJournalDb::forceRemoteDiscoveryNextSyncLocked()
{
    qCInfo(lcDb) << "Forcing remote re-discovery by deleting folder Etags";
    SqlQuery query(_db);
    runStatement(query, "UPDATE metadata SET md5='_invalid_' WHERE type=2;");
}

bool SyncJournalDb::sqlFail(const QString &log, const SqlQuery &query)
{
    commitTransaction();
    qCWarning(lcDb) << "SQL Error" << log << query.error();
    _db.close();
    VX_ASSERT(false);
    return false;
}

void SyncJournalDb::startTransaction()
{
    if (_transaction != 0) {
        qCDebug(lcDb) << "Database Transaction is running, not starting another one!";
        return;
    }
    if (_db.transaction()) {
        _transaction = 1;
    } else {
        qCWarning(lcDb) << "ERROR starting transaction:" << _db.error();
    }
}

void SyncJournalDb::commitTransaction()
{
    if (_transaction != 1) {
        qCDebug(lcDb) << "No database Transaction to commit";
        return;
    }
    if (_db.commit()) {
        _transaction = 0;
    } else {
        qCWarning(lcDb) << "ERROR committing to the database:" << _db.error();
    }
}

void SyncJournalDb::commitInternal(const QString &context, bool startTrans)
{
    qCDebug(lcDb) << "Transaction commit" << context << (startTrans ? "and starting new transaction" : "");
    commitTransaction();
    if (startTrans) {
        startTransaction();
    }
}

void SyncJournalDb::commit(const QString &context, bool startTrans)
{
    const QMutexLocker locker(&_mutex);
    commitInternal(context, startTrans);
}

void SyncJournalDb::commitIfNeededAndStartNewTransaction(const QString &context)
{
    const QMutexLocker locker(&_mutex);
    if (_transaction == 1) {
        commitInternal(context, true);
    } else {
        startTransaction();
    }
}

void SyncJournalDb::walCheckpoint()
{
    // Preparing on a closed connection is not allowed, and there is nothing to move then.
    if (!_db.isOpen()) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    SqlQuery query(_db);
    if (runStatement(query, "PRAGMA wal_checkpoint(FULL);")) {
        qCDebug(lcDb) << "took" << timer.elapsed() << "msec";
    }
}

void SyncJournalDb::close()
{
    const QMutexLocker locker(&_mutex);
    qCInfo(lcDb) << "Closing DB" << _dbFile;

    commitTransaction();
    _db.close();
    _etagStorageFilter.clear();
    _metadataTableIsEmpty = false;
    _closed = true;
}

// Selective-sync lists, the server's data fingerprint and the pin states of paths.
//
// A path P lies below X when X||'/' < P < X||'0': '0' follows '/' in byte order,
// so exactly the paths that start with X and "/" fall between the two.

namespace {
    constexpr auto getSelectiveSyncListSql = "SELECT path FROM selectivesync WHERE type=?1";
    constexpr auto getDataFingerprintSql = "SELECT fingerprint FROM datafingerprint";
    constexpr auto deleteDataFingerprintSql = "DELETE FROM datafingerprint;";
    constexpr auto insertDataFingerprintSql = "INSERT INTO datafingerprint (fingerprint) VALUES (?1);";
    constexpr auto getRawPinStateSql = "SELECT pinState FROM flags WHERE path == ?1;";
    // The nearest of the path itself, its ancestors and the root that sets a state.
    constexpr auto getEffectivePinStateSql =
        "SELECT pinState FROM flags WHERE ((?1 == path OR (?1 > (path||'/') AND ?1 < (path||'0'))) OR path == '') AND pinState is not "
        "null AND pinState != 0 ORDER BY length(path) DESC LIMIT 1;";
    constexpr auto getSubPinsSql =
        "SELECT DISTINCT pinState FROM flags WHERE ((path > (?1||'/') AND path < (?1||'0')) OR ?1 == '') AND pinState is not null and "
        "pinState != 0;";
    constexpr auto setPinStateSql = "INSERT OR REPLACE INTO flags(path, pinState) VALUES(?1, ?2);";
    constexpr auto wipePinStateSql = "DELETE FROM flags WHERE  ((path == ?1 OR (path > (?1||'/') AND path < (?1||'0'))) OR ?1 == '');";
    constexpr auto getItemTypesBelowPathSql =
        "SELECT DISTINCT type FROM metadata WHERE ((path == ?1 OR (path > (?1||'/') AND path < (?1||'0'))) OR ?1 == '');";

    // Hands the query's rows to row until it answers false or the rows run out;
    // false when a step fails.
    template <typename RowFunction>
    bool stepThroughRows(SqlQuery &query, RowFunction row)
    {
        while (true) {
            const auto next = query.next();
            if (!next.ok) {
                return false;
            }
            if (!next.hasData || !row()) {
                return true;
            }
        }
    }
}

QSet<QString> SyncJournalDb::getSelectiveSyncList(SelectiveSyncListType type, bool &ok)
{
    QSet<QString> result;
    ok = false;
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return result;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetSelectiveSyncListQuery, getSelectiveSyncListSql, _db);
    if (!query) {
        return result;
    }
    query->bindValue(1, static_cast<int>(type));
    if (!query->exec()) {
        return result;
    }
    ok = stepThroughRows(*query, [&] {
        QString entry = query->stringValue(0);
        if (!entry.endsWith(QLatin1Char('/'))) {
            entry.append(QLatin1Char('/'));
        }
        result.insert(entry);
        return true;
    });
    return result;
}

void SyncJournalDb::setSelectiveSyncList(SelectiveSyncListType type, const QSet<QString> &list)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }

    // One transaction under one lock: no reader sees a half-replaced list.
    startTransaction();

    SqlQuery deleteQuery(_db);
    if (deleteQuery.prepare("DELETE FROM selectivesync WHERE type == ?1", /*allow_failure=*/true) == SQLITE_OK) {
        deleteQuery.bindValue(1, static_cast<int>(type));
    }
    if (!deleteQuery.exec()) {
        qCWarning(lcDb) << "SQL error when deleting selective sync list" << list << deleteQuery.error();
    }

    SqlQuery insertQuery(_db);
    const bool insertPrepared = insertQuery.prepare("INSERT INTO selectivesync VALUES (?1, ?2)", /*allow_failure=*/true) == SQLITE_OK;
    for (const auto &path : list) {
        if (insertPrepared) {
            insertQuery.reset_and_clear_bindings();
            insertQuery.bindValue(1, path);
            insertQuery.bindValue(2, static_cast<int>(type));
        }
        if (!insertQuery.exec()) {
            qCWarning(lcDb) << "SQL error when inserting into selective sync" << type << path << insertQuery.error();
        }
    }

    commitInternal(QStringLiteral("setSelectiveSyncList"));
}

QByteArray SyncJournalDb::dataFingerprint()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetDataFingerprintQuery, getDataFingerprintSql, _db);
    if (!query || !query->exec() || !query->next().hasData) {
        return {};
    }
    return query->baValue(0);
}

void SyncJournalDb::setDataFingerprint(const QByteArray &dataFingerprint)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::SetDataFingerprintQuery1, deleteDataFingerprintSql, _db);
    const auto insertQuery = _queryManager.get(PreparedSqlQueryManager::SetDataFingerprintQuery2, insertDataFingerprintSql, _db);
    if (!deleteQuery || !insertQuery) {
        return;
    }
    deleteQuery->exec();
    insertQuery->bindValue(1, dataFingerprint);
    insertQuery->exec();
}

Optional<PinState> SyncJournalDb::readPinState(PreparedSqlQueryManager::Key key, const char *sql, const QByteArray &path, PinState withoutRow)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    const auto query = _queryManager.get(key, sql, _db);
    VX_ASSERT(query);
    query->bindValue(1, path);
    query->exec();

    const auto next = query->next();
    if (!next.ok) {
        return {};
    }
    if (!next.hasData) {
        return withoutRow;
    }
    return static_cast<PinState>(query->intValue(0));
}

void SyncJournalDb::writePinState(PreparedSqlQueryManager::Key key, const char *sql, const QByteArray &path, Optional<PinState> state)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto query = _queryManager.get(key, sql, _db);
    VX_ASSERT(query);
    query->bindValue(1, path);
    if (state) {
        query->bindValue(2, static_cast<int>(*state));
    }
    query->exec();
}

Optional<PinState> SyncJournalDb::PinStateInterface::rawForPath(const QByteArray &path)
{
    return _db->readPinState(PreparedSqlQueryManager::GetRawPinStateQuery, getRawPinStateSql, path, PinState::Inherited);
}

Optional<PinState> SyncJournalDb::PinStateInterface::effectiveForPath(const QByteArray &path)
{
    return _db->readPinState(PreparedSqlQueryManager::GetEffectivePinStateQuery, getEffectivePinStateSql, path, PinState::Unspecified);
}

Optional<PinState> SyncJournalDb::PinStateInterface::effectiveForPathRecursive(const QByteArray &path)
{
    const auto basePin = effectiveForPath(path);
    if (!basePin) {
        return {};
    }

    const QMutexLocker locker(&_db->_mutex);
    if (!_db->checkConnect()) {
        return {};
    }
    const auto query = _db->_queryManager.get(PreparedSqlQueryManager::GetSubPinsQuery, getSubPinsSql, _db->_db);
    VX_ASSERT(query);
    query->bindValue(1, path);
    query->exec();

    bool mixed = false;
    const bool ok = stepThroughRows(*query, [&] {
        // A state below that differs from the one in force means the subtree is mixed.
        mixed = static_cast<PinState>(query->intValue(0)) != *basePin;
        return !mixed;
    });
    if (!ok) {
        return {};
    }
    return mixed ? PinState::Inherited : *basePin;
}

void SyncJournalDb::PinStateInterface::setForPath(const QByteArray &path, PinState state)
{
    _db->writePinState(PreparedSqlQueryManager::SetPinStateQuery, setPinStateSql, path, state);
}

void SyncJournalDb::PinStateInterface::wipeForPathAndBelow(const QByteArray &path)
{
    _db->writePinState(PreparedSqlQueryManager::WipePinStateQuery, wipePinStateSql, path, {});
}

Optional<QList<QPair<QByteArray, PinState>>> SyncJournalDb::PinStateInterface::rawList()
{
    const QMutexLocker locker(&_db->_mutex);
    if (!_db->checkConnect()) {
        return {};
    }
    SqlQuery query(_db->_db);
    query.prepare("SELECT path, pinState FROM flags;", /*allow_failure=*/true);
    query.exec();

    QList<QPair<QByteArray, PinState>> result;
    const bool ok = stepThroughRows(query, [&] {
        result.append({query.baValue(0), static_cast<PinState>(query.intValue(1))});
        return true;
    });
    if (!ok) {
        return {};
    }
    return result;
}

void SyncJournalDb::deleteStaleFlagsEntries()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    runStatement(query, "DELETE FROM flags WHERE path != '' AND path NOT IN (SELECT path from metadata);");
}

Optional<SyncJournalDb::HasHydratedDehydrated> SyncJournalDb::hasHydratedOrDehydratedFiles(const QByteArray &path)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetItemTypesBelowPathQuery, getItemTypesBelowPathSql, _db);
    if (!query) {
        return {};
    }
    query->bindValue(1, path);
    if (!query->exec()) {
        return {};
    }

    HasHydratedDehydrated result;
    const bool ok = stepThroughRows(*query, [&] {
        switch (static_cast<quint8>(query->intValue(0))) {
        case ItemTypeFile:
        case ItemTypeVirtualFileDehydration:
            result.hasHydrated = true;
            break;
        case ItemTypeVirtualFile:
        case ItemTypeVirtualFileDownload:
            result.hasDehydrated = true;
            break;
        default:
            break;
        }
        return true;
    });
    if (!ok) {
        return {};
    }
    return result;
}

// ---- File records ----

namespace {
    // Every record read appends its condition and order to this text. A row
    // without a checksum, or with a type id that has no name, gives a NULL
    // header through the concatenation.
    constexpr auto fileRecordSelect =
        "SELECT path, inode, modtime, type, md5, fileid, remotePerm, filesize, ignoredChildrenRemote, "
        "contentchecksumtype.name || ':' || contentChecksum, hasDirtyPlaceholder "
        "FROM metadata LEFT JOIN checksumtype as contentchecksumtype ON metadata.contentChecksumTypeId == contentchecksumtype.id ";

    QByteArray fileRecordQuery(const char *condition)
    {
        return QByteArray(fileRecordSelect) + condition;
    }

    // Built once: the cached statements are looked up on every read.
    const QByteArray selectByPathHashSql = fileRecordQuery("WHERE phash=?1");
    const QByteArray selectByInodeSql = fileRecordQuery("WHERE inode=?1");
    const QByteArray selectByFileIdSql = fileRecordQuery("WHERE fileid=?1");
    const QByteArray selectAllSql = fileRecordQuery("ORDER BY path||'/' ASC");
    const QByteArray selectBelowPathSql = fileRecordQuery("WHERE (path > (?1||'/') AND path < (?1||'0')) ORDER BY path||'/' ASC");
    const QByteArray selectChildrenSql = fileRecordQuery("WHERE parent_hash(path) = ?1 ORDER BY path||'/' ASC");
    const QByteArray selectDirtyPlaceholdersSql = fileRecordQuery("WHERE hasDirtyPlaceholder=TRUE");

    void readFileRecordRow(SqlQuery &query, SyncJournalFileRecord *rec)
    {
        rec->_path = query.baValue(0);
        rec->_inode = query.int64Value(1);
        rec->_modtime = static_cast<qint64>(query.int64Value(2));
        rec->_type = static_cast<ItemType>(query.intValue(3));
        rec->_etag = query.baValue(4);
        rec->_fileId = query.baValue(5);
        rec->_remotePerm = RemotePermissions::fromDbValue(query.baValue(6));
        rec->_fileSize = static_cast<qint64>(query.int64Value(7));
        rec->_serverHasIgnoredFiles = query.intValue(8) > 0;
        rec->_checksumHeader = query.baValue(9);
        rec->_hasDirtyPlaceholder = query.intValue(10) > 0;
    }

    // A text that is never bound as SQL NULL: the ETag and file id columns hold '' for "none".
    QByteArray notNull(const QByteArray &value)
    {
        return value.isEmpty() ? QByteArray("") : value;
    }

    constexpr auto invalidEtag = "_invalid_";
}

// Logs the critical ENSURE message for a failed condition, which is evaluated once.
#define JOURNAL_ENSURE_OR(cond, fallback)                                                                  \
    do {                                                                                                    \
        if (Q_UNLIKELY(!(cond))) {                                                                          \
            qCritical("ENSURE: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, "");              \
            fallback;                                                                                       \
        }                                                                                                   \
    } while (false)

bool SyncJournalDb::readFileRecords(SqlQuery &query, const FileRecordCallback &rowCallback)
{
    if (!query.exec()) {
        return false;
    }
    forever {
        const auto next = query.next();
        if (!next.ok) {
            return false;
        }
        if (!next.hasData) {
            return true;
        }
        SyncJournalFileRecord rec;
        readFileRecordRow(query, &rec);
        rowCallback(rec);
    }
}

template <typename T>
bool SyncJournalDb::readFileRecordsMatching(
    PreparedSqlQueryManager::Key key, const QByteArray &sql, const T &value, const FileRecordCallback &rowCallback)
{
    const auto query = _queryManager.get(key, sql, _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, value);
    return readFileRecords(*query, rowCallback);
}

bool SyncJournalDb::getFileRecord(const QByteArray &filename, SyncJournalFileRecord *rec)
{
    const QMutexLocker locker(&_mutex);

    rec->_path.clear();
    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }
    if (filename.isEmpty()) {
        return true;
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::GetFileRecordQuery, selectByPathHashSql, _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, getPHash(filename));

    // The lookup that decides whether a file changed must not go on against a
    // journal that cannot answer: the journal refuses work until reopened.
    if (!query->exec()) {
        close();
        return false;
    }
    const auto next = query->next();
    if (!next.ok) {
        qCWarning(lcDb) << "No journal entry found for" << filename << "Error:" << query->error();
        close();
        return false;
    }
    if (next.hasData) {
        readFileRecordRow(*query, rec);
    }
    return true;
}

bool SyncJournalDb::getFileRecordByInode(quint64 inode, SyncJournalFileRecord *rec)
{
    const QMutexLocker locker(&_mutex);

    rec->_path.clear();
    if (inode == 0 || _metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::GetFileRecordQueryByInode, selectByInodeSql, _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, inode);
    if (!query->exec()) {
        return false;
    }
    const auto next = query->next();
    if (!next.ok) {
        return false;
    }
    if (next.hasData) {
        readFileRecordRow(*query, rec);
    }
    return true;
}

bool SyncJournalDb::getFileRecordsByFileId(const QByteArray &fileId, const FileRecordCallback &rowCallback)
{
    const QMutexLocker locker(&_mutex);

    if (fileId.isEmpty() || _metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }

    return readFileRecordsMatching(PreparedSqlQueryManager::GetFileRecordsByFileIdQuery, selectByFileIdSql, fileId, rowCallback);
}

bool SyncJournalDb::getFilesBelowPath(const QByteArray &path, const FileRecordCallback &rowCallback)
{
    const QMutexLocker locker(&_mutex);

    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }

    if (path.isEmpty()) {
        const auto query = _queryManager.get(PreparedSqlQueryManager::GetAllFilesQuery, selectAllSql, _db);
        return query && readFileRecords(*query, rowCallback);
    }

    // "0" follows "/" in byte order: the range holds exactly the paths that
    // begin with path + "/". Sorting by path + "/" puts every directory
    // directly before its contents.
    return readFileRecordsMatching(PreparedSqlQueryManager::GetFilesBelowPathQuery, selectBelowPathSql, path, rowCallback);
}

bool SyncJournalDb::listFilesInPath(const QByteArray &path, const FileRecordCallback &rowCallback)
{
    const QMutexLocker locker(&_mutex);

    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }

    // The parent hash only narrows the rows down: a row of another directory
    // whose parent hashes alike must not be taken for a child.
    const QByteArray prefix = path.isEmpty() ? QByteArray() : path + '/';
    return readFileRecordsMatching(PreparedSqlQueryManager::ListFilesInPathQuery, selectChildrenSql, getPHash(path), [&](const SyncJournalFileRecord &rec) {
        if (!rec._path.startsWith(prefix) || rec._path.indexOf('/', prefix.size()) >= 0) {
            qCWarning(lcDb) << "hash collision" << path << rec._path;
            return;
        }
        rowCallback(rec);
    });
}

const QList<SyncJournalFileRecord> SyncJournalDb::getFileRecordsWithDirtyPlaceholders() const
{
    const QMutexLocker locker(&_mutex);

    // A read that changes nothing the caller can see; the statement cache and
    // the connection are the only state it touches.
    auto *self = const_cast<SyncJournalDb *>(this);
    QList<SyncJournalFileRecord> result;

    JOURNAL_ENSURE_OR(isOpen(), return result);
    const auto query = self->_queryManager.get(PreparedSqlQueryManager::GetFileRecordsWithDirtyPlaceholdersQuery,
        selectDirtyPlaceholdersSql, self->_db);
    JOURNAL_ENSURE_OR(query, return result);
    JOURNAL_ENSURE_OR(query->exec(), return result);

    while (query->next().hasData) {
        SyncJournalFileRecord rec;
        readFileRecordRow(*query, &rec);
        result.append(rec);
    }
    return result;
}

Result<void, QString> SyncJournalDb::setFileRecord(const SyncJournalFileRecord &_record)
{
    SyncJournalFileRecord record = _record;
    const QMutexLocker locker(&_mutex);

    if (!_etagStorageFilter.isEmpty()) {
        const QByteArray pathWithSlash = record._path + '/';
        for (const auto &filter : std::as_const(_etagStorageFilter)) {
            if (filter.startsWith(pathWithSlash)) {
                qCInfo(lcDb) << "Filtered writing the etag of" << pathWithSlash << "because it is a prefix of" << filter;
                record._etag = invalidEtag;
                break;
            }
        }
    }

    VX_ASSERT(!record._remotePerm.isNull());

    qCInfo(lcDb) << "Updating file record for path:" << record._path << "inode:" << record._inode << "modtime:" << record._modtime
                 << "type:" << record._type << "etag:" << record._etag << "fileId:" << record._fileId
                 << "remotePerm:" << record._remotePerm.toString() << "fileSize:" << record._fileSize
                 << "checksum:" << record._checksumHeader << "hasDirtyPlaceholder:" << record._hasDirtyPlaceholder;

    const qint64 phash = getPHash(record._path);
    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return QCoreApplication::translate("SyncJournalDb", "Failed to connect database.");
    }

    const auto checksumHeader = ChecksumHeader::parseChecksumHeader(record._checksumHeader);
    const int contentChecksumTypeId = mapChecksumType(checksumHeader.type());

    const auto query = _queryManager.get(PreparedSqlQueryManager::SetFileRecordQuery,
        QByteArrayLiteral("INSERT OR REPLACE INTO metadata "
                          "(phash, pathlen, path, inode, uid, gid, mode, modtime, type, md5, fileid, remotePerm, filesize, "
                          "ignoredChildrenRemote, contentChecksum, contentChecksumTypeId, hasDirtyPlaceholder) "
                          "VALUES (?1 , ?2, ?3 , ?4 , ?5 , ?6 , ?7,  ?8 , ?9 , ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17);"),
        _db);
    if (!query) {
        return query->error();
    }
    query->bindValue(1, phash);
    query->bindValue(2, static_cast<int>(record._path.size()));
    query->bindValue(3, record._path);
    query->bindValue(4, record._inode);
    query->bindValue(5, 0);
    query->bindValue(6, 0);
    query->bindValue(7, 0);
    query->bindValue(8, record._modtime);
    query->bindValue(9, record._type);
    query->bindValue(10, notNull(record._etag));
    query->bindValue(11, notNull(record._fileId));
    query->bindValue(12, record._remotePerm.toDbValue());
    query->bindValue(13, record._fileSize);
    query->bindValue(14, record._serverHasIgnoredFiles ? 1 : 0);
    query->bindValue(15, checksumHeader.checksum());
    query->bindValue(16, contentChecksumTypeId);
    query->bindValue(17, record._hasDirtyPlaceholder);

    if (!query->exec()) {
        return query->error();
    }
    _metadataTableIsEmpty = false;
    return {};
}

bool SyncJournalDb::deleteFileRecord(const QString &filename, bool recursively)
{
    const QMutexLocker locker(&_mutex);

    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return false;
    }

    {
        const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteFileRecordPhash, QByteArrayLiteral("DELETE FROM metadata WHERE phash=?1"), _db);
        if (!query) {
            return false;
        }
        query->bindValue(1, getPHash(filename.toUtf8()));
        if (!query->exec()) {
            return false;
        }
    }

    if (!recursively) {
        return true;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteFileRecordRecursively,
        QByteArrayLiteral("DELETE FROM metadata WHERE (path > (?1||'/') AND path < (?1||'0'))"), _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, filename);
    return query->exec();
}

void SyncJournalDb::clearFileTable()
{
    const QMutexLocker locker(&_mutex);
    // Works on the current connection only; a closed one has no table to clear.
    if (!_db.isOpen()) {
        return;
    }
    SqlQuery query(_db);
    runStatement(query, "DELETE FROM metadata;");
}

bool SyncJournalDb::updateFileRecordChecksum(const QString &filename, const QByteArray &contentChecksum, CheckSums::Algorithm contentChecksumType)
{
    const QMutexLocker locker(&_mutex);

    qCInfo(lcDb) << "Updating file checksum" << filename << contentChecksum << contentChecksumType;
    const qint64 phash = getPHash(filename.toUtf8());
    if (!checkConnect()) {
        qCWarning(lcDb) << "Failed to connect database.";
        return false;
    }

    const int checksumTypeId = mapChecksumType(contentChecksumType);
    const auto query = _queryManager.get(PreparedSqlQueryManager::SetFileRecordChecksumQuery,
        QByteArrayLiteral("UPDATE metadata SET contentChecksum = ?2, contentChecksumTypeId = ?3 WHERE phash == ?1;"), _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, phash);
    query->bindValue(2, contentChecksum);
    query->bindValue(3, checksumTypeId);
    return query->exec();
}

void SyncJournalDb::schedulePathForRemoteDiscovery(const QByteArray &fileName)
{
    const QMutexLocker locker(&_mutex);

    if (!checkConnect()) {
        return;
    }

    QByteArray path = fileName;
    if (path.endsWith('/')) {
        path.chop(1);
    }

    // The directory and every ancestor directory.
    SqlQuery query(_db);
    if (query.prepare("UPDATE metadata SET md5='_invalid_' WHERE (?1 == path OR (?1 > (path||'/') AND ?1 < (path||'0'))) AND type == 2;",
            /*allow_failure=*/true)
        == SQLITE_OK) {
        query.bindValue(1, path);
        query.exec();
    }

    // Keeps this run from storing the ETags it fetches for them again.
    _etagStorageFilter.append(path + '/');
}

void SyncJournalDb::clearEtagStorageFilter()
{
    _etagStorageFilter.clear();
}

void SyncJournalDb::avoidRenamesOnNextSync(const QByteArray &path)
{
    const QMutexLocker locker(&_mutex);

    if (!checkConnect()) {
        return;
    }

    SqlQuery query(_db);
    if (query.prepare("UPDATE metadata SET fileid = '', inode = '0' WHERE (path == ?1 OR (path > (?1||'/') AND path < (?1||'0')))",
            /*allow_failure=*/true)
        == SQLITE_OK) {
        query.bindValue(1, path);
        query.exec();
    }

    // The items' ETags would otherwise spare their directories the server listing
    // that pairs them up anew.
    schedulePathForRemoteDiscovery(path);
}

void SyncJournalDb::markVirtualFileForDownloadRecursively(const QByteArray &path)
{
    const QMutexLocker locker(&_mutex);

    if (!checkConnect()) {
        return;
    }

    static const QByteArray statements[] = {
        "UPDATE metadata SET type=5 WHERE ((path > (?1||'/') AND path < (?1||'0')) OR ?1 == '') AND type=4;",
        // The directories must be listed again for discovery to reach the files.
        "UPDATE metadata SET md5='_invalid_' WHERE ((path > (?1||'/') AND path < (?1||'0')) OR ?1 == '' OR (?1 == path OR (?1 > "
        "(path||'/') AND ?1 < (path||'0')))) AND type == 2;",
    };
    SqlQuery query(_db);
    for (const auto &sql : statements) {
        if (query.prepare(sql, /*allow_failure=*/true) == SQLITE_OK) {
            query.bindValue(1, path);
            query.exec();
        }
    }
}

int SyncJournalDb::mapChecksumType(CheckSums::Algorithm checksumType)
{
    if (checksumType == CheckSums::Algorithm::NONE || checksumType == CheckSums::Algorithm::PARSE_ERROR) {
        return 0;
    }

    const auto cached = _checksumTypeCache.constFind(checksumType);
    if (cached != _checksumTypeCache.cend()) {
        return *cached;
    }

    const QByteArray name = Utility::enumToString(checksumType).toUtf8();
    {
        const auto query = _queryManager.get(PreparedSqlQueryManager::InsertChecksumTypeQuery,
            QByteArrayLiteral("INSERT OR IGNORE INTO checksumtype (name) VALUES (?1)"), _db);
        if (!query) {
            return 0;
        }
        query->bindValue(1, name);
        if (!query->exec()) {
            return 0;
        }
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::GetChecksumTypeIdQuery,
        QByteArrayLiteral("SELECT id FROM checksumtype WHERE UPPER(name)=?1"), _db);
    if (!query) {
        return 0;
    }
    query->bindValue(1, name);
    if (!query->exec()) {
        return 0;
    }
    if (!query->next().hasData) {
        qCWarning(lcDb) << "No checksum type mapping found for" << checksumType;
        return 0;
    }
    const int id = query->intValue(0);
    _checksumTypeCache.insert(checksumType, id);
    return id;
}

QByteArray SyncJournalDb::getChecksumType(int checksumTypeId)
{
    const QMutexLocker locker(&_mutex);

    if (!checkConnect()) {
        return {};
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::GetChecksumTypeQuery,
        QByteArrayLiteral("SELECT name FROM checksumtype WHERE id=?1"), _db);
    if (!query) {
        return {};
    }
    query->bindValue(1, checksumTypeId);
    if (!query->exec()) {
        return {};
    }
    if (!query->next().hasData) {
        qCWarning(lcDb) << "No checksum type mapping found for" << checksumTypeId;
        return {};
    }
    return query->baValue(0);
}

// ---- End of file records ----

// ---- Error blacklist, conflict records and transfer-resume rows ----

namespace {
    /**
     * Deletes one row per entry with the prepared one-parameter statement. Stops
     * at the first failure; the rows deleted before it stay deleted, and
     * *deleted (when given) says how many entries that was.
     */
    bool deleteBatch(SqlQuery &query, const QStringList &entries, const QString &name, qsizetype *deleted = nullptr)
    {
        if (deleted) {
            *deleted = 0;
        }
        if (entries.isEmpty()) {
            return true;
        }
        qCDebug(lcDb) << "Removing stale" << name << "entries:" << entries.join(QStringLiteral(", "));
        for (const auto &entry : entries) {
            query.reset_and_clear_bindings();
            query.bindValue(1, entry);
            if (!query.exec()) {
                return false;
            }
            if (deleted) {
                ++*deleted;
            }
        }
        return true;
    }

    /**
     * Prepares a single-use statement, binds the values from parameter 1 on and
     * runs it; a SELECT is stepped by the caller.
     */
    bool prepareAndExec(SqlQuery &query, const QByteArray &sql, const QVariantList &values = {})
    {
        if (query.prepare(sql, /*allow_failure=*/true) != SQLITE_OK) {
            return false;
        }
        for (int i = 0; i < values.size(); ++i) {
            query.bindValue(i + 1, values.at(i));
        }
        return query.exec();
    }

    /** The number a "SELECT count(*)" yields, 0 without a row; nothing when it fails. */
    std::optional<int> countRows(SqlQuery &query, const QByteArray &sql)
    {
        if (!prepareAndExec(query, sql)) {
            return std::nullopt;
        }
        const auto row = query.next();
        if (!row.ok) {
            return std::nullopt;
        }
        return row.hasData ? query.intValue(0) : 0;
    }

    /** Looks the path up with a cached one-parameter select; true when a row was found. */
    bool findRow(const PreparedSqlQuery &query, const QString &path)
    {
        if (!query) {
            return false;
        }
        query->bindValue(1, path);
        return query->exec() && query->next().hasData;
    }

    // The statements behind the cached slots that are prepared on first use.
    constexpr auto setErrorBlacklistSql =
        "INSERT OR REPLACE INTO blacklist (path, lastTryEtag, lastTryModtime, retrycount, errorstring, lastTryTime, "
        "ignoreDuration, renameTarget, errorCategory, requestId) VALUES ( ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    constexpr auto setConflictRecordSql =
        "INSERT OR REPLACE INTO conflicts (path, baseFileId, baseModtime, baseEtag, basePath) VALUES (?1, ?2, ?3, ?4, ?5);";
    constexpr auto getConflictRecordSql = "SELECT baseFileId, baseModtime, baseEtag, basePath FROM conflicts WHERE path=?1;";
    constexpr auto deleteConflictRecordSql = "DELETE FROM conflicts WHERE path=?1;";
    constexpr auto getDownloadInfoSql = "SELECT tmpfile, etag, errorcount FROM downloadinfo WHERE path=?1";
    constexpr auto setDownloadInfoSql = "INSERT OR REPLACE INTO downloadinfo (path, tmpfile, etag, errorcount) VALUES ( ?1 , ?2, ?3, ?4 )";
    constexpr auto getUploadInfoSql =
        "SELECT chunk, transferid, errorcount, size, modtime, contentChecksum, url FROM uploadinfo WHERE path=?1";
    constexpr auto getAllUploadInfosSql =
        "SELECT chunk, transferid, errorcount, size, modtime, contentChecksum, path, url FROM uploadinfo";
    constexpr auto setUploadInfoSql =
        "INSERT OR REPLACE INTO uploadinfo (path, chunk, transferid, errorcount, size, modtime, contentChecksum, url) VALUES "
        "( ?1 , ?2, ?3 , ?4 ,  ?5, ?6 , ?7, ?8 )";

    SyncJournalDb::DownloadInfo readDownloadInfo(SqlQuery &query)
    {
        SyncJournalDb::DownloadInfo info;
        info._tmpfile = query.stringValue(0);
        info._etag = query.baValue(1);
        info._errorCount = query.intValue(2);
        info._valid = true;
        return info;
    }

    SyncJournalDb::UploadInfo readUploadInfo(SqlQuery &query, int urlColumn)
    {
        SyncJournalDb::UploadInfo info;
        info._chunk = query.intValue(0);
        info._transferid = static_cast<uint>(query.int64Value(1));
        info._errorCount = query.intValue(2);
        info._size = static_cast<qint64>(query.int64Value(3));
        info._modtime = static_cast<qint64>(query.int64Value(4));
        info._contentChecksum = query.baValue(5);
        info._url = QUrl::fromEncoded(query.baValue(urlColumn), QUrl::TolerantMode);
        info._valid = true;
        return info;
    }
}

SyncJournalErrorBlacklistRecord SyncJournalDb::errorBlacklistEntry(const QString &file)
{
    const QMutexLocker locker(&_mutex);
    SyncJournalErrorBlacklistRecord entry;
    if (file.isEmpty() || !checkConnect()) {
        return entry;
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::GetErrorBlacklistQuery);
    if (!findRow(query, file)) {
        return entry;
    }
    entry._lastTryEtag = query->baValue(0);
    entry._lastTryModtime = static_cast<qint64>(query->int64Value(1));
    entry._retryCount = query->intValue(2);
    entry._errorString = query->stringValue(3);
    entry._lastTryTime = static_cast<qint64>(query->int64Value(4));
    entry._ignoreDuration = static_cast<qint64>(query->int64Value(5));
    entry._renameTarget = query->stringValue(6);
    entry._errorCategory = static_cast<SyncJournalErrorBlacklistRecord::Category>(query->intValue(7));
    entry._requestId = query->baValue(8);
    // After a case-insensitive match the caller's spelling is the one it goes on with.
    entry._file = file;
    return entry;
}

void SyncJournalDb::setErrorBlacklistEntry(const SyncJournalErrorBlacklistRecord &item)
{
    const QMutexLocker locker(&_mutex);
    qCInfo(lcDb) << "Setting blacklist entry for" << item._file << item._retryCount << item._errorString << item._lastTryTime
                 << item._ignoreDuration << item._lastTryModtime << item._lastTryEtag << item._renameTarget << item._errorCategory;
    if (!checkConnect()) {
        return;
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::SetErrorBlacklistQuery, setErrorBlacklistSql, _db);
    if (!query) {
        return;
    }
    query->bindValue(1, item._file);
    query->bindValue(2, item._lastTryEtag);
    query->bindValue(3, item._lastTryModtime);
    query->bindValue(4, item._retryCount);
    query->bindValue(5, item._errorString);
    query->bindValue(6, item._lastTryTime);
    query->bindValue(7, item._ignoreDuration);
    query->bindValue(8, item._renameTarget);
    query->bindValue(9, item._errorCategory);
    query->bindValue(10, item._requestId);
    query->exec();
}

int SyncJournalDb::errorBlackListEntryCount()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return 0;
    }
    SqlQuery query(_db);
    const auto count = countRows(query, "SELECT count(*) FROM blacklist");
    if (!count) {
        sqlFail(QStringLiteral("Count number of blacklist entries failed"), query);
    }
    return count.value_or(0);
}

bool SyncJournalDb::deleteStaleErrorBlacklistEntries(const QSet<QString> &keep)
{
    // Held across the read and all deletions, so no row comes or goes in between.
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return false;
    }

    SqlQuery query(_db);
    if (!prepareAndExec(query, "SELECT path FROM blacklist")) {
        return false;
    }
    QStringList stale;
    while (true) {
        const auto row = query.next();
        if (!row.ok) {
            return false;
        }
        if (!row.hasData) {
            break;
        }
        const QString path = query.stringValue(0);
        if (!keep.contains(path)) {
            stale.append(path);
        }
    }

    SqlQuery deleteQuery(_db);
    if (deleteQuery.prepare("DELETE FROM blacklist WHERE path = ?", /*allow_failure=*/true) != SQLITE_OK) {
        return false;
    }
    return deleteBatch(deleteQuery, stale, QStringLiteral("blacklist"));
}

int SyncJournalDb::wipeErrorBlacklist()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return -1;
    }
    SqlQuery query(_db);
    if (!prepareAndExec(query, "DELETE FROM blacklist")) {
        sqlFail(QStringLiteral("Deletion of whole blacklist failed"), query);
        return -1;
    }
    return query.numRowsAffected();
}

void SyncJournalDb::wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category category)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    if (!prepareAndExec(query, "DELETE FROM blacklist WHERE errorCategory=?1", {static_cast<int>(category)})) {
        sqlFail(QStringLiteral("Deletion of blacklist category failed."), query);
    }
}

void SyncJournalDb::wipeErrorBlacklistEntry(const QString &file)
{
    if (file.isEmpty()) {
        return;
    }
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    // Exact comparison: only the row of this very path goes, also where lookups ignore case.
    SqlQuery query(_db);
    if (!prepareAndExec(query, "DELETE FROM blacklist WHERE path=?1", {file})) {
        sqlFail(QStringLiteral("Deletion of blacklist item failed."), query);
    }
}

void SyncJournalDb::wipeErrorBlacklistEntry(const QString &file, SyncJournalErrorBlacklistRecord::Category category)
{
    if (file.isEmpty()) {
        return;
    }
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    if (!prepareAndExec(query, "DELETE FROM blacklist WHERE path=?1 AND errorCategory=?2", {file, static_cast<int>(category)})) {
        sqlFail(QStringLiteral("Deletion of blacklist item failed."), query);
    }
}

void SyncJournalDb::setConflictRecord(const ConflictRecord &record)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::SetConflictRecordQuery, setConflictRecordSql, _db);
    VX_ASSERT(query);
    query->bindValue(1, record._path);
    query->bindValue(2, record._baseFileId);
    query->bindValue(3, record._baseModtime);
    query->bindValue(4, record._baseEtag);
    query->bindValue(5, record._initialBasePath);
    VX_ASSERT(query->exec());
}

ConflictRecord SyncJournalDb::conflictRecord(const QByteArray &path)
{
    ConflictRecord entry;
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return entry;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetConflictRecordQuery, getConflictRecordSql, _db);
    VX_ASSERT(query);
    query->bindValue(1, path);
    VX_ASSERT(query->exec());
    if (!query->next().hasData) {
        return entry;
    }
    entry._path = path;
    entry._baseFileId = query->baValue(0);
    entry._baseModtime = static_cast<qint64>(query->int64Value(1));
    entry._baseEtag = query->baValue(2);
    entry._initialBasePath = query->baValue(3);
    return entry;
}

void SyncJournalDb::deleteConflictRecord(const QByteArray &path)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteConflictRecordQuery, deleteConflictRecordSql, _db);
    VX_ASSERT(query);
    query->bindValue(1, path);
    VX_ASSERT(query->exec());
}

QByteArrayList SyncJournalDb::conflictRecordPaths()
{
    const QMutexLocker locker(&_mutex);
    QByteArrayList paths;
    if (!checkConnect()) {
        return paths;
    }
    SqlQuery query(_db);
    query.prepare("SELECT path FROM conflicts", /*allow_failure=*/true);
    VX_ASSERT(query.exec());
    while (query.next().hasData) {
        paths.append(query.baValue(0));
    }
    return paths;
}

QByteArray SyncJournalDb::conflictFileBaseName(const QByteArray &conflictName)
{
    // No lock of its own: the two lookups lock separately.
    const ConflictRecord conflict = conflictRecord(conflictName);
    QByteArray result;
    if (conflict.isValid()) {
        // Where several records share the id, the last one visited wins.
        getFileRecordsByFileId(conflict._baseFileId, [&result](const SyncJournalFileRecord &record) {
            if (!record._path.isEmpty()) {
                result = record._path;
            }
        });
    }
    if (result.isEmpty()) {
        result = Utility::conflictFileBaseNameFromPattern(conflictName);
    }
    return result;
}

SyncJournalDb::DownloadInfo SyncJournalDb::getDownloadInfo(const QString &file)
{
    const QMutexLocker locker(&_mutex);
    DownloadInfo info;
    if (!checkConnect()) {
        return info;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetDownloadInfoQuery, getDownloadInfoSql, _db);
    return findRow(query, file) ? readDownloadInfo(*query) : info;
}

void SyncJournalDb::setDownloadInfo(const QString &file, const DownloadInfo &i)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    if (i._valid) {
        const auto query = _queryManager.get(PreparedSqlQueryManager::SetDownloadInfoQuery, setDownloadInfoSql, _db);
        if (!query) {
            return;
        }
        query->bindValue(1, file);
        query->bindValue(2, i._tmpfile);
        query->bindValue(3, i._etag);
        query->bindValue(4, i._errorCount);
        query->exec();
    } else {
        const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteDownloadInfoQuery);
        query->bindValue(1, file);
        query->exec();
    }
}

QList<SyncJournalDb::DownloadInfo> SyncJournalDb::getAndDeleteStaleDownloadInfos(const QSet<QString> &keep)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }

    SqlQuery query(_db);
    if (!prepareAndExec(query, "SELECT tmpfile, etag, errorcount, path FROM downloadinfo")) {
        return {};
    }
    QList<DownloadInfo> stale;
    QStringList stalePaths;
    while (query.next().hasData) {
        const QString path = query.stringValue(3);
        if (!keep.contains(path)) {
            stalePaths.append(path);
            stale.append(readDownloadInfo(query));
        }
    }

    // After a partly failed batch the caller still has to remove the temporary
    // files of the rows that are gone, or nothing would ever find them again.
    qsizetype deleted = 0;
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::DeleteDownloadInfoQuery);
    deleteBatch(*deleteQuery, stalePaths, QStringLiteral("downloadinfo"), &deleted);
    return stale.first(deleted);
}

int SyncJournalDb::downloadInfoCount()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return 0;
    }
    SqlQuery query(_db);
    const auto count = countRows(query, "SELECT count(*) FROM downloadinfo");
    if (!count) {
        sqlFail(QStringLiteral("Count number of downloadinfo entries failed"), query);
    }
    return count.value_or(0);
}

SyncJournalDb::UploadInfo SyncJournalDb::getUploadInfo(const QString &file)
{
    const QMutexLocker locker(&_mutex);
    UploadInfo info;
    if (!checkConnect()) {
        return info;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetUploadInfoQuery, getUploadInfoSql, _db);
    if (!findRow(query, file)) {
        return info;
    }
    info = readUploadInfo(*query, 6);
    info._path = file;
    return info;
}

std::vector<SyncJournalDb::UploadInfo> SyncJournalDb::getUploadInfos()
{
    const QMutexLocker locker(&_mutex);
    std::vector<UploadInfo> infos;
    // Asked for while local discovery is planned: a journal not open yet has nothing to say.
    if (!_db.isOpen()) {
        return infos;
    }
    const auto query = _queryManager.get(PreparedSqlQueryManager::GetAllUploadInfosQuery, getAllUploadInfosSql, _db);
    if (!query || !query->exec()) {
        return infos;
    }
    while (query->next().hasData) {
        UploadInfo info = readUploadInfo(*query, 7);
        info._path = query->stringValue(6);
        infos.push_back(std::move(info));
    }
    return infos;
}

void SyncJournalDb::setUploadInfo(const QString &file, const UploadInfo &i)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    if (i._valid) {
        const auto query = _queryManager.get(PreparedSqlQueryManager::SetUploadInfoQuery, setUploadInfoSql, _db);
        if (!query) {
            return;
        }
        query->bindValue(1, file);
        query->bindValue(2, i._chunk);
        query->bindValue(3, i._transferid);
        query->bindValue(4, i._errorCount);
        query->bindValue(5, i._size);
        query->bindValue(6, i._modtime);
        query->bindValue(7, i._contentChecksum);
        query->bindValue(8, i._url.toEncoded(QUrl::FullyEncoded));
        query->exec();
    } else {
        const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteUploadInfoQuery);
        query->bindValue(1, file);
        query->exec();
    }
}

QList<uint> SyncJournalDb::deleteStaleUploadInfos(const QSet<QString> &keep)
{
    const QMutexLocker locker(&_mutex);
    QList<uint> ids;
    if (!checkConnect()) {
        return ids;
    }

    SqlQuery query(_db);
    if (!prepareAndExec(query, "SELECT path,transferid FROM uploadinfo")) {
        return ids;
    }
    QStringList stalePaths;
    while (query.next().hasData) {
        const QString path = query.stringValue(0);
        if (!keep.contains(path)) {
            stalePaths.append(path);
            ids.append(static_cast<uint>(query.int64Value(1)));
        }
    }
    qCDebug(lcDb) << Q_FUNC_INFO << "Keep:" << keep << "Removing Stale:" << stalePaths;

    // The server side of every stale upload is to be cancelled, whether or not its row went.
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::DeleteUploadInfoQuery);
    deleteBatch(*deleteQuery, stalePaths, QStringLiteral("uploadinfo"));
    return ids;
}

bool operator==(const SyncJournalDb::DownloadInfo &lhs, const SyncJournalDb::DownloadInfo &rhs)
{
    return lhs._errorCount == rhs._errorCount && lhs._etag == rhs._etag && lhs._tmpfile == rhs._tmpfile && lhs._valid == rhs._valid;
}

bool operator==(const SyncJournalDb::UploadInfo &lhs, const SyncJournalDb::UploadInfo &rhs)
{
    return lhs._errorCount == rhs._errorCount && lhs._chunk == rhs._chunk && lhs._modtime == rhs._modtime && lhs._valid == rhs._valid
        && lhs._size == rhs._size && lhs._transferid == rhs._transferid && lhs._contentChecksum == rhs._contentChecksum;
}

// ---- end of error blacklist, conflict records and transfer-resume rows ----

} // namespace VXS
