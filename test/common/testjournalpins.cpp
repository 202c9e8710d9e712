// The journal's side tables: pin states of paths with their inheritance, the
// selective-sync lists, the server's data fingerprint, and the kinds of file
// records below a path. Every case runs on a real journal file.

#include "common/syncjournaldb.h"

#include "journalrows.h"
#include "support/rawjournaldb.h"
#include "support/testmain.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace VXS;
using namespace VXS::Test;

namespace {

using Hydration = QPair<bool, bool>; // hasHydrated, hasDehydrated

// Each test builds its own fixture, so no rows carry over from one test or data row to the next.
// The database path lies inside the temporary directory, which ties the two members together.
class JournalFixture
{
public:
    JournalFixture()
        : db(dir.filePath(QStringLiteral(".sync_journal.db")))
    {
    }

    // The Test:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    void setPins(const PinRows &rows) { Test::setPins(db, rows); }
    QStringList pinRows() { return Test::pinRows(db); }
    void addRecords(const TypeRows &rows) { Test::addRecords(db, rows); }

    /** The rows in the file as another program sees them, columns joined by "|". */
    QStringList storedRows(const QByteArray &sql)
    {
        // The journal lets go of the file before the raw reader opens it, so the rows come from
        // the file and not from anything the journal still holds in memory.
        db.close();
        const QStringList rows = RawDb(db.databaseFilePath()).rows(sql);
        // A closed journal stays closed until this call. Nothing is opened here; the next use of
        // the journal opens it, so a test can go on using db after reading the raw rows.
        db.allowReopen();
        return rows;
    }

    /** Closes the journal and opens it again, so only what reached the file remains. */
    void reopen()
    {
        db.close();
        db.allowReopen();
    }

    // Must stay declared before db. Members are constructed in this order, and db's initializer
    // asks dir for its path; they are destroyed in reverse, so the journal is gone before the
    // directory is removed.
    QTemporaryDir dir;
    SyncJournalDb db;
};

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills the
// table for the slot without that ending, which then runs once per row.
class TestJournalPins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the stored pins, the path asked about and three answers: raw is the path's
    // own row, effective falls back to the nearest ancestor that sets a state, and recursive is
    // the effective state, or Inherited when something below differs from it.
    void pinStateOfPath_data()
    {
        QTest::addColumn<PinRows>("rows");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<PinState>("raw");
        QTest::addColumn<PinState>("effective");
        QTest::addColumn<PinState>("recursive");

        const PinRows none;
        QTest::newRow("nothing stored") << none << QByteArray("a/b") << PinState::Inherited << PinState::Unspecified << PinState::Unspecified;
        // The root is the empty path. With no row to fall back on, the effective state ends at
        // Unspecified, while raw still says Inherited.
        QTest::newRow("nothing stored, root") << none << QByteArray() << PinState::Inherited << PinState::Unspecified << PinState::Unspecified;

        const PinRows rootAndA = {{"", PinState::AlwaysLocal}, {"a", PinState::OnlineOnly}};
        QTest::newRow("own state") << rootAndA << QByteArray("a") << PinState::OnlineOnly << PinState::OnlineOnly << PinState::OnlineOnly;
        // Neither a/b/c nor a/b has a row, so the lookup climbs to a and takes OnlineOnly from
        // there; the root's AlwaysLocal is farther away and loses.
        QTest::newRow("deep below a") << rootAndA << QByteArray("a/b/c") << PinState::Inherited << PinState::OnlineOnly << PinState::OnlineOnly;
        QTest::newRow("ab is no child of a") << rootAndA << QByteArray("ab") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        // In ASCII, '-' and '.' come just before '/' and '0' just after it. Names built with them
        // sort right beside the children of a, so a path range with a wrong bound would take them
        // in.
        QTest::newRow("a-b is no child of a") << rootAndA << QByteArray("a-b") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        QTest::newRow("a0 is no child of a") << rootAndA << QByteArray("a0/x") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        QTest::newRow("a.b is no child of a") << rootAndA << QByteArray("a.b") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        QTest::newRow("other top level") << rootAndA << QByteArray("b") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        // The root's own state is AlwaysLocal but a below it is OnlineOnly, so no single state
        // holds for the tree and the recursive answer is Inherited.
        QTest::newRow("root with a mixed subtree") << rootAndA << QByteArray("") << PinState::AlwaysLocal << PinState::AlwaysLocal << PinState::Inherited;
        QTest::newRow("case matters") << rootAndA << QByteArray("A/b") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;

        const PinRows inheritedRow = {{"", PinState::AlwaysLocal}, {"a", PinState::Inherited}};
        QTest::newRow("an Inherited row sets nothing") << inheritedRow << QByteArray("a/x") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
        // Raw gives Inherited both for a stored Inherited row and for no row at all, so a caller
        // cannot tell the two apart by it.
        QTest::newRow("Inherited row, raw") << inheritedRow << QByteArray("a") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;

        const PinRows mixed = {{"a", PinState::OnlineOnly}, {"a/b/c", PinState::AlwaysLocal}};
        QTest::newRow("mixed below a") << mixed << QByteArray("a") << PinState::OnlineOnly << PinState::OnlineOnly << PinState::Inherited;
        // a/b has no row and takes OnlineOnly from a, yet a/b/c below it is AlwaysLocal. The
        // comparison is therefore made against the inherited state, not just against a stored one.
        QTest::newRow("mixed below a/b") << mixed << QByteArray("a/b") << PinState::Inherited << PinState::OnlineOnly << PinState::Inherited;
        QTest::newRow("the differing leaf itself") << mixed << QByteArray("a/b/c") << PinState::AlwaysLocal << PinState::AlwaysLocal << PinState::AlwaysLocal;
        QTest::newRow("without a root row") << mixed << QByteArray("x") << PinState::Inherited << PinState::Unspecified << PinState::Unspecified;
        // Unspecified as the effective state of the root also counts in the comparison: the
        // OnlineOnly of a differs from it, which makes the recursive answer Inherited.
        QTest::newRow("root without a row, children set") << mixed << QByteArray() << PinState::Inherited << PinState::Unspecified << PinState::Inherited;

        const PinRows same = {{"a", PinState::OnlineOnly}, {"a/b/c", PinState::OnlineOnly}};
        // A row below does not make a subtree mixed by itself; only a state different from the
        // effective one does.
        QTest::newRow("same state below") << same << QByteArray("a") << PinState::OnlineOnly << PinState::OnlineOnly << PinState::OnlineOnly;

        const PinRows siblings = {{"a", PinState::OnlineOnly}, {"a0", PinState::AlwaysLocal}, {"a.b", PinState::AlwaysLocal}, {"ab/c", PinState::AlwaysLocal}};
        QTest::newRow("siblings do not mix a") << siblings << QByteArray("a") << PinState::OnlineOnly << PinState::OnlineOnly << PinState::OnlineOnly;

        const PinRows unspecifiedBelow = {{"", PinState::AlwaysLocal}, {"a/b", PinState::Unspecified}};
        // A stored Unspecified is a state of its own, unlike Inherited. Here a inherits
        // AlwaysLocal, a/b says Unspecified, and the subtree counts as mixed.
        QTest::newRow("Unspecified below differs") << unspecifiedBelow << QByteArray("a") << PinState::Inherited << PinState::AlwaysLocal << PinState::Inherited;

        // Paths must reach the database as plain data. The quote and semicolon must not end a
        // statement, and the bytes outside ASCII must match unchanged when the lookup climbs to
        // the ancestor.
        const PinRows hostile = {{"it's; DROP TABLE flags;--", PinState::OnlineOnly}, {"\xc3\xbc", PinState::AlwaysLocal}};
        QTest::newRow("quote in a name") << hostile << QByteArray("it's; DROP TABLE flags;--/x") << PinState::Inherited << PinState::OnlineOnly << PinState::OnlineOnly;
        QTest::newRow("non-ASCII name") << hostile << QByteArray("\xc3\xbc/x/y") << PinState::Inherited << PinState::AlwaysLocal << PinState::AlwaysLocal;
    }

    void pinStateOfPath()
    {
        QFETCH(PinRows, rows);
        QFETCH(QByteArray, path);
        JournalFixture journal;
        journal.setPins(rows);
        auto pins = journal.db.internalPinStates();

        const auto raw = pins.rawForPath(path);
        const auto effective = pins.effectiveForPath(path);
        const auto recursive = pins.effectiveForPathRecursive(path);
        // All three answers can be empty when the lookup fails. QVERIFY leaves the function in
        // that case, so the dereferences below are reached only with values.
        QVERIFY(raw && effective && recursive);
        QTEST(*raw, "raw");
        QTEST(*effective, "effective");
        QTEST(*recursive, "recursive");
    }

    void setForPathReplacesAndKeepsInherited()
    {
        JournalFixture journal;
        auto pins = journal.db.internalPinStates();
        pins.setForPath("a", PinState::AlwaysLocal);
        pins.setForPath("a", PinState::OnlineOnly);
        // Setting Inherited stores a row and does not delete one, which the expected list shows as
        // b=Inherited.
        pins.setForPath("b", PinState::Inherited);
        QCOMPARE(journal.pinRows(), QStringList({QStringLiteral("a=OnlineOnly"), QStringLiteral("b=Inherited")}));

        journal.reopen();
        QCOMPARE(journal.pinRows(), QStringList({QStringLiteral("a=OnlineOnly"), QStringLiteral("b=Inherited")}));
    }

    void wipeForPathAndBelow_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QStringList>("remaining");

        // Three of the nine rows go: a, a/b and a/b/c. The expected lists follow the order of the
        // joined text, where '/' and '0' sort before '=', so a/b/c= comes before a/b= and a0=
        // before a=.
        QTest::newRow("a and below") << QByteArray("a")
                                     << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("a-b=OnlineOnly"), QStringLiteral("a.b=OnlineOnly"),
                                            QStringLiteral("a0=OnlineOnly"), QStringLiteral("ab=OnlineOnly"), QStringLiteral("b=Unspecified")};
        QTest::newRow("a/b and below") << QByteArray("a/b")
                                       << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("a-b=OnlineOnly"), QStringLiteral("a.b=OnlineOnly"),
                                              QStringLiteral("a0=OnlineOnly"), QStringLiteral("a=OnlineOnly"), QStringLiteral("ab=OnlineOnly"),
                                              QStringLiteral("b=Unspecified")};
        QTest::newRow("a path without rows") << QByteArray("zzz")
                                             << QStringList{QStringLiteral("=AlwaysLocal"), QStringLiteral("a-b=OnlineOnly"),
                                                    QStringLiteral("a.b=OnlineOnly"), QStringLiteral("a/b/c=AlwaysLocal"), QStringLiteral("a/b=AlwaysLocal"),
                                                    QStringLiteral("a0=OnlineOnly"), QStringLiteral("a=OnlineOnly"), QStringLiteral("ab=OnlineOnly"),
                                                    QStringLiteral("b=Unspecified")};
        // The empty path takes the root's own row as well, so nothing at all is left.
        QTest::newRow("root: everything") << QByteArray() << QStringList();
    }

    void wipeForPathAndBelow()
    {
        QFETCH(QByteArray, path);
        JournalFixture journal;
        journal.setPins({{"", PinState::AlwaysLocal}, {"a", PinState::OnlineOnly}, {"a/b", PinState::AlwaysLocal}, {"a/b/c", PinState::AlwaysLocal},
            {"ab", PinState::OnlineOnly}, {"a-b", PinState::OnlineOnly}, {"a0", PinState::OnlineOnly}, {"a.b", PinState::OnlineOnly},
            {"b", PinState::Unspecified}});

        journal.db.internalPinStates().wipeForPathAndBelow(path);
        QTEST(journal.pinRows(), "remaining");
    }

    void staleFlagsGoRootStays()
    {
        JournalFixture journal;
        journal.addRecords({{"a", ItemTypeDirectory}, {"a/f", ItemTypeFile}});
        // Only a and a/f have file records, so gone and a/gone are the stale pins. The root has no
        // record either, but its pin holds the default for the whole tree and has to survive.
        journal.setPins({{"", PinState::OnlineOnly}, {"a", PinState::AlwaysLocal}, {"a/f", PinState::OnlineOnly}, {"gone", PinState::AlwaysLocal},
            {"a/gone", PinState::OnlineOnly}});

        journal.db.deleteStaleFlagsEntries();
        QCOMPARE(journal.pinRows(), QStringList({QStringLiteral("=OnlineOnly"), QStringLiteral("a/f=OnlineOnly"), QStringLiteral("a=AlwaysLocal")}));
    }

    void selectiveSyncListsRoundTrip()
    {
        JournalFixture journal;
        // Names with and without a trailing slash are mixed on purpose: they are stored as given,
        // and the slash is added only on reading.
        journal.db.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("x"), QStringLiteral("y/"), QStringLiteral("it's/")});
        journal.db.setSelectiveSyncList(SyncJournalDb::SelectiveSyncWhiteList, {QStringLiteral("w/v")});
        // Committed by the call itself; each type under its number, paths as given.
        QCOMPARE(journal.storedRows("SELECT type, path FROM selectivesync ORDER BY type, path"),
            QStringList({QStringLiteral("1|it's/"), QStringLiteral("1|x"), QStringLiteral("1|y/"), QStringLiteral("2|w/v")}));

        const auto read = [&journal](SyncJournalDb::SelectiveSyncListType type) {
            bool ok = false;
            const auto list = journal.db.getSelectiveSyncList(type, ok);
            // A failed read turns into a marker entry, so it cannot pass for an empty list in the
            // comparisons below.
            return ok ? list : QSet<QString>{QStringLiteral("<failed>")};
        };
        // x comes back as x/, while y/ keeps its single slash.
        QCOMPARE(read(SyncJournalDb::SelectiveSyncBlackList), QSet<QString>({QStringLiteral("x/"), QStringLiteral("y/"), QStringLiteral("it's/")}));
        QCOMPARE(read(SyncJournalDb::SelectiveSyncWhiteList), QSet<QString>({QStringLiteral("w/v/")}));
        // A list that was never written is a successful read with no entries, not an error.
        QCOMPARE(read(SyncJournalDb::SelectiveSyncUndecidedList), QSet<QString>());

        // Replacing one list leaves the others alone.
        journal.db.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("z")});
        QCOMPARE(read(SyncJournalDb::SelectiveSyncBlackList), QSet<QString>({QStringLiteral("z/")}));
        // An empty set clears the list. The reopen that follows shows that the removal reached the
        // file and that the other list was left alone.
        journal.db.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {});
        journal.reopen();
        QCOMPARE(read(SyncJournalDb::SelectiveSyncBlackList), QSet<QString>());
        QCOMPARE(read(SyncJournalDb::SelectiveSyncWhiteList), QSet<QString>({QStringLiteral("w/v/")}));
    }

    void dataFingerprint()
    {
        JournalFixture journal;
        QCOMPARE(journal.db.dataFingerprint(), QByteArray());
        journal.db.setDataFingerprint("first");
        journal.db.setDataFingerprint("second");
        QCOMPARE(journal.db.dataFingerprint(), QByteArray("second"));

        journal.reopen();
        QCOMPARE(journal.db.dataFingerprint(), QByteArray("second"));

        // Storing the value the journal holds writes nothing: every run stores it.
        const auto writeAheadLog = [&] {
            // SQLite keeps its write-ahead log beside the database under the same name with -wal
            // added. Comparing its bytes reveals a write that leaves the stored value the same.
            QFile log(journal.db.databaseFilePath() + QStringLiteral("-wal"));
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        // Ends any pending work before the log is copied, so that a difference found later can
        // come only from the repeated store.
        journal.db.commit(QStringLiteral("before"));
        const QByteArray logBefore = writeAheadLog();
        journal.db.setDataFingerprint("second");
        // Without this commit a write could still be pending and not yet show in the log.
        journal.db.commit(QStringLiteral("same fingerprint"));
        QCOMPARE(writeAheadLog(), logBefore);

        journal.db.setDataFingerprint(QByteArray());
        QCOMPARE(journal.db.dataFingerprint(), QByteArray());
    }

    void hydratedOrDehydrated_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Hydration>("expected");

        QTest::newRow("file and placeholder") << QByteArray("both") << Hydration(true, true);
        // dirs0 holds a placeholder and dirs.b is a file. Either would turn one of the flags true
        // if names that merely start with dirs were counted.
        QTest::newRow("directories only, beside dirs0 and dirs.b") << QByteArray("dirs") << Hydration(false, false);
        QTest::newRow("no records") << QByteArray("nothing") << Hydration(false, false);
        // What counts is the present state, not the requested one: an item waiting for download is
        // still dehydrated, and one waiting for dehydration is still hydrated.
        QTest::newRow("placeholder being fetched") << QByteArray("fetching") << Hydration(false, true);
        QTest::newRow("file being dehydrated") << QByteArray("dropping") << Hydration(true, false);
        // The path's own record is counted along with those below it.
        QTest::newRow("the record itself") << QByteArray("both/v") << Hydration(false, true);
        QTest::newRow("links and skipped items") << QByteArray("other") << Hydration(false, false);
        QTest::newRow("root") << QByteArray() << Hydration(true, true);
    }

    void hydratedOrDehydrated()
    {
        QFETCH(QByteArray, path);
        QFETCH(Hydration, expected);
        JournalFixture journal;
        // fetching, dropping and other have no directory record of their own, so the answer has to
        // come from the paths of the records below them.
        journal.addRecords({{"both", ItemTypeDirectory}, {"both/f", ItemTypeFile}, {"both/v", ItemTypeVirtualFile}, {"dirs", ItemTypeDirectory},
            {"dirs/sub", ItemTypeDirectory}, {"dirs0", ItemTypeVirtualFile}, {"dirs.b", ItemTypeFile}, {"fetching/d", ItemTypeVirtualFileDownload},
            {"dropping/d", ItemTypeVirtualFileDehydration}, {"other/l", ItemTypeSoftLink}, {"other/s", ItemTypeSkip}});

        const auto result = journal.db.hasHydratedOrDehydratedFiles(path);
        QVERIFY(result);
        QCOMPARE(Hydration(result->hasHydrated, result->hasDehydrated), expected);
    }

    void closedJournalAnswersNothing()
    {
        JournalFixture journal;
        journal.setPins({{"a", PinState::OnlineOnly}});
        journal.db.setDataFingerprint("kept");
        // There is no allowReopen here, so the calls that follow meet a journal that stays closed
        // instead of opening it again.
        journal.db.close();

        auto pins = journal.db.internalPinStates();
        QVERIFY(!pins.rawForPath("a"));
        QVERIFY(!pins.effectiveForPath("a"));
        QVERIFY(!pins.effectiveForPathRecursive("a"));
        QVERIFY(!pins.rawList());
        QVERIFY(!journal.db.hasHydratedOrDehydratedFiles("a"));
        // The fingerprint has no way to report failure: a closed journal and an unset value both
        // read as empty.
        QCOMPARE(journal.db.dataFingerprint(), QByteArray());
        // Starts as true so that the check below proves the call itself cleared it.
        bool ok = true;
        QCOMPARE(journal.db.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), QSet<QString>());
        QVERIFY(!ok);

        // Writers do nothing while closed.
        pins.setForPath("b", PinState::AlwaysLocal);
        pins.wipeForPathAndBelow("a");
        journal.db.setDataFingerprint("lost");
        journal.db.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, {QStringLiteral("lost")});
        journal.db.allowReopen();
        // The old pin is still there and b is absent, so the writes made while closed were
        // dropped, not queued for the next opening.
        QCOMPARE(journal.pinRows(), QStringList({QStringLiteral("a=OnlineOnly")}));
        QCOMPARE(journal.db.dataFingerprint(), QByteArray("kept"));
        QCOMPARE(journal.db.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, ok), QSet<QString>());
        // The list is empty as before, but this time the read succeeded; only the flag tells the
        // two cases apart.
        QVERIFY(ok);
    }

};

VX_TEST_MAIN(TestJournalPins)
#include "testjournalpins.moc"
