/*
 * Builds the address page and checks the typed server address in stages. The constructor fills the
 * page and then the preset address; validate later resets the access manager, normalises the text
 * and hands the URL to validateUrl. A WebFinger answer ends the check there, otherwise
 * resolveByStatus resolves the URL and asks for the authentication type. Each stage writes what it
 * learned into _results, which validate empties first, so the success or failure signal carries
 * the findings of one attempt only.
 */
#include "urlpagecontroller.h"

#include "wizardpageframe.h"

#include "gui/networkadapters/determineauthtypeadapter.h"
#include "gui/networkadapters/discoverwebfingerserviceadapter.h"
#include "gui/networkadapters/resolveurladapter.h"
#include "gui/networkadapters/urlsecurity.h"

#include "libsync/accessmanager.h"
#include "libsync/config/appconfig.h"
#include "libsync/theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWizardPage>

namespace VXS {

namespace {
    QLabel *createCentredLabel(QWidget *page, const QString &text)
    {
        auto *label = new QLabel(text, page);
        label->setAlignment(Qt::AlignCenter);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return label;
    }

    // The parser's error reads "<what>; source was ...; <detail>": the first two parts say what is wrong where.
    QString shortParserError(const QUrl &url)
    {
        // For "A; source was B; C" the parts are "A", " source was B" and " C", and the result is
        // "A source was B". value() yields an empty string for a part that is not there, so a
        // message without semicolons comes out whole.
        const QStringList parts = url.errorString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        return parts.value(0) + parts.value(1);
    }
}

UrlPageController::UrlPageController(QWizardPage *page, AccessManager *accessManager, QObject *parent)
    : QObject(parent)
    , _page(page)
    , _accessManager(accessManager)
{
    // Without a page no widget is made, and the field and label pointers stay null; the other
    // methods test them for that reason.
    if (_page) {
        buildPage();
    }
    // Has to follow buildPage, because it writes into the address field and the instruction label
    // made there.
    applyPresetAddress();
}

void UrlPageController::buildPage()
{
    const QString appName = Theme::instance()->appNameGUI();
    auto *layout = WizardPageFrame::beginLayout(WizardPageFrame::createHeaderLogo(_page, tr("%1 logo").arg(appName)));

    auto *title = createCentredLabel(_page, tr("Welcome to %1").arg(appName));
    WizardPageFrame::setFontPixelSize(title, 20, QFont::DemiBold);
    layout->addWidget(title);

    // Kept in a member because applyPresetAddress replaces the text when the user may not change
    // the address.
    _instructionLabel = createCentredLabel(_page, tr("Enter your server address to get started. Your web browser will be opened to complete sign in."));
    WizardPageFrame::setFontPixelSize(_instructionLabel, 14);
    _instructionLabel->setWordWrap(true);
    layout->addWidget(_instructionLabel);

    _urlField = new QLineEdit(_page);
    WizardPageFrame::applyFieldPalette(_urlField);
    _urlField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _urlField->setPlaceholderText(Theme::instance()->wizardUrlPlaceholder());
    _urlField->setFocusPolicy(Qt::StrongFocus);
    _urlField->setAccessibleName(tr("Server address field"));
    _urlField->setAccessibleDescription(tr("Enter your server address here"));
    _urlField->setObjectName(QStringLiteral("ServerAddressLineEdit"));
    layout->addWidget(_urlField);

    _errorLabel = WizardPageFrame::createErrorLabel(_page);
    WizardPageFrame::setFontPixelSize(_errorLabel, 14);
    layout->addWidget(_errorLabel);

    // The layout belongs to no widget until this call sets it on the page, so every widget must
    // have been added before.
    WizardPageFrame::finishLayout(_page, layout);
    _urlField->setFocus();
}

void UrlPageController::applyPresetAddress()
{
    if (!_urlField) {
        return;
    }
    const AppConfig config;
    if (config.serverUrl().isEmpty()) {
        return;
    }
    setUrl(config.serverUrl());
    // A fixed address is still shown, but the field is locked and the instruction no longer asks
    // for an address. validate reads the locked field like any other.
    if (!config.allowServerUrlChange()) {
        _urlField->setEnabled(false);
        _instructionLabel->setText(tr("Your web browser will be opened to complete sign in."));
    }
}

void UrlPageController::setUrl(const QString &text)
{
    if (!_urlField) {
        return;
    }
    // Blocks the field's signals just for this scope, so a text set by the program is not
    // announced as a change.
    const QSignalBlocker blocker(_urlField);
    _urlField->setText(text);
}

QUrl UrlPageController::normalizedUrl() const
{
    // An empty QUrl is invalid, so a caller that tests isValid() treats this like an address that
    // does not parse.
    if (!_accessManager) {
        return {};
    }
    QString text = _urlField ? _urlField->text() : QString();
    QUrl url(text, QUrl::StrictMode);
    if (url.scheme().isEmpty()) {
        text.prepend(QStringLiteral("https://"));
        url.setScheme(QStringLiteral("https"));
    }
    // Returned with its parser error intact, which validateUrl shows to the user.
    if (!url.isValid()) {
        return url;
    }
    QUrl tolerant(text, QUrl::TolerantMode);
    if (tolerant.isValid()) {
        tolerant = tolerant.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        const QString pathOverride = Theme::instance()->overrideServerPath();
        if (!pathOverride.isEmpty()) {
            tolerant.setPath(pathOverride, QUrl::DecodedMode);
        }
    }
    return tolerant;
}

bool UrlPageController::validate()
{
    // Leftovers of an earlier attempt, such as its certificates or its error, would otherwise be
    // sent with this attempt's signal.
    _results = {};
    if (_errorLabel) {
        _errorLabel->clear();
    }
    if (!_accessManager) {
        setErrorMessage(QStringLiteral("No valid access manager is available"));
        return false;
    }
    // Every attempt starts afresh: certificates, connections and cookies of an earlier one are forgotten.
    _accessManager->reset();
    // An empty field would read as "https://", whose complaint about the scheme says nothing of what is missing.
    if (_urlField && _urlField->text().trimmed().isEmpty()) {
        setErrorMessage(tr("Enter the address of your server, for example https://cloud.example.com."));
        return false;
    }
    return validateUrl(normalizedUrl());
}

bool UrlPageController::validateUrl(const QUrl &url)
{
    // Validity is tested before the scheme, so that a text that does not parse gets the parser's
    // explanation and not a complaint about https.
    if (!url.isValid()) {
        setErrorMessage(tr("Invalid server URL: %1").arg(shortParserError(url)));
        return false;
    }
    if (!isHttpsUrl(url)) {
        setErrorMessage(tr("Invalid URL scheme. Only https is accepted."));
        return false;
    }
    // Shows the user the address that is really tested, with the added scheme and without the
    // removed parts.
    setUrl(url.toDisplayString());

    // A failing WebFinger question only means the server has none: the status route follows.
    const auto webFinger = DiscoverWebFingerServiceAdapter(_accessManager, url).getResult();
    // Both conditions are needed: an answer without an error may still name no service. On this
    // route the base stays the normalised address, and no authentication type is asked for.
    if (webFinger.error.isEmpty() && !webFinger.href.isEmpty()) {
        _results.baseServerUrl = url;
        _results.webfingerServiceUrl = QUrl(webFinger.href, QUrl::TolerantMode);
        return succeed();
    }
    return resolveByStatus(url);
}

bool UrlPageController::resolveByStatus(const QUrl &url)
{
    QWidget *dialogParent = _page ? _page->parentWidget() : nullptr;
    const auto resolved = ResolveUrlAdapter(_accessManager, url, dialogParent).getResult();
    if (!resolved.error.isEmpty() || !resolved.resolvedUrl.isValid()) {
        setErrorMessage(resolved.error);
        return false;
    }
    const QUrl base = resolved.resolvedUrl;
    // normalizedUrl removed any typed query, so one found here was picked up while the address was
    // resolved.
    if (base.hasQuery()) {
        setErrorMessage(tr("The requested URL failed with query value: %1").arg(base.query()));
        return false;
    }
    // The wait may have outlived the access manager; a missing one would pass any check.
    if (!_accessManager) {
        setErrorMessage(QStringLiteral("No valid access manager is available"));
        return false;
    }
    // Must come before the authentication question, which goes to the same server through the same
    // access manager and needs the certificates the user has just accepted. They are also kept in
    // the results for whoever receives the signal.
    if (!resolved.acceptedCertificates.isEmpty()) {
        _accessManager->addCustomTrustedCaCertificates(resolved.acceptedCertificates);
        _results.certificates = resolved.acceptedCertificates;
    }
    const auto authType = DetermineAuthTypeAdapter(_accessManager, base).getResult();
    if (!authType.error.isEmpty()) {
        setErrorMessage(authType.error);
        return false;
    }
    // The base is the resolved URL, which may differ from the one typed. It is set only after the
    // last check, so a failure on this route reports no base URL.
    _results.baseServerUrl = base;
    return succeed();
}

bool UrlPageController::succeed()
{
    Q_EMIT success(_results);
    return true;
}

// Also ends the attempt for listeners: each call emits failure with the results so far, so a
// caller returns false right after it and does not go on to succeed().
void UrlPageController::setErrorMessage(const QString &message)
{
    if (_errorLabel) {
        _errorLabel->setText(message);
    }
    _results.error = message;
    Q_EMIT failure(_results);
}

} // namespace VXS
