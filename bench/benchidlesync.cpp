// A sync run that finds nothing to do: a folder of many small files already in
// step with the server (its journal filled by a first run that downloads them
// all), run again by SyncEngine, beside a plain readdir + fstatat walk of the
// same local tree in the same rounds; and the peak memory of the idle run per
// file. Then a run after one local change that reads only the touched path
// (as a folder does with its watcher's report) beside the same walk.
//   benchidlesync [directories, default 1000] [files per directory, default 100] [parent directory, default the temp dir]
// The server is the vx-testserver program. The engine is set up as a folder
// sets it up: the system exclude list beside the program and the backend of a
// folder without virtual files, loaded through the plug-in manager. The aim:
// the idle run takes at most 1.5 times the walk's time, a ratio of at least
// 0.67; the run after one change at most a fifth of it, a ratio of at least 5.

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"
#include "common/vfspluginmanager.h"

#include "support/testcredentials.h"

#include "benchprocess.h"
#include "benchtiming.h"
#include "benchtree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>

using namespace VXS;

namespace {

/** Runs the engine once to its end; the number of items it propagated, -1 when the run failed. */
qint64 runOnce(SyncEngine *engine)
{
    qint64 items = 0;
    bool ok = false;
    QEventLoop loop;
    const auto counting = QObject::connect(engine, &SyncEngine::itemCompleted, &loop, [&items] { ++items; });
    const auto ending = QObject::connect(engine, &SyncEngine::finished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    engine->startSync();
    loop.exec();
    QObject::disconnect(counting);
    QObject::disconnect(ending);
    return ok ? items : -1;
}

/** The backend a folder without virtual files gets, started as the folder starts it; null when it cannot be loaded. */
QSharedPointer<Vfs> startFullModeBackend(Account *account, const QString &local, SyncJournalDb *journal)
{
    QCoreApplication::addLibraryPath(QStringLiteral(VX_BIN_DIR));
    QSharedPointer<Vfs> vfs(VfsPluginManager::instance().createVfsFromPlugin(Vfs::Off).release());
    if (!vfs) {
        return {};
    }
    VfsSetupParams params(account, account->davUrl(), nullptr);
    params.localRootPath = local;
    params.remoteRootPath = QStringLiteral("/");
    params.journal = journal;
    bool started = false;
    QObject::connect(vfs.data(), &Vfs::started, vfs.data(), [&started] { started = true; });
    vfs->start(params);
    QCoreApplication::processEvents();
    return started ? vfs : QSharedPointer<Vfs>();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A hundred thousand files' worth of log lines would time the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!Bench::checkBuildType("benchidlesync")) {
        return 2;
    }
    Bench::ServedTree tree;
    if (const int failed = Bench::prepareServedTree(app.arguments(), "benchidlesync", &tree)) {
        return failed;
    }
    const int directories = tree.directories;
    const QString &served = tree.served;
    const QString &local = tree.local;
    const qint64 files = tree.files();

    QProcess server;
    const quint16 port = Bench::startTestServerOrSay("benchidlesync", &server, served);
    if (port == 0) {
        return 1;
    }
    const QUrl base = Bench::testServerUrl(port);
    Account account(QUuid::createUuid(), QStringLiteral("admin"), base);
    account.setCredentials(new Test::TestCredentials(&account));
    const QString journalName = QStringLiteral(".sync_journal.db");
    SyncJournalDb journal(local + journalName);
    const QSharedPointer<Vfs> vfs = startFullModeBackend(&account, local, &journal);
    if (!vfs) {
        std::fprintf(stderr, "benchidlesync: the backend of a folder without virtual files did not start\n");
        return 1;
    }
    SyncEngine engine(&account, account.davUrl(), local, QString(), &journal);
    engine.setSyncOptions(SyncOptions(vfs));
    if (!engine.loadDefaultExcludes()) {
        std::fprintf(stderr, "benchidlesync: the system exclude list beside the program could not be read\n");
        return 1;
    }
    engine.addManualExclude(journalName + QLatin1Char('*'));

    QElapsedTimer firstRun;
    firstRun.start();
    const qint64 downloaded = runOnce(&engine);
    std::printf("first run: %lld items in %.1f s\n", static_cast<long long>(downloaded), firstRun.nsecsElapsed() / 1e9);
    if (downloaded < files) {
        std::fprintf(stderr, "benchidlesync: the first run did not bring every file\n");
        return 1;
    }

    const QByteArray rawLocal = QFile::encodeName(local);
    // The walk also counts the journal's own files.
    const qint64 expectedEntries = files + directories;
    int failures = 0;
    qint64 peakGrowthKiB = 0;
    Bench::Rounds timing(Bench::roundCount(5));
    timing.add("idle sync run", [&] {
        const qint64 before = Bench::statusKiB("VmRSS");
        Bench::resetPeakMemory();
        if (runOnce(&engine) != 0) {
            ++failures;
            std::fprintf(stderr, "benchidlesync: an idle run failed or propagated something\n");
        }
        peakGrowthKiB = qMax(peakGrowthKiB, Bench::statusKiB("VmHWM") - before);
    });
    timing.add("readdir + fstatat", [&] {
        if (Bench::plainWalk(rawLocal) < expectedEntries) {
            ++failures;
            std::fprintf(stderr, "benchidlesync: the walk missed entries\n");
        }
    });
    timing.run();
    const qint64 peakKiB = Bench::statusKiB("VmHWM");

    // One file changed per round, old enough to be uploaded at once; the run is
    // told that only its path changed.
    int change = 0;
    Bench::Rounds partial(Bench::roundCount(5));
    partial.add(
        "run after one change",
        [&] {
            if (runOnce(&engine) < 1) {
                ++failures;
                std::fprintf(stderr, "benchidlesync: the run after a change failed or uploaded nothing\n");
            }
        },
        [&] {
            ++change;
            const QString path = QStringLiteral("dir%1/file0.txt").arg(change % directories);
            QFile file(local + path);
            // Written out before its time is set: a write still buffered would make the file new again.
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray("changed ") + QByteArray::number(change)) < 0 || !file.flush()) {
                ++failures;
            }
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + change), QFileDevice::FileModificationTime);
            engine.setLocalDiscoveryOptions(LocalDiscoveryStyle::ReadDatabaseAndFilesystem, {path});
        });
    partial.add("readdir + fstatat", [&] {
        if (Bench::plainWalk(rawLocal) < expectedEntries) {
            ++failures;
        }
    });
    partial.run();
    server.terminate();
    server.waitForFinished();

    std::printf("%d rounds after a warm-up over %lld files in %d directories\n", timing.count(), static_cast<long long>(files), directories);
    for (const QByteArray &name : {QByteArray("idle sync run"), QByteArray("readdir + fstatat")}) {
        std::printf("%-22s %8.3f s median\n", name.constData(), timing.seconds(name).median);
    }
    std::printf("peak memory growth during an idle run: %.1f MiB, %.0f bytes per file\n", peakGrowthKiB / 1024.0,
        peakGrowthKiB * 1024.0 / files);
    std::printf("peak resident memory of the process: %.1f MiB, %.0f bytes per file\n", peakKiB / 1024.0, peakKiB * 1024.0 / files);
    std::printf("%-22s %8.3f s median (walk %.3f s)\n", "run after one change", partial.seconds("run after one change").median,
        partial.seconds("readdir + fstatat").median);
    Bench::Report report;
    report.add("idle-sync", timing.ratio("idle sync run", "readdir + fstatat"), "readdir + fstatat");
    report.add("partial-discovery-sync", partial.ratio("run after one change", "readdir + fstatat"), "readdir + fstatat");
    report.print();
    return failures == 0 ? 0 : 1;
}
