/*
 * Accepts loopback connections over HTTP and HTTPS and turns each request into a reply for the
 * network tests. A connection asks openBody() where an upload goes and respond() for the reply;
 * respond() records the request, applies a staged fault or hold, and lets answer() choose the
 * first service that claims the path. Served directories are trees found by URL path, and the
 * Graph, share, trash and version services reach them through callbacks given to them here. Held
 * and delayed replies are counted when they are handed out and counted off when the connection
 * reports them released.
 */
#include "testserver.h"

#include "davtree.h"
#include "favoritesreport.h"
#include "httpconnection.h"
#include "certificateauthority.h"
#include "tlslistener.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>

namespace VXS::Test {

namespace {
    const QString statusPath = QStringLiteral("/status.php");
    // The closing slash keeps a path such as "/remote.phpx" from counting as one below this
    // prefix.
    const QString davPrefix = QStringLiteral("/remote.php/");
    constexpr int acceptRetryMs = 100;
}

// The callbacks let the administration and share services use trees and accounts without knowing
// this class. They capture this, which holds because those services are members and end with it.
TestServer::TestServer(QObject *parent)
    : QObject(parent)
    , _status({{QStringLiteral("installed"), true}, {QStringLiteral("maintenance"), false},
          {QStringLiteral("needsDbUpgrade"), false}, {QStringLiteral("version"), QStringLiteral("10.0.0.0")},
          {QStringLiteral("versionstring"), QStringLiteral("10.0.0")}, {QStringLiteral("edition"), QStringLiteral("Test")},
          {QStringLiteral("productname"), QStringLiteral("Loopback Test Server")},
          {QStringLiteral("productversion"), QStringLiteral("10.0.0")}})
{
    _graphAdmin.setDriveRootMaker([this](const QString &driveId) { return makeDriveRoot(driveId); });
    _graphAdmin.setDriveRootRemover([this](const QString &rootPath) { stopServing(rootPath); });
    _graphAdmin.setFileFinder([this](const QString &rootPath, const QString &folder, const QString &fileId) {
        const DavTree *tree = treeFor(rootPath);
        return tree ? tree->nameWithId(folder, fileId.toUtf8()) : QString();
    });
    _ocsShares.setRecipientLookup([this](int shareType, const QString &id) -> std::optional<QString> {
        // Share type 0 means a user, found by id or by name; every other type is looked up among
        // the groups, by id only. No match gives nullopt, which differs from a recipient with an
        // empty display name.
        if (shareType == 0) {
            for (const auto &user : _graphAdmin.users()) {
                if (user.id == id || user.name == id) {
                    return user.displayName;
                }
            }
        } else {
            for (const auto &group : _graphAdmin.groups()) {
                if (group.id == id) {
                    return group.displayName;
                }
            }
        }
        return std::nullopt;
    });
    _ocsShares.setShareeDirectory([this] {
        QList<OcsShares::Sharee> sharees;
        for (const auto &user : _graphAdmin.users()) {
            // A user without a name is listed by id, which the lookup above accepts as well, so a
            // sharee found here can be used as a recipient.
            sharees.append({0, user.name.isEmpty() ? user.id : user.name, user.displayName, user.mail});
        }
        for (const auto &group : _graphAdmin.groups()) {
            sharees.append({1, group.id, group.displayName, group.description});
        }
        return sharees;
    });
}

TestServer::~TestServer()
{
    // Connections call back into this object; they go first.
    const auto connections = findChildren<HttpConnection *>();
    // Left to the QObject destructor, these children would be deleted only after the members of
    // this class, which their callbacks use, were already gone.
    qDeleteAll(connections);
}

// Loads the shared test certificates first, since the HTTPS listener needs them, then opens both
// ports. The first step that fails ends the call with its error text.
Result<void, QString> TestServer::start(quint16 port, quint16 tlsPort)
{
    const auto &certificates = CertificateAuthority::shared();
    if (!certificates) {
        return certificates.error();
    }
    _clientSsl = certificates->clientConfiguration();
    _authority = certificates->authority();
    _certificate = certificates->serverConfiguration().localCertificate();
    _authorityFile = certificates->authorityFile();

    _http = new QTcpServer(this);
    _https = new TlsListener(certificates->serverConfiguration(), this);
    // Both pairs have the same type only because _https is declared as a QTcpServer pointer; the
    // braced list needs that to be deduced.
    for (auto [listener, wanted] : {std::pair{_http, port}, std::pair{_https, tlsPort}}) {
        if (!listener->listen(QHostAddress::LocalHost, wanted)) {
            return QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(wanted).arg(listener->errorString());
        }
        connect(listener, &QTcpServer::newConnection, this, [this, listener = listener] { accept(listener); });
        connect(listener, &QTcpServer::acceptError, this, &TestServer::waitToAccept);
    }
    // waitToAccept() uses this timer, but it runs from the event loop, which does not turn before
    // start() returns. Being single-shot, the timer is started anew by the next failure.
    _acceptRetry = new QTimer(this);
    _acceptRetry->setSingleShot(true);
    _acceptRetry->setInterval(acceptRetryMs);
    connect(_acceptRetry, &QTimer::timeout, this, &TestServer::resumeAccepting);
    return {};
}

quint16 TestServer::port() const
{
    // Port 0 stands for a server that has not been started; url() would then carry that 0.
    return _http ? _http->serverPort() : 0;
}

quint16 TestServer::tlsPort() const
{
    return _https ? _https->serverPort() : 0;
}

QUrl TestServer::url(const QString &path) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(port());
    // QUrl::setPath takes a decoded path here, so a percent sign is literal: "/a%20b" would be
    // sent as "/a%2520b". Pass "/a b" instead.
    u.setPath(path);
    return u;
}

QUrl TestServer::tlsUrl(const QString &path) const
{
    QUrl u = url(path);
    u.setScheme(QStringLiteral("https"));
    u.setPort(tlsPort());
    return u;
}

QSslConfiguration TestServer::clientSslConfiguration() const
{
    return _clientSsl;
}

QString TestServer::authorityFile() const
{
    return _authorityFile;
}

void TestServer::setReply(const QByteArray &method, const QString &path, const HttpResponse &reply)
{
    // Setting the same method and path again replaces the earlier route and starts its use count
    // at 0, so DropFirstConnection applies afresh.
    _routes.insert({method, path}, Route{reply, {}, 0});
}

void TestServer::setHandler(const QByteArray &method, const QString &path, const Handler &handler)
{
    _routes.insert({method, path}, Route{{}, handler, 0});
}

// Staged faults and holds go with the routes. Replies already held belong to their connections and
// still wait for releaseHeldReplies().
void TestServer::clearReplies()
{
    _routes.clear();
    _faults.clear();
    _holds.clear();
}

void TestServer::addFault(const QByteArray &method, const QString &path, HttpResponse::Fault fault, int times, qint64 faultOffset)
{
    // A second call for the same key replaces the first one, while holdReplies() adds its times to
    // those left.
    _faults.insert({method, path}, StagedFault{fault, faultOffset, times});
}

// Looks for the exact method before "*" and uses up one of the staged times. With times = 2 the
// count goes from 2 to 1 to 0, and the third request finds the entry still there but spent, which
// counts as no fault.
Optional<TestServer::StagedFault> TestServer::takeFault(const RecordedRequest &request)
{
    auto it = _faults.find({request.method, request.path});
    if (it == _faults.end()) {
        it = _faults.find({QByteArray("*"), request.path});
    }
    if (it == _faults.end() || it->remaining <= 0) {
        return {};
    }
    --it->remaining;
    return *it;
}

// Works as takeFault() does, on a plain count: true means that this request has used up one hold
// and its reply must wait.
bool TestServer::takeHold(const RecordedRequest &request)
{
    auto it = _holds.find({request.method, request.path});
    if (it == _holds.end()) {
        it = _holds.find({QByteArray("*"), request.path});
    }
    if (it == _holds.end() || *it <= 0) {
        return false;
    }
    --*it;
    return true;
}

// There is one tree per directory, so several URL paths for it share the same tree object.
// Directories are compared as absolute path text.
void TestServer::serveDirectory(const QString &urlPrefix, const QString &directory)
{
    const QString absolute = QDir(directory).absolutePath();
    for (const auto &tree : _trees) {
        if (tree->directory() == absolute) {
            tree->addPrefix(urlPrefix);
            return;
        }
    }
    _trees.push_back(std::make_unique<DavTree>(absolute));
    _trees.back()->addPrefix(urlPrefix);
    // A new tree takes over what was set before it existed; later changes reach it through the
    // loops in the setters.
    _trees.back()->setDataFingerprint(_dataFingerprint);
    _trees.back()->setListsChecksums(_listsChecksums);
    _trees.back()->setFileVersions(&_fileVersions);
}

void TestServer::stopServing(const QString &urlPrefix)
{
    for (auto it = _trees.begin(); it != _trees.end(); ++it) {
        // Trees that do not serve the path are passed over, and so is one for which removePrefix()
        // returns true; otherwise the whole tree is dropped below.
        if (!(*it)->serves(urlPrefix) || (*it)->removePrefix(urlPrefix)) {
            continue;
        }
        // Copied first, because erasing the entry destroys the tree. The erase also invalidates
        // the iterator, so the function returns without going on with the loop.
        const QString directory = (*it)->directory();
        _trees.erase(it);
        // Only directories made by makeDriveRoot() are deleted from disk; one that a test passed
        // to serveDirectory() stays. The added slash stops "/tmp/ab" from matching "/tmp/a".
        if (_createdDrives && directory.startsWith(_createdDrives->path() + QLatin1Char('/'))) {
            QDir(directory).removeRecursively();
        }
        return;
    }
}

void TestServer::setDataFingerprint(const QByteArray &fingerprint)
{
    // Kept as well as passed on, so that serveDirectory() can give it to trees added later.
    _dataFingerprint = fingerprint;
    for (const auto &tree : _trees) {
        tree->setDataFingerprint(fingerprint);
    }
}

void TestServer::setListsChecksums(bool on)
{
    _listsChecksums = on;
    for (const auto &tree : _trees) {
        tree->setListsChecksums(on);
    }
}

void TestServer::accept(QTcpServer *listener)
{
    // One signal may stand for several waiting sockets, hence the loop until none is left.
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // Ids rise in the order of acceptance, which is what releaseHeldReplies() takes as the age
        // of a connection.
        auto *connection = new HttpConnection(socket, ++_connections, this, this);
        // The connection is the sender of this signal, so it must not be deleted until control is
        // back in the event loop.
        connect(connection, &HttpConnection::closed, connection, &QObject::deleteLater);
        // A closed connection gives back its descriptor.
        connect(connection, &HttpConnection::closed, this, &TestServer::resumeAccepting);
    }
}

void TestServer::waitToAccept()
{
    // The listener has stopped accepting after the failure (out of descriptors,
    // a connection reset before it was taken); it would stay stopped for good,
    // and while the failure lasts, trying again at once would only spin.
    _http->pauseAccepting();
    _https->pauseAccepting();
    // A timer already running is left alone; restarting it on each failure would keep pushing the
    // retry back.
    if (!_acceptRetry->isActive()) {
        _acceptRetry->start();
    }
}

// Runs after the retry interval and also whenever a connection closes, so accepting can go on
// before the timer fires.
void TestServer::resumeAccepting()
{
    _http->resumeAccepting();
    _https->resumeAccepting();
}

// Tries the exact method and path, then "*" with that path, and only then the paths ending in "*".
// QHash has no defined order, so patterns that overlap have no fixed winner. The pointer leads
// into _routes and is good only until the table changes.
TestServer::Route *TestServer::route(const RecordedRequest &request)
{
    auto it = _routes.find({request.method, request.path});
    if (it == _routes.end()) {
        it = _routes.find({QByteArray("*"), request.path});
    }
    if (it != _routes.end()) {
        return &it.value();
    }
    for (auto prefix = _routes.begin(); prefix != _routes.end(); ++prefix) {
        const auto &[method, path] = prefix.key();
        if ((method == request.method || method == "*") && path.endsWith(QLatin1Char('*')) && request.path.startsWith(QStringView(path).chopped(1))) {
            return &prefix.value();
        }
    }
    return nullptr;
}

// Trees are asked in the order they were added and the first that serves the path wins. Null means
// no tree does, which callers must check.
DavTree *TestServer::treeFor(const QString &path) const
{
    for (const auto &tree : _trees) {
        if (tree->serves(path)) {
            return tree.get();
        }
    }
    return nullptr;
}

// Must choose in the same order as answer(): a scripted route first, then TUS, then the tree.
// Otherwise an upload meant for a scripted reply would be opened in the served directory.
std::unique_ptr<QIODevice> TestServer::openBody(const RecordedRequest &request)
{
    if (route(request)) {
        return nullptr;
    }
    DavTree *tree = treeFor(request.path);
    if (tree && _tus.handles(request)) {
        return _tus.openChunk(request, *tree);
    }
    return tree ? tree->openUpload(request) : nullptr;
}

void TestServer::setRecordedRequestLimit(qsizetype count)
{
    // A lower limit takes effect at once, on the requests recorded so far.
    _recordedRequestLimit = count;
    dropOldestRecords();
}

void TestServer::dropOldestRecords()
{
    // With a limit of 3 and 5 records, the first 2 are removed. A negative limit skips this and
    // keeps them all.
    if (_recordedRequestLimit >= 0 && _requests.size() > _recordedRequestLimit) {
        _requests.remove(0, _requests.size() - _recordedRequestLimit);
    }
}

// The request is recorded and announced before it is answered, so a directly connected slot runs
// before the request has changed anything and can still stage a fault or hold for it.
HttpResponse TestServer::respond(const RecordedRequest &request, QIODevice *body)
{
    if (_recordedRequestLimit != 0) {
        _requests.append(request);
        dropOldestRecords();
    }
    Q_EMIT requestReceived(request);

    const auto staged = takeFault(request);
    if (!staged) {
        HttpResponse reply = answer(request, body);
        // A reply that is held by itself does not use up a staged hold, since the right side is
        // then not evaluated. A request with a staged fault does not use one either.
        reply.held = reply.held || takeHold(request);
        return delayed(reply);
    }
    switch (staged->fault) {
    case HttpResponse::Fault::TruncateBody:
    case HttpResponse::Fault::StallInBody: {
        HttpResponse reply = answer(request, body);
        reply.fault = staged->fault;
        reply.faultOffset = staged->offset;
        return delayed(reply);
    }
    // The staged count already limits how many requests are hit, so each of them is simply closed;
    // the use count of a route matters only for scripted replies.
    case HttpResponse::Fault::DropFirstConnection:
        return HttpResponse::withFault(HttpResponse::Fault::Close);
    default:
        // Neither answer() nor delayed() runs here, so the request has no effect on trees or
        // routes and the reply is not counted as waiting.
        return HttpResponse::withFault(staged->fault);
    }
}

QList<HttpConnection *> TestServer::holdingConnections() const
{
    QList<HttpConnection *> holding;
    const auto connections = findChildren<HttpConnection *>();
    for (auto *connection : connections) {
        if (connection->isHolding()) {
            holding.append(connection);
        }
    }
    // The order of child objects is no promise of age, so the ids decide which connection comes
    // first.
    std::sort(holding.begin(), holding.end(), [](const HttpConnection *a, const HttpConnection *b) { return a->id() < b->id(); });
    return holding;
}

int TestServer::heldReplies() const
{
    return static_cast<int>(holdingConnections().size());
}

void TestServer::releaseHeldReplies(int count)
{
    const auto holding = holdingConnections();
    for (auto *connection : holding) {
        // With 1, the first connection is released and the count is 0 at the second, which ends
        // the loop. With -1 the count only moves further from 0, so the whole list is released; 0
        // releases nothing.
        if (count-- == 0) {
            break;
        }
        connection->releaseHeld();
    }
}

// Applies the server's delay to a reply that has none of its own and counts the reply if it will
// wait. One that is both delayed and held counts once, matched by one call of
// delayedReplyReleased().
HttpResponse TestServer::delayed(HttpResponse reply)
{
    if (reply.delayMs == 0) {
        reply.delayMs = _replyDelay;
    }
    if (reply.delayMs > 0 || reply.held) {
        _maxWaitingReplies = qMax(_maxWaitingReplies, ++_waitingReplies);
    }
    return reply;
}

// The first branch that matches answers, so the order is part of the behaviour. The share and OCS
// services stand before the authentication challenge and are told whether the token fits, so that
// they can refuse by themselves.
HttpResponse TestServer::answer(const RecordedRequest &request, QIODevice *body)
{
    if (Route *r = route(request)) {
        // Works on a copy, so the stored reply keeps its fault for later. The route is used again
        // after the handler returns, so a handler must not change the route table.
        HttpResponse reply = r->handler ? r->handler(request) : r->reply;
        if (reply.fault == HttpResponse::Fault::DropFirstConnection) {
            // The first use closes the connection and later ones get the reply itself, which lets
            // a test watch a client try again.
            reply.fault = r->uses == 0 ? HttpResponse::Fault::Close : HttpResponse::Fault::None;
        }
        ++r->uses;
        return reply;
    }
    if (request.path == statusPath && (request.method == "GET" || request.method == "HEAD")) {
        return HttpResponse::make(200, QJsonDocument(_status).toJson(QJsonDocument::Compact), "application/json; charset=utf-8");
    }
    if (_openId.serves(request.path)) {
        HttpResponse reply = _openId.respond(request, request.tls ? tlsUrl() : url());
        // Taken over after each provider reply, since that reply may have issued a token. While
        // the provider has none, a token set by setAccessToken() stays in force.
        if (!_openId.accessToken().isEmpty()) {
            _accessToken = _openId.accessToken().toUtf8();
        }
        return reply;
    }
    if (request.path == WebFinger::path && _webFinger.isEnabled()) {
        return _webFinger.respond(request, carriesAccessToken(request));
    }
    if (_ocsShares.serves(request.path)) {
        // The base URL follows the scheme of the request, so links built from it lead back over
        // the same kind of connection.
        return _ocsShares.respond(request, carriesAccessToken(request), request.tls ? tlsUrl() : url(),
            [this](const QString &spaceId, const QString &path) { return sharedItem(spaceId, path); });
    }
    if (_ocs.serves(request.path)) {
        return _ocs.respond(request, carriesAccessToken(request));
    }
    if (_graphShareLists.serves(request.path)) {
        return _graphShareLists.respond(request, carriesAccessToken(request), request.tls ? tlsUrl() : url());
    }
    // Comes before the bearer check: a request without the header gets the configured challenge,
    // while one with a wrong token passes here and can be refused below.
    if (challenges(request)) {
        return HttpResponse::make(401).setHeader("WWW-Authenticate", _authChallenge);
    }
    if (_bearerRequired && request.path.startsWith(davPrefix) && !carriesAccessToken(request)) {
        return HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
    }
    const auto etagOf = [this](const QString &path) {
        const DavTree *tree = treeFor(path);
        return tree ? tree->etagAt(path) : QByteArray();
    };
    if (_graphAdmin.serves(request)) {
        // The bearer check above covers only paths below davPrefix, so the administration needs
        // its own.
        if (_bearerRequired && !carriesAccessToken(request)) {
            return HttpResponse::make(401).setHeader("WWW-Authenticate", "Bearer realm=\"test\"");
        }
        return _graphAdmin.respond(request, request.tls ? tlsUrl() : url(), etagOf);
    }
    if (request.path == GraphDrives::path && _graphDrives.isEnabled()) {
        return _graphDrives.respond(request, request.tls ? tlsUrl() : url(), etagOf);
    }
    if (request.path == Archiver::path) {
        return Archiver::respond(request, _graphDrives.drives(), [this](const QString &rootPath) {
            const DavTree *tree = treeFor(rootPath);
            return tree ? tree->directory() : QString();
        });
    }
    if (_trashBin.serves(request.path)) {
        return _trashBin.respond(request, [this](const QString &urlPath) {
            const DavTree *tree = treeFor(urlPath);
            return tree ? tree->localPath(urlPath) : QString();
        });
    }
    if (FileVersions::serves(request.path)) {
        return answerFileVersions(request);
    }
    if (FavoritesReport::handles(request)) {
        return FavoritesReport::respond(request, _graphDrives.drives(), [this](const QString &path) { return treeFor(path); });
    }
    if (DavTree *tree = treeFor(request.path)) {
        // Asked before the tree's own methods; the body passed on is the device that openBody()
        // chose by the same test.
        if (_tus.handles(request)) {
            return _tus.respond(request, *tree, body, request.tls ? tlsUrl() : url());
        }
        if (request.method == "COPY") {
            return copy(request, *tree);
        }
        HttpResponse reply = tree->respond(request, body);
        if (request.method == "PUT" && !_putSendsFileId) {
            // Header names are compared without regard to case, as HTTP requires.
            reply.headers.removeIf([](const auto &header) { return header.first.compare("VX-FileId", Qt::CaseInsensitive) == 0; });
        }
        return reply;
    }
    return HttpResponse::make(404);
}

HttpResponse TestServer::copy(const RecordedRequest &request, DavTree &source)
{
    // A destination on another server, or outside every served tree, cannot be reached from here.
    if (request.header("Destination").isEmpty()) {
        return HttpResponse::make(400);
    }
    const QUrl destination = QUrl::fromEncoded(request.header("Destination"));
    // Trees are looked up by decoded path, while the header carries an encoded URL.
    DavTree *target = treeFor(destination.path(QUrl::FullyDecoded));
    // Only the host is compared, because the HTTP and HTTPS ports serve the same trees. A relative
    // destination has no host and counts as local.
    const bool here = destination.isRelative() || destination.host() == QLatin1String("127.0.0.1");
    if (!destination.isValid() || !target || !here) {
        // A valid URL on another host gives 502. One that cannot be parsed, or a local path that
        // no tree serves, gives 403.
        return HttpResponse::make(destination.isValid() && !here ? 502 : 403);
    }
    return source.copyTo(request, *target);
}


QString TestServer::makeDriveRoot(const QString &driveId)
{
    // The parent directory is made with the first drive and shared by the later ones;
    // stopServing() knows drives made here by its path.
    if (!_createdDrives) {
        _createdDrives = std::make_unique<QTemporaryDir>();
    }
    if (!_createdDrives->isValid() || !QDir(_createdDrives->path()).mkpath(driveId)) {
        return {};
    }
    const QString urlPath = QStringLiteral("/dav/spaces/%1/").arg(driveId);
    serveDirectory(urlPath, _createdDrives->filePath(driveId));
    return urlPath;
}

bool TestServer::carriesAccessToken(const RecordedRequest &request) const
{
    // Without the check for an empty token, a header of just "Bearer " would be accepted while no
    // token is in force.
    return !_accessToken.isEmpty() && request.header("Authorization") == QByteArray("Bearer " + _accessToken);
}

// Finds the drive, then the item on disk below its tree, and returns nullopt if either is missing.
std::optional<SharedItem> TestServer::sharedItem(const QString &spaceId, const QString &path) const
{
    // "/a/b" gives "a" and "b". The root "/" gives one empty segment and is refused, as are
    // doubled or closing slashes; ".." would lead out of the drive's directory.
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    for (const auto &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return std::nullopt;
        }
    }
    for (const auto &drive : _graphDrives.drives()) {
        // Without a space id the personal drive is meant. A matching drive that no tree serves is
        // skipped, but the first one with a tree decides, even when the item does not exist there.
        const bool wanted = spaceId.isEmpty() ? drive.driveType == QLatin1String("personal") : drive.id == spaceId;
        const DavTree *tree = wanted ? treeFor(drive.rootPath) : nullptr;
        if (!tree) {
            continue;
        }
        const QFileInfo local(tree->directory() + path);
        if (!local.exists()) {
            return std::nullopt;
        }
        return SharedItem{drive.id, path, local.isDir()};
    }
    return std::nullopt;
}

bool TestServer::challenges(const RecordedRequest &request) const
{
    // Only the absence of the header counts; whether its value is right is left to the checks that
    // follow.
    return !_authChallenge.isEmpty() && request.path.startsWith(davPrefix) && !request.hasHeader("Authorization");
}

// Gives the version store two ways to find a file: by id, searched through the trees in turn, and
// by URL path, where the tree is also handed the place for the id. An empty path means not found
// in both.
HttpResponse TestServer::answerFileVersions(const RecordedRequest &request)
{
    const auto fileWithId = [this](const QByteArray &id) {
        for (const auto &tree : _trees) {
            const QString local = tree->fileWithId(id);
            if (!local.isEmpty()) {
                return local;
            }
        }
        return QString();
    };
    const auto fileAtPath = [this](const QString &path, QByteArray *id) {
        const DavTree *tree = treeFor(path);
        return tree ? tree->fileAt(path, id) : QString();
    };
    return _fileVersions.respond(request, fileWithId, fileAtPath);
}

} // namespace VXS::Test
