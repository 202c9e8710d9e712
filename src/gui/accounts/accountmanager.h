#pragma once

#include "gui/tessaryngui_export.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QSettings;

namespace VXS {

class Account;
class AccountState;
class NewAccountModel;

/**
 * The one owner of every account of the running client: keeps one AccountState
 * per account uuid, restores and saves the accounts in the group "Accounts" of
 * the settings file, builds new accounts from the new-account wizard and
 * removes an account with everything the client kept of it.
 *
 * States are released with a deferred delete and their Account after them, so a
 * handler of a state's own signal may remove that state's account.
 */
class TESSARYN_GUI_EXPORT AccountManager : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("gui/accounts/accountstate.h")
    Q_MOC_INCLUDE("libsync/account.h")
    Q_PROPERTY(QList<VXS::AccountState *> accounts READ accounts NOTIFY accountsChanged)
    QML_ELEMENT
    QML_SINGLETON

public:
    static AccountManager *instance();
    /** The QML singleton: the process-wide instance, never owned by an engine. */
    static AccountManager *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    /** Loads every account of the settings file; false only when the file cannot be read. */
    bool restore();
    /** Saves every account. */
    void save();

    /** A new account from the wizard's model, not registered yet: see addAccount. */
    Account *createAccount(const NewAccountModel &model);
    /** Registers the account under a free group index and starts its first check. */
    AccountState *addAccount(Account *account);
    /** Removes the account, its settings, its credential-store entries, its marking and its cache. */
    void deleteAccount(AccountState *accountState);
    /** Releases every state at quit; the settings stay as they are. */
    void shutdown();

    /** In uuid order. */
    QList<AccountState *> accounts() const;
    AccountState *accountState(const QUuid &uuid) const;
    /** The first account whose displayNameWithHost is exactly the name. */
    AccountState *account(const QString &name) const;
    /** displayNameWithHost of every account, sorted case-sensitively. */
    QStringList accountNames() const;
    bool accountForLoginExists(const QUrl &url, const QString &davUser) const;

public Q_SLOTS:
    /** Writes the account's group and flushes the file; keys the account no longer has keep their values. */
    void saveAccount(VXS::Account *account);

Q_SIGNALS:
    void accountAdded(VXS::AccountState *account);
    /** The state is still alive; receivers must not keep it. */
    void accountRemoved(VXS::AccountState *account);
    void lastAccountRemoved();
    void accountsChanged();

private:
    AccountManager() = default;

    /** The account of the group begun in the settings, or null when it is skipped or wiped. */
    Account *loadAccount(QSettings &settings) const;
    /** Empties the group begun in the settings and unlists the account's credential-store keys. */
    void wipeUnsupportedAccount(QSettings &settings, const QUuid &uuid) const;
    AccountState *addAccountState(AccountState *accountState);
    QString generateFreeAccountIndex() const;
    bool isAccountIndexAvailable(const QString &index) const;
    /** Deferred, so that a caller up the stack may still be inside one of the state's signals. */
    static void releaseState(AccountState *accountState);

    QMap<QUuid, AccountState *> _accounts;
};

} // namespace VXS
