// Setting up a sync folder's journal: the file, its PRAGMAs, schema, version row
// and upgrades, and the connection's life (fail counter, close and reopen).
// Registered once per value of the SQLite environment variables.

#include "common/filesystembase.h"
#include "common/syncjournaldb.h"
#include "common/version.h"

#include "support/childprocess.h"
#include "support/rawjournaldb.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <grp.h>
#include <unistd.h>

using namespace VXS;

namespace {

using Test::RawDb;

// qgetenv gives an empty array for an unset variable, so unset and set-to-empty look the same to
// the callers.
QByteArray environment(const char *name)
{
    return qgetenv(name);
}

// The environment wins over the file system. Without it, any name containing "FAT" (the match is
// case-sensitive, so "FAT32" and "exFAT") gives DELETE, and every other name, a null one included,
// gives WAL. A value from the environment keeps its own letter case, so callers must lower it or
// compare without case.
QByteArray expectedJournalMode(const QString &fileSystem)
{
    const QByteArray fromEnvironment = environment("TESSARYN_SQLITE_JOURNAL_MODE");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return fileSystem.contains(QLatin1String("FAT")) ? "DELETE" : "WAL";
}

// Builds the row in the form RawDb returns it, columns joined by "|". segmentAt gives 0 for a
// missing segment, so a three-part 7.1.0 becomes "7|1|0|0".
QString versionRow(const QVersionNumber &v)
{
    return QStringLiteral("%1|%2|%3|%4").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion()).arg(v.segmentAt(3));
}

// Columns of a newly created journal, in order, with their type words.
const QMap<QString, QString> &expectedSchema()
{
    // Each value is compared as one string, so the order of the columns and the spelling of the
    // types both count: VARCHAR[32] is not VARCHAR(32).
    static const QMap<QString, QString> schema = {
        {QStringLiteral("metadata"),
            QStringLiteral("phash INTEGER(8),pathlen INTEGER,path VARCHAR(4096),inode INTEGER,uid INTEGER,gid INTEGER,mode INTEGER,"
                           "modtime INTEGER(8),type INTEGER,md5 VARCHAR(32),fileid VARCHAR(128),remotePerm VARCHAR(128),filesize BIGINT,"
                           "ignoredChildrenRemote INT,contentChecksum TEXT,contentChecksumTypeId INTEGER,hasDirtyPlaceholder BOOLEAN")},
        {QStringLiteral("downloadinfo"), QStringLiteral("path VARCHAR(4096),tmpfile VARCHAR(4096),etag VARCHAR(32),errorcount INTEGER")},
        {QStringLiteral("uploadinfo"),
            QStringLiteral("path VARCHAR(4096),chunk INTEGER,transferid INTEGER,errorcount INTEGER,size INTEGER(8),modtime INTEGER(8),"
                           "contentChecksum TEXT,url TEXT")},
        {QStringLiteral("blacklist"),
            QStringLiteral("path VARCHAR(4096),lastTryEtag VARCHAR[32],lastTryModtime INTEGER[8],retrycount INTEGER,errorstring VARCHAR[4096],"
                           "lastTryTime INTEGER(8),ignoreDuration INTEGER(8),renameTarget VARCHAR(4096),errorCategory INTEGER(8),requestId VARCHAR(36)")},
        {QStringLiteral("selectivesync"), QStringLiteral("path VARCHAR(4096),type INTEGER")},
        {QStringLiteral("checksumtype"), QStringLiteral("id INTEGER,name TEXT")},
        {QStringLiteral("datafingerprint"), QStringLiteral("fingerprint TEXT")},
        {QStringLiteral("flags"), QStringLiteral("path TEXT,pinState INTEGER")},
        {QStringLiteral("conflicts"), QStringLiteral("path TEXT,baseFileId TEXT,baseEtag TEXT,baseModtime INTEGER,basePath TEXT")},
        {QStringLiteral("version"), QStringLiteral("major INTEGER(8),minor INTEGER(8),patch INTEGER(8),custom VARCHAR(256)")},
    };
    return schema;
}

QString columnsOf(RawDb &raw, const QString &table)
{
    return raw.rows("SELECT name || ' ' || type FROM pragma_table_info('" + table.toUtf8() + "')").join(QLatin1Char(','));
}

// The indexes SQLite makes by itself for PRIMARY KEY columns are left out; only those created by
// name remain.
QStringList indexesOf(RawDb &raw)
{
    return raw.rows("SELECT name FROM sqlite_schema WHERE type='index' AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name");
}

// Keep these sorted by name: they are compared with the ORDER BY result of indexesOf, element by
// element.
const QStringList expectedIndexes = {QStringLiteral("blacklist_index"), QStringLiteral("hasDirtyPlaceholderIndex"),
    QStringLiteral("invalidEtagIndex"), QStringLiteral("metadata_file_id"),
    QStringLiteral("metadata_inode"), QStringLiteral("metadata_parent"), QStringLiteral("metadata_path")};

// The journal lives only for this call. Callers go on to open the same file with RawDb, which an
// exclusive lock would keep out.
bool openAndClose(const QString &path)
{
    SyncJournalDb journal(path);
    return journal.open();
}

}

// Asks for a journal name in a folder this process may not write to.
VX_CHILD_SCENARIO(makeDbNameInReadOnlyFolder)
{
    // Root passes over permission bits, so a root process must first become an ordinary user. The
    // order matters: once setuid has given up root, the process may no longer change its groups.
    // If any step fails, 90 tells the parent that the scenario never ran.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        return 90;
    }
    const QString name = SyncJournalDb::makeDbName(QString::fromLocal8Bit(argv[1]), QStringLiteral("journal"));
    // Standard output carries the name alone; the parent looks for the warning on standard error.
    fprintf(stdout, "%s\n", qPrintable(name));
    return 0;
}

// Qt Test runs each private slot as a test, with one run per row where a slot of the same name
// ending in _data supplies rows. Every journal gets its own numbered path, so no test finds a file
// left by another.
class TestJournalSetup : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    int _counter = 0;

    // Only makes up a path, j1, j2 and so on; nothing is created on disk.
    QString freshPath() { return _dir.filePath(QStringLiteral("j%1/.sync_journal.db").arg(++_counter)); }

    // Creates the folder but not the file, so a journal opened here has to build everything
    // itself.
    QString freshPathInNewFolder()
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

private Q_SLOTS:
    // When this fails, Qt Test skips all the tests, which would otherwise work on an unusable
    // folder.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // Runs after every test and every data row, also when a check has ended it early, so a
    // pretended file system never reaches the next one.
    void cleanup() { FileSystem::setFileSystemForPathOverride(std::nullopt); }

    // Two names lead to WAL and two to DELETE. If the environment sets the journal mode, all four
    // rows expect that same mode.
    void newJournal_data()
    {
        QTest::addColumn<QString>("fileSystem");
        QTest::newRow("NTFS") << "NTFS";
        QTest::newRow("FAT32") << "FAT32";
        QTest::newRow("exFAT") << "exFAT";
        QTest::newRow("ext4") << "ext4";
    }
    void newJournal()
    {
        QFETCH(QString, fileSystem);
        // Must come before the journal is opened, because the expected journal mode follows from
        // this name.
        FileSystem::setFileSystemForPathOverride(fileSystem);
        const QString path = freshPathInNewFolder();

        // Starts before the journal exists, so that the messages logged while opening are caught.
        Test::LogCapture log;
        SyncJournalDb journal(path);
        QVERIFY(!journal.exists()); // nothing happens before the first operation
        QVERIFY(!journal.isOpen());
        QVERIFY(journal.open());
        QVERIFY(journal.exists());
        QVERIFY(journal.isOpen());
        QCOMPARE(journal.databaseFilePath(), path);

        const QByteArray journalMode = expectedJournalMode(fileSystem);
        // Decides two later expectations: the synchronous level and the mode found in the closed
        // file.
        const bool wal = journalMode.compare("wal", Qt::CaseInsensitive) == 0;
        QByteArray lockingMode = environment("TESSARYN_SQLITE_LOCKING_MODE");
        if (lockingMode.isEmpty()) {
            lockingMode = "EXCLUSIVE";
        }
        // The log is expected to show the mode in lower case whatever was asked for: "WAL" is
        // looked up as "wal".
        QVERIFY2(log.contains(QtInfoMsg, QStringLiteral("sqlite3 journal_mode= \"%1\"").arg(QString::fromUtf8(journalMode.toLower()))),
            qPrintable(log.dump()));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("sqlite3 locking_mode= \"%1\"").arg(QString::fromUtf8(lockingMode.toLower()))));
        // Unlike the two settings above, this one is logged in upper case. WAL goes with NORMAL,
        // every other journal mode with FULL.
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("sqlite3 synchronous= \"%1\"").arg(wal ? "NORMAL" : "FULL")));
        const QByteArray tempStore = environment("TESSARYN_SQLITE_TEMP_STORE");
        // Checks both directions: the message must be there when the variable is set and absent
        // when it is not.
        QCOMPARE(log.contains(QStringLiteral("sqlite3 with temp_store")), !tempStore.isEmpty());
        if (!tempStore.isEmpty()) {
            QVERIFY(log.contains(QtInfoMsg, QStringLiteral("sqlite3 with temp_store = \"%1\"").arg(QString::fromUtf8(tempStore))));
        }

        {
            // In exclusive locking mode the journal keeps every other reader out.
            RawDb raw(path);
            // RawDb hands back a failed query as text starting with "error: ", so the lock shows
            // up in the answer itself. If the read gets through, it counts the single version row.
            const QString answer = raw.value("SELECT count(*) FROM version");
            if (lockingMode == "EXCLUSIVE") {
                QVERIFY2(answer.startsWith(QLatin1String("error: database is locked")), qPrintable(answer));
            } else {
                QCOMPARE(answer, QStringLiteral("1"));
            }
        }
        // Needed before the file is inspected below: in exclusive mode the lock would refuse that
        // connection as well.
        journal.close();

        RawDb raw(path);
        // Only WAL is recorded in the database file. A new connection to a file that used any
        // rollback mode reports SQLite's default, "delete", so all other modes expect that word.
        QCOMPARE(raw.value("PRAGMA journal_mode").toUtf8(), wal ? QByteArray("wal") : QByteArray("delete"));
        for (auto it = expectedSchema().cbegin(); it != expectedSchema().cend(); ++it) {
            QCOMPARE(columnsOf(raw, it.key()), it.value());
        }
        // The loop above checks only tables it knows by name. The count, one per entry of
        // expectedSchema, also catches a table nobody expected.
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_schema WHERE type='table'"), QStringLiteral("10"));
        QCOMPARE(indexesOf(raw), expectedIndexes);
        // The fifth value shows that the build number is stored as text, although it is made of
        // digits.
        QCOMPARE(raw.rows("SELECT major, minor, patch, custom, typeof(custom) FROM version"),
            QStringList{versionRow(Version::versionWithBuildNumber()) + QStringLiteral("|text")});
        QCOMPARE(raw.value("PRAGMA quick_check"), QStringLiteral("ok"));
    }

    // "forced" means that directories must be discovered again, "rewritten" that the version row
    // is replaced by that of the running client. The versions sit on both sides of each limit, and
    // there is more than one limit: 1.8.2 is not forced although the later 2.4.9 is.
    void storedVersionDecidesRediscovery_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no version row
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("rewritten");
        const QString current = Version::version().toString();
        QTest::newRow("no row") << QString() << true << true;
        QTest::newRow("1.8.0") << "1.8.0" << true << true;
        QTest::newRow("1.8.1") << "1.8.1" << true << true;
        QTest::newRow("1.8.2") << "1.8.2" << false << true;
        QTest::newRow("2.4.9") << "2.4.9" << true << true;
        QTest::newRow("2.5.0") << "2.5.0" << false << true;
        QTest::newRow("7.0.0") << "7.0.0" << false << true;
        QTest::newRow("current") << current << false << false;
    }
    void storedVersionDecidesRediscovery()
    {
        QFETCH(QString, stored);
        QFETCH(bool, forced);
        QFETCH(bool, rewritten);

        const QString path = freshPathInNewFolder();
        // The first opening only builds the schema that the statements below fill in.
        QVERIFY(openAndClose(path));
        {
            RawDb raw(path);
            // One directory (type 2) and one file (type 0) inside it, each with a recognisable
            // etag. The phash values are arbitrary, as these rows are only read back by path.
            // Deleting the version row leaves the file as the "no row" case needs it.
            QCOMPARE(raw.exec("INSERT INTO metadata (phash, path, type, md5) VALUES (1, 'dir', 2, 'dir-etag'), (2, 'dir/f', 0, 'file-etag');"
                              "DELETE FROM version;"),
                SQLITE_OK);
            if (!stored.isEmpty()) {
                const auto v = QVersionNumber::fromString(stored);
                // The word 'mine' takes the place of the build number, so a row left alone can be
                // told from a rewritten one even when the first three numbers are equal.
                QCOMPARE(raw.exec(QStringLiteral("INSERT INTO version VALUES (%1, %2, %3, 'mine');")
                                      .arg(v.majorVersion())
                                      .arg(v.minorVersion())
                                      .arg(v.microVersion())
                                      .toUtf8()),
                    SQLITE_OK);
            }
        }

        QVERIFY(openAndClose(path));

        RawDb raw(path);
        // Sorted by path, the directory comes first. Only its etag may become "_invalid_"; the
        // file keeps its etag in every row.
        QCOMPARE(raw.rows("SELECT md5 FROM metadata ORDER BY path"),
            (QStringList{forced ? QStringLiteral("_invalid_") : QStringLiteral("dir-etag"), QStringLiteral("file-etag")}));
        // For a row that is kept, the dots become bars: "7.0.0" would give "7|0|0|mine". The
        // "current" row is the one that takes this branch.
        const QString expectedRow = rewritten ? versionRow(Version::versionWithBuildNumber()) : stored.replace(QLatin1Char('.'), QLatin1Char('|')) + QStringLiteral("|mine");
        QCOMPARE(raw.rows("SELECT major, minor, patch, custom FROM version"), QStringList{expectedRow});
    }

    // Only a higher major number counts as too new; a later minor or patch of the same major does
    // not. A missing file, a missing version table and an empty one are expected to give false as
    // well.
    void tooNewForClient_data()
    {
        QTest::addColumn<QByteArray>("setup"); // SQL run on a new file; empty: no file at all
        QTest::addColumn<bool>("tooNew");
        const int major = Version::versionWithBuildNumber().majorVersion();
        const auto row = [](int ma, int mi, int pa) {
            return QStringLiteral("CREATE TABLE version(major INTEGER(8),minor INTEGER(8),patch INTEGER(8),custom VARCHAR(256));"
                                  "INSERT INTO version VALUES (%1, %2, %3, '0');")
                .arg(ma)
                .arg(mi)
                .arg(pa)
                .toUtf8();
        };
        QTest::newRow("next major") << row(major + 1, 0, 0) << true;
        QTest::newRow("same major, later minor") << row(major, 9, 9) << false;
        QTest::newRow("older major") << row(major - 1, 99, 99) << false;
        QTest::newRow("no version table") << QByteArray("CREATE TABLE metadata(x);") << false;
        QTest::newRow("empty version table")
            << QByteArray("CREATE TABLE version(major INTEGER(8),minor INTEGER(8),patch INTEGER(8),custom VARCHAR(256));") << false;
        QTest::newRow("no file") << QByteArray() << false;
    }
    void tooNewForClient()
    {
        QFETCH(QByteArray, setup);
        QFETCH(bool, tooNew);
        const QString path = freshPathInNewFolder();
        // With no setup the path stays without a file. Otherwise the connection ends with this
        // block, before the bytes are read.
        if (!setup.isEmpty()) {
            RawDb raw(path);
            QCOMPARE(raw.exec(setup), SQLITE_OK);
        }
        QFile file(path);
        // The check must not touch what it looks at: the bytes are compared before and after, and
        // a missing file must not come into being.
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        QCOMPARE(SyncJournalDb::dbIsTooNewForClient(path), tooNew);
        QCOMPARE(QFile::exists(path), !setup.isEmpty());
        if (file.open(QIODevice::ReadOnly)) {
            QCOMPARE(file.readAll(), before);
        }
    }

    void oldSchemaIsUpgradedOnce()
    {
        const QString path = freshPathInNewFolder();
        {
            RawDb raw(path);
            // Tables as an earlier schema had them: metadata ends at md5, uploadinfo lacks
            // contentChecksum and url, conflicts lacks basePath. The rows are there to show that
            // the upgrade keeps existing data; one path has no parent folder and the other is
            // nested.
            QCOMPARE(raw.exec("CREATE TABLE metadata(phash INTEGER(8),pathlen INTEGER,path VARCHAR(4096),inode INTEGER,uid INTEGER,gid INTEGER,"
                              "mode INTEGER,modtime INTEGER(8),type INTEGER,md5 VARCHAR(32),PRIMARY KEY(phash));"
                              "CREATE TABLE uploadinfo(path VARCHAR(4096),chunk INTEGER,transferid INTEGER,errorcount INTEGER,size INTEGER(8),"
                              "modtime INTEGER(8),PRIMARY KEY(path));"
                              "CREATE TABLE blacklist (path VARCHAR(4096),lastTryEtag VARCHAR[32],lastTryModtime INTEGER[8],retrycount INTEGER,"
                              "errorstring VARCHAR[4096],lastTryTime INTEGER(8),PRIMARY KEY(path));"
                              "CREATE TABLE conflicts(path TEXT PRIMARY KEY,baseFileId TEXT,baseEtag TEXT,baseModtime INTEGER);"
                              "INSERT INTO metadata (phash, pathlen, path, type, md5) VALUES (7, 4, 'keep', 0, 'etag'),"
                              " (8, 5, 'a/b/c', 0, 'etag');"
                              "INSERT INTO blacklist (path, retrycount) VALUES ('b', 3);"),
                SQLITE_OK);
        }

        QVERIFY(openAndClose(path));

        QStringList schemaAfterFirst;
        {
            RawDb raw(path);
            QCOMPARE(columnsOf(raw, QStringLiteral("metadata")), expectedSchema().value(QStringLiteral("metadata")));
            // Added columns go to the end of a table, so the order shows the order of the upgrade
            // steps: url before contentChecksum, the reverse of a new journal. That is why
            // expectedSchema cannot be used here.
            QCOMPARE(columnsOf(raw, QStringLiteral("uploadinfo")),
                QStringLiteral("path VARCHAR(4096),chunk INTEGER,transferid INTEGER,errorcount INTEGER,size INTEGER(8),modtime INTEGER(8),"
                               "url TEXT,contentChecksum TEXT"));
            // lastTryTime was there without its companion ignoreDuration, which the
            // blacklist reads: it is added on its own.
            QCOMPARE(columnsOf(raw, QStringLiteral("blacklist")), expectedSchema().value(QStringLiteral("blacklist")));
            QCOMPARE(columnsOf(raw, QStringLiteral("conflicts")), expectedSchema().value(QStringLiteral("conflicts")));
            QCOMPARE(indexesOf(raw), expectedIndexes);
            QCOMPARE(raw.rows("SELECT path, md5 FROM metadata ORDER BY path"), (QStringList{QStringLiteral("a/b/c|etag"), QStringLiteral("keep|etag")}));
            // The parent index the journal built agrees with the parent of each path.
            QCOMPARE(raw.value("PRAGMA integrity_check"), QStringLiteral("ok"));
            QCOMPARE(raw.rows("SELECT path, retrycount FROM blacklist"), QStringList{QStringLiteral("b|3")});
            // The SQL text of every table and index is kept, so a second opening that adds or
            // rebuilds something shows as a difference.
            schemaAfterFirst = raw.rows("SELECT type, name, sql FROM sqlite_schema ORDER BY name");
        }

        QVERIFY(openAndClose(path));
        RawDb raw(path);
        QCOMPARE(raw.rows("SELECT type, name, sql FROM sqlite_schema ORDER BY name"), schemaAfterFirst);
    }

    void failedStructureStepEndsTheSetUp()
    {
        const QString path = freshPathInNewFolder();
        {
            // The index name the upgrade wants is taken: its second step fails.
            RawDb raw(path);
            // Index names are unique across the whole database, not per table, so this index on an
            // unrelated table is enough to block the one for metadata.
            QCOMPARE(raw.exec("CREATE TABLE metadata(phash INTEGER(8),pathlen INTEGER,path VARCHAR(4096),inode INTEGER,uid INTEGER,gid INTEGER,"
                              "mode INTEGER,modtime INTEGER(8),type INTEGER,md5 VARCHAR(32),PRIMARY KEY(phash));"
                              "CREATE TABLE other(x); CREATE INDEX metadata_file_id ON other(x);"),
                SQLITE_OK);
        }

        Test::LogCapture log;
        SyncJournalDb journal(path);
        QVERIFY(!journal.open());
        QVERIFY(!journal.isOpen());
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("SQL Error \"updateMetadataTableStructure: create index fileid\"")), qPrintable(log.dump()));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to update the database structure!")));
        // Exactly one error: the set-up must stop at the failed step and not run further
        // statements into the same trouble.
        QCOMPARE(log.count(QStringLiteral("SQL Error")), 1);

        // The column added before the failure was committed; the next attempt goes on from there.
        log.clear();
        // The same object may try again without allowReopen. A failed opening does not block later
        // ones the way close() does.
        QVERIFY2(journal.open(), qPrintable(log.dump()));
        QVERIFY(journal.isOpen());
    }

    void failCounterAndReopen()
    {
        SyncJournalDb journal(freshPathInNewFolder());
        QVERIFY(journal.open());

        Test::LogCapture log;
        // Set after the first opening so that call does not use it up. With 2, the next two calls
        // succeed, the third fails and leaves -1, and from then on calls succeed again. Calls
        // count even though the journal is already open.
        journal._failCounter = 2;
        QVERIFY(journal.open());
        QVERIFY(journal.open());
        QVERIFY(!journal.open());
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Error Simulated")));
        QCOMPARE(journal._failCounter, -1);
        QVERIFY(journal.open());

        journal.close();
        QVERIFY(!journal.isOpen());
        // close() is final until allowReopen is called, so a late operation cannot quietly open
        // the file again.
        QVERIFY(!journal.open());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("VXS::SyncJournalDb::checkConnect() after the db was closed")));
        journal.forceRemoteDiscoveryNextSync(); // refused quietly
        QVERIFY(!journal.isOpen());

        journal.allowReopen();
        QVERIFY(journal.open());
        QVERIFY(journal.isOpen());
        journal.walCheckpoint();
    }

    void transactionsNeverOpenTheFile()
    {
        const QString path = freshPathInNewFolder();
        Test::LogCapture log;
        SyncJournalDb journal(path);
        // No connection exists yet, so starting a transaction can only end in the warning. Neither
        // this call nor the two below may create the file.
        journal.commit(QStringLiteral("test"), true);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("ERROR starting transaction:")));
        journal.commitIfNeededAndStartNewTransaction(QStringLiteral("test"));
        journal.walCheckpoint();
        QVERIFY(!journal.exists());

        // Once connected, work done inside a transaction reaches the file with the commit.
        QVERIFY(journal.open());
        journal.commitIfNeededAndStartNewTransaction(QStringLiteral("test"));
        journal.forceRemoteDiscoveryNextSync();
        // With false no new transaction follows the commit, so nothing stays pending.
        journal.commit(QStringLiteral("test"), false);
        QVERIFY(!log.contains(QStringLiteral("ERROR committing")));
    }

    // A download's new name may wait for the journal, but it reaches the disk
    // before any record of the journal does: at a checkpoint of the write-ahead
    // log (which many commits share), otherwise at each commit, and at the close.
    void namesLeftForJournalReachTheDiskFirst()
    {
        const QString path = freshPathInNewFolder();
        const QString folder = QFileInfo(path).absolutePath();
        // Writes one byte to a hidden temporary file and renames it, leaving the durability of the
        // new name to the journal. The chain stops at the first step that fails and returns false.
        const auto renameLeavingName = [&folder](const QString &name) {
            QFile file(folder + QStringLiteral("/.") + name + QStringLiteral(".~tmp"));
            QString error;
            return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.flush()
                && FileSystem::uncheckedRenameReplace(file.fileName(), folder + QLatin1Char('/') + name, &error, FileSystem::NameDurability::WithJournal);
        };
        SyncJournalDb journal(path);
        QVERIFY(journal.open());
        // No file system is pretended here, so the null name gives WAL unless the environment says
        // otherwise.
        const bool writeAheadLog = expectedJournalMode(QString()).compare("wal", Qt::CaseInsensitive) == 0;

        QVERIFY(renameLeavingName(QStringLiteral("a")));
        QVERIFY(renameLeavingName(QStringLiteral("b")));
        // Two renames but one entry: the count is of directories, and both names are in the same
        // one.
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 1);
        journal.commitIfNeededAndStartNewTransaction(QStringLiteral("test"));
        journal.forceRemoteDiscoveryNextSync();
        journal.commit(QStringLiteral("test"));
        // In WAL mode a commit only adds to the log, so the directory is still waiting; in the
        // other modes the commit itself has to settle it.
        QCOMPARE(FileSystem::directoriesLeftForJournal(), writeAheadLog ? 1 : 0);
        journal.walCheckpoint();
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 0);

        // A commit large enough for the automatic checkpoint.
        QVERIFY(renameLeavingName(QStringLiteral("b")));
        ConflictRecord large;
        large._path = "b";
        // 8 << 20 is 8388608 bytes, or 2048 pages of 4096 bytes, well past SQLite's default of
        // 1000 pages for an automatic checkpoint.
        large._baseFileId = QByteArray(8 << 20, 'x');
        journal.setConflictRecord(large);
        journal.commit(QStringLiteral("test"));
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 0);

        // Nothing is written to the journal after this rename, so it is close() that has to bring
        // the name to disk.
        QVERIFY(renameLeavingName(QStringLiteral("c")));
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 1);
        journal.close();
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 0);
        QVERIFY(QFile::exists(folder + QStringLiteral("/c")));

        // A rename of its own forces its name to disk at once.
        QFile other(folder + QStringLiteral("/.d.~tmp"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QString error;
        QVERIFY(FileSystem::uncheckedRenameReplace(other.fileName(), folder + QStringLiteral("/d"), &error));
        QCOMPARE(FileSystem::directoriesLeftForJournal(), 0);
    }

    void makeDbNameLeavesNothingBehind()
    {
        const QString folder = QFileInfo(freshPathInNewFolder()).absolutePath();
        QCOMPARE(SyncJournalDb::makeDbName(folder, QStringLiteral("journal")), QStringLiteral(".sync_journal.db"));
        // QDir::Hidden is needed: the journal's name starts with a dot, so a leftover file would
        // not be listed without it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        // A folder this user may not write to gets the same name and a warning.
        const QString readOnly = QDir(QDir::tempPath()).filePath(QStringLiteral("readonly-folder"));
        QVERIFY(QDir().mkpath(readOnly));
        // Owner and others may read and enter but not write, so the result is the same whether or
        // not the child had to change its user.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        // Runs in a child process because giving up root cannot be undone, and the remaining tests
        // would run without it.
        const auto outcome = Test::ChildProcess::run(QStringLiteral("makeDbNameInReadOnlyFolder"), {readOnly});
        QVERIFY2(outcome.exitCode == 0, outcome.standardError.constData());
        QCOMPARE(outcome.standardOutput.trimmed(), QByteArray(".sync_journal.db"));
        QVERIFY2(outcome.standardError.contains("Could not find a writable database path"), outcome.standardError.constData());
        QCOMPARE(QDir(readOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The lengths aim at the edges of a 24-byte block: nothing at all, exactly one block, and 47
    // bytes, which is one block plus the longest tail of 23. The hashes are written out as
    // constants, so any change of the result shows.
    void pathHash_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<quint64>("hash");
        QTest::newRow("empty") << QByteArray() << Q_UINT64_C(0x8db63936938575bf);
        QTest::newRow("abc") << QByteArray("abc") << Q_UINT64_C(0x9cb12e2bfea87243);
        QTest::newRow("a/b") << QByteArray("a/b") << Q_UINT64_C(0xf047d24da7805eb7);
        QTest::newRow("one block") << QByteArray(24, 'x') << Q_UINT64_C(0x787a64e8456a6a30);
        QTest::newRow("block and longest tail") << QByteArray(47, 'x') << Q_UINT64_C(0x84fd8d42d6428115);
        QTest::newRow("long path") << QByteArray("Documents/Reports/2024/quarterly-summary.txt") << Q_UINT64_C(0xb50df374be406de3);
    }
    void pathHash()
    {
        QFETCH(QByteArray, path);
        QFETCH(quint64, hash);
        // getPHash is compared as a signed number. The cast keeps the bits, so a constant with its
        // top bit set, such as the one for the empty path, becomes negative.
        QCOMPARE(SyncJournalDb::getPHash(path), static_cast<qint64>(hash));
    }
};

VX_TEST_MAIN(TestJournalSetup)
#include "testjournalsetup.moc"
