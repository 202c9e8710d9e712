// Sync items: their order and the set built on it, the views that list them,
// display names, and conversion to and from journal records on real files.

#include "libsync/syncfileitem.h"
#include "libsync/syncfileitemset.h"

#include "libsync/filesystem.h"

#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

using namespace VXS;

namespace {

// Only the paths are set, so the other members keep their defaults; debugPrint shows these as
// ItemTypeSkip, CSYNC_INSTRUCTION_NONE and NoStatus. With the default empty renameTarget, the
// item's destination is its file.
SyncFileItemPtr itemAt(const QString &file, const QString &renameTarget = {})
{
    auto item = SyncFileItemPtr::create();
    item->_file = file;
    item->_renameTarget = renameTarget;
    return item;
}

// Lists the destinations in iteration order, so one comparison with an expected list checks both
// which items are in the set and how they are sorted. A rename appears under its target: an item
// "a" renamed to "z/b" is listed as "z/b".
QStringList destinationsOf(const SyncFileItemSet &set)
{
    QStringList result;
    for (const auto &item : set) {
        result.append(item->destination());
    }
    return result;
}

// Asks the system for the inode, independently of the library, as the expected value for a record.
// A failed lstat gives 0.
quint64 systemInode(const QString &path)
{
    struct stat st = {};
    // lstat does not follow a symbolic link, so a link yields its own inode and not that of its
    // target.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return 0;
    }
    // Only the low 48 bits are kept: 0x0001000000000005 would become 5. An expected value with
    // higher bits set would not match a record that holds the reduced number.
    return st.st_ino & 0xFFFFFFFFFFFFULL;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot with a partner named with the suffix
// _data runs once for each row that partner adds, reading the row with QFETCH or QTEST. The class
// has no data members, so tests share no items, sets or journals and can be run singly.
class TestSyncFileItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. recordRoundTripOnARealFile looks for a debug message in its
    // log capture, and a category whose debug level is off would not emit one.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("sync.fileitem.debug=true"));
    }

    // Each row describes two items by file and rename target, where an empty target means no
    // rename. The result is given as a sign, because "equivalent" has to be told apart from
    // "second before first".
    void order_data()
    {
        QTest::addColumn<QString>("file1");
        QTest::addColumn<QString>("rename1");
        QTest::addColumn<QString>("file2");
        QTest::addColumn<QString>("rename2");
        QTest::addColumn<int>("expected"); // -1: first before second, 1: second before first, 0: equivalent

        QTest::newRow("directory before its contents") << "dir" << "" << "dir/a" << "" << -1;
        QTest::newRow("siblings by name") << "dir/a" << "" << "dir/b" << "" << -1;
        // Space (0x20) and hyphen (0x2D) are below "/" (0x2F) as code units.
        QTest::newRow("contents before a name with a space") << "dir/b" << "" << "dir x" << "" << -1;
        // The paths first differ at index 3, "/" against "-". Plain code unit order would put
        // "dir-y" first, since 0x2D is below 0x2F; the separator has to rank below other
        // characters so that a directory and all its contents stay together.
        QTest::newRow("deep contents before a name with a hyphen") << "dir/zzz/y" << "" << "dir-y" << "" << -1;
        QTest::newRow("space before hyphen") << "dir x" << "" << "dir-y" << "" << -1;
        // A dot is 0x2E, also just below "/", so this pair too would come out the other way round
        // in a plain string comparison.
        QTest::newRow("contents before a dotted sibling") << "a/b" << "" << "a.txt" << "" << -1;
        QTest::newRow("upper case before lower case") << "A/a" << "" << "a" << "" << -1;
        // "B" is 0x42 and "a" is 0x61. An order that ignored case would put "a" first.
        QTest::newRow("no case folding") << "B" << "" << "a" << "" << -1;
        // U+1F600 is stored in UTF-16 as the pair D83D DE00. Its first unit is below FFFD, so it
        // sorts first, although as a code point 0x1F600 is the larger number.
        QTest::newRow("beyond the basic plane by code unit") << QStringLiteral("\U0001F600") << "" << QStringLiteral("\uFFFD") << "" << -1;
        QTest::newRow("same path") << "x/y" << "" << "x/y" << "" << 0;
        // The first item counts as "z/b", not "a", so "m" comes before it and the expected sign is
        // 1.
        QTest::newRow("rename sorts by its target") << "a" << "z/b" << "m" << "" << 1;
        QTest::newRow("rename target inside a directory") << "z" << "" << "a" << "z/b" << -1;
        QTest::newRow("empty rename target sorts by the file") << "a" << "" << "b" << "" << -1;
        // Both items end at "x", so neither is less than the other. In a SyncFileItemSet they
        // would be duplicates, and the one that came first would stay.
        QTest::newRow("rename onto an existing path") << "old" << "x" << "x" << "" << 0;
        QTest::newRow("empty path first") << "" << "" << "a" << "" << -1;
    }

    void order()
    {
        QFETCH(QString, file1);
        QFETCH(QString, rename1);
        QFETCH(QString, file2);
        QFETCH(QString, rename2);
        QFETCH(int, expected);
        const SyncFileItemPtr first = itemAt(file1, rename1);
        const SyncFileItemPtr second = itemAt(file2, rename2);

        // One direction is not enough: for expected values 0 and 1 alike, first < second is false.
        // Only the reversed comparison tells equivalent items from swapped ones.
        QCOMPARE(*first < *second, expected < 0);
        QCOMPARE(*second < *first, expected > 0);
        // The pointers compare by the items, not by address.
        QCOMPARE(first < second, expected < 0);
        // The "same path" row matters most here. Its two items are separate allocations, so an
        // order by address would put one before the other, while the items themselves are
        // equivalent.
        QCOMPARE(second < first, expected > 0);
    }

    // Uses insert alone, which reports at once whether the item went in; setOfAddedItems covers
    // the mix with add.
    void setOrdersAndKeepsTheFirstOfOneDestination()
    {
        const QStringList expected = {QStringLiteral("A/a"), QStringLiteral("dir"), QStringLiteral("dir/a"), QStringLiteral("dir/a/x"),
            QStringLiteral("dir/b"), QStringLiteral("dir x"), QStringLiteral("dir-y"), QStringLiteral("z/b")};

        SyncFileItemSet set;
        // Kept in a variable because the end of the test must recognise this very item in the set.
        const SyncFileItemPtr renamed = itemAt(QStringLiteral("a"), QStringLiteral("z/b"));
        for (const SyncFileItemPtr &item : {itemAt(QStringLiteral("dir-y")), itemAt(QStringLiteral("dir/b")), renamed,
                 itemAt(QStringLiteral("dir x")), itemAt(QStringLiteral("dir/a/x")), itemAt(QStringLiteral("dir")),
                 itemAt(QStringLiteral("A/a")), itemAt(QStringLiteral("dir/a"))}) {
            QVERIFY(set.insert(item).second);
        }
        QCOMPARE(destinationsOf(set), expected);

        // A second item with a destination already present leaves the set as it was.
        const auto [position, inserted] = set.insert(itemAt(QStringLiteral("z/b")));
        QVERIFY(!inserted);
        // The rejected item has the destination "z/b" as well, so the list of destinations cannot
        // show which of the two stayed. Comparing the pointer does, and the returned position must
        // lead to the item already there.
        QCOMPARE(*position, renamed);
        QCOMPARE(destinationsOf(set), expected);
    }

    // Steps: "add <path>", "insert <path>" (a path "a>b" is a rename of a to b),
    // or "read" (the set's size, which orders what was added). The kept items
    // are named by the index of the step that brought them.
    void setOfAddedItems_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("kept");

        // Sorted, the destinations are A/a, dir, dir/a, dir/a/x, dir/b, dir x, dir-y, which were
        // brought by steps 4, 3, 6, 5, 1, 2 and 0.
        QTest::newRow("added out of order")
            << QStringList{"add dir-y", "add dir/b", "add dir x", "add dir", "add A/a", "add dir/a/x", "add dir/a"}
            << QList<int>{4, 3, 6, 5, 1, 2, 0};
        // Step 1 is a rename to "c", so the plain "c" of step 2 is a duplicate of it, just as step
        // 3 repeats the "b" of step 0. Steps 0, 1 and 4 remain.
        QTest::newRow("the first of one destination stays")
            << QStringList{"add b", "add a>c", "add c", "add b", "add c/x"} << QList<int>{0, 1, 4};
        // A "read" takes up an index as well, so "add a" is step 3. The later "b" and "c" must
        // lose against items ordered by the earlier read, not only against others added since
        // then.
        QTest::newRow("the first stays across a read")
            << QStringList{"add c", "add b", "read", "add a", "add b", "add c", "read"} << QList<int>{3, 1, 0};
        // The insert at step 2 has to see the "b" of step 0, although nothing has read the set in
        // between. Otherwise it would report success for a duplicate.
        QTest::newRow("an insert after an add finds the added item")
            << QStringList{"add b", "add a", "insert b", "insert c"} << QList<int>{1, 0, 3};
        QTest::newRow("an add after an insert is dropped")
            << QStringList{"insert b", "add b", "add a"} << QList<int>{2, 0};
    }

    // Plays the steps on one set and records every item brought, so that the kept indices can be
    // turned back into pointers. Comparing pointers and not paths proves which of several equal
    // destinations survived.
    void setOfAddedItems()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, kept);
        SyncFileItemSet set;
        QList<SyncFileItemPtr> brought;
        for (const QString &step : std::as_const(steps)) {
            // Takes everything after the first space, so "add dir x" gives the path "dir x" with
            // its own space intact. For "read" the result is empty.
            const QString path = step.section(QLatin1Char(' '), 1);
            // "a>c" splits into file "a" and target "c". Without a ">" the second section is
            // empty, which means no rename.
            const SyncFileItemPtr item = itemAt(path.section(QLatin1Char('>'), 0, 0), path.section(QLatin1Char('>'), 1));
            // Appended for every kind of step, even for "read", whose item is never put in the
            // set. This keeps positions in the list equal to step numbers.
            brought.append(item);
            if (step.startsWith(QLatin1String("add "))) {
                set.add(item);
            } else if (step.startsWith(QLatin1String("insert "))) {
                // The current item was appended just above, so its index is the size less one. An
                // insert must succeed exactly when that index is among the kept ones.
                const bool expectedIn = kept.contains(brought.size() - 1);
                const auto [position, inserted] = set.insert(item);
                QCOMPARE(inserted, expectedIn);
                // Whether or not the item went in, the position must lead to an item with this
                // destination. It is the same object only if the insert succeeded.
                QCOMPARE((*position)->destination(), item->destination());
                QCOMPARE(*position == item, expectedIn);
            } else {
                QVERIFY(set.size() > 0);
            }
        }
        QList<SyncFileItemPtr> expected;
        for (const int index : std::as_const(kept)) {
            expected.append(brought.at(index));
        }
        QCOMPARE(QList<SyncFileItemPtr>(set.begin(), set.end()), expected);
        // The cast is needed because QCOMPARE wants both sides to have the same type, and QList
        // counts with a signed one.
        QCOMPARE(set.size(), static_cast<std::size_t>(expected.size()));

        // A copy has the same items; taking from the front gives them in order and empties the set.
        const SyncFileItemSet copy = set;
        QCOMPARE(QList<SyncFileItemPtr>(copy.begin(), copy.end()), expected);
        QList<SyncFileItemPtr> taken;
        while (!set.empty()) {
            taken.append(set.takeFirst());
        }
        QCOMPARE(taken, expected);
        // On an empty set takeFirst hands back a null pointer, so a caller can test the result
        // without asking for the size first.
        QVERIFY(set.takeFirst().isNull());
    }

    // Mixes the ways of filling and emptying a set, to show that items given to add take part in
    // whatever operation comes next.
    void setRemovesByPredicateAndKeepsTheOrder()
    {
        SyncFileItemSet set{itemAt(QStringLiteral("d")), itemAt(QStringLiteral("b/x")), itemAt(QStringLiteral("a")), itemAt(QStringLiteral("b"))};
        set.add(itemAt(QStringLiteral("c")));
        // The predicate matches "b/x" and "b", hence the count of 2. The "c" added just before has
        // not been read yet, but still has to appear in its place in the list that follows.
        QCOMPARE(set.removeIf([](const SyncFileItemPtr &item) { return item->_file.startsWith(QLatin1Char('b')); }), std::size_t(2));
        QCOMPARE(destinationsOf(set), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
        // Erasing "a" returns the position of the item after it, "c", which is what a loop that
        // erases while iterating relies on.
        const auto next = set.erase(set.begin());
        QCOMPARE((*next)->_file, QStringLiteral("c"));
        // Adding after an erase must sort again: "b" belongs before the two items that are left.
        set.add(itemAt(QStringLiteral("b")));
        QCOMPARE(destinationsOf(set), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    }

    // The last three columns are the expected answers of hasErrorStatus, showInIssuesTab and
    // showInProtocolTab. The two views are not opposites: a resolved conflict is in neither, and a
    // restoration with a text is in both.
    void lists_data()
    {
        QTest::addColumn<SyncFileItem::Status>("status");
        QTest::addColumn<SyncInstruction>("instruction");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("issues");
        QTest::addColumn<bool>("protocol");

        QTest::newRow("plain success") << SyncFileItem::Success << CSYNC_INSTRUCTION_NEW << "" << false << false << true;
        QTest::newRow("resolved conflict") << SyncFileItem::Success << CSYNC_INSTRUCTION_CONFLICT << "" << false << false << false;
        QTest::newRow("conflict") << SyncFileItem::Conflict << CSYNC_INSTRUCTION_CONFLICT << "" << false << true << false;
        QTest::newRow("restoration with a text") << SyncFileItem::Restoration << CSYNC_INSTRUCTION_SYNC << "Not allowed" << true << true << true;
        QTest::newRow("soft error") << SyncFileItem::SoftError << CSYNC_INSTRUCTION_SYNC << "" << true << true << false;
        QTest::newRow("fatal error") << SyncFileItem::FatalError << CSYNC_INSTRUCTION_NEW << "" << true << true << false;
        QTest::newRow("normal error") << SyncFileItem::NormalError << CSYNC_INSTRUCTION_NEW << "" << true << true << false;
        QTest::newRow("ignored") << SyncFileItem::FileIgnored << CSYNC_INSTRUCTION_IGNORE << "" << false << false << true;
        // The text alone makes the difference from the row above: an ignored item that has a
        // reason counts as an error and moves from the protocol to the issues.
        QTest::newRow("ignored with a reason") << SyncFileItem::FileIgnored << CSYNC_INSTRUCTION_IGNORE << "Reserved name" << true << true << false;
        // Unlike the soft, normal and fatal errors above, this status without a text does not
        // count as an error and is listed in the protocol.
        QTest::newRow("detail error without text") << SyncFileItem::DetailError << CSYNC_INSTRUCTION_NEW << "" << false << false << true;
    }

    void lists()
    {
        QFETCH(SyncFileItem::Status, status);
        QFETCH(SyncInstruction, instruction);
        QFETCH(QString, errorString);
        SyncFileItem item;
        item._status = status;
        item.setInstruction(instruction);
        item._errorString = errorString;
        QTEST(item.hasErrorStatus(), "hasError");
        QTEST(item.showInIssuesTab(), "issues");
        QTEST(item.showInProtocolTab(), "protocol");
    }

    // Display names need not be unique: NormalError and DetailError both read "Error", so a name
    // cannot be mapped back to a status.
    void displayNames()
    {
        const QList<std::pair<SyncFileItem::Status, QString>> names = {{SyncFileItem::NoStatus, QStringLiteral("Undefined")},
            {SyncFileItem::FatalError, QStringLiteral("Fatal Error")}, {SyncFileItem::NormalError, QStringLiteral("Error")},
            {SyncFileItem::SoftError, QStringLiteral("Info")}, {SyncFileItem::Success, QStringLiteral("Success")},
            {SyncFileItem::Conflict, QStringLiteral("Conflict")}, {SyncFileItem::FileIgnored, QStringLiteral("File Ignored")},
            {SyncFileItem::Restoration, QStringLiteral("Restored")}, {SyncFileItem::DetailError, QStringLiteral("Error")},
            {SyncFileItem::BlacklistedError, QStringLiteral("Blacklisted")}, {SyncFileItem::Excluded, QStringLiteral("Excluded")},
            {SyncFileItem::Message, QStringLiteral("Message")}, {SyncFileItem::FilenameReserved, QStringLiteral("Filename Reserved")}};
        // Fails when a status is added to the enumeration but not to this table, which would
        // otherwise go unnoticed.
        QCOMPARE(names.size(), int(SyncFileItem::StatusCount));
        for (const auto &[status, name] : names) {
            QCOMPARE(Utility::enumToDisplayName(status), name);
        }
    }

    void debugPrint()
    {
        const SyncFileItemPtr renamed = itemAt(QStringLiteral("a"), QStringLiteral("z/b"));
        renamed->_type = ItemTypeDirectory;
        renamed->setInstruction(CSYNC_INSTRUCTION_RENAME);
        renamed->_status = SyncFileItem::Success;
        QString text;
        // The QDebug object is a temporary that writes into the string and ends with this
        // statement, so the text is complete when it is compared. A null pointer is among the
        // operands because printing one must not dereference it.
        QDebug(&text) << renamed << itemAt(QStringLiteral("c")) << SyncFileItemPtr();
        // The destination is printed only for the rename; the item "c" has none in its text. Each
        // printed item is followed by a space, including the last.
        QCOMPARE(text,
            QStringLiteral("VXS::SyncFileItem(file=\"a\", destination=\"z/b\", type=ItemTypeDirectory, instruction=CSYNC_INSTRUCTION_RENAME, "
                           "status=Success) VXS::SyncFileItem(file=\"c\", type=ItemTypeSkip, instruction=CSYNC_INSTRUCTION_NONE, "
                           "status=NoStatus) VXS::SyncFileItem(0x0) "));
    }

    // Two types are given for each row, the one set on the item and the one expected in the
    // record. They differ in the last two rows: ItemTypeVirtualFileDownload becomes ItemTypeFile,
    // and ItemTypeVirtualFileDehydration becomes ItemTypeVirtualFile. The predicates follow the
    // second column.
    void recordTypes_data()
    {
        QTest::addColumn<ItemType>("itemType");
        QTest::addColumn<ItemType>("journalType");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isVirtualFile");
        QTest::addColumn<bool>("isDirectory");

        QTest::newRow("file") << ItemTypeFile << ItemTypeFile << true << false << false;
        QTest::newRow("link") << ItemTypeSoftLink << ItemTypeSoftLink << false << false << false;
        QTest::newRow("directory") << ItemTypeDirectory << ItemTypeDirectory << false << false << true;
        QTest::newRow("skip") << ItemTypeSkip << ItemTypeSkip << false << false << false;
        QTest::newRow("virtual file") << ItemTypeVirtualFile << ItemTypeVirtualFile << false << true << false;
        // A transition in progress is stored as the state it leads from.
        QTest::newRow("virtual file being fetched") << ItemTypeVirtualFileDownload << ItemTypeFile << true << false << false;
        QTest::newRow("file being dropped") << ItemTypeVirtualFileDehydration << ItemTypeVirtualFile << false << true << false;
    }

    void recordTypes()
    {
        QFETCH(ItemType, itemType);
        QFETCH(ItemType, journalType);
        QTemporaryDir dir;
        SyncFileItem item;
        item._file = QStringLiteral("f");
        item._type = itemType;

        // The temporary directory itself serves as the local path in every row, so there is
        // something to take an inode from. The type must come from the item and not from the disk,
        // or every row would yield a directory.
        const SyncJournalFileRecord rec = item.toSyncJournalFileRecordWithInode(dir.path());
        QCOMPARE(rec._type, journalType);
        // The predicates answer for the stored type.
        QTEST(rec.isFile(), "isFile");
        QTEST(rec.isVirtualFile(), "isVirtualFile");
        QTEST(rec.isDirectory(), "isDirectory");
        // Reading the record back keeps the stored type.
        QCOMPARE(SyncFileItem::fromSyncJournalFileRecord(rec)->_type, journalType);
    }

    // Follows one item into a record and back, then into a second record. The values are chosen to
    // break narrow or text-based storage, and the item is a rename, so that the choice of path is
    // tested too.
    void recordRoundTripOnARealFile()
    {
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("neu.txt"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file stays empty; it only has to exist so that its inode can be queried. The size in
        // the record therefore has to come from the item.
        file.close();

        SyncFileItem item;
        item._file = QStringLiteral("alt/Ärger.txt");
        item._renameTarget = QStringLiteral("neu/Übung ファイル.txt");
        item._type = ItemTypeFile;
        item._inode = 7; // what discovery saw before the transfer replaced the file
        // One day and one second before the start of 1970, so the time has to be kept as a signed
        // value.
        item._modtime = -86401;
        item._etag = QStringLiteral("étag-1").toUtf8();
        // The length is given because the last two bytes, 0x01 and 0xFF, are not printable text.
        // The id must travel as raw bytes; 0xFF cannot occur in valid UTF-8.
        item._fileId = QByteArray("00000042oc\x01\xff", 12);
        // Larger than 4294967295, the highest unsigned 32-bit value, so a narrower size anywhere
        // on the way would show.
        item._size = Q_INT64_C(5000000000);
        item._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNV"));
        item._ignoredChildrenRemote = true;
        item._checksumHeader = "SHA1:a9993e364706816aba3e25717850c26c9cd0d89d";
        item._direction = SyncFileItem::Down;
        item._status = SyncFileItem::Success;
        item.setInstruction(CSYNC_INSTRUCTION_RENAME);

        // The capture must exist before the conversion, whose debug message is checked below.
        Test::LogCapture log;
        const SyncJournalFileRecord rec = item.toSyncJournalFileRecordWithInode(local);
        QVERIFY(rec.isValid());
        // The record describes where the file is after the rename, so it takes the target as UTF-8
        // and drops the old path.
        QCOMPARE(rec._path, item._renameTarget.value().toUtf8());
        QCOMPARE(rec._inode, systemInode(local));
        QVERIFY(rec._inode != 7);
        QVERIFY2(log.contains(QtDebugMsg, QStringLiteral("Retrieved inode")), qPrintable(log.dump()));
        QCOMPARE(rec._modtime, item._modtime);
        QCOMPARE(rec._etag, item._etag);
        QCOMPARE(rec._fileId, item._fileId);
        QCOMPARE(rec._fileSize, item._size);
        QCOMPARE(rec._remotePerm, item._remotePerm);
        QVERIFY(rec._serverHasIgnoredFiles);
        QCOMPARE(rec._checksumHeader, item._checksumHeader);
        QVERIFY(!rec._hasDirtyPlaceholder);

        const SyncFileItemPtr back = SyncFileItem::fromSyncJournalFileRecord(rec);
        // A record has one path, so the rename is over once it is read back: the former target is
        // now the file and no target is left.
        QCOMPARE(back->_file, item._renameTarget);
        QVERIFY(back->_renameTarget.isEmpty());
        QCOMPARE(back->_inode, rec._inode);
        QCOMPARE(back->_modtime, item._modtime);
        QCOMPARE(back->_type, ItemTypeFile);
        QCOMPARE(back->_etag, item._etag);
        QCOMPARE(back->_fileId, item._fileId);
        QCOMPARE(back->_size, item._size);
        QCOMPARE(back->_remotePerm, item._remotePerm);
        QVERIFY(back->_ignoredChildrenRemote);
        QCOMPARE(back->_checksumHeader, item._checksumHeader);
        // What propagation decides is not part of the journal.
        QCOMPARE(back->_direction, SyncFileItem::None);
        QCOMPARE(back->_status, SyncFileItem::NoStatus);
        QCOMPARE(back->instruction(), CSYNC_INSTRUCTION_NONE);
        // One is the default count of affected items, not zero.
        QCOMPARE(back->_affectedItems, 1u);

        // An upload of the item resumes only while size, time and content are the same.
        const SyncJournalDb::UploadInfo upload = item.toUploadInfo();
        QVERIFY(upload._valid);
        QCOMPARE(upload._size, item._size);
        QCOMPARE(upload._modtime, item._modtime);
        QCOMPARE(upload._contentChecksum, item._checksumHeader);
        // Chunk, transfer id, error count and URL start out empty: the item supplies only what
        // identifies the content, not the progress of an earlier upload.
        QCOMPARE(upload._chunk, 0);
        QCOMPARE(upload._transferid, 0u);
        QCOMPARE(upload._errorCount, 0);
        QVERIFY(upload._url.isEmpty());

        // And once more to the journal: the same row.
        QCOMPARE(back->toSyncJournalFileRecordWithInode(local), rec);
    }

    // The item keeps these three values in forms of its own; whatever form a
    // value takes, the journal gets and gives back the server's exact bytes.
    void journalKeepsTheExactBytesOfEveryStoredForm_data()
    {
        QTest::addColumn<QByteArray>("checksumHeader");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("fileId");

        // The digest is lower-case hexadecimal and the other two values are short ASCII, the
        // plainest case of the four rows.
        QTest::newRow("short values") << QByteArray("SHA1:a9993e364706816aba3e25717850c26c9cd0d89d") << QByteArray("5f3a1b2c3d4e5")
                                      << QByteArray("00000042ocabcdefgh");
        // The file id is 74 bytes long, 14 of prefix and 60 times "f", and the digest has 64
        // hexadecimal digits instead of 40.
        QTest::newRow("long values") << QByteArray("SHA256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
                                     << QByteArray("d41d8cd98f00b204e9800998ecf8427e") << QByteArray("storage$space!" + QByteArray(60, 'f'));
        // An upper-case digest has to come back in upper case, and the quotes belong to the etag.
        // The explicit length of 5 keeps the zero byte inside the file id; without it the array
        // would end after two bytes.
        QTest::newRow("texts kept as given") << QByteArray("SHA1:A9993E364706816ABA3E25717850C26C9CD0D89D") << QByteArray("W/\"x\"")
                                             << QByteArray("\x01\xff\x00id", 5);
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray();
    }

    // Goes through a real journal database, unlike recordRoundTripOnARealFile, so the bytes also
    // have to survive being written and read as columns.
    void journalKeepsTheExactBytesOfEveryStoredForm()
    {
        QFETCH(QByteArray, checksumHeader);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, fileId);

        // Declared before the journal and thus destroyed after it, so the database object is gone
        // before its directory is removed.
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.txt"));
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SyncJournalDb journal(dir.filePath(QStringLiteral(".journal.db")));

        SyncFileItem item;
        item._file = QStringLiteral("f.txt");
        item._type = ItemTypeFile;
        item._modtime = 1700000000;
        item._remotePerm = RemotePermissions::fromServerString(QStringLiteral("WDNV"));
        item._checksumHeader = checksumHeader;
        item._etag = etag;
        item._fileId = fileId;
        QVERIFY(journal.setFileRecord(item.toSyncJournalFileRecordWithInode(local)));

        SyncJournalFileRecord stored;
        QVERIFY(journal.getFileRecord(QStringLiteral("f.txt"), &stored));
        // The record is checked before it becomes an item again, so a failure shows whether the
        // way into the journal or the way out lost the bytes.
        QCOMPARE(stored._checksumHeader, checksumHeader);
        QCOMPARE(stored._etag, etag);
        QCOMPARE(stored._fileId, fileId);

        const SyncFileItemPtr back = SyncFileItem::fromSyncJournalFileRecord(stored);
        QCOMPARE(back->_checksumHeader.toByteArray(), checksumHeader);
        QCOMPARE(back->_etag.toByteArray(), etag);
        QCOMPARE(back->_fileId.toByteArray(), fileId);
        // A second conversion from the restored item must give an equal record, so repeated syncs
        // do not alter a row.
        QCOMPARE(back->toSyncJournalFileRecordWithInode(local), stored);
    }

    // The file is never created, so the inode query has to fail. The conversion still returns a
    // record and falls back on the inode the item already had.
    void recordOfAVanishedFileKeepsTheItemsInode()
    {
        QTemporaryDir dir;
        SyncFileItem item;
        item._file = QStringLiteral("gone.txt");
        item._inode = 4711;
        Test::LogCapture log;
        const QString local = dir.filePath(item._file);
        const SyncJournalFileRecord rec = item.toSyncJournalFileRecordWithInode(local);
        QCOMPARE(rec._inode, quint64(4711));
        QVERIFY2(log.contains(QtWarningMsg, QStringLiteral("Failed to query the 'inode' for file")), qPrintable(log.dump()));
        // The warning must also name the full local path, not just the relative one, so that the
        // log tells which file was meant.
        QVERIFY2(log.contains(QtWarningMsg, local), qPrintable(log.dump()));
    }

    // A default record is the "nothing found" value: invalid, of type ItemTypeSkip and with null
    // permissions.
    void recordEqualityAndDefaults()
    {
        const SyncJournalFileRecord empty;
        QVERIFY(!empty.isValid());
        QCOMPARE(empty._type, ItemTypeSkip);
        QVERIFY(empty._remotePerm.isNull());

        SyncJournalFileRecord a;
        a._path = "a";
        a._checksumHeader = "MD5:00";
        SyncJournalFileRecord b = a;
        b._hasDirtyPlaceholder = true;
        // The dirty flag is bookkeeping, not part of what the row says about the item.
        QCOMPARE(a, b);
        // The counterpart to the comparison above: a differing checksum has to make records
        // unequal, which shows that equality looks beyond the path.
        b._checksumHeader = "MD5:01";
        QVERIFY(a != b);
    }

    // The direction, status, flags and instruction share a few bytes: each
    // keeps its own value whatever the others hold.
    void smallMembersKeepTheirValues()
    {
        // The instructions come from the meta-object, so one added to the enumeration later is
        // tested without a change here.
        const QMetaEnum instructions = QMetaEnum::fromType<SyncInstruction>();
        for (const SyncFileItem::Direction direction : {SyncFileItem::None, SyncFileItem::Up, SyncFileItem::Down}) {
            for (int flags = 0; flags < 32; ++flags) {
                // The 32 values of the counter cover every combination of five flags, one bit
                // each. With flags at 5, bits 0 and 2 are set, so _ignoredChildrenRemote and
                // _isRestoration are true and the other three false.
                const bool flag[5] = {bool(flags & 1), bool(flags & 2), bool(flags & 4), bool(flags & 8), bool(flags & 16)};
                for (int i = 0; i < instructions.keyCount(); ++i) {
                    const auto instruction = static_cast<SyncInstruction>(instructions.value(i));
                    SyncFileItem item;
                    item._type = ItemTypeVirtualFileDehydration;
                    item._direction = direction;
                    item._ignoredChildrenRemote = flag[0];
                    item._hasBlacklistEntry = flag[1];
                    item._isRestoration = flag[2];
                    item._isSelectiveSync = flag[3];
                    item._directoryStepDone = flag[4];
                    item._status = SyncFileItem::FilenameReserved;
                    // 599 does not fit in 8 bits, so a code cut to one byte would read back as 87.
                    item._httpErrorCode = 599;
                    item.setInstruction(instruction);
                    // Sets all 32 bits, and does so last: a write that spilled over would damage
                    // values already stored next to it.
                    item._affectedItems = 0xFFFFFFFF;
                    // All checks read the copy, so they cover both the setting of the members and
                    // their copying.
                    const SyncFileItem copy = item;
                    QCOMPARE(copy._type, ItemTypeVirtualFileDehydration);
                    QCOMPARE(copy._direction, direction);
                    QCOMPARE(copy._ignoredChildrenRemote, flag[0]);
                    QCOMPARE(copy._hasBlacklistEntry, flag[1]);
                    QCOMPARE(copy._isRestoration, flag[2]);
                    QCOMPARE(copy._isSelectiveSync, flag[3]);
                    QCOMPARE(copy._directoryStepDone, flag[4]);
                    QCOMPARE(copy._status, SyncFileItem::FilenameReserved);
                    QCOMPARE(copy._httpErrorCode, quint16(599));
                    QCOMPARE(copy.instruction(), instruction);
                    QCOMPARE(copy._affectedItems, 0xFFFFFFFFu);
                }
            }
        }
    }

    // The fields most items leave empty live apart from the item; a copy must
    // still own its values, and emptying one must read back as empty.
    void copiesOwnTheirSeldomSetFields()
    {
        SyncFileItem original;
        original._file = QStringLiteral("a");
        original._renameTarget = QStringLiteral("b");
        original._errorString = QStringLiteral("refused");
        original.setReplyStamp(QByteArrayLiteral("Tue, 15 Dec 2026 18:00:00 GMT"), QByteArrayLiteral("req-1"));
        original.setDirectDownload(QStringLiteral("https://127.0.0.1/d"), QStringLiteral("c=1"));

        SyncFileItem copy = original;
        copy._renameTarget = QStringLiteral("c");
        copy._errorString += QStringLiteral(", again");
        // Passes the copy's own time stamp back in with an empty request id, so only the id is
        // cleared. The stamp must survive being read and set in one statement.
        copy.setReplyStamp(copy.responseTimeStamp(), QByteArray());
        // Removes the URL alone; the cookies set in the same call to setDirectDownload stay and
        // are checked further down.
        copy.clearDirectDownloadUrl();
        QCOMPARE(original.destination(), QStringLiteral("b"));
        QCOMPARE(copy.destination(), QStringLiteral("c"));
        QCOMPARE(original._errorString.value(), QStringLiteral("refused"));
        QCOMPARE(copy._errorString.value(), QStringLiteral("refused, again"));
        QCOMPARE(original.requestId(), QByteArrayLiteral("req-1"));
        QVERIFY(copy.requestId().isEmpty());
        QCOMPARE(original.directDownloadUrl(), QStringLiteral("https://127.0.0.1/d"));
        QVERIFY(copy.directDownloadUrl().isEmpty());
        QCOMPARE(copy.responseTimeStamp(), original.responseTimeStamp());
        QCOMPARE(copy.directDownloadCookies(), QStringLiteral("c=1"));
        // Emptying every part of a side block gives it back: the stamp and the
        // direct download share one, and the cookies are still set.
        copy.setReplyStamp(QByteArray(), QByteArray());
        // The stamp is gone, but the cookies still need the block. Releasing it now would lose
        // them.
        QVERIFY(!copy._serverNotes.isEmpty());
        QCOMPARE(copy.directDownloadCookies(), QStringLiteral("c=1"));
        copy.setDirectDownload(QString(), QString());
        QVERIFY(copy._serverNotes.isEmpty());
        QCOMPARE(original.responseTimeStamp(), QByteArrayLiteral("Tue, 15 Dec 2026 18:00:00 GMT"));
        // The copy never got an error status; its error string alone makes it count as an error.
        QVERIFY(copy.hasErrorStatus());

        // Assignment is tested apart from construction, because here the target already owns side
        // fields that have to be replaced.
        original = copy;
        QCOMPARE(original._renameTarget.value(), QStringLiteral("c"));
        // The assigned item must not share the text with its source: clearing one leaves the other
        // at "refused, again". With no text and no error status, the copy no longer counts as an
        // error.
        copy._errorString.clear();
        QCOMPARE(original._errorString.value(), QStringLiteral("refused, again"));
        QVERIFY(!copy.hasErrorStatus());
    }
};

// The class is defined in a source file, so its meta-object code has to be included here, after
// the definition it depends on.
VX_TEST_MAIN(TestSyncFileItem)
#include "testsyncfileitem.moc"
