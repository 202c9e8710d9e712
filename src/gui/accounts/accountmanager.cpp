/*
 * Holds the accounts in memory, one AccountState per account uuid, and keeps each in its own
 * settings group under "Accounts". Stored accounts come in through restore() and loadAccount(),
 * new ones through createAccount() and addAccount(); both ways end in addAccountState(), which
 * registers the state, connects saving, announces the account and starts a connection check. The
 * group index names the settings group, so it has to be set before the account is registered and
 * can ask to be saved. deleteAccount() removes an account from memory and settings, while
 * shutdown() frees the objects and leaves the settings as they are.
 */
#include "accountmanager.h"

#include "accountstate.h"
#include "gui/guiutility.h"
#include "newaccountmodel.h"

#include "gui/creds/credentials.h"

#include "common/asserts.h"
#include "libsync/account.h"
#include "libsync/configfile.h"
#include "libsync/creds/abstractcredentials.h"
#include "libsync/creds/credentialmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtNetwork/QSslCertificate>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <utility>

namespace VXS {

namespace {
    Q_LOGGING_CATEGORY(lcAccountManager, "gui.account.manager", QtInfoMsg)

    const QString accountsGroupC = QStringLiteral("Accounts");
    const QString versionC = QStringLiteral("version");
    const QString urlC = QStringLiteral("url");
    const QString davUserC = QStringLiteral("dav_user");
    const QString displayNameC = QStringLiteral("display-name");
    const QString uuidC = QStringLiteral("uuid");
    const QString capabilitiesC = QStringLiteral("capabilities");
    const QString generalGroupC = QStringLiteral("General");
    const QString caCertsC = QStringLiteral("CaCertificates");
    const QString defaultSyncRootC = QStringLiteral("default_sync_root");
    const QString supportsSpacesC = QStringLiteral("supportsSpaces");
    const QString userC = QStringLiteral("user");
    const QString httpPrefixC = QStringLiteral("http_");
    const QString httpCredentialVersionC = QStringLiteral("http_CredentialVersion");
    const QString credentialsGroupC = QStringLiteral("Credentials");

    // mayWrite() is asked only when the key exists, so settings without the old key cause no
    // question and no change.
    void removeIfPresent(QSettings &settings, const QString &key)
    {
        if (settings.contains(key) && ConfigFile::mayWrite(settings, key)) {
            settings.remove(key);
        }
    }

    /** The settings of an old credential scheme: "user" and every "http_" key. */
    void removeLegacyCredentialKeys(QSettings &settings)
    {
        // Asked once for the whole group of keys, so that they go together or stay together.
        if (!ConfigFile::mayWrite(settings, QStringLiteral("the removal of old credential keys"))) {
            return;
        }
        settings.remove(userC);
        // childKeys() returns a list of its own, so removing keys inside the loop does not disturb
        // it.
        const auto keys = settings.childKeys();
        for (const QString &key : keys) {
            if (key.startsWith(httpPrefixC, Qt::CaseSensitive)) {
                settings.remove(key);
            }
        }
    }

    // Expects the settings to stand in the group of one account and returns them there; an
    // unbalanced beginGroup() would make the caller read its next keys from the wrong group. A
    // missing value gives an empty set.
    QSet<QSslCertificate> readApprovedCerts(QSettings &settings)
    {
        settings.beginGroup(generalGroupC);
        const auto certificates = QSslCertificate::fromData(settings.value(caCertsC).toByteArray());
        qCInfo(lcAccountManager) << "Restored: " << certificates.count() << " unknown certs.";
        settings.endGroup();
        return {certificates.cbegin(), certificates.cend()};
    }

    void writeApprovedCerts(QSettings &settings, const QSet<QSslCertificate> &certificates)
    {
        settings.beginGroup(generalGroupC);
        qCInfo(lcAccountManager) << "Saving " << certificates.count() << " unknown certs.";
        QByteArray pem;
        for (const auto &certificate : certificates) {
            // The certificates are stored as one block of PEM texts, which
            // QSslCertificate::fromData() splits up again when reading.
            pem += certificate.toPem() + '\n';
        }
        if (!pem.isEmpty()) {
            settings.setValue(caCertsC, pem);
        }
        settings.endGroup();
    }
}

AccountManager *AccountManager::instance()
{
    static AccountManager manager;
    return &manager;
}

AccountManager *AccountManager::create(QQmlEngine *, QJSEngine *)
{
    // A QML engine takes ownership of the singleton that create() returns and would delete it on
    // teardown. The manager is a static object and must not be deleted that way.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

// False means that the settings could not be read at all. An account that does not load is
// skipped, and the result is still true.
bool AccountManager::restore()
{
    auto settings = ConfigFile::settingsWithGroup(accountsGroupC);
    if (settings->status() != QSettings::NoError) {
        qCWarning(lcAccountManager) << "Could not read settings from" << settings->fileName() << settings->status();
        return false;
    }
    removeIfPresent(*settings, versionC);

    // The group names are fetched before the loop, because loadAccount() may empty a group while
    // they are being visited.
    const auto groups = settings->childGroups();
    for (const QString &group : groups) {
        settings->beginGroup(group);
        if (Account *account = loadAccount(*settings)) {
            // Keeps the account tied to the group it came from, so that later saves go there. It
            // has to come before addAccountState(), which connects the account to saveAccount().
            account->_groupIndex = group;
            // The state reads its own values from the same group, so this must happen before
            // endGroup().
            addAccountState(AccountState::loadFromSettings(account, *settings));
        }
        settings->endGroup();
    }
    return true;
}

// Expects the settings to stand in the account's group. A missing URL or user name returns null
// and leaves the group alone; unsupported capabilities return null after the group has been wiped.
Account *AccountManager::loadAccount(QSettings &settings) const
{
    const QVariant urlValue = settings.value(urlC);
    if (!urlValue.isValid()) {
        qCWarning(lcAccountManager) << "No URL for account " << settings.group();
        return nullptr;
    }
    const QString davUser = settings.value(davUserC).toString();
    if (davUser.isEmpty()) {
        qCWarning(lcAccountManager) << "No user name provided for account " << settings.group();
        return nullptr;
    }
    const QUrl url = urlValue.toUrl();
    const Capabilities capabilities(url, settings.value(capabilitiesC).toMap());
    // A group without a uuid gets a new one, which the next save writes down.
    const QUuid uuid = settings.value(uuidC, QUuid::createUuid()).toUuid();

    // Checked before the Account is created, so there is no object to clean up on this path.
    if (!capabilities.isValid() || !capabilities.spacesSupport().enabled) {
        qCWarning(lcAccountManager) << "The capabilities for this account " << settings.value(capabilitiesC) << " are not supported by this client";
        wipeUnsupportedAccount(settings, uuid);
        return nullptr;
    }

    removeIfPresent(settings, supportsSpacesC);
    removeIfPresent(settings, versionC);
    auto *account = new Account(uuid, davUser, url);
    account->setDavDisplayName(settings.value(displayNameC).toString());
    account->setCapabilities(capabilities);
    account->setDefaultSyncRoot(settings.value(defaultSyncRootC).toString());
    // Without tokens: the first connection check fetches them from the credential store.
    account->setCredentials(new Credentials(account));
    account->setApprovedCerts(readApprovedCerts(settings));
    // The marker key itself starts with "http_" and is removed with the others, so the cleanup
    // does not run again on the next start.
    if (settings.contains(httpCredentialVersionC)) {
        removeLegacyCredentialKeys(settings);
    }
    return account;
}

// Removes the account's stored settings and the credential entries that carry its uuid. If writing
// is not permitted, both stay.
void AccountManager::wipeUnsupportedAccount(QSettings &settings, const QUuid &uuid) const
{
    if (!ConfigFile::mayWrite(settings, QStringLiteral("the removal of unsupported account ") + settings.group())) {
        return;
    }
    // With an empty key, QSettings::remove() deletes all the keys of the current group, which here
    // is the account's own.
    settings.remove(QString());

    auto credentialsList = ConfigFile::settingsWithGroup(credentialsGroupC);
    // The uuid is searched for as plain text inside the keys, so its format must match the one
    // used there, without braces. A uuid freshly made in loadAccount() matches nothing.
    const QString uuidText = uuid.toString(QUuid::WithoutBraces);
    const auto keys = credentialsList->allKeys();
    for (const QString &key : keys) {
        if (key.contains(uuidText, Qt::CaseSensitive)) {
            credentialsList->remove(key);
        }
    }
}

void AccountManager::save()
{
    for (AccountState *accountState : std::as_const(_accounts)) {
        saveAccount(accountState->account());
    }
    qCInfo(lcAccountManager) << "Saved all account settings";
}

void AccountManager::saveAccount(Account *account)
{
    // save() passes on whatever account a state has, which is null once the account is gone.
    if (!account) {
        return;
    }
    qCDebug(lcAccountManager) << "Saving account" << account->url().toString();
    auto settings = ConfigFile::settingsToChange(accountsGroupC, QStringLiteral("account ") + account->groupIndex());
    // No settings object means that the change is not to be made, and the account stays unsaved.
    if (!settings) {
        return;
    }
    settings->beginGroup(account->groupIndex());

    settings->setValue(urlC, account->url().toString());
    settings->setValue(davUserC, account->davUser());
    // The stored name, not davDisplayName's fall-back to the user id.
    settings->setValue(displayNameC, account->_displayName);
    settings->setValue(uuidC, account->uuid());
    // Capabilities that are not known yet must not replace the stored ones, because loadAccount()
    // wipes an account whose capabilities are not valid.
    if (account->hasCapabilities()) {
        settings->setValue(capabilitiesC, account->capabilities().raw());
    }
    if (account->hasDefaultSyncRoot()) {
        settings->setValue(defaultSyncRootC, account->defaultSyncRoot());
    }
    writeApprovedCerts(*settings, account->approvedCerts());
    // The state is looked up by uuid in the map; for an account that is not registered, only the
    // account's own values are written.
    if (AccountState *state = accountState(account->uuid())) {
        state->writeToSettings(*settings);
    }

    settings->endGroup();
    // Writes the changes out now instead of at some later time, so that the status logged below
    // includes the result of writing.
    settings->sync();
    qCDebug(lcAccountManager) << "Saved account settings, status:" << settings->status();
}

// The returned account is neither registered nor saved and has no group index yet; addAccount()
// takes care of the index and the registration.
Account *AccountManager::createAccount(const NewAccountModel &model)
{
    auto *account = new Account(QUuid::createUuid(), model.davUser(), model.effectiveUserInfoUrl());
    account->setDavDisplayName(model.displayName());
    account->setCredentials(new Credentials(model.authToken(), model.refreshToken(), account));
    account->addApprovedCerts(model.trustedCertificates());

    const QString syncRoot = model.defaultSyncRoot();
    if (!syncRoot.isEmpty()) {
        account->setDefaultSyncRoot(syncRoot);
        if (!QFileInfo::exists(syncRoot)) {
            VX_ASSERT(QDir().mkpath(syncRoot));
        }
        // deleteAccount() takes this mark off the directory again.
        Utility::markDirectoryAsSyncRoot(syncRoot, account->uuid());
    }
    account->setCapabilities(model.capabilities());
    return account;
}

AccountState *AccountManager::addAccount(Account *account)
{
    QString index = account->groupIndex();
    // An index is kept only while no registered account uses it, since two accounts with one index
    // would write to the same settings group.
    if (index.isEmpty() || !isAccountIndexAvailable(index)) {
        index = generateFreeAccountIndex();
    }
    account->_groupIndex = index;
    return addAccountState(new AccountState(account));
}

// The common last step for restored and new accounts. Returns null, and registers nothing, for a
// missing state or a state without an account.
AccountState *AccountManager::addAccountState(AccountState *accountState)
{
    if (!accountState || !accountState->account()) {
        return nullptr;
    }
    Account *account = accountState->account();
    AccountState *displaced = _accounts.value(account->uuid());
    // Done before the signals, so that receivers calling accounts() or accountState() already find
    // the new state.
    _accounts.insert(account->uuid(), accountState);
    // Adding the same state twice releases nothing. The comparison keeps the object that was just
    // registered from being deleted.
    if (displaced && displaced != accountState) {
        // Two groups with one uuid: the later one wins and nobody else holds the earlier.
        if (displaced->account() == account) {
            // A new state for the same account: only the old state goes, since the account lives
            // on in the new one.
            displaced->deleteLater();
        } else {
            if (displaced->account()) {
                // The old account lives until the event loop deletes it. A save from it in the
                // meantime would look up the state by uuid and write the winner's state into the
                // old group.
                disconnect(displaced->account(), &Account::wantsAccountSaved, this, &AccountManager::saveAccount);
            }
            releaseState(displaced);
        }
    }

    // An account whose state was replaced is already connected; without UniqueConnection each
    // request would save it twice.
    connect(account, &Account::wantsAccountSaved, this, &AccountManager::saveAccount, Qt::UniqueConnection);
    Q_EMIT accountAdded(accountState);
    Q_EMIT accountsChanged();
    // Started after the signals, so that receivers of accountAdded can connect to the state before
    // the check changes it.
    accountState->checkConnectivity(false);
    return accountState;
}

// Takes the account out of the map first, then clears its marks, credentials and settings, tells
// the listeners and finally releases the objects.
void AccountManager::deleteAccount(AccountState *accountState)
{
    Account *account = accountState ? accountState->account() : nullptr;
    const auto it = account ? _accounts.constFind(account->uuid()) : _accounts.cend();
    // The uuid alone is not enough: a displaced state can share it with the registered one, and
    // deleting the former must not remove the latter.
    if (it == _accounts.cend() || it.value() != accountState) {
        qDebug() << "why is the account we are trying to remove not in the accounts map?";
        return;
    }
    _accounts.erase(it);
    // A removed account asking to be saved later (its state may still run) must not bring its group back.
    disconnect(account, &Account::wantsAccountSaved, this, &AccountManager::saveAccount);

    if (account->hasDefaultSyncRoot()) {
        Utility::unmarkDirectoryAsSyncRoot(account->defaultSyncRoot());
    }
    // The credentials in use and the stored ones are cleared separately; forgetting the first does
    // not replace clearing the credential manager.
    if (account->credentials()) {
        account->credentials()->forgetSensitiveData();
    }
    account->credentialManager()->clear();

    auto settings = ConfigFile::settingsToChange(accountsGroupC, QStringLiteral("the removal of account ") + account->groupIndex());
    if (settings) {
        settings->remove(account->groupIndex());
    }

    // The state and its account still exist here, so receivers can read from them, while
    // accounts() no longer contains them.
    Q_EMIT accountRemoved(accountState);
    Q_EMIT accountsChanged();

    account->cleanupForRemoval();
    releaseState(accountState);
    // Comes last, when the removal is complete, and only if no other account is left.
    if (_accounts.isEmpty()) {
        Q_EMIT lastAccountRemoved();
    }
}

void AccountManager::shutdown()
{
    // Empties the map before the first signal, so that receivers of accountRemoved see no accounts
    // that are about to be deleted.
    const auto accounts = std::exchange(_accounts, {});
    for (AccountState *accountState : accounts) {
        Q_EMIT accountRemoved(accountState);
        // Read before the state is deleted, as the account can be reached only through it.
        Account *account = accountState->account();
        delete accountState;
        if (account) {
            // deleteLater() keeps the account alive for a while, and a late request to save must
            // not reach the manager any more.
            disconnect(account, &Account::wantsAccountSaved, this, &AccountManager::saveAccount);
            account->deleteLater();
        }
    }
}

// Needs a state that is not null; its account may be. Deletion is deferred, so code further up the
// call stack that still uses either object can finish.
void AccountManager::releaseState(AccountState *accountState)
{
    Account *account = accountState->account();
    accountState->deleteLater();
    if (account) {
        account->deleteLater();
    }
}

QList<AccountState *> AccountManager::accounts() const
{
    return _accounts.values();
}

// Null for an unknown uuid, which callers such as saveAccount() rely on.
AccountState *AccountManager::accountState(const QUuid &uuid) const
{
    return _accounts.value(uuid);
}

// Expects a name in the form that accountNames() returns. If two accounts share a name, the first
// one in the map is returned.
AccountState *AccountManager::account(const QString &name) const
{
    for (AccountState *accountState : _accounts) {
        if (accountState->account() && accountState->account()->displayNameWithHost() == name) {
            return accountState;
        }
    }
    return nullptr;
}

QStringList AccountManager::accountNames() const
{
    QStringList names;
    for (AccountState *accountState : _accounts) {
        if (accountState->account()) {
            names << accountState->account()->displayNameWithHost();
        }
    }
    // Sorted by name, so the order does not depend on the uuids that key the map.
    std::sort(names.begin(), names.end());
    return names;
}

bool AccountManager::accountForLoginExists(const QUrl &url, const QString &davUser) const
{
    // QUrl compares exactly: two addresses that differ only in a trailing slash count as different
    // logins.
    return std::any_of(_accounts.cbegin(), _accounts.cend(), [&](AccountState *accountState) {
        const Account *account = accountState->account();
        return account && account->url() == url && account->davUser() == davUser;
    });
}

// Returns the lowest free number as text: with "0" and "2" taken it is "1". The loop ends because
// the map holds finitely many accounts.
QString AccountManager::generateFreeAccountIndex() const
{
    for (int i = 0;; ++i) {
        const QString index = QString::number(i);
        if (isAccountIndexAvailable(index)) {
            return index;
        }
    }
}

// Looks at the registered accounts, not at the groups in the settings. States whose account is
// gone do not block an index.
bool AccountManager::isAccountIndexAvailable(const QString &index) const
{
    return std::none_of(_accounts.cbegin(), _accounts.cend(), [&index](AccountState *accountState) {
        return accountState->account() && accountState->account()->groupIndex() == index;
    });
}

} // namespace VXS
