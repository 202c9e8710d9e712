#pragma once

#include "tessarynsynclib.h"

#include <QtCore/QSet>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

namespace VXS {

class CookieJar;

/**
 * The network access manager of an account: every request gets the headers,
 * attributes and TLS settings all requests of the client share, trusts the CA
 * certificates the user approved, and is handed to the HTTP log.
 */
class TESSARYN_SYNC_EXPORT AccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit AccessManager(QObject *parent = nullptr);
    ~AccessManager() override;

    /** A new random request id: 36 characters, lower-case. */
    static QByteArray generateRequestId();

    QSet<QSslCertificate> customTrustedCaCertificates() const { return _customTrustedCaCertificates; }
    void setCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates);
    void addCustomTrustedCaCertificates(const QSet<QSslCertificate> &certificates);

    /** The errors the trusted set does not cover (order kept). */
    QList<QSslError> filterSslErrors(const QList<QSslError> &errors) const;

    /** Forgets the trusted certificates, the cached connections and every cookie. */
    void reset();

    /** The current cookie jar when it is one of ours, else null. */
    CookieJar *tessarynCookieJar() const;

    /**
     * Aborts every pending reply, and every later request ends at once as
     * canceled: for a manager whose requester has gone (a closed dialog) while
     * code that waits on one of its replies still runs.
     */
    void abortAndRefuseRequests();

    /** True while a reply of this manager has neither finished nor been deleted. */
    bool hasPendingReplies() const { return !_pendingReplies.isEmpty(); }
    qsizetype pendingReplyCount() const { return _pendingReplies.size(); }

Q_SIGNALS:
    /** The last pending reply finished or was deleted. */
    void pendingRepliesEnded();

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData = nullptr) override;

private:
    void ignoreTrustedSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void forgetConnections();
    /** Sets TCP_NODELAY on the connection the reply opens, if it opens one. */
    void lowerDelayOfNewConnection(QNetworkReply *reply);
    void trackPendingReply(QNetworkReply *reply);
    void pendingReplyEnded(QObject *reply);

    QSet<QSslCertificate> _customTrustedCaCertificates;
    QSet<QObject *> _pendingReplies;
    bool _refusingRequests = false;
};

} // namespace VXS
