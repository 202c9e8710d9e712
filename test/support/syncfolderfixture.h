#pragma once

#include "libsync/account.h"

#include "server/testserver.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace VXS::Test {

/**
 * A local folder, the remote tree the loopback server serves for it, and an
 * account of "alice" on that server (see makeTestAccount):
 *
 *     SyncFolderFixture fx;                     // a member of the test object
 *     QVERIFY(fx.init());                       // in init(); fx.reset() in cleanup()
 *     VX_WRITE_FILE(fx.remotePath("a.txt"), "served");
 *     SyncEngine engine(fx.account.get(), fx.account->davUrl(), fx.local, QString(), journal);
 *
 * The server serves <dir>/remote as the account's WebDAV tree; the folder is
 * <dir>/local/. What a test keeps beside them (a journal, a program copy) goes
 * into dir too. Its parts end in the reverse order of their making, so a
 * fixture that simply goes out of scope ends as reset() does.
 */
class SyncFolderFixture
{
public:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Account> account;
    /** The local folder, with its trailing "/". */
    QString local;
    /** The served directory, without a trailing "/". */
    QString remote;

    /** False, with a warning that names the step, when a part could not be made. */
    bool init();
    /** The account first, then the server, then the directories. */
    void reset();

    QString localPath(const QString &relative) const { return local + relative; }
    QString remotePath(const QString &relative) const { return remote + QLatin1Char('/') + relative; }
};

} // namespace VXS::Test
