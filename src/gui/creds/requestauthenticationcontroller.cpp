/*
 * Runs one browser sign-in at a time for an account. The attempt is a child object whose link
 * signal opens the browser and whose result is passed on as either a success or a failure signal.
 * A finished attempt stays in place until the next start or a cancel drops it.
 */
#include "requestauthenticationcontroller.h"

#include "accountbasedoauth.h"

#include "gui/userprompt.h"
#include "libsync/account.h"
#include "libsync/config/appconfig.h"

namespace VXS {

RequestAuthenticationController::RequestAuthenticationController(QObject *parent)
    : QObject(parent)
{
}

RequestAuthenticationController::~RequestAuthenticationController() = default;

void RequestAuthenticationController::startAuthentication(Account *account)
{
    // This may run inside the previous attempt's own result signal.
    dropOAuth();
    _account = account;
    _oauth = new AccountBasedOAuth(account, AppConfig().openIdConfig(), this);
    connect(_oauth, &OAuth::authorisationLinkChanged, this, &RequestAuthenticationController::authUrlReady);
    connect(_oauth, &OAuth::result, this, &RequestAuthenticationController::handleOAuthResult);
    // Comes after both connects, so that a signal emitted from within this call is not lost.
    _oauth->startAuthentication();
}

void RequestAuthenticationController::cancelAuthentication()
{
    dropOAuth();
}

void RequestAuthenticationController::dropOAuth()
{
    if (!_oauth) {
        return;
    }
    // Disconnected first, so that a dropped attempt reports nothing while it waits for deletion,
    // which is deferred because its own signal may still be running.
    disconnect(_oauth, nullptr, this, nullptr);
    _oauth->deleteLater();
    _oauth = nullptr;
}

void RequestAuthenticationController::authUrlReady()
{
    // No page shows the link: the browser opens at once.
    _oauth->openBrowser();
}

void RequestAuthenticationController::handleOAuthResult(OAuth::Result result, const QString &token, const QString &refreshToken)
{
    switch (result) {
    case OAuth::LoggedIn:
        Q_EMIT authenticationSucceeded(token, refreshToken);
        break;
    case OAuth::ErrorIdPUnreachable:
        Q_EMIT authenticationFailed(tr("IdP is unreachable. Contact your system administrator or try again later."));
        break;
    case OAuth::NotSupported:
    case OAuth::Error:
    case OAuth::ErrorInsecureUrl:
        Q_EMIT authenticationFailed(tr("Authentication failed."));
        break;
    }
    UserPrompt::current().raiseMainWindow();
}

} // namespace VXS
