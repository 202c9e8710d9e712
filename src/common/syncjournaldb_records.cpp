// File records: reading, writing and deleting them, their checksum types, and
// the markings that make the next sync look again (ETags, renames, downloads).

#include "syncjournaldb.h"
#include "syncjournaldb_p.h"

#include "asserts.h"
#include "utility.h"

#include <QtCore/QCoreApplication>

#include <sqlite3.h>

namespace VXS {

namespace {
    // Every record read appends its condition and order to this text. A row
    // without a checksum, or with a type id that has no name, gives a NULL
    // header through the concatenation.
    constexpr auto fileRecordSelect =
        "SELECT path, inode, modtime, type, md5, fileid, remotePerm, filesize, ignoredChildrenRemote, "
        "contentchecksumtype.name || ':' || contentChecksum, hasDirtyPlaceholder "
        "FROM metadata LEFT JOIN checksumtype as contentchecksumtype ON metadata.contentChecksumTypeId == contentchecksumtype.id ";

    // Keeps the column list in one place for all the reads. readFileRecordRow picks the columns by
    // position, 0 to 10, so a change to the list has to be made there too.
    QByteArray fileRecordQuery(const char *condition)
    {
        return QByteArray(fileRecordSelect) + condition;
    }

    // Built once: the cached statements are looked up on every read.
    const QByteArray selectByPathHashSql = fileRecordQuery("WHERE phash=?1");
    const QByteArray selectByInodeSql = fileRecordQuery("WHERE inode=?1");
    const QByteArray selectByFileIdSql = fileRecordQuery("WHERE fileid=?1");
    // The appended slash matters for names with characters that sort before "/". Plain order gives
    // "a", "a-b", "a/c", which separates "a" from its contents. With the slash the keys are
    // "a-b/", "a/", "a/c/", and "a" comes right before "a/c".
    const QByteArray selectAllSql = fileRecordQuery("ORDER BY path||'/' ASC");
    const QByteArray selectBelowPathSql = fileRecordQuery("WHERE (path > (?1||'/') AND path < (?1||'0')) ORDER BY path||'/' ASC");
    // parent_hash is not built into SQLite. It has to be registered on the connection before this
    // statement can be prepared.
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
        // A default-constructed QByteArray is null, while QByteArray("") is empty but not null.
        // isEmpty is true for both, so either one ends up as ''.
        return value.isEmpty() ? QByteArray("") : value;
    }

    // The same text is spelled out in the UPDATE statements below and in the query of
    // directoriesWithInvalidEtag. All of them have to change together, or marked directories are
    // no longer found.
    constexpr auto invalidEtag = "_invalid_";
}

// Builds a fresh record for each row, so no field carries over from the row before. The callback
// runs while the statement is still being stepped. It should not start the same kind of read on
// this journal, because that would use the same cached statement; collect the records first, as
// moveFileRecordsBelow does.
bool SyncJournalDb::readFileRecords(SqlQuery &query, const FileRecordCallback &rowCallback)
{
    if (!query.exec()) {
        return false;
    }
    return stepThroughRows(query, [&] {
        SyncJournalFileRecord rec;
        readFileRecordRow(query, &rec);
        rowCallback(rec);
        return true;
    });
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

    // An empty path is how the caller recognises that nothing was found. Clearing it first keeps a
    // reused record from passing for a hit; the other fields keep their old values.
    rec->_path.clear();
    // Answers without touching the database while the table is known to be empty, as on a first
    // sync. setFileRecord clears the flag with its first successful write.
    if (_metadataTableIsEmpty) {
        return true;
    }
    if (!checkConnect()) {
        return false;
    }
    // The empty path is the sync folder itself, which has no record. That counts as nothing found,
    // not as a failure.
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
    // 0 stands for "no inode", and avoidRenamesOnNextSync writes it on purpose. A lookup for 0
    // would return some unrelated record as a rename source.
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
    // Several paths can share an inode, as hard links do. Only the first row is read, in no
    // defined order.
    if (next.hasData) {
        readFileRecordRow(*query, rec);
    }
    return true;
}

bool SyncJournalDb::getFileRecordsByFileId(const QByteArray &fileId, const FileRecordCallback &rowCallback)
{
    const QMutexLocker locker(&_mutex);

    // Records without a file id store '', so searching for the empty id would hand all of them to
    // the callback as if they were one file.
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

    // The range query cannot serve the root: with an empty path it would run from "/" to "0",
    // where no relative path lies. The root therefore has a statement without a condition.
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
        // Accepts a path that starts with the prefix and has no further slash after it. For "a"
        // the prefix is "a/": "a/b" passes, while "a/b/c" has a slash at index 3 and is dropped.
        // For the root the prefix is empty, so "b" passes and "b/c" does not. A dropped row is
        // skipped and the listing goes on.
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

    // Unlike the other reads, this one does not open the journal. Without a connection the result
    // is empty.
    VX_ENSURE_OR(isOpen(), return result);
    const auto query = self->_queryManager.get(PreparedSqlQueryManager::GetFileRecordsWithDirtyPlaceholdersQuery,
        selectDirtyPlaceholdersSql, self->_db);
    VX_ENSURE_OR(query, return result);
    VX_ENSURE_OR(query->exec(), return result);

    while (query->next().hasData) {
        SyncJournalFileRecord rec;
        readFileRecordRow(*query, &rec);
        result.append(rec);
    }
    return result;
}

Result<void, QString> SyncJournalDb::setFileRecord(const SyncJournalFileRecord &_record)
{
    // Works on a copy because the ETag may have to be replaced below, while the caller's record
    // must keep the one it was given.
    SyncJournalFileRecord record = _record;
    const QMutexLocker locker(&_mutex);

    // Only a directory's ETag stands for a listing; a file that took a filtered
    // directory's place keeps the ETag of its content.
    if (!_etagStorageFilter.isEmpty() && record.isDirectory()) {
        const QByteArray pathWithSlash = record._path + '/';
        for (const auto &filter : std::as_const(_etagStorageFilter)) {
            // The slash on both sides limits the match to whole path parts. With the filter
            // "a/b/", the directories "a" and "a/b" are stored with the invalid marker, because
            // "a/" and "a/b/" are prefixes of it. "a/b/c" and "ab" keep their ETags.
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

    // Splits a header such as "SHA1:abc" into the checksum and its type, which go into separate
    // columns. The SELECT at the top joins them again on reading.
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
    // The length in UTF-8 bytes, not in characters.
    query->bindValue(2, static_cast<int>(record._path.size()));
    query->bindValue(3, record._path);
    query->bindValue(4, record._inode);
    // The owner, group and mode columns are filled with 0. The record SELECT does not read them.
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
    // Cleared only once a row is really there. If it stayed set, the lookups would go on answering
    // "nothing found" without asking the database.
    _metadataTableIsEmpty = false;
    return {};
}

// The row of the path goes first, by its hash, and the rows below it go by path range. If the
// first deletion fails, the second is not tried. Deleting a path that has no row succeeds.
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

    return !recursively || deleteFileRecordsBelow(filename);
}

// For "a" this removes "a/b" and "a/b/c" but neither "a" nor "a-b". An empty path matches nothing,
// so it does not clear the table.
bool SyncJournalDb::deleteFileRecordsBelow(const QString &path)
{
    const auto query = _queryManager.get(PreparedSqlQueryManager::DeleteFileRecordRecursively,
        QByteArrayLiteral("DELETE FROM metadata WHERE (path > (?1||'/') AND path < (?1||'0'))"), _db);
    if (!query) {
        return false;
    }
    query->bindValue(1, path);
    return query->exec();
}

// Reads all records into a list, deletes the old rows and writes them back under the new path. The
// rows cannot be renamed in place with a plain path change, because their key is a hash of the
// path.
bool SyncJournalDb::moveFileRecordsBelow(const QString &from, const QString &to)
{
    const QMutexLocker locker(&_mutex);
    QList<SyncJournalFileRecord> records;
    if (!getFilesBelowPath(from.toUtf8(), [&records](const SyncJournalFileRecord &record) { records.append(record); })) {
        return false;
    }
    if (records.isEmpty()) {
        return true;
    }
    // The deletion has to come before the writes. When `to` lies below `from`, as in a move from
    // "a" to "a/x", the new rows fall into the range being deleted and would be lost.
    if (!deleteFileRecordsBelow(from)) {
        return false;
    }
    // Record paths are UTF-8 bytes, so the offset has to be counted in bytes as well. "é" is one
    // QString character but two bytes, and from.size() would cut in the wrong place.
    const qsizetype fromSize = from.toUtf8().size();
    const QByteArray target = to.toUtf8();
    for (auto &record : records) {
        // The rest keeps its leading slash. Moving "old/d" to "new" takes 5 bytes off
        // "old/d/x.txt", and "new" + "/x.txt" gives "new/x.txt".
        record._path = target + record._path.mid(fromSize);
        // Goes through setFileRecord so that hash and length are computed for the new path and the
        // ETag filter applies to directories at their new place.
        if (!setFileRecord(record)) {
            return false;
        }
    }
    return true;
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

// Changes the checksum and its type together and leaves the rest of the record alone. The UPDATE
// also succeeds when no row has this path, so true does not prove that a record exists.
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
    // Stored paths have no trailing slash, so "a/b/" would match no row as it is. The slash is put
    // back for the filter entry at the end, which setFileRecord compares with paths that end in
    // one.
    if (path.endsWith('/')) {
        path.chop(1);
    }

    // The directory and every ancestor directory.
    SqlQuery query(_db);
    // The range is turned round here: the given path is tested against each row, which finds
    // ancestors instead of descendants. For "a/b/c" the row "a" matches, since "a/b/c" lies
    // between "a/" and "a0". When the path is a file, its own row stays as it is and only its
    // parent directories are marked.
    if (query.prepare("UPDATE metadata SET md5='_invalid_' WHERE (?1 == path OR (?1 > (path||'/') AND ?1 < (path||'0'))) AND type == 2;",
            /*allow_failure=*/true)
        == SQLITE_OK) {
        query.bindValue(1, path);
        query.exec();
    }

    // Keeps this run from storing the ETags it fetches for them again.
    _etagStorageFilter.append(path + '/');
}

void SyncJournalDb::invalidateDirectoryEtag(const QString &path)
{
    const QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }
    SqlQuery query(_db);
    // Matches the one row and adds nothing to the storage filter, so an ETag fetched for this
    // directory later in the same run is stored normally.
    if (query.prepare("UPDATE metadata SET md5='_invalid_' WHERE path == ?1 AND type == 2;", /*allow_failure=*/true) == SQLITE_OK) {
        query.bindValue(1, path.toUtf8());
        query.exec();
    }
}

QByteArrayList SyncJournalDb::directoriesWithInvalidEtag()
{
    const QMutexLocker locker(&_mutex);
    QByteArrayList paths;
    if (!checkConnect()) {
        return paths;
    }
    SqlQuery query(_db);
    if (query.prepare("SELECT path FROM metadata WHERE type == 2 AND md5 == '_invalid_';", /*allow_failure=*/true) != SQLITE_OK || !query.exec()) {
        return paths;
    }
    while (query.next().hasData) {
        paths.append(query.baValue(0));
    }
    return paths;
}

// Until this is called, setFileRecord goes on replacing the ETags of the scheduled directories,
// however often they are written.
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
    // '' and 0 are the values for which getFileRecordsByFileId and getFileRecordByInode find
    // nothing, so these rows can no longer be matched as the source of a rename.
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

    // The first statement turns virtual files (type 4) into files to be downloaded (type 5),
    // strictly below the path, so a path that names a file does not change that file. The second
    // marks the directories below the path, the path itself and its ancestors, since one valid
    // ETag on the way down could end the descent early. The storage filter is not touched.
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

// Gives the id of the algorithm's row in checksumtype and adds the row when it is new. 0 means no
// type and is also the answer on failure. Failures are not cached, so the next call tries again.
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

    // The id is read back separately because an ignored INSERT does not yield the id of the
    // existing row. UPPER lets a row named "Sha1" answer for "SHA1"; the bound name has to be
    // upper case itself to match.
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

// The reverse of mapChecksumType, read from the table on each call. An unknown id and a failure
// both give an empty name.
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

// -1 means that the count could not be taken, which callers must keep apart from 0 for an empty
// table. It does not open the journal.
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

// Expects the lock to be held and the connection to be up. It does not call checkConnect, so it
// can also serve code that is itself part of connecting.
void SyncJournalDb::forceRemoteDiscoveryNextSyncLocked()
{
    qCInfo(lcDb) << "Forcing remote re-discovery by deleting folder Etags";
    SqlQuery query(_db);
    // Overwrites the ETags of directories only. File rows keep theirs, so a new listing can still
    // tell which files are unchanged.
    runStatement(query, "UPDATE metadata SET md5='_invalid_' WHERE type=2;");
}

} // namespace VXS
