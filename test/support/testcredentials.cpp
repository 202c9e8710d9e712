/*
 * Provide scripted credentials, an account that uses them and a way to read back a stored value.
 * The operations log their names and mostly do nothing more; their results come from flags the
 * test sets. Readiness is state shared between them: dropping the token or the sensitive data
 * clears it, and completing a fetch sets it again.
 */
#include "testcredentials.h"

#include "libsync/accessmanager.h"
#include "libsync/account.h"
#include "libsync/creds/credentialjob.h"
#include "libsync/creds/credentialmanager.h"

#include "server/testserver.h"

#include <QtNetwork/QNetworkReply>
#include <QtTest/QTest>

namespace VXS::Test {

namespace {
    // Keeps its own copy of the token, so a later change of the credentials' token does not reach
    // a manager already created.
    class BearerAccessManager : public AccessManager
    {
    public:
        explicit BearerAccessManager(const QByteArray &token)
            : _token(token)
        {
        }

    protected:
        QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
        {
            // The request arrives const, so the header is set on a copy; it replaces an
            // Authorization header already there.
            QNetworkRequest withToken(request);
            withToken.setRawHeader("Authorization", "Bearer " + _token);
            return AccessManager::createRequest(op, withToken, outgoingData);
        }

    private:
        const QByteArray _token;
    };
}

TestCredentials::TestCredentials(Account *account)
    : AbstractCredentials(account, account)
{
}

AccessManager *TestCredentials::createAccessManager() const
{
    if (_token.isEmpty()) {
        return new AccessManager;
    }
    return new BearerAccessManager(_token);
}

QByteArray TestCredentials::authorizationHeader() const
{
    return _token.isEmpty() ? QByteArray() : "Bearer " + _token;
}

void TestCredentials::fetchFromKeychain()
{
    _calls.append(QStringLiteral("fetchFromKeychain"));
    _wasFetched = true;
    // _ready stays as it is here: after invalidateToken(), a fetch that completes at once reports
    // fetched while ready() is still false.
    if (_fetchCompletesAtOnce) {
        Q_EMIT fetched();
    }
}

void TestCredentials::completeFetch()
{
    // Set before the signal, so that directly connected slots already find the credentials ready.
    _ready = true;
    Q_EMIT fetched();
}

void TestCredentials::askFromUser()
{
    _calls.append(QStringLiteral("askFromUser"));
}

void TestCredentials::persist()
{
    _calls.append(QStringLiteral("persist"));
}

void TestCredentials::invalidateToken()
{
    _calls.append(QStringLiteral("invalidateToken"));
    _ready = false;
}

void TestCredentials::forgetSensitiveData()
{
    _calls.append(QStringLiteral("forgetSensitiveData"));
    _ready = false;
}

bool TestCredentials::refreshAccessToken()
{
    _calls.append(QStringLiteral("refreshAccessToken"));
    return _refreshPossible;
}

bool TestCredentials::stillValid(QNetworkReply *reply)
{
    // With the flag set, any reply counts as valid. With it cleared, a 401 gives false, while a
    // timeout or a 404 still gives true.
    return _validOnAuthenticationError || reply->error() != QNetworkReply::AuthenticationRequiredError;
}

std::unique_ptr<Account> makeTestAccount(const TestServer &server, bool tls)
{
    auto account = std::make_unique<Account>(QUuid::createUuid(), QStringLiteral("alice"), tls ? server.tlsUrl() : server.url());
    account->setCredentials(new TestCredentials(account.get()));
    if (tls) {
        // Approves the first certificate in the server's authority file.
        account->setApprovedCerts({QSslCertificate::fromPath(server.authorityFile()).value(0)});
    }
    return account;
}

QVariant readStoredCredential(Account &account, const QString &key)
{
    CredentialJob *job = account.credentialManager()->get(key);
    if (!job) {
        return {};
    }
    QVariant value;
    bool done = false;
    QObject::connect(job, &CredentialJob::finished, [&value, &done, job] {
        value = job->data();
        done = true;
    });
    (void)QTest::qWaitFor([&done] { return done; }, 30000);
    return value;
}

} // namespace VXS::Test
