/*
 * Build a folder pair, a running server and an account, each step relying on the one before. A
 * failed step returns early and leaves the parts made so far in place until reset().
 */
#include "syncfolderfixture.h"

#include "testcredentials.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>

namespace VXS::Test {

bool SyncFolderFixture::init()
{
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        qWarning() << "cannot make the temporary directory:" << dir->errorString();
        return false;
    }
    local = dir->filePath(QStringLiteral("local/"));
    remote = dir->filePath(QStringLiteral("remote"));
    if (!QDir().mkpath(local) || !QDir().mkpath(remote)) {
        qWarning() << "cannot make the folders in" << dir->path();
        return false;
    }
    server = std::make_unique<TestServer>();
    if (!server->start()) {
        qWarning() << "the test server did not start";
        return false;
    }
    // The account takes its address from the started server, and its WebDAV path is then what the
    // remote folder is served under.
    account = makeTestAccount(*server);
    server->serveDirectory(account->davPath(), remote);
    return true;
}

void SyncFolderFixture::reset()
{
    account.reset();
    server.reset();
    dir.reset();
}

} // namespace VXS::Test
