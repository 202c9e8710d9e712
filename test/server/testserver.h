#pragma once

#include "common/result.h"
#include "httphandler.h"
#include "httpresponse.h"
#include "recordedrequest.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;

namespace VXS::Test {

class DavTree;
class HttpConnection;

/**
 * The loopback server of the network tests: HTTP and HTTPS on 127.0.0.1.
 *
 * A request is answered, in this order, by a scripted reply or handler for its
 * method and path, by "status.php", by a WebDAV tree served from a directory,
 * or with 404. Every request is recorded.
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

    /** For the client under test: the default TLS configuration, also trusting the server's authority. */
    QSslConfiguration clientSslConfiguration() const;
    QString authorityFile() const;

    /** The reply to every request with that method ("*": any method) and decoded path. */
    void setReply(const QByteArray &method, const QString &path, const HttpResponse &reply);
    void setHandler(const QByteArray &method, const QString &path, const Handler &handler);
    void clearReplies();

    /** The JSON object "status.php" answers with. */
    QJsonObject status() const { return _status; }
    void setStatus(const QJsonObject &status) { _status = status; }

    /** Serves the directory as a WebDAV tree below the URL path; one directory may have several paths. */
    void serveDirectory(const QString &urlPrefix, const QString &directory);

    QList<RecordedRequest> requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    /** How much of each request body the record keeps (the size and hash always cover all of it). */
    void setRecordedBodyLimit(qint64 bytes) { _recordLimit = bytes; }

Q_SIGNALS:
    void requestReceived(const VXS::Test::RecordedRequest &request);

private:
    struct Route
    {
        HttpResponse reply;
        Handler handler;
        int uses = 0;
    };

    void accept(QTcpServer *listener);
    Route *route(const RecordedRequest &request);
    DavTree *treeFor(const QString &path) const;
    std::unique_ptr<QIODevice> openBody(const RecordedRequest &request) override;
    qint64 recordedBodyLimit() const override { return _recordLimit; }
    HttpResponse respond(const RecordedRequest &request, QIODevice *body) override;

    QTcpServer *_http = nullptr;
    QTcpServer *_https = nullptr;
    QSslConfiguration _clientSsl;
    QString _authorityFile;
    QHash<QPair<QByteArray, QString>, Route> _routes;
    QJsonObject _status;
    std::vector<std::unique_ptr<DavTree>> _trees;
    QList<RecordedRequest> _requests;
    qint64 _recordLimit = 16 * 1024 * 1024;
    int _connections = 0;
};

} // namespace VXS::Test
