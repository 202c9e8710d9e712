/*
 * Builds the wizard's pages and carries their results into the account model. Page setup has to
 * come before the button layouts, which are keyed by the page ids it obtains. From then on signals
 * drive the flow: a checked server URL fills the model and prepares the sign-in page, entering
 * that page starts the browser sign-in, and its success fills in the user's data and moves the
 * wizard on. The advanced page is a detour from the success page and overwrites the suggested
 * folder and sync type. The slots do nothing once model or wizard is gone.
 */
#include "newaccountwizardcontroller.h"

#include "advancedsettingspagecontroller.h"
#include "authsuccesspagecontroller.h"
#include "newaccountwizard.h"
#include "oauthpagecontroller.h"
#include "urlpagecontroller.h"

#include "gui/accounts/newaccountmodel.h"
#include "gui/userprompt.h"

#include "libsync/abstractnetworkjob.h"
#include "libsync/accessmanager.h"
#include "libsync/theme.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWizardPage>

namespace VXS {

NewAccountWizardController::NewAccountWizardController(NewAccountModel *model, NewAccountWizard *wizard, QObject *parent)
    : QObject(parent)
    , _accessManager(new AccessManager(this))
    , _model(model)
    , _wizard(wizard)
{
    // A server that takes the connection and never answers must not hold the
    // pages: every request gets the time-out of an account's requests.
    _accessManager->setTransferTimeout(static_cast<int>(std::chrono::milliseconds(AbstractNetworkJob::httpTimeout).count()));
    setupWizardLook();
    setupPages();
    setupButtonLayouts();
    connectWizard();
}

void NewAccountWizardController::setupWizardLook()
{
    if (!_wizard) {
        return;
    }
    QPalette palette = _wizard->palette();
    const QColor background = Theme::instance()->wizardHeaderBackgroundColor();
    if (background.isValid()) {
        palette.setColor(QPalette::Base, background);
    }
    const QColor title = Theme::instance()->wizardHeaderTitleColor();
    if (title.isValid()) {
        palette.setColor(QPalette::Text, title);
    }
    _wizard->setPalette(palette);
    _wizard->setAutoFillBackground(true);

    _wizard->setFixedSize(600, 450);
    _wizard->setWizardStyle(QWizard::ModernStyle);
    _wizard->setWindowTitle(tr("Add account…"));
    _wizard->setObjectName(QStringLiteral("NewAccountWizard"));
    _wizard->setOptions(_wizard->options() | QWizard::IndependentPages | QWizard::NoBackButtonOnStartPage);
    _wizard->setOption(QWizard::NoCancelButton, false);
    _wizard->setOption(QWizard::NoDefaultButton, false);
    _wizard->setButtonText(QWizard::BackButton, tr("Back"));
    _wizard->setButtonText(QWizard::CustomButton1, tr("Advanced"));
    _wizard->setOption(QWizard::HaveCustomButton1, true);
}

void NewAccountWizardController::setupPages()
{
    if (!_wizard) {
        return;
    }
    // Made inside the wizard, so that what the pages derive from their palette follows the wizard's look.
    auto *urlPage = new QWizardPage(_wizard);
    auto *urlController = new UrlPageController(urlPage, _accessManager, this);
    _urlPageId = _wizard->addPage(urlPage, urlController);
    connect(urlController, &UrlPageController::success, this, &NewAccountWizardController::onUrlValidationCompleted);

    auto *oauthPage = new QWizardPage(_wizard);
    _oauthPageController = new OAuthPageController(oauthPage, _accessManager, this);
    _oauthPageId = _wizard->addPage(oauthPage, _oauthPageController);
    connect(_oauthPageController, &OAuthPageController::success, this, &NewAccountWizardController::onOAuthValidationCompleted);
    connect(_oauthPageController, &OAuthPageController::failure, this, &NewAccountWizardController::onOauthValidationFailed);

    auto *successPage = new QWizardPage(_wizard);
    auto *successController = new AuthSuccessPageController(successPage, this);
    _authSuccessPageId = _wizard->addPage(successPage, successController);
    // Final although the advanced page follows it by id: Finish can close the wizard here, while
    // next() still leads on to the advanced page.
    successPage->setFinalPage(true);

    auto *advancedPage = new QWizardPage(_wizard);
    _advancedSettingsPageController = new AdvancedSettingsPageController(advancedPage, this);
    _advancedSettingsPageId = _wizard->addPage(advancedPage, _advancedSettingsPageController);
    connect(_advancedSettingsPageController, &AdvancedSettingsPageController::success, this, &NewAccountWizardController::onAdvancedSettingsCompleted);
    advancedPage->setFinalPage(true);

    // The user may finish on the success page without opening the advanced one, so the model gets
    // a folder and a sync type now. onAdvancedSettingsCompleted() replaces them if that page is
    // used.
    if (_model) {
        const AdvancedSettingsResult defaults = _advancedSettingsPageController->defaults();
        _model->setDefaultSyncRoot(defaults.syncRoot);
        _model->setSyncType(static_cast<NewAccount::SyncType>(defaults.syncType));
    }
}

// Needs the ids from setupPages(): before it they are all -1, and the four layouts would overwrite
// each other under one key. The button for the advanced page is listed for the success page alone,
// and the first page has no Back.
void NewAccountWizardController::setupButtonLayouts()
{
    if (!_wizard) {
        return;
    }
    using W = QWizard;
    _buttonLayouts.insert(_urlPageId, {W::Stretch, W::NextButton, W::CancelButton});
    _buttonLayouts.insert(_oauthPageId, {W::BackButton, W::Stretch, W::NextButton, W::CancelButton});
    _buttonLayouts.insert(_authSuccessPageId, {W::BackButton, W::Stretch, W::CustomButton1, W::FinishButton, W::CancelButton});
    _buttonLayouts.insert(_advancedSettingsPageId, {W::BackButton, W::Stretch, W::FinishButton, W::CancelButton});
}

void NewAccountWizardController::connectWizard()
{
    if (!_wizard) {
        return;
    }
    connect(_wizard, &QWizard::currentIdChanged, this, &NewAccountWizardController::onPageChanged);
    connect(_wizard, &QWizard::customButtonClicked, this, &NewAccountWizardController::showAdvancedSettingsPage);
    // A page may still wait on the server in a loop of its own: closing ends
    // that wait and every request the page would send after it.
    connect(_wizard, &QDialog::rejected, _accessManager, &AccessManager::abortAndRefuseRequests);
}

void NewAccountWizardController::applyButtonLayout(int pageId)
{
    _wizard->setButtonLayout(_buttonLayouts.value(pageId));
}

// Swaps the button row and, where needed, the text of Next to suit the page just entered. An id
// that matches none of the four, such as the -1 QWizard reports when it has no page, changes
// nothing.
void NewAccountWizardController::onPageChanged(int newPageId)
{
    if (!ready()) {
        return;
    }
    if (newPageId == _urlPageId) {
        applyButtonLayout(newPageId);
        _wizard->setButtonText(QWizard::NextButton, tr("Sign in"));
    } else if (newPageId == _oauthPageId) {
        applyButtonLayout(newPageId);
        _wizard->setButtonText(QWizard::NextButton, tr("Open sign in again"));
        // Set by a successful URL check and cleared at once, so coming Back from the success page
        // does not open the browser again. The validator returns false once it has started the
        // sign-in, which leaves Next enabled for another try.
        if (_startSignInOnEntry) {
            _startSignInOnEntry = false;
            _wizard->validateCurrentPage();
        }
    } else if (newPageId == _authSuccessPageId) {
        applyButtonLayout(newPageId);
        _wizard->button(QWizard::FinishButton)->setFocus();
    } else if (newPageId == _advancedSettingsPageId) {
        applyButtonLayout(newPageId);
    }
}

void NewAccountWizardController::showAdvancedSettingsPage()
{
    if (!ready() || _advancedSettingsPageId < 0) {
        return;
    }
    // Moves as Next would: the current page's validator runs first.
    while (_wizard->currentId() != _advancedSettingsPageId) {
        // A validator that refuses leaves the id as it was; without this comparison the loop would
        // not end. From the success page of a fresh wizard, with ids 0 to 3, one step goes from 2
        // to 3 and the loop stops.
        const int before = _wizard->currentId();
        _wizard->next();
        if (_wizard->currentId() == before) {
            return;
        }
    }
}

void NewAccountWizardController::onUrlValidationCompleted(const UrlPageResults &results)
{
    if (!ready()) {
        return;
    }
    _model->setServerUrl(results.baseServerUrl);
    _model->setWebfingerAuthenticationUrl(results.webfingerServiceUrl);
    _model->setTrustedCertificates(results.certificates);

    // The sign-in validator builds its attempt from these values, so they must be in place before
    // the wizard enters that page. WebFinger is looked up only if the URL check reported an
    // address for it.
    _oauthPageController->setServerUrl(_model->serverUrl());
    _oauthPageController->setAuthServerUrl(_model->effectiveAuthenticationServerUrl());
    _oauthPageController->setLookupWebFinger(!_model->webfingerAuthenticationUrl().isEmpty());
    _startSignInOnEntry = true;
}

void NewAccountWizardController::onOAuthValidationCompleted(const OAuthPageResults &results)
{
    if (!ready()) {
        return;
    }
    _model->setAuthToken(results.token);
    _model->setRefreshToken(results.refreshToken);
    _model->setDisplayName(results.displayName);
    _model->setDavUser(results.davUser);
    _model->setCapabilities(results.capabilities);
    _model->setWebfingerUserInfoUrl(results.webfingerUserInfoUrl);

    // Taken before updateDefaultSyncRoot() changes it, to tell a suggestion from a choice. If the
    // model still holds the old suggestion, say /home/a/Files, it gets the new one; if the user
    // came back after choosing /data/work, the two differ and the choice stays. Without a display
    // name the user id serves for the suggestion.
    const QString previousSuggestion = _advancedSettingsPageController->defaults().syncRoot;
    const QString name = results.displayName.isEmpty() ? results.davUser : results.displayName;
    _advancedSettingsPageController->updateDefaultSyncRoot(name, _model->effectiveUserInfoUrl());
    if (_model->defaultSyncRoot() == previousSuggestion) {
        _model->setDefaultSyncRoot(_advancedSettingsPageController->defaults().syncRoot);
    }

    // The sign-in page's validator passes once now that it succeeded.
    _wizard->next();
    bringWizardToFront();
}

// The sign-in page has already put the message on screen and stays current, so the wizard only has
// to come forward from behind the browser.
void NewAccountWizardController::onOauthValidationFailed(const OAuthPageResults &results)
{
    Q_UNUSED(results)
    if (!ready()) {
        return;
    }
    bringWizardToFront();
}

void NewAccountWizardController::onAdvancedSettingsCompleted(const AdvancedSettingsResult &result)
{
    if (!ready()) {
        return;
    }
    _model->setDefaultSyncRoot(result.syncRoot);
    _model->setSyncType(static_cast<NewAccount::SyncType>(result.syncType));
}

void NewAccountWizardController::bringWizardToFront()
{
    // The browser had the focus during the sign-in.
    if (UserPrompt::installed()) {
        UserPrompt::current().raiseMainWindow();
    }
    _wizard->activateWindow();
}

} // namespace VXS
