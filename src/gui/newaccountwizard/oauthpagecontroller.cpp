/*
 * Runs the browser sign-in and then checks the account it yields. A successful sign-in takes two
 * validator calls: the first starts an OAuth attempt and refuses, and the result arrives later
 * through a signal. With a token in hand the page looks up the server instance, the user and the
 * capabilities in turn, and a failure ends the chain. Only the last step sets the pass flag and
 * reports success, whereupon the wizard validates again and moves on. The results are gathered in
 * one struct that each new attempt clears.
 */
#include "oauthpagecontroller.h"

#include "wizardpageframe.h"

#include "gui/accounts/accountmanager.h"
#include "gui/networkadapters/fetchcapabilitiesadapter.h"
#include "gui/networkadapters/userinfoadapter.h"
#include "gui/networkadapters/webfingerlookupadapter.h"
#include "gui/signin/signinlinkhint.h"

#include "libsync/accessmanager.h"
#include "libsync/config/appconfig.h"
#include "libsync/theme.h"

#include "resources/template.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

namespace VXS {

OAuthPageController::OAuthPageController(QWizardPage *page, AccessManager *accessManager, QObject *parent)
    : QObject(parent)
    , _page(page)
    , _accessManager(accessManager)
{
    if (_page) {
        buildPage();
    }
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &OAuthPageController::clipboardChanged);
}

void OAuthPageController::buildPage()
{
    auto *layout = WizardPageFrame::beginLayout(
        WizardPageFrame::createHeaderLogo(_page, tr("Application Name Logo %1").arg(Theme::instance()->appNameGUI())));

    auto *instruction = new QLabel(
        tr("Leave this screen open. A sign in prompt will appear in your web browser to connect you to the following address."), _page);
    QFont font = instruction->font();
    font.setPixelSize(14);
    instruction->setFont(font);
    instruction->setWordWrap(true);
    instruction->setAlignment(Qt::AlignCenter);
    instruction->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(instruction);

    auto *linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(0);
    _linkLabel = new QLabel(_page);
    // The link comes from the server's discovery document: text, never markup.
    _linkLabel->setTextFormat(Qt::PlainText);
    _linkLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _linkLabel->setEnabled(false);
    _linkLabel->setAccessibleName(tr("Sign in URL"));
    _linkLabel->setAccessibleDescription(tr("To copy the sign in URL to the clipboard, use the copy button"));
    linkRow->addWidget(_linkLabel, 1);

    _copyButton = new QPushButton(_page);
    _copyButton->setFlat(true);
    _copyButton->setIcon(copyIcon());
    _copyButton->setContentsMargins(0, 0, 0, 0);
    // As high as the link label beside it, which is still at a new widget's height.
    _copyButton->setFixedSize(_linkLabel->height(), _linkLabel->height());
    _copyButton->setObjectName(QStringLiteral("CopyUrlToClipboardButton"));
    _copyButton->setAccessibleDescription(tr("Copy URL to sign in"));
    connect(_copyButton, &QPushButton::clicked, this, &OAuthPageController::copyUrlClicked);
    linkRow->addWidget(_copyButton);
    layout->addLayout(linkRow);

    layout->addWidget(SignInLinkHint::create(_page));

    _errorLabel = WizardPageFrame::createErrorLabel(_page);
    layout->addWidget(_errorLabel);

    WizardPageFrame::finishLayout(_page, layout);
    clipboardChanged();
}

// The SVG is a template: the page's text colour is filled in as a string like #000000 before
// rendering, so the icon matches the page's text. It reads the page's palette, so the page must
// exist; buildPage() calls it with one at hand.
QIcon OAuthPageController::copyIcon() const
{
    const QString color = _page->palette().color(QPalette::Text).name();
    const QString svg = Resources::Template::renderTemplateFromFile(QStringLiteral(":/client/resources/core/copy.svg"), {{QStringLiteral("color"), color}});
    QPixmap pixmap;
    pixmap.loadFromData(svg.toUtf8(), "svg");
    return QIcon(pixmap);
}

void OAuthPageController::clipboardChanged()
{
    if (!_copyButton) {
        return;
    }
    // Without a link there is nothing copied, whatever an empty clipboard equals.
    const bool copied = !_signInLink.isEmpty() && QGuiApplication::clipboard()->text() == _signInLink;
    _copyButton->setToolTip(copied ? tr("URL copied") : tr("Copy URL"));
}

void OAuthPageController::copyUrlClicked()
{
    // Copies the whole link, not the shortened text of the label. The clipboard's change signal
    // then runs clipboardChanged(), which switches the tooltip to "URL copied".
    QGuiApplication::clipboard()->setText(_signInLink);
}

void OAuthPageController::showSignInLink()
{
    if (!_oauth) {
        return;
    }
    _signInLink = QString::fromUtf8(_oauth->authorisationLink().toEncoded(QUrl::FullyEncoded));
    if (_linkLabel) {
        _linkLabel->setText(_linkLabel->fontMetrics().elidedText(_signInLink, Qt::ElideRight, _linkLabel->width()));
    }
    // Painted at once, so that the link is on the page before the browser takes over the screen.
    if (_page) {
        _page->repaint();
    }
    _oauth->openBrowser();
}

// Refuses while a sign-in is still to be done and passes one time after it succeeded. Using up the
// pass means that someone who goes back and presses Next signs in afresh. Each call drops the
// previous attempt first, so a late answer from it cannot mix with the new one.
bool OAuthPageController::validate()
{
    discardOAuth();
    if (_passed) {
        _passed = false;
        return true;
    }
    _results = {};
    _signInLink.clear();
    if (_errorLabel) {
        _errorLabel->clear();
    }
    if (_linkLabel) {
        _linkLabel->clear();
    }
    _oauth = new OAuth(_authServerUrl, QString(), AppConfig().openIdConfig(), _accessManager, this);
    connect(_oauth, &OAuth::result, this, &OAuthPageController::handleOAuthResult);
    connect(_oauth, &OAuth::authorisationLinkChanged, this, &OAuthPageController::showSignInLink);
    _oauth->startAuthentication();
    return false;
}

void OAuthPageController::handleOAuthResult(OAuth::Result result, const QString &token, const QString &refreshToken)
{
    const QString hint = tr("Please copy the authentication URL using the button above, and provide this information to support.");
    switch (result) {
    case OAuth::NotSupported:
        // The attempt goes on: the copied link, opened in a browser by hand, still signs in.
        setErrorMessage(tr("Unable to open browser with provided URL. %1").arg(tr("Copy the link with the button above and open it in a browser.")));
        return;
    case OAuth::Error:
        setErrorMessage(tr("Error while trying to log in to OAuth2-enabled server. %1").arg(hint));
        break;
    case OAuth::ErrorInsecureUrl:
        setErrorMessage(tr("OAuth2 authentication requires a secured connection. %1").arg(hint));
        break;
    case OAuth::ErrorIdPUnreachable:
        setErrorMessage(tr("Authorization server unreachable. %1").arg(hint));
        break;
    case OAuth::LoggedIn:
        _results.token = token;
        _results.refreshToken = refreshToken;
        lookUpAccount();
        return;
    }
    // Only the three errors get here: the attempt is over, so it is dropped and Next starts
    // another.
    discardOAuth();
}

void OAuthPageController::lookUpAccount()
{
    const QUrl lookupUrl = lookUpInstance();
    if (lookupUrl.isEmpty()) {
        return;
    }
    const auto user = UserInfoAdapter(_accessManager, _results.token, lookupUrl).getResult();
    if (!user.error.isEmpty()) {
        setErrorMessage(user.error);
        return;
    }
    // A display name is optional (the id stands in for it), the id is not.
    if (user.userId.isEmpty()) {
        setErrorMessage(tr("The server did not name the signed-in user."));
        return;
    }
    // Checked against the instance the user was looked up on, which with WebFinger can differ from
    // the server URL set for this page.
    if (AccountManager::instance()->accountForLoginExists(lookupUrl, user.userId)) {
        setErrorMessage(tr("You are already connected to an account with these credentials."));
        return;
    }
    _results.displayName = user.displayName;
    _results.davUser = user.userId;
    checkCapabilities(lookupUrl);
    // On success the wizard's second validate() has dropped the attempt already and this does
    // nothing; after a failed capability check it ends the attempt.
    discardOAuth();
}

// Gives the server itself or, with WebFinger, the first instance listed for the token. An empty
// list counts as a failure even without an error text. An empty result tells the caller to stop,
// the message being on the page by then.
QUrl OAuthPageController::lookUpInstance()
{
    if (!_lookupWebFinger) {
        return _serverUrl;
    }
    const auto instances = WebFingerLookupAdapter(_accessManager, _results.token, _serverUrl).getResult();
    if (!instances.error.isEmpty() || instances.urls.isEmpty()) {
        setErrorMessage(tr("Failed to look up WebFinger instances: %1").arg(instances.error));
        return {};
    }
    _results.webfingerUserInfoUrl = instances.urls.first();
    return _results.webfingerUserInfoUrl;
}

void OAuthPageController::checkCapabilities(const QUrl &lookupUrl)
{
    const auto fetched = FetchCapabilitiesAdapter(_accessManager, _results.token, lookupUrl).getResult();
    if (!fetched.error.isEmpty() || !fetched.capabilities.isValid()) {
        setErrorMessage(tr("Unable to retrieve capabilities from server."));
    } else if (!fetched.capabilities.spacesSupport().enabled) {
        setErrorMessage(tr("The server is not supported by this client."));
    } else {
        _results.capabilities = fetched.capabilities;
        // Has to be set before the signal: the wizard's handler calls next() while it is being
        // delivered, and that runs validate(), which would otherwise start a new sign-in instead
        // of passing.
        _passed = true;
        Q_EMIT success(_results);
    }
}

// The signals are cut first, because the object lives on until the event loop deletes it and could
// still report a result. With the pointer cleared, a second call does nothing.
void OAuthPageController::discardOAuth()
{
    if (!_oauth) {
        return;
    }
    // Possibly from inside the delivery of its own result: it may only go once that is over.
    disconnect(_oauth, nullptr, this, nullptr);
    _oauth->deleteLater();
    _oauth = nullptr;
}

// Shows the message and reports failure but leaves the attempt running; ending it is up to the
// caller, since a browser that did not open still leaves the link usable.
void OAuthPageController::setErrorMessage(const QString &message)
{
    if (_errorLabel) {
        _errorLabel->setText(message);
    }
    _results.error = message;
    Q_EMIT failure(_results);
}

} // namespace VXS
