// A folder kept in step with a server by SyncEngine alone: the vx-testserver
// program in a process of its own with its own data directory, reached over
// HTTPS. Mixed runs converge to equal trees and a second run has nothing to do;
// a client killed with SIGKILL at any moment loses nothing, the server never
// shows a partial file and the next run completes.

#include "endtoendfixture.h"

#include "common/syncjournaldb.h"
#include "common/utility.h"

#include "libsync/syncresult.h"

#include "server/testserver.h"
#include "support/childprocess.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <algorithm>

using namespace VXS;
using namespace VXS::Test;

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mixedRunsConvergeAndASecondRunIsIdle_data()
    {
        QTest::addColumn<bool>("tus");
        QTest::newRow("put") << false;
        QTest::newRow("tus") << true;
    }

    void mixedRunsConvergeAndASecondRunIsIdle()
    {
        QFETCH(bool, tus);
        Folders f;
        ServerProcess server(f.serverData);
        QVERIFY(server.isRunning());
        const ClientSetup setup{f.local, server.address(), tus, 64 * 1024};

        // First run: downloads, uploads of small and large files, directories both ways.
        VX_WRITE_FILE(f.server(QStringLiteral("remote.txt")), "from the server");
        VX_WRITE_FILE(f.server(QStringLiteral("shared/a.txt")), "a");
        VX_WRITE_FILE(f.server(QStringLiteral("shared/deep/b.bin")), patternBytes(300 * 1024, 1));
        VX_WRITE_FILE(f.server(QStringLiteral("to-rename-remotely.txt")), "moves on the server");
        VX_WRITE_FILE(f.server(QStringLiteral("to-delete-remotely.txt")), "goes on the server");
        VX_WRITE_FILE(f.server(QStringLiteral("conflict.txt")), "base");
        QVERIFY(writeSettledFile(f.local + QStringLiteral("local.txt"), "from the client"));
        QVERIFY(writeSettledFile(f.local + QStringLiteral("big.bin"), patternBytes(1024 * 1024 + 17, 2)));
        QVERIFY(writeSettledFile(f.local + QStringLiteral("newdir/inner.txt"), "inner"));
        QVERIFY(QDir().mkpath(f.local + QStringLiteral("emptydir")));
        RunResult first = syncOnce(setup);
        QVERIFY2(first.success, qPrintable(describe(first)));
        QCOMPARE(firstDifference(treeOf(f.local), treeOf(f.serverData)), QString());
        QVERIFY(first.journalWritten); // the journal writes show, so their absence means something below

        // Second round: renames both ways, deletions both ways, a new directory, a
        // change on both sides of one file, and a changed large file.
        QVERIFY(QFile::rename(f.local + QStringLiteral("local.txt"), f.local + QStringLiteral("renamed-locally.txt")));
        QVERIFY(QFile::rename(f.local + QStringLiteral("newdir"), f.local + QStringLiteral("movedir")));
        QVERIFY(QFile::rename(f.server(QStringLiteral("to-rename-remotely.txt")), f.server(QStringLiteral("shared/renamed-remotely.txt"))));
        QVERIFY(QFile::remove(f.server(QStringLiteral("to-delete-remotely.txt"))));
        QVERIFY(QFile::remove(f.local + QStringLiteral("shared/a.txt")));
        QVERIFY(QDir().mkpath(f.server(QStringLiteral("server-made/sub"))));
        QVERIFY(writeSettledFile(f.local + QStringLiteral("conflict.txt"), "the client's version"));
        VX_WRITE_FILE(f.server(QStringLiteral("conflict.txt")), "the server's version, longer");
        QVERIFY(writeSettledFile(f.local + QStringLiteral("big.bin"), patternBytes(2 * 1024 * 1024 + 3, 3)));
        RunResult second = syncOnce(setup);
        QVERIFY2(second.success, qPrintable(describe(second)));

        // The conflict copy keeps the client's bytes and stays local.
        QMap<QString, QByteArray> local = treeOf(f.local);
        QStringList conflictCopies;
        for (auto it = local.begin(); it != local.end();) {
            if (Utility::isConflictFile(it.key())) {
                QCOMPARE(it.value(), QByteArray("the client's version"));
                conflictCopies.append(it.key());
                it = local.erase(it);
            } else {
                ++it;
            }
        }
        QCOMPARE(conflictCopies.size(), 1);
        const QMap<QString, QByteArray> remote = treeOf(f.serverData);
        QCOMPARE(firstDifference(local, remote), QString());
        QCOMPARE(remote.value(QStringLiteral("conflict.txt")), QByteArray("the server's version, longer"));
        QCOMPARE(remote.value(QStringLiteral("movedir/inner.txt")), QByteArray("inner"));
        QCOMPARE(remote.value(QStringLiteral("renamed-locally.txt")), QByteArray("from the client"));
        QVERIFY(local.contains(QStringLiteral("shared/renamed-remotely.txt")));
        QVERIFY(local.contains(QStringLiteral("server-made/sub")));
        QVERIFY(!remote.contains(QStringLiteral("shared/a.txt")));
        QVERIFY(!local.contains(QStringLiteral("to-delete-remotely.txt")));

        // Nothing changed: the next run transfers nothing and changes neither tree.
        // It only learns the entity tags the server gave the directories that its
        // own changes touched (a move, a removal inside): they are newer than the
        // ones the changes were discovered with, and only a listing can tell them
        // apart from another client's change.
        SyncJournalDb journal(setup.localPath + journalName);
        const RunResult learning = syncOnce(setup, Halfway::Ignore, &journal);
        QVERIFY2(learning.success, qPrintable(describe(learning)));
        QStringList touched = itemsOf(learning);
        const QString knownConflict = conflictCopies.first() + QStringLiteral(":CSYNC_INSTRUCTION_IGNORE:Conflict");
        for (const QString &item : {QStringLiteral("movedir:CSYNC_INSTRUCTION_UPDATE_METADATA:Success"),
                 QStringLiteral("shared:CSYNC_INSTRUCTION_UPDATE_METADATA:Success"), knownConflict}) {
            touched.removeOne(item);
        }
        QVERIFY2(touched.isEmpty(), qPrintable(itemsOf(learning).join(QLatin1Char(' '))));
        QCOMPARE(treeOf(f.serverData), remote);

        // From then on a run is idle: it lists, writes nothing on either side or to
        // the journal, and names the conflict copy only as the one already known.
        // (The journal stays open between runs, as the sync folder keeps it.)
        for (int round = 0; round < 2; ++round) {
            const QMap<QString, QString> stamps = localStampsOf(f.local);
            const RunResult idle = syncOnce(setup, Halfway::Ignore, &journal);
            QVERIFY2(idle.success, qPrintable(describe(idle)));
            QCOMPARE(itemsOf(idle), QStringList{knownConflict});
            SyncResult reported;
            for (const auto &item : idle.completed) {
                reported.processCompletedItem(item);
            }
            QCOMPARE(reported.numNewConflictItems(), 0);
            QCOMPARE(reported.numOldConflictItems(), 1);
            QVERIFY2(!idle.journalWritten, "an idle run wrote to the journal");
            const QStringList notListings = idle.requests.filter(QRegularExpression(QStringLiteral("^(?!PROPFIND )")));
            QVERIFY2(notListings.isEmpty(), qPrintable(notListings.join(QStringLiteral(", "))));
            QVERIFY(!idle.requests.isEmpty());
            QCOMPARE(localStampsOf(f.local), stamps);
            QCOMPARE(treeOf(f.serverData), remote);
        }
    }

    void killedDuringALargeUpload_data()
    {
        QTest::addColumn<bool>("tus");
        QTest::newRow("put") << false;
        QTest::newRow("tus") << true;
    }

    void killedDuringALargeUpload()
    {
        QFETCH(bool, tus);
        Folders f;
        ServerProcess server(f.serverData);
        QVERIFY(server.isRunning());
        const ClientSetup setup{f.local, server.address(), tus, 1024 * 1024};
        const QByteArray large = patternBytes(24 * 1024 * 1024, 7);
        QVERIFY(writeSettledFile(f.local + QStringLiteral("large.bin"), large));

        const auto child = ChildProcess::start(QStringLiteral("syncFolderHeldHalfway"), setup.toArguments());
        QVERIFY(child);
        QByteArray output;
        while (!output.contains("halfway") && child->state() == QProcess::Running && child->waitForReadyRead(runTimeoutMs)) {
            output += child->readAll();
        }
        const auto killed = ChildProcess::kill(child.get());
        QVERIFY2(output.contains("halfway"), killed.standardError.constData());
        QVERIFY2(killed.crashed, "the upload ended before the kill");
        // Whatever arrived before the kill stays out of sight: the server shows the
        // file whole or not at all (on a loaded machine the last bytes can reach
        // the server while the kill is still on its way).
        const QString onServer = f.server(QStringLiteral("large.bin"));
        QVERIFY(!QFileInfo::exists(onServer) || readFile(onServer) == large);
        QVERIFY(journalOpensCleanly(f.local));

        const RunResult next = syncOnce(setup);
        QVERIFY2(next.success, qPrintable(describe(next)));
        QVERIFY(readFile(f.server(QStringLiteral("large.bin"))) == large);
        QCOMPARE(firstDifference(treeOf(f.local), treeOf(f.serverData)), QString());
    }

    // A resumable upload killed after some of its chunks went through goes on
    // where the server stands: the next run sends only what the server lacks.
    // The server runs in this process, so that its record of requests is at hand.
    void killedResumableUploadGoesOnAtTheServersOffset()
    {
        Folders f;
        TestServer server;
        server.serveDirectory(QStringLiteral("/remote.php/dav/files/%1/").arg(userName), f.serverData);
        QVERIFY(server.start());
        const ClientSetup setup{f.local, {server.tlsUrl(), server.authorityFile()}, true, 1024 * 1024};
        const QByteArray large = patternBytes(8 * 1024 * 1024, 11);
        QVERIFY(writeSettledFile(f.local + QStringLiteral("large.bin"), large));

        const auto child = ChildProcess::start(QStringLiteral("syncFolderHeldHalfway"), setup.toArguments());
        QVERIFY(child);
        // The server answers on this thread: wait in its event loop.
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += child->readAll();
                return output.contains("halfway") || child->state() != QProcess::Running;
            },
            runTimeoutMs));
        const auto killed = ChildProcess::kill(child.get());
        QVERIFY2(output.contains("halfway"), killed.standardError.constData());
        QVERIFY2(killed.crashed, "the upload ended before the kill");
        QVERIFY(!QFileInfo::exists(f.server(QStringLiteral("large.bin"))));

        // The killed client's last requests may reach the record only later, on its own connections.
        int childConnections = 0;
        for (const auto &request : server.requests()) {
            childConnections = qMax(childConnections, request.connection);
        }
        const RunResult next = syncOnce(setup);
        QVERIFY2(next.success, qPrintable(describe(next)));
        QVERIFY(readFile(f.server(QStringLiteral("large.bin"))) == large);
        qint64 sent = 0;
        QByteArrayList methods;
        for (const auto &request : server.requests()) {
            if (request.connection > childConnections && (request.method == "POST" || request.method == "PATCH" || request.method == "HEAD")) {
                methods.append(request.method);
                sent += request.bodySize;
            }
        }
        QCOMPARE(methods.value(0), QByteArray("HEAD"));
        QVERIFY2(!methods.contains("POST"), methods.join(' ').constData());
        QVERIFY2(sent < large.size(), qPrintable(QStringLiteral("%1 bytes sent again").arg(sent)));
    }

    // Kills at random moments of mixed runs; the changes of each round touch
    // other files than the rounds before did on the other side, so the tree
    // the runs must end with is known. The seed is printed for a rerun.
    void killsAtRandomMomentsLoseNothing()
    {
        const quint32 seed = qEnvironmentVariableIsSet("VX_KILL_SEED") ? qEnvironmentVariableIntValue("VX_KILL_SEED")
                                                                         : QRandomGenerator::global()->generate();
        qInfo("kill loop seed %u", seed);
        QRandomGenerator random(seed);
        Folders f;
        ServerProcess server(f.serverData);
        QVERIFY(server.isRunning());
        ClientSetup setup{f.local, server.address(), false, 256 * 1024};

        QMap<QString, QByteArray> expected; // path -> bytes, "<dir>" for a directory
        // Every version each path ever had on either side: a file on the server must be one of them, whole.
        QMap<QString, QList<QByteArray>> versions;
        const auto put = [&](const QString &root, const QString &path, const QByteArray &bytes) {
            if (!writeSettledFile(root + path, bytes)) {
                return false;
            }
            expected.insert(path, bytes);
            versions[path].append(bytes);
            return true;
        };
        int counter = 0;
        const auto freshName = [&](const QString &dir) -> QString { return dir + QStringLiteral("f%1.bin").arg(++counter); };
        const auto filesIn = [&](const QString &prefix) {
            QStringList files;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (it.value() != "<dir>" && it.key().startsWith(prefix)) {
                    files.append(it.key());
                }
            }
            return files;
        };

        // Only a file the journal records as it is now, equal on both sides, is
        // changed, moved or removed: a kill can come after a transfer and before its
        // record. A file then unknown to the journal is rightly treated as new on
        // both sides, and one whose record still holds its previous version counts
        // as changed on the server, so that a local removal of it is undone.
        const auto syncedFilesIn = [&](const QString &prefix) {
            SyncJournalDb journal(f.local + journalName);
            QStringList synced;
            for (const QString &path : filesIn(prefix)) {
                SyncJournalFileRecord record;
                const QFileInfo local(f.local + path);
                if (!journal.getFileRecord(path, &record) || !record.isValid() || record._fileSize != local.size()
                    || record._modtime != local.lastModified().toSecsSinceEpoch()) {
                    continue;
                }
                const auto onServer = bytesIfPresent(f.server(path));
                if (onServer && *onServer == readFile(f.local + path)) {
                    synced.append(path);
                }
            }
            std::shuffle(synced.begin(), synced.end(), random);
            return synced;
        };

        // Each side has a directory of its own for changes, so that no round makes a conflict.
        const QString serverRoot = f.serverData + QLatin1Char('/');
        expected.insert(QStringLiteral("l"), "<dir>");
        expected.insert(QStringLiteral("s"), "<dir>");
        QVERIFY(QDir().mkpath(f.local + QStringLiteral("l")));
        QVERIFY(QDir().mkpath(f.server(QStringLiteral("s"))));

        constexpr int rounds = 8;
        int runMs = 800;
        for (int round = 0; round < rounds; ++round) {
            setup.tus = random.bounded(2) == 1;
            // Local changes: new files (one large), a change, a rename and a removal.
            for (int i = 0; i < 3; ++i) {
                QVERIFY(put(f.local, freshName(QStringLiteral("l/")), patternBytes(random.bounded(1, 200000), random.generate())));
            }
            QVERIFY(put(f.local, freshName(QStringLiteral("l/")), patternBytes(3 * 1024 * 1024 + random.bounded(1000), random.generate())));
            const QStringList localFiles = syncedFilesIn(QStringLiteral("l/"));
            if (localFiles.size() >= 3) {
                const QString changed = localFiles.at(0);
                QVERIFY(put(f.local, changed, expected.value(changed) + patternBytes(random.bounded(1, 5000), random.generate())));
                const QString from = localFiles.at(1);
                const QString to = freshName(QStringLiteral("l/"));
                qInfo("round %d: local change %s, move %s to %s", round, qPrintable(changed), qPrintable(from), qPrintable(to));
                QVERIFY(QFile::rename(f.local + from, f.local + to));
                expected.insert(to, expected.take(from));
                versions[to] = versions.value(from);
                const QString gone = localFiles.at(2);
                qInfo("round %d: local removal %s", round, qPrintable(gone));
                QVERIFY(QFile::remove(f.local + gone));
                expected.remove(gone);
            }
            const QString localDir = QStringLiteral("l/d%1").arg(round);
            QVERIFY(QDir().mkpath(f.local + localDir));
            expected.insert(localDir, "<dir>");
            QVERIFY(put(f.local, freshName(localDir + QLatin1Char('/')), patternBytes(random.bounded(1, 50000), random.generate())));

            // Server changes: new files, a change, a rename, a removal and a directory.
            for (int i = 0; i < 3; ++i) {
                QVERIFY(put(serverRoot, freshName(QStringLiteral("s/")), patternBytes(random.bounded(1, 500000), random.generate())));
            }
            const QStringList serverFiles = syncedFilesIn(QStringLiteral("s/"));
            if (serverFiles.size() >= 3) {
                const QString changed = serverFiles.at(0);
                QVERIFY(put(serverRoot, changed, expected.value(changed) + patternBytes(random.bounded(1, 5000), random.generate())));
                const QString from = serverFiles.at(1);
                const QString to = freshName(QStringLiteral("s/"));
                QVERIFY(QFile::rename(serverRoot + from, serverRoot + to));
                expected.insert(to, expected.take(from));
                versions[to] = versions.value(from);
                const QString gone = serverFiles.at(2);
                QVERIFY(QFile::remove(serverRoot + gone));
                expected.remove(gone);
            }
            const QString serverDir = QStringLiteral("s/d%1").arg(round);
            QVERIFY(QDir().mkpath(serverRoot + serverDir));
            expected.insert(serverDir, "<dir>");

            // The kill: at a random moment of the run, sometimes before it has begun.
            // A run that ended before its kill tells how long a run takes here.
            const auto child = ChildProcess::start(QStringLiteral("syncFolder"), setup.toArguments());
            QVERIFY(child);
            QElapsedTimer runTime;
            runTime.start();
            const int killAfterMs = random.bounded(0, runMs);
            child->waitForFinished(killAfterMs);
            const auto outcome = ChildProcess::kill(child.get());
            if (!outcome.crashed) {
                runMs = qMax<int>(50, runTime.elapsed());
            }
            qInfo("round %d: %s after %d ms", round, outcome.crashed ? "killed" : "ended before the kill", killAfterMs);

            QVERIFY(journalOpensCleanly(f.local));
            const QMap<QString, QByteArray> remote = treeOf(f.serverData);
            for (auto it = remote.cbegin(); it != remote.cend(); ++it) {
                if (it.value() != "<dir>") {
                    QVERIFY2(versions.value(it.key()).contains(it.value()), qPrintable(it.key() + QStringLiteral(" is partial or unknown")));
                }
            }
        }

        // The next run completes and both sides hold exactly what the rounds made.
        const RunResult last = syncOnce(setup);
        QVERIFY2(last.success, qPrintable(describe(last)));
        qInfo("last run: %s", qPrintable(itemsOf(last).join(QLatin1Char(' '))));
        QCOMPARE(firstDifference(treeOf(f.local), expected), QString());
        QCOMPARE(firstDifference(treeOf(f.serverData), expected), QString());
    }
};

VX_TEST_MAIN(TestEndToEnd)
#include "testendtoend.moc"
