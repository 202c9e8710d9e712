#pragma once

#include "gui/tessaryngui_export.h"

#include "fetchserversettingsjob.h"

#include "common/chronoelapsedtimer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslError>

#include <chrono>

class QJsonObject;
class QUrl;

namespace VXS {

class Account;
class CoreJob;

/**
 * One connection check of one account, reported once: the proxy the settings
 * ask for, the server's "status.php", an authenticated PROPFIND and, in the
 * full mode, the server settings fetch. A validator serves one check.
 *
 *     auto *validator = new ConnectionValidator(account, this);
 *     connect(validator, &ConnectionValidator::connectionResult, ...);
 *     validator->checkServer(ConnectionValidator::ValidationMode::ValidateAuth);
 */
class TESSARYN_GUI_EXPORT ConnectionValidator : public QObject
{
    Q_OBJECT

public:
    enum class Status {
        Undefined = 0,
        Connected = 1,
        NotConfigured = 2,
        ServerVersionMismatch = 3,
        CredentialsNotReady = 4,
        CredentialsWrong = 5,
        SslError = 6,
        StatusNotFound = 7,
        ServiceUnavailable = 8,
        MaintenanceMode = 9,
        Timeout = 10,
        ClientUnsupported = 11,
        CaptivePortal = 12,
    };
    Q_ENUM(Status)

    enum class ValidationMode { ValidateServer = 0, ValidateAuth = 1, ValidateAuthAndUpdate = 2 };
    Q_ENUM(ValidationMode)

    /** How often the account state repeats its check. */
    static constexpr std::chrono::seconds DefaultCallingInterval{62};

    ConnectionValidator(Account *account, QObject *parent = nullptr);
    ~ConnectionValidator() override;

    /** Starts the status request with an empty cookie jar in place of the account's cookies. */
    void setClearCookies(bool clearCookies) { _clearCookies = clearCookies; }

    /** The two texts of a server too old for this client. */
    void addServerTooOldErrors();

Q_SIGNALS:
    /** Once per check, the last thing the validator does. */
    void connectionResult(VXS::ConnectionValidator::Status status, const QStringList &errors);
    void sslErrors(const QList<QSslError> &errors);

public Q_SLOTS:
    void checkServer(VXS::ConnectionValidator::ValidationMode mode = ValidationMode::ValidateAuthAndUpdate);
    void systemProxyLookupDone(const QNetworkProxy &proxy);

protected Q_SLOTS:
    void checkAuthentication();
    void slotCheckServerAndAuth();
    void slotAuthFailed();
    void slotAuthSuccess();

private:
    void checkServerJobFinished();
    void statusFound(const QUrl &url, const QJsonObject &info);
    void reportResult(Status status);
    /** Logs and reports NotConfigured when the account is gone; true then. */
    bool bailOutWithoutAccount();
    Status statusOfFailedStatusRequest();
    void serverSettingsFetched(FetchServerSettingsJob::Result result);
    void setAccountProxy(const QNetworkProxy &proxy);

    QPointer<Account> _account;
    QStringList _errors;
    bool _clearCookies = false;
    Utility::ChronoElapsedTimer _duration;
    bool _finished = false;
    CoreJob *_checkServerJob = nullptr;
    ValidationMode _mode = ValidationMode::ValidateAuthAndUpdate;
};

} // namespace VXS
