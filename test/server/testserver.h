#pragma once

#include "archiver.h"
#include "common/result.h"
#include "fileversions.h"
#include "graphadmin.h"
#include "graphdrives.h"
#include "graphsharelists.h"
#include "httphandler.h"
#include "httpresponse.h"
#include "ocsendpoints.h"
#include "ocsshares.h"
#include "openidprovider.h"
#include "recordedrequest.h"
#include "sharestore.h"
#include "trashbin.h"
#include "tusendpoint.h"
#include "webfinger.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTemporaryDir;
class QTimer;

namespace VXS::Test {

class DavTree;
class HttpConnection;

/**
 * The loopback server of the network tests: HTTP and HTTPS on 127.0.0.1.
 *
 * A request is answered, in this order, by a scripted reply or handler for its
 * method and path, by "status.php", by the OpenID Connect provider (once its
 * client is set), by WebFinger and the OCS user and
 * capabilities (once set), by the authentication challenge (once set), by the
 * Graph drives list (once drives are set), by the archiver of the Graph drives'
 * trees (Archiver), by the drives' Deleted files (trashBin), by the earlier
 * versions of files (FileVersions), by the favourites report across the drives
 * (FavoritesReport), by TUS uploads into a served tree, by a WebDAV tree served
 * from a directory (COPY also into another served tree), or with 404. Every request is recorded
 * (see setRecordedRequestLimit).
 *
 *     TestServer server;
 *     QVERIFY(server.start());
 *     server.setReply("GET", "/x", HttpResponse::make(200, "body"));
 *     request.setSslConfiguration(server.clientSslConfiguration()); // for server.tlsUrl("/x")
 *
 * The server works on the thread that created it, usually the test's own: a
 * client on that thread must wait in an event loop, never in a blocking call.
 */
class TestServer : public QObject, private HttpHandler
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const RecordedRequest &request)>;

    explicit TestServer(QObject *parent = nullptr);
    ~TestServer() override;

    /** Listens for HTTP and for HTTPS; port 0 takes any free port. */
    Result<void, QString> start(quint16 port = 0, quint16 tlsPort = 0);

    quint16 port() const;
    quint16 tlsPort() const;
    /** The plain URL of a path on this server, e.g. url("/status.php"). */
    QUrl url(const QString &path = QStringLiteral("/")) const;
    QUrl tlsUrl(const QString &path = QStringLiteral("/")) const;

    /**
     * Listens for HTTPS on one more port, with a certificate of another authority
     * than authority(): a client that trusts the test authority fails the handshake.
     */
    Result<void, QString> listenUntrustedTls();
    QUrl untrustedTlsUrl(const QString &path = QStringLiteral("/")) const;

    /** For the client under test: the default TLS configuration, also trusting the server's authority. */
    QSslConfiguration clientSslConfiguration() const;
    /** The certificate authority that signed the server's certificate (null before start()). */
    QSslCertificate authority() const { return _authority; }
    /** The certificate the server presents, signed by authority() (null before start()). */
    QSslCertificate certificate() const { return _certificate; }
    QString authorityFile() const;

    /**
     * The reply to every request with that method ("*": any method) and decoded
     * path; a path ending in "*" answers every path that starts with the rest of
     * it (for names a client makes up), unless a path of its own is set.
     */
    void setReply(const QByteArray &method, const QString &path, const HttpResponse &reply);
    void setHandler(const QByteArray &method, const QString &path, const Handler &handler);
    void clearReplies();

    /**
     * Stages a fault on the next `times` requests with that method ("*": any) and
     * path, whatever would answer them (a scripted reply or the WebDAV tree).
     * Stall and Close hit before the request is carried out; TruncateBody and
     * StallInBody cut the answer it produced (after faultOffset bytes, -1: half).
     */
    void addFault(const QByteArray &method, const QString &path, HttpResponse::Fault fault, int times = 1, qint64 faultOffset = -1);

    /**
     * Every answer (scripted or from a tree) goes out this long after its request
     * was read, unless the reply sets its own delay; 0: at once.
     */
    void setReplyDelay(int milliseconds) { _replyDelay = milliseconds; }
    /**
     * The reply to that method and path waits, counted among the waiting
     * replies, until releaseHeldReplies() sends it.
     */
    void setHeldReply(const QByteArray &method, const QString &path, HttpResponse reply)
    {
        reply.held = true;
        setReply(method, path, reply);
    }
    /**
     * The answers to the next `times` requests with that method ("*": any) and
     * path wait, whatever makes them (a scripted reply or the WebDAV tree),
     * until releaseHeldReplies() sends them: a test orders a client's work by
     * what it lets the client learn first.
     */
    void holdReplies(const QByteArray &method, const QString &path, int times = 1) { _holds[{method, path}] += times; }
    /** Delayed and held answers not sent yet, and the most there ever were at once. */
    int waitingReplies() const { return _waitingReplies; }
    int maxWaitingReplies() const { return _maxWaitingReplies; }

    /** Held answers (HttpResponse::held) not sent yet. */
    int heldReplies() const;
    /** Sends up to `count` held answers, the oldest connection's first; -1: all. */
    void releaseHeldReplies(int count = -1);

    /** The JSON object "status.php" answers with. */
    QJsonObject status() const { return _status; }
    void setStatus(const QJsonObject &status) { _status = status; }

    /** Serves the directory as a WebDAV tree below the URL path; one directory may have several paths. */
    void serveDirectory(const QString &urlPrefix, const QString &directory);
    /** Stops serving the tree below that URL path; a drive root made by makeDriveRoot is removed with it. */
    void stopServing(const QString &urlPrefix);
    /** Whether PUT answers of the served trees carry "VX-FileId" (the default), as TusEndpoint::setSendsFileId for TUS. */
    void setPutSendsFileId(bool on) { _putSendsFileId = on; }
    /** TUS uploads into every served tree (see TusEndpoint). */
    TusEndpoint &tus() { return _tus; }
    /** The earlier versions of the served trees' files, kept when uploads replace them. */
    FileVersions &fileVersions() { return _fileVersions; }
    /** The data fingerprint every served tree reports from now on. */
    void setDataFingerprint(const QByteArray &fingerprint);
    /** Whether the listings of every served tree carry the files' checksums (the default). */
    void setListsChecksums(bool on);

    /**
     * The access token the bearer endpoints (WebFinger's instances, OCS) accept
     * in "Authorization: Bearer <token>"; empty: none is accepted.
     */
    void setAccessToken(const QByteArray &token) { _accessToken = token; }
    /**
     * Answers every request below "/remote.php/" that carries no "Authorization"
     * header with 401 and this "WWW-Authenticate" value; empty: no challenge.
     */
    void setAuthChallenge(const QByteArray &wwwAuthenticate) { _authChallenge = wwwAuthenticate; }
    /**
     * Answers every request below "/remote.php/" that does not carry the current
     * access token with 401 and a Bearer challenge, as the OCS endpoints do.
     */
    void setBearerRequired(bool required) { _bearerRequired = required; }
    /** The current access token is no longer accepted, until a token reply issues the next one. */
    void expireAccessToken()
    {
        _openId.expireAccessToken();
        _accessToken.clear();
    }

    WebFinger &webFinger() { return _webFinger; }
    OcsEndpoints &ocs() { return _ocs; }
    /** The shares of the server, which every share API reads and changes. */
    ShareStore &shareStore() { return _shareStore; }
    /**
     * The OCS share API over shareStore() (switched on by OcsShares::setEnabled);
     * an item is found in the tree of its Graph drive (no space: the personal drive).
     */
    OcsShares &ocsShares() { return _ocsShares; }
    /** The Graph lists of shares with and by the signed-in user over shareStore() (switched on by GraphShareLists::setEnabled). */
    GraphShareLists &graphShareLists() { return _graphShareLists; }
    /** Its token replies also make the issued access token the one the bearer endpoints accept. */
    OpenIdProvider &openId() { return _openId; }

    /** The Graph API's drives of the user; their roots and pictures lie in served trees. */
    GraphDrives &graphDrives() { return _graphDrives; }
    /**
     * The settings service and the Graph API's administration (switched on by
     * GraphAdmin::setEnabled); drives it creates get a tree of their own under
     * "/dav/spaces/<id>/" and join graphDrives().
     */
    GraphAdmin &graphAdmin() { return _graphAdmin; }
    /** The drives' Deleted files, below "/dav/spaces/trash-bin/<driveId>/"; restores go into the served trees. */
    TrashBin &trashBin() { return _trashBin; }

    /** An empty tree of the server's own for a new drive, served under "/dav/spaces/<id>/"; returns that path (empty: failed). */
    QString makeDriveRoot(const QString &driveId);

    /**
     * Gives the drive a trash in trashBin(): DELETE in the tree served under
     * treeUrlPath moves items there, and "/dav/spaces/trash-bin/<driveId>" lists,
     * purges and restores them. Trees without one delete for good. False when no
     * tree serves that path.
     */
    bool enableTrash(const QString &driveId, const QString &treeUrlPath);
    /** The drive's trash, null when it has none (neither enableTrash nor trashBin().trash made it). */
    const DriveTrash *trash(const QString &driveId) const;
    /** Marks the item at that URL path as a favourite (PROPFIND "favorite" "1") or not; false when no tree has it. */
    bool setFavorite(const QString &urlPath, bool favorite);

    QList<RecordedRequest> requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    /**
     * How much of each request body the record keeps (the size and hash always
     * cover all of it); never less than 64 KiB, which WebDAV bodies need.
     */
    void setRecordedBodyLimit(qint64 bytes) { _recordLimit = qMax<qint64>(bytes, 64 * 1024); }
    /**
     * How many requests the record keeps, the newest ones; 0 keeps none and a
     * negative count every one (the default). A long run sets a bound so that
     * the server does not grow with every request it answers.
     */
    void setRecordedRequestLimit(qsizetype count);

Q_SIGNALS:
    void requestReceived(const VXS::Test::RecordedRequest &request);

private:
    struct Route
    {
        HttpResponse reply;
        Handler handler;
        int uses = 0;
    };

    struct StagedFault
    {
        HttpResponse::Fault fault;
        qint64 offset;
        int remaining;
    };

    void accept(QTcpServer *listener);
    void waitToAccept();
    void resumeAccepting();
    Route *route(const RecordedRequest &request);
    Optional<StagedFault> takeFault(const RecordedRequest &request);
    bool takeHold(const RecordedRequest &request);
    HttpResponse answer(const RecordedRequest &request, QIODevice *body);
    DavTree *treeFor(const QString &path) const;
    HttpResponse copy(const RecordedRequest &request, DavTree &source);
    HttpResponse answerFileVersions(const RecordedRequest &request);
    std::unique_ptr<QIODevice> openBody(const RecordedRequest &request) override;
    qint64 recordedBodyLimit() const override { return _recordLimit; }
    HttpResponse respond(const RecordedRequest &request, QIODevice *body) override;
    void delayedReplyReleased() override { --_waitingReplies; }
    HttpResponse delayed(HttpResponse reply);
    QList<HttpConnection *> holdingConnections() const;
    void dropOldestRecords();
    bool carriesAccessToken(const RecordedRequest &request) const;
    bool challenges(const RecordedRequest &request) const;
    std::optional<SharedItem> sharedItem(const QString &spaceId, const QString &path) const;

    QTcpServer *_http = nullptr;
    QTcpServer *_https = nullptr;
    QTcpServer *_untrustedHttps = nullptr;
    QTimer *_acceptRetry = nullptr;
    QSslConfiguration _clientSsl;
    QSslCertificate _authority;
    QSslCertificate _certificate;
    QString _authorityFile;
    QHash<QPair<QByteArray, QString>, Route> _routes;
    QHash<QPair<QByteArray, QString>, StagedFault> _faults;
    QHash<QPair<QByteArray, QString>, int> _holds;
    QJsonObject _status;
    GraphDrives _graphDrives;
    GraphAdmin _graphAdmin{&_graphDrives};
    std::unique_ptr<QTemporaryDir> _createdDrives;
    WebFinger _webFinger;
    OcsEndpoints _ocs;
    ShareStore _shareStore;
    OcsShares _ocsShares{&_shareStore};
    GraphShareLists _graphShareLists{&_shareStore};
    OpenIdProvider _openId;
    QByteArray _accessToken;
    QByteArray _authChallenge;
    bool _bearerRequired = false;
    bool _putSendsFileId = true;
    FileVersions _fileVersions; // before the trees, which keep a pointer to it
    TrashBin _trashBin; // as the file versions: trees keep pointers to its drives' trashes
    std::vector<std::unique_ptr<DavTree>> _trees;
    TusEndpoint _tus;
    QByteArray _dataFingerprint;
    bool _listsChecksums = true;
    QList<RecordedRequest> _requests;
    qint64 _recordLimit = 1024 * 1024;
    qsizetype _recordedRequestLimit = -1;
    int _connections = 0;
    int _replyDelay = 0;
    int _waitingReplies = 0;
    int _maxWaitingReplies = 0;
};

} // namespace VXS::Test
