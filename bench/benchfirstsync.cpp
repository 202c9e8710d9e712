// The first sync of a folder of many small files: SyncEngine bringing 10,000
// files of 1 to 8 KB from the test server into an empty folder with a new
// journal, beside curl fetching the same files over the same server, 6 at once
// (curl --parallel --parallel-max 6), in the same rounds.
//   benchfirstsync [directories, default 100] [files per directory, default 100] [parent directory, default the temp dir]
// The server is the vx-testserver program. The aim: a ratio of at least 0.35.

#include "libsync/account.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "support/testcredentials.h"

#include "benchcpu.h"
#include "benchfiles.h"
#include "benchprocess.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>
#include <memory>

using namespace VXS;

namespace {

// Only curl's command line takes this number. The engine's own concurrency is not set from it, so
// a change here moves the ratio without touching the sync.
constexpr int curlParallel = 6;

// Both generateFiles and writeCurlConfig build their paths here, so curl asks for exactly the
// files that were generated. There is no leading slash: the caller supplies the separator.
QString relativePath(int directory, int file)
{
    return QStringLiteral("d%1/f%2.bin").arg(directory).arg(file);
}

/** A file of 1024 to 8192 bytes per name, its bytes and size following from its number. */
bool generateFiles(const QString &root, int directories, int filesPerDirectory)
{
    for (int d = 0; d < directories; ++d) {
        if (!QDir().mkpath(root + QStringLiteral("/d%1").arg(d))) {
            return false;
        }
        for (int f = 0; f < filesPerDirectory; ++f) {
            // Numbers the files through the whole tree: with 100 files per directory, d = 2 and f
            // = 5 give 205.
            const int n = d * filesPerDirectory + f;
            // The remainder is at most 7168, which keeps the size within 1024 to 8192 bytes: n = 0
            // gives 1024, n = 1 gives 1024 + 750 = 1774. The loop below fills every byte, so the
            // array can start uninitialized.
            QByteArray bytes(1024 + (n * 7919) % 7169, Qt::Uninitialized);
            for (qsizetype b = 0; b < bytes.size(); ++b) {
                bytes[b] = static_cast<char>((n * 131 + b * 7) & 0xff);
            }
            QFile file(root + QLatin1Char('/') + relativePath(d, f));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                return false;
            }
        }
    }
    return true;
}

/** An empty local folder with a new journal and engine, as a folder's first sync finds it. */
class FreshFolder
{
public:
    // The local path must end in a slash, since the journal's name is appended to it directly.
    // Whatever the folder held is deleted before the journal is opened inside it.
    FreshFolder(Account *account, const QString &local)
    {
        QDir(local).removeRecursively();
        QDir().mkpath(local);
        _journal = std::make_unique<SyncJournalDb>(local + QStringLiteral(".sync_journal.db"));
        _engine = std::make_unique<SyncEngine>(account, account->davUrl(), local, QString(), _journal.get());
        // The journal lies inside the synced folder, so it has to be excluded from the sync. The
        // trailing wildcard also covers files named after it, such as -wal and -shm.
        _engine->addManualExclude(QStringLiteral(".sync_journal.db*"));
    }

    /** Runs the engine once to its end; the number of items it completed, -1 when the run failed. */
    qint64 run()
    {
        qint64 items = 0;
        bool ok = false;
        QEventLoop loop;
        // With the loop as context, both connections end when it is destroyed on return, so
        // neither lambda can touch these locals afterwards. Items are counted whatever their
        // status.
        QObject::connect(_engine.get(), &SyncEngine::itemCompleted, &loop, [&items] { ++items; });
        QObject::connect(_engine.get(), &SyncEngine::finished, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        _engine->startSync();
        loop.exec();
        // The -1 is below any expected count, so the caller's one comparison catches a failed run
        // as well as missing items.
        return ok ? items : -1;
    }

private:
    // Declared before the engine, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the journal outlives the engine.
    std::unique_ptr<SyncJournalDb> _journal;
    std::unique_ptr<SyncEngine> _engine;
};

// Writes one url and output pair per file, read again by each curl run. The URL's path and the
// target must both end in a slash, because the relative path is joined on directly.
bool writeCurlConfig(const QString &configFile, const QUrl &davUrl, const QString &target, int directories, int filesPerDirectory)
{
    QFile config(configFile);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    for (int d = 0; d < directories; ++d) {
        for (int f = 0; f < filesPerDirectory; ++f) {
            QUrl url = davUrl;
            url.setPath(davUrl.path() + relativePath(d, f));
            config.write("url = \"" + url.toEncoded() + "\"\n");
            config.write("output = \"" + QFile::encodeName(target + relativePath(d, f)) + "\"\n");
        }
    }
    // The single writes go unchecked; flushing what is still buffered gives the result the caller
    // sees.
    return config.flush();
}

bool fetchWithCurl(const QString &configFile)
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --fail turns an HTTP error status into a failing exit code, and --create-dirs is needed
    // because the target folder is removed before each fetch.
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("--silent"), QStringLiteral("--no-progress-meter"), QStringLiteral("--fail"), QStringLiteral("--create-dirs"),
            QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QString::number(curlParallel), QStringLiteral("--config"), configFile});
    return curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Ten thousand files' worth of log lines would time the terminal, not the client.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!Bench::checkBuildType("benchfirstsync")) {
        return 2;
    }
    const QStringList args = app.arguments();
    // toInt() gives 0 for text that is not a number, which the check below rejects with the usage
    // line.
    const int directories = args.size() > 1 ? args.at(1).toInt() : 100;
    const int filesPerDirectory = args.size() > 2 ? args.at(2).toInt() : 100;
    QTemporaryDir dir((args.size() > 3 ? args.at(3) : QDir::tempPath()) + QStringLiteral("/benchfirstsync-XXXXXX"));
    if (!dir.isValid() || directories <= 0 || filesPerDirectory <= 0) {
        std::fprintf(stderr, "usage: benchfirstsync [directories] [files per directory] [parent directory]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "benchfirstsync: curl not found (scripts/install-deps.sh installs it)\n");
        return 2;
    }
    const QString served = dir.filePath(QStringLiteral("server"));
    // Both download folders carry the trailing slash that FreshFolder and writeCurlConfig rely on.
    const QString local = dir.filePath(QStringLiteral("local")) + QLatin1Char('/');
    const QString fetched = dir.filePath(QStringLiteral("curl")) + QLatin1Char('/');
    const qint64 files = qint64(directories) * filesPerDirectory;
    std::printf("generating %d directories of %d files of 1-8 KB on the server\n", directories, filesPerDirectory);
    if (!QDir().mkpath(served) || !generateFiles(served, directories, filesPerDirectory)) {
        std::fprintf(stderr, "benchfirstsync: could not generate the files\n");
        return 1;
    }

    QProcess server;
    const quint16 port = Bench::startTestServerOrSay("benchfirstsync", &server, served);
    if (port == 0) {
        return 1;
    }
    Account account(QUuid::createUuid(), QStringLiteral("admin"), Bench::testServerUrl(port));
    account.setCredentials(new Test::TestCredentials(&account));
    const QString curlConfig = dir.filePath(QStringLiteral("curl.conf"));
    if (!writeCurlConfig(curlConfig, account.davUrl(), fetched, directories, filesPerDirectory)) {
        std::fprintf(stderr, "benchfirstsync: cannot write %s\n", qPrintable(curlConfig));
        return 1;
    }

    int failures = 0;
    std::unique_ptr<FreshFolder> folder;
    qint64 peakGrowthKiB = 0;
    qint64 residentBefore = 0;
    QList<double> mainThreadCpu;
    QList<double> processCpu;
    Bench::Rounds timing(Bench::roundCount(3));
    timing.add(
        "first sync",
        [&] {
            const Bench::CpuSeconds cpuBefore = Bench::cpuNow();
            // Every file and every directory completes once.
            if (folder->run() < files + directories) {
                // Failures are counted rather than ending the program, so the remaining rounds
                // still run and the exit code reports them at the end.
                ++failures;
                std::fprintf(stderr, "benchfirstsync: a first sync failed or missed files\n");
            }
            const Bench::CpuSeconds cpu = Bench::cpuSince(cpuBefore);
            mainThreadCpu.append(cpu.thread);
            processCpu.append(cpu.process);
            // The highest growth of any run is kept. With 40000 KiB resident before and a peak of
            // 46000, a run counts 6000.
            peakGrowthKiB = qMax(peakGrowthKiB, Bench::statusKiB("VmHWM") - residentBefore);
        },
        [&] {
            // The old engine and journal must go first. Assigning alone would build the new
            // folder, and so delete the old one's files, while the old journal was still open.
            folder.reset();
            folder = std::make_unique<FreshFolder>(&account, local);
            // Read after the engine and journal are built, so that the growth covers the run and
            // not their construction.
            residentBefore = Bench::statusKiB("VmRSS");
            Bench::resetPeakMemory();
        });
    timing.add(
        "curl", [&] {
            if (!fetchWithCurl(curlConfig)) {
                ++failures;
                std::fprintf(stderr, "benchfirstsync: curl failed\n");
            }
        },
        [&] { QDir(fetched).removeRecursively(); });
    timing.run();
    // Destroys the engine and journal but leaves the synced files on disk for the comparison
    // below.
    folder.reset();
    server.terminate();
    server.waitForFinished();

    // The pattern keeps the journal out of the sums. Each preparation empties its folder, so only
    // the last round's files are compared.
    const QByteArray expected = Bench::treeSum(served, {QStringLiteral("*.bin")});
    for (const QString &side : {local, fetched}) {
        if (Bench::treeSum(side, {QStringLiteral("*.bin")}) != expected) {
            ++failures;
            std::fprintf(stderr, "benchfirstsync: the files below %s differ from the server's\n", qPrintable(side));
        }
    }
    std::printf("%d rounds after a warm-up over %lld files in %d directories\n", timing.count(), static_cast<long long>(files), directories);
    for (const QByteArray &name : {QByteArray("first sync"), QByteArray("curl")}) {
        const Bench::Spread s = timing.seconds(name);
        std::printf("%-12s %8.3f s median [%.3f-%.3f], %.0f files/s\n", name.constData(), s.median, s.min, s.max, files / s.median);
    }
    // The warm-up's figures are the first of each list; the rounds' follow.
    mainThreadCpu.removeFirst();
    processCpu.removeFirst();
    // Seconds over all files become microseconds per file: 1.5 s over 10,000 files is 150 us.
    std::printf("client CPU per file: main thread %.0f us, all threads %.0f us (medians)\n", Bench::spreadOf(mainThreadCpu).median * 1e6 / files,
        Bench::spreadOf(processCpu).median * 1e6 / files);
    std::printf("peak memory growth during a first sync: %.1f MiB, %.0f bytes per file\n", peakGrowthKiB / 1024.0, peakGrowthKiB * 1024.0 / files);
    Bench::Report report;
    // The ratio is curl's time over the sync's, so higher is better for the engine: 0.8 s against
    // 2.0 s gives 0.4.
    report.add("first-sync", timing.ratio("first sync", "curl"), "curl");
    report.print();
    return failures == 0 ? 0 : 1;
}
