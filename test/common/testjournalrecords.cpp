// The journal's file records on real journal files: writing and reading every
// field, listings below a path and in a directory, deletes, checksum types,
// the ETag filter and the marks that force re-discovery, and journals whose
// file is damaged or held by someone else.

#include "common/ownsql.h"
#include "common/syncjournaldb.h"

#include "support/childprocess.h"
#include "support/rawjournaldb.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <functional>

using namespace VXS;

using RecordChange = std::function<void(SyncJournalFileRecord &)>;
// The _data slots pass their values through QVariant, so a std::function can only be a column once
// it is declared as a metatype. The macro specialises a Qt template and therefore has to stay
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(RecordChange)

namespace {

using Test::RawDb;

// The result depends on the two arguments alone. Tests use that to build the expected record a
// second time with the same call instead of keeping the one they wrote.
SyncJournalFileRecord makeRecord(const QByteArray &path, ItemType type = ItemTypeFile)
{
    SyncJournalFileRecord rec;
    rec._path = path;
    rec._type = type;
    // Adding one after widening keeps a hash of 0 from giving inode 0. avoidRenames reads 0 as a
    // cleared inode, and lookupsThatFindNothing expects inode 0 to match no row.
    rec._inode = static_cast<quint64>(qHash(path)) + 1;
    rec._modtime = 1700000000;
    // The ETag and the id contain the path, "etag:a/b" and "id:a/b" for "a/b", so a value that
    // ends up in the wrong row or the wrong column shows in a comparison.
    rec._etag = "etag:" + path;
    rec._fileId = "id:" + path;
    // This is the length in bytes, not in characters: "a/b" gives 3.
    rec._fileSize = path.size();
    // The permissions must not be null, because setFileRecord() logs a failed assertion for a
    // record without them.
    rec._remotePerm = RemotePermissions::fromDbValue("WDNV");
    return rec;
}

// Order and duplicates are kept, so comparing the result also checks the order of a listing and
// that no row came twice.
QByteArrayList paths(const QList<SyncJournalFileRecord> &records)
{
    QByteArrayList result;
    for (const auto &rec : records) {
        result.append(rec._path);
    }
    return result;
}

// Directories where the path says so (no dot in the last part), files elsewhere.
ItemType guessType(const QByteArray &path)
{
    // Without a slash lastIndexOf() returns -1 and mid(0) takes the whole path. "a/b.txt" is
    // judged by "b.txt" and becomes a file, while "a%/y" is judged by "y" and becomes a directory.
    return path.mid(path.lastIndexOf('/') + 1).contains('.') ? ItemTypeFile : ItemTypeDirectory;
}

// Rows chosen so that a prefix compare, LIKE, or a sort by the plain path would
// each give a different answer than the byte range and the path||'/' order.
const QByteArrayList siblingTree = {"a", "a.txt", "a/b", "a/b/c", "a/b c", "a-b", "a.b", "a0", "ab", "a/\xc3\xbc", "a_", "a_/x", "a%",
    "a%/y", "it's", "it's/\"q\".txt", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt"};

}

// Runs against a journal in DELETE mode with normal locking, so that another
// connection can hold the file while the journal wants to read it.
VX_CHILD_SCENARIO(lookupOnLockedJournal)
{
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The lock taken below is held by this same thread, so waiting for it could not help. The
    // short timeout just makes the refused reads come back quickly.
    SqlDatabase::setBusyTimeout(std::chrono::milliseconds(5));
    Test::LogCapture log;
    SyncJournalDb journal(path);
    // This first write also creates the file and its tables, which the raw INSERT below needs.
    // Each step that fails returns its own number from 10 to 16, so the parent process can tell
    // from the exit code how far the scenario got.
    if (!journal.setFileRecord(makeRecord("f.txt"))) {
        return 10;
    }

    RawDb raw(path);
    // With a rollback journal an exclusive transaction shuts out readers on other connections too.
    // In WAL mode they could go on reading and the lookups below would succeed, which is why the
    // caller sets DELETE mode. The statement itself fails, giving 11, if the journal still holds a
    // lock of its own.
    if (raw.exec("BEGIN EXCLUSIVE; INSERT INTO metadata (phash, path) VALUES (1, 'held');") != SQLITE_OK) {
        return 11;
    }

    // A lookup by inode that cannot read leaves the journal usable.
    SyncJournalFileRecord rec;
    if (journal.getFileRecordByInode(makeRecord("f.txt")._inode, &rec) || !journal.isOpen()) {
        return 12;
    }
    // The lookup by path closes it.
    if (journal.getFileRecord(QByteArrayLiteral("f.txt"), &rec) || rec.isValid() || journal.isOpen()) {
        return 13;
    }
    if (!log.contains(QtWarningMsg, QStringLiteral("No journal entry found for \"f.txt\" Error:"))) {
        return 14;
    }
    // This releases the lock and drops the 'held' row, so the refusals that follow come from the
    // closed journal and not from a busy file.
    raw.exec("ROLLBACK;");

    // Still refused although the file is free again, until reopened.
    if (journal.getFileRecord(QByteArrayLiteral("f.txt"), &rec) || journal.getFilesBelowPath("", [](const SyncJournalFileRecord &) {})
        || journal.setFileRecord(makeRecord("g.txt"))) {
        return 15;
    }
    // The call lifts the refusal; the lookup after it then works on the file again and must find
    // the row as it was first written.
    journal.allowReopen();
    if (!journal.getFileRecord(QByteArrayLiteral("f.txt"), &rec) || rec != makeRecord("f.txt")) {
        return 16;
    }
    return 0;
}

// Tests share nothing but the temporary directory and the counter for file names; each one builds
// its own journal, so they can run alone or in another order. A slot ending in _data fills a
// table, and the slot of the same name runs once per row, reading columns with QFETCH or comparing
// against them with QTEST.
class TestJournalRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    int _count = 0;

    // The counter goes up before it is used, so the first file is j1.db and each data row gets a
    // new one. The file does not exist yet; the journal creates it. A second call gives a
    // different name, so a test that opens the same file again must keep the path in a variable.
    QString freshPath() { return _dir.filePath(QStringLiteral("j%1.db").arg(++_count)); }

    // QVERIFY2 returns from this helper and not from the test that called it. A failed write marks
    // the test as failed, but the lines after the call still run.
    static void writeAll(SyncJournalDb &journal, const QByteArrayList &list)
    {
        for (const auto &path : list) {
            const auto result = journal.setFileRecord(makeRecord(path, guessType(path)));
            QVERIFY2(result, qPrintable(result.error()));
        }
    }

    // An empty path lists the whole table. QVERIFY cannot be used in a function that returns a
    // value, so a failed listing appears as a warning in the output next to whatever records had
    // arrived by then.
    static QList<SyncJournalFileRecord> below(SyncJournalDb &journal, const QByteArray &path)
    {
        QList<SyncJournalFileRecord> result;
        if (!journal.getFilesBelowPath(path, [&](const SyncJournalFileRecord &rec) { result.append(rec); })) {
            qWarning("getFilesBelowPath failed");
        }
        return result;
    }

    // Takes one level where below() takes the whole subtree: for "a" in siblingTree it holds "a/b"
    // but not "a/b/c". A failure is reported the same way as there.
    static QList<SyncJournalFileRecord> children(SyncJournalDb &journal, const QByteArray &path)
    {
        QList<SyncJournalFileRecord> result;
        if (!journal.listFilesInPath(path, [&](const SyncJournalFileRecord &rec) { result.append(rec); })) {
            qWarning("listFilesInPath failed");
        }
        return result;
    }

    // Gives the whole table as "path=etag" in listing order, so a single comparison shows both
    // which rows were changed and which were left alone.
    static QStringList etags(SyncJournalDb &journal)
    {
        QStringList result;
        for (const auto &rec : below(journal, "")) {
            result.append(QString::fromUtf8(rec._path + '=' + rec._etag));
        }
        return result;
    }

private Q_SLOTS:
    // Qt Test calls this before the other slots and runs none of them if it fails, so the tests
    // can rely on the directory being there.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // The three predicates do not divide up the types: a link and a skipped item answer no to each
    // of them. A type that names a pending action still counts as what is on disk now, so a file
    // waiting to be dehydrated is a file and a virtual file waiting for its download is virtual.
    void recordPredicates_data()
    {
        QTest::addColumn<ItemType>("type");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isVirtualFile");
        QTest::addColumn<bool>("isDirectory");
        QTest::newRow("file") << ItemTypeFile << true << false << false;
        QTest::newRow("link") << ItemTypeSoftLink << false << false << false;
        QTest::newRow("directory") << ItemTypeDirectory << false << false << true;
        QTest::newRow("skip") << ItemTypeSkip << false << false << false;
        QTest::newRow("virtual") << ItemTypeVirtualFile << false << true << false;
        QTest::newRow("virtual, to download") << ItemTypeVirtualFileDownload << false << true << false;
        QTest::newRow("file, to dehydrate") << ItemTypeVirtualFileDehydration << true << false << false;
    }

    void recordPredicates()
    {
        QFETCH(ItemType, type);
        SyncJournalFileRecord rec;
        rec._type = type;
        QTEST(rec.isFile(), "isFile");
        QTEST(rec.isVirtualFile(), "isVirtualFile");
        QTEST(rec.isDirectory(), "isDirectory");
    }

    // An untouched record has the type ItemTypeSkip and not ItemTypeFile, so one that was never
    // filled in is not mistaken for a file.
    void defaultRecord()
    {
        const SyncJournalFileRecord rec;
        QVERIFY(!rec.isValid());
        QCOMPARE(rec._type, ItemTypeSkip);
        QVERIFY(rec._remotePerm.isNull());
        QCOMPARE(rec._inode, quint64(0));
        QVERIFY(!rec._hasDirtyPlaceholder);
    }

    // Each row changes one field of a copy, so a comparison that leaves out a field fails in the
    // row named after it. A field newly added to the record needs a row here that says whether it
    // counts.
    void recordEquality_data()
    {
        QTest::addColumn<RecordChange>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << RecordChange([](auto &) {}) << true;
        // Bookkeeping of the placeholder, not state of the item.
        QTest::newRow("dirty placeholder") << RecordChange([](auto &r) { r._hasDirtyPlaceholder = !r._hasDirtyPlaceholder; }) << true;
        QTest::newRow("path") << RecordChange([](auto &r) { r._path += 'x'; }) << false;
        QTest::newRow("inode") << RecordChange([](auto &r) { ++r._inode; }) << false;
        QTest::newRow("modtime") << RecordChange([](auto &r) { ++r._modtime; }) << false;
        QTest::newRow("type") << RecordChange([](auto &r) { r._type = ItemTypeVirtualFile; }) << false;
        QTest::newRow("etag") << RecordChange([](auto &r) { r._etag += 'x'; }) << false;
        QTest::newRow("file id") << RecordChange([](auto &r) { r._fileId += 'x'; }) << false;
        QTest::newRow("size") << RecordChange([](auto &r) { ++r._fileSize; }) << false;
        QTest::newRow("permissions") << RecordChange([](auto &r) { r._remotePerm = RemotePermissions::fromDbValue("W"); }) << false;
        QTest::newRow("ignored children") << RecordChange([](auto &r) { r._serverHasIgnoredFiles = true; }) << false;
        QTest::newRow("checksum") << RecordChange([](auto &r) { r._checksumHeader = "SHA1:abc"; }) << false;
    }

    void recordEquality()
    {
        QFETCH(RecordChange, change);
        QFETCH(bool, equal);
        const auto rec = makeRecord("d/f.txt");
        auto changed = rec;
        change(changed);
        QCOMPARE(rec == changed, equal);
        // The second operator is checked on its own, so the two cannot come to disagree.
        QCOMPARE(rec != changed, !equal);
    }

    void roundTrip_data()
    {
        QTest::addColumn<SyncJournalFileRecord>("record");

        QTest::newRow("plain file") << makeRecord("dir/file.txt");

        auto full = makeRecord("full/record.bin", ItemTypeVirtualFileDehydration);
        // As a signed 64-bit number this is -9223372036854775803. The lookup by inode in
        // roundTrip() finds the row only if the value searched for is converted in the same way as
        // the value written.
        full._inode = Q_UINT64_C(0x8000000000000005); // above the signed range of the column
        // The value is -31536000, the start of 1969 in UTC, so the column has to keep its sign.
        full._modtime = -86400 * 365; // before 1970
        // 5 TiB, or 5497558138880 bytes, which a 32-bit size could not hold.
        full._fileSize = Q_INT64_C(5) << 40;
        full._remotePerm = RemotePermissions::fromDbValue("WDNVCKRSMmz");
        full._serverHasIgnoredFiles = true;
        full._hasDirtyPlaceholder = true;
        full._checksumHeader = "SHA3-256:9e7b0b8e0f4f3a1a";
        QTest::newRow("every field set") << full;

        auto none = makeRecord("no-ids");
        none._etag.clear();
        none._fileId.clear();
        none._remotePerm = RemotePermissions::fromDbValue(" "); // sent, but without letters
        QTest::newRow("empty etag and id, letterless permissions") << none;

        // Quotes, wildcards, a semicolon, a comment mark, a tab and a four-byte UTF-8 character: a
        // path pasted into the text of a statement instead of being bound to it would break the
        // statement or come back changed.
        for (const QByteArray &path : {QByteArray("quote's \"double\""), QByteArray("100% _under_"), QByteArray("\xc3\xbc\xc3\xb1\xc3\xaf/\xe6\x96\x87\xe4\xbb\xb6 \xf0\x9f\x98\x80"),
                 QByteArray("semi;colon -- DROP TABLE metadata"), QByteArray("back\\slash/and\ttab")}) {
            QTest::newRow(path.constData()) << makeRecord(path);
        }
        for (const QByteArray &header : {QByteArray("MD5:0cc175b9c0f1b6a831c399e269772661"), QByteArray("SHA1:abc"), QByteArray("SHA256:00ff"),
                 QByteArray("ADLER32:620062")}) {
            // The part before the colon makes the path, so "SHA1:abc" is stored under "sum/SHA1".
            auto rec = makeRecord("sum/" + header.left(header.indexOf(':')));
            rec._checksumHeader = header;
            QTest::newRow(header.constData()) << rec;
        }
    }

    // One record is written once and then read by its path as bytes, its path as QString, its
    // inode and its file id, again after closing and reopening, and at last as raw columns, where
    // conversions that cancel each other out would still show.
    void roundTrip()
    {
        QFETCH(SyncJournalFileRecord, record);
        const QString path = freshPath();
        {
            // The journal is destroyed at the end of this block, before RawDb opens the same file.
            SyncJournalDb journal(path);
            const auto written = journal.setFileRecord(record);
            QVERIFY2(written, qPrintable(written.error()));

            SyncJournalFileRecord byPath;
            QVERIFY(journal.getFileRecord(record._path, &byPath));
            QCOMPARE(byPath, record);
            // The flag needs its own check because operator== leaves it out.
            QCOMPARE(byPath._hasDirtyPlaceholder, record._hasDirtyPlaceholder);

            SyncJournalFileRecord byString;
            QVERIFY(journal.getFileRecord(QString::fromUtf8(record._path), &byString));
            QCOMPARE(byString, record);

            SyncJournalFileRecord byInode;
            QVERIFY(journal.getFileRecordByInode(record._inode, &byInode));
            QCOMPARE(byInode, record);

            QList<SyncJournalFileRecord> byId;
            QVERIFY(journal.getFileRecordsByFileId(record._fileId, [&](const SyncJournalFileRecord &rec) { byId.append(rec); }));
            // An empty id is no search key. The row with the empty id exists, yet the call
            // succeeds without reporting it.
            QCOMPARE(byId.size(), record._fileId.isEmpty() ? 0 : 1);

            // A reopened file answers the same.
            journal.close();
            // After close() the journal refuses to connect until this is called; without it the
            // lookup below would fail.
            journal.allowReopen();
            SyncJournalFileRecord reread;
            QVERIFY(journal.getFileRecord(record._path, &reread));
            QCOMPARE(reread, record);
        }

        // Empty ETags and ids are stored as '' rather than NULL; no checksum means type 0.
        RawDb raw(path);
        // quote() turns a NULL into the text NULL and an empty string into '', which would
        // otherwise look alike here. The columns are joined by a bar, and the ETag and the id
        // contain the path, so a data row with a bar in its path would shift the columns of the
        // split below.
        const QStringList row = raw.rows("SELECT quote(md5), quote(fileid), pathlen, uid, gid, mode, contentChecksumTypeId FROM metadata");
        QCOMPARE(row.size(), 1);
        const QStringList columns = row.first().split(QLatin1Char('|'));
        QVERIFY(columns.at(0) != QLatin1String("NULL"));
        QVERIFY(columns.at(1) != QLatin1String("NULL"));
        // pathlen counts UTF-8 bytes: the path with the emoji has 8 characters but 18 bytes.
        QCOMPARE(columns.at(2).toInt(), record._path.size());
        QCOMPARE(columns.mid(3, 3), QStringList({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
        // Both sides are bools, so this fails in either direction: a checksum stored without a
        // type, or a type stored without a checksum.
        QCOMPARE(columns.at(6) == QLatin1String("0"), record._checksumHeader.isEmpty());
    }

    // The second record has no checksum and no dirty flag. If a write skipped empty values,
    // "SHA1:abc" and the flag of the first one would still be in the row.
    void writingAgainReplacesTheWholeRow()
    {
        SyncJournalDb journal(freshPath());
        auto rec = makeRecord("f.txt");
        rec._checksumHeader = "SHA1:abc";
        rec._hasDirtyPlaceholder = true;
        QVERIFY(journal.setFileRecord(rec));

        auto plain = makeRecord("f.txt");
        plain._etag = "new";
        QVERIFY(journal.setFileRecord(plain));
        SyncJournalFileRecord back;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("f.txt"), &back));
        QCOMPARE(back, plain);
        QVERIFY(!back._hasDirtyPlaceholder);
        QCOMPARE(journal.getFileRecordsWithDirtyPlaceholders().size(), 0);
    }

    // Type names get their ids in the order in which they are first used. "one" and "two" share id
    // 1 for SHA1, "three" brings ADLER32 as 2, and the later change to MD5 adds 3. The unknown
    // CRC64 takes no id, or MD5 would not be 3.
    void checksumTypesHaveTheirOwnTable()
    {
        const QString path = freshPath();
        {
            SyncJournalDb journal(path);
            for (const QByteArray &p : {"one", "two"}) {
                auto rec = makeRecord(p);
                rec._checksumHeader = "SHA1:abc";
                QVERIFY(journal.setFileRecord(rec));
            }
            auto adler = makeRecord("three");
            adler._checksumHeader = "ADLER32:1";
            QVERIFY(journal.setFileRecord(adler));
            // An algorithm this client does not know is not kept as a type.
            auto unknown = makeRecord("four");
            unknown._checksumHeader = "CRC64:abc";
            QVERIFY(journal.setFileRecord(unknown));

            QCOMPARE(journal.getChecksumType(1), QByteArray("SHA1"));
            QCOMPARE(journal.getChecksumType(2), QByteArray("ADLER32"));
            Test::LogCapture log;
            QCOMPARE(journal.getChecksumType(99), QByteArray());
            QVERIFY(log.contains(QtWarningMsg, QStringLiteral("No checksum type mapping found for 99")));

            SyncJournalFileRecord back;
            QVERIFY(journal.getFileRecord(QByteArrayLiteral("four"), &back));
            // The raw row at the end still has the value "abc" with type 0. Without a type name no
            // header can be put together, so the record reads back as if it had no checksum.
            QCOMPARE(back._checksumHeader, QByteArray());

            // Changing only the checksum; a path without row is no error.
            QVERIFY(journal.updateFileRecordChecksum(QStringLiteral("one"), "3a", CheckSums::Algorithm::MD5));
            QVERIFY(journal.getFileRecord(QByteArrayLiteral("one"), &back));
            QCOMPARE(back._checksumHeader, QByteArray("MD5:3a"));
            QVERIFY(journal.updateFileRecordChecksum(QStringLiteral("none"), "3a", CheckSums::Algorithm::MD5));
            // Setting no algorithm and an empty value takes away the "SHA1:abc" that "two" was
            // written with.
            QVERIFY(journal.updateFileRecordChecksum(QStringLiteral("two"), QByteArray(), CheckSums::Algorithm::NONE));
            QVERIFY(journal.getFileRecord(QByteArrayLiteral("two"), &back));
            QCOMPARE(back._checksumHeader, QByteArray());
        }
        RawDb raw(path);
        // By now no record has a SHA1 checksum any more, yet its name keeps its row and its id.
        QCOMPARE(raw.rows("SELECT id, name FROM checksumtype ORDER BY id"),
            QStringList({QStringLiteral("1|SHA1"), QStringLiteral("2|ADLER32"), QStringLiteral("3|MD5")}));
        QCOMPARE(raw.rows("SELECT path, contentChecksum, contentChecksumTypeId FROM metadata WHERE path='four' OR path='three' ORDER BY path"),
            QStringList({QStringLiteral("four|abc|0"), QStringLiteral("three|1|2")}));
    }

    void checksumTypesFollowANewFile()
    {
        // The folder is wiped while its journal object lives on: the ids of the
        // old file must not be written into the new one.
        const QString path = freshPath();
        SyncJournalDb journal(path);
        auto sha1 = makeRecord("sha1");
        sha1._checksumHeader = "SHA1:abc";
        QVERIFY(journal.setFileRecord(sha1));

        journal.close();
        // The connection has to be closed first; on Windows an open database file could not be
        // removed.
        QVERIFY(QFile::remove(path));
        journal.allowReopen();

        auto adler = makeRecord("adler");
        adler._checksumHeader = "ADLER32:1";
        // The order matters. In the old file SHA1 had id 1; here ADLER32 is written first and
        // takes that id. If the journal still remembered SHA1 as 1, the second record would read
        // back as "ADLER32:abc".
        QVERIFY(journal.setFileRecord(adler));
        QVERIFY(journal.setFileRecord(sha1));
        SyncJournalFileRecord back;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("sha1"), &back));
        QCOMPARE(back._checksumHeader, QByteArray("SHA1:abc"));
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("adler"), &back));
        QCOMPARE(back._checksumHeader, QByteArray("ADLER32:1"));
    }

    void listings_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArrayList>("below");
        QTest::addColumn<QByteArrayList>("children");

        // Rows sort as if a slash followed the path, so "a" counts as "a/". In byte order '%', '-'
        // and '.' come before '/', and '0', '_' and 'b' after it, which puts "a" between "a.txt"
        // and "a0" with its own subtree right behind it. In the same way "a/b c" precedes "a/b",
        // since a space is smaller than a slash.
        QTest::newRow("root") << QByteArray()
                              << QByteArrayList{"a%", "a%/y", "a-b", "a.b", "a.txt", "a", "a/b c", "a/b", "a/b/c", "a/\xc3\xbc", "a0", "a_",
                                     "a_/x", "ab", "it's", "it's/\"q\".txt", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt"}
                              << QByteArrayList{"a%", "a-b", "a.b", "a.txt", "a", "a0", "a_", "ab", "it's", "\xc3\xa9t\xc3\xa9"};
        // What lies below "a" starts at "a/" and ends before "a0", because '0' is the byte that
        // follows '/'. The directory itself, "a-b" and "a0" therefore stay out.
        QTest::newRow("a") << QByteArray("a") << QByteArrayList{"a/b c", "a/b", "a/b/c", "a/\xc3\xbc"}
                           << QByteArrayList{"a/b c", "a/b", "a/\xc3\xbc"};
        QTest::newRow("a/b") << QByteArray("a/b") << QByteArrayList{"a/b/c"} << QByteArrayList{"a/b/c"};
        QTest::newRow("leaf") << QByteArray("a/b/c") << QByteArrayList{} << QByteArrayList{};
        // An unknown path lists nothing, just like an existing row with nothing below it.
        QTest::newRow("no such row") << QByteArray("zz") << QByteArrayList{} << QByteArrayList{};
        // Wildcards and quotes are plain characters of a path.
        QTest::newRow("underscore") << QByteArray("a_") << QByteArrayList{"a_/x"} << QByteArrayList{"a_/x"};
        // As LIKE patterns, a%/% would also take in "a/b" and "a_/x", and a_/% would also take in
        // "a%/y".
        QTest::newRow("percent") << QByteArray("a%") << QByteArrayList{"a%/y"} << QByteArrayList{"a%/y"};
        QTest::newRow("quote") << QByteArray("it's") << QByteArrayList{"it's/\"q\".txt"} << QByteArrayList{"it's/\"q\".txt"};
        QTest::newRow("non-ascii") << QByteArray("\xc3\xa9t\xc3\xa9") << QByteArrayList{"\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt"}
                                   << QByteArrayList{"\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt"};
    }

    void listings()
    {
        QFETCH(QByteArray, path);
        SyncJournalDb journal(freshPath());
        writeAll(journal, siblingTree);

        // Both comparisons include the order. siblingTree is written in a different one, so the
        // expected order cannot come from the order of insertion.
        QTEST(paths(below(journal, path)), "below");
        QTEST(paths(children(journal, path)), "children");
    }

    // A checksum header is put together from the record and the separate table of type names, so a
    // listing that did not look up the name would lose it. The three calls cover a subtree, a
    // single level and the whole table.
    void listingsCarryWholeRecords()
    {
        SyncJournalDb journal(freshPath());
        auto rec = makeRecord("d/f.txt");
        rec._checksumHeader = "MD5:00";
        QVERIFY(journal.setFileRecord(rec));
        QCOMPARE(below(journal, "d"), QList<SyncJournalFileRecord>{rec});
        QCOMPARE(children(journal, "d"), QList<SyncJournalFileRecord>{rec});
        QCOMPARE(below(journal, ""), QList<SyncJournalFileRecord>{rec});
    }

    // Finding nothing is not a failure: the lookups return true and leave an invalid record, while
    // false means that the journal could not be read. Callers have to look at both.
    void lookupsThatFindNothing()
    {
        SyncJournalDb journal(freshPath());
        // The record starts out valid, so the check after the lookup shows that old contents are
        // cleared. The path is set again before each further lookup for the same reason.
        SyncJournalFileRecord rec = makeRecord("stale");
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("missing"), &rec));
        QVERIFY(!rec.isValid());
        rec._path = "stale";
        QVERIFY(journal.getFileRecord(QByteArray(), &rec));
        QVERIFY(!rec.isValid());
        rec._path = "stale";
        QVERIFY(journal.getFileRecordByInode(0, &rec));
        QVERIFY(!rec.isValid());
        bool called = false;
        QVERIFY(journal.getFileRecordsByFileId(QByteArray(), [&](const SyncJournalFileRecord &) { called = true; }));
        QVERIFY(!called);

        // On a table found empty at set-up, reads do not even connect.
        QVERIFY(journal.open());
        // Set back after open(), so that the comparison at the end sees just what the three reads
        // add.
        journal._failCounter = 0;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("x"), &rec));
        QVERIFY(journal.getFilesBelowPath("", [&](const SyncJournalFileRecord &) { called = true; }));
        QVERIFY(journal.listFilesInPath("", [&](const SyncJournalFileRecord &) { called = true; }));
        QVERIFY(!called);
        QCOMPARE(journal._failCounter, 0);
    }

    // After close() without allowReopen() the calls must fail instead of quietly connecting again.
    // The message of setFileRecord() is checked word for word, both as its result and in the log.
    void withoutConnection()
    {
        SyncJournalDb journal(freshPath());
        QVERIFY(journal.setFileRecord(makeRecord("f.txt")));
        journal.close();

        Test::LogCapture log;
        const auto written = journal.setFileRecord(makeRecord("g.txt"));
        QVERIFY(!written);
        QCOMPARE(written.error(), QStringLiteral("Failed to connect database."));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Failed to connect database.")));
        QVERIFY(!journal.deleteFileRecord(QStringLiteral("f.txt")));
        QVERIFY(!journal.updateFileRecordChecksum(QStringLiteral("f.txt"), "00", CheckSums::Algorithm::MD5));
        SyncJournalFileRecord rec;
        QVERIFY(!journal.getFileRecord(QByteArrayLiteral("f.txt"), &rec));
        QVERIFY(!journal.getFileRecordByInode(5, &rec));
        QVERIFY(!journal.getFilesBelowPath("", [](const SyncJournalFileRecord &) {}));
        QVERIFY(!journal.listFilesInPath("", [](const SyncJournalFileRecord &) {}));
        QCOMPARE(journal.getChecksumType(1), QByteArray());
        // These two return nothing that could be checked here. That they did not change the table
        // shows at the end, where "f.txt" still has its row and its ETag.
        journal.clearFileTable();
        journal.schedulePathForRemoteDiscovery(QByteArrayLiteral("f.txt"));

        // The list returned below has no room for an error, so a closed journal gives an empty one
        // and a critical message. Clearing the log first makes sure that the message found comes
        // from that call.
        log.clear();
        QVERIFY(journal.getFileRecordsWithDirtyPlaceholders().isEmpty());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ENSURE: \"isOpen()\"")));

        // Nothing was lost meanwhile.
        journal.allowReopen();
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("f.txt"), &rec));
        QCOMPARE(rec, makeRecord("f.txt"));
    }

    // The failed assertion is logged but does not stop the write: the row is stored, and its
    // permissions come back as null and not as an empty set.
    void nullPermissionsAreWrittenWithAWarning()
    {
        SyncJournalDb journal(freshPath());
        auto rec = makeRecord("f.txt");
        rec._remotePerm = RemotePermissions();
        Test::LogCapture log;
        QVERIFY(journal.setFileRecord(rec));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("ASSERT: \"!record._remotePerm.isNull()\"")));
        SyncJournalFileRecord back;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("f.txt"), &back));
        QVERIFY(back._remotePerm.isNull());
        QCOMPARE(back, rec);
    }

    // Without the recursive flag just the row itself goes, so "a/b" stays although its parent row
    // is gone. The last column lists what disappears; the rest of siblingTree, look-alikes such as
    // "a-b" and "a0" included, has to survive.
    void deletes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("recursively");
        QTest::addColumn<QByteArrayList>("gone");

        QTest::newRow("one row") << QStringLiteral("a") << false << QByteArrayList{"a"};
        QTest::newRow("a and below") << QStringLiteral("a") << true << QByteArrayList{"a", "a/b", "a/b/c", "a/b c", "a/\xc3\xbc"};
        QTest::newRow("a leaf") << QStringLiteral("a/b/c") << true << QByteArrayList{"a/b/c"};
        QTest::newRow("underscore") << QStringLiteral("a_") << true << QByteArrayList{"a_", "a_/x"};
        QTest::newRow("quote") << QStringLiteral("it's") << true << QByteArrayList{"it's", "it's/\"q\".txt"};
        QTest::newRow("non-ascii") << QStringLiteral("\u00e9t\u00e9") << true << QByteArrayList{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9/\xe6\x96\x87.txt"};
        QTest::newRow("no such row") << QStringLiteral("zz") << true << QByteArrayList{};
    }

    void deletes()
    {
        QFETCH(QString, path);
        QFETCH(bool, recursively);
        QFETCH(QByteArrayList, gone);
        SyncJournalDb journal(freshPath());
        writeAll(journal, siblingTree);

        QVERIFY(journal.deleteFileRecord(path, recursively));
        QByteArrayList expected = paths(below(journal, "")); // order of a listing
        QByteArrayList left;
        for (const auto &p : siblingTree) {
            if (!gone.contains(p)) {
                left.append(p);
            }
        }
        // left holds what should remain and expected what the journal still lists. Both are sorted
        // because siblingTree is not in listing order.
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(expected, left);
    }

    // Only what lies below moves: the directory's own row and its look-alike siblings stay.
    void moveBelow()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, siblingTree);

        QVERIFY(journal.moveFileRecordsBelow(QStringLiteral("a"), QStringLiteral("n/a2")));
        // Moving from a directory that has no rows succeeds and changes nothing.
        QVERIFY(journal.moveFileRecordsBelow(QStringLiteral("zz"), QStringLiteral("yy")));

        QByteArrayList expected;
        for (const auto &p : siblingTree) {
            // mid(1) drops the leading "a" and keeps the slash: "a/b/c" becomes "n/a2" + "/b/c".
            // "a" itself does not start with "a/" and stays as it is.
            expected.append(p.startsWith("a/") ? "n/a2" + p.mid(1) : p);
        }
        QByteArrayList found = paths(below(journal, ""));
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);

        // Found by path, as a directory's child, and with everything else it had.
        SyncJournalFileRecord moved;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("n/a2/b/c"), &moved));
        // Built from the old path on purpose: the moved row keeps its inode, "etag:a/b/c", its id
        // and the size 5, and differs in the path alone. makeRecord("n/a2/b/c") would expect other
        // values.
        SyncJournalFileRecord original = makeRecord("a/b/c", guessType("a/b/c"));
        original._path = "n/a2/b/c";
        QCOMPARE(moved, original);
        QByteArrayList children;
        QVERIFY(journal.listFilesInPath("n/a2/b", [&children](const SyncJournalFileRecord &rec) { children.append(rec._path); }));
        QCOMPARE(children, QByteArrayList{"n/a2/b/c"});
    }

    void clearFileTable()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/b"});
        journal.clearFileTable();
        QVERIFY(below(journal, "").isEmpty());
        // Clearing takes the rows and leaves the table usable, and a listing that was empty a
        // moment ago must notice the new row.
        QVERIFY(journal.setFileRecord(makeRecord("c")));
        QCOMPARE(paths(below(journal, "")), QByteArrayList{"c"});
    }

    // Scheduling a path has two effects. It sets the stored ETags of the directory and its
    // ancestors to "_invalid_", and it keeps a filter that holds back their real ETags in later
    // writes. Without the filter, a write during the same run would undo the mark.
    void scheduledDiscoveryFiltersEtags()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/b", "a/b/c", "a/b/f.txt", "a/g.txt", "ab", "x"});

        journal.schedulePathForRemoteDiscovery(QByteArrayLiteral("a/b/"));
        QCOMPARE(etags(journal),
            QStringList({QStringLiteral("a=_invalid_"), QStringLiteral("a/b=_invalid_"), QStringLiteral("a/b/c=etag:a/b/c"),
                QStringLiteral("a/b/f.txt=etag:a/b/f.txt"), QStringLiteral("a/g.txt=etag:a/g.txt"), QStringLiteral("ab=etag:ab"),
                QStringLiteral("x=etag:x")}));

        // During this run the filtered directory and its ancestors keep "_invalid_".
        Test::LogCapture log;
        // Paths are compared with a slash at the end. "a/" and "a/b/" are prefixes of the
        // scheduled "a/b/" and are filtered; "a/b/c/" is longer and "ab/" differs at its second
        // byte, so both keep their ETags. That makes the two messages counted below.
        for (const QByteArray &p : {"a", "a/b", "a/b/c", "ab", "a/g.txt"}) {
            QVERIFY(journal.setFileRecord(makeRecord(p, guessType(p))));
        }
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Filtered writing the etag of \"a/\" because it is a prefix of \"a/b/\"")));
        QCOMPARE(log.count(QStringLiteral("Filtered writing the etag of")), 2);
        SyncJournalFileRecord rec;
        for (const auto &[p, etag] : {std::pair<QByteArray, QByteArray>{"a", "_invalid_"}, {"a/b", "_invalid_"}, {"a/b/c", "etag:a/b/c"},
                 {"ab", "etag:ab"}, {"a/g.txt", "etag:a/g.txt"}}) {
            QVERIFY(journal.getFileRecord(p, &rec));
            QCOMPARE(rec._etag, etag);
        }
        // A file that took a filtered directory's place keeps its own ETag.
        QVERIFY(journal.setFileRecord(makeRecord("a/b", ItemTypeFile)));
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("a/b"), &rec));
        QCOMPARE(rec._etag, QByteArray("etag:a/b"));

        // Up to here "a" still carries "_invalid_", so the real ETag read back must come from the
        // write that follows.
        journal.clearEtagStorageFilter();
        QVERIFY(journal.setFileRecord(makeRecord("a", ItemTypeDirectory)));
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("a"), &rec));
        QCOMPARE(rec._etag, QByteArray("etag:a"));

        // Closing forgets the filter as well.
        journal.schedulePathForRemoteDiscovery(QStringLiteral("x"));
        journal.close();
        journal.allowReopen();
        QVERIFY(journal.setFileRecord(makeRecord("x", ItemTypeDirectory)));
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("x"), &rec));
        QCOMPARE(rec._etag, QByteArray("etag:x"));
    }

    // Where scheduling a path marks one directory and its ancestors, this marks "a" and "b" alike.
    // The file between them keeps its ETag.
    void forcedRediscoveryInvalidatesDirectories()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/f.txt", "b"});
        journal.forceRemoteDiscoveryNextSync();
        QCOMPARE(etags(journal), QStringList({QStringLiteral("a=_invalid_"), QStringLiteral("a/f.txt=etag:a/f.txt"), QStringLiteral("b=_invalid_")}));
    }

    void invalidEtagDirectoriesComeFromTheirIndex()
    {
        const QString path = freshPath();
        {
            SyncJournalDb journal(path);
            writeAll(journal, {"a", "a/b", "a/b/c", "a/b/f.txt", "ab"});
            journal.schedulePathForRemoteDiscovery(QByteArrayLiteral("a/b/"));
            journal.close();
        }
        {
            // A file row with that ETag is no directory to read again.
            RawDb raw(path);
            QCOMPARE(raw.exec("UPDATE metadata SET md5 = '_invalid_' WHERE path = 'a/b/f.txt';"), SQLITE_OK);
            // Every run asks this at its start: the answer must not cost a walk over every row.
            const QString plan = raw.rows("EXPLAIN QUERY PLAN SELECT path FROM metadata WHERE type == 2 AND md5 == '_invalid_';").join(QLatin1Char('\n'));
            // Searching for the bare " INDEX " and the name accepts a plain index as well as a
            // covering one in SQLite's wording of the plan.
            QVERIFY2(plan.contains(QLatin1String(" INDEX invalidEtagIndex")), qPrintable(plan));
        }
        SyncJournalDb journal(path);
        QByteArrayList invalid = journal.directoriesWithInvalidEtag();
        // Sorting keeps the comparison independent of the order in which the index delivers the
        // rows.
        std::sort(invalid.begin(), invalid.end());
        QCOMPARE(invalid, (QByteArrayList{"a", "a/b"}));
    }

    // "a/b" and what lies below it lose inode and file id, so neither can be used to recognise
    // them as moved items. "a/b" and its parent "a" also get the invalid ETag, while "a/b/f.txt"
    // keeps its own and the siblings "a/b.txt", "a-b" and "ab" keep everything.
    void avoidRenames()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/b", "a/b/f.txt", "a/b.txt", "a-b", "ab"});
        journal.avoidRenamesOnNextSync(QStringLiteral("a/b"));

        QStringList state;
        for (const auto &rec : below(journal, "")) {
            // Shows the inode as 1 or 0 for set or cleared, because its value is a hash. A cleared
            // id leaves two spaces in a row, as in "a/b 0  _invalid_". The paths here must not
            // contain a percent sign followed by a digit, since a later arg() would replace it.
            state.append(QStringLiteral("%1 %2 %3 %4").arg(QString::fromUtf8(rec._path)).arg(rec._inode != 0).arg(QString::fromUtf8(rec._fileId), QString::fromUtf8(rec._etag)));
        }
        QCOMPARE(state,
            QStringList({QStringLiteral("a-b 1 id:a-b etag:a-b"), QStringLiteral("a 1 id:a _invalid_"), QStringLiteral("a/b.txt 1 id:a/b.txt etag:a/b.txt"),
                QStringLiteral("a/b 0  _invalid_"), QStringLiteral("a/b/f.txt 0  etag:a/b/f.txt"), QStringLiteral("ab 1 id:ab etag:ab")}));
        // The entry is now in the ETag filter.
        QVERIFY(journal.setFileRecord(makeRecord("a/b", ItemTypeDirectory)));
        SyncJournalFileRecord rec;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("a/b"), &rec));
        QCOMPARE(rec._etag, QByteArray("_invalid_"));
    }

    // The expected lines give path, type and ETag. Type 0 is a file, 2 a directory, 4 the virtual
    // file as it was written, and 5 what it becomes once marked. "a/f.txt" already has its
    // contents and stays 0 in each case.
    void markVirtualFilesForDownload_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("below a")
            << QByteArray("a")
            << QStringList({QStringLiteral("a 2 _invalid_"), QStringLiteral("a/d 2 _invalid_"), QStringLiteral("a/d/v.txt 5 etag:a/d/v.txt"),
                   QStringLiteral("a/f.txt 0 etag:a/f.txt"), QStringLiteral("a/v.txt 5 etag:a/v.txt"), QStringLiteral("b 2 etag:b"),
                   QStringLiteral("b/v.txt 4 etag:b/v.txt")});
        // Types change below the path and not at the path itself. Nothing lies below a file, so
        // "a/d/v.txt" stays 4, although its parents "a" and "a/d" still lose their ETags.
        QTest::newRow("a single file")
            << QByteArray("a/d/v.txt")
            << QStringList({QStringLiteral("a 2 _invalid_"), QStringLiteral("a/d 2 _invalid_"), QStringLiteral("a/d/v.txt 4 etag:a/d/v.txt"),
                   QStringLiteral("a/f.txt 0 etag:a/f.txt"), QStringLiteral("a/v.txt 4 etag:a/v.txt"), QStringLiteral("b 2 etag:b"),
                   QStringLiteral("b/v.txt 4 etag:b/v.txt")});
        QTest::newRow("everything")
            << QByteArray()
            << QStringList({QStringLiteral("a 2 _invalid_"), QStringLiteral("a/d 2 _invalid_"), QStringLiteral("a/d/v.txt 5 etag:a/d/v.txt"),
                   QStringLiteral("a/f.txt 0 etag:a/f.txt"), QStringLiteral("a/v.txt 5 etag:a/v.txt"), QStringLiteral("b 2 _invalid_"),
                   QStringLiteral("b/v.txt 5 etag:b/v.txt")});
    }

    void markVirtualFilesForDownload()
    {
        QFETCH(QByteArray, path);
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/d", "a/f.txt", "b"});
        // The type has to be given here, because guessType() would take these names for ordinary
        // files.
        for (const QByteArray &p : {"a/v.txt", "a/d/v.txt", "b/v.txt"}) {
            QVERIFY(journal.setFileRecord(makeRecord(p, ItemTypeVirtualFile)));
        }
        journal.markVirtualFileForDownloadRecursively(path);

        QStringList state;
        for (const auto &rec : below(journal, "")) {
            state.append(QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(rec._path)).arg(rec._type).arg(QString::fromUtf8(rec._etag)));
        }
        QTEST(state, "expected");
    }

    void dirtyPlaceholders()
    {
        SyncJournalDb journal(freshPath());
        // Two rows without the flag, which the list of dirty placeholders must leave out.
        writeAll(journal, {"a", "a/f.txt"});
        auto dirty = makeRecord("a/v.txt", ItemTypeVirtualFile);
        dirty._hasDirtyPlaceholder = true;
        QVERIFY(journal.setFileRecord(dirty));

        const auto listed = journal.getFileRecordsWithDirtyPlaceholders();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first(), dirty);
        QVERIFY(listed.first()._hasDirtyPlaceholder);

        // There is no separate call to reset the flag in this test; writing the record again
        // without it takes the row off the list.
        dirty._hasDirtyPlaceholder = false;
        QVERIFY(journal.setFileRecord(dirty));
        QVERIFY(journal.getFileRecordsWithDirtyPlaceholders().isEmpty());
    }

    // The callback reads and rewrites the row it was just given while listFilesInPath() is still
    // at work. Seeing the two rows once each and in order means that the nested calls did not
    // disturb the listing.
    void callbacksMayUseTheJournal()
    {
        SyncJournalDb journal(freshPath());
        writeAll(journal, {"a", "a/b", "a/c.txt"});
        QByteArrayList seen;
        QVERIFY(journal.listFilesInPath("a", [&](const SyncJournalFileRecord &rec) {
            SyncJournalFileRecord again;
            // QVERIFY returns from the lambda here, so after a failure the listing goes on with
            // its next row.
            QVERIFY(journal.getFileRecord(rec._path, &again));
            seen.append(again._path);
            QVERIFY(journal.setFileRecord(again));
        }));
        QCOMPARE(seen, (QByteArrayList{"a/b", "a/c.txt"}));
    }

    // Runs in a process of its own because the journal modes come from the environment and the
    // busy timeout applies to the whole process; neither may reach the other tests.
    void failedLookupClosesTheJournal()
    {
        const auto outcome = Test::ChildProcess::run(QStringLiteral("lookupOnLockedJournal"), {freshPath()},
            {{QStringLiteral("TESSARYN_SQLITE_JOURNAL_MODE"), QStringLiteral("DELETE")},
                {QStringLiteral("TESSARYN_SQLITE_LOCKING_MODE"), QStringLiteral("NORMAL")}});
        // The message starts with the exit code, which names the step that failed, 12 for the
        // lookup by inode for instance, and adds the end of the child's error output.
        QVERIFY2(outcome.exitCode == 0, QByteArray(QByteArray::number(outcome.exitCode) + ' ' + outcome.standardError.right(3000)).constData());
    }

    void hostileRowsAreReadSafely()
    {
        const QString path = freshPath();
        {
            SyncJournalDb journal(path);
            QVERIFY(journal.setFileRecord(makeRecord("good.txt")));
        }
        {
            RawDb raw(path);
            // Rows no client wrote: wrong value types, unknown type numbers and
            // checksum ids, a missing path, garbage permissions.
            const QByteArray insert = "INSERT INTO metadata (phash, pathlen, path, inode, modtime, type, md5, fileid, remotePerm, filesize, "
                                      "ignoredChildrenRemote, contentChecksum, contentChecksumTypeId, hasDirtyPlaceholder) VALUES ";
            // The hash is computed as the journal does it, or the lookup by path would miss the
            // row. SQLite keeps text in a numeric column if it does not look like a number and
            // reads it as the integer 0, so 'text' gives inode 0 and 'yes' and 'maybe' give false.
            QCOMPARE(raw.exec(insert + "(" + QByteArray::number(SyncJournalDb::getPHash("odd/x")) +
                         ", 5, 'odd/x', 'text', 'noon', 99, NULL, NULL, X'01FF7A', 'big', 'yes', 'abc', 77, 'maybe');"),
                SQLITE_OK);
            // The date is far beyond 64 bits and the size is negative. Neither may keep the record
            // from being read.
            QCOMPARE(raw.exec(insert + "(" + QByteArray::number(SyncJournalDb::getPHash("odd")) +
                         ", 3, 'odd', -1, 1e300, 2, 'e', 'i', 'W', -5, 1, NULL, NULL, NULL);"),
                SQLITE_OK);
            // A NULL path satisfies no comparison, so no range can contain this row; its file id
            // is the way to reach it.
            QCOMPARE(raw.exec(insert + "(12345, 0, NULL, 7, 0, 0, 'e', 'orphan', 'W', 0, 0, NULL, NULL, NULL);"), SQLITE_OK);
        }
        SyncJournalDb journal(path);
        SyncJournalFileRecord rec;
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("odd/x"), &rec));
        QVERIFY(rec.isValid());
        QCOMPARE(rec._inode, quint64(0));
        QVERIFY(rec._etag.isEmpty());
        QVERIFY(rec._checksumHeader.isEmpty()); // type id without name
        QVERIFY(!rec._serverHasIgnoredFiles);
        QVERIFY(!rec._hasDirtyPlaceholder);
        QVERIFY(!rec._remotePerm.isNull());

        QVERIFY(journal.getFileRecord(QByteArrayLiteral("odd"), &rec));
        QVERIFY(rec.isDirectory());
        // The stored -1 is read into an unsigned field and becomes the largest 64-bit value, the
        // reverse of what happens to large inodes when they are written.
        QCOMPARE(rec._inode, ~quint64(0));

        QCOMPARE(paths(below(journal, "odd")), QByteArrayList{"odd/x"});
        QCOMPARE(paths(children(journal, "odd")), QByteArrayList{"odd/x"});
        // The row without a path is invalid where it turns up, and never in a path range.
        QList<SyncJournalFileRecord> orphans;
        QVERIFY(journal.getFileRecordsByFileId("orphan", [&](const SyncJournalFileRecord &r) { orphans.append(r); }));
        QCOMPARE(orphans.size(), 1);
        QVERIFY(!orphans.first().isValid());

        QVERIFY(journal.getFileRecord(QByteArrayLiteral("good.txt"), &rec));
        QCOMPARE(rec, makeRecord("good.txt"));
    }

    void damagedFileLosesNothingElse_data()
    {
        QTest::addColumn<bool>("truncate");
        // Either way the file is replaced by an empty journal, and the next sync
        // rebuilds it from the server and the disk.
        // Its schema cut off, SQLite refuses the file before the check can start.
        QTest::newRow("cut in half") << true;
        // The check finds a broken page of the records.
        QTest::newRow("broken records page") << false;
    }

    void damagedFileLosesNothingElse()
    {
        QFETCH(bool, truncate);
        // A folder of its own, holding just the journal and one other file, so that the removal of
        // the broken journal can be checked for touching anything else.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral(".sync_journal.db"));
        const QString neighbour = folder.filePath(QStringLiteral("data.txt"));
        {
            QFile file(neighbour);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("user data");
        }
        {
            SyncJournalDb journal(path);
            QByteArrayList many;
            // Enough rows for the table to fill many pages, so that halving the file loses whole
            // pages of it.
            for (int i = 0; i < 400; ++i) {
                many.append("dir/file-" + QByteArray::number(i) + ".txt");
            }
            writeAll(journal, many);
        }
        qint64 damageAt = -1;
        if (!truncate) {
            RawDb raw(path);
            // SQLite counts pages from 1, so with pages of 4096 bytes root page 5 would start at
            // byte 16384. The check below also catches a missing row, which would give -4096, and
            // page 1, whose offset 0 is the file header.
            damageAt = (raw.rows("SELECT rootpage FROM sqlite_schema WHERE name='metadata'").value(0).toLongLong() - 1) * 4096;
            QVERIFY(damageAt > 0);
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (truncate) {
                QVERIFY(file.resize(file.size() / 2));
            } else {
                // The first byte of a table page gives its kind. Header and schema stay intact, so
                // the file still opens and the check gets far enough to find the damage.
                QVERIFY(file.seek(damageAt));
                file.write("\xff\xff\xff\xff"); // no valid page type
            }
        }

        Test::LogCapture log;
        SyncJournalDb journal(path);
        SyncJournalFileRecord rec;
        // The lookup succeeds although the file was broken, since the journal has been replaced
        // before it answers. The old row is simply not found.
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("dir/file-399.txt"), &rec));
        QVERIFY(!rec.isValid());
        QVERIFY(journal.setFileRecord(makeRecord("new.txt")));
        QVERIFY2(log.contains(QtCriticalMsg, QStringLiteral("Consistency check failed, removing broken db")), qPrintable(log.dump()));
        // Compared with the flag and not just searched for: the warning has to appear for the cut
        // file and must be absent for the broken page, which shows that the two cases fail at
        // different points.
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Error preparing quick_check on database")), truncate);
        QVERIFY(journal.getFileRecord(QByteArrayLiteral("new.txt"), &rec));
        QCOMPARE(rec, makeRecord("new.txt"));

        QFile file(neighbour);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("user data"));
    }
};

VX_TEST_MAIN(TestJournalRecords)
#include "testjournalrecords.moc"
