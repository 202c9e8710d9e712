/*
 * Gates each request made for an account before it reaches the network. createRequest() asks
 * refuses() first and answers a refused request with a local reply that fails on its own; other
 * requests have their redirect policy set, get their Authorization header adjusted and go on to
 * the base class. refuses() also establishes that credentials and account exist, which
 * applyAuthorization() relies on, so the order must stay.
 */
#include "credentialsaccessmanager.h"

#include "credentials.h"

#include "gui/networkadapters/urlsecurity.h"
#include "libsync/account.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    /** The answer to a refused request: fails on the next turn of the event loop, without data. */
    class RejectedRequestReply : public QNetworkReply
    {
    public:
        RejectedRequestReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
            : QNetworkReply(parent)
        {
            setOperation(op);
            setRequest(request);
            setUrl(request.url());
            // Opened so that a caller may read from it like from any reply; readData() then ends
            // the read at once.
            open(QIODevice::ReadOnly);
        }

        /** Reports the error once the caller had the chance to connect. */
        void failLater(const QString &errorText)
        {
            setError(QNetworkReply::ProtocolInvalidOperationError, errorText);
            QTimer::singleShot(0, this, [this] {
                // Marked finished before the signals, so that slots asking isFinished() get true.
                setFinished(true);
                Q_EMIT errorOccurred(error());
                Q_EMIT finished();
            });
        }

        // Nothing is under way that could be stopped; the planned failure still arrives.
        void abort() override { }

    protected:
        qint64 readData(char *, qint64) override { return -1; }
    };

    // Compares decoded host names without regard to case, so FILES and files are the same host.
    bool sameHost(const QUrl &a, const QUrl &b)
    {
        return a.host(QUrl::FullyDecoded).compare(b.host(QUrl::FullyDecoded), Qt::CaseInsensitive) == 0;
    }
}

CredentialsAccessManager::CredentialsAccessManager(const Credentials *credentials, QObject *parent)
    : AccessManager(parent)
    , _credentials(credentials)
{
}

QNetworkReply *CredentialsAccessManager::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest authorized(request);
    if (refuses(authorized)) {
        return refusedReply(op, authorized);
    }
    // A redirect must not carry the token anywhere: the job decides what to do with it.
    authorized.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Requests with their own authorization skip this step, but the checks and the redirect policy
    // above apply to them too.
    if (!authorized.attribute(QNetworkRequest::User).toBool()) {
        applyAuthorization(authorized);
    }
    return AccessManager::createRequest(op, authorized, outgoingData);
}

bool CredentialsAccessManager::refuses(const QNetworkRequest &request) const
{
    if (!_credentials || !_credentials->account()) {
        return true;
    }
    return !isSecureUrl(request.url(), _credentials->account()->url());
}

QNetworkReply *CredentialsAccessManager::refusedReply(Operation op, const QNetworkRequest &request)
{
    auto *reply = new RejectedRequestReply(op, request, this);
    reply->failLater(tr("Authenticated requests require HTTPS. HTTP is only available in local development mode."));
    return reply;
}

void CredentialsAccessManager::applyAuthorization(QNetworkRequest &request) const
{
    static const QByteArray authorization("Authorization");
    if (sameHost(request.url(), _credentials->account()->url())) {
        // Without an access token the value is a null array, which removes the header and sends no
        // empty one.
        request.setRawHeader(authorization, _credentials->authorizationHeader());
        return;
    }
    // Only the bearer scheme is removed for a foreign host; a Basic header set by the caller
    // stays.
    if (request.rawHeader(authorization).startsWith("Bearer ")) {
        request.setRawHeader(authorization, QByteArray());
    }
}

} // namespace VXS
