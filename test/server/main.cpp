// The loopback test server as a program, for end-to-end runs and manual tests:
//   vx-testserver [--tls-port N] [--user NAME] [--account] [--first-token-answer NAME] [--replies FILE] [--drives FILE] [--keep-requests N] [--count-requests] <port> <data-directory>
// Serves the data directory (made when missing) over WebDAV and TUS 1.0.0 uploads as the files of
// the user, plus "status.php" and, with --drives, the Graph API's drives list,
// on 127.0.0.1;
// scripted replies from the file come first. Once
// listening it prints one JSON line with the ports and the authority file a
// client must trust, then runs until SIGTERM or SIGINT.
//
// The replies file is described at ReplyScript, the drives file at GraphDrives;
// a drive's root names a URL path of the data directory (for example
// "/remote.php/webdav/project/").
//
// With --account the server is a whole account server for a client program:
// the OpenID Connect provider of the branding's client, which accepts one
// refresh token made for this run, the OCS user and capabilities (with the archiver), the OCS share API, bearer tokens
// required below "/remote.php/", and the user's personal drive over the data
// directory, the Shares drive, and the Graph lists of shares with a share to
// the user from "Bob" and a link and a share with Bob of the user's own. The ready line then also holds "refreshToken" and "space" (the
// drive's id); the caller keeps it private. --first-token-answer makes the
// first token request get another answer: "missing-access-token" (a rotated
// refresh token and no access token) or "invalid-grant". --capabilities names a
// JSON file whose object is merged into the account's OCS capabilities (an
// object into an object, member by member), for runs against a server that
// announces more, such as TUS uploads or content checksums.
//
// A program runs as long as its caller wants, so it keeps no record of the
// requests it answered unless --keep-requests asks for the newest N.
// With --count-requests it counts the requests it answered by method, and
// "GET /vx-testserver/requests" answers with the counts so far as one JSON
// object (that request itself not counted), for benches that measure how many
// requests a piece of work costs.

#include "ocsendpoints.h"
#include "replyscript.h"
#include "testserver.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSocketNotifier>
#include <QtCore/QUuid>

#include "libsync/theme.h"

#include <csignal>
#include <optional>
#include <cstdio>
#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

/**
 * A crash of the server shows in a test only as refused connections: the
 * stack goes to standard error, which the tests pass on, before the signal
 * ends the process as it would have.
 */
void onCrash(int signal)
{
    constexpr char text[] = "vx-testserver crashed; stack:\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void reportCrashes()
{
    // The first call loads the unwinder, which must not happen inside a crash.
    void *frame = nullptr;
    backtrace(&frame, 1);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        std::signal(signal, onCrash);
    }
}

const QString personalDriveId = QStringLiteral("personal");

/** The provider's answer of that name; nothing for an unknown name. */
std::optional<VXS::Test::OpenIdProvider::TokenAnswer> tokenAnswerNamed(const QString &name)
{
    using Answer = VXS::Test::OpenIdProvider::TokenAnswer;
    if (name == QLatin1String("missing-access-token")) {
        return Answer::MissingAccessToken;
    }
    if (name == QLatin1String("invalid-grant")) {
        return Answer::InvalidGrant;
    }
    return std::nullopt;
}

/** A share to the user from the directory's second user, and a link and a user share of the user's own. */
void plantDemoShares(VXS::Test::TestServer &server, const QString &user, const QString &ownDriveId)
{
    const QString userId = QStringLiteral("user-") + user;
    server.graphShareLists().setUser(userId, {QStringLiteral("group-staff")}, user);
    server.graphShareLists().setEnabled(true);
    auto &store = server.shareStore();
    VXS::Test::StoredShare incoming;
    incoming.shareType = 0;
    incoming.item = VXS::Test::SharedItem{QStringLiteral("drive-bob"), QStringLiteral("/Holiday photos"), true};
    incoming.owner = QStringLiteral("user-bob");
    incoming.ownerDisplayName = QStringLiteral("Bob");
    incoming.shareWith = userId;
    incoming.shareWithDisplayName = user;
    store.add(incoming);
    VXS::Test::StoredShare link;
    link.item = VXS::Test::SharedItem{ownDriveId, QStringLiteral("/Welcome.txt"), false};
    link.owner = user;
    link.ownerDisplayName = user;
    link.name = QStringLiteral("Link");
    store.add(link);
    VXS::Test::StoredShare toBob;
    toBob.shareType = 0;
    toBob.item = VXS::Test::SharedItem{ownDriveId, QStringLiteral("/Documents"), true};
    toBob.owner = user;
    toBob.ownerDisplayName = user;
    toBob.shareWith = QStringLiteral("user-bob");
    toBob.shareWithDisplayName = QStringLiteral("Bob");
    store.add(toBob);
}

/** `extra` merged into `base`: objects member by member, any other value replaced. */
QJsonObject mergedJson(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        const QJsonValue current = base.value(it.key());
        base.insert(it.key(), current.isObject() && it.value().isObject() ? QJsonValue(mergedJson(current.toObject(), it.value().toObject())) : QJsonValue(it.value()));
    }
    return base;
}

/** Serves the data directory's user as the account of a client; returns the refresh token it accepts. */
QString serveAccount(VXS::Test::TestServer &server, const QString &user, const QJsonObject &extraCapabilities)
{
    const auto *theme = VXS::Theme::instance();
    auto &provider = server.openId();
    provider.setClient(theme->oauthClientId(), theme->oauthClientSecret());
    const QString refreshToken = QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    provider.setRefreshToken(refreshToken);
    server.setBearerRequired(true);
    server.ocs().setUser(user, user);
    QJsonObject capabilities = VXS::Test::OcsEndpoints::standardCapabilities();
    capabilities.insert(QStringLiteral("files"), QJsonObject{{QStringLiteral("archivers"), QJsonArray{VXS::Test::Archiver::capability()}}});
    server.ocs().setCapabilities(mergedJson(capabilities, extraCapabilities));
    server.ocsShares().setOwner(user, user);
    server.ocsShares().setEnabled(true);
    VXS::Test::GraphDrive personal;
    personal.id = personalDriveId;
    personal.driveType = QStringLiteral("personal");
    personal.name = user;
    personal.rootPath = QStringLiteral("/remote.php/dav/files/%1/").arg(user);
    // The administration: the user an administrator with every permission, one
    // more user, a group, and one project workspace beside the personal drive.
    VXS::Test::GraphDrive project;
    project.id = QStringLiteral("project-demo");
    project.name = QStringLiteral("Demo project");
    project.rootPath = server.makeDriveRoot(project.id);
    VXS::Test::GraphDrive shares;
    shares.id = VXS::Test::GraphDrives::sharesDriveId;
    shares.driveType = QStringLiteral("virtual");
    shares.name = QStringLiteral("Shares");
    shares.rootPath = server.makeDriveRoot(shares.id);
    server.graphDrives().setDrives({personal, project, shares});
    // Deleted items go to their drive's trash, where the client's Deleted files section finds them.
    server.enableTrash(personal.id, personal.rootPath);
    server.enableTrash(project.id, project.rootPath);
    server.graphAdmin().addDemoDirectory(user, personal.id);
    plantDemoShares(server, user, personal.id);
    server.graphAdmin().grantEveryRootAction(QStringLiteral("user-") + user);
    return refreshToken;
}

bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    *port = static_cast<quint16>(value);
    return ok && value <= 65535;
}

const QString requestCountPath = QStringLiteral("/vx-testserver/requests");

/** Keeps the count of the answered requests by method in *counts, served at requestCountPath. */
void countRequests(VXS::Test::TestServer *server, QJsonObject *counts)
{
    QObject::connect(server, &VXS::Test::TestServer::requestReceived, server, [counts](const VXS::Test::RecordedRequest &request) {
        if (request.path != requestCountPath) {
            const QString method = QString::fromLatin1(request.method);
            counts->insert(method, counts->value(method).toInt() + 1);
        }
    });
    server->setHandler("GET", requestCountPath, [counts](const VXS::Test::RecordedRequest &) {
        return VXS::Test::HttpResponse::make(200, QJsonDocument(*counts).toJson(QJsonDocument::Compact), "application/json");
    });
}
}

int main(int argc, char **argv)
{
    reportCrashes();
    // A large body goes out through the TLS socket's buffers block by block; a
    // heap given back to the system after every block is faulted in anew for the
    // next one, which made the server, not the client, set the pace of a
    // download. The heap is kept up to this size.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback HTTP/HTTPS test server with a WebDAV tree."));
    parser.addHelpOption();
    const QCommandLineOption tlsPortOption(QStringLiteral("tls-port"), QStringLiteral("Port for HTTPS (0: any)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User whose files the data directory holds."), QStringLiteral("name"), QStringLiteral("admin"));
    const QCommandLineOption repliesOption(QStringLiteral("replies"), QStringLiteral("JSON file of scripted replies."), QStringLiteral("file"));
    parser.addOption(tlsPortOption);
    parser.addOption(userOption);
    const QCommandLineOption drivesOption(QStringLiteral("drives"), QStringLiteral("JSON file of the Graph API drives."), QStringLiteral("file"));
    parser.addOption(repliesOption);
    parser.addOption(drivesOption);
    const QCommandLineOption keepRequestsOption(
        QStringLiteral("keep-requests"), QStringLiteral("How many of the newest requests to keep on record."), QStringLiteral("count"), QStringLiteral("0"));
    parser.addOption(keepRequestsOption);
    const QCommandLineOption countRequestsOption(QStringLiteral("count-requests"), QStringLiteral("Count the requests by method, answered at /vx-testserver/requests."));
    parser.addOption(countRequestsOption);
    const QCommandLineOption accountOption(QStringLiteral("account"), QStringLiteral("Serve the user as a client's account (sign-in, OCS, drives)."));
    parser.addOption(accountOption);
    const QCommandLineOption firstTokenAnswerOption(
        QStringLiteral("first-token-answer"), QStringLiteral("How the first token request is answered (with --account)."), QStringLiteral("name"));
    parser.addOption(firstTokenAnswerOption);
    const QCommandLineOption capabilitiesOption(
        QStringLiteral("capabilities"), QStringLiteral("JSON file merged into the account's capabilities (with --account)."), QStringLiteral("file"));
    parser.addOption(capabilitiesOption);
    parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("Port for HTTP (0: any)."));
    parser.addPositionalArgument(QStringLiteral("data-directory"), QStringLiteral("Directory served over WebDAV (made when missing)."));
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    quint16 port = 0;
    quint16 tlsPort = 0;
    const QString user = parser.value(userOption);
    bool keepRequestsValid = false;
    const int keepRequests = parser.value(keepRequestsOption).toInt(&keepRequestsValid);
    if (arguments.size() != 2 || !parsePort(arguments[0], &port) || !parsePort(parser.value(tlsPortOption), &tlsPort) || !keepRequestsValid
        || keepRequests < 0) {
        std::fprintf(stderr,
            "usage: vx-testserver [--tls-port N] [--user NAME] [--account] [--first-token-answer NAME] [--capabilities FILE] [--replies FILE] [--drives FILE] [--keep-requests N] [--count-requests] "
            "<port> <data-directory>\n");
        return 2;
    }
    if (user.isEmpty() || user.contains(QLatin1Char('/'))) {
        std::fprintf(stderr, "vx-testserver: the user name must not be empty or hold \"/\"\n");
        return 2;
    }
    const QString dataDirectory = arguments[1];
    // A first run names a directory that is not there yet.
    if (!QDir().mkpath(dataDirectory)) {
        std::fprintf(stderr, "vx-testserver: cannot make the data directory %s\n", qPrintable(dataDirectory));
        return 2;
    }

    if (::pipe(signalPipe) != 0) {
        std::perror("vx-testserver: pipe");
        return 1;
    }
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    VXS::Test::TestServer server;
    server.setRecordedRequestLimit(keepRequests);
    server.serveDirectory(QStringLiteral("/remote.php/dav/files/%1/").arg(user), dataDirectory);
    server.serveDirectory(QStringLiteral("/remote.php/webdav/"), dataDirectory);
    QJsonObject requestCounts;
    if (parser.isSet(countRequestsOption)) {
        countRequests(&server, &requestCounts);
    }
    QJsonObject extraCapabilities;
    if (parser.isSet(capabilitiesOption)) {
        QFile file(parser.value(capabilitiesOption));
        QJsonParseError parseError;
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
        if (!parser.isSet(accountOption) || !document.isObject()) {
            std::fprintf(stderr, "vx-testserver: --capabilities takes a readable file of one JSON object, with --account\n");
            return 2;
        }
        extraCapabilities = document.object();
    }
    const QString refreshToken = parser.isSet(accountOption) ? serveAccount(server, user, extraCapabilities) : QString();
    if (parser.isSet(firstTokenAnswerOption)) {
        const auto answer = tokenAnswerNamed(parser.value(firstTokenAnswerOption));
        if (!answer || !parser.isSet(accountOption)) {
            std::fprintf(stderr, "vx-testserver: --first-token-answer takes \"missing-access-token\" or \"invalid-grant\", with --account\n");
            return 2;
        }
        server.openId().queueTokenAnswer(*answer);
    }
    if (parser.isSet(repliesOption)) {
        if (const auto loaded = VXS::Test::ReplyScript::load(parser.value(repliesOption), &server); !loaded) {
            std::fprintf(stderr, "vx-testserver: %s\n", qPrintable(loaded.error()));
            return 2;
        }
    }
    if (parser.isSet(drivesOption)) {
        if (const auto loaded = VXS::Test::GraphDrives::load(parser.value(drivesOption), &server.graphDrives()); !loaded) {
            std::fprintf(stderr, "vx-testserver: %s\n", qPrintable(loaded.error()));
            return 2;
        }
    }
    if (const auto started = server.start(port, tlsPort); !started) {
        std::fprintf(stderr, "vx-testserver: %s\n", qPrintable(started.error()));
        return 1;
    }
    QJsonObject ready{{QStringLiteral("http"), server.port()}, {QStringLiteral("https"), server.tlsPort()},
        {QStringLiteral("authority"), server.authorityFile()}};
    if (!refreshToken.isEmpty()) {
        ready.insert(QStringLiteral("refreshToken"), refreshToken);
        ready.insert(QStringLiteral("space"), personalDriveId);
        ready.insert(QStringLiteral("user"), user);
    }
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return app.exec();
}
