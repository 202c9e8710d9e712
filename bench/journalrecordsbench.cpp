// Prints how fast the journal writes, reads and lists file records, beside the
// same statements run through the SQLite C API on a file set up alike, in the
// same rounds (each round writes into new files). Figures only; nothing is
// asserted. The aim: raw time / journal time at least 0.7.
//
// Usage: journalrecordsbench [records]   (100000 by default)

#include "common/syncjournaldb.h"

#include "benchrecords.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace VXS;

namespace {

// rawRead and rawList append their own WHERE or ORDER BY to this text, hence the blank at its end.
// readRow takes the columns by position, 0 to 10, so a change of order here must be made there
// too. The LEFT JOIN keeps a record without a checksum type; its joined checksum column is then
// NULL.
constexpr auto recordSelect =
    "SELECT path, inode, modtime, type, md5, fileid, remotePerm, filesize, ignoredChildrenRemote, "
    "contentchecksumtype.name || ':' || contentChecksum, hasDirtyPlaceholder "
    "FROM metadata LEFT JOIN checksumtype as contentchecksumtype ON metadata.contentChecksumTypeId == contentchecksumtype.id ";

// Exits with status 1, so callers go on without checking anything; main returns 2 for the build
// type check instead.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "failed: %s\n", what);
    std::exit(1);
}

// The side files go as well, since SQLite would take a leftover one as belonging to the new
// database. A file that does not exist only makes remove return false, which is ignored.
void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// Any earlier connection to this path must be closed before the call, because the files are
// deleted first.
std::unique_ptr<SyncJournalDb> newJournal(const QString &path)
{
    removeDatabase(path);
    auto journal = std::make_unique<SyncJournalDb>(path);
    if (!journal->open()) {
        fail("open journal");
    }
    return journal;
}

// One transaction spans all the records, as in rawWrite. Both sides also build each record inside
// the loop, so that cost weighs on them equally.
void journalWrite(SyncJournalDb &journal, int count)
{
    journal.commitIfNeededAndStartNewTransaction(QStringLiteral("bench"));
    for (int i = 0; i < count; ++i) {
        if (!journal.setFileRecord(Bench::recordOf(i))) {
            fail("setFileRecord");
        }
    }
    journal.commit(QStringLiteral("bench"), false);
}

// Expects records 0 to count - 1 to have been written already. A successful call is not enough:
// the record it fills in must be valid too.
void journalRead(SyncJournalDb &journal, int count)
{
    SyncJournalFileRecord rec;
    for (int i = 0; i < count; ++i) {
        if (!journal.getFileRecord(Bench::recordPathOf(i), &rec) || !rec.isValid()) {
            fail("getFileRecord");
        }
    }
}

// The empty path asks for everything below the root. The callback only counts, and a total other
// than count ends the run.
void journalList(SyncJournalDb &journal, int count)
{
    int listed = 0;
    if (!journal.getFilesBelowPath(QByteArray(), [&](const SyncJournalFileRecord &) { ++listed; }) || listed != count) {
        fail("getFilesBelowPath");
    }
}

// Owns one SQLite connection. Statements from prepare belong to the caller, who finalizes them.
class Raw
{
public:
    explicit Raw(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE the file must exist already, which newRaw sees to. NOMUTEX
        // means that two threads must not use the connection at once.
        if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            fail("raw open");
        }
        // SQL functions belong to a connection, so this one needs its own parent_hash before it
        // runs a statement that depends on it. SQLite accepts only deterministic functions in
        // index expressions.
        sqlite3_create_function(_db, "parent_hash", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &parentHash, nullptr, nullptr);
        // Exclusive locking is set before the first access in WAL mode, which lets SQLite keep the
        // WAL index in its own memory instead of a shared file.
        exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    }
    ~Raw() { sqlite3_close_v2(_db); }

    void exec(const char *sql)
    {
        if (sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql);
        }
    }

    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            fail(sql.constData());
        }
        return stmt;
    }

private:
    // Hashes the part before the last slash: "a/b/c.txt" gives the hash of "a/b", while "c.txt"
    // has no slash and gives the hash of an empty path.
    static void parentHash(sqlite3_context *ctx, int, sqlite3_value **argv)
    {
        const QByteArray path(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
        const qsizetype slash = path.lastIndexOf('/');
        sqlite3_result_int64(ctx, SyncJournalDb::getPHash(slash < 0 ? QByteArray() : path.left(slash)));
    }

    sqlite3 *_db = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the text at once. rawWrite passes temporaries that are gone
// before the statement is stepped.
void bindText(sqlite3_stmt *stmt, int pos, const QByteArray &text)
{
    sqlite3_bind_text(stmt, pos, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// What a careful caller of the C API would do for the same work: one prepared
// statement each, the checksum type id looked up once.
std::unique_ptr<Raw> newRaw(const QString &path)
{
    removeDatabase(path);
    {
        // The same schema and indexes as the journal's.
        SyncJournalDb journal(path);
        // The enclosing block closes this journal before Raw opens the same file with exclusive
        // locking.
        if (!journal.open()) {
            fail("set up raw file");
        }
    }
    auto raw = std::make_unique<Raw>(path);
    // rawWrite stores the literal 1 as contentChecksumTypeId, so this row must have id 1 for the
    // join in recordSelect to give the name back.
    raw->exec("INSERT OR IGNORE INTO checksumtype (name) VALUES ('SHA1')");
    return raw;
}

void rawWrite(Raw &raw, int count)
{
    raw.exec("BEGIN");
    // Parameter numbers equal column positions. 5, 6, 7 and 16 are left out because those columns
    // get literals.
    sqlite3_stmt *insert = raw.prepare(
        "INSERT OR REPLACE INTO metadata (phash, pathlen, path, inode, uid, gid, mode, modtime, type, md5, fileid, remotePerm, filesize, "
        "ignoredChildrenRemote, contentChecksum, contentChecksumTypeId, hasDirtyPlaceholder) "
        "VALUES (?1, ?2, ?3, ?4, 0, 0, 0, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1, ?17);");
    for (int i = 0; i < count; ++i) {
        const SyncJournalFileRecord rec = Bench::recordOf(i);
        // The hash of the whole path is the key rawRead searches by.
        sqlite3_bind_int64(insert, 1, SyncJournalDb::getPHash(rec._path));
        sqlite3_bind_int(insert, 2, static_cast<int>(rec._path.size()));
        bindText(insert, 3, rec._path);
        sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(rec._inode));
        sqlite3_bind_int64(insert, 8, rec._modtime);
        sqlite3_bind_int(insert, 9, rec._type);
        bindText(insert, 10, rec._etag);
        bindText(insert, 11, rec._fileId);
        bindText(insert, 12, rec._remotePerm.toDbValue());
        sqlite3_bind_int64(insert, 13, rec._fileSize);
        sqlite3_bind_int(insert, 14, 0);
        // Skips the five characters of "SHA1:"; recordSelect puts the name and the colon back.
        bindText(insert, 15, rec._checksumHeader.mid(5));
        sqlite3_bind_int(insert, 17, 0);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            fail("raw insert");
        }
        // A stepped statement must be reset before values can be bound to it again.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    raw.exec("COMMIT");
}

// Copies every text, since SQLite's column pointers last only until the next step, reset or
// finalize. A NULL column becomes an empty byte array.
void readRow(sqlite3_stmt *stmt, SyncJournalFileRecord *rec)
{
    rec->_path = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    rec->_inode = static_cast<quint64>(sqlite3_column_int64(stmt, 1));
    rec->_modtime = sqlite3_column_int64(stmt, 2);
    rec->_type = static_cast<ItemType>(sqlite3_column_int(stmt, 3));
    rec->_etag = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 4)), sqlite3_column_bytes(stmt, 4));
    rec->_fileId = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 5)), sqlite3_column_bytes(stmt, 5));
    rec->_remotePerm = RemotePermissions::fromDbValue(
        QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 6)), sqlite3_column_bytes(stmt, 6)));
    rec->_fileSize = sqlite3_column_int64(stmt, 7);
    rec->_serverHasIgnoredFiles = sqlite3_column_int(stmt, 8) > 0;
    rec->_checksumHeader = QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, 9)), sqlite3_column_bytes(stmt, 9));
    rec->_hasDirtyPlaceholder = sqlite3_column_int(stmt, 10) > 0;
}

void rawRead(Raw &raw, int count)
{
    sqlite3_stmt *select = raw.prepare(QByteArray(recordSelect) + "WHERE phash=?1");
    SyncJournalFileRecord rec;
    for (int i = 0; i < count; ++i) {
        sqlite3_bind_int64(select, 1, SyncJournalDb::getPHash(Bench::recordPathOf(i)));
        if (sqlite3_step(select) != SQLITE_ROW) {
            fail("raw select");
        }
        // Must come before the reset, which would invalidate the row.
        readRow(select, &rec);
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
}

void rawList(Raw &raw, int count)
{
    // The appended slash puts a folder directly before its contents: plain order gives "a", "a-b",
    // "a/b", this one "a-b", "a", "a/b".
    sqlite3_stmt *list = raw.prepare(QByteArray(recordSelect) + "ORDER BY path||'/' ASC");
    int listed = 0;
    while (sqlite3_step(list) == SQLITE_ROW) {
        SyncJournalFileRecord row;
        readRow(list, &row);
        ++listed;
    }
    sqlite3_finalize(list);
    // The loop also stops on an SQLite error; the count then comes out short and is caught here.
    if (listed != count) {
        fail("raw listing");
    }
}

// The rate is the journal's alone: 100000 records in a median of 500 ms print as 200000 per s.
void print(const char *what, int count, const Bench::Rounds &timing, const QByteArray &journal, const QByteArray &raw)
{
    const double journalSeconds = timing.seconds(journal).median;
    const double rawSeconds = timing.seconds(raw).median;
    std::printf("%-34s journal %9.1f ms  raw SQLite %9.1f ms  (%.0f per s)\n", what, journalSeconds * 1e3, rawSeconds * 1e3,
        count / journalSeconds);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("journalrecordsbench")) {
        return 2;
    }
    // Every write logs a line at info level; the figures are about the database work.
    QLoggingCategory::setFilterRules(QStringLiteral("sync.database*.info=false"));
    // atoi gives 0 for text that is no number, so such an argument, zero or a negative one runs
    // with a single record.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = Bench::roundCount(5);

    // Declared before both databases, so it is destroyed after them and the directory is removed
    // once they are closed.
    QTemporaryDir dir;
    const QString journalPath = dir.filePath(QStringLiteral(".sync_journal.db"));
    const QString rawPath = dir.filePath(QStringLiteral("raw.db"));
    std::unique_ptr<SyncJournalDb> journal;
    std::unique_ptr<Raw> raw;

    Bench::Rounds writes(rounds);
    // The reset comes first because a plain assignment would keep the old journal open until the
    // new one had been created on the same path.
    writes.add("journal", [&] { journalWrite(*journal, count); }, [&] { journal.reset(); journal = newJournal(journalPath); });
    writes.add("raw", [&] { rawWrite(*raw, count); }, [&] { raw.reset(); raw = newRaw(rawPath); });
    writes.run();
    Bench::Rounds reads(rounds);
    // No set-up here or for the listings: both work on the files left by the last write round, so
    // the writes must run first.
    reads.add("journal", [&] { journalRead(*journal, count); });
    reads.add("raw", [&] { rawRead(*raw, count); });
    reads.run();
    Bench::Rounds lists(rounds);
    lists.add("journal", [&] { journalList(*journal, count); });
    lists.add("raw", [&] { rawList(*raw, count); });
    lists.run();

    std::printf("journal file records, %d records, %d rounds after a warm-up, median times\n", count, rounds);
    print("setFileRecord, one transaction", count, writes, "journal", "raw");
    print("getFileRecord by path", count, reads, "journal", "raw");
    print("getFilesBelowPath of the root", count, lists, "journal", "raw");
    const QByteArray anchor = "raw SQLite";
    Bench::Report report;
    // The names are those given to add; they must match for the timings to be found.
    report.add("journal-write", writes.ratio("journal", "raw"), anchor);
    report.add("journal-read", reads.ratio("journal", "raw"), anchor);
    report.add("journal-list", lists.ratio("journal", "raw"), anchor);
    report.print();
    return 0;
}
