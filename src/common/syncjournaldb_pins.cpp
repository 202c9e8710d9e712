// Selective-sync lists, the server's data fingerprint and the pin states of paths.

#include "syncjournaldb.h"
#include "syncjournaldb_p.h"

#include "asserts.h"

#include <sqlite3.h>

namespace VXS {

// A path P lies below X when X||'/' < P < X||'0': '0' follows '/' in byte order,
// so exactly the paths that start with X and "/" fall between the two.

namespace {
    constexpr auto getSelectiveSyncListSql = "SELECT path FROM selectivesync WHERE type=?1";
    constexpr auto getDataFingerprintSql = "SELECT fingerprint FROM datafingerprint";
    constexpr auto deleteDataFingerprintSql = "DELETE FROM datafingerprint;";
    constexpr auto insertDataFingerprintSql = "INSERT INTO datafingerprint (fingerprint) VALUES (?1);";
    // Returns whatever the row holds, a stored Inherited included, without the filter that the two
    // lookups below apply.
    constexpr auto getRawPinStateSql = "SELECT pinState FROM flags WHERE path == ?1;";
    // The nearest of the path itself, its ancestors and the root that sets a state.
    constexpr auto getEffectivePinStateSql =
        "SELECT pinState FROM flags WHERE ((?1 == path OR (?1 > (path||'/') AND ?1 < (path||'0'))) OR path == '') AND pinState is not "
        "null AND pinState != 0 ORDER BY length(path) DESC LIMIT 1;";
    // The path's own row lies outside the range, so only states below it are found. For "" the
    // second branch takes every row, the folder's own included, which does no harm because that
    // state equals the one in force there. DISTINCT yields one row per state however many paths
    // share it.
    constexpr auto getSubPinsSql =
        "SELECT DISTINCT pinState FROM flags WHERE ((path > (?1||'/') AND path < (?1||'0')) OR ?1 == '') AND pinState is not null and "
        "pinState != 0;";
    constexpr auto setPinStateSql = "INSERT OR REPLACE INTO flags(path, pinState) VALUES(?1, ?2);";
    // The last condition lets "" match every row. The range alone would not, since with "" it runs
    // from "/" to "0" and no relative path falls between them.
    constexpr auto wipePinStateSql = "DELETE FROM flags WHERE  ((path == ?1 OR (path > (?1||'/') AND path < (?1||'0'))) OR ?1 == '');";
    // Reads the type of the path itself and of everything below it. DISTINCT gives one row per
    // type, so a large tree is answered with a handful of rows.
    constexpr auto getItemTypesBelowPathSql =
        "SELECT DISTINCT type FROM metadata WHERE ((path == ?1 OR (path > (?1||'/') AND path < (?1||'0'))) OR ?1 == '');";

}

QSet<QString> SyncJournalDb::getSelectiveSyncList(SelectiveSyncListType type, bool &ok)
{
    QSet<QString> result;
    // Set first so that each early return below reports failure. Without it, a caller could take
    // an unread list for an empty one.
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
    // A step that fails midway leaves the entries read so far in the result, so callers have to
    // look at ok before they use the set.
    ok = stepThroughRows(*query, [&] {
        QString entry = query->stringValue(0);
        // The slash makes "Photos" and "Photos/" one entry of the set, and lets a caller test
        // prefixes without "Photos2/a" matching "Photos".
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
            // One prepared statement serves every path. SQLite rejects new bindings on a statement
            // that has been stepped until it is reset, so this has to come before the two binds.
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
    // A journal failure, a missing row and a stored empty value all come back as an empty array.
    // Callers cannot tell them apart.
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
    // Every successful run stores the value; most runs find it there already and write nothing.
    const auto readQuery = _queryManager.get(PreparedSqlQueryManager::GetDataFingerprintQuery, getDataFingerprintSql, _db);
    // When this read fails or finds no row, control falls through to the write, so a doubtful
    // answer costs one extra write and never skips a needed one.
    if (readQuery && readQuery->exec() && readQuery->next().hasData && readQuery->baValue(0) == dataFingerprint) {
        return;
    }
    // Both statements are fetched before either runs. If the insert could not be prepared after
    // the delete had run, the old fingerprint would be gone with nothing in its place.
    const auto deleteQuery = _queryManager.get(PreparedSqlQueryManager::SetDataFingerprintQuery1, deleteDataFingerprintSql, _db);
    const auto insertQuery = _queryManager.get(PreparedSqlQueryManager::SetDataFingerprintQuery2, insertDataFingerprintSql, _db);
    if (!deleteQuery || !insertQuery) {
        return;
    }
    deleteQuery->exec();
    insertQuery->bindValue(1, dataFingerprint);
    insertQuery->exec();
}

// Has three outcomes: an empty Optional when the journal cannot answer, withoutRow when the query
// finds nothing, and otherwise the stored number as a state. The raw lookup passes Inherited for
// withoutRow and the effective lookup passes Unspecified, which is the only difference in how they
// treat a missing row.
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
    // Only the storing statement has a second parameter. The wipe passes no state and so leaves ?2
    // alone.
    if (state) {
        query->bindValue(2, static_cast<int>(*state));
    }
    query->exec();
}

Optional<PinState> SyncJournalDb::PinStateInterface::rawForPath(const QByteArray &path)
{
    return _db->readPinState(PreparedSqlQueryManager::GetRawPinStateQuery, getRawPinStateSql, path, PinState::Inherited);
}

// Each row that matches is the path itself, an ancestor or the folder, so the longest stored path
// is the nearest. For "a/b/c" with states on "", "a" and "a/b", the lengths are 0, 1 and 3, and
// the state of "a/b" wins.
Optional<PinState> SyncJournalDb::PinStateInterface::effectiveForPath(const QByteArray &path)
{
    return _db->readPinState(PreparedSqlQueryManager::GetEffectivePinStateQuery, getEffectivePinStateSql, path, PinState::Unspecified);
}

// Compares the state in force at the path with the distinct states set below it. If "a" has state
// X and "a/b/c" has Y, the answer for "a" is Inherited. If "a/b/c" also has X, the answer is X.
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
        // Answering false stops the stepping at the first difference. stepThroughRows still
        // returns true then, so ok is false only when a step really failed.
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

// The empty state tells writePinState to bind the path alone.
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
    // A list cut short by a failed step is dropped whole, so a caller never takes part of the rows
    // for all of them.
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
    // The folder itself has no file record, so its "" row needs the explicit exception. A state
    // set on a path that has no record yet is removed as well, so run this once the records are up
    // to date.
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
        // Counts a file by what it is now, not by what is planned. One marked for download still
        // counts as dehydrated, and one marked for dehydration still counts as hydrated.
        // Directories and other types set neither flag, so a tree without files gives both false,
        // which differs from the empty Optional of a failure.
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

} // namespace VXS
