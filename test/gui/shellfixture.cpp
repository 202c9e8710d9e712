/*
 * Brings up a test server, an account and a shell client in the order they depend on one another,
 * then offers helpers to shape folders and journal rows. The server's replies are registered
 * before the account connects, because connecting reads them. The shell client comes last, once
 * the web apps are known and the channel has started. Failed steps after the base start are
 * reported to the test and end the setup with false.
 */
#include "shellfixture.h"

#include "gui/accounts/accountstate.h"
#include "gui/folders/folder.h"
#include "gui/folders/folderdefinition.h"
#include "gui/folders/folderman.h"
#include "gui/scheduling/syncscheduler.h"
#include "gui/socketapi/socketapi.h"

#include "common/syncjournaldb.h"
#include "libsync/account.h"
#include "libsync/capabilities.h"

#include "server/testserver.h"
#include "support/ocsreplies.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>

namespace VXS::Test {

namespace {
    constexpr int waitMs = 30000;
    // Shared by the advertised apps_url and the reply registered in start(); the two must name the
    // same path for the registry to be found.
    const QString appsPath = QStringLiteral("/app/list");
}

// insert() replaces a whole entry, so "files" and "files_sharing" hold just what is given here,
// whatever serverCapabilities() had under those keys.
QJsonObject ShellFixture::serverMenuCapabilities(bool sharingRoles)
{
    QJsonObject capabilities = serverCapabilities();
    const QJsonObject appProvider{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), QStringLiteral("1.1.0")},
        {QStringLiteral("apps_url"), appsPath}, {QStringLiteral("open_web_url"), QStringLiteral("/app/open-with-web")}};
    capabilities.insert(QStringLiteral("files"),
        QJsonObject{{QStringLiteral("privateLinks"), true}, {QStringLiteral("versioning"), true},
            {QStringLiteral("app_providers"), QJsonArray{appProvider}}});
    capabilities.insert(QStringLiteral("files_sharing"),
        QJsonObject{{QStringLiteral("api_enabled"), true}, {QStringLiteral("public"), QJsonObject{{QStringLiteral("enabled"), true}}},
            {QStringLiteral("sharing_roles"), sharingRoles}});
    return capabilities;
}

// Other capabilities must still lead the account to a web app for a.txt, or the wait for it runs
// out and the start fails.
bool ShellFixture::start(const QJsonObject &capabilities)
{
    if (!_base.start()) {
        return false;
    }
    // The account's first check has not run yet: it reads these.
    server()->setReply("GET", QStringLiteral("/ocs/v2.php/cloud/capabilities"), capabilitiesReply(capabilities));
    const QJsonObject editor{{QStringLiteral("mime_type"), QStringLiteral("text/plain")}, {QStringLiteral("name"), QStringLiteral("Editor")},
        {QStringLiteral("default_application"), QStringLiteral("Editor")}};
    server()->setReply("GET", appsPath,
        HttpResponse::make(200, QJsonDocument(QJsonObject{{QStringLiteral("mime-types"), QJsonArray{editor}}}).toJson(), jsonContentType));
    // The folders' WebDAV root, for the private links of their items.
    server()->serveDirectory(QStringLiteral("/remote.php/dav/files/alice"), _base.path(QStringLiteral("server/dav")));
    if (!_base.connectAccount()) {
        QTest::qFail("The account did not connect", __FILE__, __LINE__);
        return false;
    }
    // The registry of web apps arrives with the server settings, after the connection.
    if (!QTest::qWaitFor([this] { return _base.account()->appProvider().app(QStringLiteral("a.txt")).isValid(); }, waitMs)) {
        QTest::qFail("The web apps did not arrive", __FILE__, __LINE__);
        return false;
    }
    auto *socketApi = _base.folderMan()->socketApi();
    socketApi->startShellIntegration();
    if (!_client.connectTo(socketApi->socketPath())) {
        QTest::qFail("The shell client did not connect", __FILE__, __LINE__);
        return false;
    }
    return true;
}

void ShellFixture::stop()
{
    _base.stop();
}

// Changes the account object alone; the server goes on answering with the capabilities given to
// start().
void ShellFixture::setCapabilities(const QJsonObject &capabilities)
{
    Account *account = _base.account();
    account->setCapabilities(Capabilities(account->url(), capabilities.toVariantMap()));
}

Folder *ShellFixture::addFolder(const QString &name, Vfs::Mode mode, const QString &targetPath)
{
    FolderDefinition definition(_base.account()->davUrl(), name, name);
    definition.setLocalPath(_base.path(name, true));
    // The journal is named after the folder, so "docs" gives .sync_docs.db and differently named
    // folders keep separate journals.
    definition.setJournalPath(QStringLiteral(".sync_%1.db").arg(name));
    definition.setVirtualFilesMode(mode);
    definition.setTargetPath(targetPath);
    Folder *folder = _base.folderMan()->addFolder(_base.accountState(), definition);
    // The order matters: the null check guards the lambda's use of the folder, and the scheduler
    // runs only once the folder is ready.
    if (!folder || !QTest::qWaitFor([folder] { return folder->isReady(); }, waitMs) || !settle()) {
        QTest::qFail("The folder did not get ready", __FILE__, __LINE__);
        return nullptr;
    }
    return folder;
}

bool ShellFixture::settle()
{
    SyncScheduler *scheduler = _base.folderMan()->scheduler();
    scheduler->start();
    // An empty queue is not enough, since the last sync may have left it and still be running.
    const bool idle = QTest::qWaitFor([scheduler] { return !scheduler->currentSync() && scheduler->queueSize() == 0; }, waitMs);
    // Stopped even when the wait timed out, so that no later sync starts behind the test's back.
    scheduler->stop();
    return idle;
}

void ShellFixture::setRecord(Folder *folder, const QString &relativePath, ItemType type, const QString &permissions)
{
    SyncJournalFileRecord record;
    record._path = relativePath.toUtf8();
    record._type = type;
    record._etag = "etag";
    // The id is derived from the path, so different paths get different ids: "a.txt" becomes
    // id-612e747874.
    record._fileId = "id-" + relativePath.toUtf8().toHex();
    record._modtime = 1700000000;
    record._remotePerm = RemotePermissions::fromServerString(permissions);
    // A failure here is recorded and leaves this function only; the calling test carries on.
    QVERIFY(folder->journalDb()->setFileRecord(record));
}

} // namespace VXS::Test
