#pragma once

#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

namespace VXS::Test {

class TestServer;

/**
 * Credentials for tests: a real AccessManager (adding "Authorization: Bearer
 * <token>" once a token is set), `ready` and `stillValid` as the test sets them.
 * A test drives the account's queue by emitting the signals itself:
 *
 *     auto *credentials = new TestCredentials(&account);
 *     account.setCredentials(credentials);
 *     Q_EMIT credentials->authenticationStarted(); // blocks the account's queue
 *
 * Every call of the credentials' operations is logged by name, in order:
 *
 *     QCOMPARE(credentials->calls(), QStringList{"fetchFromKeychain", "refreshAccessToken"});
 */
class TestCredentials : public AbstractCredentials
{
    Q_OBJECT

public:
    explicit TestCredentials(Account *account);

    /** Requests of access managers created from now on carry this bearer token. */
    void setBearerToken(const QByteArray &token) { _token = token; }
    void setReady(bool ready) { _ready = ready; }
    /** What stillValid answers for a reply refused with 401. */
    void setValidOnAuthenticationError(bool valid) { _validOnAuthenticationError = valid; }
    /** What refreshAccessToken answers: whether a refresh could be started. */
    void setRefreshPossible(bool possible) { _refreshPossible = possible; }
    /**
     * Whether fetchFromKeychain reports `fetched` at once (the default); when not,
     * the fetch stays pending until the test calls completeFetch().
     */
    void setFetchCompletesAtOnce(bool atOnce) { _fetchCompletesAtOnce = atOnce; }
    /** Ends a pending fetch, refresh or sign-in: the credentials are ready and report `fetched`. */
    void completeFetch();

    /** The names of the operations called so far, in order (ready and stillValid are not logged). */
    QStringList calls() const { return _calls; }
    int callCount(const QString &name) const { return static_cast<int>(_calls.count(name)); }
    void clearCalls() { _calls.clear(); }

    AccessManager *createAccessManager() const override;
    QByteArray authorizationHeader() const override;
    bool ready() const override { return _ready; }
    void fetchFromKeychain() override;
    void askFromUser() override;
    bool stillValid(QNetworkReply *reply) override;
    void persist() override;
    void invalidateToken() override;
    void forgetSensitiveData() override;
    bool refreshAccessToken() override;

private:
    QByteArray _token;
    bool _ready = true;
    bool _validOnAuthenticationError = true;
    bool _refreshPossible = false;
    bool _fetchCompletesAtOnce = true;
    QStringList _calls;
};

/**
 * An account of the user "alice" on the server, with TestCredentials: on its
 * HTTPS address, trusting the server's authority, when tls is set.
 */
std::unique_ptr<Account> makeTestAccount(const TestServer &server, bool tls = false);

/**
 * The value the account's credential store holds for the key, read through
 * its credential manager (waits up to 30 s); invalid when none is listed or
 * the read failed.
 */
QVariant readStoredCredential(Account &account, const QString &key);

} // namespace VXS::Test
