// The workspace archive download: PavoroWorkspaceActions streaming one archive
// from the loopback server into a file, beside curl fetching the same URL in
// the same rounds, with the peak memory of both.
//   benchworkspacearchive [size in MiB] [directory, default the temp dir]
// The size comes from the argument, else from VX_BENCH_ARCHIVE_MIB, else 1024.
// The archive is a sparse file that starts with a ZIP signature, served from
// disk by the test server, which runs on a thread of its own in this process.
// Each round writes into a fresh file on either side.

#include "gui/accounts/accountstate.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/capabilities.h"

#include "server/testserver.h"
#include "support/testcredentials.h"

#include "benchmemory.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cstdio>
#include <memory>

using namespace VXS;

namespace {

const QString driveId = QStringLiteral("p1");

qint64 sizeInMebibytes(const QStringList &args)
{
    if (args.size() > 1) {
        return args.at(1).toLongLong();
    }
    bool ok = false;
    const qint64 fromEnvironment = qEnvironmentVariable("VX_BENCH_ARCHIVE_MIB").toLongLong(&ok);
    return ok ? fromEnvironment : 1024;
}

/** A sparse file of that size whose first bytes are a ZIP local file header's signature. */
bool writeSparseArchive(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("PK\x03\x04", 4) == 4 && file.resize(size);
}

/** Runs the body on the server's thread and waits for it. */
void onServerThread(Test::TestServer *server, const std::function<void()> &body)
{
    QMetaObject::invokeMethod(server, body, Qt::BlockingQueuedConnection);
}

/** Spins the event loop until the condition holds or the time is up. */
bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

bool downloadWithActions(PavoroWorkspaceActions *actions, const OpenAPI::OAIDrive &drive, const QString &target)
{
    bool ok = false;
    QEventLoop loop;
    const auto connection = QObject::connect(actions, &PavoroWorkspaceActions::finished, &loop, [&](bool success, const QString &message) {
        ok = success;
        if (!success) {
            std::fprintf(stderr, "benchworkspacearchive: %s\n", qPrintable(message));
        }
        loop.quit();
    });
    if (actions->download({drive}, target)) {
        loop.exec();
    }
    QObject::disconnect(connection);
    return ok;
}

bool downloadWithCurl(const QString &url, const QString &authority, const QString &target, qint64 *peakKiB)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--cacert"), authority, QStringLiteral("--output"), target, url});
    while (curl.state() != QProcess::NotRunning && !curl.waitForFinished(20)) {
        *peakKiB = qMax(*peakKiB, Bench::statusKiB("VmHWM", QString::number(curl.processId())));
    }
    return curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchworkspacearchive")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 mebibytes = sizeInMebibytes(args);
    QTemporaryDir dir(args.size() > 2 ? args.at(2) + QStringLiteral("/benchworkspacearchive-XXXXXX") : QString());
    if (mebibytes <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: benchworkspacearchive [MiB] [directory]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "benchworkspacearchive: curl not found\n");
        return 2;
    }
    const qint64 size = mebibytes << 20;
    const QString source = dir.filePath(QStringLiteral("served.zip"));
    if (!writeSparseArchive(source, size)) {
        std::fprintf(stderr, "benchworkspacearchive: cannot write %s\n", qPrintable(source));
        return 1;
    }

    // The server answers on a thread of its own, as a server process would, while this thread waits in the client's event loop.
    QThread serverThread;
    serverThread.start();
    auto *server = new Test::TestServer;
    server->moveToThread(&serverThread);
    bool started = false;
    onServerThread(server, [&] {
        started = bool(server->start());
        server->setRecordedRequestLimit(0);
        server->graphAdmin().addDemoDirectory(QStringLiteral("alice"), QString());
        server->graphAdmin().grantEveryRootAction(QStringLiteral("user-alice"));
        Test::GraphDrive project;
        project.id = driveId;
        project.name = QStringLiteral("Project");
        project.rootPath = QStringLiteral("/dav/spaces/p1/");
        server->graphDrives().setDrives({project});
        server->setReply("GET", Test::Archiver::path, Test::HttpResponse::withFile(200, source));
    });
    const auto stopServer = [&] {
        onServerThread(server, [server] { delete server; });
        serverThread.quit();
        serverThread.wait();
    };
    if (!started) {
        std::fprintf(stderr, "benchworkspacearchive: the test server did not start\n");
        stopServer();
        return 1;
    }

    auto account = Test::makeTestAccount(*server, true);
    const QUrl archiver = server->tlsUrl(Test::Archiver::path);
    QVariantMap capabilities = Test::OcsEndpoints::standardCapabilities().toVariantMap();
    capabilities.insert(QStringLiteral("files"), QVariantMap{{QStringLiteral("archivers"), QVariantList{Test::Archiver::capability(archiver.toString()).toVariantMap()}}});
    account->setCapabilities(Capabilities(account->url(), capabilities));
    int failures = 0;
    {
        AccountState state(account.get());
        PavoroWorkspaceActions actions(&state);
        OpenAPI::OAIDrive drive;
        drive.fromJsonObject({{QStringLiteral("id"), driveId}, {QStringLiteral("driveType"), QStringLiteral("project")}, {QStringLiteral("name"), QStringLiteral("Project")},
            {QStringLiteral("root"), QJsonObject{{QStringLiteral("id"), driveId}, {QStringLiteral("webDavUrl"), server->tlsUrl(QStringLiteral("/dav/spaces/p1/")).toString()}}}});
        actions.setWorkspaces({drive});
        if (!waitUntil([&] { return actions.can(QStringLiteral("download"), drive); }, 30000)) {
            std::fprintf(stderr, "benchworkspacearchive: the account may not download the workspace\n");
            stopServer();
            return 1;
        }
        QUrl curlUrl = archiver;
        curlUrl.setQuery(QStringLiteral("id=") + driveId);
        const QString ours = dir.filePath(QStringLiteral("actions.zip"));
        const QString theirs = dir.filePath(QStringLiteral("curl.zip"));

        const int rounds = Bench::roundCount(3);
        std::printf("workspace archive of %lld MiB over loopback TLS from the test server into a file, %d rounds after a warm-up\n", mebibytes, rounds);
        const auto failed = [&failures](const char *side) {
            ++failures;
            std::fprintf(stderr, "benchworkspacearchive: a download by %s failed\n", side);
        };
        const qint64 residentBefore = Bench::statusKiB("VmRSS");
        Bench::resetPeakMemory();
        qint64 curlPeakKiB = -1;
        Bench::Rounds timing(rounds);
        timing.add(
            "PavoroWorkspaceActions",
            [&] {
                if (!downloadWithActions(&actions, drive, ours) || QFileInfo(ours).size() != size) {
                    failed("PavoroWorkspaceActions");
                }
            },
            [&] {
                // The permissions count as fresh for a minute: every round reads them anew, untimed.
                actions.refreshCatalog();
                waitUntil([&] { return actions.can(QStringLiteral("download"), drive); }, 30000);
                // Each side writes a fresh file: dropping the previous one's blocks is no part of a download.
                QFile::remove(ours);
            });
        timing.add(
            "curl",
            [&] {
                if (!downloadWithCurl(curlUrl.toString(), server->authorityFile(), theirs, &curlPeakKiB) || QFileInfo(theirs).size() != size) {
                    failed("curl");
                }
            },
            [&] { QFile::remove(theirs); });
        timing.run();
        const qint64 peak = Bench::statusKiB("VmHWM");

        std::printf("%-24s %12s\n", "side", "median MiB/s");
        for (const char *side : {"PavoroWorkspaceActions", "curl"}) {
            std::printf("%-24s %12.1f\n", side, mebibytes / timing.seconds(side).median);
        }
        std::printf("peak resident memory during the downloads (client and server): %.1f MiB (%.1f MiB before them, growth %.1f MiB)\n", peak / 1024.0,
            residentBefore / 1024.0, (peak - residentBefore) / 1024.0);
        std::printf("peak resident memory of curl: %.1f MiB\n", curlPeakKiB / 1024.0);
        Bench::Report report;
        report.add("archive", timing.ratio("PavoroWorkspaceActions", "curl"), "curl");
        report.print();
    }
    stopServer();
    return failures == 0 ? 0 : 1;
}
