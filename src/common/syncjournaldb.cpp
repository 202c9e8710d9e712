// The journal's connection: the path hash that keys file records, opening and
// setting up the SQLite file, its transactions, SQL failures and closing.

#include "syncjournaldb.h"
#include "syncjournaldb_p.h"

#include "asserts.h"
#include "filesystembase.h"
#include "version.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <sqlite3.h>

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

    // SQLite's own automatic checkpoint, at its default size, preceded by what
    // has to reach the disk before the records that go with it: a checkpoint
    // forces the write-ahead log to disk, and its records may name files whose
    // renames were left for the journal.
    constexpr int autoCheckpointPages = 1000;

    int checkpointAfterLeftNames(void *, sqlite3 *db, const char *name, int pages)
    {
        if (pages >= autoCheckpointPages) {
            FileSystem::syncNamesLeftForJournal();
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        return SQLITE_OK;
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

    /** Whether the connection is inside a transaction, as SQLite itself sees it. */
    bool transactionIsOpen(SqlDatabase &db)
    {
        return db.isOpen() && sqlite3_get_autocommit(db.sqliteDb()) == 0;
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
}

bool runStatement(SqlQuery &query, const QByteArray &sql, QString *answer)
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

namespace {
    const QString dbNamePrefix = QStringLiteral(".sync_");
    const QString dbNameSuffix = QStringLiteral(".db");
}

QString SyncJournalDb::dbName(const QString &name)
{
    return dbNamePrefix + name + dbNameSuffix;
}

bool SyncJournalDb::isDbName(const QString &fileName)
{
    // Both separators: a backslash separates on Windows.
    return fileName.size() >= dbNamePrefix.size() + dbNameSuffix.size() && fileName.startsWith(dbNamePrefix)
        && fileName.endsWith(dbNameSuffix) && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'));
}

QString SyncJournalDb::makeDbName(const QString &localPath, const QString &name)
{
    const QString journalPath = dbName(name);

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
        closeConnection();
        return false;
    }

    return setUpConnection();
}

bool SyncJournalDb::setUpConnection()
{
    return applyConnectionSettings() && setUpSchema();
}

bool SyncJournalDb::applyConnectionSettings()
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
    _writeAheadLog = answer.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (_writeAheadLog) {
        sqlite3_wal_hook(_db.sqliteDb(), &checkpointAfterLeftNames, nullptr);
    }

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
    return true;
}

void SyncJournalDb::closeConnection()
{
    // Closing rolls back whatever transaction the connection still had, and
    // checkpoints the write-ahead log.
    FileSystem::syncNamesLeftForJournal();
    _db.close();
    _transaction = 0;
}

bool SyncJournalDb::sqlFail(const QString &log, const SqlQuery &query)
{
    commitTransaction();
    qCWarning(lcDb) << "SQL Error" << log << query.error();
    closeConnection();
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
    if (!_writeAheadLog) {
        // Without a write-ahead log every commit goes to disk at once.
        FileSystem::syncNamesLeftForJournal();
    }
    if (_db.commit()) {
        _transaction = 0;
        return;
    }
    qCWarning(lcDb) << "ERROR committing to the database:" << _db.error();
    // After most failed COMMITs (a full disk) SQLite has rolled the transaction
    // back itself. The flag must follow, or no batch would ever begin again and
    // every later statement would be committed on its own.
    if (!transactionIsOpen(_db)) {
        _transaction = 0;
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
    FileSystem::syncNamesLeftForJournal();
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
    closeConnection();
    _etagStorageFilter.clear();
    _metadataTableIsEmpty = false;
    _closed = true;
}

} // namespace VXS
