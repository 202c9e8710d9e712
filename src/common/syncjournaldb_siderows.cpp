// The side rows: the error blacklist, conflict records and the rows that let
// interrupted downloads and uploads resume. None of these operations begins or
// ends a transaction; their writes join the one the journal has open.

#include "syncjournaldb.h"
#include "syncjournaldb_p.h"

#include "asserts.h"
#include "utility.h"

#include <sqlite3.h>

namespace VXS {

namespace {
    /**
     * Deletes one row per entry with the prepared one-parameter statement, and
     * answers how many entries went. Stops at the first failure; the rows
     * deleted before it stay deleted.
     */
    qsizetype deleteBatch(SqlQuery &query, const QStringList &entries, const QString &name)
    {
        if (entries.isEmpty()) {
            return 0;
        }
        qCDebug(lcDb) << "Removing stale" << name << "entries:" << entries.join(QStringLiteral(", "));
        qsizetype deleted = 0;
        for (const auto &entry : entries) {
            query.reset_and_clear_bindings();
            query.bindValue(1, entry);
            if (!query.exec()) {
                break;
            }
            ++deleted;
        }
        return deleted;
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

    /**
     * The number a "SELECT count(*)" yields, 0 without a row; when the count
     * fails, onFailure runs and the answer is 0.
     */
    template <typename Failure>
    int countRows(SqlQuery &query, const QByteArray &sql, Failure onFailure)
    {
        if (prepareAndExec(query, sql)) {
            const auto row = query.next();
            if (row.ok) {
                return row.hasData ? query.intValue(0) : 0;
            }
        }
        onFailure();
        return 0;
    }

    /** What a sweep of stale rows did. */
    struct StaleSweep
    {
        /** False when the table could not be read whole: nothing is deleted then. */
        bool read = false;
        /** The paths found stale, in the order read. */
        QStringList stale;
        /** How many of them, from the first on, are deleted. */
        qsizetype deleted = 0;

        bool complete() const { return read && deleted == stale.size(); }
    };

    /**
     * Runs the select, collects the paths (from pathColumn) that keep lacks,
     * calling onStale while each such row is current, and deletes them one by
     * one with the prepared one-parameter delete statement. A select or step that
     * fails deletes nothing: what a partial read calls stale is not the whole
     * answer, and no caller may report it as one. A failed deletion ends the
     * batch; the rows deleted before it stay deleted.
     */
    template <typename StaleRow>
    StaleSweep sweepStaleRows(SqlQuery &select, const QByteArray &sql, int pathColumn, const QSet<QString> &keep, StaleRow onStale,
        SqlQuery &deleteQuery, const QString &name)
    {
        StaleSweep sweep;
        if (!prepareAndExec(select, sql)) {
            return sweep;
        }
        QStringList stale;
        const bool read = stepThroughRows(select, [&] {
            const QString path = select.stringValue(pathColumn);
            if (!keep.contains(path)) {
                stale.append(path);
                onStale();
            }
            return true;
        });
        if (!read) {
            return sweep;
        }
        sweep.read = true;
        sweep.stale = stale;
        sweep.deleted = deleteBatch(deleteQuery, stale, name);
        return sweep;
    }

    /** The first column of every row of the select; nothing when the rows cannot be read whole. */
    std::optional<QSet<QString>> readPaths(SqlQuery &select, const QByteArray &sql)
    {
        if (!prepareAndExec(select, sql)) {
            return std::nullopt;
        }
        QSet<QString> paths;
        const bool read = stepThroughRows(select, [&] {
            paths.insert(select.stringValue(0));
            return true;
        });
        return read ? std::make_optional(paths) : std::nullopt;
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

    struct CachedStatement
    {
        PreparedSqlQueryManager::Key key;
        const char *sql;
    };

    /**
     * Stores a transfer row under the path through the cached insert, the values
     * binding its parameters from ?2 on; for an invalid record, deletes the row of
     * the path instead. The outcome is left to the statement's own warning.
     */
    void storeOrDeleteRow(PreparedSqlQueryManager &queries, SqlDatabase &db, const QString &path, bool valid, const CachedStatement &insert,
        PreparedSqlQueryManager::Key deleteKey, const QVariantList &values)
    {
        if (!valid) {
            const auto query = queries.get(deleteKey);
            query->bindValue(1, path);
            query->exec();
            return;
        }
        const auto query = queries.get(insert.key, insert.sql, db);
        if (!query) {
            return;
        }
        query->bindValue(1, path);
        for (int i = 0; i < values.size(); ++i) {
            query->bindValue(i + 2, values.at(i));
        }
        query->exec();
    }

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
    return countRows(query, "SELECT count(*) FROM blacklist", [&] { sqlFail(QStringLiteral("Count number of blacklist entries failed"), query); });
}

bool SyncJournalDb::deleteStaleErrorBlacklistEntries(const QSet<QString> &keep)
{
    // Held across the read and all deletions, so no row comes or goes in between.
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return false;
    }

    SqlQuery deleteQuery(_db);
    if (deleteQuery.prepare("DELETE FROM blacklist WHERE path = ?", /*allow_failure=*/true) != SQLITE_OK) {
        return false;
    }
    SqlQuery query(_db);
    return sweepStaleRows(query, "SELECT path FROM blacklist", 0, keep, [] {}, deleteQuery, QStringLiteral("blacklist")).complete();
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

void SyncJournalDb::deleteBlacklistRows(const QByteArray &sql, const QVariantList &values, const QString &failure)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    if (!prepareAndExec(query, sql, values)) {
        sqlFail(failure, query);
    }
}

void SyncJournalDb::wipeErrorBlacklistCategory(SyncJournalErrorBlacklistRecord::Category category)
{
    deleteBlacklistRows("DELETE FROM blacklist WHERE errorCategory=?1", {static_cast<int>(category)},
        QStringLiteral("Deletion of blacklist category failed."));
}

void SyncJournalDb::wipeErrorBlacklistEntry(const QString &file)
{
    if (file.isEmpty()) {
        return;
    }
    // Exact comparison: only the row of this very path goes, also where lookups ignore case.
    deleteBlacklistRows("DELETE FROM blacklist WHERE path=?1", {file}, QStringLiteral("Deletion of blacklist item failed."));
}

void SyncJournalDb::wipeErrorBlacklistEntry(const QString &file, SyncJournalErrorBlacklistRecord::Category category)
{
    if (file.isEmpty()) {
        return;
    }
    deleteBlacklistRows("DELETE FROM blacklist WHERE path=?1 AND errorCategory=?2", {file, static_cast<int>(category)},
        QStringLiteral("Deletion of blacklist item failed."));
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
    storeOrDeleteRow(_queryManager, _db, file, i._valid, {PreparedSqlQueryManager::SetDownloadInfoQuery, setDownloadInfoSql},
        PreparedSqlQueryManager::DeleteDownloadInfoQuery, {i._tmpfile, i._etag, i._errorCount});
}

QList<SyncJournalDb::DownloadInfo> SyncJournalDb::getAndDeleteStaleDownloadInfos(const QSet<QString> &keep)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return {};
    }

    // After a partly failed batch the caller still has to remove the temporary
    // files of the rows that are gone, or nothing would ever find them again.
    SqlQuery query(_db);
    QList<DownloadInfo> stale;
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::DeleteDownloadInfoQuery);
    const auto sweep = sweepStaleRows(query, "SELECT tmpfile, etag, errorcount, path FROM downloadinfo", 3, keep,
        [&] { stale.append(readDownloadInfo(query)); }, *deleteQuery, QStringLiteral("downloadinfo"));
    return sweep.read ? stale.first(sweep.deleted) : QList<DownloadInfo>();
}

std::optional<QSet<QString>> SyncJournalDb::downloadInfoPaths()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return std::nullopt;
    }
    SqlQuery query(_db);
    return readPaths(query, "SELECT path FROM downloadinfo");
}

int SyncJournalDb::downloadInfoCount()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return 0;
    }
    SqlQuery query(_db);
    return countRows(query, "SELECT count(*) FROM downloadinfo", [&] { sqlFail(QStringLiteral("Count number of downloadinfo entries failed"), query); });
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
    storeOrDeleteRow(_queryManager, _db, file, i._valid, {PreparedSqlQueryManager::SetUploadInfoQuery, setUploadInfoSql},
        PreparedSqlQueryManager::DeleteUploadInfoQuery,
        {i._chunk, i._transferid, i._errorCount, i._size, i._modtime, i._contentChecksum, i._url.toEncoded(QUrl::FullyEncoded)});
}

std::optional<QSet<QString>> SyncJournalDb::uploadInfoPaths()
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return std::nullopt;
    }
    SqlQuery query(_db);
    return readPaths(query, "SELECT path FROM uploadinfo");
}

QList<uint> SyncJournalDb::deleteStaleUploadInfos(const QSet<QString> &keep)
{
    const QMutexLocker locker(&_mutex);
    QList<uint> ids;
    if (!checkConnect()) {
        return ids;
    }

    // The server side of every stale upload is to be cancelled, whether or not its row went.
    SqlQuery query(_db);
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::DeleteUploadInfoQuery);
    const auto sweep = sweepStaleRows(query, "SELECT path,transferid FROM uploadinfo", 0, keep,
        [&] { ids.append(static_cast<uint>(query.int64Value(1))); }, *deleteQuery, QStringLiteral("uploadinfo"));
    if (!sweep.read) {
        return {};
    }
    qCDebug(lcDb) << Q_FUNC_INFO << "Keep:" << keep << "Removing Stale:" << sweep.stale;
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

} // namespace VXS
