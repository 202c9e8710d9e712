#pragma once

#include "gui/creds/oauth.h"
#include "gui/creds/signinprompt.h"

#include "gui/tessaryngui_export.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>

class QTimer;

namespace VXS {

class Account;
class AccountBasedOAuth;
class AccountModalWidget;
class RequestAuthenticationWidget;

/**
 * Signs an existing account in again through the browser. With a page, the
 * first start shows it in the account's view and brings the main window
 * forward; each failed attempt leaves its error on the page and starts the
 * next one: at once when the server gave a link, else (the server cannot be
 * reached) after the retry interval (the connection check's, unless set) or
 * when the user asks, until a sign-in succeeds or the user stays logged out.
 * Without a page (none given, gone, or no view for the account), the link
 * goes straight to the browser and every attempt ends with
 * authenticationSucceeded or authenticationFailed.
 *
 *     auto *controller = new RequestAuthenticationController(new RequestAuthenticationWidget, credentials);
 *     connect(controller, &RequestAuthenticationController::authenticationSucceeded, ...);
 *     controller->startAuthentication(account);
 */
class TESSARYN_GUI_EXPORT RequestAuthenticationController : public SignInPrompt
{
    Q_OBJECT

public:
    explicit RequestAuthenticationController(RequestAuthenticationWidget *widget = nullptr, QObject *parent = nullptr);
    ~RequestAuthenticationController() override;

    /** Starts a new browser sign-in for the account, ending a running one; the first start shows the page. */
    void startAuthentication(Account *account) override;
    /** Ends the running sign-in and closes the page; nothing is reported for it. */
    void cancelAuthentication() override;

    /** How long after a failed attempt the page starts the next one. */
    void setRetryInterval(std::chrono::milliseconds interval);

private Q_SLOTS:
    void authUrlReady();
    void handleSignIn();
    void handleLogOut();
    void handleOAuthResult(VXS::OAuth::Result result, const QString &token, const QString &refreshToken);

private:
    void dropOAuth();
    void showPage(Account *account);
    void retryLater();

    QTimer *_retryTimer = nullptr;
    // The user asked while an attempt was due: its link opens once known.
    bool _openBrowserWhenReady = false;
    AccountBasedOAuth *_oauth = nullptr;
    QPointer<Account> _account;
    QPointer<RequestAuthenticationWidget> _widget;
    QPointer<AccountModalWidget> _modalWidget;
};

} // namespace VXS
