// The journal's side tables: the error blacklist, conflict records and the rows
// that let interrupted downloads and uploads resume. Registered once more with a
// case-insensitive file system, where blacklist lookups ignore letter case.

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <functional>

using namespace VXS;

using Blacklist = SyncJournalErrorBlacklistRecord;
using DownloadChange = std::function<void(SyncJournalDb::DownloadInfo &)>;
using UploadChange = std::function<void(SyncJournalDb::UploadInfo &)>;
using JournalAction = std::function<void(SyncJournalDb &)>;
// QTest keeps table cells as metatype values, so the function types used as columns are declared
// here; addColumn and QFETCH can then carry a whole lambda as test data.
Q_DECLARE_METATYPE(DownloadChange)
Q_DECLARE_METATYPE(UploadChange)
Q_DECLARE_METATYPE(JournalAction)

namespace {

// Runs SQL on the file through a connection of our own, while the journal has let go of it.
QString rawQuery(const QString &path, const QByteArray &sql)
{
    // The handle is closed outside the success branch because sqlite3_open_v2 can hand one back
    // even when opening fails. It starts as null, and closing a null handle does nothing.
    sqlite3 *db = nullptr;
    QString result;
    // The flags lack SQLITE_OPEN_CREATE, so the file must already exist: a test has to write
    // something through the journal before it runs SQL here.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The lambda captures nothing, so that it converts to the plain function pointer
        // sqlite3_exec takes; the result string travels through the void pointer instead. It looks
        // at the first column, and a later row overwrites an earlier one, so the queries are
        // written to yield a single row.
        const auto keepFirst = [](void *out, int, char **values, char **) {
            if (values[0]) {
                *static_cast<QString *>(out) = QString::fromUtf8(values[0]);
            }
            // A nonzero value would make sqlite3_exec stop with SQLITE_ABORT.
            return 0;
        };
        char *message = nullptr;
        // sqlite3_exec runs the statements separated by semicolons in turn and stops at the first
        // that fails. The error text becomes the result, which lets changeFile tell failure from
        // schema changes, which return no rows.
        if (sqlite3_exec(db, sql.constData(), keepFirst, &result, &message) != SQLITE_OK) {
            result = QStringLiteral("error: ") + QString::fromUtf8(message);
        }
        // SQLite allocates the message, so SQLite must free it. On success the pointer is still
        // null, which sqlite3_free accepts.
        sqlite3_free(message);
    }
    sqlite3_close_v2(db);
    return result;
}

// The etag and the time of the last try are filled in because a record without them would not
// count as valid, and the tests use isValid() to tell a stored entry from a missing one.
Blacklist blacklistEntry(const QString &file, Blacklist::Category category = Blacklist::Normal)
{
    Blacklist entry;
    entry._file = file;
    entry._lastTryEtag = "etag-1";
    entry._lastTryTime = 1700000000;
    entry._errorCategory = category;
    return entry;
}

// The etag is derived from the temporary file, so the file name alone is enough to rebuild the
// whole record for a comparison: "tmp-a" gives the etag "etag-tmp-a".
SyncJournalDb::DownloadInfo downloadInfo(const QString &tmpfile)
{
    SyncJournalDb::DownloadInfo info;
    info._tmpfile = tmpfile;
    info._etag = "etag-" + tmpfile.toUtf8();
    info._errorCount = 2;
    info._valid = true;
    return info;
}

// Only the transfer id varies, and it identifies the upload in the results of the stale sweep. The
// size of 5000000000 lies beyond 32 bits, so a narrowed column or conversion would show. Path and
// URL stay empty; they take no part in the comparison of two records.
SyncJournalDb::UploadInfo uploadInfo(uint transferId)
{
    SyncJournalDb::UploadInfo info;
    info._chunk = 3;
    info._transferid = transferId;
    info._size = Q_INT64_C(5000000000);
    info._modtime = 1700000001;
    info._errorCount = 1;
    info._valid = true;
    info._contentChecksum = "SHA1:0123456789abcdef0123456789abcdef01234567";
    return info;
}

// Captures the journal's messages, its debug messages included.
struct JournalLog : Test::LogCapture
{
    // Filter rules are global to the process, so a capture of this kind is kept in a scope no
    // wider than needed.
    JournalLog() { QLoggingCategory::setFilterRules(QStringLiteral("sync.database.debug=true")); }
    // An empty rule string drops the rule set by the constructor; it does not bring back rules
    // that other code may have set before.
    ~JournalLog() { QLoggingCategory::setFilterRules(QString()); }
};

// The order of the records is kept, so comparing the result also checks the order in which the
// journal returned the rows.
QStringList uploadPaths(const std::vector<SyncJournalDb::UploadInfo> &infos)
{
    QStringList paths;
    for (const auto &info : infos) {
        paths.append(info._path);
    }
    return paths;
}

}

// Tests work on fresh journal files in one temporary directory, writing records through the
// journal's calls and reading them back. Where the stored form matters, a test closes the journal,
// looks into the file with rawQuery and calls allowReopen if it goes on. Failures are provoked by
// SQL planted in the file: refuseDeletion blocks one row's deletion, failReadingAt breaks a read
// part-way. Slots ending in _data supply the rows for the slot named before the suffix.
class TestJournalSideTables : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    int _counter = 0;

    // This only makes up a name; the journal creates the file when it first needs it. QTest runs
    // the slots and their data rows on the same object, so the counter goes on rising
    // (journal1.db, journal2.db) and no two journals share a file.
    QString freshPath() { return _dir.filePath(QStringLiteral("journal%1.db").arg(++_counter)); }

    // Runs the SQL on the journal's file while the journal has let go of it.
    static bool changeFile(SyncJournalDb &journal, const QByteArray &sql)
    {
        // The order matters: the journal gives up its connection first, then the SQL runs on a
        // connection of its own, and only then may the journal open the file again, so that its
        // next call meets the changed schema.
        journal.close();
        const QString error = rawQuery(journal.databaseFilePath(), sql);
        journal.allowReopen();
        return error.isEmpty();
    }

    // A trigger makes the deletion of one path fail, the way a full disk or a
    // damaged page would, while the deletions before it succeed.
    static bool refuseDeletion(SyncJournalDb &journal, const QByteArray &table, const QByteArray &path)
    {
        // RAISE(ABORT) undoes the statement that fired the trigger and nothing before it. A single
        // DELETE over many rows thus removes none, while earlier separate DELETEs stay done. The
        // trigger is part of the file and outlives a reopening. Table and path are pasted in
        // unquoted, so they must be plain names without apostrophes.
        return changeFile(journal,
            "CREATE TRIGGER refuse_" + table + " BEFORE DELETE ON " + table + " WHEN old.path = '" + path
                + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }

    // The table's path becomes a column computed from the stored one, whose
    // reading fails with an error at the row of path, after the rows before it
    // were read. The stored paths stay in the column "stored_path".
    static bool failReadingAt(SyncJournalDb &journal, const QByteArray &table, const QByteArray &path)
    {
        // The smallest 64-bit integer has no positive counterpart, so abs() of it raises "integer
        // overflow". It is written as a subtraction because the literal 9223372036854775808 does
        // not fit an integer and would become a floating-point number. The column is VIRTUAL so
        // that the value is computed on reading; ALTER TABLE cannot add a STORED one.
        return changeFile(journal,
            "ALTER TABLE " + table + " RENAME COLUMN path TO stored_path; ALTER TABLE " + table
                + " ADD COLUMN path TEXT GENERATED ALWAYS AS (CASE WHEN stored_path = '" + path
                + "' THEN abs(-9223372036854775807 - 1) ELSE stored_path END) VIRTUAL;");
    }

private Q_SLOTS:
    // When this check fails, QTest skips the remaining tests, which could not create their
    // journals anyway.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void blacklistRoundTrip()
    {
        SyncJournalDb journal(freshPath());
        // A null path and an unknown path both give an invalid record rather than an error.
        QVERIFY(!journal.errorBlacklistEntry(QString()).isValid());
        QVERIFY(!journal.errorBlacklistEntry(QStringLiteral("missing")).isValid());

        // The values differ from the defaults, so a column that is not written or not read shows
        // up. The modification time 4102444800 exceeds the signed 32-bit maximum of 2147483647,
        // and the texts hold quotes and non-ASCII letters to test binding and encoding.
        Blacklist entry;
        entry._retryCount = 4;
        entry._errorString = QStringLiteral("Server replied \"507 Insufficient Storage\" – ü");
        entry._errorCategory = Blacklist::InsufficientRemoteStorage;
        entry._lastTryModtime = Q_INT64_C(4102444800);
        entry._lastTryEtag = "\"5e1f\"";
        entry._lastTryTime = Q_INT64_C(1700000000);
        entry._ignoreDuration = Q_INT64_C(3600);
        entry._file = QStringLiteral("dir/Grüße.txt");
        entry._renameTarget = QStringLiteral("dir/renamed.txt");
        entry._requestId = "9b0c2f2e-0000-4a4a-8c8c-123456789abc";
        journal.setErrorBlacklistEntry(entry);

        const Blacklist read = journal.errorBlacklistEntry(entry._file);
        QVERIFY(read.isValid());
        QCOMPARE(read._retryCount, entry._retryCount);
        QCOMPARE(read._errorString, entry._errorString);
        QCOMPARE(read._errorCategory, entry._errorCategory);
        QCOMPARE(read._lastTryModtime, entry._lastTryModtime);
        QCOMPARE(read._lastTryEtag, entry._lastTryEtag);
        QCOMPARE(read._lastTryTime, entry._lastTryTime);
        QCOMPARE(read._ignoreDuration, entry._ignoreDuration);
        QCOMPARE(read._file, entry._file);
        QCOMPARE(read._renameTarget, entry._renameTarget);
        QCOMPARE(read._requestId, entry._requestId);

        // A second record for the path replaces the first.
        Blacklist second = blacklistEntry(entry._file, Blacklist::LocalSoftError);
        second._retryCount = 1;
        journal.setErrorBlacklistEntry(second);
        QCOMPARE(journal.errorBlackListEntryCount(), 1);
        const Blacklist replaced = journal.errorBlacklistEntry(entry._file);
        QCOMPARE(replaced._retryCount, 1);
        QCOMPARE(replaced._errorCategory, Blacklist::LocalSoftError);
        // The second record left these two fields empty. Finding them empty shows that the row was
        // replaced as a whole and not merged with the values of the first.
        QCOMPARE(replaced._renameTarget, QString());
        QCOMPARE(replaced._requestId, QByteArray());
    }

    void blacklistCategories_data()
    {
        QTest::addColumn<Blacklist::Category>("category");
        // This is the integer kept in the file. Renumbering the categories would make existing
        // journals read back with the wrong one, so the numbers are pinned here next to the names.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("normal") << Blacklist::Normal << "0" << "Normal";
        QTest::newRow("insufficient remote storage") << Blacklist::InsufficientRemoteStorage << "1" << "InsufficientRemoteStorage";
        QTest::newRow("local soft error") << Blacklist::LocalSoftError << "2" << "LocalSoftError";
    }
    void blacklistCategories()
    {
        QFETCH(Blacklist::Category, category);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QCOMPARE(Blacklist()._errorCategory, Blacklist::Normal);

        Blacklist entry = blacklistEntry(QStringLiteral("f"), category);
        // The fields get values that cannot be confused, so the log text proves their order: retry
        // count 7, error "boom", time of the last try 1700000000, ignore duration 60, modification
        // time 55, then etag and rename target.
        entry._retryCount = 7;
        entry._errorString = QStringLiteral("boom");
        entry._ignoreDuration = 60;
        entry._lastTryModtime = 55;
        entry._renameTarget = QStringLiteral("r");
        entry._requestId = "req-77";
        SyncJournalDb journal(freshPath());
        Test::LogCapture log;
        journal.setErrorBlacklistEntry(entry);
        // Every field but the request id, in this order, the category by name.
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("Setting blacklist entry for \"f\" 7 \"boom\" 1700000000 60 55 \"etag-1\" \"r\" ")),
            qPrintable(log.dump()));
        // The category is looked for separately, by its name after the scope operator, so the text
        // in front of it is left open.
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("::") + name), qPrintable(log.dump()));
        QVERIFY(!log.contains(QStringLiteral("req-77")));

        journal.close();
        // The column's type is queried along with its value, because text such as "2" would
        // otherwise look the same as a number. For LocalSoftError the answer must be "integer 2".
        QCOMPARE(rawQuery(journal.databaseFilePath(), "SELECT typeof(errorCategory) || ' ' || errorCategory FROM blacklist"),
            QStringLiteral("integer ") + number);
        journal.allowReopen();
        QCOMPARE(journal.errorBlacklistEntry(QStringLiteral("f"))._errorCategory, category);
    }

    void blacklistValidity_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<qint64>("modtime");
        QTest::addColumn<qint64>("lastTryTime");
        QTest::addColumn<bool>("valid");
        // A record is valid when it has a file, a last try time above zero, and an etag or a
        // modification time other than zero. A modification time of -5 therefore counts, while a
        // last try time of -1 does not.
        QTest::newRow("etag") << "a" << QByteArray("e") << qint64(0) << qint64(1) << true;
        QTest::newRow("modtime") << "a" << QByteArray() << qint64(5) << qint64(1) << true;
        QTest::newRow("negative modtime") << "a" << QByteArray() << qint64(-5) << qint64(1) << true;
        QTest::newRow("no file") << "" << QByteArray("e") << qint64(5) << qint64(1) << false;
        QTest::newRow("neither etag nor modtime") << "a" << QByteArray() << qint64(0) << qint64(1) << false;
        QTest::newRow("never tried") << "a" << QByteArray("e") << qint64(5) << qint64(0) << false;
        QTest::newRow("tried before the epoch") << "a" << QByteArray("e") << qint64(5) << qint64(-1) << false;
    }
    void blacklistValidity()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, etag);
        QFETCH(qint64, modtime);
        QFETCH(qint64, lastTryTime);
        QFETCH(bool, valid);
        QVERIFY(!Blacklist().isValid());

        Blacklist entry;
        entry._file = file;
        entry._lastTryEtag = etag;
        entry._lastTryModtime = modtime;
        entry._lastTryTime = lastTryTime;
        QCOMPARE(entry.isValid(), valid);

        // Stored as it is, and judged the same way when read back.
        if (!file.isEmpty()) {
            // A record without a file is left out here, since there is no path to look it up by.
            SyncJournalDb journal(freshPath());
            journal.setErrorBlacklistEntry(entry);
            // A missing row also reads back as invalid. The count tells the two apart: it shows
            // that invalid records are written too and that the setter does not filter them.
            QCOMPARE(journal.errorBlackListEntryCount(), 1);
            QCOMPARE(journal.errorBlacklistEntry(file).isValid(), valid);
        }
    }

    void blacklistLetterCase()
    {
        const bool caseInsensitive = Utility::fsCasePreservingButCaseInsensitive();
        // This guards the test setup: the run meant to ignore letter case must really do so. An
        // unset variable reads as 0, so an ordinary run expects a case-sensitive file system.
        QCOMPARE(caseInsensitive, qEnvironmentVariableIntValue("TESSARYN_TEST_CASE_PRESERVING") == 1);

        SyncJournalDb journal(freshPath());
        journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("Docs/Report.TXT"), Blacklist::LocalSoftError));

        const Blacklist found = journal.errorBlacklistEntry(QStringLiteral("docs/report.txt"));
        QCOMPARE(found.isValid(), caseInsensitive);
        if (caseInsensitive) {
            // The record carries the path that was asked for, not the stored spelling
            // "Docs/Report.TXT". A caller that wants to wipe the row cannot take the path from
            // here, because wipes need the stored spelling.
            QCOMPARE(found._file, QStringLiteral("docs/report.txt"));
            QCOMPARE(found._errorCategory, Blacklist::LocalSoftError);
        }

        // Wipes compare exactly, whatever the lookup does.
        journal.wipeErrorBlacklistEntry(QStringLiteral("docs/report.txt"));
        journal.wipeErrorBlacklistEntry(QStringLiteral("docs/report.txt"), Blacklist::LocalSoftError);
        QCOMPARE(journal.errorBlackListEntryCount(), 1);
        journal.wipeErrorBlacklistEntry(QStringLiteral("Docs/Report.TXT"));
        QCOMPARE(journal.errorBlackListEntryCount(), 0);
    }

    void blacklistWipes()
    {
        SyncJournalDb journal(freshPath());
        // The result is the number of rows removed. An empty table gives 0, which stays distinct
        // from the -1 of a failed deletion.
        QCOMPARE(journal.wipeErrorBlacklist(), 0);

        // Two of the four entries share a category, so a wipe by category has to take more than
        // one row and still leave others. Each call follows a point where the table is empty, so
        // the counts below start from four.
        const auto fill = [&journal] {
            journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("normal")));
            journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("storage"), Blacklist::InsufficientRemoteStorage));
            journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("soft1"), Blacklist::LocalSoftError));
            journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("soft2"), Blacklist::LocalSoftError));
        };
        fill();
        QCOMPARE(journal.wipeErrorBlacklist(), 4);
        QCOMPARE(journal.errorBlackListEntryCount(), 0);

        fill();
        journal.wipeErrorBlacklistCategory(Blacklist::LocalSoftError);
        // Of the four entries the two soft errors are gone; "normal" and "storage" remain.
        QCOMPARE(journal.errorBlackListEntryCount(), 2);
        QVERIFY(!journal.errorBlacklistEntry(QStringLiteral("soft1")).isValid());

        // The category must match too.
        journal.wipeErrorBlacklistEntry(QStringLiteral("normal"), Blacklist::LocalSoftError);
        QCOMPARE(journal.errorBlacklistEntry(QStringLiteral("normal"))._errorCategory, Blacklist::Normal);
        journal.wipeErrorBlacklistEntry(QStringLiteral("storage"), Blacklist::InsufficientRemoteStorage);
        // Path and category both matched this time, so the two remaining rows become one.
        QCOMPARE(journal.errorBlackListEntryCount(), 1);

        // A null path matches no row; it must not be taken as a wildcard for the whole table.
        journal.wipeErrorBlacklistEntry(QString());
        QCOMPARE(journal.errorBlackListEntryCount(), 1);
    }

    void failedWipesAreReported_data()
    {
        QTest::addColumn<JournalAction>("wipe");
        QTest::addColumn<QString>("context");
        // QCOMPARE inside the lambda returns from the lambda only, but the failure is still
        // recorded for the test. The other wipes are judged by the logged context and by the rows
        // left over.
        QTest::newRow("whole") << JournalAction([](SyncJournalDb &j) { QCOMPARE(j.wipeErrorBlacklist(), -1); })
                               << "Deletion of whole blacklist failed";
        QTest::newRow("category") << JournalAction([](SyncJournalDb &j) { j.wipeErrorBlacklistCategory(Blacklist::LocalSoftError); })
                                  << "Deletion of blacklist category failed.";
        QTest::newRow("item") << JournalAction([](SyncJournalDb &j) { j.wipeErrorBlacklistEntry(QStringLiteral("x")); })
                              << "Deletion of blacklist item failed.";
        QTest::newRow("item of a category")
            << JournalAction([](SyncJournalDb &j) { j.wipeErrorBlacklistEntry(QStringLiteral("x"), Blacklist::LocalSoftError); })
            << "Deletion of blacklist item failed.";
    }
    void failedWipesAreReported()
    {
        QFETCH(JournalAction, wipe);
        QFETCH(QString, context);
        SyncJournalDb journal(freshPath());
        journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("x"), Blacklist::LocalSoftError));
        // The trigger guards "x" alone. The second row shows what happens to rows the same
        // statement could have deleted: wiping the whole table or the category covers "y" as well,
        // and it must survive with "x".
        journal.setErrorBlacklistEntry(blacklistEntry(QStringLiteral("y"), Blacklist::LocalSoftError));
        QVERIFY(refuseDeletion(journal, "blacklist", "x"));

        // Capturing starts after the setup, so messages from filling and changing the file cannot
        // satisfy the check below.
        Test::LogCapture log;
        wipe(journal);
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("SQL Error \"%1\"").arg(context)), qPrintable(log.dump()));
        // An SQL error closes the journal. The count that follows works without allowReopen,
        // unlike after an explicit close() in these tests.
        QVERIFY(!journal.isOpen());
        // The failed statement took nothing with it; the next call opens the journal again.
        QCOMPARE(journal.errorBlackListEntryCount(), 2);
    }

    void staleBlacklistEntries()
    {
        SyncJournalDb journal(freshPath());
        for (const auto *path : {"a", "b", "c", "d"}) {
            journal.setErrorBlacklistEntry(blacklistEntry(QString::fromLatin1(path)));
        }
        {
            JournalLog log;
            QVERIFY(journal.deleteStaleErrorBlacklistEntries({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
            QCOMPARE(journal.errorBlackListEntryCount(), 4);
            // This has to be checked before the second sweep, because the log keeps collecting and
            // that sweep does write such a message.
            QVERIFY(!log.contains(QStringLiteral("Removing stale")));
            // The paths to keep are compared exactly, also where lookups ignore case: "B" does not
            // protect "b". So b, c and d go, and one of four rows remains.
            QVERIFY(journal.deleteStaleErrorBlacklistEntries({QStringLiteral("a"), QStringLiteral("B")}));
            QCOMPARE(journal.errorBlackListEntryCount(), 1);
            QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("Removing stale \"blacklist\" entries: \"b, c, d\"")), qPrintable(log.dump()));
        }
        QVERIFY(journal.errorBlacklistEntry(QStringLiteral("a")).isValid());

        // A refused deletion is reported; the ones before it stay done.
        for (const auto *path : {"b", "c", "d"}) {
            // "a" is still there from the first part, so the table holds a, b, c and d again.
            journal.setErrorBlacklistEntry(blacklistEntry(QString::fromLatin1(path)));
        }
        QVERIFY(refuseDeletion(journal, "blacklist", "c"));
        // Rows are deleted one by one in the order read, and the sweep ends at the first refusal:
        // "a" is gone, "c" is refused, and "d" behind it stays although nothing guards it.
        QVERIFY(!journal.deleteStaleErrorBlacklistEntries({}));
        QVERIFY(!journal.errorBlacklistEntry(QStringLiteral("a")).isValid());
        QVERIFY(journal.errorBlacklistEntry(QStringLiteral("c")).isValid());
        QVERIFY(journal.errorBlacklistEntry(QStringLiteral("d")).isValid());
    }

    void conflictRecords()
    {
        SyncJournalDb journal(freshPath());
        QCOMPARE(journal.conflictRecordPaths(), QByteArrayList());

        ConflictRecord record;
        record._path = "dir/a (conflicted copy 2024-03-05 140709).txt";
        record._baseFileId = "00000042ocid";
        record._baseModtime = Q_INT64_C(4102444800);
        record._baseEtag = "\"e1\"";
        record._initialBasePath = "dir/a.txt";
        journal.setConflictRecord(record);
        ConflictRecord other;
        other._path = "b (conflicted copy 2024-03-05 140710)";
        journal.setConflictRecord(other);

        const ConflictRecord read = journal.conflictRecord(record._path);
        QVERIFY(read.isValid());
        QCOMPARE(read._path, record._path);
        QCOMPARE(read._baseFileId, record._baseFileId);
        QCOMPARE(read._baseModtime, record._baseModtime);
        QCOMPARE(read._baseEtag, record._baseEtag);
        QCOMPARE(read._initialBasePath, record._initialBasePath);
        // A modification time never set is stored as -1, so it cannot be mistaken for the epoch.
        QCOMPARE(journal.conflictRecord(other._path)._baseModtime, qint64(-1));
        QByteArrayList paths = journal.conflictRecordPaths();
        // The paths are sorted so that the test does not depend on the order in which the journal
        // returns them. By bytes "b (" comes before "dir/", so the second record is first in the
        // expected list.
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths, QByteArrayList({other._path, record._path}));

        record._baseEtag = "\"e2\"";
        journal.setConflictRecord(record);
        QCOMPARE(journal.conflictRecord(record._path)._baseEtag, record._baseEtag);
        // Still two paths: storing a record again under the same path updates the row instead of
        // adding one.
        QCOMPARE(journal.conflictRecordPaths().size(), 2);

        journal.deleteConflictRecord(record._path);
        const ConflictRecord gone = journal.conflictRecord(record._path);
        QVERIFY(!gone.isValid());
        // The record returned for a missing row is a default one. It does not even carry the path
        // that was asked for, so callers have to test isValid().
        QCOMPARE(gone._path, QByteArray());
        QCOMPARE(gone._baseModtime, qint64(-1));
        QCOMPARE(journal.conflictRecordPaths(), QByteArrayList({other._path}));
    }

    void conflictFileBaseName_data()
    {
        QTest::addColumn<QByteArray>("conflictName");
        QTest::addColumn<QByteArray>("baseFileId"); // no record when null
        QTest::addColumn<QByteArray>("expected");
        const QByteArray copy = "dir/a (conflicted copy 2024-03-05 140709).txt";
        // The record's file id is tried first: it leads to the file's present path, even after a
        // move. When that gives nothing, the conflict tag is cut out of the name, which turns
        // "dir/a (conflicted copy 2024-03-05 140709).txt" into "dir/a.txt".
        QTest::newRow("through the file id") << copy << QByteArray("id-moved") << QByteArray("other/moved.txt");
        // Both files hold the same id. The second is last in writing order and in path order
        // alike, so this row does not settle which of the two decides.
        QTest::newRow("the last record with the id") << copy << QByteArray("id-twice") << QByteArray("z/second.txt");
        QTest::newRow("unknown id: the name") << copy << QByteArray("id-unknown") << QByteArray("dir/a.txt");
        // An empty id must not be looked up as if it were one. QByteArray("") is empty but not
        // null, so a record is still written for this row, unlike in the next one.
        QTest::newRow("empty id: the name") << copy << QByteArray("") << QByteArray("dir/a.txt");
        QTest::newRow("no record: the name") << copy << QByteArray() << QByteArray("dir/a.txt");
        // The id matches no file and the name holds no conflict tag, so neither way leads anywhere
        // and the answer is empty.
        QTest::newRow("record, plain name") << QByteArray("dir/plain.txt") << QByteArray("id-unknown") << QByteArray();
        QTest::newRow("nothing") << QByteArray("dir/plain.txt") << QByteArray() << QByteArray();
    }
    void conflictFileBaseName()
    {
        QFETCH(QByteArray, conflictName);
        QFETCH(QByteArray, baseFileId);
        QFETCH(QByteArray, expected);

        SyncJournalDb journal(freshPath());
        const auto addFile = [&journal](const QByteArray &path, const QByteArray &fileId) {
            SyncJournalFileRecord file;
            file._path = path;
            file._fileId = fileId;
            file._type = ItemTypeFile;
            file._etag = "etag";
            file._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNV"));
            QVERIFY(journal.setFileRecord(file));
        };
        addFile("other/moved.txt", "id-moved");
        addFile("a/first.txt", "id-twice");
        addFile("z/second.txt", "id-twice");
        // This file exists under the very path the name would give. The first data row still
        // expects "other/moved.txt", which proves that the id takes precedence over the name.
        addFile("dir/a.txt", "id-a");
        if (!baseFileId.isNull()) {
            ConflictRecord record;
            record._path = conflictName;
            record._baseFileId = baseFileId;
            journal.setConflictRecord(record);
        }
        QCOMPARE(journal.conflictFileBaseName(conflictName), expected);
    }

    void downloadInfoRoundTrip()
    {
        SyncJournalDb journal(freshPath());
        QCOMPARE(journal.downloadInfoCount(), 0);
        QVERIFY(!journal.getDownloadInfo(QStringLiteral("a"))._valid);

        const auto info = downloadInfo(QStringLiteral(".a.~1f2e"));
        journal.setDownloadInfo(QStringLiteral("a"), info);
        // The second row is there to survive: deleting "a" below must leave a count of one, not
        // zero.
        journal.setDownloadInfo(QStringLiteral("b"), downloadInfo(QStringLiteral(".b.~1f2e")));
        QCOMPARE(journal.getDownloadInfo(QStringLiteral("a")), info);
        QCOMPARE(journal.downloadInfoCount(), 2);

        // An invalid record deletes the row.
        journal.setDownloadInfo(QStringLiteral("a"), SyncJournalDb::DownloadInfo());
        const auto gone = journal.getDownloadInfo(QStringLiteral("a"));
        // A missing row equals a default record, so no field of the deleted row may linger.
        QCOMPARE(gone, SyncJournalDb::DownloadInfo());
        QCOMPARE(journal.downloadInfoCount(), 1);
    }

    void staleDownloadInfos_data()
    {
        QTest::addColumn<QStringList>("keep");
        QTest::addColumn<QStringList>("removed"); // temporary files of the rows removed, in the order read
        QTest::addColumn<QString>("logged"); // the paths named, when any
        QTest::newRow("keep none") << QStringList() << QStringList({"tmp-a", "tmp-b", "tmp-c"}) << "a, b, c";
        // "x" has no row. Paths to keep that are unknown to the table are simply ignored.
        QTest::newRow("keep some") << QStringList({"b", "x"}) << QStringList({"tmp-a", "tmp-c"}) << "a, c";
        QTest::newRow("keep other case") << QStringList({"A", "B", "C"}) << QStringList({"tmp-a", "tmp-b", "tmp-c"}) << "a, b, c";
        QTest::newRow("keep all") << QStringList({"a", "b", "c"}) << QStringList() << QString();
    }
    void staleDownloadInfos()
    {
        QFETCH(QStringList, keep);
        QFETCH(QStringList, removed);
        QFETCH(QString, logged);

        SyncJournalDb journal(freshPath());
        for (const auto *path : {"a", "b", "c"}) {
            journal.setDownloadInfo(QString::fromLatin1(path), downloadInfo(QStringLiteral("tmp-") + QString::fromLatin1(path)));
        }
        JournalLog log;
        QStringList removedFiles;
        for (const auto &info : journal.getAndDeleteStaleDownloadInfos(QSet<QString>(keep.cbegin(), keep.cend()))) {
            QVERIFY(info._valid);
            // The expected record is rebuilt from the temporary file's name, which checks the etag
            // and error count of the returned row without a second list of expected values.
            QCOMPARE(info, downloadInfo(info._tmpfile));
            removedFiles.append(info._tmpfile);
        }
        QCOMPARE(removedFiles, removed);
        // The result and the table must agree: with "b" and "x" kept, two rows come back and 3 - 2
        // = 1 stays.
        QCOMPARE(journal.downloadInfoCount(), 3 - removed.size());
        if (logged.isEmpty()) {
            QVERIFY(!log.contains(QStringLiteral("Removing stale")));
        } else {
            QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("Removing stale \"downloadinfo\" entries: \"%1\"").arg(logged)), qPrintable(log.dump()));
        }
    }

    void staleDownloadInfosAfterRefusedDeletion()
    {
        SyncJournalDb journal(freshPath());
        for (const auto *path : {"a", "b", "c"}) {
            journal.setDownloadInfo(QString::fromLatin1(path), downloadInfo(QString::fromLatin1(path)));
        }
        QVERIFY(refuseDeletion(journal, "downloadinfo", "b"));

        // Only the row that is really gone comes back, so its temporary file can go too.
        QCOMPARE(journal.getAndDeleteStaleDownloadInfos({}), QList<SyncJournalDb::DownloadInfo>({downloadInfo(QStringLiteral("a"))}));
        QVERIFY(!journal.getDownloadInfo(QStringLiteral("a"))._valid);
        // "b" was refused and "c" lies behind it, so two rows remain.
        QCOMPARE(journal.downloadInfoCount(), 2);
    }

    void transferRowPaths()
    {
        SyncJournalDb journal(freshPath());
        // An empty optional and an empty set mean different things: here the table was read and
        // holds nothing, so the optional has a value.
        QCOMPARE(journal.downloadInfoPaths(), std::make_optional(QSet<QString>()));
        for (const auto *path : {"a", "d/b"}) {
            journal.setDownloadInfo(QString::fromLatin1(path), downloadInfo(QStringLiteral("tmp")));
        }
        journal.setUploadInfo(QStringLiteral("c"), uploadInfo(2));
        QCOMPARE(journal.downloadInfoPaths(), std::make_optional(QSet<QString>({"a", "d/b"})));
        QCOMPARE(journal.uploadInfoPaths(), std::make_optional(QSet<QString>({"c"})));

        // A journal that cannot be opened answers nothing, never an empty table.
        SyncJournalDb unreachable(QStringLiteral("/nonexistent-journal-dir/journal.db"));
        // The negation tests the optional, not the set inside it. Callers need the same check
        // before they conclude from the result that no rows exist.
        QVERIFY(!unreachable.downloadInfoPaths());
        QVERIFY(!unreachable.uploadInfoPaths());
    }

    void uploadInfoRoundTrip_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("stored");
        // The URL is stored percent-encoded as UTF-8: a space becomes %20, ü becomes %C3%BC, ß
        // becomes %C3%9F and ✓ becomes %E2%9C%93.
        QTest::newRow("spaces and non-ASCII")
            << QUrl(QStringLiteral("https://example.org/dav/uploads/my folder/Grüße ✓.txt?name=a b"))
            << QByteArray("https://example.org/dav/uploads/my%20folder/Gr%C3%BC%C3%9Fe%20%E2%9C%93.txt?name=a%20b");
        // These escapes must survive unchanged. Decoding %2F would turn the single segment "a%2Fb"
        // into two, and a decoded %3F or %23 would start a query or a fragment, so the address
        // would name something else.
        QTest::newRow("encoded delimiters") << QUrl::fromEncoded("https://example.org/tus/a%2Fb%3Fc%23d%25e?x=%26y")
                                            << QByteArray("https://example.org/tus/a%2Fb%3Fc%23d%25e?x=%26y");
        QTest::newRow("none") << QUrl() << QByteArray();
    }
    void uploadInfoRoundTrip()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, stored);

        SyncJournalDb journal(freshPath());
        const auto missing = journal.getUploadInfo(QStringLiteral("a"));
        QCOMPARE(missing, SyncJournalDb::UploadInfo());
        // The comparison of two upload records ignores the path, so it needs a check of its own.
        QCOMPARE(missing._path, QString());

        // A transfer id above the signed 32-bit range.
        auto info = uploadInfo(3000000000u);
        // The path in the record is not what gets stored. The row is keyed by the argument
        // "dir/a", and that is what reading fills in.
        info._path = QStringLiteral("ignored");
        info._url = url;
        journal.setUploadInfo(QStringLiteral("dir/a"), info);

        const auto read = journal.getUploadInfo(QStringLiteral("dir/a"));
        QCOMPARE(read, info);
        QCOMPARE(read._transferid, 3000000000u);
        QCOMPARE(read._size, info._size);
        QCOMPARE(read._path, QStringLiteral("dir/a"));
        // Equality of the records says nothing about the URL, so it is compared separately, once
        // in its encoded form and once as a QUrl.
        QCOMPARE(read._url.toEncoded(), stored);
        QCOMPARE(read._url, url);

        journal.close();
        // The bytes are compared in hex, so no text conversion on the way can hide a difference.
        // SQLite's hex() writes capitals while toHex() writes small letters, hence toUpper(). A
        // missing URL gives an empty string on both sides.
        QCOMPARE(rawQuery(journal.databaseFilePath(), "SELECT hex(url) FROM uploadinfo").toUtf8(), stored.toHex().toUpper());
        // Passed through a signed 32-bit value, the id would have been stored as -1294967296.
        QCOMPARE(rawQuery(journal.databaseFilePath(), "SELECT transferid FROM uploadinfo"), QStringLiteral("3000000000"));
    }

    void getUploadInfos()
    {
        SyncJournalDb journal(freshPath());
        // Asking does not open the journal.
        QVERIFY(journal.getUploadInfos().empty());
        QVERIFY(!journal.isOpen());
        // Even the file is not created by asking, so looking for pending uploads leaves no empty
        // journal behind.
        QVERIFY(!journal.exists());

        journal.setUploadInfo(QStringLiteral("b"), uploadInfo(2));
        journal.setUploadInfo(QStringLiteral("a"), uploadInfo(4000000000u));
        const auto infos = journal.getUploadInfos();
        // The rows come back in the order they were written, "b" before "a", not sorted by path.
        QCOMPARE(uploadPaths(infos), QStringList({"b", "a"}));
        QCOMPARE(infos.at(1), uploadInfo(4000000000u));

        journal.setUploadInfo(QStringLiteral("b"), SyncJournalDb::UploadInfo());
        QCOMPARE(uploadPaths(journal.getUploadInfos()), QStringList({"a"}));

        journal.close();
        // The row for "a" is still in the file. An empty answer from a closed journal therefore
        // does not mean that there are no uploads.
        QVERIFY(journal.getUploadInfos().empty());
        QVERIFY(!journal.isOpen());
    }

    void staleUploadInfos()
    {
        SyncJournalDb journal(freshPath());
        journal.setUploadInfo(QStringLiteral("a"), uploadInfo(4000000000u));
        journal.setUploadInfo(QStringLiteral("b"), uploadInfo(2));
        journal.setUploadInfo(QStringLiteral("c"), uploadInfo(3));
        journal.setUploadInfo(QStringLiteral("d"), uploadInfo(4));

        {
            // Logged also when nothing is stale.
            JournalLog log;
            // The result lists the transfer ids of the stale uploads; with every path kept it is
            // empty.
            QCOMPARE(journal.deleteStaleUploadInfos({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
                QList<uint>());
            QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("deleteStaleUploadInfos")) && log.contains(QStringLiteral("Keep:"))
                    && log.contains(QStringLiteral("Removing Stale: QList()")),
                qPrintable(log.dump()));
            // The two messages differ in one letter's case: "Removing Stale" lists the ids and
            // appears regardless, while "Removing stale" names the deleted rows. This check relies
            // on the search being case-sensitive.
            QVERIFY(!log.contains(QStringLiteral("Removing stale")));
        }
        // a, b and d are stale, and their ids come back in the order the rows were written. The
        // first id lies above the signed 32-bit range and must not wrap.
        QCOMPARE(journal.deleteStaleUploadInfos({QStringLiteral("c")}), QList<uint>({4000000000u, 2, 4}));
        QCOMPARE(uploadPaths(journal.getUploadInfos()), QStringList({"c"}));

        // Every stale upload is named, also when its row could not go.
        journal.setUploadInfo(QStringLiteral("e"), uploadInfo(5));
        journal.setUploadInfo(QStringLiteral("f"), uploadInfo(6));
        QVERIFY(refuseDeletion(journal, "uploadinfo", "e"));
        // Here c, e and f are stale. "c" is deleted, "e" is refused and "f" stays behind it, yet
        // 3, 5 and 6 are all returned. The download sweep differs: it returns only the rows that
        // were deleted.
        QCOMPARE(journal.deleteStaleUploadInfos({}), QList<uint>({3, 5, 6}));
        QCOMPARE(uploadPaths(journal.getUploadInfos()), QStringList({"e", "f"}));
    }

    // Each sweep of stale rows reads the whole table before it deletes: a read
    // that fails part-way deletes nothing and reports the failure.
    void staleSweepsStopAtAFailedRead_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<JournalAction>("fill");
        // Each action holds its own check, because the sweeps report failure in different ways:
        // the blacklist returns false, the other two an empty list.
        QTest::addColumn<JournalAction>("sweepFails");
        QTest::newRow("blacklist") << QByteArray("blacklist") << JournalAction([](SyncJournalDb &j) {
            for (const auto *path : {"a", "b", "c", "d"}) {
                j.setErrorBlacklistEntry(blacklistEntry(QString::fromLatin1(path)));
            }
        }) << JournalAction([](SyncJournalDb &j) { QVERIFY(!j.deleteStaleErrorBlacklistEntries({})); });
        QTest::newRow("downloads") << QByteArray("downloadinfo") << JournalAction([](SyncJournalDb &j) {
            for (const auto *path : {"a", "b", "c", "d"}) {
                j.setDownloadInfo(QString::fromLatin1(path), downloadInfo(QString::fromLatin1(path)));
            }
        }) << JournalAction([](SyncJournalDb &j) { QCOMPARE(j.getAndDeleteStaleDownloadInfos({}), QList<SyncJournalDb::DownloadInfo>()); });
        QTest::newRow("uploads") << QByteArray("uploadinfo") << JournalAction([](SyncJournalDb &j) {
            uint id = 0;
            for (const auto *path : {"a", "b", "c", "d"}) {
                // The ids run from 1 to 4, so a sweep that went on with the rows read before the
                // failure would return them instead of an empty list.
                j.setUploadInfo(QString::fromLatin1(path), uploadInfo(++id));
            }
        }) << JournalAction([](SyncJournalDb &j) { QCOMPARE(j.deleteStaleUploadInfos({}), QList<uint>()); });
    }
    void staleSweepsStopAtAFailedRead()
    {
        QFETCH(QByteArray, table);
        QFETCH(JournalAction, fill);
        QFETCH(JournalAction, sweepFails);

        SyncJournalDb journal(freshPath());
        fill(journal);
        // "a" and "b" can still be read before the error at "c". A sweep that deleted while
        // reading would have lost them by then.
        QVERIFY(failReadingAt(journal, table, "c"));

        JournalLog log;
        sweepFails(journal);
        // The text is SQLite's own for the failing abs(), which shows that the sweep met the
        // planted error and not some other one.
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("integer overflow")), qPrintable(log.dump()));
        QVERIFY(!log.contains(QStringLiteral("Removing stale")));
        journal.close();
        // The query reads "stored_path", since reading "path" would raise the same error again.
        // group_concat joins the names with commas into one row, as rawQuery needs.
        QCOMPARE(rawQuery(journal.databaseFilePath(), "SELECT group_concat(stored_path) FROM " + table), QStringLiteral("a,b,c,d"));
    }

    void downloadInfoEquality_data()
    {
        QTest::addColumn<DownloadChange>("change");
        QTest::addColumn<bool>("equal");
        // The unchanged copy is the control: without it, an operator that never reported equality
        // would pass the other rows.
        QTest::newRow("same") << DownloadChange([](auto &) {}) << true;
        QTest::newRow("tmpfile") << DownloadChange([](auto &i) { i._tmpfile += QLatin1Char('x'); }) << false;
        QTest::newRow("etag") << DownloadChange([](auto &i) { i._etag += 'x'; }) << false;
        QTest::newRow("errorCount") << DownloadChange([](auto &i) { ++i._errorCount; }) << false;
        QTest::newRow("valid") << DownloadChange([](auto &i) { i._valid = false; }) << false;
    }
    void downloadInfoEquality()
    {
        QFETCH(DownloadChange, change);
        QFETCH(bool, equal);
        const auto info = downloadInfo(QStringLiteral("t"));
        auto changed = info;
        change(changed);
        QCOMPARE(info == changed, equal);
        // Both operators are tested, so that they cannot drift apart when a field is added to one
        // of them.
        QCOMPARE(info != changed, !equal);
    }

    void uploadInfoEquality_data()
    {
        QTest::addColumn<UploadChange>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << UploadChange([](auto &) {}) << true;
        // Path and URL are left out of the comparison, so records differing only there are equal.
        // The round-trip test depends on this when it compares a record whose path is "ignored"
        // with the one read back for "dir/a".
        QTest::newRow("path") << UploadChange([](auto &i) { i._path = QStringLiteral("elsewhere"); }) << true;
        QTest::newRow("url") << UploadChange([](auto &i) { i._url = QUrl(QStringLiteral("https://example.org/x")); }) << true;
        QTest::newRow("chunk") << UploadChange([](auto &i) { ++i._chunk; }) << false;
        QTest::newRow("transferid") << UploadChange([](auto &i) { ++i._transferid; }) << false;
        QTest::newRow("size") << UploadChange([](auto &i) { ++i._size; }) << false;
        QTest::newRow("modtime") << UploadChange([](auto &i) { ++i._modtime; }) << false;
        QTest::newRow("errorCount") << UploadChange([](auto &i) { ++i._errorCount; }) << false;
        QTest::newRow("valid") << UploadChange([](auto &i) { i._valid = false; }) << false;
        // The helper sets a checksum, so clearing it is a real change.
        QTest::newRow("checksum") << UploadChange([](auto &i) { i._contentChecksum.clear(); }) << false;
    }
    void uploadInfoEquality()
    {
        QFETCH(UploadChange, change);
        QFETCH(bool, equal);
        const auto info = uploadInfo(7);
        auto changed = info;
        change(changed);
        QCOMPARE(info == changed, equal);
        QCOMPARE(info != changed, !equal);
    }
};

// The moc output is included after the class because Q_OBJECT stands in a source file: the
// generated code needs the full class definition, which no header offers.
VX_TEST_MAIN(TestJournalSideTables)
#include "testjournalsidetables.moc"
