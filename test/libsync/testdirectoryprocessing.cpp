// Whole discovery runs: directory jobs against the loopback server, a real
// local tree and a real journal.

#include "libsync/discoveryharness.h"

#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/testmain.h"

#include <QtTest/QSignalSpy>

#include <sys/stat.h>

using namespace VXS;
using VXS::Test::HttpResponse;

using namespace VXS::Test;


// Local folders that cannot be read are skipped with the reader's text while
// their server listings are still on the way; under a limit of one listing the
// run must still reach its end, with every listing slot given back.
VX_CHILD_SCENARIO(unreadableLocalFolders)
{
    // This scenario runs in a child process started by
    // unreadableLocalFoldersAreSkippedAndTheRunEnds, which compares its standard output line by
    // line, so the wording and order of the printed lines are part of the test.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    DiscoveryHarness h(1);
    // The 200 ms delay keeps a server listing unanswered while the failed local read is already
    // being handled, which is the overlap this scenario is about.
    h.server.setReplyDelay(200);
    const QStringList names{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
    for (const QString &name : names) {
        // The file has to be written before the folder is set to mode 0000, because nothing can be
        // created in it afterwards.
        h.both(name + QStringLiteral("/inside.txt"));
        ::chmod(QFile::encodeName(h.local + name).constData(), 0000);
    }
    // The result is kept in a variable instead of being acted on here, so that the modes below are
    // restored even when the run does not reach its end.
    const bool ended = h.run();
    // With mode 0000 left in place, the unprivileged child could not empty these folders when the
    // temporary tree is cleaned up.
    for (const QString &name : names) {
        ::chmod(QFile::encodeName(h.local + name).constData(), 0755);
    }
    // The counter of active jobs is printed after the run: a listing slot that was not given back
    // would show up as a number other than 0.
    out << "ended " << ended << " finished " << h.finished << " fatal " << h.fatal.size() << " active " << h.phase->_currentlyActiveJobs << "\n";
    for (const QString &name : names) {
        const auto item = h.item(name);
        // A missing item prints "none" instead of being dereferenced, so the parent sees a
        // readable mismatch rather than a crashed child.
        out << name << " " << (item ? instructionName(item->instruction()) : "none") << " " << (item ? item->_errorString.value() : QString()) << "\n";
    }
    return 0;
}

// Each test builds its own DiscoveryHarness, prepares server tree, local tree and journal, and
// then starts the run; the state must be complete before h.run(), since the checks read what that
// one run left in h.items and h.fatal.
class TestDirectoryProcessing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walksDepthFirstInNameOrder()
    {
        // With a limit of one listing, the order of requests at the server is the order in which
        // the discovery visits the folders, so it can be compared exactly.
        DiscoveryHarness h(1);
        // "a" and "A" are two different folders here, so this tree needs a file system that
        // distinguishes case.
        for (const QString &path : {QStringLiteral("a/x.txt"), QStringLiteral("A/x.txt"), QStringLiteral("A/B/y.txt"), QStringLiteral("b.txt")}) {
            VX_WRITE_FILE(h.remote + QLatin1Char('/') + path, "abc");
        }
        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());
        // One listing at a time: a folder's subfolders are listed before its later siblings.
        QStringList listed;
        // Cutting off the DAV prefix leaves the path relative to the sync root, which turns the
        // request for the root itself into an empty string.
        for (const auto &request : h.server.requests()) {
            listed.append(request.path.mid(h.davPath.size()));
        }
        // Upper case sorts before lower case, so "A" comes before "a", and "A/B" is listed between
        // them because it belongs to "A".
        QCOMPARE(listed, (QStringList{QString(), QStringLiteral("A"), QStringLiteral("A/B"), QStringLiteral("a")}));
        const QStringList files = h.files();
        // Seven items are the four files and the three folders "A", "A/B" and "a"; the root has no
        // item of its own.
        QCOMPARE(files.size(), 7);
        // The files of a folder are reported before its subfolders are entered, so "b.txt"
        // precedes everything in "A" although it sorts after it.
        QCOMPARE(files.mid(0, 4), (QStringList{QStringLiteral("b.txt"), QStringLiteral("A/x.txt"), QStringLiteral("A/B/y.txt"), QStringLiteral("A/B")}));
        // Every folder comes after its contents.
        QVERIFY(files.indexOf(QStringLiteral("A")) > files.indexOf(QStringLiteral("A/B")));
        QVERIFY(files.indexOf(QStringLiteral("a")) > files.indexOf(QStringLiteral("a/x.txt")));
        QCOMPARE(h.item(QStringLiteral("A/B/y.txt"))->instruction(), CSYNC_INSTRUCTION_NEW);
        QCOMPARE(h.item(QStringLiteral("A/B/y.txt"))->_direction, SyncFileItem::Down);
        QCOMPARE(h.phase->_currentlyActiveJobs, 0);
    }

    void concurrentListingsStayUnderTheLimit()
    {
        DiscoveryHarness h(2);
        // Delayed replies make the listings overlap at the server, so that its count of waiting
        // replies says something about the limit.
        h.server.setReplyDelay(100);
        for (int i = 0; i < 6; ++i) {
            // Six branches of "dN", "dN/e" and "dN/e/f.txt" give 6 * 3 = 18 items, and offer far
            // more folders than the two that may be listed at once.
            VX_WRITE_FILE(h.remote + QStringLiteral("/d%1/e/f.txt").arg(i), "abc");
        }
        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());
        QCOMPARE(h.items.size(), 18);
        // The lower bound shows that waiting replies were counted at all; without it, a counter
        // stuck at 0 would satisfy the upper bound.
        QVERIFY(h.server.maxWaitingReplies() >= 1);
        QVERIFY2(h.server.maxWaitingReplies() <= 2, qPrintable(QString::number(h.server.maxWaitingReplies())));
    }

    void listingErrors_data()
    {
        // An empty path stands for the sync root, and an empty fatal text means that the run is
        // expected to carry on past the error.
        QTest::addColumn<bool>("space");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fatal");
        // The same three codes are used for a subfolder and for the root, to show that the place
        // of the failure decides whether the run stops: "folder 404" skips "sub", while "root 404"
        // is fatal.
        for (int status : {403, 404, 503}) {
            QTest::addRow("folder %d", status) << false << "sub" << status << QString();
            QTest::addRow("root %d", status) << false << "" << status
                                             << QStringLiteral("Server replied with an error while reading directory '/' : refused: %1").arg(status);
        }
        // Only the 404 on the root of a space has its own text; a 503 there gives the same message
        // as on an ordinary root.
        QTest::newRow("root of a space 404") << true << "" << 404 << "This Space is currently unavailable";
        QTest::newRow("root of a space 503") << true << "" << 503 << "Server replied with an error while reading directory '/' : refused: 503";
    }

    void listingErrors()
    {
        QFETCH(bool, space);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, fatal);
        // The second argument makes the sync root the root of a space, which changes the text
        // expected for a 404.
        DiscoveryHarness h(6, space);
        VX_WRITE_FILE(h.remote + QStringLiteral("/sub/in.txt"), "abc");
        VX_WRITE_FILE(h.remote + QStringLiteral("/z.txt"), "abc");
        h.failListing(path, status);
        VXS::Test::LogCapture log;
        // run() returning true means that the discovery came to an end, not that it succeeded: the
        // rows with a fatal error pass this check too.
        QVERIFY(h.run());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Server error in directory")));
        // QCOMPARE on the whole list also proves that the error was reported exactly once. The
        // checks further down concern a skipped subfolder, so these rows stop here.
        if (!fatal.isEmpty()) {
            QCOMPARE(h.fatal, QStringList{fatal});
            return;
        }
        QVERIFY(h.fatal.isEmpty());
        QVERIFY(h.finished);
        // The folder is skipped with the server's message; nothing inside it is looked at, the rest goes on.
        const auto sub = h.item(QStringLiteral("sub"));
        QVERIFY(sub);
        QCOMPARE(sub->instruction(), CSYNC_INSTRUCTION_IGNORE);
        QCOMPARE(sub->_errorString, QStringLiteral("refused: %1").arg(status));
        // "sub/in.txt" exists on the server but its name was never received, so an item for it
        // would mean that the failed listing had been used.
        QVERIFY(!h.item(QStringLiteral("sub/in.txt")));
        QVERIFY(h.item(QStringLiteral("z.txt")));
    }

    void unreadableLocalFoldersAreSkippedAndTheRunEnds()
    {
        // File modes do not hold back a privileged user, who could read a folder of mode 0000
        // anyway, hence the run in an unprivileged child. The name has to match the scenario
        // defined at the top.
        const auto outcome = VXS::Test::ChildProcess::runUnprivileged(QStringLiteral("unreadableLocalFolders"));
        QVERIFY2(outcome.started && outcome.exitCode == 0, outcome.standardError.constData());
        const QList<QByteArray> lines = outcome.standardOutput.trimmed().split('\n');
        // value() yields an empty array for a line that is not there, so output that stops too
        // early fails the comparison instead of reading past the end of the list.
        QCOMPARE(lines.value(0), QByteArray("ended 1 finished 1 fatal 0 active 0"));
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(lines.value(i),
                "c" + QByteArray::number(i) + " CSYNC_INSTRUCTION_IGNORE Directory not accessible on client, permission denied");
        }
    }

    void journalReadFailureIsFatal()
    {
        DiscoveryHarness h;
        // A journal that cannot be opened: its folder is gone.
        SyncJournalDb journal(h.dir.filePath(QStringLiteral("no-such-folder/.sync_journal.db")));
        // The phase is given the address of a local object in place of the harness's journal, so
        // that object has to stay alive until the run is over.
        h.phase->_statedb = &journal;
        VX_WRITE_FILE(h.remote + QStringLiteral("/a.txt"), "abc");
        // The run must end by itself even though the journal cannot be read; the failure is told
        // by h.fatal, not by the return value.
        QVERIFY(h.run());
        QCOMPARE(h.fatal, QStringList{QStringLiteral("Error while reading the database")});
        QVERIFY(h.items.isEmpty());
    }

    void directoryItemFollowsItsChildren()
    {
        // A folder's own item is settled after its contents have been looked at. The four folders
        // below start with a decision that the contents either overturn ("gone", "kept", "typed")
        // or leave as it is ("plain").
        DiscoveryHarness h;
        // Deleted locally while the server got a new file inside: it comes back.
        h.record(QStringLiteral("gone"), ItemTypeDirectory);
        // "old.txt" has a journal row and a server copy but no local file, so on its own it is a
        // plain local deletion; the unrecorded "new.txt" is what brings the folder back.
        h.record(QStringLiteral("gone/old.txt"), ItemTypeFile);
        VX_WRITE_FILE(h.remote + QStringLiteral("/gone/old.txt"), "abc");
        VX_WRITE_FILE(h.remote + QStringLiteral("/gone/new.txt"), "abc");
        // Deleted on the server while it holds an ignored file locally: it stays.
        h.record(QStringLiteral("kept"), ItemTypeDirectory);
        h.record(QStringLiteral("kept/a.txt"), ItemTypeFile);
        // Unchanged since the last sync: a changed one would be uploaded again and bring the folder back.
        VX_WRITE_FILE(h.local + QStringLiteral("kept/a.txt"), "abc");
        setModtime(h.local + QStringLiteral("kept/a.txt"), 1000);
        // The journal has no row for this file and the pattern below excludes it, so it is never
        // uploaded; deleting "kept" would destroy the sole copy.
        VX_WRITE_FILE(h.local + QStringLiteral("kept/scratch.tmp"), "abc");
        h.excludes.addManualExclude(QStringLiteral("*.tmp"));
        // Turned into a file locally while the server got a new file inside: a conflict, the folder comes down.
        h.record(QStringLiteral("typed"), ItemTypeDirectory);
        // Three views disagree here: the journal and the server have a folder, the local tree has
        // a file of the same name.
        VX_WRITE_FILE(h.local + QStringLiteral("typed"), "now a file");
        VX_WRITE_FILE(h.remote + QStringLiteral("/typed/new.txt"), "abc");
        // Deleted locally with nothing new inside: removed.
        h.record(QStringLiteral("plain"), ItemTypeDirectory);
        // The folder exists on the server but is empty, so nothing in it speaks against carrying
        // the local deletion over to the server.
        QVERIFY(QDir(h.remote).mkpath(QStringLiteral("plain")));

        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());
        struct Expected
        {
            QString file;
            SyncInstruction instruction;
            SyncFileItem::Direction direction;
            ItemType type;
        };
        // Direction tells which side is changed: "plain" is removed Up, on the server, while
        // "gone" is created Down, locally. "kept" ends as NONE but keeps the Down of the removal
        // that was dropped.
        for (const auto &e : {Expected{QStringLiteral("gone"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, ItemTypeDirectory},
                 Expected{QStringLiteral("gone/new.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, ItemTypeFile},
                 Expected{QStringLiteral("kept"), CSYNC_INSTRUCTION_NONE, SyncFileItem::Down, ItemTypeDirectory},
                 Expected{QStringLiteral("kept/scratch.tmp"), CSYNC_INSTRUCTION_IGNORE, SyncFileItem::None, ItemTypeSkip},
                 Expected{QStringLiteral("typed"), CSYNC_INSTRUCTION_CONFLICT, SyncFileItem::Down, ItemTypeDirectory},
                 Expected{QStringLiteral("plain"), CSYNC_INSTRUCTION_REMOVE, SyncFileItem::Up, ItemTypeDirectory}}) {
            const auto item = h.item(e.file);
            QVERIFY2(item, qPrintable(e.file));
            QVERIFY2(item->instruction() == e.instruction, qPrintable(e.file + QLatin1Char(' ') + QLatin1String(instructionName(item->instruction()))));
            QVERIFY2(item->_direction == e.direction, qPrintable(e.file));
            // The type matters most for "typed": it has to be the server's directory, not the file
            // that now lies in its place locally.
            QVERIFY2(item->_type == e.type, qPrintable(e.file));
        }
        // The count compares pointers, so it catches the same item object being announced twice,
        // for instance once before and once after its children changed the decision.
        QCOMPARE(h.items.count(h.item(QStringLiteral("gone"))), 1);
    }

    // A local removal below a forbidden folder is undone whichever entries sort
    // between them: "a/b/" lies between "a/" and "a/c/x/", yet only "a/" holds "a/c/x".
    void forbiddenDeleteHoldsEveryPathBelowIt()
    {
        DiscoveryHarness h;
        // The folders come with etag "e2", which differs from the "e1" of a recorded row.
        // Unchanged folders are not listed again, and then the scripted listings below would not
        // be asked for.
        h.scriptListing(QString(), "WDNVCK", {{"a", true, "WDNVCK", "e2", 3, {}, "id-a"}});
        h.scriptListing(QStringLiteral("a"), "WDNVCK",
            {{"b", true, "WDNVCK", "e2", 3, {}, "id-a/b"}, {"c", true, "WDNVCK", "e2", 3, {}, "id-a/c"}});
        h.scriptListing(QStringLiteral("a/b"), "WDNVCK", {{"y", false, "WDNV", "e1", 3, {}, "id-a/b/y"}});
        h.scriptListing(QStringLiteral("a/c"), "WDNVCK", {{"x", false, "WDNV", "e1", 3, {}, "id-a/c/x"}});
        for (const QString &dir : {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/c")}) {
            h.record(dir, ItemTypeDirectory);
        }
        h.record(QStringLiteral("a/b/y"), ItemTypeFile);
        h.record(QStringLiteral("a/c/x"), ItemTypeFile);
        // "a/b/y" is present with the recorded size and time, so it counts as unchanged and
        // "a/c/x" stays the sole local removal.
        VX_WRITE_FILE(h.local + QStringLiteral("a/b/y"), "abc");
        setModtime(h.local + QStringLiteral("a/b/y"), 1000);
        // The folder "a/c" itself must exist locally; otherwise the removal would be that of the
        // whole folder instead of the one file in it.
        QVERIFY(QDir().mkpath(h.local + QStringLiteral("a/c")));
        // Both entries hold folder paths with a trailing slash. Looking just at the nearest entry
        // sorted before "a/c/x/" would find "a/b/", which does not hold it, and miss "a/".
        h.phase->_forbiddenDeletes = {QStringLiteral("a/"), QStringLiteral("a/b/")};

        QVERIFY(h.run());
        QVERIFY2(h.fatal.isEmpty(), qPrintable(h.fatal.join(QLatin1Char('|'))));
        const auto item = h.item(QStringLiteral("a/c/x"));
        QVERIFY(item);
        // Undoing the removal means a download: the item becomes NEW with direction Down, and the
        // restoration flag and the message tell it apart from a file that is really new.
        QCOMPARE(item->instruction(), CSYNC_INSTRUCTION_NEW);
        QCOMPARE(item->_direction, SyncFileItem::Down);
        QVERIFY(item->_isRestoration);
        QCOMPARE(item->_errorString, QStringLiteral("Moved to invalid target, restoring"));
    }

    void permissions()
    {
        DiscoveryHarness h;
        // The root lacks C and K; the files lack W or D.
        h.scriptListing(QString(), "WDNV",
            {{"ro.txt", false, "DNV", "e1", 3}, {"keep.txt", false, "WNV"}, {"moved.txt", false, "WDNV"}, {"keepdir", true, "WNV"}});
        // "c.txt" may be deleted by its own permissions, but its parent may not. It has to come
        // back together with the folder.
        h.scriptListing(QStringLiteral("keepdir"), "WNV", {{"c.txt", false, "WDNV"}});
        h.record(QStringLiteral("ro.txt"), ItemTypeFile);
        VX_WRITE_FILE(h.local + QStringLiteral("ro.txt"), "local edit");
        // The recorded time is 1000, so 2000 marks a local edit, which would normally be uploaded.
        setModtime(h.local + QStringLiteral("ro.txt"), 2000);
        h.record(QStringLiteral("keep.txt"), ItemTypeFile);
        h.record(QStringLiteral("moved.txt"), ItemTypeFile);
        h.record(QStringLiteral("keepdir"), ItemTypeDirectory);
        h.record(QStringLiteral("keepdir/c.txt"), ItemTypeFile);
        // These two names have neither a journal row nor a server entry, so they are local
        // additions to a root that accepts neither files nor subfolders.
        VX_WRITE_FILE(h.local + QStringLiteral("new.txt"), "abc");
        VX_WRITE_FILE(h.local + QStringLiteral("newdir/inner.txt"), "abc");
        // "moved.txt" has D on the server, so its removal would be allowed; it is this entry that
        // forces the restoration, with a message different from that of "keep.txt".
        h.phase->_forbiddenDeletes = {QStringLiteral("moved.txt/")};

        QVERIFY(h.run());
        QVERIFY2(h.fatal.isEmpty(), qPrintable(h.fatal.join(QLatin1Char('|'))));
        struct Expected
        {
            QString file;
            SyncInstruction instruction;
            SyncFileItem::Direction direction;
            bool restoration;
            QString error;
        };
        // The refused additions are errors in direction Up without restoration, while refused
        // edits and removals turn round to Down and are flagged as restorations. "keepdir/c.txt"
        // has no message of its own, since the refusal is reported on its folder.
        for (const auto &e : {
                 Expected{QStringLiteral("new.txt"), CSYNC_INSTRUCTION_ERROR, SyncFileItem::Up, false,
                     QStringLiteral("Not allowed because you don't have permission to add files in that folder")},
                 Expected{QStringLiteral("newdir"), CSYNC_INSTRUCTION_ERROR, SyncFileItem::Up, false,
                     QStringLiteral("Not allowed because you don't have permission to add subfolders to that folder")},
                 Expected{QStringLiteral("ro.txt"), CSYNC_INSTRUCTION_CONFLICT, SyncFileItem::Down, true,
                     QStringLiteral("Not allowed to upload this file because it is read-only on the server, restoring")},
                 Expected{QStringLiteral("keep.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, true, QStringLiteral("Not allowed to remove, restoring")},
                 Expected{QStringLiteral("moved.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, true, QStringLiteral("Moved to invalid target, restoring")},
                 Expected{QStringLiteral("keepdir"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, true, QStringLiteral("Not allowed to remove, restoring")},
                 Expected{QStringLiteral("keepdir/c.txt"), CSYNC_INSTRUCTION_NEW, SyncFileItem::Down, true, QString()},
             }) {
            const auto item = h.item(e.file);
            QVERIFY2(item, qPrintable(e.file));
            QVERIFY2(item->instruction() == e.instruction, qPrintable(e.file + QLatin1Char(' ') + QLatin1String(instructionName(item->instruction()))));
            QVERIFY2(item->_direction == e.direction, qPrintable(e.file));
            QVERIFY2(item->_isRestoration == e.restoration, qPrintable(e.file));
            QCOMPARE(item->_errorString, e.error);
        }
        // Nothing below a folder that may not be made is looked at.
        QVERIFY(!h.item(QStringLiteral("newdir/inner.txt")));
        // The refused upload now describes the server's version, and remembers the local one.
        const auto ro = h.item(QStringLiteral("ro.txt"));
        // The sizes come from both sides: 3 from the scripted listing, 10 from the text "local
        // edit". The times work the same way, with 1000 from the server and 2000 from the local
        // file.
        QCOMPARE(ro->_size, 3);
        QCOMPARE(ro->_previousSize, 10);
        QCOMPARE(ro->_modtime, 1000);
        QCOMPARE(ro->_previousModtime, 2000);
    }

    void conflicts()
    {
        // None of these names gets a journal row, so every one is new on both sides and has to be
        // settled by comparing the two copies or by a remembered upload.
        DiscoveryHarness h;
        // This is not the checksum of the content "abc", so a local file of equal size and time
        // still differs from a server entry that carries it, as "other.txt" shows.
        const QByteArray sum = "SHA1:0123456789abcdef0123456789abcdef01234567";
        h.scriptListing(QString(), "WDNVCK",
            {{"same.txt", false, "WDNV", "e1", 3}, {"bigger.txt", false, "WDNV", "e1", 4}, {"resumed.txt", false, "WDNV", "e9", 3, sum},
                {"resumed-changed.txt", false, "WDNV", "e9", 3, sum}, {"other.txt", false, "WDNV", "e9", 3, sum}, {"both", true, "WDNVCK"}});
        h.scriptListing(QStringLiteral("both"), "WDNVCK", {});
        for (const QString &name : {QStringLiteral("same.txt"), QStringLiteral("bigger.txt"), QStringLiteral("resumed.txt"),
                 QStringLiteral("resumed-changed.txt"), QStringLiteral("other.txt")}) {
            VX_WRITE_FILE(h.local + name, "abc");
            setModtime(h.local + name, 1000);
        }
        QVERIFY(QDir(h.local).mkpath(QStringLiteral("both")));
        // The second value is the size noted when the upload began. The local files have 3 bytes,
        // so 3 means untouched since then, and 7 means that the file has changed and must be
        // uploaded again.
        for (const auto &[name, size] : {std::pair{QStringLiteral("resumed.txt"), 3}, std::pair{QStringLiteral("resumed-changed.txt"), 7}}) {
            SyncJournalDb::UploadInfo upload;
            upload._valid = true;
            upload._size = size;
            upload._modtime = 1000;
            upload._transferid = 1;
            // The checksum of the remembered upload equals the one the server lists. That
            // identifies the server's file as the result of this client's own upload, so there is
            // no conflict.
            upload._contentChecksum = sum;
            h.journal->setUploadInfo(name, upload);
        }

        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());
        // QVERIFY2 returns from the lambda alone, so after a failed check the remaining ones still
        // run and report as well.
        const auto check = [&](const QString &file, SyncInstruction instruction, SyncFileItem::Direction direction) {
            const auto item = h.item(file);
            QVERIFY2(item, qPrintable(file));
            QVERIFY2(item->instruction() == instruction, qPrintable(file + QLatin1Char(' ') + QLatin1String(instructionName(item->instruction()))));
            QVERIFY2(item->_direction == direction, qPrintable(file));
        };
        // Equal size and time with no checksum from the server count as the same file.
        // "bigger.txt" differs just in its size, 4 against 3, and that is enough for a conflict.
        check(QStringLiteral("same.txt"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        check(QStringLiteral("bigger.txt"), CSYNC_INSTRUCTION_CONFLICT, SyncFileItem::None);
        check(QStringLiteral("resumed.txt"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Up);
        check(QStringLiteral("resumed-changed.txt"), CSYNC_INSTRUCTION_SYNC, SyncFileItem::Up);
        check(QStringLiteral("other.txt"), CSYNC_INSTRUCTION_CONFLICT, SyncFileItem::None);
        // Keeps the direction of the server's side: new there, so down.
        check(QStringLiteral("both"), CSYNC_INSTRUCTION_UPDATE_METADATA, SyncFileItem::Down);
        // Although no data is transferred, the item must carry the server's values, because the
        // metadata update has no other source for the etag, id, checksum and permissions of the
        // finished upload.
        const auto resumed = h.item(QStringLiteral("resumed.txt"));
        QCOMPARE(resumed->_etag, QByteArray("e9"));
        QCOMPARE(resumed->_fileId, QByteArray("id-resumed.txt"));
        QCOMPARE(resumed->_checksumHeader, sum);
        QCOMPARE(resumed->_remotePerm.toString(), QStringLiteral("WDNV"));
    }

    void exclusions()
    {
        DiscoveryHarness h;
        h.excludes.addManualExclude(QStringLiteral("*.tmp"));
        // The colon rule is separate from the ignore list, so "a:b" is refused with a message
        // naming the character, not with the one for excluded files.
        h.phase->_invalidFilenameRx = QRegularExpression(QStringLiteral(":"));
        // Known only to the journal, now excluded: its rows go, and those below it.
        h.record(QStringLiteral("cache.tmp"), ItemTypeDirectory);
        h.record(QStringLiteral("cache.tmp/inner"), ItemTypeFile);
        VX_WRITE_FILE(h.local + QStringLiteral("a:b"), "abc");
        VX_WRITE_FILE(h.local + QStringLiteral("here.tmp"), "abc");
        // On Unix this makes a symbolic link. Its name matches "*.tmp" as well, so two reasons to
        // ignore it compete and the link must win.
        QVERIFY(QFile::link(h.local + QStringLiteral("a:b"), h.local + QStringLiteral("link.tmp")));
        VXS::Test::LogCapture log;
        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());

        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Removing db entry for non existing ignored file: \"cache.tmp\"")));
        SyncJournalFileRecord rec;
        // Looking up a path without a row is no error: the call still returns true, and the
        // absence shows in the record being invalid.
        QVERIFY(h.journal->getFileRecord(QStringLiteral("cache.tmp/inner"), &rec));
        QVERIFY(!rec.isValid());

        QCOMPARE(h.item(QStringLiteral("a:b"))->_errorString,
            QStringLiteral("File names containing the character ':' are not supported on this file system."));
        QCOMPARE(h.item(QStringLiteral("here.tmp"))->_errorString, QStringLiteral("File is listed on the ignore list."));
        QCOMPARE(h.item(QStringLiteral("here.tmp"))->_status, SyncFileItem::Excluded);
        // A symbolic link says so, whatever pattern it also matches.
        QCOMPARE(h.item(QStringLiteral("link.tmp"))->_errorString, QStringLiteral("Symbolic links are not supported in syncing."));
        // Whatever the reason for the exclusion, nothing here may be uploaded, downloaded or
        // removed.
        for (const auto &item : h.items) {
            QCOMPARE(item->instruction(), CSYNC_INSTRUCTION_IGNORE);
        }
    }

    void selectiveSyncKeepsChangedLocalData()
    {
        DiscoveryHarness h;
        // Folder paths are given to the list with a trailing slash.
        h.phase->setSelectiveSyncBlackList({QStringLiteral("sel/"), QStringLiteral("clean/")});
        for (const QString &path : {QStringLiteral("sel/same.txt"), QStringLiteral("sel/changed.txt"), QStringLiteral("clean/same.txt")}) {
            // The file exists on both sides with the recorded time and has a row, which makes it
            // an already synchronised file before the folder is deselected.
            h.both(path);
            setModtime(h.local + path, 1000);
            h.record(path, ItemTypeFile);
        }
        h.record(QStringLiteral("sel"), ItemTypeDirectory);
        h.record(QStringLiteral("clean"), ItemTypeDirectory);
        // This comes after the loop, so the row still describes the old content; the longer text
        // and the newer time mark the file as edited.
        VX_WRITE_FILE(h.local + QStringLiteral("sel/changed.txt"), "changed locally");
        VX_WRITE_FILE(h.remote + QStringLiteral("/only-server/x.txt"), "abc");
        // This call sets the list the run works with: the two synchronised folders and one that
        // has never been fetched.
        h.phase->setSelectiveSyncBlackList({QStringLiteral("sel/"), QStringLiteral("clean/"), QStringLiteral("only-server/")});

        QVERIFY(h.run());
        QVERIFY(h.fatal.isEmpty());
        QCOMPARE(h.item(QStringLiteral("sel/same.txt"))->instruction(), CSYNC_INSTRUCTION_REMOVE);
        // Direction Down means that the local copy is deleted. Deselecting a folder must leave the
        // server's files alone.
        QCOMPARE(h.item(QStringLiteral("sel/same.txt"))->_direction, SyncFileItem::Down);
        const auto changed = h.item(QStringLiteral("sel/changed.txt"));
        // The edit exists nowhere else, so the file is left in place and reported as ignored
        // instead of being removed with its neighbour.
        QCOMPARE(changed->instruction(), CSYNC_INSTRUCTION_IGNORE);
        QCOMPARE(changed->_status, SyncFileItem::FileIgnored);
        QCOMPARE(changed->_errorString, QStringLiteral("SelectiveSync: Ignored because its path is deselected"));
        QVERIFY(changed->_isSelectiveSync);
        // The folder holding kept data stays; a folder with nothing changed goes.
        QCOMPARE(h.item(QStringLiteral("sel"))->instruction(), CSYNC_INSTRUCTION_NONE);
        QCOMPARE(h.item(QStringLiteral("clean"))->instruction(), CSYNC_INSTRUCTION_REMOVE);
        QCOMPARE(h.item(QStringLiteral("clean/same.txt"))->instruction(), CSYNC_INSTRUCTION_REMOVE);
        // Deselected and only on the server: not synchronised at all.
        QVERIFY(!h.item(QStringLiteral("only-server")));
    }
};

// The meta-object code is included below the class because a Q_OBJECT class defined in a source
// file has no header for moc to process.
VX_TEST_MAIN(TestDirectoryProcessing)
#include "testdirectoryprocessing.moc"
