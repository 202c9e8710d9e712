// What a synced file costs in memory: SyncEngine bringing a tree of small
// files from the test server into an empty folder with a new journal, measured
// as the growth of the process's peak resident size over its size just before
// the run, per file. That growth is the figure to keep low: the libraries a
// process loads are a constant, the same for ten files as for a million, and
// the process's whole peak is printed beside it only to show that constant.
// One run per process, so that no earlier run's freed heap hides part of the
// growth. The heap still in use once the run is over is printed last.
//   benchfirstsyncmemory [directories, default 1000] [files per directory, default 100] [parent directory, default the temp dir]
// The server is the vx-testserver program. The aim: at most 500 bytes of peak
// growth per file.

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "benchcredentials.h"
#include "benchfiles.h"
#include "benchprocess.h"
#include "benchtiming.h"
#include "benchtree.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>

#include <malloc.h>

using namespace VXS;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A hundred thousand files' worth of log lines would measure the log, not the run.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!Bench::checkBuildType("benchfirstsyncmemory")) {
        return 2;
    }
    Bench::ServedTree tree;
    if (const int failed = Bench::prepareServedTree(app.arguments(), "benchfirstsyncmemory", &tree)) {
        return failed;
    }
    const int directories = tree.directories;
    const QString &served = tree.served;
    const QString &local = tree.local;
    const qint64 files = tree.files();

    QProcess server;
    const quint16 port = Bench::startTestServerOrSay("benchfirstsyncmemory", &server, served);
    if (port == 0) {
        return 1;
    }
    Account account(QUuid::createUuid(), QStringLiteral("admin"), Bench::testServerUrl(port));
    account.setCredentials(new Bench::BenchCredentials(&account));
    const QString journalName = QStringLiteral(".sync_journal.db");
    SyncJournalDb journal(local + journalName);
    SyncEngine engine(&account, account.davUrl(), local, QString(), &journal);
    engine.addManualExclude(journalName + QLatin1Char('*'));

    qint64 completed = 0;
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&engine, &SyncEngine::itemCompleted, &loop, [&completed] { ++completed; });
    QObject::connect(&engine, &SyncEngine::finished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    const qint64 residentBefore = Bench::statusKiB("VmRSS");
    const qint64 heapBeforeBytes = static_cast<qint64>(mallinfo2().uordblks);
    Bench::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    engine.startSync();
    loop.exec();
    const qint64 peakKiB = Bench::statusKiB("VmHWM");
    const qint64 peakGrowthKiB = peakKiB - residentBefore;
    const double seconds = clock.nsecsElapsed() / 1e9;
    // What the engine still holds once the run is over, with the events it left behind delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const qint64 heapAfterBytes = static_cast<qint64>(mallinfo2().uordblks);
    server.terminate();
    server.waitForFinished();

    // Every file and every directory completes once, and lands on disk as the server has it.
    const bool complete = ok && completed >= files + directories
        && Bench::treeSum(local, {QStringLiteral("*.txt")}) == Bench::treeSum(served, {QStringLiteral("*.txt")});
    if (!complete) {
        std::fprintf(stderr, "benchfirstsyncmemory: the first sync failed or missed files\n");
    }
    std::printf("first sync of %lld files in %d directories: %lld items in %.1f s\n", static_cast<long long>(files), directories,
        static_cast<long long>(completed), seconds);
    std::printf("cost per synced file: %.0f bytes of peak growth over the process before the run (%.1f MiB for %lld files)\n",
        peakGrowthKiB * 1024.0 / files, peakGrowthKiB / 1024.0, static_cast<long long>(files));
    std::printf("peak resident size of the process: %.1f MiB, of which %.1f MiB before the run (%.0f bytes per file all told)\n",
        peakKiB / 1024.0, residentBefore / 1024.0, peakKiB * 1024.0 / files);
    std::printf("heap in use after the run: %.1f MiB, %.0f bytes per file (%.1f MiB before it)\n", heapAfterBytes / 1048576.0,
        (heapAfterBytes - heapBeforeBytes) / double(files), heapBeforeBytes / 1048576.0);
    return complete ? 0 : 1;
}
