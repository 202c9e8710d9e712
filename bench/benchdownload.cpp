// Download speed over loopback: GETFileJob fetching one file from the test
// server into a file, beside curl fetching the same file from the same server
// in the same rounds, and the peak memory of the downloads.
//   benchdownload [size in MiB] [directory, default the temp dir]
// The size comes from the argument, else from VX_BENCH_DOWNLOAD_MIB, else 64
// (1024 for the 1 GiB figure). The server is the vx-testserver program, one
// process for both sides; the file is made for the run and removed afterwards.
// Each round writes into a fresh file on either side.

#include "libsync/account.h"
#include "libsync/getfilejob.h"

#include "support/testcredentials.h"

#include "benchfiles.h"
#include "benchprocess.h"
#include "bencharguments.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cstdio>

using namespace VXS;

namespace {

const QString remotePath = QStringLiteral("/remote.php/webdav/data.bin");

/** Runs one GETFileJob into the file; true when the whole body arrived without error. */
bool downloadWithJob(Account *account, const QString &target, qint64 size)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    auto *job = new GETFileJob(account, account->url(), remotePath, &file, {}, {}, 0);
    job->setExpectedContentLength(size);
    bool ok = false;
    QEventLoop loop;
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, &loop, [&] {
        ok = job->errorStatus() == SyncFileItem::NoStatus && job->reply() && job->reply()->error() == QNetworkReply::NoError;
        loop.quit();
    });
    job->start();
    loop.exec();
    file.close();
    return ok && QFileInfo(target).size() == size;
}

bool downloadWithCurl(const QString &url, const QString &target, qint64 size, qint64 *peakKiB)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--output"), target, url});
    // curl's peak as last seen while it runs: the usage of reaped children starts from this process's size.
    while (curl.state() != QProcess::NotRunning && !curl.waitForFinished(20)) {
        *peakKiB = qMax(*peakKiB, Bench::statusKiB("VmHWM", QString::number(curl.processId())));
    }
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0 && QFileInfo(target).size() == size;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchdownload")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 mebibytes = Bench::sizeArgument(args, "VX_BENCH_DOWNLOAD_MIB", 64);
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/benchdownload-XXXXXX") : QString());
    if (mebibytes <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: benchdownload [MiB] [directory]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "benchdownload: curl not found\n");
        return 2;
    }
    const QString served = dir.filePath(QStringLiteral("served"));
    const QString source = served + QStringLiteral("/data.bin");
    const QString ours = dir.filePath(QStringLiteral("job.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    const qint64 size = mebibytes << 20;
    if (!QDir().mkpath(served) || !Bench::writeTestFile(source, mebibytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
        return 1;
    }

    QProcess server;
    const quint16 port = Bench::startTestServerOrSay("benchdownload", &server, served);
    if (port == 0) {
        return 1;
    }
    const QUrl base = Bench::testServerUrl(port);
    Account account(QUuid::createUuid(), QStringLiteral("admin"), base);
    account.setCredentials(new Test::TestCredentials(&account));
    const QString url = base.toString() + remotePath;

    const int rounds = Bench::roundCount(3);
    std::printf("download of %lld MiB over loopback from vx-testserver into a file, %d rounds after a warm-up\n", mebibytes, rounds);
    int failures = 0;
    const auto failed = [&failures](const char *side) {
        ++failures;
        std::fprintf(stderr, "benchdownload: a download by %s failed\n", side);
    };
    const qint64 residentBefore = Bench::statusKiB("VmRSS");
    Bench::resetPeakMemory();
    qint64 curlPeakKiB = -1;
    // Each side writes a fresh file: dropping the blocks of the previous
    // output is work of the file system, not of the download, and stays outside the timing.
    const auto removed = [](const QString &path) { return [path] { QFile::remove(path); }; };
    Bench::Rounds timing(rounds);
    timing.add(
        "GETFileJob",
        [&] {
            if (!downloadWithJob(&account, ours, size)) {
                failed("GETFileJob");
            }
        },
        removed(ours));
    timing.add(
        "curl",
        [&] {
            if (!downloadWithCurl(url, theirs, size, &curlPeakKiB)) {
                failed("curl");
            }
        },
        removed(theirs));
    timing.run();
    const qint64 peak = Bench::statusKiB("VmHWM");

    const QByteArray expected = Bench::fileSha1(source);
    if (expected.isEmpty() || Bench::fileSha1(ours) != expected || Bench::fileSha1(theirs) != expected) {
        ++failures;
        std::fprintf(stderr, "benchdownload: a downloaded file differs from the served one\n");
    }
    server.terminate();
    server.waitForFinished();

    std::printf("%-10s %12s\n", "side", "median MiB/s");
    for (const char *side : {"GETFileJob", "curl"}) {
        std::printf("%-10s %12.1f\n", side, mebibytes / timing.seconds(side).median);
    }
    std::printf("peak resident memory during the downloads: %.1f MiB (%.1f MiB before them, growth %.1f MiB)\n", peak / 1024.0,
        residentBefore / 1024.0, (peak - residentBefore) / 1024.0);
    std::printf("peak resident memory of curl: %.1f MiB\n", curlPeakKiB / 1024.0);
    Bench::Report report;
    report.add("download", timing.ratio("GETFileJob", "curl"), "curl");
    report.print();
    return failures == 0 ? 0 : 1;
}
