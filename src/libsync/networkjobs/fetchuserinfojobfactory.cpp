/*
 * Requests the user information that belongs to an access token and turns the JSON reply into a
 * user name and display name. The factory keeps the finished Authorization header, and each
 * started job sends it in a request of its own. A network error, a status other than 200 or
 * invalid JSON becomes a job error.
 */
#include "fetchuserinfojobfactory.h"

#include "libsync/abstractnetworkjob.h"

#include "common/utility.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkReply>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFetchUserInfoJob, "sync.networkjob.fetchuserinfojob", QtInfoMsg)

    QNetworkRequest userInfoRequest(const QUrl &url, const QString &authorizationHeader)
    {
        QNetworkRequest request(Utility::concatUrlPath(url, QStringLiteral("ocs/v2.php/cloud/user"),
            QUrlQuery{{QStringLiteral("format"), QStringLiteral("json")}}));
        request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(AbstractNetworkJob::httpTimeout).count()));
        request.setRawHeader("Authorization", authorizationHeader.toUtf8());
        request.setRawHeader("OCS-APIREQUEST", "true");
        // The token is the only credential: neither an authenticating access manager
        // nor the network layer's credential cache may add one of their own.
        request.setAttribute(QNetworkRequest::User, true);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        return request;
    }

    FetchUserInfoResult userInfoFrom(const QJsonObject &document)
    {
        // A missing or mistyped level reads as an empty object, so nothing fails here.
        // {"ocs":{"data":{"id":"u1"}}} gives "u1" and an empty display name; a document without
        // "ocs" gives two empty strings, which the receiver must expect.
        const QJsonObject data = document.value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toObject();
        return {data.value(QLatin1String("id")).toString(), data.value(QLatin1String("display-name")).toString()};
    }
}

FetchUserInfoJobFactory::FetchUserInfoJobFactory(QNetworkAccessManager *nam, const QString &authorizationHeader)
    : AbstractCoreJobFactory(nam)
    , _authorizationHeader(authorizationHeader)
{
}

FetchUserInfoJobFactory FetchUserInfoJobFactory::fromOAuth2Credentials(QNetworkAccessManager *nam, const QString &accessToken)
{
    return FetchUserInfoJobFactory(nam, QStringLiteral("Bearer %1").arg(accessToken));
}

CoreJob *FetchUserInfoJobFactory::startJob(const QUrl &url, QObject *parent)
{
    qRegisterMetaType<FetchUserInfoResult>();
    QNetworkReply *reply = nam()->get(userInfoRequest(url, _authorizationHeader));
    // The manager is not parented to the job, so the caller must keep it alive until the reply has
    // finished.
    auto *job = new CoreJob(reply, parent);

    QObject::connect(reply, &QNetworkReply::finished, job, [job] {
        QNetworkReply *reply = job->reply();
        // Reading consumes the body, so receivers of the job cannot read it from the reply again,
        // even after an error.
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            setJobError(job, tr("Failed to retrieve user info"));
            return;
        }
        qCDebug(lcFetchUserInfoJob) << body;

        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            setJobError(job, parseError.errorString());
            return;
        }
        setJobResult(job, QVariant::fromValue(userInfoFrom(document.object())));
    });
    return job;
}

} // namespace VXS
