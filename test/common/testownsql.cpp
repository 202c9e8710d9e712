// The SQLite wrapper and the prepared-statement cache, on real database files.

#include "common/ownsql.h"
#include "common/preparedsqlquerymanager.h"
#include "csync/csync.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

using namespace VXS;
using VXS::Test::readFile;
using namespace std::chrono_literals;

namespace {

// A second connection of our own, beside the one under test.
class RawConnection
{
public:
    // Opens the file with plain SQLite calls, creating it if need be. A failure ends the whole
    // test program, so the other methods use _db without checking it.
    explicit RawConnection(const QString &path)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            qFatal("cannot open %s", qPrintable(path));
        }
    }
    // Closing rolls back a transaction that is still open, so a lock taken with BEGIN EXCLUSIVE
    // lasts no longer than this object.
    ~RawConnection() { sqlite3_close_v2(_db); }

    // Runs several statements separated by semicolons and stops at the first that fails. Rows are
    // dropped, as no callback is given.
    bool exec(const char *sql)
    {
        char *message = nullptr;
        const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            qWarning("%s: %s", sql, message);
        }
        // SQLite allocates the message, so SQLite must free it; after a success it is still null,
        // which sqlite3_free accepts.
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }

    sqlite3 *handle() { return _db; }

private:
    sqlite3 *_db = nullptr;
};

// The schema on the first page, one row of table t on the second.
void writeTwoPageDb(const QString &path)
{
    // The page size must be set before the first table is created, because it is fixed once the
    // file has content. The connection closes when the function returns, so callers can then
    // change the bytes on disk.
    RawConnection raw(path);
    QVERIFY(raw.exec("PRAGMA page_size=4096; CREATE TABLE t(x); INSERT INTO t VALUES('precious');"));
}

// A table whose only page claims thousands of cells: quick_check answers with a
// complaint about the page, but the schema still reads fine.
void writeBrokenDb(const QString &path)
{
    writeTwoPageDb(path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The second page starts at byte 4096, and a b-tree page keeps its cell count in two
    // big-endian bytes at offset 3. The bytes 0b b8 make the page claim 3000 cells, though it
    // holds a single row.
    QVERIFY(f.seek(4096 + 3));
    f.write(QByteArray::fromHex("0bb8"));
}

// A schema spread over many pages, of which only the first remains: SQLite
// cannot even read the schema to prepare a statement.
void writeDbWithSchemaCutOff(const QString &path)
{
    {
        // The inner block closes this connection before the file is cut, so SQLite writes nothing
        // more behind the cut.
        RawConnection raw(path);
        QVERIFY(raw.exec("PRAGMA page_size=4096;"));
        for (int i = 0; i < 100; ++i) {
            // The schema stores each table name three times: as name, as table name and within the
            // SQL text. That is more than 100 bytes a row, so a hundred rows need over 10000 bytes
            // and cannot fit on one page of 4096.
            const QByteArray sql = "CREATE TABLE table_with_a_rather_long_name_" + QByteArray::number(i) + "(a, b, c, d, e);";
            QVERIFY(raw.exec(sql.constData()));
        }
    }
    QFile f(path);
    // Exactly page one is left. It still has the valid header, but the schema pages it points to
    // now lie past the end of the file.
    QVERIFY(f.resize(4096));
}

void writeNoDatabase(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file must not be empty, since SQLite takes a file of zero bytes for a new database.
    // These 7600 bytes do not start with SQLite's header string, which yields SQLITE_NOTADB.
    f.write(QByteArray("these are not the bytes of a database\n").repeated(200));
}

// Steps the query once and returns its first column. A failure and an empty result both give -1,
// so a test can't use this for a value that may really be -1.
int readInt(SqlDatabase &db, const QByteArray &sql)
{
    SqlQuery q(sql, db);
    return q.next().hasData ? q.intValue(0) : -1;
}

// The default file layer, except that reads of a database file that reach past
// failFrom fail while armed: by default the schema still loads, the pages
// behind it do not.
class FailingReads
{
public:
    // Copies the default layer, replaces just the open function and registers the copy as the new
    // default, so that connections which name no layer pass through it. The real layer travels
    // along in pAppData, where open() picks it up.
    FailingReads()
    {
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        _vfs = *real;
        _vfs.zName = "failing-reads";
        _vfs.pAppData = real;
        _vfs.xOpen = &FailingReads::open;
        sqlite3_vfs_register(&_vfs, /*makeDflt=*/1);
    }
    // SQLite holds a pointer to _vfs, so it must be unregistered before the memory goes.
    // Connections opened through it have to be closed by then too, which is why the tests declare
    // this object before their SqlDatabase.
    ~FailingReads() { sqlite3_vfs_unregister(&_vfs); }

    // The switches are static because SQLite calls plain functions that know no object. They
    // therefore outlive an instance, and a test that changes them must put them back.
    static inline bool armed = false;
    static inline sqlite3_int64 failFrom = 4096;

private:
    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *real = static_cast<sqlite3_vfs *>(vfs->pAppData);
        // The real layer is passed on, not the copy, because the copy's pAppData has been
        // overwritten in the constructor.
        const int rc = real->xOpen(real, name, file, flags, outFlags);
        // Journals and temporary files keep their own methods; just the main database file gets
        // the replaced read. The real open has set pMethods afresh at this point, so _realRead
        // can't end up pointing at read() itself, even after several opens.
        if (rc == SQLITE_OK && file->pMethods && (flags & SQLITE_OPEN_MAIN_DB)) {
            _realRead = file->pMethods->xRead;
            _methods = *file->pMethods;
            _methods.xRead = &FailingReads::read;
            file->pMethods = &_methods;
        }
        return rc;
    }
    static int read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
    {
        // With the limit at 4096, reading page one ends at 0 + 4096, which is not past the limit,
        // and succeeds. Page two ends at 4096 + 4096 = 8192 and fails.
        if (armed && offset + amount > failFrom) {
            // This extended code is 266: SQLITE_IOERR, which is 10, plus 1 shifted left by 8 bits.
            // The test of the unreadable file looks for that number in the log.
            return SQLITE_IOERR_READ;
        }
        return _realRead(file, buffer, amount, offset);
    }

    sqlite3_vfs _vfs;
    static inline sqlite3_io_methods _methods;
    static inline int (*_realRead)(sqlite3_file *, void *, int, sqlite3_int64) = nullptr;
};

}

// The query is prepared without permission to fail, on a table that does not exist, which must end
// the process. The return is reached just when it does not, and fatalPaths takes exit code 0 for a
// failure.
VX_CHILD_SCENARIO(prepareWithoutAllowedFailure)
{
    SqlDatabase db;
    db.openOrCreateReadWrite(QString::fromLocal8Bit(qgetenv("TMPDIR")) + QStringLiteral("/fatal.db"));
    SqlQuery q(db);
    q.prepare("SELECT * FROM no_such_table");
    return 0;
}

VX_CHILD_SCENARIO(cacheKeyAloneAfterClose)
{
    SqlDatabase db;
    db.openOrCreateReadWrite(QString::fromLocal8Bit(qgetenv("TMPDIR")) + QStringLiteral("/fatal.db"));
    PreparedSqlQueryManager cache;
    { auto q = cache.get(PreparedSqlQueryManager::GetFileRecordQuery, "SELECT 1", db); }
    db.close();
    // With the key alone there is neither SQL text nor a database to prepare from, so the slot
    // must already hold a statement. Closing the database has finalized the one prepared above,
    // and the call must end the process.
    cache.get(PreparedSqlQueryManager::GetFileRecordQuery);
    return 0;
}

VX_CHILD_SCENARIO(cacheSlotOfOtherDatabase)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("TMPDIR"));
    SqlDatabase one;
    SqlDatabase two;
    one.openOrCreateReadWrite(dir + QStringLiteral("/one.db"));
    two.openOrCreateReadWrite(dir + QStringLiteral("/two.db"));
    PreparedSqlQueryManager cache;
    { auto q = cache.get(PreparedSqlQueryManager::GetFileRecordQuery, "SELECT 1", one); }
    // The first call has tied this slot to database one. Handing out its statement for database
    // two would run it on the wrong file, so the same key with another database must be fatal,
    // even though the SQL text is equal.
    cache.get(PreparedSqlQueryManager::GetFileRecordQuery, "SELECT 1", two);
    return 0;
}

// Each test function uses file names of its own within one temporary folder, so the functions
// don't disturb each other's databases. Rows of one data-driven test may share a file, as
// bindingStoresByType does.
class TestOwnSql : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // Lock waits happen inside SQLite; keep them short so the retries run quickly.
        SqlDatabase::setBusyTimeout(1ms);
    }

    void openWriteCloseReopenReadOnly()
    {
        const QString file = path(QStringLiteral("plain.db"));
        SqlDatabase db;
        QVERIFY(!db.isOpen());
        QVERIFY(!db.transaction());
        QVERIFY(db.openOrCreateReadWrite(file));
        // This path could not be opened, so the success shows that an open object returns true
        // without looking at the path it is given.
        QVERIFY(db.openOrCreateReadWrite(QStringLiteral("/nonexistent/ignored.db"))); // already open

        QVERIFY(db.transaction());
        SqlQuery create("CREATE TABLE t(v)", db);
        QVERIFY(create.exec());
        SqlQuery insert("INSERT INTO t VALUES (?1)", db);
        for (int i = 0; i < 3; ++i) {
            insert.bindValue(1, i);
            QVERIFY(insert.exec());
            QCOMPARE(insert.numRowsAffected(), 1);
            insert.reset_and_clear_bindings();
        }
        QVERIFY(db.commit());
        // The first commit has ended the transaction. The second must return false and leave
        // SQLite's own message in error().
        QVERIFY(!db.commit());
        QCOMPARE(db.error(), QStringLiteral("cannot commit - no transaction is active"));

        db.close();
        QVERIFY(!db.isOpen());
        QVERIFY(!insert.exec()); // finalized by close

        QVERIFY(db.openReadOnly(file));
        QCOMPARE(readInt(db, "SELECT count(*) FROM t"), 3);
        Test::LogCapture log;
        // Preparing a write on a read-only connection succeeds; SQLite refuses it when the
        // statement is stepped. The error therefore shows up in exec(), as code 8,
        // SQLITE_READONLY.
        SqlQuery write("INSERT INTO t VALUES (9)", db);
        QVERIFY(!write.exec());
        QCOMPARE(write.errorId(), SQLITE_READONLY);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Sqlite exec statement error: 8")));
    }

    void transactionsRunAgainAfterReopening()
    {
        // The connection keeps its transaction statements between transactions; a
        // new connection on the same object must commit through statements of its own.
        const QString file = path(QStringLiteral("reopened.db"));
        SqlDatabase db;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(db.openOrCreateReadWrite(file));
            QVERIFY(db.transaction());
            // The first round creates the table and the second adds the row. If the second commit
            // were lost, the reader below would count 0 rows instead of 1.
            SqlQuery write(round == 0 ? "CREATE TABLE t(v)" : "INSERT INTO t VALUES (1)", db);
            QVERIFY(write.exec());
            QVERIFY2(db.commit(), qPrintable(db.error()));
            db.close();
            // A closed database must refuse a transaction and not step the statement kept from the
            // closed connection.
            QVERIFY(!db.transaction());
        }
        // A separate object reads the result, so it sees what was committed to the file and not
        // the state of the writing connection.
        SqlDatabase reader;
        QVERIFY(reader.openReadOnly(file));
        QCOMPARE(readInt(reader, "SELECT count(*) FROM t"), 1);
    }

    void brokenFileIsReplacedOnlyInReadWriteMode()
    {
        const QString file = path(QStringLiteral("broken.db"));
        writeBrokenDb(file);
        // Kept to show that the read-only attempt leaves every byte of the damaged file as it was.
        const QByteArray before = readFile(file);

        Test::LogCapture log;
        SqlDatabase db;
        QVERIFY(!db.openReadOnly(file));
        QVERIFY(!db.isOpen());
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("quick_check returned failure:")), qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Consistency check failed in readonly mode, giving up")));
        QCOMPARE(readFile(file), before);

        // Left-overs of an interrupted transaction must not be replayed into the new file.
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            QFile side(file + QLatin1String(suffix));
            QVERIFY(side.open(QIODevice::WriteOnly));
            side.write("stale");
        }
        log.clear();
        QVERIFY(db.openOrCreateReadWrite(file));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Consistency check failed, removing broken db")));
        // An empty schema proves that the file was created anew: the damaged one held table t,
        // which would count as 1.
        QCOMPARE(readInt(db, "SELECT count(*) FROM sqlite_schema"), 0);
        // The side files are looked for after closing, because an open connection may have such
        // files of its own. What is found then can only be left over.
        db.close();
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            QVERIFY2(!QFile::exists(file + QLatin1String(suffix)), suffix);
        }
        QVERIFY(db.openReadOnly(file));
    }

    void expressionIndexOnUnregisteredFunctionPassesTheCheck()
    {
        const QString file = path(QStringLiteral("expression.db"));
        {
            RawConnection raw(file);
            // A lambda without captures converts to the plain function pointer that SQLite
            // expects.
            const auto twice = [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
            };
            // The function exists in this connection alone. It must be declared deterministic, as
            // SQLite refuses other functions in an index expression.
            QCOMPARE(sqlite3_create_function(raw.handle(), "twice", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, twice, nullptr, nullptr), SQLITE_OK);
            QVERIFY(raw.exec("CREATE TABLE t(v); CREATE INDEX t_twice ON t(twice(v)); INSERT INTO t VALUES (1), (2);"));
        }

        SqlDatabase db;
        // The database under test does not know twice(), so it can't recompute the index entries.
        // The check made on opening must not take that for damage, or a good file would be deleted
        // and both rows with it.
        QVERIFY(db.openOrCreateReadWrite(file));
        QCOMPARE(readInt(db, "SELECT count(*) FROM t"), 2);

        // The fixture does meet the trap: the full check cannot read the index.
        SqlQuery full(db);
        // The full check may fail when it is prepared, when it is stepped, or by an answer other
        // than "ok". Any of these confirms the fixture; a plain "ok" fails the test.
        if (full.prepare("PRAGMA integrity_check", true) == SQLITE_OK) {
            const auto r = full.next();
            QVERIFY(!r.ok || full.stringValue(0) != QLatin1String("ok"));
        }
    }

    void lockedFileIsRetriedAndNeverDeleted()
    {
        const QString file = path(QStringLiteral("locked.db"));
        RawConnection holder(file);
        QVERIFY(holder.exec("CREATE TABLE t(v); INSERT INTO t VALUES (1);"));
        const QByteArray before = readFile(file);

        // A connection that has read the schema before the lock was taken.
        SqlDatabase early;
        QVERIFY(early.openOrCreateReadWrite(file));
        // The file uses SQLite's default rollback journal, where an exclusive transaction keeps
        // out readers as well as writers. In write-ahead mode the reads below would succeed.
        QVERIFY(holder.exec("BEGIN EXCLUSIVE"));

        Test::LogCapture log;
        SqlDatabase late;
        QVERIFY(!late.openOrCreateReadWrite(file));
        // Each of the 20 attempts logs its own failure, while the final error, code 5 for
        // SQLITE_BUSY, is logged once after the last.
        QCOMPARE(log.count(QStringLiteral("SQL prepare failed")), 20);
        QCOMPARE(log.count(QStringLiteral("Sqlite prepare statement error: 5")), 1);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Can't open db to prepare consistency check, the db is locked aborting 5")),
            qPrintable(log.dump()));
        QVERIFY(!log.contains(QStringLiteral("removing broken db")));
        QVERIFY(!late.isOpen());

        log.clear();
        // This connection already knows the schema, so preparing needs no access to the file and
        // the lock is met in exec().
        SqlQuery insert("INSERT INTO t VALUES (2)", early);
        QVERIFY(!insert.exec());
        QCOMPARE(insert.errorId(), SQLITE_BUSY);
        QCOMPARE(log.count(QStringLiteral("SQL exec failed")), 20);
        QCOMPARE(log.count(QStringLiteral("Sqlite exec statement error: 5")), 1);

        log.clear();
        SqlQuery select("SELECT v FROM t", early);
        // For a SELECT, exec() does not step the statement, so it succeeds despite the lock. The
        // lock is first noticed by next().
        QVERIFY(select.exec());
        QVERIFY(!select.next().ok);
        QCOMPARE(log.count(QStringLiteral("Sqlite step statement error: 5")), 1);

        QVERIFY(holder.exec("COMMIT"));
        QCOMPARE(readFile(file), before);
        // After the failed step the statement is reset, and the same query object can then read
        // the rows without being prepared again.
        select.reset_and_clear_bindings();
        QVERIFY(select.next().hasData);
        // A failed open must leave the object fit for another try on the same file.
        QVERIFY(late.openOrCreateReadWrite(file));
    }

    void guiThreadWaitsAboutASecondForALock()
    {
        SqlDatabase::setBusyTimeout(5000ms);
        // A failing check returns from the function at once. The guard restores the short timeout
        // even then, so later tests don't wait five seconds for each lock.
        const auto restore = qScopeGuard([] { SqlDatabase::setBusyTimeout(1ms); });
        const QString file = path(QStringLiteral("held.db"));
        RawConnection holder(file);
        QVERIFY(holder.exec("CREATE TABLE t(v); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"));

        Test::LogCapture log;
        QElapsedTimer took;
        took.start();
        SqlDatabase onGuiThread;
        QVERIFY(!onGuiThread.openOrCreateReadWrite(file));
        // A single full wait would already take 5000 ms. Staying below 3000 ms shows that this
        // thread waits for less than the configured timeout, and the count below that it tries
        // just once.
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(log.count(QStringLiteral("SQL prepare failed")), 1);

        // A worker keeps the full budget: it freezes no window.
        int workerAttempts = 0;
        // The worker opens another file that nobody has locked, so its number of attempts can be
        // read without waiting for them: 20 waits of 5 seconds would take 100 seconds.
        std::unique_ptr<QThread> worker(QThread::create([&] {
            SqlDatabase db;
            if (db.openOrCreateReadWrite(path(QStringLiteral("worker.db")))) {
                workerAttempts = db.maxAttemptsOnBusy();
            }
        }));
        worker->start();
        // The thread writes to a local variable of this function, so it must have ended before the
        // value is read.
        QVERIFY(worker->wait(10000));
        QCOMPARE(workerAttempts, 20);
        QVERIFY(holder.exec("COMMIT"));
    }

    void checkThatCannotReadTheFileDeletesNothing()
    {
        const QString file = path(QStringLiteral("unreadable.db"));
        writeTwoPageDb(file);
        const QByteArray before = readFile(file);

        // Declared before the database, so it is destroyed after it; the connection uses the
        // replaced methods until it is closed.
        FailingReads failingReads;
        FailingReads::armed = true;
        Test::LogCapture log;
        SqlDatabase db;
        const bool opened = db.openOrCreateReadWrite(file);
        // Switched off before the first check, since a failing check leaves the function and later
        // tests would then meet failing reads.
        FailingReads::armed = false;
        QVERIFY2(!opened, qPrintable(log.dump()));
        // SQLite reports the failed read as an answer of the check, not as its error.
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("unable to get the page. error code=266")));
        // A page that can't be read says nothing about its content, so the file must not be
        // treated as broken.
        QVERIFY(!log.contains(QStringLiteral("removing broken db")));
        QVERIFY(!db.isOpen());
        QCOMPARE(readFile(file), before);

        // Once reads work again, the same object opens the same file and finds the row still
        // there.
        QVERIFY(db.openOrCreateReadWrite(file));
        QCOMPARE(readInt(db, "SELECT count(*) FROM t"), 1);
    }

    // Before the check can even start, SQLite reads the file's header and schema.
    // Its verdict that they are broken replaces the file like a failed check;
    // not getting at them keeps it.
    void checkThatCannotStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("schema cut off") << "cut" << SQLITE_CORRUPT << true;
        QTest::newRow("not a database") << "garbage" << SQLITE_NOTADB << true;
        QTest::newRow("first page unreadable") << "io" << SQLITE_IOERR << false;
    }
    void checkThatCannotStart()
    {
        QFETCH(QString, damage);
        QFETCH(int, code);
        QFETCH(bool, replaced);

        const QString file = path(QStringLiteral("cannot-start-%1.db").arg(damage));
        if (damage == QLatin1String("cut")) {
            writeDbWithSchemaCutOff(file);
        } else if (damage == QLatin1String("garbage")) {
            writeNoDatabase(file);
        } else {
            writeTwoPageDb(file);
        }
        const QByteArray before = readFile(file);
        // The one side file SQLite leaves alone in a database without a log.
        QFile stale(file + QStringLiteral("-shm"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();

        FailingReads failingReads;
        // The header of 100 bytes still reads, as 0 + 100 is not past 100. Reading the whole first
        // page ends at 4096 and fails, so the schema stays out of reach.
        FailingReads::failFrom = 100; // the header, read by the open itself
        FailingReads::armed = damage == QLatin1String("io");
        // Restores both switches on every way out of the function, including a failing check, so
        // that the next row and later tests start from the defaults.
        const auto disarm = qScopeGuard([] {
            FailingReads::armed = false;
            FailingReads::failFrom = 4096;
        });

        Test::LogCapture log;
        SqlDatabase db;
        // The read-only attempt comes first because it must change nothing; the second attempt,
        // with writing allowed, then meets the same damage.
        QVERIFY(!db.openReadOnly(file));
        // For the unreadable page this expects the primary code 10, SQLITE_IOERR, although read()
        // returned the extended 266.
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Sqlite prepare statement error: %1").arg(code)), qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Error preparing quick_check on database")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Consistency check failed in readonly mode, giving up")));
        QCOMPARE(readFile(file), before);

        log.clear();
        QCOMPARE(db.openOrCreateReadWrite(file), replaced);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Sqlite prepare statement error: %1").arg(code)), qPrintable(log.dump()));
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("Consistency check failed, removing broken db")), replaced);
        // The stale side file must share the fate of the database: removed along with a broken
        // one, left beside one that is kept.
        QCOMPARE(QFile::exists(stale.fileName()), !replaced);
        if (replaced) {
            QCOMPARE(readInt(db, "SELECT count(*) FROM sqlite_schema"), 0);
        } else {
            QVERIFY(!db.isOpen());
            QCOMPARE(readFile(file), before);
        }
    }

    void tooLongPathFailsCleanly()
    {
        Test::LogCapture log;
        SqlDatabase db;
        // The file name has 603 characters, while common file systems allow 255 bytes for one
        // name, so the file can be neither found nor created.
        const QString file = path(QString(600, QLatin1Char('x')) + QStringLiteral(".db"));
        QVERIFY(!db.openOrCreateReadWrite(file));
        QVERIFY(!db.isOpen());
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Error:")), qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("CANTOPEN extended errcode: ")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("CANTOPEN system errno: ")));
        QVERIFY(!db.openReadOnly(file));
    }

    /** Binds the variant's value through the typed binding; false for a type it does not take straight. */
    static bool bindAsOwnType(SqlQuery &query, const QVariant &value)
    {
        // Each case calls bindValue with a concrete C++ type, so the compiler selects the binding
        // for that type. Passing the variant itself would test the variant's path a second time.
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            query.bindValue(1, value.toBool());
            return true;
        case QMetaType::Int:
            query.bindValue(1, value.toInt());
            return true;
        case QMetaType::UInt:
            query.bindValue(1, value.toUInt());
            return true;
        case QMetaType::LongLong:
            query.bindValue(1, value.toLongLong());
            return true;
        case QMetaType::ULongLong:
            query.bindValue(1, value.toULongLong());
            return true;
        case QMetaType::QString:
            query.bindValue(1, value.toString());
            return true;
        case QMetaType::QByteArray:
            query.bindValue(1, value.toByteArray());
            return true;
        default:
            // Doubles, times and date-times end here, and the test then expects one stored row
            // instead of two.
            return false;
        }
    }

    void bindingStoresByType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("stored");
        // A null string is stored as NULL, but an empty one as empty text. Byte arrays make no
        // such difference: the default-constructed one below becomes empty text.
        QTest::newRow("null string") << QVariant(QString()) << "null" << QByteArray();
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << "text" << QByteArray("");
        QTest::newRow("string") << QVariant(QStringLiteral("Grüße")) << "text" << QByteArray("Grüße");
        // The zero byte in the middle and a last byte that is not valid UTF-8 show that the length
        // is passed on and nothing is converted.
        QTest::newRow("bytes as text") << QVariant(QByteArray("a\0\xff", 3)) << "text" << QByteArray("a\0\xff", 3);
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << "text" << QByteArray("");
        QTest::newRow("bool") << QVariant(true) << "integer" << QByteArray("1");
        QTest::newRow("int") << QVariant(-7) << "integer" << QByteArray("-7");
        // This is above 2147483647, the largest 32-bit int, so it would turn negative if it were
        // bound as an int.
        QTest::newRow("uint") << QVariant(4000000000u) << "integer" << QByteArray("4000000000");
        QTest::newRow("qint64") << QVariant(qint64(-1) << 40) << "integer" << QByteArray::number(qint64(-1) << 40);
        // SQLite integers are signed and have 64 bits, so the largest unsigned value is stored
        // with the same bits and reads as -1.
        QTest::newRow("quint64 wraps") << QVariant(quint64(-1)) << "integer" << QByteArray("-1");
        QTest::newRow("double") << QVariant(0.5) << "real" << QByteArray("0.5");
        QTest::newRow("time") << QVariant(QTime(1, 2, 3, 4)) << "text" << QByteArray("01:02:03.004");
        QTest::newRow("date time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7))) << "text"
                                   << QByteArray("2024-02-29T23:59:58.007");
    }
    void bindingStoresByType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        QFETCH(QByteArray, stored);

        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("bind.db"))));
        // The rows of this test share one file: the table may exist already, and what the previous
        // row stored is deleted first.
        SqlQuery("CREATE TABLE IF NOT EXISTS b(v)", db).exec();
        SqlQuery("DELETE FROM b", db).exec();
        SqlQuery insert("INSERT INTO b VALUES (?1)", db);
        insert.bindValue(1, value);
        QVERIFY(insert.exec());
        // The same value bound as its own type, not wrapped in a variant, is stored alike.
        const bool typed = bindAsOwnType(insert, value);
        if (typed) {
            QVERIFY(insert.exec());
        }

        SqlQuery select("SELECT typeof(v), v FROM b", db);
        QVERIFY(select.exec());
        for (int row = 0; row < (typed ? 2 : 1); ++row) {
            QVERIFY(select.next().hasData);
            QCOMPARE(select.stringValue(0), type);
            QCOMPARE(select.nullValue(1), type == QLatin1String("null"));
            // For NULL the expected value is an empty array; Qt compares null and empty byte
            // arrays as equal.
            QCOMPARE(select.baValue(1), stored);
        }
        // No further row may follow, or one of the statements would have stored its value twice.
        QVERIFY(!select.next().hasData);
    }

    void columnReads()
    {
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("columns.db"))));
        SqlQuery q("SELECT -1, 5000000000, 'Grüße', NULL", db);
        QVERIFY(q.next().hasData);
        QCOMPARE(q.intValue(0), -1);
        // The 64-bit read returns an unsigned number, so -1 comes back as the largest quint64.
        QCOMPARE(q.int64Value(0), quint64(-1));
        // Cut down to 32 bits this value would read as 705032704.
        QCOMPARE(q.int64Value(1), quint64(5000000000));
        QCOMPARE(q.stringValue(2), QStringLiteral("Grüße"));
        // NULL reads as an empty string, so a caller that must tell the two apart has to ask
        // nullValue().
        QVERIFY(q.stringValue(3).isEmpty());
        QVERIFY(q.nullValue(3));
        QVERIFY(!q.nullValue(2));
    }

    void execStepsOnlyDataChangingStatements()
    {
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("exec.db"))));

        SqlQuery pragma("  PRAGMA user_version = 5;", db);
        QCOMPARE(pragma.lastQuery(), QByteArray("PRAGMA user_version = 5;"));
        QVERIFY(pragma.exec());
        QCOMPARE(readInt(db, "PRAGMA user_version"), 0);
        QVERIFY(pragma.next().ok);
        QCOMPARE(readInt(db, "PRAGMA user_version"), 5);

        SqlQuery select("select 1", db);
        QVERIFY(select.isSelect());
        QVERIFY(select.exec());
        QVERIFY(select.next().hasData);

        SqlQuery("CREATE TABLE t(v)", db).exec();
        SqlQuery returning("INSERT INTO t VALUES (1) RETURNING v", db);
        // The statement is stepped once and must be done after that. RETURNING hands out a row
        // instead, which exec() reports as a failure with the code SQLITE_ROW.
        QVERIFY(!returning.exec()); // a row where none was expected
        QCOMPARE(returning.errorId(), SQLITE_ROW);
    }

    void preparingNothingOrFailing()
    {
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("prepare.db"))));
        Test::LogCapture log;

        SqlQuery blank(db);
        QCOMPARE(blank.prepare(" \n\t "), 0);
        QVERIFY(!blank.exec());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Can't exec query, statement unprepared.")));

        SqlQuery comment(db);
        // This text is not blank, so it reaches SQLite, which reports success but yields no
        // statement. The failed assertion is only logged and the program goes on, unlike the
        // enforced conditions in the child scenarios.
        QCOMPARE(comment.prepare("-- nothing here"), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"_stmt\"")));
        QVERIFY(!comment.exec());

        log.clear();
        SqlQuery bad(db);
        // The second argument allows the failure; without it the same kind of error ends the
        // process.
        QCOMPARE(bad.prepare("SELECT * FROM missing", true), SQLITE_ERROR);
        QCOMPARE(bad.error(), QStringLiteral("no such table: missing"));
        QCOMPARE(log.count(QStringLiteral("SQL prepare failed")), 1); // no retry for a plain error
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Sqlite prepare statement error: 1")));
        // The query stays usable.
        QCOMPARE(bad.prepare("SELECT 1", true), 0);
        QVERIFY(bad.next().hasData);

        log.clear();
        bad.reset_and_clear_bindings();
        SqlQuery unprepared(db);
        unprepared.bindValue(1, 3);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"false\"")));
    }

    void debugOutputShowsBoundValues()
    {
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("debug.db"))));
        SqlQuery("CREATE TABLE t(a, b)", db).exec();

        // The query texts are logged at debug level, so the category must be switched on before
        // the statements run.
        QLoggingCategory::setFilterRules(QStringLiteral("sync.database.sql.debug=true"));
        Test::LogCapture log;
        SqlQuery insert("INSERT INTO t VALUES (:a, :b)", db);
        insert.bindValue(1, 7);
        // The enum is stored as the integer 2, while the estimated text names it. The two log
        // lines checked below differ in just this way.
        insert.bindValue(2, ItemTypeDirectory);
        QVERIFY(insert.exec());
        QLoggingCategory::setFilterRules(QString());

        QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("SQL exec: Estimated query: \"INSERT INTO t VALUES ('7', 'CSyncEnums::ItemTypeDirectory [2]')\"")),
            qPrintable(log.dump()));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Actual query: INSERT INTO t VALUES (7, 2)")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Last exec affected 1 rows.")));
    }

    void cacheReusesAndResetsStatements()
    {
        SqlDatabase db;
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("cache.db"))));
        SqlQuery("CREATE TABLE t(v)", db).exec();
        SqlQuery("INSERT INTO t VALUES (1), (2), (3)", db).exec();

        PreparedSqlQueryManager cache;
        const auto key = PreparedSqlQueryManager::GetFilesBelowPathQuery;
        const QByteArray sql = "SELECT v FROM t WHERE v >= ifnull(?1, 0) ORDER BY v";
        {
            // The handle gives the statement back when it goes out of scope, which is when it is
            // reset. Each use below therefore has a block of its own.
            const auto q = cache.get(key, sql, db);
            QVERIFY(q);
            q->bindValue(1, 2);
            QVERIFY(q->exec());
            QVERIFY(q->next().hasData);
            QCOMPARE(q->intValue(0), 2);
            // Left halfway through the rows, with a binding.
        }
        {
            const auto q = cache.get(key);
            QVERIFY(q);
            // With the binding cleared, ?1 is NULL and ifnull makes it 0, so the condition admits
            // all rows. A leftover binding of 2 would start at 2, and a statement that was not
            // reset would go on with 3.
            QVERIFY(q->next().hasData);
            QCOMPARE(q->intValue(0), 1); // from the first row, without the binding
        }
        {
            // A prepared slot is reused as it is; the SQL text is not looked at.
            const auto q = cache.get(key, "SELECT 'other'", db);
            QVERIFY((*q).next().hasData);
            QCOMPARE(q->intValue(0), 1);
        }

        db.close();
        QVERIFY(db.openOrCreateReadWrite(path(QStringLiteral("cache.db"))));
        // Closing has finalized the cached statement, so the slot is prepared anew and this time
        // the SQL text counts. The old statement would have returned a number.
        const auto q = cache.get(key, "SELECT 'again'", db);
        QVERIFY(q);
        QVERIFY(q->next().hasData);
        QCOMPARE(q->stringValue(0), QStringLiteral("again"));

        const auto failed = cache.get(PreparedSqlQueryManager::GetSubPinsQuery, "", db);
        QVERIFY(failed); // an empty text prepares nothing and reports the stored code
    }

    void fatalPaths_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("message");
        QTest::newRow("prepare") << "prepareWithoutAllowedFailure"
                                 << "ENFORCE: \"allow_failure\" in file ";
        QTest::newRow("key alone after close") << "cacheKeyAloneAfterClose" << "ENFORCE: \"query._stmt\" in file ";
        QTest::newRow("other database") << "cacheSlotOfOtherDatabase"
                                        << "ENFORCE: \"!query._sqldb || &db == query._sqldb\" in file ";
    }
    void fatalPaths()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, message);
        const auto outcome = Test::ChildProcess::run(scenario);
        QVERIFY(outcome.started);
        // The process may end by a signal or by an exit code other than 0; both count as fatal.
        QVERIFY2(outcome.crashed || outcome.exitCode != 0, outcome.standardError.constData());
        // The message has to match as well, so that a child which dies for some other reason
        // doesn't pass.
        QVERIFY2(QString::fromUtf8(outcome.standardError).contains(message), outcome.standardError.constData());
        if (scenario == QLatin1String("prepareWithoutAllowedFailure")) {
            QVERIFY(outcome.standardError.contains("with message: SQLITE Prepare error"));
        }
    }
};

VX_TEST_MAIN(TestOwnSql)
#include "testownsql.moc"
