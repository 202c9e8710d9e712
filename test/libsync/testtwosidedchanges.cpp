// Whole sync runs where both sides changed the same part of the tree (one side
// deleted a directory or put a file in its place, the other changed something
// below it, one or more levels down), or where one side's changes overlap.
// Nothing either side wrote is lost, and the journal keeps no rows for paths
// that are gone.

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/filesystem.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include "server/testserver.h"
#include "support/errortextcheck.h"
#include "support/lockholder.h"
#include "support/testcredentials.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaEnum>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace VXS;

namespace {

constexpr int waitMsTwoSidedChanges = 30000;
// Older than the upload's minimum file age.
constexpr qint64 oldMtime = 1700000000;

QVariantMap capabilities(bool tus)
{
    QVariantMap files;
    if (tus) {
        files.insert(QStringLiteral("tus_support"),
            QVariantMap{{QStringLiteral("version"), QStringLiteral("1.0.0")}, {QStringLiteral("resumable"), QStringLiteral("1.0.0")},
                {QStringLiteral("extension"), QStringLiteral("creation,creation-with-upload")}});
    }
    return {{QStringLiteral("spaces"), QVariantMap{{QStringLiteral("enabled"), true}}},
        {QStringLiteral("checksums"),
            QVariantMap{{QStringLiteral("supportedTypes"), QVariantList{QStringLiteral("SHA1")}}, {QStringLiteral("preferredUploadType"), QStringLiteral("SHA1")}}},
        {QStringLiteral("files"), files}};
}

/** One sync folder: remote/ served as the account's WebDAV tree, local/ with its journal, and the engine. */
struct TwoSides
{
    QTemporaryDir dir;
    QString remote = dir.filePath(QStringLiteral("remote")) + QLatin1Char('/');
    QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    VXS::Test::TestServer server;
    std::unique_ptr<Account> account;
    std::unique_ptr<SyncJournalDb> journal;
    std::unique_ptr<SyncEngine> engine;

    explicit TwoSides(bool tus)
    {
        QDir().mkpath(remote);
        QDir().mkpath(local);
        const auto started = server.start();
        VX_ASSERT(started);
        account = VXS::Test::makeTestAccount(server);
        account->setCapabilities(Capabilities(QUrl(), capabilities(tus)));
        server.serveDirectory(account->davPath(), remote);
        journal = std::make_unique<SyncJournalDb>(local + QStringLiteral(".sync_journal.db"));
        engine = std::make_unique<SyncEngine>(account.get(), account->davUrl(), local, QString(), journal.get());
        engine->addManualExclude(QStringLiteral(".sync_journal.db*"));
        VXS::Test::failOnErrorsWithoutText(engine.get());
        SyncOptions options(nullptr);
        // One listing at a time: the directories are visited in name order.
        options._parallelNetworkJobs = 1;
        engine->setSyncOptions(options);
    }

    /** Whether the run ended successfully; the items it changed something for go to transferred. */
    bool run(QStringList *transferred = nullptr)
    {
        QSignalSpy finished(engine.get(), &SyncEngine::finished);
        const auto connection = QObject::connect(engine.get(), &SyncEngine::itemCompleted, engine.get(), [transferred](const SyncFileItemPtr &item) {
            const auto instruction = item->instruction();
            if (transferred && instruction != CSYNC_INSTRUCTION_NONE && instruction != CSYNC_INSTRUCTION_IGNORE
                && instruction != CSYNC_INSTRUCTION_UPDATE_METADATA) {
                transferred->append(item->_file);
            }
        });
        engine->startSync();
        const bool success = (!finished.isEmpty() || finished.wait(waitMsTwoSidedChanges)) && finished.first().first().toBool();
        QObject::disconnect(connection);
        return success;
    }

    /** What a further run transfers; it should be nothing once both sides are settled. */
    QStringList transfersOfNextRun()
    {
        QStringList transferred;
        if (!run(&transferred)) {
            transferred.prepend(QStringLiteral("(the run failed)"));
        }
        return transferred;
    }

    SyncJournalFileRecord record(const QString &path) const
    {
        SyncJournalFileRecord found;
        journal->getFileRecord(path, &found);
        return found;
    }

    static bool write(const QString &path, const QByteArray &content)
    {
        return QDir().mkpath(QFileInfo(path).path()) && VXS::Test::writeFile(path, content) && FileSystem::setModTime(path, oldMtime);
    }

    /** Every file of a tree, relative path to content; conflict copies included, the journal left out. */
    static QMap<QString, QByteArray> files(const QString &root)
    {
        QMap<QString, QByteArray> found;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size());
            if (!relative.startsWith(QLatin1String(".sync_journal.db"))) {
                found.insert(relative, VXS::Test::readFile(path));
            }
        }
        return found;
    }

    /** What an upload of that content, killed after the server took it, leaves in the journal. */
    void recordInterruptedUpload(const QString &path, const QByteArray &content)
    {
        SyncJournalDb::UploadInfo upload;
        upload._valid = true;
        upload._size = content.size();
        upload._modtime = oldMtime;
        upload._contentChecksum = "SHA1:" + QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
        journal->setUploadInfo(path, upload);
    }

    /**
     * The runs the folder would make (one and the follow-ups it asks for), then
     * one more: what that run did, ignored items aside. Nothing, once the first
     * runs stored what the server holds after their changes.
     */
    QStringList itemsOfTheRunAfterSettling()
    {
        for (int run = 0; run < 3 && (run == 0 || engine->isAnotherSyncNeeded()); ++run) {
            if (!this->run()) {
                return {QStringLiteral("(a settling run failed)")};
            }
        }
        QStringList items;
        QSignalSpy finished(engine.get(), &SyncEngine::finished);
        const auto connection = QObject::connect(engine.get(), &SyncEngine::itemCompleted, engine.get(), [&items](const SyncFileItemPtr &item) {
            const auto instruction = item->instruction();
            if (instruction != CSYNC_INSTRUCTION_NONE && instruction != CSYNC_INSTRUCTION_IGNORE) {
                items.append(QString::fromLatin1(QMetaEnum::fromType<SyncInstruction>().valueToKey(instruction)) + QLatin1Char(' ') + item->_file);
            }
        });
        engine->startSync();
        if (!(finished.wait(waitMsTwoSidedChanges) && finished.first().first().toBool())) {
            items.prepend(QStringLiteral("(the run failed)"));
        }
        QObject::disconnect(connection);
        return items;
    }

    /** The journal's paths below a directory. */
    QStringList rowsBelow(const QString &path) const
    {
        QStringList rows;
        journal->getFilesBelowPath(path.toUtf8(), [&rows](const SyncJournalFileRecord &record) { rows.append(QString::fromUtf8(record._path)); });
        return rows;
    }
};

/** The file that is a conflict copy of that path, or lies in one; an empty string when there is none. */
QString conflictCopyOf(const QMap<QString, QByteArray> &tree, const QString &path)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (it.key().startsWith(path + QStringLiteral(" (conflicted copy "))) {
            return it.key();
        }
    }
    return {};
}

bool holdsContent(const QMap<QString, QByteArray> &tree, const QByteArray &content)
{
    return std::find(tree.cbegin(), tree.cend(), content) != tree.cend();
}

} // namespace

class TestTwoSidedChanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changeBelowADeletedOrReplacedDirectory_data()
    {
        QTest::addColumn<QString>("below"); // the directory of the change, below "D"
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("tus");

        // local-delete: D deleted locally, a new file below it on the server.
        // server-delete: D deleted on the server, a new file below it locally.
        // local-file: D replaced by a file locally, a new file below it on the server.
        // server-file: D replaced by a file on the server, a new file below it locally.
        for (const QString &below : {QStringLiteral("D"), QStringLiteral("D/sub"), QStringLiteral("D/sub/deep")}) {
            for (const QString &change : {QStringLiteral("local-delete"), QStringLiteral("server-delete"), QStringLiteral("local-file"),
                     QStringLiteral("server-file")}) {
                for (const bool tus : {false, true}) {
                    const QByteArray tag = (below + QLatin1Char(' ') + change + (tus ? QStringLiteral(" tus") : QString())).toUtf8();
                    QTest::newRow(tag.constData()) << below << change << tus;
                }
            }
        }
    }

    void changeBelowADeletedOrReplacedDirectory()
    {
        QFETCH(QString, below);
        QFETCH(QString, change);
        QFETCH(bool, tus);

        TwoSides sides(tus);
        QVERIFY(TwoSides::write(sides.remote + below + QStringLiteral("/a.txt"), "synced"));
        QVERIFY(sides.run());
        QCOMPARE(VXS::Test::readFile(sides.local + below + QStringLiteral("/a.txt")), QByteArray("synced"));

        const bool localDeletes = change.startsWith(QLatin1String("local"));
        const QString &deleting = localDeletes ? sides.local : sides.remote;
        const QString &adding = localDeletes ? sides.remote : sides.local;
        QVERIFY(QDir(deleting + QStringLiteral("D")).removeRecursively());
        if (change.endsWith(QLatin1String("-file"))) {
            QVERIFY(TwoSides::write(deleting + QStringLiteral("D"), "a file in the place of D"));
        }
        const QString newFile = below + QStringLiteral("/new.txt");
        QVERIFY(TwoSides::write(adding + newFile, "new below D"));

        sides.run();
        const bool settled = sides.run();
        const auto localTree = TwoSides::files(sides.local);
        const auto remoteTree = TwoSides::files(sides.remote);

        // What each side wrote is still there.
        QVERIFY2(holdsContent(localTree, "new below D"), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        QVERIFY2(holdsContent(remoteTree, "new below D") || change == QLatin1String("server-file"),
            qPrintable(QStringList(remoteTree.keys()).join(QLatin1Char(','))));
        if (change == QLatin1String("server-file")) {
            // The server's file comes down; the local directory with the new file goes aside.
            QCOMPARE(localTree.value(QStringLiteral("D")), QByteArray("a file in the place of D"));
            QVERIFY(!conflictCopyOf(localTree, QStringLiteral("D")).isEmpty());
            QCOMPARE(remoteTree.value(QStringLiteral("D")), QByteArray("a file in the place of D"));
        } else {
            // The directory is back on the side that deleted it, with the other side's new file.
            QCOMPARE(localTree.value(newFile), QByteArray("new below D"));
            QCOMPARE(remoteTree.value(newFile), QByteArray("new below D"));
        }
        if (change == QLatin1String("local-file")) {
            const QString copy = conflictCopyOf(localTree, QStringLiteral("D"));
            QVERIFY(!copy.isEmpty());
            QCOMPARE(localTree.value(copy), QByteArray("a file in the place of D"));
        }
        QVERIFY(settled);
    }

    // An ignored file keeps its directory, however deep below the deleted one it lies.
    void ignoredFileBelowADirectoryDeletedOnTheServer()
    {
        TwoSides sides(false);
        sides.engine->addManualExclude(QStringLiteral("*.tmp"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/sub/a.txt"), "a"));
        QVERIFY(sides.run());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D/sub/keep.tmp"), "ignored"));
        QVERIFY(QDir(sides.remote + QStringLiteral("D")).removeRecursively());

        sides.run();
        QCOMPARE(VXS::Test::readFile(sides.local + QStringLiteral("D/sub/keep.tmp")), QByteArray("ignored"));
        QVERIFY(!QFileInfo::exists(sides.local + QStringLiteral("D/sub/a.txt")));
    }

    // A directory the server deleted stays for its ignored file; a later local
    // move of it is no move on the server, which has no such directory.
    void localMoveOfADirectoryKeptForAnIgnoredFile()
    {
        TwoSides sides(false);
        sides.engine->addManualExclude(QStringLiteral("*.tmp"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/D/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("R/r.txt"), "r"));
        QVERIFY(sides.run());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/D/keep.tmp"), "ignored"));
        QVERIFY(QDir(sides.remote + QStringLiteral("P/D")).removeRecursively());
        QVERIFY(sides.run());
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.local + QStringLiteral("P/D"), sides.local + QStringLiteral("R/Q")));
        QVERIFY(sides.run());
        QVERIFY(QFileInfo(sides.remote + QStringLiteral("R/Q")).isDir());
        QCOMPARE(VXS::Test::readFile(sides.local + QStringLiteral("R/Q/keep.tmp")), QByteArray("ignored"));
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // An ignored file keeps the deleted directory as it is; a change found later,
    // deeper below it, still makes the server's copy come back.
    void changeDeeperBelowADirectoryKeptForAnIgnoredFile()
    {
        TwoSides sides(false);
        sides.engine->addManualExclude(QStringLiteral("*.tmp"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/sub/a.txt"), "a"));
        QVERIFY(sides.run());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D/keep.tmp"), "ignored"));
        QVERIFY(QDir(sides.remote + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D/sub/new.txt"), "new below D"));

        sides.run();
        QVERIFY(sides.run());
        QCOMPARE(VXS::Test::readFile(sides.local + QStringLiteral("D/keep.tmp")), QByteArray("ignored"));
        QCOMPARE(TwoSides::files(sides.remote).value(QStringLiteral("D/sub/new.txt")), QByteArray("new below D"));
    }

    // The server removed a directory an ignored file keeps, and moved its parent:
    // the kept directory's row follows the move still marked for a listing, so
    // the parent's ETag does not vouch for the directory the server no longer has.
    void directoryKeptForAnIgnoredFileBelowAServerMove()
    {
        TwoSides sides(false);
        sides.engine->addManualExclude(QStringLiteral("*.tmp"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/D/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/b.txt"), "b"));
        QVERIFY(sides.run());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/D/keep.tmp"), "ignored"));
        QVERIFY(QDir(sides.remote + QStringLiteral("P/D")).removeRecursively());
        QVERIFY(QDir().rename(sides.remote + QStringLiteral("P"), sides.remote + QStringLiteral("Q")));

        QVERIFY(sides.run());
        QCOMPARE(VXS::Test::readFile(sides.local + QStringLiteral("Q/D/keep.tmp")), QByteArray("ignored"));
        QCOMPARE(sides.record(QStringLiteral("Q/D"))._etag, QByteArray("_invalid_"));
        QVERIFY(!sides.record(QStringLiteral("P/D")).isValid());
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void serverMoveIntoADirectoryReplacedLocally()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("E/f.txt"), "moved on the server"));
        QVERIFY(sides.run());

        QVERIFY(QDir(sides.local + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D"), "a file in the place of D"));
        QVERIFY(QFile::rename(sides.remote + QStringLiteral("E/f.txt"), sides.remote + QStringLiteral("D/f.txt")));

        sides.run();
        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("D/f.txt")), QByteArray("moved on the server"));
        QVERIFY(!localTree.contains(QStringLiteral("E/f.txt")));
        const QString copy = conflictCopyOf(localTree, QStringLiteral("D"));
        QVERIFY(!copy.isEmpty());
        QCOMPARE(localTree.value(copy), QByteArray("a file in the place of D"));
        QCOMPARE(TwoSides::files(sides.remote).value(QStringLiteral("D/f.txt")), QByteArray("moved on the server"));
    }

    // The server moved a directory into one deleted locally, while a new local
    // file turned up in the moved one: the deletion of the source had been
    // worked through, and recreated it, before the move showed. Neither the new
    // file nor the moved content is lost, and one run settles it all.
    void serverMoveIntoADeletedDirectoryOfASourceAlreadyRecreated()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("A/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("B/C/c.txt"), "c"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.remote + QStringLiteral("A"), sides.remote + QStringLiteral("B/C/A")));
        QVERIFY(QDir(sides.local + QStringLiteral("B/C")).removeRecursively());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("A/new.txt"), "new in A"));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("A/new.txt")), QByteArray("new in A"));
        QCOMPARE(localTree.value(QStringLiteral("B/C/A/a.txt")), QByteArray("a"));
        QCOMPARE(TwoSides::files(sides.remote), localTree);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // Each side moved one directory into the other: the two moves cannot both
    // be done, yet nothing is lost and the run ends without an error.
    void directoriesMovedIntoEachOtherOnBothSides()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("A/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/y.txt"), "y"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.local + QStringLiteral("Y"), sides.local + QStringLiteral("A/Y")));
        QVERIFY(QDir().rename(sides.remote + QStringLiteral("A"), sides.remote + QStringLiteral("Y/A")));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QVERIFY2(holdsContent(localTree, "a") && holdsContent(localTree, "y"), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        QCOMPARE(TwoSides::files(sides.remote), localTree);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // A local move into a directory the server replaced by a file cannot go up:
    // its source comes back from the server, and so does the directory that
    // holds it, which the move had emptied.
    void sourceOfARefusedMoveComesBackWithItsDirectory()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/y.txt"), "y"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/a.txt"), "a"));
        QVERIFY(sides.run());

        QVERIFY(QDir(sides.local + QStringLiteral("Y")).removeRecursively());
        QVERIFY(QDir().rename(sides.local + QStringLiteral("D"), sides.local + QStringLiteral("Y")));
        QVERIFY(QDir(sides.remote + QStringLiteral("Y")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y"), "a file in the place of Y"));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("Y")), QByteArray("a file in the place of Y"));
        QCOMPARE(localTree.value(QStringLiteral("D/a.txt")), QByteArray("a"));
        const QString copy = conflictCopyOf(localTree, QStringLiteral("Y"));
        QVERIFY2(copy.endsWith(QStringLiteral("/a.txt")), qPrintable(copy));
        QCOMPARE(localTree.value(copy), QByteArray("a"));
        const QMap<QString, QByteArray> remoteTree{{QStringLiteral("Y"), "a file in the place of Y"}, {QStringLiteral("D/a.txt"), "a"}};
        QCOMPARE(TwoSides::files(sides.remote), remoteTree);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void rowsBelowADirectoryReplacedByAFileGo_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("local") << false;
        QTest::newRow("server") << true;
    }

    void rowsBelowADirectoryReplacedByAFileGo()
    {
        QFETCH(bool, onServer);

        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/sub/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/b.txt"), "b"));
        QVERIFY(sides.run());
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")).size(), 3);

        const QString &side = onServer ? sides.remote : sides.local;
        QVERIFY(QDir(side + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(side + QStringLiteral("D"), "a file in the place of D"));
        QVERIFY(sides.run());

        QCOMPARE(TwoSides::files(onServer ? sides.local : sides.remote).value(QStringLiteral("D")), QByteArray("a file in the place of D"));
        SyncJournalFileRecord record;
        QVERIFY(sides.journal->getFileRecord(QStringLiteral("D"), &record) && record.isValid());
        QCOMPARE(record._type, ItemTypeFile);
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")), QStringList());
    }

    // A local move into a directory below one the server replaced by a file:
    // the moved file goes aside with that directory, and its source stays.
    void sourceOfAMoveIntoADirectoryGoingAsideStays()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/sub/y.txt"), "y"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("S/a.txt"), "a"));
        QVERIFY(sides.run());

        QVERIFY(QFile::rename(sides.local + QStringLiteral("S/a.txt"), sides.local + QStringLiteral("Y/sub/a.txt")));
        QVERIFY(QDir(sides.remote + QStringLiteral("Y")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y"), "a file in the place of Y"));

        sides.run();
        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("Y")), QByteArray("a file in the place of Y"));
        QCOMPARE(localTree.value(QStringLiteral("S/a.txt")), QByteArray("a"));
        const QMap<QString, QByteArray> remoteTree{{QStringLiteral("Y"), "a file in the place of Y"}, {QStringLiteral("S/a.txt"), "a"}};
        QCOMPARE(TwoSides::files(sides.remote), remoteTree);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // A run that put a local file in the place of a directory ended after the
    // upload and before the journal learnt of it: the next run only takes the
    // server's metadata (or sends the file again, when it was edited since), and
    // the rows of the directory's content still go.
    void rowsBelowADirectoryGoAfterAnInterruptedTypeChangeUpload_data()
    {
        QTest::addColumn<bool>("editedSince");
        QTest::newRow("file as uploaded") << false;
        QTest::newRow("file edited since") << true;
    }

    void rowsBelowADirectoryGoAfterAnInterruptedTypeChangeUpload()
    {
        QFETCH(bool, editedSince);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/sub/a.txt"), "a"));
        QVERIFY(sides.run());
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")).size(), 2);

        const QByteArray content = "a file in the place of D";
        QVERIFY(QDir(sides.local + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D"), content));
        QVERIFY(QDir(sides.remote + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D"), content));
        sides.recordInterruptedUpload(QStringLiteral("D"), content);
        if (editedSince) {
            QVERIFY(TwoSides::write(sides.local + QStringLiteral("D"), content + " and more"));
        }

        QVERIFY(sides.run());
        QCOMPARE(sides.record(QStringLiteral("D"))._type, ItemTypeFile);
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")), QStringList());
        QCOMPARE(TwoSides::files(sides.remote), TwoSides::files(sides.local));
    }

    // The server's copy of a locally moved directory was replaced, by a file or
    // by another directory: the move is no move any more, the directory goes up
    // as new and the server's item comes down.
    void localMoveOfADirectoryTheServerReplaced_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replacement"); // what takes D's place on the server
        for (const QString &target : {QStringLiteral("B"), QStringLiteral("M/moved")}) {
            for (const QString &replacement : {QStringLiteral("D"), QStringLiteral("D/other.txt")}) {
                QTest::newRow(qPrintable(target + QStringLiteral(" replaced by ") + replacement)) << target << replacement;
            }
        }
    }

    void localMoveOfADirectoryTheServerReplaced()
    {
        QFETCH(QString, target);
        QFETCH(QString, replacement);

        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/a.txt"), "a"));
        QVERIFY(sides.run());

        QVERIFY(QDir().mkpath(QFileInfo(sides.local + target).path()));
        QVERIFY(QDir().rename(sides.local + QStringLiteral("D"), sides.local + target));
        QVERIFY(QDir(sides.remote + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + replacement, "in the place of D"));

        QVERIFY(sides.run());
        const QMap<QString, QByteArray> expected{{replacement, "in the place of D"}, {target + QStringLiteral("/a.txt"), "a"}};
        QCOMPARE(TwoSides::files(sides.local), expected);
        QCOMPARE(TwoSides::files(sides.remote), expected);
        QStringList transferred;
        QVERIFY(sides.run(&transferred));
        QCOMPARE(transferred, QStringList());
    }

    // A conflict copy of the same name is there already: neither copy is lost,
    // and the run still ends.
    void conflictCopyNameTaken_data()
    {
        QTest::addColumn<bool>("localDirectory");
        QTest::newRow("file") << false;
        QTest::newRow("directory") << true;
    }

    void conflictCopyNameTaken()
    {
        QFETCH(bool, localDirectory);

        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("x.txt"), "synced"));
        QVERIFY(sides.run());

        QVERIFY(QFile::remove(sides.local + QStringLiteral("x.txt")));
        const QString changed = localDirectory ? QStringLiteral("x.txt/inside") : QStringLiteral("x.txt");
        QVERIFY(TwoSides::write(sides.local + changed, "changed locally"));
        QVERIFY(FileSystem::setModTime(sides.local + QStringLiteral("x.txt"), oldMtime));
        const QString taken = Utility::makeConflictFileName(QStringLiteral("x.txt"), QDateTime::fromSecsSinceEpoch(oldMtime));
        QVERIFY(TwoSides::write(sides.local + taken, "an earlier conflict"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("x.txt"), "changed on the server"));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("x.txt")), QByteArray("changed on the server"));
        QCOMPARE(localTree.value(taken), QByteArray("an earlier conflict"));
        QVERIFY2(holdsContent(localTree, "changed locally"), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
    }

    // A conflict copy inside a directory that goes aside for a server file moves
    // with it: the journal keeps no conflict row for the place it left, so the
    // next run finds nothing to tidy up.
    void conflictCopyInADirectoryGoingAside()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/a.txt"), "a"));
        QVERIFY(sides.run());

        const QString conflictCopy =
            QStringLiteral("D/") + Utility::makeConflictFileName(QStringLiteral("a.txt"), QDateTime::fromSecsSinceEpoch(oldMtime));
        QVERIFY(TwoSides::write(sides.local + conflictCopy, "an earlier conflict"));
        QVERIFY(QDir(sides.remote + QStringLiteral("D")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D"), "a file in the place of D"));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(QStringLiteral("D")), QByteArray("a file in the place of D"));
        QVERIFY2(holdsContent(localTree, "an earlier conflict"), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        const QByteArrayList conflicts = sides.journal->conflictRecordPaths();
        for (const QByteArray &path : conflicts) {
            QVERIFY2(QFileInfo::exists(sides.local + QString::fromUtf8(path)), path.constData());
        }
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
        QCOMPARE(sides.journal->conflictRecordPaths(), conflicts);
    }

    // A directory moved on the server came down while its content did not all
    // follow (a run that ends there, by an error or a kill): the rows below it
    // keep their directory's row, so that a file put in its place later takes
    // them away.
    void rowsBelowADirectoryMovedWithItsContentLeftToDo()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/a.txt"), "a"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.remote + QStringLiteral("D"), sides.remote + QStringLiteral("E")));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("E/new.txt"), "new"));
        sides.server.setReply("GET", sides.account->davPath() + QStringLiteral("E/new.txt"), VXS::Test::HttpResponse::make(503));
        sides.run();
        QCOMPARE(VXS::Test::readFile(sides.local + QStringLiteral("E/a.txt")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(sides.local + QStringLiteral("E/new.txt")));
        sides.server.clearReplies();

        QVERIFY(QDir(sides.local + QStringLiteral("E")).removeRecursively());
        QVERIFY(QDir(sides.remote + QStringLiteral("E")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("E"), "a file in the place of E"));
        QVERIFY(sides.run());
        QCOMPARE(TwoSides::files(sides.local), TwoSides::files(sides.remote));
        QCOMPARE(sides.record(QStringLiteral("E"))._type, ItemTypeFile);
        QCOMPARE(sides.rowsBelow(QStringLiteral("E")), QStringList());
    }

    void serverChangeBelowALocallyMovedDirectoryComesAfterACutRun_data()
    {
        QTest::addColumn<QByteArray>("oldContent"); // empty: the server's file is new
        QTest::addColumn<bool>("localRemovalAfterTheCut");
        QTest::newRow("new server file") << QByteArray() << false;
        // The removal must not go up over the server's edit it never saw.
        QTest::newRow("server edit, local removal after the cut") << QByteArray("old") << true;
    }

    // Locally, a directory is moved while the server changes a file in a
    // directory below it. A run that ends (killed) after the moves went up but
    // before the file came down must not leave that directory's new ETag in the
    // journal: the next run lists it and brings the file.
    void serverChangeBelowALocallyMovedDirectoryComesAfterACutRun()
    {
        QFETCH(QByteArray, oldContent);
        QFETCH(bool, localRemovalAfterTheCut);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/S/a.txt"), "a"));
        if (!oldContent.isEmpty()) {
            QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/S/f.txt"), oldContent));
        }
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.local + QStringLiteral("D"), sides.local + QStringLiteral("P")));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/S/f.txt"), "changed on the server"));
        const QString download = sides.account->davPath() + QStringLiteral("P/S/f.txt");
        sides.server.setHeldReply("GET", download, VXS::Test::HttpResponse::make(503));
        const auto cut = QObject::connect(&sides.server, &VXS::Test::TestServer::requestReceived, sides.engine.get(),
            [&sides, download](const VXS::Test::RecordedRequest &request) {
                if (request.method == "GET" && request.path == download) {
                    sides.engine->abort(QStringLiteral("killed"));
                }
            });
        sides.run();
        QObject::disconnect(cut);
        QCOMPARE(TwoSides::files(sides.local).value(QStringLiteral("P/S/f.txt")), oldContent);
        sides.server.clearReplies();
        sides.server.releaseHeldReplies();
        if (localRemovalAfterTheCut) {
            QVERIFY(QFile::remove(sides.local + QStringLiteral("P/S/f.txt")));
        }

        QVERIFY(sides.run());
        QCOMPARE(TwoSides::files(sides.local).value(QStringLiteral("P/S/f.txt")), QByteArray("changed on the server"));
        QCOMPARE(TwoSides::files(sides.local), TwoSides::files(sides.remote));
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void entryMovedOutOfItsPlaceBelowAMovedDirectory_data()
    {
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("movedTo");
        for (const bool directory : {true, false}) {
            const QString kind = directory ? QStringLiteral("directory") : QStringLiteral("file");
            // Before and after the old name: the two are looked at in name order.
            QTest::newRow(qPrintable(kind + QStringLiteral(", new name after the old"))) << directory << QStringLiteral("z-moved");
            QTest::newRow(qPrintable(kind + QStringLiteral(", new name before the old"))) << directory << QStringLiteral("a-moved");
        }
    }

    // Locally, a directory is moved; then an entry in it is moved to another
    // name there, and a new entry of the same type is made at its old name.
    // The new entry takes the old one's journal row, so the moved entry goes up
    // as new: nothing either had is deleted on either side.
    void entryMovedOutOfItsPlaceBelowAMovedDirectory()
    {
        QFETCH(bool, directory);
        QFETCH(QString, movedTo);
        TwoSides sides(false);
        const QString oldEntry = directory ? QStringLiteral("Y/m-old/f.txt") : QStringLiteral("Y/m-old");
        QVERIFY(TwoSides::write(sides.remote + oldEntry, "kept"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/other.txt"), "other"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.local + QStringLiteral("Y"), sides.local + QStringLiteral("P")));
        QVERIFY(QDir().rename(sides.local + QStringLiteral("P/m-old"), sides.local + QStringLiteral("P/") + movedTo));
        if (directory) {
            QVERIFY(QDir().mkpath(sides.local + QStringLiteral("P/m-old")));
            QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/m-old/new.txt"), "new"));
        } else {
            QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/m-old"), "new"));
        }
        const auto written = TwoSides::files(sides.local);

        QVERIFY(sides.run());
        QCOMPARE(TwoSides::files(sides.local), written);
        QCOMPARE(TwoSides::files(sides.remote), written);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
        QCOMPARE(TwoSides::files(sides.local), written);
    }

    // A file renamed inside a directory that moved too is one move on the
    // server: its content is compared where it lies now, and not sent again.
    void fileRenamedBelowAMovedDirectoryIsNotSentAgain()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/old.txt"), "kept"));
        QVERIFY(sides.run());
        QVERIFY(!sides.record(QStringLiteral("Y/old.txt"))._checksumHeader.isEmpty());

        QVERIFY(QDir().rename(sides.local + QStringLiteral("Y"), sides.local + QStringLiteral("P")));
        QVERIFY(QDir().rename(sides.local + QStringLiteral("P/old.txt"), sides.local + QStringLiteral("P/new.txt")));
        sides.server.clearRequests();
        QVERIFY(sides.run());
        for (const auto &request : sides.server.requests()) {
            QVERIFY2(request.method != "PUT", qPrintable(request.path));
        }
        const QMap<QString, QByteArray> expected{{QStringLiteral("P/new.txt"), "kept"}};
        QCOMPARE(TwoSides::files(sides.remote), expected);
        QCOMPARE(TwoSides::files(sides.local), expected);
    }

    // Locally, a directory is moved and then a file is moved out of it, into a
    // directory the server moved. Both moves go up at once; when the server
    // takes the directory's first, the file's move is sent again from the
    // directory's new place.
    void fileMovedOutOfADirectoryMovedAtTheSameTime()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("Y/S/f.txt"), "moved"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/other.txt"), "other"));
        QVERIFY(sides.run());
        // Several requests at once, as folders have them.
        sides.engine->setSyncOptions(SyncOptions(nullptr));

        QVERIFY(QDir().rename(sides.local + QStringLiteral("Y"), sides.local + QStringLiteral("P")));
        QVERIFY(QDir().rename(sides.local + QStringLiteral("P/S/f.txt"), sides.local + QStringLiteral("D/g.txt")));
        QVERIFY(QDir().rename(sides.remote + QStringLiteral("D"), sides.remote + QStringLiteral("C")));
        // The server answers the file's move only once the directory's move is done.
        const QString fileSource = sides.account->davPath() + QStringLiteral("Y/S/f.txt");
        sides.server.setHeldReply("MOVE", fileSource, VXS::Test::HttpResponse::make(404));
        const auto release = QObject::connect(sides.engine.get(), &SyncEngine::itemCompleted, &sides.server, [&sides](const SyncFileItemPtr &item) {
            if (item->_file == QLatin1String("Y") && item->instruction() == CSYNC_INSTRUCTION_RENAME) {
                sides.server.releaseHeldReplies();
            }
        });

        QVERIFY(sides.run());
        QObject::disconnect(release);
        const QMap<QString, QByteArray> expected{{QStringLiteral("C/g.txt"), "moved"}, {QStringLiteral("C/other.txt"), "other"}};
        QCOMPARE(TwoSides::files(sides.remote), expected);
        QCOMPARE(TwoSides::files(sides.local), expected);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // On the server, a file is moved out of a directory, the directory is moved
    // too, and a new file takes the old file's name in it. The run that follows
    // the renames takes the new file in: the run asks for it.
    void newServerFileAtTheOldNameOfAFileMovedOutOfAMovedDirectory()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("U/f.txt"), "moved"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("X/other.txt"), "other"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.remote + QStringLiteral("U/f.txt"), sides.remote + QStringLiteral("X/a.txt")));
        QVERIFY(QDir().rename(sides.remote + QStringLiteral("U"), sides.remote + QStringLiteral("X/m")));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("X/m/f.txt"), "new at the old name"));
        const auto written = TwoSides::files(sides.remote);

        for (int run = 0; run < 3; ++run) {
            QVERIFY(sides.run());
            if (!sides.engine->isAnotherSyncNeeded()) {
                break;
            }
        }
        QCOMPARE(TwoSides::files(sides.local), written);
        QCOMPARE(TwoSides::files(sides.remote), written);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void newServerItemAtTheOldNameOfADirectoryMovedOutOfAMovedDirectory_data()
    {
        QTest::addColumn<bool>("newIsDirectory"); // what the server puts at the old name
        QTest::addColumn<bool>("localChange"); // a new local file in the directory moved out
        QTest::newRow("file, local change") << false << true;
        QTest::newRow("file") << false << false;
        QTest::newRow("directory, local change") << true << true;
    }

    // On the server, a directory is moved out of a directory that is moved
    // too, and a new item takes its old name there; locally a file is added to
    // the directory. The place it left is read before the moved directory: the
    // new item found there takes the local directory (as a conflict copy, or
    // by holding it), so the move found later is no move, and the directory
    // comes down as a new one; the files in it still follow the server's
    // moves. Nothing is lost, and no item fails for a directory two items
    // claimed.
    void newServerItemAtTheOldNameOfADirectoryMovedOutOfAMovedDirectory()
    {
        QFETCH(bool, newIsDirectory);
        QFETCH(bool, localChange);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("A/a.txt"), "a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("J/J/k.txt"), "k"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("U/u.txt"), "u"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.remote + QStringLiteral("J/J"), sides.remote + QStringLiteral("U/B")));
        const QString newItem = sides.remote + QStringLiteral("J/J") + (newIsDirectory ? QStringLiteral("/n.txt") : QString());
        QVERIFY(TwoSides::write(newItem, "new at the old name"));
        QVERIFY(QDir().rename(sides.remote + QStringLiteral("J"), sides.remote + QStringLiteral("A/Y")));
        if (localChange) {
            QVERIFY(TwoSides::write(sides.local + QStringLiteral("J/J/l.txt"), "new locally"));
        }
        const auto written = TwoSides::files(sides.remote);

        for (int run = 0; run < 3; ++run) {
            QVERIFY(sides.run());
            if (!sides.engine->isAnotherSyncNeeded()) {
                break;
            }
        }
        auto localTree = TwoSides::files(sides.local);
        const auto remoteTree = TwoSides::files(sides.remote);
        QVERIFY2(holdsContent(localTree, "new locally") == localChange, qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        if (localChange && !newIsDirectory) {
            // The local directory went aside with what the server did not move out of it.
            const QString copy = conflictCopyOf(localTree, QStringLiteral("A/Y/J"));
            QCOMPARE(copy, copy.left(copy.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/l.txt"));
            QCOMPARE(localTree.take(copy), QByteArray("new locally"));
        }
        if (localChange && newIsDirectory) {
            // The local directory holds the new one's place: what was added to it goes up there.
            QCOMPARE(remoteTree.value(QStringLiteral("A/Y/J/l.txt")), QByteArray("new locally"));
        }
        QCOMPARE(localTree, remoteTree);
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QCOMPARE(remoteTree.value(it.key()), it.value());
        }
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void fileMovedOutOfADirectoryGoingAside_data()
    {
        QTest::addColumn<QString>("directory"); // the one the server replaces by a file
        // Its job would run before the move's destination, or after it.
        QTest::newRow("destination later") << QStringLiteral("A/D");
        QTest::newRow("destination earlier") << QStringLiteral("X/D");
    }

    // The server moves a file out of a directory and puts a file in the
    // directory's place, while a new local file lands in the directory: the
    // directory goes aside with the new file only once the moved file has left
    // it for its new place, wherever that lies in the tree.
    void fileMovedOutOfADirectoryGoingAside()
    {
        QFETCH(QString, directory);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + directory + QStringLiteral("/k.txt"), "k"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("U/u.txt"), "u"));
        QVERIFY(sides.run());

        QVERIFY(QDir().rename(sides.remote + directory + QStringLiteral("/k.txt"), sides.remote + QStringLiteral("U/k.txt")));
        QVERIFY(QDir(sides.remote + directory).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + directory, "a file in the place of D"));
        QVERIFY(TwoSides::write(sides.local + directory + QStringLiteral("/l.txt"), "new locally"));
        const auto written = TwoSides::files(sides.remote);

        QVERIFY(sides.run());
        auto localTree = TwoSides::files(sides.local);
        const QString copy = conflictCopyOf(localTree, directory);
        QCOMPARE(copy, copy.left(copy.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/l.txt"));
        QCOMPARE(localTree.take(copy), QByteArray("new locally"));
        QCOMPARE(localTree, written);
        QCOMPARE(TwoSides::files(sides.remote), written);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void directoryMovedIntoOneGoingAsideWhileItsParentIsRenamed_data()
    {
        QTest::addColumn<bool>("renamedOnServer"); // which side renames "V" to "B"
        QTest::addColumn<QString>("destination"); // the directory the server replaces by a file, before the rename
        for (const bool renamedOnServer : {true, false}) {
            const QString side = renamedOnServer ? QStringLiteral("server rename, ") : QStringLiteral("local rename, ");
            // Inside "V" the destination is read after the moved directory's source; at the top, before it.
            QTest::newRow(qPrintable(side + QStringLiteral("source met first"))) << renamedOnServer << QStringLiteral("V/J");
            QTest::newRow(qPrintable(side + QStringLiteral("destination met first"))) << renamedOnServer << QStringLiteral("J");
        }
    }

    // Locally a directory is moved into one that the server replaced by a file,
    // while one side renames the moved directory's parent and the server adds a
    // file to the moved directory. The local directory goes aside with its
    // content; the server's directory, new file included, stays there and
    // comes down at its new place.
    void directoryMovedIntoOneGoingAsideWhileItsParentIsRenamed()
    {
        QFETCH(bool, renamedOnServer);
        QFETCH(QString, destination);
        const auto renamed = [](const QString &path) { return path.startsWith(QLatin1String("V/")) ? QStringLiteral("B") + path.mid(1) : path; };
        const auto onServer = [&](const QString &path) { return renamedOnServer ? renamed(path) : path; };
        const auto onDisk = [&](const QString &path) { return renamedOnServer ? path : renamed(path); };
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("V/Y/b.txt"), "b"));
        QVERIFY(TwoSides::write(sides.remote + destination + QStringLiteral("/j.txt"), "j"));
        QVERIFY(sides.run());

        const QString &renaming = renamedOnServer ? sides.remote : sides.local;
        QVERIFY(QDir().rename(renaming + QStringLiteral("V"), renaming + QStringLiteral("B")));
        QVERIFY(QDir().rename(sides.local + onDisk(QStringLiteral("V/Y")), sides.local + onDisk(destination) + QStringLiteral("/x")));
        QVERIFY(TwoSides::write(sides.remote + onServer(QStringLiteral("V/Y/new.txt")), "new on the server"));
        QVERIFY(QDir(sides.remote + onServer(destination)).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + onServer(destination), "a file in the place of J"));
        QMap<QString, QByteArray> expected;
        const auto written = TwoSides::files(sides.remote);
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            expected.insert(renamed(it.key()), it.value());
        }

        for (int run = 0; run < 3; ++run) {
            QVERIFY(sides.run());
            if (!sides.engine->isAnotherSyncNeeded()) {
                break;
            }
        }
        QCOMPARE(TwoSides::files(sides.remote), expected);
        // The local directory went aside whole, with the moved directory inside.
        auto localTree = TwoSides::files(sides.local);
        const QString copy = conflictCopyOf(localTree, renamed(destination));
        const QString copyDirectory = copy.left(copy.lastIndexOf(QLatin1Char('/')));
        QVERIFY2(!copy.isEmpty(), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        QCOMPARE(localTree.take(copyDirectory + QStringLiteral("/j.txt")), QByteArray("j"));
        QCOMPARE(localTree.take(copyDirectory + QStringLiteral("/x/b.txt")), QByteArray("b"));
        QCOMPARE(localTree, expected);
        QVERIFY(sides.record(QStringLiteral("B/Y/new.txt")).isValid());
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void serverMoveLeftUndoneIsNotForgotten_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("into a later directory") << QStringLiteral("B/f.txt") << QStringLiteral("X/f.txt");
        QTest::newRow("into an earlier directory") << QStringLiteral("X/f.txt") << QStringLiteral("B/f.txt");
        QTest::newRow("out of a nested directory") << QStringLiteral("B/C/f.txt") << QStringLiteral("X/f.txt");
    }

    // The server moved a file into another directory, and a run ended before
    // the local copy followed (killed there, or, as here, the file was in use).
    // The directories the file left must not vouch for the server's content as
    // if the move were done: the file, edited on the server meanwhile, then
    // comes down as a new one, and the next run must still see that the old
    // place is gone on the server rather than keep the stale copy for good.
    void serverMoveLeftUndoneIsNotForgotten()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + from, "f"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("B/b.txt"), "b"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("X/x.txt"), "x"));
        QVERIFY(sides.run());

        QVERIFY(QFile::rename(sides.remote + from, sides.remote + to));
        {
            VXS::Test::LockHolder lock(sides.local + from);
            QVERIFY(lock.held());
            sides.run();
        }
        QCOMPARE(VXS::Test::readFile(sides.local + from), QByteArray("f"));
        QVERIFY(!QFileInfo::exists(sides.local + to));
        // As after a kill: no failure on record holds the next run back.
        sides.journal->wipeErrorBlacklist();
        QVERIFY(TwoSides::write(sides.remote + to, "edited after the move"));

        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        QCOMPARE(localTree.value(to), QByteArray("edited after the move"));
        QCOMPARE(localTree, TwoSides::files(sides.remote));
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void serverFileInPlaceOfADirectoryAfterAnUnfinishedDownload_data()
    {
        QTest::addColumn<bool>("localRemovesParent");
        QTest::newRow("directory above kept") << false;
        // The directory above comes back for the server's change: made anew by the run.
        QTest::newRow("directory above removed locally") << true;
    }

    // The server put a file in the place of a directory, whose local copy went
    // aside before the download of the file failed (or the run was killed
    // there): the directory above must not vouch for the old state, or the next
    // run takes the missing local copy for a deletion and deletes the server's file.
    void serverFileInPlaceOfADirectoryAfterAnUnfinishedDownload()
    {
        QFETCH(bool, localRemovesParent);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/X/a.txt"), "a"));
        if (!localRemovesParent) {
            // Without a removal of its own to send, the run leaves the server's D as it was.
            QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/b.txt"), "b"));
        }
        QVERIFY(sides.run());

        if (localRemovesParent) {
            QVERIFY(QDir(sides.local + QStringLiteral("D")).removeRecursively());
        }
        QVERIFY(QDir(sides.remote + QStringLiteral("D/X")).removeRecursively());
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/X"), "a file in the place of X"));
        sides.server.setReply("GET", sides.account->davPath() + QStringLiteral("D/X"), VXS::Test::HttpResponse::make(503));
        sides.run();
        QVERIFY(!QFileInfo::exists(sides.local + QStringLiteral("D/X")));
        sides.server.clearReplies();
        // The server answers again: no waiting for the retry of the failed download.
        sides.journal->wipeErrorBlacklist();

        sides.run();
        QVERIFY(sides.run());
        QCOMPARE(TwoSides::files(sides.remote).value(QStringLiteral("D/X")), QByteArray("a file in the place of X"));
        QCOMPARE(TwoSides::files(sides.local).value(QStringLiteral("D/X")), QByteArray("a file in the place of X"));
    }

    // A directory on one side and a file on the other at one name, both new to
    // the journal (or both changed since its row): the two are never one item,
    // whatever an interrupted upload left behind or however size and time
    // happen to agree. The server's item keeps the name on both sides, the local
    // one goes aside as a conflict copy, and the next run has nothing to do.
    void directoryAndFileAtOneName_data()
    {
        QTest::addColumn<bool>("localDirectory");
        QTest::addColumn<bool>("synced"); // the name was a synchronised file before
        QTest::addColumn<bool>("interruptedUpload"); // the server's file is what a killed upload sent
        QTest::newRow("local directory, server file") << true << false << false;
        QTest::newRow("local directory, server file of an interrupted upload") << true << false << true;
        QTest::newRow("local directory, server edit of an interrupted upload") << true << true << true;
        QTest::newRow("local file, server directory of its size and time") << false << false << false;
    }

    void directoryAndFileAtOneName()
    {
        QFETCH(bool, localDirectory);
        QFETCH(bool, synced);
        QFETCH(bool, interruptedUpload);

        TwoSides sides(false);
        if (synced) {
            QVERIFY(TwoSides::write(sides.remote + QStringLiteral("x"), "synced"));
            QVERIFY(sides.run());
            QVERIFY(QFile::remove(sides.local + QStringLiteral("x")));
        }
        const QByteArray serverContent = "written on the server";
        const QByteArray localContent = localDirectory ? QByteArray("written locally") : QByteArray();
        QVERIFY(TwoSides::write(sides.remote + (localDirectory ? QStringLiteral("x") : QStringLiteral("x/inside.txt")), serverContent));
        QVERIFY(TwoSides::write(sides.local + (localDirectory ? QStringLiteral("x/inside.txt") : QStringLiteral("x")), localContent));
        // A listed directory has no size: an empty local file of the directory's time looks the same.
        QVERIFY(FileSystem::setModTime(sides.remote + QStringLiteral("x"), oldMtime));
        QVERIFY(FileSystem::setModTime(sides.local + QStringLiteral("x"), oldMtime));
        if (interruptedUpload) {
            sides.recordInterruptedUpload(QStringLiteral("x"), serverContent);
        }

        sides.run();
        QVERIFY(sides.run());
        const auto localTree = TwoSides::files(sides.local);
        const QString conflictCopy = conflictCopyOf(localTree, QStringLiteral("x"));
        QVERIFY2(!conflictCopy.isEmpty(), qPrintable(QStringList(localTree.keys()).join(QLatin1Char(','))));
        QCOMPARE(localTree.value(conflictCopy), localContent);
        auto withoutConflictCopy = localTree;
        withoutConflictCopy.remove(conflictCopy);
        const auto remoteTree = TwoSides::files(sides.remote);
        QCOMPARE(remoteTree.size(), 1);
        QCOMPARE(remoteTree.first(), serverContent);
        QCOMPARE(withoutConflictCopy, remoteTree);
        QCOMPARE(sides.record(QStringLiteral("x"))._type, localDirectory ? ItemTypeFile : ItemTypeDirectory);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void editAfterAnInterruptedUploadGoesUpWithItsOwnChecksum_data()
    {
        QTest::addColumn<bool>("tus");
        QTest::newRow("single PUT") << false;
        QTest::newRow("TUS") << true;
    }

    // The server holds what an upload killed before its answer sent, and the
    // file was edited here since: the edit goes up with the checksum of its own
    // bytes. The server keeps the checksum an upload gives, and every client
    // that downloads the file checks it against that.
    void editAfterAnInterruptedUploadGoesUpWithItsOwnChecksum()
    {
        QFETCH(bool, tus);
        TwoSides sides(tus);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("f.txt"), "synced"));
        QVERIFY(sides.run());

        const QByteArray sent = "what the killed upload sent";
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("f.txt"), sent));
        sides.recordInterruptedUpload(QStringLiteral("f.txt"), sent);
        const QByteArray edit = "edited here after the upload was killed";
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("f.txt"), edit));
        QVERIFY(FileSystem::setModTime(sides.local + QStringLiteral("f.txt"), oldMtime + 60));

        QVERIFY(sides.run());
        QCOMPARE(VXS::Test::readFile(sides.remote + QStringLiteral("f.txt")), edit);
        const QByteArray editChecksum = "SHA1:" + QCryptographicHash::hash(edit, QCryptographicHash::Sha1).toHex();
        QCOMPARE(sides.record(QStringLiteral("f.txt"))._checksumHeader, editChecksum);

        // Another client of the server downloads the file and checks it.
        QTemporaryDir other;
        const QString otherLocal = other.path() + QLatin1Char('/');
        SyncJournalDb otherJournal(otherLocal + QStringLiteral(".sync_journal.db"));
        SyncEngine otherEngine(sides.account.get(), sides.account->davUrl(), otherLocal, QString(), &otherJournal);
        otherEngine.addManualExclude(QStringLiteral(".sync_journal.db*"));
        otherEngine.setSyncOptions(SyncOptions(nullptr));
        QStringList errors;
        connect(&otherEngine, &SyncEngine::itemCompleted, this, [&errors](const SyncFileItemPtr &item) {
            if (item->_status != SyncFileItem::Success && item->_status != SyncFileItem::NoStatus) {
                errors.append(item->_file + QStringLiteral(": ") + item->_errorString.value());
            }
        });
        QSignalSpy finished(&otherEngine, &SyncEngine::finished);
        otherEngine.startSync();
        QVERIFY(finished.wait(waitMsTwoSidedChanges));
        QVERIFY2(finished.first().first().toBool(), qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(VXS::Test::readFile(otherLocal + QStringLiteral("f.txt")), edit);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    void editUploadedBeforeTheUserMovedItsDirectoryIsRecordedAtItsNewPlace_data()
    {
        QTest::addColumn<bool>("listsChecksums");
        QTest::newRow("found by its checksum") << true;
        // Only size and time tell that the server holds the edit.
        QTest::newRow("server without checksums") << false;
    }

    // A killed run's upload of an edit reached the server, and the user then
    // renamed the file's directory: the rename carries the edit's row, not the
    // old one, or the next run would upload the same bytes again.
    void editUploadedBeforeTheUserMovedItsDirectoryIsRecordedAtItsNewPlace()
    {
        QFETCH(bool, listsChecksums);
        TwoSides sides(false);
        sides.server.setListsChecksums(listsChecksums);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/f.txt"), "synced"));
        QVERIFY(sides.run());

        const QByteArray edit = "the edit the killed run uploaded";
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D/f.txt"), edit));
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("D/f.txt"), edit));
        sides.recordInterruptedUpload(QStringLiteral("D/f.txt"), edit);
        QVERIFY(QDir().rename(sides.local + QStringLiteral("D"), sides.local + QStringLiteral("E")));

        QVERIFY(sides.run());
        QCOMPARE(VXS::Test::readFile(sides.remote + QStringLiteral("E/f.txt")), edit);
        QCOMPARE(sides.record(QStringLiteral("E/f.txt"))._fileSize, edit.size());
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // A killed run can leave rows below a path the journal holds as a file. A
    // removal of that file takes them along: no later run visits a path that
    // exists nowhere, so they would stay for good.
    void rowsBelowARemovedFileGo_data()
    {
        QTest::addColumn<bool>("removedOnTheServer");
        QTest::newRow("removed on the server") << true;
        QTest::newRow("removed locally") << false;
    }

    void rowsBelowARemovedFileGo()
    {
        QFETCH(bool, removedOnTheServer);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("D"), "a file"));
        QVERIFY(sides.run());
        SyncJournalFileRecord stale = sides.record(QStringLiteral("D"));
        stale._path = "D/x";
        stale._fileId = "stale-row";
        sides.journal->setFileRecord(stale);
        sides.journal->commit(QStringLiteral("a row a killed run left"));
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")), QStringList{QStringLiteral("D/x")});

        QVERIFY(QFile::remove((removedOnTheServer ? sides.remote : sides.local) + QStringLiteral("D")));
        QVERIFY(sides.run());
        QVERIFY(!sides.record(QStringLiteral("D")).isValid());
        QCOMPARE(sides.rowsBelow(QStringLiteral("D")), QStringList());
    }

    // The runs that settle a change below a directory store what the server
    // holds after it for every directory above, at any depth: the next run
    // without a change has nothing to do, not even metadata to take.
    void nextRunIsQuietAfterAChangeBelowADirectory_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("change");
        for (const QString &parent : {QStringLiteral("p1"), QStringLiteral("p1/p 2"), QStringLiteral("p1/p 2/über")}) {
            for (const QString &change : {QStringLiteral("server deletes, local edits"), QStringLiteral("local deletes, server edits"),
                     QStringLiteral("server file becomes a directory"), QStringLiteral("server directory becomes a file")}) {
                QTest::newRow(qPrintable(parent + QStringLiteral(": ") + change)) << parent << change;
            }
        }
    }

    void nextRunIsQuietAfterAChangeBelowADirectory()
    {
        QFETCH(QString, parent);
        QFETCH(QString, change);
        TwoSides sides(false);
        const QString directory = parent + QStringLiteral("/D");
        const QString file = directory + QStringLiteral("/f.txt");
        const QString item = parent + QStringLiteral("/x");
        const bool typeChange = change.contains(QLatin1String("becomes"));
        QVERIFY(TwoSides::write(sides.remote + parent + QStringLiteral("/other.txt"), "stays"));
        if (typeChange) {
            QVERIFY(TwoSides::write(sides.remote + (change.endsWith(QLatin1String("directory")) ? item : item + QStringLiteral("/in.txt")), "synced"));
        } else {
            QVERIFY(TwoSides::write(sides.remote + file, "synced"));
        }
        QVERIFY(sides.run());
        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());

        if (change == QLatin1String("server deletes, local edits")) {
            QVERIFY(QDir(sides.remote + directory).removeRecursively());
            QVERIFY(VXS::Test::writeFile(sides.local + file, "edited locally") && FileSystem::setModTime(sides.local + file, oldMtime + 10));
        } else if (change == QLatin1String("local deletes, server edits")) {
            QVERIFY(QDir(sides.local + directory).removeRecursively());
            QVERIFY(VXS::Test::writeFile(sides.remote + file, "edited on the server") && FileSystem::setModTime(sides.remote + file, oldMtime + 10));
        } else if (change == QLatin1String("server file becomes a directory")) {
            QVERIFY(QFile::remove(sides.remote + item));
            QVERIFY(TwoSides::write(sides.remote + item + QStringLiteral("/in.txt"), "in the new directory"));
        } else {
            QVERIFY(QDir(sides.remote + item).removeRecursively());
            QVERIFY(TwoSides::write(sides.remote + item, "a file in the place of the directory"));
        }

        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());
        // A directory the server replaced by a file goes aside locally, as a conflict copy.
        auto local = TwoSides::files(sides.local);
        local.removeIf([](const auto &entry) { return entry.key().contains(QLatin1String(" (conflicted copy ")); });
        QCOMPARE(local, TwoSides::files(sides.remote));
    }

    // A directory the server removed stays locally while a conflict copy lies
    // in it; the server's state of the directories above it is stored all the
    // same, so the next run has nothing to do.
    void nextRunIsQuietWithADirectoryKeptForAConflictCopy_data()
    {
        QTest::addColumn<QString>("kept"); // the directory the conflict copy keeps, below "P"
        QTest::addColumn<bool>("parentComesBack"); // a local edit brings the server's removed "P" back
        for (const QString &kept : {QStringLiteral("P/D"), QStringLiteral("P/D/sub")}) {
            for (const bool comesBack : {false, true}) {
                QTest::newRow(qPrintable(kept + (comesBack ? QStringLiteral(", P comes back") : QString()))) << kept << comesBack;
            }
        }
    }

    void nextRunIsQuietWithADirectoryKeptForAConflictCopy()
    {
        QFETCH(QString, kept);
        QFETCH(bool, parentComesBack);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/other.txt"), "stays"));
        QVERIFY(TwoSides::write(sides.remote + kept + QStringLiteral("/a.txt"), "synced"));
        QVERIFY(sides.run());
        QVERIFY(TwoSides::write(sides.local + kept + QStringLiteral("/a (conflicted copy 2026-12-10 080638).txt"), "a conflict copy"));
        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());

        if (parentComesBack) {
            QVERIFY(QDir(sides.remote + QStringLiteral("P")).removeRecursively());
            QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/other.txt"), "edited locally") && FileSystem::setModTime(sides.local + QStringLiteral("P/other.txt"), oldMtime + 10));
        } else {
            QVERIFY(QDir(sides.remote + QStringLiteral("P/D")).removeRecursively());
        }
        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());
        QVERIFY(QFileInfo::exists(sides.local + kept + QStringLiteral("/a (conflicted copy 2026-12-10 080638).txt")));
        QCOMPARE(TwoSides::files(sides.remote), (QMap<QString, QByteArray>{{QStringLiteral("P/other.txt"), parentComesBack ? "edited locally" : "stays"}}));

        // A file made in it later goes up, and the directory is made again on the server for it.
        QVERIFY(TwoSides::write(sides.local + kept + QStringLiteral("/new.txt"), "new in the kept directory"));
        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());
        QCOMPARE(TwoSides::files(sides.remote).value(kept + QStringLiteral("/new.txt")), QByteArray("new in the kept directory"));
    }

    void localMoveAboveADirectoryKeptForAConflictCopy_data()
    {
        QTest::addColumn<QString>("kept"); // the directory the conflict copy keeps, below "P"
        QTest::addColumn<bool>("movedOut"); // the server's "P" went out of the folder, else it was removed
        for (const QString &kept : {QStringLiteral("G"), QStringLiteral("G/sub")}) {
            for (const bool movedOut : {true, false}) {
                QTest::newRow(qPrintable(QStringLiteral("P/") + kept + (movedOut ? QStringLiteral(", P moved out") : QStringLiteral(", P removed"))))
                    << kept << movedOut;
            }
        }
    }

    // The server lost a directory while a local file made it come back, and a
    // directory in it stays locally for a conflict copy, which the server has
    // not got. The directory is then moved locally and a file is written into
    // the kept one: one run makes the kept directory on the server at its new
    // place and uploads the file, without an error, and the next run is quiet.
    void localMoveAboveADirectoryKeptForAConflictCopy()
    {
        QFETCH(QString, kept);
        QFETCH(bool, movedOut);
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/") + kept + QStringLiteral("/a.txt"), "synced"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/f.txt"), "f"));
        QVERIFY(sides.run());

        const QString conflictCopy = kept + QStringLiteral("/a (conflicted copy 2026-01-01 000000).txt");
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/") + conflictCopy, "a conflict copy"));
        QVERIFY(TwoSides::write(sides.local + QStringLiteral("P/new.txt"), "new in P"));
        if (movedOut) {
            QVERIFY(QDir().rename(sides.remote + QStringLiteral("P"), sides.dir.filePath(QStringLiteral("moved-away"))));
        } else {
            QVERIFY(QDir(sides.remote + QStringLiteral("P")).removeRecursively());
        }
        QVERIFY(sides.run());
        QCOMPARE(TwoSides::files(sides.remote), (QMap<QString, QByteArray>{{QStringLiteral("P/new.txt"), "new in P"}}));
        QVERIFY(QFileInfo::exists(sides.local + QStringLiteral("P/") + conflictCopy));

        QVERIFY(QDir(sides.local).rename(QStringLiteral("P"), QStringLiteral("Q")));
        const QString written = QStringLiteral("Q/") + kept + QStringLiteral("/n.txt");
        QVERIFY(TwoSides::write(sides.local + written, "new in the kept directory"));
        QStringList transferred;
        QVERIFY(sides.run(&transferred));
        QVERIFY2(transferred.contains(written), qPrintable(transferred.join(QLatin1Char(','))));
        const QMap<QString, QByteArray> expected{{QStringLiteral("Q/new.txt"), "new in P"}, {written, "new in the kept directory"}};
        QCOMPARE(TwoSides::files(sides.remote), expected);
        auto local = TwoSides::files(sides.local);
        QCOMPARE(local.take(QStringLiteral("Q/") + conflictCopy), QByteArray("a conflict copy"));
        QCOMPARE(local, expected);
        QCOMPARE(sides.transfersOfNextRun(), QStringList());
    }

    // The server moved a directory while a directory in it was moved out
    // locally: the run's move on the server leaves the directory at its new
    // place, whose ETag and those above it are stored, so the next run is quiet.
    void nextRunIsQuietAfterAMoveOutOfADirectoryTheServerMoved()
    {
        TwoSides sides(false);
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("S/a/f.txt"), "in a"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("S/s.txt"), "stays in S"));
        QVERIFY(TwoSides::write(sides.remote + QStringLiteral("P/p.txt"), "in P"));
        QVERIFY(QDir(sides.remote).mkpath(QStringLiteral("R")));
        QVERIFY(sides.run());

        QVERIFY(QDir(sides.remote).rename(QStringLiteral("S"), QStringLiteral("P/Q")));
        QVERIFY(QDir(sides.local).rename(QStringLiteral("S/a"), QStringLiteral("R/b")));
        QCOMPARE(sides.itemsOfTheRunAfterSettling(), QStringList());
        QCOMPARE(TwoSides::files(sides.remote),
            (QMap<QString, QByteArray>{{QStringLiteral("P/Q/s.txt"), "stays in S"}, {QStringLiteral("P/p.txt"), "in P"}, {QStringLiteral("R/b/f.txt"), "in a"}}));
        QCOMPARE(TwoSides::files(sides.local), TwoSides::files(sides.remote));
    }

    // A local type change settles in the run and the follow-up it asks for; the
    // server's permissions of the replaced item say nothing about the new one.
    void localTypeChangeSettles_data()
    {
        QTest::addColumn<bool>("toDirectory");
        QTest::addColumn<bool>("tus");
        QTest::newRow("file to directory") << true << false;
        QTest::newRow("file to directory tus") << true << true;
        QTest::newRow("directory to file") << false << false;
        QTest::newRow("directory to file tus") << false << true;
    }

    void localTypeChangeSettles()
    {
        QFETCH(bool, toDirectory);
        QFETCH(bool, tus);

        TwoSides sides(tus);
        QVERIFY(TwoSides::write(sides.remote + (toDirectory ? QStringLiteral("x") : QStringLiteral("x/a.txt")), "synced"));
        QVERIFY(sides.run());

        QVERIFY(toDirectory ? QFile::remove(sides.local + QStringLiteral("x")) : QDir(sides.local + QStringLiteral("x")).removeRecursively());
        const QMap<QString, QByteArray> written = toDirectory
            ? QMap<QString, QByteArray>{{QStringLiteral("x/\u00fcber.txt"), "new file"}, {QStringLiteral("x/sub/b c.txt"), "deeper"}}
            : QMap<QString, QByteArray>{{QStringLiteral("x"), "a file in the place of x"}};
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QVERIFY(TwoSides::write(sides.local + it.key(), it.value()));
        }

        QVERIFY(sides.run());
        // A directory that replaced a server file gets its content in the follow-up run.
        QCOMPARE(sides.engine->isAnotherSyncNeeded(), toDirectory);
        if (toDirectory) {
            QVERIFY(sides.run());
        }
        QCOMPARE(TwoSides::files(sides.remote), written);
        const SyncJournalFileRecord record = sides.record(QStringLiteral("x"));
        QCOMPARE(record._type, toDirectory ? ItemTypeDirectory : ItemTypeFile);
        QCOMPARE(record._remotePerm.hasPermission(RemotePermissions::MayAddFile), toDirectory);
        QVERIFY(record._remotePerm.hasPermission(RemotePermissions::MayDelete));
        QStringList transferred;
        QVERIFY(sides.run(&transferred));
        QCOMPARE(transferred, QStringList());
        QCOMPARE(sides.record(QStringLiteral("x"))._remotePerm, record._remotePerm);
    }
};

VX_TEST_MAIN(TestTwoSidedChanges)
#include "testtwosidedchanges.moc"
