#pragma once

#include "oauth.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace VXS {

class Account;
class AccountBasedOAuth;

/**
 * Signs an existing account in again through the browser. Without a page to
 * show, the link goes straight to the browser and every attempt ends with
 * authenticationSucceeded or authenticationFailed.
 *
 *     auto *controller = new RequestAuthenticationController(credentials);
 *     connect(controller, &RequestAuthenticationController::authenticationSucceeded, ...);
 *     controller->startAuthentication(account);
 */
class TESSARYN_GUI_EXPORT RequestAuthenticationController : public QObject
{
    Q_OBJECT

public:
    explicit RequestAuthenticationController(QObject *parent = nullptr);
    ~RequestAuthenticationController() override;

    /** Starts a new browser sign-in for the account, ending a running one. */
    void startAuthentication(Account *account);
    /** Ends the running sign-in; nothing is reported for it. */
    void cancelAuthentication();

Q_SIGNALS:
    void requestLogout();
    void authenticationSucceeded(const QString &token, const QString &refreshToken);
    void authenticationFailed(const QString &errorMessage);

private Q_SLOTS:
    void authUrlReady();
    void handleOAuthResult(VXS::OAuth::Result result, const QString &token, const QString &refreshToken);

private:
    void dropOAuth();

    AccountBasedOAuth *_oauth = nullptr;
    QPointer<Account> _account;
};

} // namespace VXS
