#include "requestauthenticationcontroller.h"

#include "gui/creds/accountbasedoauth.h"
#include "gui/creds/credentials.h"
#include "requestauthenticationwidget.h"

#include "gui/accounts/connectionvalidator.h"
#include "gui/mainwindow/accountview.h"
#include "gui/mainwindow/settingsdialog.h"
#include "gui/userprompt.h"
#include "gui/widgets/accountmodalwidget.h"
#include "libsync/account.h"
#include "libsync/config/appconfig.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <utility>

namespace VXS {

Q_LOGGING_CATEGORY(lcRequestAuthentication, "gui.credentials.prompt", QtInfoMsg)

namespace {
    AccountView *accountViewOf(Account *account)
    {
        auto *mainWindow = qobject_cast<SettingsDialog *>(UserPrompt::current().dialogParent());
        return mainWindow ? mainWindow->accountView(account) : nullptr;
    }

    // The credentials of every account sign in again through this page.
    const bool requestAuthenticationRegistered = [] {
        SignInPrompt::setFactory([](QObject *parent) { return new RequestAuthenticationController(new RequestAuthenticationWidget, parent); });
        return true;
    }();
}

RequestAuthenticationController::RequestAuthenticationController(RequestAuthenticationWidget *widget, QObject *parent)
    : SignInPrompt(parent)
    , _retryTimer(new QTimer(this))
    , _widget(widget)
{
    // While the server cannot be reached every attempt fails at once: the next
    // one waits as long as the next connection check would.
    _retryTimer->setSingleShot(true);
    _retryTimer->setInterval(ConnectionValidator::DefaultCallingInterval);
    connect(_retryTimer, &QTimer::timeout, this, [this] {
        if (_account) {
            startAuthentication(_account);
        }
    });
}

void RequestAuthenticationController::setRetryInterval(std::chrono::milliseconds interval)
{
    _retryTimer->setInterval(interval);
}

RequestAuthenticationController::~RequestAuthenticationController() = default;

void RequestAuthenticationController::startAuthentication(Account *account)
{
    // This may run inside the previous attempt's own result signal.
    _retryTimer->stop();
    dropOAuth();
    _account = account;
    _oauth = new AccountBasedOAuth(account, AppConfig().openIdConfig(), this);
    connect(_oauth, &OAuth::authorisationLinkChanged, this, &RequestAuthenticationController::authUrlReady);
    connect(_oauth, &OAuth::result, this, &RequestAuthenticationController::handleOAuthResult);
    if (_widget && !_modalWidget) {
        showPage(account);
    }
    _oauth->startAuthentication();
}

void RequestAuthenticationController::showPage(Account *account)
{
    auto *view = accountViewOf(account);
    if (!view) {
        // A page nobody sees would wait for ever: the prompt goes on without one.
        qCInfo(lcRequestAuthentication) << "No account view for the sign-in page, the browser opens directly";
        delete _widget.data();
        return;
    }
    // The page asks again at every start while the store keeps nothing: it says why.
    _widget->setSignInNotStoredLastTime(Credentials::lastTokenWriteUnfinished(account));
    connect(_widget, &RequestAuthenticationWidget::connectClicked, this, &RequestAuthenticationController::handleSignIn);
    connect(_widget, &RequestAuthenticationWidget::stayLoggedOutClicked, this, &RequestAuthenticationController::handleLogOut);
    _modalWidget = new AccountModalWidget(QString(), _widget, view);
    view->addModalAccountWidget(_modalWidget);
    UserPrompt::current().raiseMainWindow();
}

void RequestAuthenticationController::cancelAuthentication()
{
    _retryTimer->stop();
    dropOAuth();
    if (_modalWidget) {
        _modalWidget->reject();
    }
}

void RequestAuthenticationController::dropOAuth()
{
    if (!_oauth) {
        return;
    }
    disconnect(_oauth, nullptr, this, nullptr);
    _oauth->deleteLater();
    _oauth = nullptr;
}

void RequestAuthenticationController::authUrlReady()
{
    if (!_widget) {
        // No page shows the link: the browser opens at once.
        _oauth->openBrowser();
        return;
    }
    _widget->setUrl(QString::fromUtf8(_oauth->authorisationLink().toEncoded(QUrl::FullyEncoded)));
    if (std::exchange(_openBrowserWhenReady, false)) {
        _oauth->openBrowser();
    }
}

void RequestAuthenticationController::handleSignIn()
{
    if (_retryTimer->isActive() && _account) {
        // The user asks now: no wait for the next attempt, and its link goes to the browser.
        _openBrowserWhenReady = true;
        startAuthentication(_account);
        return;
    }
    if (_oauth) {
        _oauth->openBrowser();
    }
}

void RequestAuthenticationController::handleLogOut()
{
    if (_modalWidget) {
        _modalWidget->reject();
    }
    Q_EMIT requestLogout();
}

void RequestAuthenticationController::handleOAuthResult(OAuth::Result result, const QString &token, const QString &refreshToken)
{
    QString errorMessage;
    switch (result) {
    case OAuth::LoggedIn:
        break;
    case OAuth::ErrorIdPUnreachable:
        errorMessage = tr("IdP is unreachable. Contact your system administrator or try again later.");
        break;
    case OAuth::NotSupported:
    case OAuth::Error:
    case OAuth::ErrorInsecureUrl:
        errorMessage = tr("Authentication failed.");
        break;
    }
    if (result == OAuth::LoggedIn) {
        if (_modalWidget) {
            _modalWidget->accept();
        }
        Q_EMIT authenticationSucceeded(token, refreshToken);
        UserPrompt::current().raiseMainWindow();
    } else if (_widget) {
        // The page shows the error where it already stands: taking the focus
        // again at every failed attempt would steal it from the user's work.
        _widget->setErrorMessage(errorMessage);
        if (_oauth && !_oauth->authorisationLink().isEmpty()) {
            // The server answered and the browser step failed: the user gets a
            // fresh link for the next try at once.
            startAuthentication(_account);
        } else {
            retryLater();
        }
    } else {
        Q_EMIT authenticationFailed(errorMessage);
        UserPrompt::current().raiseMainWindow();
    }
}

void RequestAuthenticationController::retryLater()
{
    dropOAuth();
    _retryTimer->start();
}

} // namespace VXS
