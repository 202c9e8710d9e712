// One large file in a sync run: SyncEngine bringing a file of 1 GiB from the
// test server into an empty folder, and sending one from a folder to an empty
// server folder over TUS and over plain PUT, beside curl doing the same single
// transfer against the same server, in the same rounds. The peak memory of the
// runs is printed beside curl's.
//   benchlargesync [MiB, default 1024] [parent directory, default the temp dir]
// The size comes from the argument, else from VX_BENCH_LARGE_MIB, else 1024.
// The server is the vx-testserver program. Every round starts from a fresh
// journal and deletes what the round before transferred, outside the timing,
// so the disk holds at most four copies of the file. Beside the speeds, the
// processor time of an upload: this process's for a sync run, curl's for curl;
// it varies far less than the speeds on a machine that others use.

#include "libsync/account.h"
#include "libsync/filesystem.h"
#include "libsync/syncengine.h"

#include "common/syncjournaldb.h"

#include "benchaccounts.h"
#include "benchfiles.h"
#include "benchprocess.h"
#include "bencharguments.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

using namespace VXS;

namespace {

const QString fileName = QStringLiteral("large.bin");
// Old enough that no upload waits for the file to settle.
constexpr qint64 sourceMtime = 1700000000;

/**
 * A folder synced with one server folder, with a journal of its own that each
 * run starts afresh: every run is a folder's first sync.
 */
class SyncSide
{
public:
    SyncSide(Account *account, QString local, QString remoteFolder)
        : _account(account)
        , _local(local + QLatin1Char('/'))
        , _remoteFolder(std::move(remoteFolder))
    {
    }

    /** Runs the engine once to its end; true when it succeeded and completed the file. */
    bool run()
    {
        const QString journalPath = _local + QStringLiteral(".sync_journal.db");
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(journalPath + suffix);
        }
        SyncJournalDb journal(journalPath);
        SyncEngine engine(_account, _account->davUrl(), _local, _remoteFolder, &journal);
        engine.addManualExclude(QStringLiteral(".sync_journal.db*"));
        bool completed = false;
        bool ok = false;
        QEventLoop loop;
        QObject::connect(&engine, &SyncEngine::itemCompleted, &loop, [&completed](const SyncFileItemPtr &item) {
            completed = completed || (item->_file == fileName && item->_status == SyncFileItem::Success);
        });
        QObject::connect(&engine, &SyncEngine::finished, &loop, [&](bool success) {
            ok = success;
            loop.quit();
        });
        engine.startSync();
        loop.exec();
        return ok && completed;
    }

private:
    Account *_account;
    QString _local;
    QString _remoteFolder;
};

bool runCurl(const QStringList &arguments, qint64 *peakKiB)
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("--silent"), QStringLiteral("--fail")} + arguments);
    // curl's peak as last seen while it runs: the usage of reaped children starts from this process's size.
    while (curl.state() != QProcess::NotRunning && !curl.waitForFinished(20)) {
        *peakKiB = qMax(*peakKiB, Bench::statusKiB("VmHWM", QString::number(curl.processId())));
    }
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

/** User and system seconds of this process (RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN). */
double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(QList<double> values)
{
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

/** An empty folder at the path, whatever was there. */
void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A log line per request would measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    if (!Bench::checkBuildType("benchlargesync")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 mebibytes = Bench::sizeArgument(args, "VX_BENCH_LARGE_MIB", 1024);
    QTemporaryDir dir((args.size() > 2 ? args.at(2) : QDir::tempPath()) + QStringLiteral("/benchlargesync-XXXXXX"));
    if (mebibytes <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: benchlargesync [MiB] [parent directory]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "benchlargesync: curl not found (scripts/install-deps.sh installs it)\n");
        return 2;
    }
    const QString served = dir.filePath(QStringLiteral("served"));
    const QString source = dir.filePath(QStringLiteral("source"));
    const QString downloads = dir.filePath(QStringLiteral("down"));
    const QString curlDownload = dir.filePath(QStringLiteral("curl.bin"));
    const QString sourceFile = source + QLatin1Char('/') + fileName;
    if (!QDir().mkpath(served + QStringLiteral("/down")) || !QDir().mkpath(source)
        || !Bench::writeTestFile(served + QStringLiteral("/down/") + fileName, mebibytes) || !Bench::writeTestFile(sourceFile, mebibytes)
        || !FileSystem::setModTime(sourceFile, sourceMtime)) {
        std::fprintf(stderr, "benchlargesync: cannot write the files below %s\n", qPrintable(dir.path()));
        return 1;
    }

    QProcess server;
    const quint16 port = Bench::startTestServerOrSay("benchlargesync", &server, served);
    if (port == 0) {
        return 1;
    }
    const QUrl base = Bench::testServerUrl(port);
    Account tusAccount(QUuid::createUuid(), QStringLiteral("admin"), base);
    Bench::prepareAccount(&tusAccount, true);
    Account putAccount(QUuid::createUuid(), QStringLiteral("admin"), base);
    Bench::prepareAccount(&putAccount, false);
    const QString davBase = putAccount.davUrl().toString();

    int failures = 0;
    const auto check = [&failures](bool ok, const char *side) {
        if (!ok) {
            ++failures;
            std::fprintf(stderr, "benchlargesync: a transfer by %s failed\n", side);
        }
    };
    // The folders synced with the server's "down" folder hold nothing but the
    // journal at the start of a run; the upload folders on the server are empty.
    SyncSide download(&putAccount, downloads, QStringLiteral("/down/"));
    SyncSide tusUpload(&tusAccount, source, QStringLiteral("/up-tus/"));
    SyncSide putUpload(&putAccount, source, QStringLiteral("/up-put/"));
    qint64 engineResidentBefore = 0;
    qint64 enginePeakGrowthKiB = 0;
    qint64 curlPeakKiB = -1;
    const auto startMeasuring = [&] {
        engineResidentBefore = Bench::statusKiB("VmRSS");
        Bench::resetPeakMemory();
    };
    const auto endEngineRun = [&] { enginePeakGrowthKiB = qMax(enginePeakGrowthKiB, Bench::statusKiB("VmHWM") - engineResidentBefore); };

    const int rounds = Bench::roundCount(3);
    std::printf("one file of %lld MiB in a sync run over loopback from and to vx-testserver, %d rounds after a warm-up\n", mebibytes, rounds);
    Bench::Rounds downTiming(rounds);
    downTiming.add("sync", [&] {
        check(download.run(), "a sync run downloading");
        endEngineRun();
    }, [&] {
        emptyFolder(downloads);
        startMeasuring();
    });
    downTiming.add("curl", [&] { check(runCurl({QStringLiteral("--output"), curlDownload, davBase + QStringLiteral("down/") + fileName}, &curlPeakKiB), "curl"); },
        [&] { QFile::remove(curlDownload); });
    downTiming.run();
    const QByteArray expected = Bench::fileSha1(sourceFile);
    if (Bench::fileSha1(downloads + QLatin1Char('/') + fileName) != expected || Bench::fileSha1(curlDownload) != expected) {
        ++failures;
        std::fprintf(stderr, "benchlargesync: a downloaded file differs from the served one\n");
    }
    emptyFolder(downloads);
    QFile::remove(curlDownload);

    // The sync folder of the uploads holds the source file, which stays; only its journal goes.
    const auto startUpload = [&](const QString &serverFolder) {
        return [&, serverFolder] {
            emptyFolder(served + QLatin1Char('/') + serverFolder);
            startMeasuring();
        };
    };
    QMap<QByteArray, QList<double>> uploadProcessorSeconds;
    const auto countProcessorTime = [&uploadProcessorSeconds](const QByteArray &side, int who, const std::function<void()> &work) {
        const double before = processorSeconds(who);
        work();
        uploadProcessorSeconds[side].append(processorSeconds(who) - before);
    };
    Bench::Rounds upTiming(rounds);
    upTiming.add("tus", [&] {
        countProcessorTime("tus", RUSAGE_SELF, [&] { check(tusUpload.run(), "a sync run uploading over TUS"); });
        endEngineRun();
    }, startUpload(QStringLiteral("up-tus")));
    upTiming.add("put", [&] {
        countProcessorTime("put", RUSAGE_SELF, [&] { check(putUpload.run(), "a sync run uploading over PUT"); });
        endEngineRun();
    }, startUpload(QStringLiteral("up-put")));
    upTiming.add("curl", [&] {
        countProcessorTime("curl", RUSAGE_CHILDREN, [&] {
            check(runCurl({QStringLiteral("--upload-file"), sourceFile, QStringLiteral("--output"), QStringLiteral("/dev/null"),
                              davBase + QStringLiteral("up-curl/") + fileName},
                      &curlPeakKiB),
                "curl");
        });
    }, [&] { emptyFolder(served + QStringLiteral("/up-curl")); });
    upTiming.run();
    for (const char *side : {"up-tus", "up-put", "up-curl"}) {
        if (Bench::fileSha1(served + QLatin1Char('/') + QLatin1String(side) + QLatin1Char('/') + fileName) != expected) {
            ++failures;
            std::fprintf(stderr, "benchlargesync: the file uploaded into %s differs from the local one\n", side);
        }
        QDir(served + QLatin1Char('/') + QLatin1String(side)).removeRecursively();
    }
    server.terminate();
    server.waitForFinished();

    for (const char *side : {"sync", "curl"}) {
        std::printf("download %-5s median %8.1f MiB/s\n", side, mebibytes / downTiming.seconds(side).median);
    }
    for (const char *side : {"tus", "put", "curl"}) {
        std::printf("upload   %-5s median %8.1f MiB/s, processor time median %.2f s\n", side, mebibytes / upTiming.seconds(side).median,
            median(uploadProcessorSeconds.value(side)));
    }
    std::printf("peak memory growth during a sync run: %.1f MiB; peak resident memory of curl: %.1f MiB\n", enginePeakGrowthKiB / 1024.0,
        curlPeakKiB / 1024.0);
    Bench::Report report;
    report.add("sync-download", downTiming.ratio("sync", "curl"), "curl");
    report.add("sync-upload-tus", upTiming.ratio("tus", "curl"), "curl");
    report.add("sync-upload-put", upTiming.ratio("put", "curl"), "curl");
    report.print();
    return failures == 0 ? 0 : 1;
}
