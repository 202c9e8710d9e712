/*
 * Runs the connection checks of one account and turns their results into a state. The repeating
 * timer, a changed network and signals of the account lead to checkConnectivity, which keeps at
 * most one ConnectionValidator running; its answer comes back to slotConnectionValidatorResult,
 * which maps it to a state for setState. setState sends the signals and, on Connected, schedules
 * startServerSettingsRefresh, which lets queued jobs go and announces the connection. While
 * _waitingForNewCredentials is set no check starts; fetched credentials or a sign-in clear it.
 */
#include "accountstate.h"

#include "fetchserversettingsjob.h"
#include "gui/creds/credentials.h"
#include "gui/folders/folderman.h"
#include "gui/socketapi/socketapi.h"
#include "gui/userprompt.h"
#include "networkinformation.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator64>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <utility>

using namespace std::chrono_literals;

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAccountState, "gui.account.state", QtInfoMsg)

    const QString userExplicitlySignedOutKey = QStringLiteral("userExplicitlySignedOut");

    /** One of 60, 120, 180 or 240 s, so that accounts of many clients do not come back at once. */
    std::chrono::milliseconds drawReconnectDelay()
    {
        // The mask keeps the two lowest bits, 0 to 3 with equal chances; a drawn 2 becomes 3
        // minutes, 180000 ms.
        const auto minutes = static_cast<qint64>(QRandomGenerator64::global()->generate64() & 3) + 1;
        return minutes * std::chrono::milliseconds(60s);
    }
}

AccountState::AccountState(Account *account)
    : _account(account)
    , _queueGuard(account ? std::make_unique<JobQueueGuard>(account->jobQueue()) : nullptr)
    , _reconnectDelay(drawReconnectDelay())
    , _checkTimer(new QTimer(this))
{
    qRegisterMetaType<AccountState *>("AccountState*");
    connectAccount();
    connectNetworkInformation();
    // The change signal only tells of later changes, so a portal that is already there at
    // construction has to block the queue here.
    if (NetworkInformation::instance()->isBehindCaptivePortal()) {
        blockJobQueue();
    }

    _checkTimer->setInterval(ConnectionValidator::DefaultCallingInterval);
    connect(_checkTimer, &QTimer::timeout, this, [this] { checkConnectivity(false); });
    _checkTimer->start();

    if (_account && _account->credentials()) {
        connect(_account->credentials(), &AbstractCredentials::requestLogout, this, [this] { setState(SignedOut); });
    }
    connectCredentialStoreNotices();
    registerWithShellIntegration();
}

QString AccountState::signInNotStoredNotice()
{
    return tr("Your sign-in cannot be stored: the system's credential store is not available or is locked. "
              "You will be asked to sign in again at the next start.");
}

void AccountState::connectCredentialStoreNotices()
{
    // The cast gives null for missing credentials and for another credentials class alike; such
    // accounts get no notices.
    auto *credentials = _account ? qobject_cast<Credentials *>(_account->credentials()) : nullptr;
    if (!credentials) {
        return;
    }
    connect(credentials, &Credentials::tokenNotStored, this, [this] {
        // One notice per write that does not arrive; the store's log keeps warning meanwhile.
        UserPrompt::current().showOptionalTrayWarning(accountName(), signInNotStoredNotice());
        setSignInNotStored(true);
    });
    connect(credentials, &Credentials::tokenStored, this, [this] { setSignInNotStored(false); });
}

void AccountState::setSignInNotStored(bool notStored)
{
    if (_signInNotStored != notStored) {
        _signInNotStored = notStored;
        Q_EMIT signInNotStoredChanged(notStored);
    }
}

void AccountState::registerWithShellIntegration()
{
    // Without a folder manager (a program that syncs nothing) there is no shell to tell.
    if (auto *folderMan = FolderMan::instance()) {
        folderMan->socketApi()->registerAccount(_account);
    }
}

AccountState::~AccountState()
{
    // Cuts off a running check before the members its handlers use are destroyed.
    resetConnectionValidator();
}

AccountState *AccountState::loadFromSettings(Account *account, const QSettings &settings)
{
    auto *state = new AccountState(account);
    // Set before the event loop can deliver a tick of the check timer, so checkConnectivity finds
    // the account signed out from the first tick on.
    if (settings.value(userExplicitlySignedOutKey, false).toBool()) {
        state->setState(SignedOut);
    }
    return state;
}

void AccountState::writeToSettings(QSettings &settings) const
{
    // Of all states only the sign-out is kept: an account saved in NetworkError starts as
    // Disconnected again.
    settings.setValue(userExplicitlySignedOutKey, isSignedOut());
}

std::unique_ptr<QSettings> AccountState::settings()
{
    auto settings = ConfigFile::settingsWithGroup(QStringLiteral("Accounts"));
    settings->beginGroup(_account ? _account->groupIndex() : QString());
    return settings;
}

Account *AccountState::account() const
{
    return _account;
}

QString AccountState::accountName() const
{
    return _account ? _account->displayNameWithHost() : QString();
}

Account *AccountState::accountForQml() const
{
    return _account;
}

bool AccountState::readyForSync() const
{
    return !_fetchServerSettingsJob && isConnected();
}

void AccountState::setSettingUp(bool settingUp)
{
    if (_settingUp != settingUp) {
        _settingUp = settingUp;
        Q_EMIT isSettingUpChanged(settingUp);
    }
}

void AccountState::connectAccount()
{
    if (!_account) {
        qCWarning(lcAccountState) << "Account pointer is null when trying to set up AccountState";
        return;
    }
    connect(_account, &Account::invalidCredentials, this, &AccountState::slotInvalidCredentials);
    connect(_account, &Account::credentialsFetched, this, &AccountState::slotCredentialsFetched);
    connect(_account, &Account::unknownConnectionState, this, [this] { checkConnectivity(true); });
    connect(_account, &Account::appProviderErrorOccured, this, &AccountState::showAppProviderError);
    // The queue lives in the account: once the account is gone the guard must not touch it.
    connect(_account, &QObject::destroyed, this, [this] { (void)_queueGuard.release(); });
}

void AccountState::showAppProviderError(const QString &message)
{
    UserPrompt::current().showNotice(Theme::instance()->appNameGUI(), message);
}

void AccountState::connectNetworkInformation()
{
    auto *info = NetworkInformation::instance();
    connect(info, &NetworkInformation::reachabilityChanged, this, &AccountState::onNetworkReachabilityChanged);
    connect(info, &NetworkInformation::isMeteredChanged, this, &AccountState::onNetworkMeteredChanged);
    connect(info, &NetworkInformation::isBehindCaptivePortalChanged, this, &AccountState::onBehindCaptivePortalChanged);
}

bool AccountState::isJobQueueBlocked() const
{
    return _queueGuard && _queueGuard->queue()->isBlocked();
}

void AccountState::blockJobQueue()
{
    if (_queueGuard) {
        _queueGuard->block();
    }
}

void AccountState::unblockJobQueue()
{
    if (_queueGuard) {
        _queueGuard->unblock();
    }
}

// Does the follow-up work of a transition before signalling it. Some branches call
// checkConnectivity, which calls setState again, so _state can differ from the parameter
// afterwards; the tests further down therefore read _state and compare it with oldState.
void AccountState::setState(State state)
{
    if (!_account) {
        return;
    }
    const State oldState = _state;
    // Every call that gets here takes the flag, also one that leads to another state, so a flag
    // set for one check cannot spare a later arrival its refresh.
    const bool settingsJustFetched = std::exchange(_settingsJustFetched, false);
    if (_state != state) {
        qCInfo(lcAccountState) << "AccountState state change: " << _state << "->" << state;
        _state = state;
        if (_state == SignedOut) {
            _connectionStatus = ConnectionValidator::Status::Undefined;
            _connectionErrors.clear();
        } else if (oldState == SignedOut && _state == Disconnected) {
            // signIn gets its check from here: it only sets Disconnected and leaves the rest to
            // this transition.
            checkConnectivity(false);
        } else if (_state == ServiceUnavailable) {
            resetConnectionValidator();
            checkConnectivity(false);
        } else if (_state == Connected && connectionHeldBack()) {
            // Replaced before anything is signalled: an account that was Connecting stays so,
            // without a signal or a refresh. A repeated Connected is not tested here, because the
            // state does not change.
            _state = Connecting;
        }
    }
    if (_state == Connected) {
        // Deferred to the event loop, so that stateChanged goes out first. The old state travels
        // along, because _state may have moved on by the time the refresh runs.
        QTimer::singleShot(0, this, [this, oldState, settingsJustFetched] { startServerSettingsRefresh(oldState, settingsJustFetched); });
    }
    if (_state != oldState) {
        Q_EMIT stateChanged(_state);
    }
    // Arriving at Connected is announced once the server settings are in; leaving
    // it at once, so that the account's folders end their runs.
    if (oldState == Connected && _state != Connected) {
        Q_EMIT isConnectedChanged();
    }
}

bool AccountState::connectionHeldBack()
{
    auto *info = NetworkInformation::instance();
    return (info->isMetered() && ConfigFile().pauseSyncWhenMetered()) || info->isBehindCaptivePortal();
}

void AccountState::startServerSettingsRefresh(State oldState, bool settingsJustFetched)
{
    unblockJobQueue();
    if (settingsJustFetched) {
        // The check asked for capabilities, user, avatar and app providers a moment ago: asking again only doubles the requests.
        if (oldState == Connected || _state == Connected) {
            Q_EMIT isConnectedChanged();
        }
        return;
    }
    auto *job = new FetchServerSettingsJob(_account, this);
    _fetchServerSettingsJob = job;
    connect(job, &FetchServerSettingsJob::finishedSignal, this, [this, job, oldState] {
        if (oldState == Connected || _state == Connected) {
            // A newer refresh may have taken over the pointer, which then stays for that one.
            // Clearing comes before the signal, or receivers would still get false from
            // readyForSync.
            if (_fetchServerSettingsJob == job) {
                _fetchServerSettingsJob.clear();
            }
            // One refresh per arrival at Connected: finished ones would pile up.
            job->deleteLater();
            Q_EMIT isConnectedChanged();
        }
    });
    job->start();
}

void AccountState::checkConnectivity(bool blockJobs)
{
    if (isSignedOut() || _waitingForNewCredentials) {
        return;
    }
    qCInfo(lcAccountState) << "checkConnectivity blocking:" << blockJobs << accountName();
    // A connected account keeps its state while it is checked again; going through Connecting
    // would emit isConnectedChanged for each check and end the runs of its folders.
    if (_state != Connected) {
        setState(Connecting);
    }
    // A blocking request does not settle for a running check under which jobs still go out: it
    // replaces that check. If the queue is blocked already, the running check serves and the
    // request ends below.
    if (_connectionValidator && blockJobs && !isJobQueueBlocked()) {
        resetConnectionValidator();
    }
    if (_connectionValidator) {
        qCWarning(lcAccountState) << "ConnectionValidator already running, ignoring" << accountName() << "Queue is blocked:"
                                  << isJobQueueBlocked();
        return;
    }
    if (!_account || !_account->credentials()) {
        return;
    }
    if (!_account->credentials()->wasEverFetched()) {
        // Set before the fetch: if the answer came back at once, slotCredentialsFetched would
        // clear the flag first, and setting it afterwards would stop all later checks.
        _waitingForNewCredentials = true;
        _account->credentials()->fetchFromKeychain();
        return;
    }
    // The shortcut needs the poll interval from the capabilities, so an account without them goes
    // straight on to the check. A blocking request does not take the shortcut either.
    if (_account->hasCapabilities()) {
        if (blockJobs) {
            blockJobQueue();
        } else if (recentETagRequestSparesCheck()) {
            return;
        }
    } else if (blockJobs) {
        blockJobQueue();
    }

    _connectionValidator = new ConnectionValidator(_account, this);
    connect(_connectionValidator, &ConnectionValidator::connectionResult, this, &AccountState::slotConnectionValidatorResult);
    connect(_connectionValidator, &ConnectionValidator::sslErrors, this,
        [this, blockJobs](const QList<QSslError> &errors) { handleSslConnectionErrors(errors, blockJobs); });
    const Validation validation = validationFor(blockJobs);
    // Kept because the result does not say which mode produced it; slotConnectionValidatorResult
    // needs the mode to tell whether the server settings were fetched too.
    _checkMode = validation.mode;
    _connectionValidator->setClearCookies(validation.clearCookies);
    _connectionValidator->checkServer(validation.mode);
}

bool AccountState::recentETagRequestSparesCheck()
{
    const auto pollInterval = std::chrono::duration_cast<std::chrono::seconds>(
        ConfigFile().remotePollInterval(_account->capabilities().remotePollInterval(), QString()));
    const qint64 age = _timeOfLastETagCheck.secsTo(QDateTime::currentDateTimeUtc());
    // With a poll interval of 30 s, an ETag seen 30 s ago spares the check and one seen 31 s ago
    // does not. isValid is needed because secsTo returns 0 for an invalid time, which would pass
    // as just seen.
    if (_state == Connected && _timeOfLastETagCheck.isValid() && age <= pollInterval.count()) {
        qCDebug(lcAccountState) << _account->displayNameWithHost() << "The last ETag check succeeded within the last " << pollInterval.count()
                                << "s (" << age << "s). No connection check needed!";
        return true;
    }
    return false;
}

AccountState::Validation AccountState::validationFor(bool blockJobs) const
{
    using Mode = ConnectionValidator::ValidationMode;
    // ValidateAuth does not count as having fetched the settings, so the refresh job runs after a
    // blocking reconnect, while it is skipped after ValidateAuthAndUpdate.
    if (_state == Connected) {
        // A reconnect the user asked for starts without the session the cookies hold.
        return blockJobs ? Validation{Mode::ValidateAuth, true} : Validation{Mode::ValidateAuthAndUpdate, false};
    }
    return _waitingForNewCredentials ? Validation{Mode::ValidateServer, false} : Validation{Mode::ValidateAuthAndUpdate, true};
}

void AccountState::resetConnectionValidator()
{
    if (_connectionValidator) {
        // Its result must never be seen: a later one may already have been asked for.
        disconnect(_connectionValidator, nullptr, this, nullptr);
        // Deferred, because this also runs inside handlers of the validator's own signals, where
        // an immediate delete would destroy the sender in the middle of its emit. The null pointer
        // lets the next check start.
        _connectionValidator->deleteLater();
        _connectionValidator = nullptr;
    }
}

void AccountState::slotConnectionValidatorResult(ConnectionValidator::Status status, const QStringList &errors)
{
    // Comes first, so that the checkConnectivity calls reached from here do not take the finished
    // check for a running one and give up.
    resetConnectionValidator();
    // The user may have signed out while the check ran; a late success must not connect the
    // account again.
    if (isSignedOut()) {
        qCWarning(lcAccountState) << "Signed out, ignoring" << status << (_account ? _account->url() : QUrl());
        return;
    }
    if (status == ConnectionValidator::Status::Connected) {
        // A success without capabilities is not passed on as Connected; another check is started
        // instead.
        if (!_account->hasCapabilities()) {
            checkConnectivity(false);
            return;
        }
        // _connectionStatus still holds the previous result here. The early return leaves it
        // untouched, so the next success is measured against the wait again.
        if ((_connectionStatus == ConnectionValidator::Status::ServiceUnavailable || _connectionStatus == ConnectionValidator::Status::MaintenanceMode)
            && holdBackAfterOutage()) {
            return;
        }
    }
    if (status != _connectionStatus) {
        qCInfo(lcAccountState) << "AccountState connection status change: " << _connectionStatus << "->" << status;
        _connectionStatus = status;
    }
    _connectionErrors = errors;

    using Status = ConnectionValidator::Status;
    switch (status) {
    case Status::Undefined:
    case Status::NotConfigured:
        setState(Disconnected);
        break;
    case Status::Connected:
        // Must directly precede setState, which takes the flag and hands it to the scheduled
        // refresh.
        _settingsJustFetched = _checkMode == ConnectionValidator::ValidationMode::ValidateAuthAndUpdate;
        setState(Connected);
        break;
    case Status::ServerVersionMismatch:
    case Status::ClientUnsupported:
        setState(ConfigurationError);
        break;
    case Status::CredentialsNotReady:
    case Status::CredentialsWrong:
        // The state is not changed here: slotInvalidCredentials first tries to renew the token and
        // moves to AskingCredentials only when that fails.
        slotInvalidCredentials();
        break;
    case Status::SslError:
        // The certificate question decides; the state stays as it is.
        break;
    case Status::StatusNotFound:
    case Status::Timeout:
        setState(NetworkError);
        break;
    case Status::ServiceUnavailable:
        // Makes the next success start a new wait. The timer of an earlier outage would still be
        // valid and long past the delay, so that success would pass without waiting.
        _reconnectTimer.invalidate();
        setState(ServiceUnavailable);
        break;
    case Status::MaintenanceMode:
        _reconnectTimer.invalidate();
        setState(MaintenanceMode);
        break;
    case Status::CaptivePortal:
        setState(Connecting);
        break;
    }
}

bool AccountState::holdBackAfterOutage()
{
    // The first success after an outage starts the wait. With a delay of 120000 ms it schedules a
    // check for 120100 ms, aimed just past the end; a success after 60000 ms is held back too, and
    // one after 120000 ms or more passes.
    if (!_reconnectTimer.isValid()) {
        qCInfo(lcAccountState) << "AccountState reconnection: delaying for" << _reconnectDelay.count() << "ms";
        _reconnectTimer.start();
        QTimer::singleShot(_reconnectDelay + 100ms, this, [this] { checkConnectivity(false); });
        return true;
    }
    if (_reconnectTimer.elapsed() < _reconnectDelay.count()) {
        qCInfo(lcAccountState) << "AccountState reconnection: only" << _reconnectTimer.elapsed() << "ms have passed";
        return true;
    }
    return false;
}

void AccountState::slotInvalidCredentials()
{
    // Several failed requests may report the same bad credentials; the flag lets the first report
    // through and drops the others until it is cleared.
    if (!_account || !_account->credentials() || _waitingForNewCredentials) {
        return;
    }
    qCInfo(lcAccountState) << "Invalid credentials for" << _account->url();
    _waitingForNewCredentials = true;
    auto *credentials = _account->credentials();
    if (credentials->ready()) {
        credentials->invalidateToken();
    }
    qCInfo(lcAccountState) << "refreshing oauth using refresh token";
    // On true the flag stays set and the state stays as it is; slotCredentialsFetched goes on once
    // the account reports the credentials.
    if (credentials->refreshAccessToken()) {
        return;
    }
    qCInfo(lcAccountState) << "refreshing oauth failed";
    qCInfo(lcAccountState) << "asking user";
    credentials->askFromUser();
    setState(AskingCredentials);
}

void AccountState::slotCredentialsFetched()
{
    qCInfo(lcAccountState) << "Fetched credentials for" << (_account ? _account->url() : QUrl()) << "attempting to connect";
    // Has to be cleared first, since checkConnectivity returns at once while it is set.
    _waitingForNewCredentials = false;
    checkConnectivity(false);
}

void AccountState::freshConnectionAttempt()
{
    if (isConnected()) {
        // Leaving Connected makes the check a full one: recentETagRequestSparesCheck only spares
        // connected accounts, and validationFor then has the cookies cleared.
        setState(Disconnected);
    }
    checkConnectivity(false);
}

void AccountState::signIn()
{
    if (!_account || !isSignedOut()) {
        return;
    }
    // Cleared before the state changes: setState starts the check on leaving SignedOut, and a flag
    // left over from an unanswered credential question would stop it.
    _waitingForNewCredentials = false;
    setState(Disconnected);
    Q_EMIT _account->wantsAccountSaved(_account);
}

void AccountState::signOutByUi()
{
    if (!_account) {
        return;
    }
    if (_account->credentials()) {
        _account->credentials()->forgetSensitiveData();
    }
    _account->clearCookieJar();
    // A check still running is not stopped here; slotConnectionValidatorResult drops its result
    // because the account is signed out by then. The request to save follows the change, since
    // writeToSettings stores the state of that moment.
    setState(SignedOut);
    Q_EMIT _account->wantsAccountSaved(_account);
}

void AccountState::tagLastSuccessfulETagRequest(const QDateTime &time)
{
    _timeOfLastETagCheck = time;
}

void AccountState::handleSslConnectionErrors(const QList<QSslError> &errors, bool blockJobs)
{
    // A portal can answer in the server's place, so its certificate must not be offered for
    // approval as the server's.
    if (NetworkInformation::instance()->isBehindCaptivePortal() || !_account) {
        return;
    }
    const QList<QSslError> untrusted = _account->accessManager()->filterSslErrors(errors);
    if (untrusted.isEmpty()) {
        return;
    }
    QSet<QSslCertificate> certificates;
    for (const auto &error : untrusted) {
        // One certificate can raise several errors, for instance self-signed and wrong host name;
        // the set holds it once.
        certificates.insert(error.certificate());
    }
    const bool trusted = UserPrompt::current().trustCertificates(untrusted, _account->url().host(QUrl::FullyDecoded));
    // The account may go away while the question is open; the QPointer is null then, so it is
    // tested again after the answer.
    if (!trusted || !_account) {
        return;
    }
    _account->addApprovedCerts(certificates);
    // The check that met the certificate has to go first, or checkConnectivity could find it still
    // running and ignore the request.
    resetConnectionValidator();
    checkConnectivity(blockJobs);
}

void AccountState::onNetworkReachabilityChanged(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        checkConnectivity(false);
        break;
    case QNetworkInformation::Reachability::Disconnected:
        // Without this test a lost network would move a signed-out account to Disconnected, which
        // setState treats as a sign-in and answers with a check.
        if (!isSignedOut()) {
            setState(Disconnected);
        }
        break;
    case QNetworkInformation::Reachability::Local:
        break;
    }
}

void AccountState::onNetworkMeteredChanged(bool isMetered)
{
    if (!ConfigFile().pauseSyncWhenMetered()) {
        return;
    }
    if (_state == Connected && isMetered) {
        qCInfo(lcAccountState) << "Network switched to a metered connection, setting account state to PausedDueToMetered";
        // Connecting also serves as the paused state: while the network stays metered, setState
        // turns a later Connected back into it through connectionHeldBack.
        setState(Connecting);
    } else if (_state == Connecting && !isMetered) {
        qCInfo(lcAccountState) << "Network switched to a NON-metered connection, setting account state to Connected";
        // setState asks connectionHeldBack again, so a captive portal still keeps the account in
        // Connecting.
        setState(Connected);
    }
}

void AccountState::onBehindCaptivePortalChanged(bool behindPortal)
{
    if (behindPortal) {
        blockJobQueue();
    } else if (_queueGuard) {
        // Jobs queued behind the portal went to it, not to the server: they are dropped.
        _queueGuard->queue()->clear();
        _queueGuard->unblock();
    }
    checkConnectivity(false);
}

} // namespace VXS
