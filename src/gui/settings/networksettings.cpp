/*
 * Keeps a proxy form, the stored proxy settings and the running connections in step. Type, host,
 * port and user live in the configuration, while the password goes through the credential manager
 * and arrives later, by a job. loadProxySettings() fills the form before connectSaving() attaches
 * saveProxySettings(), which from then on stores the whole form, hands the password to ClientProxy
 * and makes the accounts connect afresh. checkEmptyProxyHost() and checkAccountLocalhost() only
 * adjust the hints, and showEvent() clears up a manual choice that was left without a host.
 */
#include "networksettings.h"
#include "gui/widgets/ownstylesheet.h"
#include "ui_networksettings.h"

#include "gui/accounts/accountmanager.h"
#include "gui/accounts/accountstate.h"
#include "gui/accounts/clientproxy.h"
#include "gui/accounts/networkinformation.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/widgets/pavorotoast.h"

#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"
#include "libsync/theme.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QShowEvent>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcNetworkSettings, "gui.networksettings.gui", QtInfoMsg)

    const QString proxyPasswordKey = ClientProxy::passwordCredentialKey();
    // Where the settings file may still hold a Base64 password; migrateLegacyPassword() moves it
    // to the credential store.
    const QString legacyPasswordKey = QStringLiteral("Proxy/pass");
    const QString bandwidthLimitGroup = QStringLiteral("BWLimit");
    // Shown when no port is stored, that is, when the configuration returns 0.
    constexpr int defaultProxyPort = 8080;

    void showSavedToast(QWidget *page)
    {
        PavoroToast::show(page, QCoreApplication::translate("PavoroToast", "Preference saved."), PavoroToast::Information);
    }

    /** Re-applies the style sheet after a dynamic property it selects on changed. */
    void repolishField(QWidget *widget)
    {
        // Qt does not evaluate property selectors again by itself when a property changes.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }

    bool isLocalhost(const QString &host)
    {
        // A decoded host carries no brackets, also for IPv6 addresses.
        return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
    }
}

NetworkSettings::NetworkSettings(QWidget *parent)
    : QWidget(parent)
    , _credentialManager(new CredentialManager(this))
    , _ui(new Ui::NetworkSettings)
{
    _ui->setupUi(this);
    setFocusProxy(_ui->pauseSyncWhenMeteredCheckbox);

    _ui->hostLineEdit->setPlaceholderText(tr("Hostname of proxy server"));
    _ui->hostLineEdit->setAccessibleName(tr("Hostname of proxy server"));
    _ui->userLineEdit->setPlaceholderText(tr("Username for proxy server"));
    _ui->userLineEdit->setAccessibleName(tr("Username for proxy server"));
    _ui->passwordLineEdit->setPlaceholderText(tr("Password for proxy server"));
    _ui->passwordLineEdit->setAccessibleName(tr("Password for proxy server"));

    // The item data is the proxy type itself: loadProxySettings() finds the row by it and
    // saveProxySettings() reads it back. The rows must exist before loading.
    _ui->typeComboBox->addItem(tr("HTTP(S) proxy"), QNetworkProxy::HttpProxy);
    _ui->typeComboBox->addItem(tr("SOCKS5 proxy"), QNetworkProxy::Socks5Proxy);

    _ui->authRequiredcheckBox->setEnabled(true);
    _ui->userLineEdit->setEnabled(true);
    _ui->passwordLineEdit->setEnabled(true);
    // The fields inside are enabled on their own, so this container alone decides whether the
    // login can be edited.
    _ui->authWidgets->setEnabled(_ui->authRequiredcheckBox->isChecked());

    // Made before loading, so that the setChecked() calls in loadProxySettings() already enable
    // the matching parts of the form.
    connect(_ui->authRequiredcheckBox, &QAbstractButton::toggled, _ui->authWidgets, &QWidget::setEnabled);
    connect(_ui->manualProxyRadioButton, &QAbstractButton::toggled, _ui->manualSettings, &QWidget::setEnabled);
    connect(_ui->manualProxyRadioButton, &QAbstractButton::toggled, _ui->typeComboBox, &QWidget::setEnabled);
    connect(_ui->manualProxyRadioButton, &QAbstractButton::toggled, this, &NetworkSettings::checkAccountLocalhost);

    loadProxySettings();
    // Runs after loading because it takes the visibility of the manual fields from the loaded
    // radio button.
    if (usesEditionLook()) {
        applyEditionLook();
    }
    removeBandwidthLimits();
    setUpMeteredSwitch();
    // Made after loading, so that filling the form stores nothing.
    connectSaving();
    checkEmptyProxyHost();
    checkAccountLocalhost();
    connect(_ui->pauseSyncWhenMeteredCheckbox, &QAbstractButton::clicked, this, &NetworkSettings::saveMeteredSettings);
}

NetworkSettings::~NetworkSettings()
{
    delete _ui;
}

bool NetworkSettings::usesEditionLook() const
{
    return Theme::instance()->appNameGUI() == QLatin1String("Pavoro");
}

void NetworkSettings::applyEditionLook()
{
    setProperty("pavoroNetwork", true);
    _ui->verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    _ui->verticalLayout_4->setSpacing(10);
    _ui->manualProxyLayout->setContentsMargins(24, 12, 0, 0);
    _ui->manualSettings->setMaximumWidth(760);

    _ui->manualSettings->setVisible(_ui->manualProxyRadioButton->isChecked());
    connect(_ui->manualProxyRadioButton, &QAbstractButton::toggled, _ui->manualSettings, &QWidget::setVisible);
    // Slots run in the order they were connected, so manualSettings has already been enabled or
    // disabled by the constructor's connection when the check looks at the host field.
    connect(_ui->manualProxyRadioButton, &QAbstractButton::toggled, this, &NetworkSettings::checkEmptyProxyHost);

    _ui->typeComboBox->setProperty("pavoroCombo", true);
    auto *popup = new QListView(_ui->typeComboBox);
    popup->setFrameShape(QFrame::NoFrame);
    popup->setUniformItemSizes(true);
    _ui->typeComboBox->setView(popup);
    _ui->typeComboBox->setItemDelegate(new QStyledItemDelegate(_ui->typeComboBox));

    // A host under a domain reserved for documentation.
    _ui->hostLineEdit->setPlaceholderText(QStringLiteral("proxy.example.com"));
    for (QLineEdit *input : {_ui->hostLineEdit, _ui->userLineEdit, _ui->passwordLineEdit}) {
        input->setProperty("proxyInput", true);
    }
    _ui->portSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void NetworkSettings::removeBandwidthLimits()
{
    // Nothing in the client reads these limits any more.
    if (auto settings = ConfigFile::settingsToChange({}, bandwidthLimitGroup)) {
        // Removing a group name also removes every key below it.
        settings->remove(bandwidthLimitGroup);
    }
}

void NetworkSettings::setUpMeteredSwitch()
{
    // Without support the switch is hidden and its stored value left untouched, as
    // saveMeteredSettings() runs only on a click.
    if (!NetworkInformation::instance()->supports(QNetworkInformation::Feature::Metered)) {
        _ui->pauseSyncWhenMeteredCheckbox->setVisible(false);
        return;
    }
    _ui->pauseSyncWhenMeteredCheckbox->setChecked(ConfigFile().pauseSyncWhenMetered());
}

void NetworkSettings::connectSaving()
{
    connect(_ui->typeComboBox, &QComboBox::currentIndexChanged, this, &NetworkSettings::saveProxySettings);
    // buttonClicked() needs a real click, so selecting a radio button in code stores nothing;
    // showEvent() therefore calls saveProxySettings() itself. The combo box and the login box also
    // signal changes made in code, which is why these connections wait until the form is loaded.
    connect(_ui->proxyButtonGroup, &QButtonGroup::buttonClicked, this, &NetworkSettings::saveProxySettings);
    connect(_ui->hostLineEdit, &QLineEdit::editingFinished, this, &NetworkSettings::saveProxySettings);
    connect(_ui->userLineEdit, &QLineEdit::editingFinished, this, &NetworkSettings::saveProxySettings);
    // setText() does not emit editingFinished(), so the stored password that arrives late from
    // readStoredPassword() is not saved back.
    connect(_ui->passwordLineEdit, &QLineEdit::editingFinished, this, &NetworkSettings::saveProxySettings);
    connect(_ui->portSpinBox, &QAbstractSpinBox::editingFinished, this, &NetworkSettings::saveProxySettings);
    connect(_ui->authRequiredcheckBox, &QAbstractButton::toggled, this, &NetworkSettings::saveProxySettings);
    connect(_ui->hostLineEdit, &QLineEdit::textChanged, this, &NetworkSettings::checkEmptyProxyHost);
}

void NetworkSettings::loadProxySettings()
{
    // The system proxy is imposed: the group is locked, and neither the manual values nor a
    // password are loaded.
    if (Theme::instance()->forceSystemNetworkProxy()) {
        _ui->systemProxyRadioButton->setChecked(true);
        _ui->proxyGroupBox->setEnabled(false);
        return;
    }
    const ConfigFile config;
    const int type = config.proxyType();
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        _ui->systemProxyRadioButton->setChecked(true);
        break;
    case QNetworkProxy::Socks5Proxy:
    case QNetworkProxy::HttpProxy:
        _ui->typeComboBox->setCurrentIndex(_ui->typeComboBox->findData(type));
        _ui->manualProxyRadioButton->setChecked(true);
        break;
    case QNetworkProxy::NoProxy:
        _ui->noProxyRadioButton->setChecked(true);
        break;
    default:
        break;
    }

    // Filled in whatever the type is, so that switching to the manual proxy offers the stored
    // values again.
    _ui->hostLineEdit->setText(config.proxyHostName());
    const int port = config.proxyPort();
    // A stored 3128 is shown as it is; 0 becomes 8080.
    _ui->portSpinBox->setValue(port == 0 ? defaultProxyPort : port);
    _ui->authRequiredcheckBox->setChecked(config.proxyNeedsAuth());
    _ui->userLineEdit->setText(config.proxyUser());

    const QString legacyPassword = migrateLegacyPassword();
    if (!legacyPassword.isEmpty()) {
        _ui->passwordLineEdit->setText(legacyPassword);
        ClientProxy::setupQtProxyFromConfig(legacyPassword);
        // The store is not asked in this case: the write that the migration has just started may
        // not be finished, and a read could return an older state.
        return;
    }
    readStoredPassword();
}

QString NetworkSettings::migrateLegacyPassword()
{
    const QString password =
        QString::fromUtf8(QByteArray::fromBase64(ConfigFile::makeQSettings().value(legacyPasswordKey).toString().toUtf8()));
    // Also covers a missing key, the normal case once the migration is done.
    if (password.isEmpty()) {
        return {};
    }
    qCWarning(lcNetworkSettings) << "Migrating legacy proxy password to keychain";
    // The settings file keeps the password until the store holds it: a failed
    // write must not lose it. This run uses the decoded one either way.
    if (auto *writeJob = _credentialManager->set(proxyPasswordKey, password)) {
        // The result comes later. After an error, or if the page is destroyed first, the old key
        // stays in the settings file and the next load tries again. With this as context the
        // lambda cannot run after the page is gone.
        connect(writeJob, &QKeychain::Job::finished, this, [](QKeychain::Job *job) {
            if (job->error() != QKeychain::NoError) {
                qCWarning(lcNetworkSettings) << "Keeping the legacy proxy password: the credential store refused it:" << job->errorString();
                return;
            }
            if (auto settings = ConfigFile::settingsToChange({}, legacyPasswordKey)) {
                settings->remove(legacyPasswordKey);
            }
        });
    }
    return password;
}

void NetworkSettings::readStoredPassword()
{
    CredentialJob *job = _credentialManager->get(proxyPasswordKey);
    if (!job) {
        qCWarning(lcNetworkSettings) << "get credentials job is null - most likely the key does not exist in the credentials manager";
        return;
    }
    connect(job, &CredentialJob::finished, this, [this, job] {
        // What the user typed while the store was being read is newer than the stored password, and already applied.
        if (_ui->passwordLineEdit->isModified()) {
            return;
        }
        const QString password = job->data().toString();
        _ui->passwordLineEdit->setText(password);
        ClientProxy::setupQtProxyFromConfig(password);
    });
}

void NetworkSettings::saveProxySettings()
{
    // Called here as well because a click on a radio button changes no text, so textChanged()
    // would not update the hint.
    checkEmptyProxyHost();
    ConfigFile config;
    if (_ui->noProxyRadioButton->isChecked()) {
        config.setProxyType(QNetworkProxy::NoProxy);
    } else if (_ui->systemProxyRadioButton->isChecked()) {
        config.setProxyType(QNetworkProxy::DefaultProxy);
    } else if (_ui->manualProxyRadioButton->isChecked()) {
        // The password goes to the credential store separately, before the host is looked at,
        // since the configuration calls below do not carry it.
        const auto type = static_cast<QNetworkProxy::ProxyType>(_ui->typeComboBox->currentData().toInt());
        _credentialManager->set(proxyPasswordKey, _ui->passwordLineEdit->text());
        // Without a host nothing can be proxied; host, port and user stay as stored.
        if (_ui->hostLineEdit->text().isEmpty()) {
            config.setProxyType(QNetworkProxy::NoProxy);
        } else {
            config.setProxyType(type, _ui->hostLineEdit->text(), _ui->portSpinBox->value(), _ui->authRequiredcheckBox->isChecked(),
                _ui->userLineEdit->text());
        }
    }

    // Comes after the configuration is written, as this call receives nothing but the password and
    // takes the rest from the stored values.
    ClientProxy::setupQtProxyFromConfig(_ui->passwordLineEdit->text());
    if (FolderMan *folderMan = FolderMan::instance()) {
        folderMan->setDirtyProxy();
    }
    const QList<AccountState *> accounts = AccountManager::instance()->accounts();
    // Existing connections may still use the former proxy, so every account starts a new attempt
    // once the proxy is set up.
    for (AccountState *accountState : accounts) {
        accountState->freshConnectionAttempt();
    }

    // No confirmation for a manual proxy without a host, because "no proxy" was stored instead of
    // the user's choice. With "proxy.example.com" and port 3128 the manual proxy is stored and the
    // toast appears.
    if (!(_ui->manualProxyRadioButton->isChecked() && _ui->hostLineEdit->text().isEmpty())) {
        showSavedToast(this);
    }
}

void NetworkSettings::saveMeteredSettings()
{
    const bool pause = _ui->pauseSyncWhenMeteredCheckbox->isChecked();
    ConfigFile().setPauseSyncWhenMetered(pause);
    if (FolderMan *folderMan = FolderMan::instance()) {
        // The scheduler is told directly, so the choice takes effect in the running program and
        // not just in the stored settings.
        folderMan->scheduler()->setPauseSyncWhenMetered(pause);
    }
    showSavedToast(this);
}

void NetworkSettings::checkEmptyProxyHost()
{
    QLineEdit *host = _ui->hostLineEdit;
    // Without the edition's look the field gets a red border of its own; with it, a property
    // drives the application's style sheet and a separate hint is shown.
    if (!usesEditionLook()) {
        const bool missing = host->isEnabled() && host->text().isEmpty();
        host->setStyleSheet(missing ? ownStyleSheet(host, QStringLiteral("border: 1px solid red")) : QString());
        return;
    }
    const bool missing = host->isEnabled() && host->text().trimmed().isEmpty();
    // This runs on every keystroke, so the costly repolish is limited to a real change. On the
    // first call the property is unset, which differs from both true and false, so the field is
    // styled once in any case.
    if (host->property("proxyHostMissing") != QVariant(missing)) {
        host->setProperty("proxyHostMissing", missing);
        repolishField(host);
    }
    _ui->proxyHostHint->setVisible(missing);
}

void NetworkSettings::checkAccountLocalhost()
{
    bool visible = false;
    if (_ui->manualProxyRadioButton->isChecked()) {
        const QList<AccountState *> accounts = AccountManager::instance()->accounts();
        for (const AccountState *accountState : accounts) {
            const Account *account = accountState->account();
            if (account && isLocalhost(account->url().host(QUrl::FullyDecoded))) {
                visible = true;
                break;
            }
        }
    }
    _ui->labelLocalhost->setVisible(visible);
}

void NetworkSettings::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; it must not discard a manual choice the user is still filling in. Otherwise the
    // page returns to "no proxy", which is what was stored for a manual proxy without a host.
    if (!event->spontaneous() && _ui->manualProxyRadioButton->isChecked() && _ui->hostLineEdit->text().isEmpty()) {
        _ui->noProxyRadioButton->setChecked(true);
        checkEmptyProxyHost();
        saveProxySettings();
    }
    // Accounts may have been added or removed while the page was hidden, and no signal connected
    // here reports that.
    checkAccountLocalhost();
    QWidget::showEvent(event);
}

} // namespace VXS
