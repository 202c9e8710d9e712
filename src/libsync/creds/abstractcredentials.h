#pragma once

#include "libsync/tessarynsynclib.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QNetworkReply;

namespace VXS {

class AccessManager;
class Account;

/**
 * The credentials of an account: whether requests can be authenticated now,
 * fetching, storing and refreshing the secret, and the access manager through
 * which the account's requests go.
 *
 * The account drives its job queue from the signals: `authenticationStarted`
 * blocks it, `fetched` opens it again, `authenticationFailed` clears it.
 */
class TESSARYN_SYNC_EXPORT AbstractCredentials : public QObject
{
    Q_OBJECT

public:
    AbstractCredentials(Account *account, QObject *parent);

    /** True once fetchFromKeychain was called. */
    bool wasEverFetched() const { return _wasFetched; }

public Q_SLOTS:
    /** A new access manager without parent whose requests carry these credentials. */
    virtual AccessManager *createAccessManager() const = 0;
    /**
     * The value of the "Authorization" header that requests to the account's
     * own host carry now; empty when they carry none. For transfers that do
     * not go through an access manager.
     */
    virtual QByteArray authorizationHeader() const = 0;
    /** A request sent now can be authenticated. */
    virtual bool ready() const = 0;
    /** Obtains usable credentials; ends with `fetched` whatever the outcome. */
    virtual void fetchFromKeychain() = 0;
    virtual void askFromUser() = 0;
    /** False when the finished reply shows that the server refuses these credentials. */
    virtual bool stillValid(QNetworkReply *reply) = 0;
    virtual void persist() = 0;
    virtual void invalidateToken() = 0;
    virtual void forgetSensitiveData() = 0;
    /** True when a refresh runs or was started now. */
    virtual bool refreshAccessToken() = 0;

Q_SIGNALS:
    void fetched();
    void authenticationStarted();
    void authenticationFailed();
    void requestLogout();

protected:
    QPointer<Account> _account;
    bool _wasFetched = false;
};

} // namespace VXS
