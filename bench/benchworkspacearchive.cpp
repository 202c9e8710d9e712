// The workspace archive download: PavoroWorkspaceActions streaming one archive
// from the loopback server into a file, beside curl fetching the same URL in
// the same rounds, with the peak memory of both.
//   benchworkspacearchive [size in MiB] [directory, default the temp dir]
// The size comes from the argument, else from VX_BENCH_ARCHIVE_MIB, else 1024.
// The archive is a sparse file that starts with a ZIP signature, served from
// disk by the vx-testserver program as an account server, so that the memory
// figures are the client's own. Each round writes into a fresh file on either side.
// The CPU that the client spends per GiB is printed as well, in all and by
// thread (of the threads still there at the end of a round: the archive's
// transfer thread ends with it and counts only in the sum).
// The client's save file puts the archive on disk before it takes the
// destination's name, which curl never does: a second anchor, curl followed by
// fdatasync of its output, does the same work, and gets a ratio line of its own.

#include "gui/accounts/accountstate.h"
#include "gui/workspaces/pavoroworkspaceactions.h"

#include "libsync/account.h"
#include "libsync/capabilities.h"
#include "libsync/theme.h"

#include "server/archiver.h"
#include "server/ocsendpoints.h"
#include "server/openidprovider.h"
#include "support/testcredentials.h"

#include "benchprocess.h"
#include "bencharguments.h"
#include "benchtiming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

#include <cstdio>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace VXS;

namespace {

// The project workspace of the server program's account.
const QString driveId = QStringLiteral("project-demo");

/** A sparse file of that size whose first bytes are a ZIP local file header's signature. */
bool writeSparseArchive(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("PK\x03\x04", 4) == 4 && file.resize(size);
}

/** The server program as an account server whose archiver answers with the file; its ready line, empty when it did not start. */
QJsonObject startArchiveServer(QProcess *server, const QTemporaryDir &dir, const QString &archive)
{
    const QString replies = dir.filePath(QStringLiteral("replies.json"));
    QFile file(replies);
    const QJsonArray script{QJsonObject{{QStringLiteral("path"), Test::Archiver::path}, {QStringLiteral("bodyFile"), archive}}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) <= 0 || !file.flush() || !QDir().mkpath(dir.filePath(QStringLiteral("files")))) {
        return {};
    }
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(QStringLiteral(VX_TESTSERVER_PROGRAM), {QStringLiteral("--account"), QStringLiteral("--replies"), replies, QStringLiteral("0"), dir.filePath(QStringLiteral("files"))});
    if (!server->waitForStarted() || !server->waitForReadyRead(30000)) {
        return {};
    }
    return QJsonDocument::fromJson(server->readLine()).object();
}

/** The access token the server's provider gives for its refresh token; empty when it gave none. */
QByteArray fetchAccessToken(const QUrl &base, const QString &authority, const QString &refreshToken)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(base.resolved(QUrl(Test::OpenIdProvider::tokenPath)));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(authority));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), refreshToken);
    form.addQueryItem(QStringLiteral("client_id"), Theme::instance()->oauthClientId());
    form.addQueryItem(QStringLiteral("client_secret"), Theme::instance()->oauthClientSecret());
    QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("access_token")).toString().toUtf8();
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

/** CPU time so far of this process (threads that ended included), or of its reaped children, in seconds. */
double processCpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/** CPU time so far of this process's threads, in clock ticks, summed by thread name. */
QHash<QByteArray, qint64> threadTicks()
{
    QHash<QByteArray, qint64> ticks;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The name in the stat line may hold spaces: the fields after it start behind its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            ticks[comm.readAll().trimmed()] += fields.at(11).toLongLong() + fields.at(12).toLongLong();
        }
    }
    return ticks;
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

/** Waits until the file's data is on disk, as a save file's commit does. */
bool writeToDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && ::fdatasync(file.handle()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!Bench::checkBuildType("benchworkspacearchive")) {
        return 2;
    }
    const QStringList args = app.arguments();
    const qint64 mebibytes = Bench::sizeArgument(args, "VX_BENCH_ARCHIVE_MIB", 1024);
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

    QProcess server;
    const QJsonObject ready = startArchiveServer(&server, dir, source);
    const quint16 tlsPort = static_cast<quint16>(ready.value(QStringLiteral("https")).toInt());
    if (tlsPort == 0) {
        std::fprintf(stderr, "benchworkspacearchive: the test server did not start\n");
        return 1;
    }
    const QString authority = ready.value(QStringLiteral("authority")).toString();
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(tlsPort);
    base.setPath(QStringLiteral("/"));
    const QByteArray accessToken = fetchAccessToken(base, authority, ready.value(QStringLiteral("refreshToken")).toString());
    if (accessToken.isEmpty()) {
        std::fprintf(stderr, "benchworkspacearchive: the test server issued no access token\n");
        return 1;
    }
    auto account = std::make_unique<Account>(QUuid::createUuid(), ready.value(QStringLiteral("user")).toString(), base);
    auto *credentials = new Test::TestCredentials(account.get());
    credentials->setBearerToken(accessToken);
    account->setCredentials(credentials);
    account->setApprovedCerts({QSslCertificate::fromPath(authority).value(0)});
    const QUrl archiver = base.resolved(QUrl(Test::Archiver::path));
    QVariantMap capabilities = Test::OcsEndpoints::standardCapabilities().toVariantMap();
    capabilities.insert(QStringLiteral("files"), QVariantMap{{QStringLiteral("archivers"), QVariantList{Test::Archiver::capability(archiver.toString()).toVariantMap()}}});
    account->setCapabilities(Capabilities(account->url(), capabilities));
    int failures = 0;
    {
        AccountState state(account.get());
        PavoroWorkspaceActions actions(&state);
        OpenAPI::OAIDrive drive;
        drive.fromJsonObject({{QStringLiteral("id"), driveId}, {QStringLiteral("driveType"), QStringLiteral("project")}, {QStringLiteral("name"), QStringLiteral("Project")},
            {QStringLiteral("root"), QJsonObject{{QStringLiteral("id"), driveId}, {QStringLiteral("webDavUrl"), base.resolved(QUrl(QStringLiteral("/dav/spaces/") + driveId + QLatin1Char('/'))).toString()}}}});
        actions.setWorkspaces({drive});
        if (!waitUntil([&] { return actions.can(QStringLiteral("download"), drive); }, 30000)) {
            std::fprintf(stderr, "benchworkspacearchive: the account may not download the workspace\n");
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
        // Which of the client's threads sets the pace: the CPU each spends on the downloads.
        QHash<QByteArray, qint64> clientTicks;
        double clientCpuSeconds = 0;
        double curlCpuSeconds = 0;
        int curlDownloads = 0;
        int clientDownloads = 0;
        Bench::Rounds timing(rounds);
        timing.add(
            "PavoroWorkspaceActions",
            [&] {
                const QHash<QByteArray, qint64> before = threadTicks();
                const double cpuBefore = processCpuSeconds();
                if (!downloadWithActions(&actions, drive, ours) || QFileInfo(ours).size() != size) {
                    failed("PavoroWorkspaceActions");
                }
                clientCpuSeconds += processCpuSeconds() - cpuBefore;
                const QHash<QByteArray, qint64> after = threadTicks();
                for (auto it = after.cbegin(); it != after.cend(); ++it) {
                    clientTicks[it.key()] += it.value() - before.value(it.key());
                }
                ++clientDownloads;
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
                const double cpuBefore = processCpuSeconds(RUSAGE_CHILDREN);
                if (!downloadWithCurl(curlUrl.toString(), authority, theirs, &curlPeakKiB) || QFileInfo(theirs).size() != size) {
                    failed("curl");
                }
                curlCpuSeconds += processCpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
                ++curlDownloads;
            },
            [&] { QFile::remove(theirs); });
        timing.add(
            "curl, then on disk",
            [&] {
                if (!downloadWithCurl(curlUrl.toString(), authority, theirs, &curlPeakKiB) || QFileInfo(theirs).size() != size || !writeToDisk(theirs)) {
                    failed("curl, then on disk");
                }
            },
            [&] { QFile::remove(theirs); });
        timing.run();
        const qint64 peak = Bench::statusKiB("VmHWM");

        std::printf("%-24s %12s\n", "side", "median MiB/s");
        for (const char *side : {"PavoroWorkspaceActions", "curl", "curl, then on disk"}) {
            std::printf("%-24s %12.1f\n", side, mebibytes / timing.seconds(side).median);
        }
        std::printf("peak resident memory of the client during the downloads: %.1f MiB (%.1f MiB before them, growth %.1f MiB)\n", peak / 1024.0,
            residentBefore / 1024.0, (peak - residentBefore) / 1024.0);
        std::printf("peak resident memory of curl: %.1f MiB\n", curlPeakKiB / 1024.0);
        const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
        std::printf("client in all %-24s %6.2f s of CPU per GiB\n", "", clientCpuSeconds / clientDownloads / (mebibytes / 1024.0));
        std::printf("curl          %-24s %6.2f s of CPU per GiB\n", "", curlCpuSeconds / curlDownloads / (mebibytes / 1024.0));
        for (auto it = clientTicks.cbegin(); it != clientTicks.cend(); ++it) {
            if (it.value() > 0) {
                std::printf("client thread %-24s %6.2f s of CPU per GiB\n", it.key().constData(),
                    it.value() / ticksPerSecond / clientDownloads / (mebibytes / 1024.0));
            }
        }
        Bench::Report report;
        report.add("archive", timing.ratio("PavoroWorkspaceActions", "curl"), "curl");
        report.add("archive-on-disk", timing.ratio("PavoroWorkspaceActions", "curl, then on disk"), "curl-then-fdatasync");
        report.print();
    }
    server.terminate();
    server.waitForFinished();
    return failures == 0 ? 0 : 1;
}
