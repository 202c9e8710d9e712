/*
 * Reads an account's server settings with two OCS requests in sequence, capabilities first and the
 * user second, and writes each answer to the account as it arrives. A failure in either request
 * ends the job with the matching Result, and the second request starts only if the first succeeded
 * and the server is not unsupported. After the user's answer two more requests are started whose
 * results go straight to the account, so they do not delay the finished signal. The account is
 * held by a guarded pointer and tested again after each wait.
 */
#include "fetchserversettingsjob.h"

#include "connectionvalidator.h"

#include "libsync/account.h"
#include "libsync/appprovider.h"
#include "libsync/capabilities.h"
#include "libsync/networkjobs/avatarjob.h"
#include "libsync/networkjobs/jsonapijob.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtGui/QIcon>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcFetchServerSettings, "sync.fetchserversettings", QtInfoMsg)

    constexpr std::chrono::seconds ocsTimeout = 20s;
    constexpr int accountAvatarSize = 128;

    // Unwraps the OCS envelope: {"ocs": {"data": {"id": "anna"}}} gives {"id": "anna"}. A missing
    // level yields an empty object, so callers see empty values instead of an error.
    QJsonObject ocsData(const JsonJob *job)
    {
        return job->data().value(QLatin1String("ocs")).toObject().value(QLatin1String("data")).toObject();
    }
}

FetchServerSettingsJob::FetchServerSettingsJob(Account *account, QObject *parent)
    : QObject(parent)
    , _account(account)
{
}

bool FetchServerSettingsJob::isAuthJob() const
{
    // Decided by the parent alone: giving the job another parent changes how its requests are
    // flagged.
    return qobject_cast<const ConnectionValidator *>(parent()) != nullptr;
}

JsonApiJob *FetchServerSettingsJob::createOcsJob(const QString &path)
{
    auto *job = new JsonApiJob(_account, path, {}, {}, this);
    job->setAuthenticationJob(isAuthJob());
    // The limit holds for each request, not for the whole job: capabilities and user in sequence
    // can take up to about 40 seconds.
    job->setTimeout(std::min(AbstractNetworkJob::httpTimeout, ocsTimeout));
    return job;
}

void FetchServerSettingsJob::start()
{
    if (!_account) {
        Q_EMIT finishedSignal(Result::Undefined);
        return;
    }
    JsonApiJob *job = createOcsJob(QStringLiteral("ocs/v2.php/cloud/capabilities"));
    connect(job, &AbstractNetworkJob::finishedSignal, this, [job, this] { capabilitiesFinished(job); });
    job->start();
}

void FetchServerSettingsJob::capabilitiesFinished(JsonApiJob *job)
{
    const QJsonObject capabilities = ocsData(job).value(QLatin1String("capabilities")).toObject();
    qCInfo(lcFetchServerSettings) << "Server capabilities" << capabilities;
    // The account may have gone while the request ran.
    if (!_account) {
        Q_EMIT finishedSignal(Result::Undefined);
        return;
    }
    if (job->ocsSuccess()) {
        // The reply can be missing even after a success; the HTTP/2 flag of the account is then
        // left as it is.
        if (job->reply()) {
            _account->setHttp2Supported(job->reply()->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
        }
        // Stored before the support level is read, so the level can take them into account. They
        // stay on the account even when the server turns out to be unsupported.
        _account->setCapabilities(Capabilities(_account->url(), capabilities.toVariantMap()));
        if (_account->serverSupportLevel() == Account::ServerSupportLevel::Unsupported) {
            Q_EMIT finishedSignal(Result::UnsupportedServer);
            return;
        }
        JsonApiJob *userJob = createOcsJob(QStringLiteral("ocs/v2.php/cloud/user"));
        connect(userJob, &AbstractNetworkJob::finishedSignal, this, [userJob, this] { userFinished(userJob); });
        userJob->start();
    } else if (job->timedOut()) {
        Q_EMIT finishedSignal(Result::TimeOut);
    } else {
        // Only a 401 blames the credentials; a 500, for instance, becomes Undefined.
        Q_EMIT finishedSignal(job->httpStatusCode() == 401 ? Result::InvalidCredentials : Result::Undefined);
    }
}

void FetchServerSettingsJob::userFinished(JsonApiJob *job)
{
    if (job->timedOut()) {
        Q_EMIT finishedSignal(Result::TimeOut);
        return;
    }
    // Tested before ocsSuccess(), so that rejected credentials do not end up in the general
    // Undefined below.
    if (job->httpStatusCode() == 401) {
        Q_EMIT finishedSignal(Result::InvalidCredentials);
        return;
    }
    if (!job->ocsSuccess() || !_account) {
        Q_EMIT finishedSignal(Result::Undefined);
        return;
    }
    const QJsonObject data = ocsData(job);
    const QString userId = data.value(QLatin1String("id")).toString();
    // Exact comparison: a user id in another letter case is another user.
    if (!userId.isEmpty() && !_account->davUser().isEmpty() && userId != _account->davUser()) {
        qCWarning(lcFetchServerSettings) << "The server's user" << userId << "is not the account's user" << _account->davUser();
        Q_EMIT finishedSignal(Result::InvalidCredentials);
        return;
    }
    const QString displayName = data.value(QLatin1String("display-name")).toString();
    // An empty name in the answer leaves the stored one in place.
    if (!displayName.isEmpty()) {
        _account->setDavDisplayName(displayName);
    }
    // Runs before the signal, because a receiver may delete this job in response to it.
    runAsyncUpdates();
    Q_EMIT finishedSignal(Result::Success);
}

void FetchServerSettingsJob::runAsyncUpdates()
{
    if (!_account) {
        return;
    }
    // Uses the capabilities that capabilitiesFinished stored earlier in the same run.
    if (_account->capabilities().avatarsAvailable()) {
        startAvatarJob();
    }
    if (_account->capabilities().appProviders().enabled) {
        startAppProviderJob();
    }
}

void FetchServerSettingsJob::startAvatarJob()
{
    // Created without a parent, so that deleting this job does not take the running request with
    // it.
    auto *job = new AvatarJob(_account, _account->davUser(), accountAvatarSize, nullptr);
    // The account, not this job, receives the answer: the account state deletes
    // this job as soon as it reports, long before the image arrives.
    connect(job, &AvatarJob::avatarPixmap, _account.data(), [account = _account.data()](const QPixmap &avatar) {
        account->setAvatar(QIcon(AvatarJob::makeCircularAvatar(avatar)));
    });
    job->start();
}

void FetchServerSettingsJob::startAppProviderJob()
{
    auto *job = new JsonJob(_account, _account->capabilities().appProviders().apps_url, QString(), QByteArrayLiteral("GET"),
        static_cast<QIODevice *>(nullptr), {}, nullptr);
    // As for the avatar: the list arrives after this job is gone.
    connect(job, &AbstractNetworkJob::finishedSignal, _account.data(), [job, account = _account.data()] {
        account->setAppProvider(AppProvider(job->data()));
    });
    job->start();
}

} // namespace VXS
