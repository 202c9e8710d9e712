/*
 * Checks a server by requesting status.php and turning the reply into a job result or an error.
 * The factory first gets an access manager, with the account's approved certificates and, unless
 * cleared, a copy of its cookies; starting a job then ties that manager to the job. When the reply
 * finishes, the checks run in a fixed order: changed URL, redirect error, HTTP status and empty
 * body, then the JSON content. The first one that fails sets the error and ends the handling.
 */
#include "checkserverjobfactory.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/cookiejar.h"
#include "libsync/creds/abstractcredentials.h"

#include "common/asserts.h"
#include "common/utility.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslConfiguration>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcCheckServerJob, "sync.checkserverjob", QtInfoMsg)

    // A status document is small; anything longer is not one.
    constexpr qint64 statusPeekSize = 4096;

    /** Its own class name tells the status check apart from other core jobs in logs and object trees. */
    class CheckServerCoreJob : public CoreJob
    {
        Q_OBJECT

    public:
        using CoreJob::CoreJob;
    };

    QNetworkRequest statusRequest(const QUrl &url)
    {
        QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("status.php")));
        request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(AbstractNetworkJob::httpTimeout).count()));
        // A redirect is the caller's to judge: it reads the target from the reply.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("VX-Connection-Validator", "desktop");
        request.setMaximumRedirectsAllowed(0);
        return request;
    }

    // Only logs, and never affects the outcome. Plain HTTP and failed replies are left out because
    // a missing ticket says nothing there.
    void warnWithoutSessionTicket(const QNetworkReply *reply, const QUrl &targetUrl)
    {
        if (targetUrl.scheme() == QLatin1String("https") && reply->error() == QNetworkReply::NoError
            && reply->sslConfiguration().sessionTicket().isEmpty()) {
            qCWarning(lcCheckServerJob) << "No SSL session identifier / session ticket is used, this might impact sync performance negatively.";
        }
    }
}

CheckServerJobFactory::CheckServerJobFactory(QNetworkAccessManager *nam)
    : AbstractCoreJobFactory(nam)
{
}

// The returned factory holds a manager without a parent; startJob() gives it an owner, so a
// factory that never starts a job leaves the manager to the caller.
CheckServerJobFactory CheckServerJobFactory::createFromAccount(const Account *account, bool clearCookies)
{
    AbstractCredentials *credentials = account->credentials();
    VX_ASSERT(credentials);
    // status.php needs no login: without credentials a plain manager does the check.
    AccessManager *nam = credentials ? credentials->createAccessManager() : new AccessManager;
    nam->setCustomTrustedCaCertificates(account->approvedCerts());
    if (!clearCookies) {
        const AccessManager *accountNam = account->accessManager();
        if (const CookieJar *jar = accountNam ? accountNam->tessarynCookieJar() : nullptr) {
            // setCookieJar() takes ownership of the jar, so the account's own jar must not be
            // passed; the clone also keeps cookies set by this check out of the account.
            nam->setCookieJar(jar->clone(nullptr));
        }
    }
    return CheckServerJobFactory(nam);
}

CoreJob *CheckServerJobFactory::startJob(const QUrl &url, QObject *parent)
{
    qRegisterMetaType<CheckServerJobResult>();
    QNetworkReply *reply = nam()->get(statusRequest(url));
    auto *job = new CheckServerCoreJob(reply, parent);
    // The manager now lives exactly as long as the job and is deleted with it, so neither it nor
    // the reply may be used after the job is gone.
    nam()->setParent(job);

    // With the job as context object, the handler is dropped if the job is deleted before the
    // reply finishes.
    QObject::connect(reply, &QNetworkReply::finished, job, [url, job] {
        QNetworkReply *reply = job->reply();
        const QUrl targetUrl = reply->url().adjusted(QUrl::RemoveFilename);
        warnWithoutSessionTicket(reply, targetUrl);

        if (!Utility::urlEqual(url, targetUrl)) {
            qCWarning(lcCheckServerJob) << "We got a redirect from " << url << " to " << targetUrl << ", aborting";
            setJobError(job, QStringLiteral("Redirect from server"));
            return;
        }
        if (reply->error() == QNetworkReply::TooManyRedirectsError) {
            qCWarning(lcCheckServerJob) << "error:" << reply->errorString();
            setJobError(job, reply->errorString());
            return;
        }

        const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without any HTTP response the attribute is missing and reads as 0, so connection
        // failures and timeouts end here too, as does a 302 that was not followed.
        if (httpStatus != 200 || reply->bytesAvailable() == 0) {
            qCWarning(lcCheckServerJob) << "error: status.php replied" << httpStatus;
            setJobError(job, QStringLiteral("Invalid HTTP status code received for status.php: %1").arg(httpStatus));
            return;
        }

        // Peeked, not read: the caller may still read the whole body from the reply.
        const QByteArray peeked = reply->peek(statusPeekSize);
        QJsonParseError parseError{};
        const QJsonDocument status = QJsonDocument::fromJson(peeked, &parseError);
        // Logged without returning: an unparsable document has an empty object, so the "installed"
        // test below reports the error.
        if (parseError.error != QJsonParseError::NoError || status.isNull()) {
            qCWarning(lcCheckServerJob) << "status.php from server is not valid JSON!" << peeked << reply->request().url()
                                        << parseError.errorString();
        }
        qCInfo(lcCheckServerJob) << "status.php returns: " << status << " " << reply->error() << " Reply: " << reply;
        // Only the key's presence counts; a server that answers "installed": false still yields a
        // result, and the caller has to look at the value.
        if (status.object().contains(QLatin1String("installed"))) {
            setJobResult(job, QVariant::fromValue(CheckServerJobResult(status.object(), url)));
        } else {
            qCWarning(lcCheckServerJob) << "No proper answer on " << reply->url();
            setJobError(job, QStringLiteral("Did not receive expected reply from server"));
        }
    });
    return job;
}

} // namespace VXS

#include "checkserverjobfactory.moc"
