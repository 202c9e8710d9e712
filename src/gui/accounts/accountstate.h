#pragma once

#include "gui/tessaryngui_export.h"

#include "connectionvalidator.h"

#include "libsync/jobqueueguard.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QSslError>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

class QSettings;
class QTimer;

namespace VXS {

class Account;
class FetchServerSettingsJob;

/**
 * The connection state of one account: when its server is checked, what the
 * last check means, whether the account's jobs may go out, and the credential
 * and certificate questions on the way. The account manager owns one per account.
 *
 * Jobs of the account wait in its queue while a blocking check runs or a
 * captive portal is in the way; every arrival at Connected releases them.
 */
class TESSARYN_GUI_EXPORT AccountState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("libsync/account.h")
    Q_PROPERTY(VXS::Account *account READ accountForQml CONSTANT)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    QML_ELEMENT
    QML_UNCREATABLE("Only created by AccountManager")

public:
    enum State {
        SignedOut = 0,
        Disconnected = 1,
        Connected = 2,
        ServiceUnavailable = 3,
        MaintenanceMode = 4,
        NetworkError = 5,
        ConfigurationError = 6,
        AskingCredentials = 7,
        Connecting = 8,
    };
    Q_ENUM(State)

    explicit AccountState(Account *account);
    ~AccountState() override;

    /** A state for the account; signed out at once when the user had signed out. Never null. */
    static AccountState *loadFromSettings(Account *account, const QSettings &settings);
    /** Writes whether the user signed out; the settings have the account's group begun. */
    void writeToSettings(QSettings &settings) const;
    /** The settings file with "Accounts" and the account's group begun. */
    std::unique_ptr<QSettings> settings();

    /** Null once the account is gone. */
    Account *account() const;

    State state() const { return _state; }
    ConnectionValidator::Status connectionStatus() const { return _connectionStatus; }
    QStringList connectionErrors() const { return _connectionErrors; }

    bool isConnected() const { return _state == Connected; }
    bool isSignedOut() const { return _state == SignedOut; }
    /** Connected, and no server-settings refresh runs. */
    bool readyForSync() const;

    bool isSettingUp() const { return _settingUp; }
    void setSettingUp(bool settingUp);

    /** Starts a check unless signed out, waiting for credentials or one runs already. */
    void checkConnectivity(bool blockJobs = false);
    /** A new check after the network settings changed. */
    void freshConnectionAttempt();
    void signIn();
    void signOutByUi();
    /** A new root ETag of one of the account's spaces was seen at that time. */
    void tagLastSuccessfulETagRequest(const QDateTime &time);

    /**
     * A write of the account's sign-in has not reached the credential store in
     * this session (and none has since): the account's status says so until one does.
     */
    bool signInNotStored() const { return _signInNotStored; }
    /** What the user is told of a sign-in that cannot be stored, in the tray and in the account's status. */
    static QString signInNotStoredNotice();

    /** The wait after a server outage, drawn once per state. */
    std::chrono::milliseconds reconnectDelay() const { return _reconnectDelay; }
    /** Test hook: a shorter wait after an outage. */
    void setReconnectDelay(std::chrono::milliseconds delay) { _reconnectDelay = delay; }

Q_SIGNALS:
    void stateChanged(VXS::AccountState::State state);
    void isConnectedChanged();
    void isSettingUpChanged(bool settingUp);
    void signInNotStoredChanged(bool notStored);

protected Q_SLOTS:
    void slotConnectionValidatorResult(VXS::ConnectionValidator::Status status, const QStringList &errors);
    void slotInvalidCredentials();
    void slotCredentialsFetched();

private:
    Account *accountForQml() const;
    void setState(State state);
    void resetConnectionValidator();
    void handleSslConnectionErrors(const QList<QSslError> &errors, bool blockJobs);
    void connectAccount();
    void registerWithShellIntegration();
    void connectNetworkInformation();
    void onNetworkReachabilityChanged(QNetworkInformation::Reachability reachability);
    void onNetworkMeteredChanged(bool isMetered);
    void onBehindCaptivePortalChanged(bool behindPortal);

    /** True when a non-blocking check can rely on a recent ETag request. */
    bool recentETagRequestSparesCheck();
    struct Validation
    {
        ConnectionValidator::ValidationMode mode;
        bool clearCookies;
    };
    Validation validationFor(bool blockJobs) const;
    /** A metered connection while sync pauses on one, or a captive portal, keeps the account from Connected. */
    bool connectionHeldBack();
    bool isJobQueueBlocked() const;
    void blockJobQueue();
    void unblockJobQueue();
    QString accountName() const;
    /** After an outage: holds a successful result back until the wait is over; true when held. */
    bool holdBackAfterOutage();
    /** Skips the requests when the check that led to Connected has just fetched the settings itself. */
    void startServerSettingsRefresh(State oldState, bool settingsJustFetched);
    void showAppProviderError(const QString &message);
    void connectCredentialStoreNotices();
    void setSignInNotStored(bool notStored);

    QPointer<Account> _account;
    /** Dropped unreleased when the account, and with it the queue, is gone. */
    std::unique_ptr<JobQueueGuard> _queueGuard;
    State _state = Disconnected;
    ConnectionValidator::Status _connectionStatus = ConnectionValidator::Status::Undefined;
    QStringList _connectionErrors;
    bool _waitingForNewCredentials = false;
    QDateTime _timeOfLastETagCheck;
    bool _settingUp = false;
    bool _signInNotStored = false;
    ConnectionValidator *_connectionValidator = nullptr;
    ConnectionValidator::ValidationMode _checkMode = ConnectionValidator::ValidationMode::ValidateAuthAndUpdate;
    // Set by a check that fetched the server settings, taken by the next move to Connected.
    bool _settingsJustFetched = false;
    QElapsedTimer _reconnectTimer;
    std::chrono::milliseconds _reconnectDelay;
    QPointer<FetchServerSettingsJob> _fetchServerSettingsJob;
    QTimer *_checkTimer;
};

} // namespace VXS
