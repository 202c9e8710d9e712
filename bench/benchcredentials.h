#pragma once

// Credentials of a bench account on the vx-testserver program: a plain access
// manager, always ready. A bench that needs nothing else of the tests' support
// library uses these, so that its process loads what a sync loads and no more:
// the support library brings Qt Test, the widgets and the user-interface
// library along (about 4 MiB resident), which a memory figure would count.

#include "libsync/accessmanager.h"
#include "libsync/creds/abstractcredentials.h"

namespace VXS::Bench {

class BenchCredentials : public AbstractCredentials
{
public:
    explicit BenchCredentials(Account *account)
        : AbstractCredentials(account, account)
    {
    }

    AccessManager *createAccessManager() const override { return new AccessManager; }
    // The bench's server asks for no token.
    QByteArray authorizationHeader() const override { return {}; }
    bool ready() const override { return true; }
    void fetchFromKeychain() override
    {
        _wasFetched = true;
        Q_EMIT fetched();
    }
    void askFromUser() override { }
    bool stillValid(QNetworkReply *) override { return true; }
    void persist() override { }
    void invalidateToken() override { }
    void forgetSensitiveData() override { }
    bool refreshAccessToken() override { return false; }
};

} // namespace VXS::Bench
