/*
 * Runs a connection check as a chain of asynchronous steps, each started by the signal that ends
 * the one before. The proxy is set on the account first, then the status request runs, then a
 * PROPFIND proves the credentials, and finally the settings fetch runs. The mode decides after
 * which step the chain stops with Connected. Texts gather in _errors on the way, and every outcome
 * leaves through reportResult, which lets only the first one out. The account may be deleted
 * between two steps, so the steps test the guarded pointer before using it.
 */
#include "connectionvalidator.h"

#include "clientproxy.h"
#include "networkinformation.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/corejob.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/networkjobs/checkserverjobfactory.h"
#include "libsync/networkjobs/checkserverjobresult.h"
#include "libsync/networkjobs/propfindjob.h"

#include "common/asserts.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcConnectionValidator, "sync.connectionvalidator", QtInfoMsg)

    constexpr auto watchdogInterval = 30000ms;
    // This upper limit lies 5 seconds below DefaultCallingInterval (62 s), so a PROPFIND that runs
    // into it gives up before one interval has passed.
    constexpr std::chrono::seconds authenticationTimeout = 57s;
}

ConnectionValidator::ConnectionValidator(Account *account, QObject *parent)
    : QObject(parent)
    , _account(account)
{
    // The timer repeats: a check that hangs for 95 seconds is logged at about 30, 60 and 90
    // seconds.
    auto *watchdog = new QTimer(this);
    watchdog->setInterval(watchdogInterval);
    // It only tells a check that hangs apart in the log; it never ends one.
    connect(watchdog, &QTimer::timeout, this, [this] {
        qCInfo(lcConnectionValidator) << "ConnectionValidator" << (_account ? _account->displayNameWithHost() : QString())
                                      << "still running after" << _duration.duration();
    });
    watchdog->start();
}

ConnectionValidator::~ConnectionValidator()
{
    // Still set only when no result was reported; reportResult hands the job to deleteLater and
    // clears the pointer.
    delete _checkServerJob;
}

void ConnectionValidator::checkServer(ValidationMode mode)
{
    _mode = mode;
    // This result is emitted before checkServer returns, so connectionResult must be connected
    // before the call.
    if (!_account) {
        _errors.append(tr("No Tessaryn account configured"));
        reportResult(Status::NotConfigured);
        return;
    }
    qCDebug(lcConnectionValidator) << "Checking server and authentication";
    if (ClientProxy::isUsingSystemDefault()) {
        qCDebug(lcConnectionValidator) << "Trying to look up system proxy";
        // The slot is named by string, so renaming systemProxyLookupDone or changing its parameter
        // still compiles but breaks the lookup at run time.
        ClientProxy::lookUpSystemProxyAsync(_account->url(), this, SLOT(systemProxyLookupDone(QNetworkProxy)));
    } else {
        // DefaultProxy: whatever the application proxy is.
        setAccountProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        // Queued, so that checkServer returns before the request starts, as it does with the proxy
        // lookup. Qt drops the call if the validator is destroyed first.
        QMetaObject::invokeMethod(this, &ConnectionValidator::slotCheckServerAndAuth, Qt::QueuedConnection);
    }
}

// Callers must have checked _account, which is dereferenced here without a test.
void ConnectionValidator::setAccountProxy(const QNetworkProxy &proxy)
{
    _account->setProxy(proxy);
}

bool ConnectionValidator::bailOutWithoutAccount()
{
    // The QPointer turns null by itself when the account is destroyed, which can happen whenever
    // control returns to the event loop between two steps.
    if (_account) {
        return false;
    }
    qCWarning(lcConnectionValidator) << "Bailing out, Account had been deleted";
    reportResult(Status::NotConfigured);
    return true;
}

void ConnectionValidator::systemProxyLookupDone(const QNetworkProxy &proxy)
{
    // The account state waits for a result: a gone account ends the check as in every later step.
    if (bailOutWithoutAccount()) {
        return;
    }
    if (proxy.type() == QNetworkProxy::NoProxy) {
        qCInfo(lcConnectionValidator) << "No system proxy set by OS";
    } else {
        qCInfo(lcConnectionValidator) << "Setting QNAM proxy to be system proxy" << ClientProxy::printQNetworkProxy(proxy);
    }
    // NoProxy is set as well, so that a proxy from an earlier check does not stay on the account.
    setAccountProxy(proxy);
    slotCheckServerAndAuth();
}

void ConnectionValidator::slotCheckServerAndAuth()
{
    if (bailOutWithoutAccount()) {
        return;
    }
    auto factory = CheckServerJobFactory::createFromAccount(_account, _clearCookies);
    _checkServerJob = factory.startJob(_account->url(), this);
    // Listens to the manager that carries this request, because certificate errors are signalled
    // there and not by the job.
    connect(_checkServerJob->reply()->manager(), &QNetworkAccessManager::sslErrors, this,
        [this](QNetworkReply *, const QList<QSslError> &errors) { Q_EMIT sslErrors(errors); });
    connect(_checkServerJob, &CoreJob::finished, this, &ConnectionValidator::checkServerJobFinished);
}

void ConnectionValidator::checkServerJobFinished()
{
    if (bailOutWithoutAccount()) {
        return;
    }
    if (_checkServerJob->success()) {
        const auto result = _checkServerJob->result().value<CheckServerJobResult>();
        // From now on the account carries the cookies of the status request.
        _account->accessManager()->setCookieJar(_checkServerJob->reply()->manager()->cookieJar());
        // Called last, because statusFound may end in reportResult, which clears _checkServerJob.
        // The result and the cookie jar have to be taken from the job before that.
        statusFound(result.serverUrl(), result.statusObject());
        return;
    }
    // The argument is evaluated first, so the job still exists while its reply is examined.
    reportResult(statusOfFailedStatusRequest());
}

// Maps the network error of the reply to a status and adds a text in some cases only: a timeout
// adds "timeout", while an SSL failure, too many redirects and a denied access return with _errors
// as it was.
ConnectionValidator::Status ConnectionValidator::statusOfFailedStatusRequest()
{
    QNetworkReply *reply = _checkServerJob->reply();
    switch (reply->error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        qCWarning(lcConnectionValidator) << "Status request timed out" << _checkServerJob;
        _errors.append(tr("timeout"));
        return Status::Timeout;
    case QNetworkReply::SslHandshakeFailedError:
        // A captive portal that intercepts the connection cannot present the server's certificate,
        // so a failed handshake behind one is put down to the portal.
        return NetworkInformation::instance()->isBehindCaptivePortal() ? Status::CaptivePortal : Status::SslError;
    case QNetworkReply::TooManyRedirectsError:
        return Status::MaintenanceMode;
    case QNetworkReply::ContentAccessDenied:
        return Status::ClientUnsupported;
    default:
        break;
    }
    AbstractCredentials *credentials = _account->credentials();
    // For the remaining errors the credentials choose only the text; the status is StatusNotFound
    // either way.
    if (credentials && credentials->stillValid(reply)) {
        _errors.append(_checkServerJob->errorMessage());
    } else {
        _errors.append(tr("Authentication error: Either username or password are wrong."));
    }
    return Status::StatusNotFound;
}

void ConnectionValidator::statusFound(const QUrl &url, const QJsonObject &info)
{
    if (bailOutWithoutAccount()) {
        return;
    }
    qCInfo(lcConnectionValidator) << "** Application: Tessaryn found: " << url << " with version "
                                  << info.value(QLatin1String("versionstring")).toString();
    // The whole URL has to match, so an answer from another host, port or path ends the check
    // before any credentials are tried there.
    if (_account->url() != url) {
        qCWarning(lcConnectionValidator) << "status.php was redirected to" << url.toString() << "redirects are not accepted";
        reportResult(Status::StatusNotFound);
        return;
    }
    // toBool() gives false for a missing key or a value that is not a boolean, so only a literal
    // true counts as maintenance.
    if (info.value(QLatin1String("maintenance")).toBool()) {
        reportResult(Status::MaintenanceMode);
        return;
    }
    AbstractCredentials *credentials = _account->credentials();
    // Comes before the mode test, so even ValidateServer reports Connected only when the
    // credentials are ready.
    if (!credentials || !credentials->ready()) {
        reportResult(Status::CredentialsNotReady);
        return;
    }
    if (_mode == ValidationMode::ValidateServer) {
        reportResult(Status::Connected);
        return;
    }
    checkAuthentication();
}

void ConnectionValidator::checkAuthentication()
{
    if (!_account) {
        _errors.append(tr("No account configured"));
        reportResult(Status::NotConfigured);
        return;
    }
    // Depth zero and a single property keep the answer small; what matters is whether the server
    // accepts the request.
    auto *job = new PropfindJob(_account, _account->url(), QStringLiteral("remote.php/webdav/"), PropfindJob::Depth::Zero, this);
    job->setAuthenticationJob(true);
    // The shorter limit wins: an httpTimeout of 300 s is cut to 57 s, one of 30 s stays 30 s.
    job->setTimeout(std::min(AbstractNetworkJob::httpTimeout, authenticationTimeout));
    job->setProperties({QByteArrayLiteral("getlastmodified")});
    connect(job, &PropfindJob::finishedWithoutError, this, &ConnectionValidator::slotAuthSuccess);
    connect(job, &PropfindJob::finishedWithError, this, &ConnectionValidator::slotAuthFailed);
    job->start();
}

void ConnectionValidator::slotAuthFailed()
{
    if (bailOutWithoutAccount()) {
        return;
    }
    // sender() is set only while a signal of the PropfindJob is being delivered. Called directly,
    // this slot would get null here and crash on the next line.
    auto *job = qobject_cast<PropfindJob *>(sender());
    QNetworkReply *reply = job->reply();
    const QNetworkReply::NetworkError error = reply->error();
    AbstractCredentials *credentials = _account->credentials();

    if (error == QNetworkReply::SslHandshakeFailedError) {
        _errors.append(job->errorStringParsingBody());
        reportResult(NetworkInformation::instance()->isBehindCaptivePortal() ? Status::CaptivePortal : Status::SslError);
        return;
    }
    // An authentication error goes straight to CredentialsWrong below. Other errors are treated as
    // server or network trouble only while the credentials still hold for this reply.
    if (error != QNetworkReply::AuthenticationRequiredError && credentials && credentials->stillValid(reply)) {
        if (error == QNetworkReply::ContentAccessDenied) {
            _errors.append(extractErrorMessage(reply->readAll()));
            reportResult(Status::ClientUnsupported);
        } else if (error != QNetworkReply::NoError) {
            _errors.append(job->errorStringParsingBody());
            if (job->httpStatusCode() == 503) {
                // The text just added is dropped again, so a 503 arrives as ServiceUnavailable
                // with an empty error list.
                _errors.clear();
                reportResult(Status::ServiceUnavailable);
            } else {
                reportResult(Status::Timeout);
            }
        } else {
            // The transfer itself succeeded but the job still called it a failure; there is no
            // network error to describe, so no text is added.
            reportResult(Status::Timeout);
        }
        return;
    }
    qCWarning(lcConnectionValidator) << "******** Password is wrong!" << error << job;
    _errors.append(tr("The provided credentials are not correct"));
    reportResult(Status::CredentialsWrong);
}

void ConnectionValidator::slotAuthSuccess()
{
    if (bailOutWithoutAccount()) {
        return;
    }
    // A successful sign-in makes earlier texts obsolete; without this they would travel along with
    // Connected.
    _errors.clear();
    if (_mode == ValidationMode::ValidateAuth) {
        reportResult(Status::Connected);
        return;
    }
    auto *fetchSettings = new FetchServerSettingsJob(_account, this);
    connect(fetchSettings, &FetchServerSettingsJob::finishedSignal, this,
        &ConnectionValidator::serverSettingsFetched);
    fetchSettings->start();
}

void ConnectionValidator::serverSettingsFetched(FetchServerSettingsJob::Result result)
{
    // There is no default branch: a new Result value needs its own case, or the check would end
    // without connectionResult.
    switch (result) {
    case FetchServerSettingsJob::Result::Success:
        // Unknown after a successful fetch: the account refused capabilities without spaces.
        if (_account && _account->serverSupportLevel() == Account::ServerSupportLevel::Unknown) {
            addServerTooOldErrors();
        }
        // The "too old" texts may come along with Connected here, so a receiver cannot take a
        // non-empty error list for a failure.
        reportResult(Status::Connected);
        break;
    case FetchServerSettingsJob::Result::TimeOut:
        reportResult(Status::Timeout);
        break;
    case FetchServerSettingsJob::Result::InvalidCredentials:
        reportResult(Status::CredentialsWrong);
        break;
    case FetchServerSettingsJob::Result::UnsupportedServer:
        addServerTooOldErrors();
        reportResult(Status::ServerVersionMismatch);
        break;
    case FetchServerSettingsJob::Result::Undefined:
        reportResult(Status::Undefined);
        break;
    }
}

void ConnectionValidator::addServerTooOldErrors()
{
    _errors.append(tr("The configured server for this client is too old."));
    _errors.append(tr("Please update to the latest server and restart the client."));
}

void ConnectionValidator::reportResult(Status status)
{
    // Guards against a second outcome, for example from a late signal: the first status stands and
    // the later one is not emitted.
    VX_ENSURE_OR(!_finished, return);
    _finished = true;
    qCDebug(lcConnectionValidator) << status << _duration.duration();
    if (_checkServerJob) {
        // Deferred: the report may come from inside the job's own signal.
        _checkServerJob->deleteLater();
        // Without this the pointer would dangle once the deferred deletion has run, and the
        // destructor would delete the job a second time.
        _checkServerJob = nullptr;
    }
    // Stays the last statement, so that no member is touched after the receivers have run.
    Q_EMIT connectionResult(status, _errors);
}

} // namespace VXS
