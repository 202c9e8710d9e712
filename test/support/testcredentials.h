#pragma once

#include "libsync/creds/abstractcredentials.h"

#include <QtCore/QByteArray>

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

    AccessManager *createAccessManager() const override;
    bool ready() const override { return _ready; }
    void fetchFromKeychain() override;
    void askFromUser() override { }
    bool stillValid(QNetworkReply *reply) override;
    void persist() override { }
    void invalidateToken() override { _ready = false; }
    void forgetSensitiveData() override { invalidateToken(); }
    bool refreshAccessToken() override { return false; }

private:
    QByteArray _token;
    bool _ready = true;
    bool _validOnAuthenticationError = true;
};

/**
 * An account of the user "alice" on the server, with TestCredentials: on its
 * HTTPS address, trusting the server's authority, when tls is set.
 */
std::unique_ptr<Account> makeTestAccount(const TestServer &server, bool tls = false);

} // namespace VXS::Test
