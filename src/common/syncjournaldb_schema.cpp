// The journal's tables: creating them, the version row, and bringing the tables
// of files written by older clients up to date.

#include "syncjournaldb.h"
#include "syncjournaldb_p.h"

#include "asserts.h"
#include "filesystembase.h"
#include "utility.h"
#include "version.h"

#include <QtCore/QFile>
#include <QtCore/QVersionNumber>

#include <sqlite3.h>

#include <vector>

namespace VXS {

namespace {

    // Because of IF NOT EXISTS, this statement does nothing to a table that already exists. A
    // column added to the text here would reach new journals only, so later columns such as fileid
    // and filesize live in metadataGroups(), which runs for new and old files alike.
    constexpr auto createMetadataSql =
        "CREATE TABLE IF NOT EXISTS metadata(phash INTEGER(8),pathlen INTEGER,path VARCHAR(4096),inode INTEGER,uid INTEGER,gid "
        "INTEGER,mode INTEGER,modtime INTEGER(8),type INTEGER,md5 VARCHAR(32),PRIMARY KEY(phash));";
    constexpr auto createDownloadInfoSql =
        "CREATE TABLE IF NOT EXISTS downloadinfo(path VARCHAR(4096),tmpfile VARCHAR(4096),etag VARCHAR(32),errorcount "
        "INTEGER,PRIMARY KEY(path));";
    // contentChecksum is part of this statement, so a fresh table has it and the matching group in
    // uploadInfoGroups() is skipped; that group serves tables created without it. The url column
    // is in neither place: createUploadInfo() adds it.
    constexpr auto createUploadInfoSql =
        "CREATE TABLE IF NOT EXISTS uploadinfo(path VARCHAR(4096),chunk INTEGER,transferid INTEGER,errorcount INTEGER,size "
        "INTEGER(8),modtime INTEGER(8),contentChecksum TEXT,PRIMARY KEY(path));";
    // Holds only the five base columns. The other five that getErrorBlacklistSql() reads, from
    // lastTryTime to requestId, are added by blacklistGroups(), even on a new journal.
    constexpr auto createBlacklistSql =
        "CREATE TABLE IF NOT EXISTS blacklist (path VARCHAR(4096),lastTryEtag VARCHAR[32],lastTryModtime "
        "INTEGER[8],retrycount INTEGER,errorstring VARCHAR[4096],PRIMARY KEY(path));";

    struct TableStatement
    {
        const char *sql;
        // Label handed to sqlFail() when the statement cannot be run.
        const char *context;
    };
    // Run in array order by setUpSchema(), after metadata, downloadinfo and uploadinfo. The
    // version table has to be created by this loop because the version row is read right after it.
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

    // Selects columns that createBlacklistSql does not create, so it can be prepared only after
    // updateErrorBlacklistTableStructure() has run.
    QByteArray getErrorBlacklistSql()
    {
        QByteArray sql =
            "SELECT lastTryEtag, lastTryModtime, retrycount, errorstring, lastTryTime, ignoreDuration, renameTarget, "
            "errorCategory, requestId FROM blacklist WHERE path=?1";
        // Where paths differing only in case name the same file, an entry stored as "Docs/a" must
        // also be found for "docs/A". The primary key's index compares bytes and cannot serve such
        // a lookup; blacklist_index, built with the same collation, can.
        if (Utility::fsCasePreservingButCaseInsensitive()) {
            sql += " COLLATE NOCASE";
        }
        return sql;
    }

    // Binds the version's segments to ?1 onwards, one each. Both statements using it reserve ?1 to
    // ?4 for major, minor, patch and custom, and the UPDATE keeps its old values in ?5 to ?7, so
    // the version should have no more than four segments. A parameter left unbound is stored as
    // NULL.
    void bindVersion(SqlQuery &query, const QVersionNumber &version)
    {
        const auto segments = version.segments();
        for (int i = 0; i < segments.size(); ++i) {
            // SQLite numbers parameters from 1 while segments start at 0.
            query.bindValue(i + 1, segments.at(i));
        }
    }
}

// Works in a fixed order: create the base tables, read or write the version row, commit, add later
// columns and indexes, then prepare the cached statements that rely on those columns. Returns
// false if a step fails. A structure update that fails but leaves the connection open does not
// stop the remaining steps, yet the result is still false.
bool SyncJournalDb::setUpSchema()
{
    startTransaction();

    SqlQuery createQuery(_db);
    if (!runStatement(createQuery, createMetadataSql)) {
        // Write-ahead logging normally needs a shared memory file, which some file systems cannot
        // map; a rollback journal does without it. The check on _journalMode limits this to one
        // retry: if creation fails again in DELETE mode, the error goes to sqlFail().
        if (_journalMode != "DELETE" && createQuery.errorId() == SQLITE_IOERR
            && sqlite3_extended_errcode(_db.sqliteDb()) == SQLITE_IOERR_SHMMAP) {
            qCWarning(lcDb) << "IO error SHMMAP on table creation, attempting with DELETE journal mode";
            _journalMode = QByteArrayLiteral("DELETE");
            // Ends the transaction begun at the top before its connection is closed.
            commitTransaction();
            closeConnection();
            // The retry's result is final for this call. Nothing below may run, since createQuery
            // was made for the connection just closed.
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
    // No row means the version table is new, in either a new journal or an old one that never
    // recorded a version. The two are not told apart here, so remote discovery is forced for both.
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

        // Matches 1.8.0 and 1.8.1 exactly; 1.8.2 does not force a discovery.
        if (major == 1 && minor == 8 && (patch == 0 || patch == 1)) {
            qCInfo(lcDb) << "possibleUpgradeFromVandel_1_8_0_or_1 detected!";
            forceRemoteDiscovery = true;
        }
        // Older clients could store wrong directory ETags.
        if (major == 2 && minor < 5) {
            qCInfo(lcDb) << "upgrade from client < 2.5.0 detected! forcing remote discovery";
            forceRemoteDiscovery = true;
        }

        // Any difference rewrites the row, including when an older client opens a newer client's
        // journal. With equal versions nothing is written.
        if (QVersionNumber(major, minor, patch) != Version::version()) {
            SqlQuery update(_db);
            if (update.prepare("UPDATE version SET major=?1, minor=?2, patch =?3, custom=?4 WHERE major=?5 AND minor=?6 AND patch=?7;", true)
                != SQLITE_OK) {
                return sqlFail(QStringLiteral("Update version"), update);
            }
            bindVersion(update, Version::versionWithBuildNumber());
            // The numbers just read identify the row to replace, while ?1 to ?4 carry the new
            // version.
            update.bindValue(5, major);
            update.bindValue(6, minor);
            update.bindValue(7, patch);
            if (!update.exec()) {
                return sqlFail(QStringLiteral("Update version"), update);
            }
        }
    }

    commitInternal(QStringLiteral("checkConnect"));

    // False with the connection still open comes from updateTableStructure() finding no columns
    // for a table. Set-up then carries on, and rc passes the failure to the caller at the end.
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
        // Owns its text because getErrorBlacklistSql() returns a temporary; a plain pointer to it
        // would dangle once the array is initialised.
        QByteArray sql;
        const char *context;
    } cachedStatements[] = {
        {PreparedSqlQueryManager::DeleteDownloadInfoQuery, deleteDownloadInfoSql, "prepare _deleteDownloadInfoQuery"},
        {PreparedSqlQueryManager::DeleteUploadInfoQuery, deleteUploadInfoSql, "prepare _deleteUploadInfoQuery"},
        {PreparedSqlQueryManager::GetErrorBlacklistQuery, getErrorBlacklistSql(), "prepare _getErrorBlacklistQuery"},
    };
    // Must follow updateDatabaseStructure(): SQLite resolves column names while preparing, so the
    // blacklist query fails if, say, requestId has not been added yet.
    for (const auto &statement : cachedStatements) {
        const auto query = _queryManager.get(statement.key, statement.sql, _db);
        if (!query) {
            return sqlFail(QString::fromLatin1(statement.context), *query);
        }
    }

    // Takes in whatever no earlier commit has covered, such as blacklist_index, whose group has no
    // commit context.
    commitInternal(QStringLiteral("checkConnect End"), false);

    // Only a count of exactly 0 sets the flag; any other value, even a negative one, counts as not
    // empty.
    _metadataTableIsEmpty = getFileRecordCount() == 0;

    FileSystem::setFileHidden(_dbFile, true);
    // SQLite names its side files by appending to the full database name, so "x.db" gets
    // "x.db-wal". Which of them exist depends on the journal mode and on what has been written,
    // hence the check for each.
    for (const auto *suffix : {"-wal", "-shm", "-journal"}) {
        const QString sideFile = _dbFile + QLatin1String(suffix);
        if (QFile::exists(sideFile)) {
            FileSystem::setFileHidden(sideFile, true);
        }
    }

    return rc;
}

// Can be repeated on an existing table: the CREATE is then a no-op, and url is added only when
// missing. The check is needed because SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on
// a duplicate name.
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

// The short circuit matters: after a failed metadata step the connection may be closed, so the
// blacklist must not be touched.
bool SyncJournalDb::updateDatabaseStructure()
{
    return updateMetadataTableStructure() && updateErrorBlacklistTableStructure();
}

// This struct and the next stand outside the unnamed namespace because updateTableStructure(), a
// class member, has JournalStructureGroup in its signature.
struct JournalStructureStep
{
    const char *sql;
    const char *context;
};

// Statements that run together when a table lacks a column (or always, without
// one), committed on their own when a commit context is given.
struct JournalStructureGroup
{
    // When null, the steps run at every set-up, so they must be repeatable, as CREATE INDEX IF NOT
    // EXISTS is. When set, the steps run only if the column is absent, so an index listed beside
    // its column is created only together with it.
    const char *missingColumn;
    // Run in order, so an ALTER must come before an index on the column it adds.
    std::vector<JournalStructureStep> steps;
    const char *commitContext;
};

namespace {
    // parent_hash() is not built into SQLite: it must be registered on the connection, as
    // deterministic, before the metadata_parent step runs. The partial indexes help only queries
    // whose own WHERE clause implies the index's condition, so those conditions and the queries
    // have to be changed together.
    const std::vector<JournalStructureGroup> &metadataGroups()
    {
        // Built on the first call and kept for the life of the process, so the returned reference
        // stays valid.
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
            // Every run starts by asking for the directories whose ETag is not to be
            // trusted; without this index that question reads the whole table.
            {nullptr,
                {{"CREATE INDEX IF NOT EXISTS invalidEtagIndex ON metadata(path) WHERE type == 2 AND md5 == '_invalid_';",
                    "updateMetadataTableStructure: create index on directories with an invalid etag"}},
                "update database structure: add invalid etag index"},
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

    // The CREATE statement for conflicts has no basePath, so new journals go through this step
    // too.
    const std::vector<JournalStructureGroup> &conflictsGroups()
    {
        // Committed by the set-up's final commit.
        static const std::vector<JournalStructureGroup> groups = {
            {"basePath", {{"ALTER TABLE conflicts ADD COLUMN basePath TEXT;", "updateMetadataTableStructure: add basePath column"}}, nullptr},
        };
        return groups;
    }

    // The first two groups overlap on purpose. If lastTryTime is missing, the first adds both
    // columns and the second is skipped; if only ignoreDuration is missing, the first is skipped
    // and the second adds it.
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
        // Index statements end up here and give an empty name.
        if (at < 0) {
            return {};
        }
        const qsizetype begin = at + marker.size();
        // For "ALTER TABLE metadata ADD COLUMN fileid VARCHAR(128);" the marker is at 21 and is 11
        // long, so the name begins at 32, ends before the space at 38, and the result is "fileid".
        // The name must therefore be followed by a space and a type.
        return sql.mid(begin, sql.indexOf(' ', begin) - begin);
    }
}

// Reads the column list once, then keeps it current in memory as steps succeed, so each group is
// judged against the table as it now stands.
bool SyncJournalDb::updateTableStructure(const QByteArray &table, const std::vector<JournalStructureGroup> &groups)
{
    QByteArrayList columns = tableColumns(table);
    // An empty list means the table is missing or could not be read. Running the groups anyway
    // would treat every column as missing.
    if (columns.isEmpty()) {
        return false;
    }

    for (const auto &group : groups) {
        // This comparison is case-sensitive, unlike SQLite's own column names, so missingColumn
        // must be spelled as in the ALTER statement.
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
            // Without this, a blacklist lacking both lastTryTime and ignoreDuration would get the
            // second column from the first group and then fail on a duplicate in the next. The
            // empty entry from an index statement matches no group.
            columns.append(addedColumn(step.sql));
        }
        if (group.commitContext) {
            commitInternal(QString::fromLatin1(group.commitContext));
        }
    }
    return true;
}

// Stops at the first table that fails, since a failed step closes the connection the others would
// use.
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
        // Field 1 of a table_info row is the column's name; field 0 is its position.
        columns.append(query.baValue(1));
    }
    qCDebug(lcDb) << "Columns in the current journal:" << columns;
    return columns;
}

} // namespace VXS
