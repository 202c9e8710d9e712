#include "accessmanager.h"

#include "cookiejar.h"
#include "httplogger.h"
#include "lowdelaysockets.h"

#include "common/utility.h"

#include <QtCore/QLocale>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

namespace VXS {

namespace {
    // Read once, on the first https request of the process.
    bool http2EnabledByEnvironment()
    {
        static const bool enabled = [] {
            bool ok = false;
            return qEnvironmentVariableIntValue("TESSARYN_HTTP2_ENABLED", &ok) == 1 && ok;
        }();
        return enabled;
    }
}

AccessManager::AccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    setCookieJar(new CookieJar);
    connect(this, &QNetworkAccessManager::sslErrors, this, &AccessManager::ignoreTrustedSslErrors);
}

AccessManager::~AccessManager()
{
    // The base class deletes the replies it still owns after this object's members
    // are gone: they must not report to it any more.
    for (QNetworkReply *reply : findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
        disconnect(reply, nullptr, this, nullptr);
    }
}

QByteArray AccessManager::generateRequestId()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

QNetworkReply *AccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest decorated(request);
    decorated.setRawHeader("User-Agent", Utility::userAgentString());
    // A request that names the types it can take (thumbnails) keeps its own list.
    if (!decorated.hasRawHeader("Accept")) {
        decorated.setRawHeader("Accept", "*/*");
    }
    decorated.setRawHeader("Accept-Language", QLocale().name().toUtf8());
    if (!decorated.attribute(QNetworkRequest::RedirectPolicyAttribute).isValid()) {
        // A redirect reaches the job, which decides what to do with it.
        decorated.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    if (decorated.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "PROPFIND") {
        decorated.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    }

    const QByteArray requestId = generateRequestId();
    decorated.setRawHeader("X-Request-ID", requestId);
    if (!decorated.hasRawHeader("Original-Request-ID")) {
        // A re-sent request keeps the id of its first attempt here.
        decorated.setRawHeader("Original-Request-ID", requestId);
    }

    // No pipelining: a request queued on a connection behind another one would
    // fail with that connection when the other's answer is cut off or stalls.
    // Each request waits for a free connection of its own instead.
    decorated.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);

    // Only TLS reads the configuration; building it for every plain request costs as much as the header set-up.
    if (decorated.url().scheme() == QLatin1String("https")) {
        decorated.setAttribute(QNetworkRequest::Http2AllowedAttribute, http2EnabledByEnvironment());
        QSslConfiguration ssl = decorated.sslConfiguration();
        ssl.setSslOption(QSsl::SslOptionDisableSessionTickets, false);
        ssl.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
        ssl.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        if (!_customTrustedCaCertificates.isEmpty()) {
            ssl.addCaCertificates(_customTrustedCaCertificates.values());
        }
        decorated.setSslConfiguration(ssl);
    }

    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, decorated, outgoingData);
    HttpLogger::logRequest(reply, op, outgoingData);
    lowerDelayOfNewConnection(reply);
    trackPendingReply(reply);
    if (_refusingRequests) {
        reply->abort();
    }
    return reply;
}

void AccessManager::abortAndRefuseRequests()
{
    _refusingRequests = true;
    const auto pending = _pendingReplies;
    for (QObject *object : pending) {
        if (auto *reply = qobject_cast<QNetworkReply *>(object); reply && _pendingReplies.contains(object)) {
            reply->abort();
        }
    }
}

void AccessManager::lowerDelayOfNewConnection(QNetworkReply *reply)
{
    const QUrl url = reply->url();
    const quint16 port = static_cast<quint16>(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    // The reply that opens a connection is the first one sent on it; a kept
    // connection already has the option from its first request. Where the
    // toolkit does not report a request as sent, the answer's headers show
    // that the connection is up.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [reply, port] {
        const auto enable = [port] { LowDelaySockets::enableOnConnectionsTo(port); };
        connect(reply, &QNetworkReply::requestSent, reply, enable, Qt::SingleShotConnection);
        connect(reply, &QNetworkReply::metaDataChanged, reply, enable, Qt::SingleShotConnection);
    });
}

void AccessManager::trackPendingReply(QNetworkReply *reply)
{
    if (reply->isFinished()) {
        return;
    }
    _pendingReplies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pendingReplyEnded(reply); });
    connect(reply, &QObject::destroyed, this, &AccessManager::pendingReplyEnded);
}

void AccessManager::pendingReplyEnded(QObject *reply)
{
    if (_pendingReplies.remove(reply) && _pendingReplies.isEmpty()) {
        Q_EMIT pendingRepliesEnded();
    }
}

void AccessManager::setCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates)
{
    _customTrustedCaCertificates = certificates;
    forgetConnections();
}

void AccessManager::addCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates)
{
    _customTrustedCaCertificates.unite(certificates);
    forgetConnections();
}

QList<QSslError> AccessManager::filterSslErrors(const QList<QSslError> &errors) const
{
    QList<QSslError> remaining;
    for (const auto &error : errors) {
        if (!error.certificate().isNull() && !_customTrustedCaCertificates.contains(error.certificate())) {
            remaining.append(error);
        }
    }
    return remaining;
}

void AccessManager::reset()
{
    _customTrustedCaCertificates.clear();
    clearAccessCache();
    setCookieJar(new CookieJar);
}

CookieJar *AccessManager::tessarynCookieJar() const
{
    return qobject_cast<CookieJar *>(cookieJar());
}

void AccessManager::ignoreTrustedSslErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    QList<QSslError> trusted;
    for (const auto &error : errors) {
        if (_customTrustedCaCertificates.contains(error.certificate())) {
            trusted.append(error);
        }
    }
    if (!trusted.isEmpty()) {
        reply->ignoreSslErrors(trusted);
    }
}

void AccessManager::forgetConnections()
{
    // The next request opens a new connection, which checks the server against the new set.
    clearConnectionCache();
}

} // namespace VXS
